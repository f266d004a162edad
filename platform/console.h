// The console screen: a grid of cells (character byte in CP437, attribute byte with the
// background in the high nibble and the foreground in the low nibble, PC colour order).
// Two backends: the terminal (the programs) and memory (the tests). Every call goes
// through one mutex, since the transfer watcher and the data threads draw too, and every
// write is clipped to the screen.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace platform
