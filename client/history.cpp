#include "client/history.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "client/screen_update.h"
#include "toolkit/memory.h"
#include "toolkit/text.h"

control_history ControlHistory{nullptr, nullptr, {0}};

namespace {

// One append at a time: the user-interface thread and the transfer watcher both append.
std::mutex append_lock;
// Offset in the text block where the next line starts (just after the last line's NUL).
int32_t next_offset = 0;

// Commands whose argument is a secret: the stored line keeps the command and an asterisk.
bool is_secret_command(const char* line) {
    return starts_with_nocase(line, "(-)PASS ") || starts_with_nocase(line, "(-)ACCT ");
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
