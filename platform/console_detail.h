// Between the console's sources inside the platform layer (console.cpp: the shadow grid and
// the memory backend; console_terminal.cpp: the terminal that shows it; keyboard.cpp: the
// scripted keys). Nothing outside platform/ includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/console.h"

namespace platform::detail {

// For the keyboard: whether the memory backend is in use, and the next scripted stroke
// (character byte, scan byte). Returns false when the queue is empty and wait is false.
bool memory_console_active();
bool memory_pop_stroke(uint8_t* ch, uint8_t* scan, bool wait);
// For a wait on the memory backend: whether a key scripted as typed during a wait is due;
// else *due_in_ms is the time until the next one is (-1 when none is scripted). Pop takes
// the due one (false when none is).
bool memory_wait_key_due(int* due_in_ms);
bool memory_pop_wait_key(uint8_t* ch, uint8_t* scan);

// Everything below runs under the console lock.

// The one console lock.
std::recursive_mutex& console_lock();
// The shadow grid: the truth for reading the screen back.
struct Grid {
    int rows = 0;
    int cols = 0;
    std::vector<Cell> cells; // rows x cols, row order
    int cur_row = 0;
    int cur_col = 0;
    uint16_t cur_attr = 0;
};
Grid& grid();
// Gives the grid a new size, all blanks in attribute 0x07, cursor at (0, 0).
void grid_reset(int rows, int cols);
// Gives the grid a new size keeping the cells that still fit (new ones blank, the cursor
// kept inside) and owes the resize handler a call.
void grid_resize(int rows, int cols);
// The largest screen the grid takes; a terminal that reports more is shown in part.
constexpr int max_rows = 1024;
constexpr int max_cols = 1024;
// Teletype output into the grid (full-screen mode and the memory backend).
void grid_tty(const char* text, size_t n);

// Terminal side: whether full-screen mode shows the grid now; cells first..first+count-1
// (row order) changed; push what changed and the cursor to the terminal now, or within a
// few milliseconds (after a burst of drawing, as one update).
bool term_showing();
void term_cells_changed(int first, int count);
void term_flush();
void term_flush_soon();
// The next push sends every cell.
void term_repaint();
// Outside full-screen mode: plain text on stdout, the bell, the terminal's size (0 unknown).
void term_plain_write(const char* text, size_t n);
void term_bell();
void term_size(int* rows, int* cols);
// In full-screen mode: takes a size change or a continue after a stop (SIGWINCH, SIGCONT)
// that has come since the last look.
void term_check();
} // namespace platform::detail
