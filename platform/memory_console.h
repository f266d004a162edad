// The memory backend of the console and keyboard: what the tests use to script keys and read
// the screen back. Only tests include this header; the programs never switch to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

// Switches every console and keyboard call to an in-memory screen of rows x cols cells,
// all blanks in attribute 0x07, cursor at (0, 0), empty key queue, no bells.
void use_memory_console(int rows, int cols);
// Adds a size change to the scripted key queue: when a key read comes to it, the screen
// becomes rows x cols and the resize handler runs, as after the terminal's SIGWINCH; then the
// read goes on with the next key.
void push_resize(int rows, int cols);
// Adds key codes to the scripted key queue (a code below 256 is a character stroke, a
// code from 256 up an extended stroke with that scan byte).
void push_keys(const std::vector<int>& codes);
void push_key(int code);
// Keys the user types while the client waits for the server, due after_ms from now: only a
// wait sees them (platform::wait_fd_or_key, read_wait_stroke). The keys of push_keys are
// those typed ahead for dialogs, which waits never see.
void push_keys_during_wait(const std::vector<int>& codes, uint32_t after_ms = 0);
// Keys (and size changes) still queued; bells rung so far.
size_t queued_keys();
int bells_rung();
// Test helpers: the text of a row (characters from col, n cells, -1 for the rest) and
// the attribute of one cell.
std::string screen_text(int row, int col = 0, int n = -1);
uint8_t screen_attr(int row, int col);
Cell screen_cell(int row, int col);

// Thrown by a waiting key read on the memory backend's empty queue: it fails the test
// with its message instead of hanging.
struct NoMoreKeys : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace platform
