// The console screen: a grid of cells (character byte in CP437, attribute byte with the
// background in the high nibble and the foreground in the low nibble, PC colour order).
// Two backends: the terminal (the programs) and memory (the tests). Every call goes
// through one mutex, since the transfer watcher and the data threads draw too, and every
// write is clipped to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Cell {
    uint8_t ch;
    uint8_t attr;
    bool operator==(const Cell&) const = default;
};

// Cursor "type" as the toolkit sees it: 0xFFFF is hidden, anything else a visible cursor.
constexpr uint16_t cursor_hidden_attr = 0xFFFF;

// Screen size in cells. Before full-screen mode the terminal backend reports the
// terminal's size (0 when it cannot tell).
int console_rows();
int console_cols();

// Writes n characters from (row, col) on, keeping the attributes on the screen.
// Clipping, for every run below: a run stays on its row and stops at the row's end (never
// wrapping onto the next); a row outside the screen or a column past its right edge writes
// nothing; a negative column drops that many leading items and starts at column 0.
void write_chars(int row, int col, const char* text, int n);
// The same, every cell taking the attribute attr.
void write_chars_attr(int row, int col, const char* text, int n, uint8_t attr);
// n copies of an attribute, keeping the characters.
void write_n_attr(int row, int col, uint8_t attr, int n);
// n copies of a character, keeping the attributes.
void write_n_char(int row, int col, uint8_t ch, int n);
// n copies of a cell.
void write_n_cell(int row, int col, Cell cell, int n);
// A run of cells, written and read back (reading past the row or the screen yields nothing:
// those entries of out are left as they were).
void write_cells(int row, int col, const Cell* cells, int n);
void read_cells(int row, int col, Cell* out, int n);
// Every cell of the screen.
void fill_screen(Cell cell);

// Teletype output at the cursor: CR, LF, BS, BEL and TAB act, the cursor advances and the
// screen scrolls at the bottom. LF starts the next line at column 0 (as the terminal shows
// it), TAB moves to the next multiple of 8, other bytes show as their glyphs keeping the
// attribute. Before full-screen mode this is plain text on stdout (glyphs in UTF-8).
void tty_write(const char* text, size_t n);

void set_cursor_pos(int row, int col);
void get_cursor_pos(int* row, int* col);
// Cursor type (see cursor_hidden_attr). Initially a visible cursor of attribute 0.
uint16_t get_cursor_attr();
void set_cursor_attr(uint16_t attr);

// The terminal bell (the memory backend counts them).
void console_bell();

// Pushes what changed to the terminal now; the key reads do it too, and changes go out by
// themselves a few milliseconds after a burst of drawing.
void console_flush();

// Sends every cell again at the next push, whether it changed or not: repairs a screen that
// another program's output garbled.
void console_repaint();

// The screen follows the terminal's size. After a resize (SIGWINCH; resize_memory_console on
// the memory backend) the grid takes the new size, keeping the cells that still fit, at the
// next push or key read; the key read then calls the resize handler (under the console lock,
// on the reading thread) so that whatever is open can draw itself inside the new screen. One
// handler for the program (the toolkit's); null for none.
void set_console_resize_handler(void (*fn)());
// Holds the console for a run of calls: no other thread's drawing comes between them, and
// a resize handler (which runs holding it) never runs halfway through them.
class ConsoleHold {
  public:
    ConsoleHold();
    ~ConsoleHold();
    ConsoleHold(const ConsoleHold&) = delete;
    ConsoleHold& operator=(const ConsoleHold&) = delete;
};
// Takes a size change now if one is waiting and runs the handler when one is owed; the key
// reads call it (the console's own readers need not).
void console_poll_resize();

// Whether the terminal can show the full-screen display: false when its terminfo entry has
// no cursor addressing (TERM=dumb and the like). The memory backend always can.
bool console_can_fullscreen();
// The terminal type that was judged ($TERM, "" when unset), for messages.
const char* console_terminal_type();

// Full-screen mode of the terminal backend: start it (alternate screen, colours, size from
// the terminal), leave it for a while (the external viewer, the converter: the terminal's
// mode as found at start is put back), come back to it redrawing the shadow grid, and end it
// for good. The terminal is also given back at exit, on the signals that end the program
// (SIGINT, SIGTERM, SIGHUP and the fatal ones) and while the program is stopped (SIGTSTP;
// taken again on SIGCONT). A terminal that cannot show it (console_can_fullscreen) stays in
// plain mode. Starting it sets LC_CTYPE from the environment (C.UTF-8 when that is not UTF-8).
void console_start_fullscreen();
void console_suspend();
void console_resume();
void console_end();
bool console_is_fullscreen();

// --- memory backend (tests) ---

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
// Keys (and size changes) still queued; bells rung so far.
size_t queued_keys();
int bells_rung();
// Test helpers: the text of a row (characters from col, n cells, -1 for the rest) and
// the attribute of one cell.
std::string screen_text(int row, int col = 0, int n = -1);
uint8_t screen_attr(int row, int col);
Cell screen_cell(int row, int col);

} // namespace platform

#include <stdexcept>

namespace platform {
// Thrown by a waiting key read on the memory backend's empty queue: it fails the test
// with its message instead of hanging.
struct NoMoreKeys : std::runtime_error {
    using std::runtime_error::runtime_error;
};
namespace detail {
// For the keyboard: whether the memory backend is in use, and the next scripted stroke
// (character byte, scan byte). Returns false when the queue is empty and wait is false.
bool memory_console_active();
bool memory_pop_stroke(uint8_t* ch, uint8_t* scan, bool wait);
} // namespace detail
} // namespace platform

#include <mutex>

namespace platform::detail {
// Between the console's two sources (console.cpp: the shadow grid and the memory backend;
// console_terminal.cpp: the terminal that shows it). Everything here runs under the lock.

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
