// Keyboard input as the (character byte, scan byte) pairs of a PC keyboard. The terminal
// backend reads the raw terminal and decodes its byte sequences (see keydecode.h); the
// memory backend takes strokes from the scripted queue of console.h.
#pragma once

#include <cstdint>

namespace platform {

struct KeyStroke {
    uint8_t ch;   // character byte; 0 (or 0xE0) for an extended key
    uint8_t scan; // scan byte
};

// Raw terminal mode: no echo, no line editing, no signals, no flow control, CR not turned
// into LF; output processing stays on. Idempotent; the first key read switches it on too.
// The mode found at start is restored at exit, on the fatal signals and by keyboard_restore.
void keyboard_raw_mode();
void keyboard_restore();

// Waits for a stroke (wait = true) or takes one only if one is ready (wait = false).
// Returns false only when waiting is off and nothing is ready. At end of input (the
// terminal gone) the program ends with status 1, the terminal restored.
bool read_key_stroke(KeyStroke* out, bool wait);

// What ended wait_fd_or_key.
enum class InputWait {
    ready,     // the descriptor is ready for the events asked
    key,       // a key stroke may be read (read_key_stroke without waiting takes it)
    timed_out, // neither, within the time given
};
// Waits until fd (none when negative) is ready for events, until a key stroke can be read,
// or until timeout_ms have passed (< 0: no limit). Nothing is read. Input that is only the
// start of a key sequence counts as a key once its delay is over. On the memory backend only
// the keys scripted as typed during a wait (push_keys_during_wait) count.
InputWait wait_fd_or_key(int fd, short events, int timeout_ms);
// Takes a stroke typed during a wait, without waiting: on the terminal any stroke ready (the
// kept ones passed over), on the memory backend a due key of push_keys_during_wait.
bool read_wait_stroke(KeyStroke* out);
// Puts a stroke taken during a wait back: read_key_stroke returns the strokes kept this way
// first, in the order kept, so that keys typed during a wait are not lost.
void keep_key_stroke(const KeyStroke& s);

// Whether standard input is a terminal.
bool stdin_is_terminal();

} // namespace platform
