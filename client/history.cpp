#include "client/history.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "client/screen_update.h"
#include "toolkit/memory.h"
#include "toolkit/text.h"

control_history ControlHistory{nullptr, nullptr, 0, 0, 0};

namespace {

// One append or read at a time: the user-interface thread and the transfer watcher both
// append, and whichever thread redraws reads.
std::mutex history_lock;

// Commands whose argument is a secret: the stored line keeps the command and an asterisk.
bool is_secret_command(const char* line) {
    return starts_with_nocase(line, "(-)PASS ") || starts_with_nocase(line, "(-)ACCT ");
}

int32_t ring_index(int32_t i) {
    return (ControlHistory.first + i) % history_max_lines;
}

int32_t oldest_start() {
    return ControlHistory.starts[ControlHistory.first];
}

void drop_oldest() {
    ControlHistory.first = (ControlHistory.first + 1) % history_max_lines;
    --ControlHistory.count;
}

// Where a line of length characters goes, after the oldest lines made room for it: just
// after the newest line, or at the block's start when it does not fit before the end (the
// fit test keeps one spare byte behind the NUL). Lines from before the last turn round the
// block lie above the newest one, oldest first, so they are the ones given up.
int32_t make_room(size_t length) {
    control_history& h = ControlHistory;
    if (h.count == history_max_lines) drop_oldest();
    int32_t at = 0;
    if (h.count > 0) {
        int32_t newest = h.starts[ring_index(h.count - 1)];
        at = newest + static_cast<int32_t>(std::strlen(h.text + newest)) + 1;
    }
    const int32_t bytes = static_cast<int32_t>(length) + 1;
    if (at + bytes + 1 > history_text_size) {
        // Round to the start: everything above the newest line is older than what lies below.
        while (h.count > 0 && oldest_start() >= at) drop_oldest();
        at = 0;
    }
    while (h.count > 0 && oldest_start() >= at && oldest_start() < at + bytes) drop_oldest();
    return at;
}

} // namespace

void init_control_history() {
    std::lock_guard<std::mutex> hold(history_lock);
    if (ControlHistory.text == nullptr) {
        ControlHistory.text = static_cast<char*>(Allocate(history_text_size));
        ControlHistory.starts = static_cast<int32_t*>(
            Allocate(history_max_lines * static_cast<int32_t>(sizeof(int32_t))));
    }
    ControlHistory.first = 0;
    ControlHistory.count = 0;
    ControlHistory.appended = 0;
}

void AppendControlHistory(const char* line) {
    append_history_line(line, true);
}

void append_history_line(const char* line, bool redraw) {
    {
        std::lock_guard<std::mutex> hold(history_lock);
        if (ControlHistory.text == nullptr) return;
        // Only the command and an asterisk are stored: no byte of the secret ever reaches
        // the block, not even behind the stored line's end.
        const bool secret = is_secret_command(line);
        const size_t length = secret ? 9 : std::strlen(line);
        if (length + 2 > static_cast<size_t>(history_text_size)) return; // never fits
        const int32_t at = make_room(length);
        char* start = ControlHistory.text + at;
        if (secret) {
            std::memcpy(start, line, 8);
            start[8] = '*';
            start[9] = '\0';
        } else {
            std::memcpy(start, line, length + 1);
        }
        ControlHistory.starts[ring_index(ControlHistory.count)] = at;
        ++ControlHistory.count;
        ++ControlHistory.appended;
    }
    if (redraw) update_screen(redraw_history);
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

int32_t history_count() {
    std::lock_guard<std::mutex> hold(history_lock);
    return ControlHistory.count;
}

int64_t history_appended() {
    std::lock_guard<std::mutex> hold(history_lock);
    return ControlHistory.appended;
}

size_t history_line(int32_t i, char* out, size_t size) {
    std::lock_guard<std::mutex> hold(history_lock);
    if (i < 0 || i >= ControlHistory.count) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    const char* text = ControlHistory.text + ControlHistory.starts[ring_index(i)];
    const size_t length = std::strlen(text);
    copy_text(out, size, {text, length});
    return length;
}
