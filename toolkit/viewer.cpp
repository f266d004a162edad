#include "toolkit/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/console.h"
#include "toolkit/format.h"
#include "toolkit/help.h"
#include "toolkit/keyboard.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr int title_width = 50;
constexpr int shift_limit = 256;
constexpr int shift_step = 10;
constexpr char vertical_line = static_cast<char>(glyph_vertical);
// The help topic of the viewer's keys.

// Writes text over n cells of a row from col on, padded with blanks, keeping the attributes.
void put_padded(int row, int col, const char* text, int n) {
    if (n <= 0) return;
    std::vector<char> cells(n, ' ');
    int len = static_cast<int>(strnlen(text, n));
    memcpy(cells.data(), text, len);
    platform::write_chars(row, col, cells.data(), n);
}

void draw_status(int top, int shift, int count, int page) {
    char status[64];
    snprintf(status, sizeof status, " %c %d/%d %+d ", vertical_line, std::min(count, top + page),
             count, shift);
    put_padded(0, title_width, status, screen_cols - title_width);
}

void draw_text(const char* const* lines, int count, int top, int shift) {
    for (int row = 1; row < screen_rows; ++row) {
        int index = top + row - 1;
        const char* shown = "";
        if (index < count && lines[index] != nullptr) {
            const char* line = clip_line(lines[index]);
            if (static_cast<int>(strlen(line)) > shift) shown = line + shift;
        }
        put_padded(row, 0, shown, screen_cols);
    }
}

// Frees a saved screen without writing it back: the path of an exception out of the key
// loop (the scripted keyboard of the tests running dry), which leaves the screen as it is.
struct screen_block_free {
    void operator()(saved_screen* block) const { DeAllocate(block); }
};

} // namespace

void browse_lines(const char* const* lines, int count, const char* title) {
    if (count < 0) count = 0;
    std::unique_ptr<saved_screen, screen_block_free> before(save_screen());
    int cursor_was = show_cursor(0);

    const uint8_t text_attr = options.colour_attrs[clr_viewer_text];
    const uint8_t header_attr = options.colour_attrs[clr_viewer_header];
    char head[title_width + 1];
    snprintf(head, sizeof head, "%s", title != nullptr ? title : "");
    int top = 0;
    int shift = 0;
    {
        // The whole viewer from the screen's size: at the start and after every resize.
        auto draw = [&] {
            fill_box(0, 0, screen_rows - 1, screen_cols - 1, text_attr);
            platform::write_n_attr(0, 0, header_attr, screen_cols);
            put_string(head, 0, 0);
            const int page = screen_rows - 2;
            top = std::min(top, std::max(0, count - page + 1));
            draw_status(top, shift, count, page);
            draw_text(lines, count, top, shift);
        };
        draw();
        window_redraw redraw(draw);
        for (;;) {
            const int page = screen_rows - 2;
            const int largest_top = std::max(0, count - page + 1);
            draw_status(top, shift, count, page);
            draw_text(lines, count, top, shift);
            int key = get_key();
            if (key == key_esc) break;
            switch (key) {
            case key_f1:
                show_help(help_viewer);
                top = std::max(0, top - 1);
                break;
            case key_up: top = std::max(0, top - 1); break;
            case key_down: top = std::min(largest_top, top + 1); break;
            case key_pgup: top = std::max(0, top - page); break;
            case key_pgdn: top = std::min(largest_top, top + page); break;
            case key_home:
                top = 0;
                shift = 0;
                break;
            case key_end: top = largest_top; break;
            case key_left: shift = std::max(0, shift - 1); break;
            case key_right: shift = std::min(shift_limit, shift + 1); break;
            case key_ctrl_left: shift = std::max(0, shift - shift_step); break;
            case key_ctrl_right: shift = std::min(shift_limit, shift + shift_step); break;
            default: break;
            }
            // After the help window (which may have seen a resize) the limits are the screen's.
            top = std::min(top, std::max(0, count - (screen_rows - 2) + 1));
        }
    }

    restore_screen(before.release());
    show_cursor(cursor_was);
}

void list_navigate(int key, int& top, int& cursor, int count, int page) {
    switch (key) {
    case key_home:
    case key_up:
    case key_pgup:
    case key_end:
    case key_down:
    case key_pgdn: break;
    default: return;
    }
    if (count <= 0) {
        // Nothing to point at: the arithmetic below would leave -1 behind.
        top = 0;
        cursor = 0;
        return;
    }
    // A screen too small for one list row still moves one entry at a time.
    page = std::max(1, page);
    const int last = count - 1;
    switch (key) {
    case key_home:
        cursor = 0;
        top = 0;
        break;
    case key_up:
        cursor = std::max(0, cursor - 1);
        top = std::min(top, cursor);
        break;
    case key_pgup:
        cursor = std::max(0, cursor - page);
        top = std::min(top, cursor);
        break;
    case key_end:
        cursor = last;
        top = std::max(0, count - page);
        break;
    case key_down:
        cursor = std::min(last, cursor + 1);
        top = std::max(top, std::min(top + 1, cursor - page + 1));
        break;
    case key_pgdn:
        cursor = std::min(last, cursor + page);
        top = std::max(top, cursor - page + 1);
        break;
    }
}
