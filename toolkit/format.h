// Fixed-width texts of the numbers the client shows: byte counts, durations, the date and
// time, month names, and a bounded copy of a text line.
#pragma once

#include <cstdint>

// Exactly 11 characters: the value (capped at 999,999,999) in three comma-separated groups,
// right-aligned; a buffer of the calling thread that its next call overwrites.
const char* format_number(uint64_t value);
// Writes format_number(value) at (row, col), keeping the attributes on the screen.
void put_number(uint64_t value, int row, int col);
// Writes the duration as exactly 9 characters "hhh:mm:ss" (capped at 999:59:59, leading
// zeros blank) at (row, col), keeping the attributes on the screen.
void put_duration(uint64_t seconds, int row, int col);
// The local date and time as "dd/mm/yy hh:mm" (the year as its last two digits, so the
// field keeps its width); a buffer of the calling thread that its next call overwrites.
const char* date_time_string();
// "Jan".."Dec" for 1..12, "Unk" for any other value.
const char* month_name(int n);
// The first 511 characters of the text in a buffer of the calling thread that its next call
// overwrites. Every function here may be called from several threads at once.
const char* clip_line(const char* text);
