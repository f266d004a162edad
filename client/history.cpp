#include "client/history.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "client/control.h"
#include "client/popup.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "platform/console.h"
#include "toolkit/debuglog.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

control_history ControlHistory{nullptr, nullptr, {0}};

namespace {

// One append at a time: the user-interface thread and the transfer watcher both append.
std::mutex append_lock;
// Offset in the text block where the next line starts (just after the last line's NUL).
int32_t next_offset = 0;

// Actions of this view.
constexpr int act_quote = 24;
constexpr int act_switch_to_cc = 30;
constexpr int act_switch_local_remote = 31;
constexpr int act_context_help = 100;
constexpr int act_cursor_up = 102;
constexpr int act_cursor_down = 103;
constexpr int act_page_up = 106;
constexpr int act_page_down = 107;
constexpr int act_cursor_home = 108;
constexpr int act_cursor_end = 109;
constexpr int act_escape = 110;

// Commands whose argument is a secret: the stored line keeps the command and an asterisk.
bool is_secret_command(const char* line) {
    return starts_with_nocase(line, "(-)PASS ") || starts_with_nocase(line, "(-)ACCT ");
}

// The first line on the first text row: cc_first_line, or the line that puts the last one
// on the last row while the view follows the end.
int32_t first_shown_line(int32_t count) {
    if (cc_first_line != -1) return cc_first_line;
    return std::max(0, count + 2 - screen_rows);
}

void write_row(int row, const char* text, int len, uint8_t attr) {
    int n = std::min(len, screen_cols);
    put_text_run_attr(row, 0, text, n, attr);
    put_cell_run(row, n, ' ', attr, screen_cols - n);
}

void redraw() {
    update_screen(redraw_all);
}

} // namespace

void init_control_history() {
    std::lock_guard<std::mutex> hold(append_lock);
    if (ControlHistory.text == nullptr) {
        ControlHistory.text = static_cast<char*>(Allocate(history_text_size));
        ControlHistory.lines =
            static_cast<char**>(Allocate(history_max_lines * static_cast<int32_t>(sizeof(char*))));
    }
    next_offset = 0;
    ControlHistory.count.store(0, std::memory_order_release);
}

void AppendControlHistory(const char* line) {
    {
        std::lock_guard<std::mutex> hold(append_lock);
        int32_t count = ControlHistory.count.load(std::memory_order_relaxed);
        if (ControlHistory.text == nullptr || count >= history_max_lines) return;
        size_t length = std::strlen(line);
        // Room for the line, its NUL and one spare byte; the length before any masking.
        if (static_cast<size_t>(next_offset) + length + 2 > static_cast<size_t>(history_text_size))
            return;
        char* start = ControlHistory.text + next_offset;
        if (is_secret_command(line)) {
            // Only the command and an asterisk are written: no byte of the secret ever
            // reaches the block, not even behind the stored line's end.
            std::memcpy(start, line, 8);
            start[8] = '*';
            start[9] = '\0';
            length = 9;
        } else {
            std::memcpy(start, line, length + 1);
        }
        ControlHistory.lines[count] = start;
        next_offset += static_cast<int32_t>(length) + 1;
        ControlHistory.count.store(count + 1, std::memory_order_release);
    }
    update_screen(redraw_history);
}

void ControlHistoryPrintf(const char* format, ...) {
    char buffer[history_printf_size];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) buffer[0] = '\0';
    AppendControlHistory(buffer);
}

void draw_control_connection() {
    if (screen_rows <= 0 || screen_cols <= 0) return;
    const int32_t count = ControlHistory.count.load(std::memory_order_acquire);
    const uint8_t header = options.colour_attrs[clr_controlconn_header];

    char title[64];
    int n = std::snprintf(title, sizeof title, _(" Control Connection : %u lines"),
                          static_cast<unsigned>(count));
    write_row(0, title, std::max(0, std::min(n, static_cast<int>(sizeof title) - 1)), header);
    if (screen_rows > 1) {
        put_cell_run(1, 0, glyph_horizontal, header, screen_cols);
    }

    const int32_t first = first_shown_line(count);
    for (int row = 2; row < screen_rows; ++row) {
        int64_t i = static_cast<int64_t>(first) + row - 2;
        uint8_t attr = options.colour_attrs[clr_controlconn_respline];
        if (i < 0 || i >= count) {
            write_row(row, "", 0, attr);
            continue;
        }
        const char* text = ControlHistory.lines[i];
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
    const int action = (key >= 0 && key < key_table_size) ? options.key_table[key] : -1;
    const int32_t count = ControlHistory.count.load(std::memory_order_acquire);
    switch (action) {
    case act_quote: {
        if (!Connected) return 1;
        char command[128] = "";
        int result =
            prompt_line(_(" Enter command to be send verbatim : "), command, sizeof command, 0);
        if (result != entry_esc && command[0] != '\0') {
            popup_message(_("   Sending command to remote...   "));
            SendCommand(command);
        }
        redraw();
        return 1;
    }
    case act_switch_to_cc:
        display_mode = mode_remote;
        cc_first_line = -1;
        debug_log("do_key : SPACE : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case act_switch_local_remote:
        display_mode = mode_local;
        redraw();
        return 1;
    case act_context_help: show_help(help_control_view); return 1;
    case act_cursor_up:
        cc_first_line = std::max(0, first_shown_line(count) - 1);
        redraw();
        return 1;
    case act_cursor_down:
        cc_first_line = std::min(first_shown_line(count) + 1, count - 1);
        debug_log("do_key : DOWN : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case act_page_up:
        cc_first_line = std::max(0, first_shown_line(count) + 2 - screen_rows);
        debug_log("do_key : PGUP : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case act_page_down:
        cc_first_line = std::min(first_shown_line(count) + screen_rows - 2,
                                 std::max(0, count + 2 - screen_rows));
        debug_log("do_key : PGDN : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case act_cursor_home:
        cc_first_line = 0;
        debug_log("do_key : HOME : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    case act_cursor_end:
    case act_escape:
        cc_first_line = -1;
        debug_log("do_key : ESC : %u\n", static_cast<unsigned>(cc_first_line));
        redraw();
        return 1;
    default: return 0;
    }
}
