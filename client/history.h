// The control-connection history: every reply, every command sent and the client's notices,
// in one store that the control-connection view (client/control_view) shows.
#pragma once

#include <atomic>
#include <cstdint>

// Capacity of the history: its text block and its line table.
constexpr int32_t history_text_size = 65536;
constexpr int32_t history_max_lines = 8192;
// Longest line that ControlHistoryPrintf keeps, terminator included.
constexpr int history_printf_size = 512;

// Lines are only appended: text holds them one after the other, each ended by a NUL, and
// lines[i] points at line i. count is published after the line is complete, so a reader
// that loads count may read lines[0..count-1] without a lock.
struct control_history {
    char* text;
    char** lines;
    std::atomic<int32_t> count;
};
extern control_history ControlHistory;

// Allocates the text block and the line table (once) and empties the history.
void init_control_history();
// Appends one line when it fits (a full history drops it); the argument of a PASS or ACCT
// command is stored as one asterisk. Redraws with flag 4 after storing.
void AppendControlHistory(const char* line);
// Formats into 512 bytes (a longer text is cut at 511 characters) and appends the result.
void ControlHistoryPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
