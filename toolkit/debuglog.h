// The debug log (a trace file written only when the option debug is set) and the client's
// fatal-error exit.
#pragma once

// Opens path as the log (appending, created with mode 0600, never through a symbolic link),
// closing any earlier one; false when it cannot be opened. Until then nothing is logged.
bool open_debug_log(const char* path);
// Closes the log; nothing is logged until the next open_debug_log.
void close_debug_log();

// Writes the formatted text to the log and flushes it, when the option debug is set and
// the log is open. Texts of concurrent calls never mix. Write errors are ignored.
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the formatted message (at most 1023 characters) in an error box until the user
// closes it, logs "crashed with error - <message>", gives the terminal back, exits with 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
