/*
 * Shows the stored history of commands, replies and notices as a scrolling screen, and turns key
 * actions into scrolling, view switches or a command typed by the user. The drawing and the keys
 * share cc_first_line: -1 follows the end of the history, another value pins that line to the
 * first text row. The key handler changes this state first and then asks for a redraw, so the next
 * drawing works from the new position.
 */
#include "client/control_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/control.h"
#include "client/history.h"
#include "client/popup.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "toolkit/debuglog.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

// The first line on the first text row: cc_first_line, or the line that puts the last one
// on the last row while the view follows the end.
int32_t first_shown_line(int32_t count) {
    if (cc_first_line != -1) return cc_first_line;
    return std::max(0, count + 2 - screen_rows);
}

void write_row(int row, const char* text, int len, uint8_t attr) {
    int n = std::min(len, screen_cols);
    put_text_run_attr(row, 0, text, n, attr);
    // Blanks up to the right edge cover what a longer text left on this row.
    put_cell_run(row, n, ' ', attr, screen_cols - n);
}

void redraw() {
    update_screen(redraw_all);
}

} // namespace

void draw_control_connection() {
    if (screen_rows <= 0 || screen_cols <= 0) return;
    const int32_t count = history_count();
    const uint8_t header = options.colour_attrs[clr_controlconn_header];

    char title[64];
    int n = std::snprintf(title, sizeof title, _(" Control Connection : %u lines"),
                          static_cast<unsigned>(count));
    // snprintf returns the length it wanted, which may pass the buffer, or a negative value on
    // error; the clamp keeps the length within 0 to 63.
    write_row(0, title, std::max(0, std::min(n, static_cast<int>(sizeof title) - 1)), header);
    if (screen_rows > 1) {
        put_cell_run(1, 0, glyph_horizontal, header, screen_cols);
    }

    const int32_t first = first_shown_line(count);
    for (int row = 2; row < screen_rows; ++row) {
        // Summed in 64 bits so that a large first line cannot overflow; rows beyond the history
        // are blanked.
        int64_t i = static_cast<int64_t>(first) + row - 2;
        uint8_t attr = options.colour_attrs[clr_controlconn_respline];
        if (i < 0 || i >= count) {
            write_row(row, "", 0, attr);
            continue;
        }
        // A copy: older lines may make room for new ones while the view is drawn.
        char line[history_line_size];
        history_line(static_cast<int32_t>(i), line, sizeof line);
        const char* text = line;
        // The three-character mark chooses the colour and is not shown; a line without one keeps
        // the reply colour.
        if (std::strncmp(text, "(-)", 3) == 0) {
            text += 3;
            attr = options.colour_attrs[clr_controlconn_command];
        } else if (std::strncmp(text, "[-]", 3) == 0) {
            text += 3;
            attr = options.colour_attrs[clr_controlconn_comment];
        }
        write_row(row, text, static_cast<int>(std::strlen(text)), attr);
    }
}

int do_key(key_code key) {
    const key_action action = key_action_of(key);
    const int32_t count = history_count();
    switch (action) {
    case action::quote: {
        if (!Connected) return 1;
        char command[128] = "";
        int result =
            prompt_line(_(" Enter command to be send verbatim : "), command, sizeof command, 0);
        if (result != entry_esc && command[0] != '\0') {
            popup_message(_("   Sending command to remote...   "));
            // The result can be ignored here: the reply, or the notice of a refused text, goes to
            // the history.
            SendCommand(command);
        }
        redraw();
        return 1;
    }
    case action::switch_to_cc:
        display_mode = mode_remote;
        cc_first_line = -1;
        debug_log("do_key : SPACE : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case action::switch_local_remote:
        display_mode = mode_local;
        redraw();
        return 1;
    case action::context_help: show_help(help_control_view); return 1;
    case action::cursor_up:
        // Counts from the line really shown, so the first step up also ends following: 77 becomes
        // 76.
        cc_first_line = std::max(0, first_shown_line(count) - 1);
        redraw();
        return 1;
    case action::cursor_down:
        // The last line may climb to the top row; an empty history gives -1, which is following
        // again.
        cc_first_line = std::min(first_shown_line(count) + 1, count - 1);
        debug_log("do_key : DOWN : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case action::page_up:
        // A page is the text rows only: on 25 rows, 77 goes back 23 lines to 54.
        cc_first_line = std::max(0, first_shown_line(count) + 2 - screen_rows);
        debug_log("do_key : PGUP : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case action::page_down:
        // Stops where the last line sits on the bottom row. That position is pinned, so lines
        // added later do not scroll the view; only -1 does that.
        cc_first_line = std::min(first_shown_line(count) + screen_rows - 2,
                                 std::max(0, count + 2 - screen_rows));
        debug_log("do_key : PGDN : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case action::cursor_home:
        cc_first_line = 0;
        debug_log("do_key : HOME : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case action::cursor_end:
    case action::escape:
        cc_first_line = -1;
        debug_log("do_key : ESC : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    default: return 0;
    }
}
