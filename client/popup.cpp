#include "client/popup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr int popup_text_size = 8192;

} // namespace

void popup_message(const char* format, ...) {
    char text[popup_text_size];
    va_list args;
    va_start(args, format);
    int formatted = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (formatted < 0) text[0] = '\0';

    // Every '\n' and the final NUL end a line.
    int lines = 1, width = 0, current = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            ++lines;
            width = std::max(width, current);
            current = 0;
        } else {
            ++current;
        }
    }
    width = std::max(width, current);
    lines = std::max(1, std::min(lines, screen_rows - 4));
    width = std::max(20, std::min(width, screen_cols - 2));

    const int top = (screen_rows - lines - 4) / 2;
    const int bottom = top + lines + 1;
    const int left = (screen_cols - width - 4) / 2;
    const int right = left + width + 1;
    fill_box(top, left, bottom, right, options.colour_attrs[clr_dialog_box_text]);
    draw_frame(top, left, bottom, right);

    // Lines as long as the box is wide always fit; only a text taller or wider than the
    // screen allows is cut, at the box, so nothing is written over the frame or past it.
    const char* line = text;
    for (int k = 0; k < lines; ++k) {
        const char* end = std::strchr(line, '\n');
        int length = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
        put_clipped(line, std::min(length, width), top + 1 + k, left + 1, right - 1);
        if (end == nullptr) break;
        line = end + 1;
    }
    // Not pushed here: the console pushes it within a few milliseconds by itself, so a
    // popup before a wait for the server is seen, while one that the next screen covers
    // at once (a fast server) costs the terminal nothing.
}
