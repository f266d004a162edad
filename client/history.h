// The control-connection history: every reply, every command sent and the client's notices,
// in one store that the control-connection view (client/control_view) shows.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacity of the history: its text block and its line table.
constexpr int32_t history_text_size = 65536;
constexpr int32_t history_max_lines = 8192;
// Longest line that ControlHistoryPrintf keeps, terminator included.
constexpr int history_printf_size = 512;
// A buffer that holds any line the history keeps (a reply line is the longest).
constexpr int history_line_size = 8192;

// The lines lie in text one after the other, each ended by a NUL, placed round the block as
// a ring; starts is the ring of their offsets, from the oldest (ring index first) on. When a
// new line finds no room, the oldest lines make room for it, so the latest replies and the
// client's own notices always show. Guarded by the store's lock: read it through the
// functions below.
struct control_history {
    char* text;
    int32_t* starts;
    int32_t first;    // ring index of the oldest line kept
    int32_t count;    // lines kept (0..8192)
    int64_t appended; // lines stored since the start, those that made room since included
};
extern control_history ControlHistory;

// Allocates the text block and the line table (once) and empties the history.
void init_control_history();
// Appends one line, the oldest lines making room when the block or the table is full; the
// argument of a PASS or ACCT command is stored as one asterisk. Redraws with flag 4 after.
void AppendControlHistory(const char* line);
// The same, redrawing only when redraw is true: a reader that has the next lines in hand
// already redraws once after the last of them.
void append_history_line(const char* line, bool redraw);
// Formats into 512 bytes (a longer text is cut at 511 characters) and appends the result.
void ControlHistoryPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines kept now; line 0 is the oldest of them.
int32_t history_count();
// Lines stored since the start: history_appended() - history_count() is the number of the
// oldest line kept, so a mark taken now finds the lines that come after it.
int64_t history_appended();
// Copies line i (0 the oldest kept) into out, cut to size - 1 characters; the line's whole
// length, or 0 with out "" when there is no line i.
size_t history_line(int32_t i, char* out, size_t size);
