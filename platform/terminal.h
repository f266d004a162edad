// The user's terminal as it was found: saved once, given back exactly at exit, on
// SIGINT/SIGTERM/SIGHUP, on the fatal paths and while the program is stopped (SIGTSTP).
// Console and keyboard register what they must undo (leave full-screen mode, switch the
// xterm key modes off) and it runs first; then the DEC private modes saved before the first
// change are put back (xterm's XTRESTORE), then the termios state.
#pragma once

namespace platform {

// Saves the terminal's termios state once (before anything changes it) and installs the
// exit handler and the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT and the fatal signals
// (ABRT, SEGV, BUS, FPE, ILL), each of which gives the terminal back and then dies of that
// signal, and of SIGTSTP, which gives it back, stops, and on SIGCONT counts a continue (see
// terminal_continues) and wakes the key reader; SIGCONT after any stop counts one too. A
// signal found ignored or handled already is left so. Idempotent; every part that touches
// the terminal calls it first.
void terminal_save_original();

// Registers fn to run when the terminal is given back (latest registered first). fn must
// only write bytes to the terminal and call async-signal-safe functions, as it may run
// from a signal handler.
void on_terminal_restore(void (*fn)());

// Gives the terminal back now: runs the registered functions once, puts back the private
// modes saved by terminal_save_modes, then the termios state saved at start. Later changes
// (console_resume, keyboard_raw_mode) may take the terminal again.
void terminal_restore();

// Saves, with xterm's XTSAVE (CSI ? Pm s), the DEC private modes that the programs change
// (cursor keys, autowrap, cursor blink and visibility, keypad, Alt sends ESC), so that
// giving the terminal back restores each as the user had it (XTRESTORE) where the terminal
// knows the pair; elsewhere the resets to the defaults stand. Sent once until the terminal
// is given back, and only to a terminal (standard output) that can show full-screen mode.
// Call it before changing any of those modes.
void terminal_save_modes();

// How many times the program was continued after a stop (SIGTSTP, then SIGCONT): whoever
// changed the terminal compares it with the count it last saw and takes the terminal again.
unsigned terminal_continues();

// The read end of a pipe that becomes readable when something the key reader must act on
// happened (a resize, a continue): the reader polls it beside standard input and drains it.
// -1 before it exists.
int terminal_wake_fd();
void terminal_drain_wake();
// Makes the wake descriptor readable; async-signal-safe.
void terminal_wake();

// The descriptor whose terminal mode is saved and given back: standard input when it is a
// terminal, else standard output when that is one (curses drives the terminal through it),
// else -1.
int terminal_fd();

// Writes bytes straight to the terminal (standard output), looping over partial writes.
void terminal_write(const char* bytes, unsigned long n);

} // namespace platform
