// Fixed-width texts of the numbers the client shows: byte counts, durations, the date and
// time, month names, and a bounded copy of a text line.
#pragma once

#include <cstddef>
#include <cstdint>

// What a number field counts, which decides its units.
enum class field_unit {
    bytes,  // K, M, G ... are powers of 1024
    kbytes, // the value counts KBytes already: it rounds to M first
    count,  // a number of things (files): K, M, G ... are powers of 1000
};

// The number-field rule: value right-aligned in exactly width characters (a field never
// grows): its digits with thousands separators (when the field has them) while they fit,
// then without them, then rounded to the nearest whole K, M, G, T, ... with that letter; a
// field too narrow even for that is all '*'. Never a capped figure that reads like a real
// size. The letter names the whole amount: 8388608 KBytes show as "8192M", 8 GiB, and
// 100000 files as "100K". Writes min(width, out_size - 1) characters and a NUL.
void format_number_field(char* out, size_t out_size, uint64_t value, int width, bool separators,
                         field_unit unit = field_unit::bytes);
// Exactly 11 characters: the value in the number-field rule with separators (999,999,999,
// then 99999999999, then 104857600K...); a buffer of the calling thread that its next call
// overwrites.
const char* format_number(uint64_t value);
// Writes format_number(value) at (row, col), keeping the attributes on the screen; what
// does not fit on the screen's row is cut, never wrapped.
void put_number(uint64_t value, int row, int col);
// Writes the duration as exactly 9 characters "hhh:mm:ss" (capped at 999:59:59, leading
// zeros blank) at (row, col), keeping the attributes on the screen, cut at the screen's edge.
void put_duration(uint64_t seconds, int row, int col);
// The local date and time as "dd/mm/yy hh:mm" (the year as its last two digits, so the
// field keeps its width); a buffer of the calling thread that its next call overwrites.
const char* date_time_string();
// "Jan".."Dec" for 1..12, "Unk" for any other value.
const char* month_name(int n);
// The first 511 characters of the text in a buffer of the calling thread that its next call
// overwrites. Every function here may be called from several threads at once.
const char* clip_line(const char* text);
