// The user's terminal as it was found: saved once, given back exactly at exit, on
// SIGINT/SIGTERM/SIGHUP and on the fatal paths. Console and keyboard register what they
// must undo (leave full-screen mode, switch the xterm key modes off) and it runs first.
#pragma once

namespace platform {

// Saves the terminal's termios state once (before anything changes it) and installs the
// exit handler and the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT and the fatal signals
// (ABRT, SEGV, BUS, FPE, ILL), each of which gives the terminal back and then dies of that
// signal; a signal found ignored or handled already is left so. Idempotent; every part that
// touches the terminal calls it first.
void terminal_save_original();

// Registers fn to run when the terminal is given back (latest registered first). fn must
// only write bytes to the terminal and call async-signal-safe functions, as it may run
// from a signal handler.
void on_terminal_restore(void (*fn)());

// Gives the terminal back now: runs the registered functions once, then puts back the
// termios state saved at start. Later changes (console_resume, keyboard_raw_mode) may
// take the terminal again.
void terminal_restore();

// The descriptor whose terminal mode is saved and given back: standard input when it is a
// terminal, else standard output when that is one (curses drives the terminal through it),
// else -1.
int terminal_fd();

// Writes bytes straight to the terminal (standard output), looping over partial writes.
void terminal_write(const char* bytes, unsigned long n);

} // namespace platform
