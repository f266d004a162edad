// The client's start-up, its key loop and its normal end.
#pragma once

// The start-up sequence: banner, arguments, options, keyboard, debug log, screen, history,
// the first login and the first local list. Returns when the client is ready for keys; ends
// the program with status 1 on a usage error or unusable options.
void init(int argc, char** argv);
// Screen size, dir_mode, blank_cell, the history, the saved screen and cursor, a hidden
// cursor and the control-connection view.
void init_screen();
// Puts back the screen and the cursor saved at start and gives the terminal back.
void restore_console();
// Writes the usage text.
void usage();
// Reads keys and dispatches them until an action ends the program.
[[noreturn]] void main_loop();
