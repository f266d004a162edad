#include "client/screen_update.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/history.h"
#include "client/listing.h"
#include "client/localfiles.h"
#include "client/panels.h"
#include "client/session.h"
#include "platform/console.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr int popup_text_size = 8192;

// The transfer status screen comes with the transfer module.
void show_transfer_stats() {}

} // namespace

void update_screen(uint32_t flags) {
    switch (display_mode.load()) {
    case mode_remote:
        if (flags & redraw_frame) draw_panel_frame();
        if (flags & redraw_list) {
            draw_remote_panel();
            draw_remote_status();
        }
        if (flags & redraw_status) draw_remote_status();
        break;
    case mode_control: draw_control_connection(); break;
    case mode_local:
        if (flags & redraw_frame) draw_panel_frame();
        draw_local_status();
        draw_local_panel();
        break;
    case mode_transfer: show_transfer_stats(); break;
    default: break;
    }
}

namespace {

// Moves top so that the cursor's row is among the page's rows.
void keep_on_page(int32_t& top, int32_t cursor, int rows) {
    top = std::max(std::min(top, cursor), std::max(0, cursor - rows + 1));
}

} // namespace

void redraw_current_view() {
    // The panel list has screen_rows - 4 rows.
    const int rows = std::max(1, screen_rows - 4);
    keep_on_page(local_top, local_cursor, rows);
    if (remote_dir* dir = current_remote()) keep_on_page(dir->top, dir->cursor, rows);
    update_screen(redraw_all);
}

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
    platform::console_flush();
}
