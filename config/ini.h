// The ini reader: loads a configuration text into one marked, filtered block and answers
// look-ups of a key in a section. It reports nothing itself: whatever is missing or
// malformed reads as "not found", and the caller keeps its default. Section names, keys
// and words compare without regard to ASCII letter case.
//
// The loaded text: every kept line without its line end and ended by NUL; a line that
// begins with '[' is preceded by the header marker 0x01; the whole text ends with the end
// mark 0x1A. Blank lines, comment lines (';' in column 1) and control bytes other than
// tab, bell and escape are not kept.
#pragma once

#include <cstddef>

// Size of the buffers for keys, raw values and fields (255 characters and the NUL);
// longer ones are cut there.
constexpr size_t ini_value_size = 256;

constexpr char ini_header_mark = 0x01;
constexpr char ini_end_mark = 0x1A;

// Results of load_ini_file. An empty (0-byte) file loads as an empty text.
enum ini_load_result : int {
    ini_loaded = 0,
    ini_cannot_open = 2,
    ini_no_size = 3,
    ini_read_error = 4,
};

// Loads the file at path (binary, no line-end translation) into a block from Allocate that
// the caller frees with DeAllocate; *text is set only when the result is ini_loaded. Anything
// but a regular file (a directory, a FIFO, a device) cannot be opened.
int load_ini_file(const char* path, char** text);
// The same filtering over bytes already in memory; always loads (never returns null).
char* load_ini_text(const char* bytes, size_t n);

// The first line of the first section of that name, or null (also for a section without
// lines).
const char* find_section(const char* text, const char* name);
// The next line of the same section, or null at the next header or the end of the text.
const char* next_line(const char* line);

// Field n of a line or value into out (out_size bytes, cut to fit): n = 0 the key, n >= 1
// the n-th value field. Returns 1 with the field, or 0 with out emptied.
int get_field(const char* line, int n, char* out, size_t out_size);
// The raw value of key in section, whole and in place: all text after the line's first
// '=' (leading blanks included), NUL-terminated within the loaded text; null when missing.
const char* find_raw_value(const char* text, const char* section, const char* key);
// The raw value of key in section (all text after the line's first '=', leading blanks
// included) into out (cut to fit). Returns 1 with the value, or 0 with out emptied.
int get_raw_value(const char* text, const char* section, const char* key, char* out,
                  size_t out_size);
// Field n of the key's raw value, both handled in ini_value_size buffers. Returns 1 with
// the field; 0 when the key or the field is missing, out then untouched.
int get_string(const char* text, const char* section, const char* key, int n, char* out,
               size_t out_size);
// The decimal number at the start of field n into *out (0 when missing, not a number or
// out of the int32 range). Returns 1 only for a value other than 0.
int get_int(const char* text, const char* section, const char* key, int n, int* out);
// Returns 1 with *out = 1 for "yes", "on", "1" and *out = 0 for "no", "off", "0"; returns
// 0 with *out untouched for a missing key or any other word.
int get_bool(const char* text, const char* section, const char* key, int n, int* out);
// Returns 1 with *out = parse_hex of a field of exactly two characters; otherwise 0 with
// *out = 0.
int get_colour(const char* text, const char* section, const char* key, int n, unsigned char* out);
// The number formed by the hexadecimal digits at the start of text (after blanks, tabs,
// CR and LF); saturates instead of overflowing.
unsigned parse_hex(const char* text);
