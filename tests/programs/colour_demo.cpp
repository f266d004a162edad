// Every attribute byte on one screen, for reading the terminal's colours back:
//   colour_demo [reverse]
// Row 2 + b (b the background, 0-15) holds, from column 2 + 4 f on (f the foreground,
// 0-15), the two characters "Xx" in attribute b * 16 + f. Drawn row by row, or from the last
// attribute back to the first with reverse, so that whichever attribute comes last is first
// to find the terminal's colour pairs used up. Row 0 says so once everything is drawn; a key
// ends it.
#include "platform/console.h"
#include "platform/keyboard.h"

#include <cstring>
#include <string>

namespace {

constexpr int first_row = 2, first_col = 2, cell_width = 4;

void draw_attribute(int attr) {
    const int bg = attr >> 4, fg = attr & 15;
    platform::write_chars_attr(first_row + bg, first_col + cell_width * fg, "Xx", 2,
                               static_cast<uint8_t>(attr));
}

} // namespace

int main(int argc, char** argv) {
    const bool reverse = argc > 1 && std::strcmp(argv[1], "reverse") == 0;
    platform::keyboard_raw_mode();
    platform::console_start_fullscreen();
    platform::set_cursor_attr(platform::cursor_hidden_attr);
    for (int i = 0; i < 256; ++i) draw_attribute(reverse ? 255 - i : i);
    const char ready[] = "All 256 attributes drawn";
    platform::write_chars(0, first_col, ready, static_cast<int>(sizeof ready - 1));
    platform::console_flush();
    platform::KeyStroke k{};
    platform::read_key_stroke(&k, true);
    platform::console_end();
    platform::keyboard_restore();
    return 0;
}
