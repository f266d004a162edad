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

// Whether standard input is a terminal.
bool stdin_is_terminal();

} // namespace platform
