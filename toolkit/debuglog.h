// The debug log (a trace file written only when the option debug is set) and the client's
// fatal-error exit.
#pragma once

#include <cstdio>

// The open log stream, or null (nothing is logged then).
extern FILE* debug_file;

// Opens path as the log (appending, created with mode 0600, never through a symbolic link)
// and makes it debug_file, closing any earlier one; false when it cannot be opened.
bool open_debug_log(const char* path);

// Writes the formatted text to the log and flushes it, when the option debug is set and
// the log is open. Texts of concurrent calls never mix. Write errors are ignored.
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the formatted message (at most 1023 characters) in an error box until the user
// closes it, logs "crashed with error - <message>", gives the terminal back, exits with 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
