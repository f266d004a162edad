// The shadow grid, the cell operations on it and the memory backend. The terminal backend
// (console_terminal.cpp) shows the grid; both backends share everything here.
#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/memory_console.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>

namespace platform {

namespace {

constexpr Cell blank_cell{' ', 0x07};

// Never destroyed: the terminal's flushing thread may still look at it while the program
// exits.
detail::Grid& g_grid = *new detail::Grid;

// Memory backend state: the tests' screen, scripted keys and bells, and a size change that
// waits for the next key read.
struct Scripted {
    int code; // a key code, or -1 for a size change to rows x cols
    int rows, cols;
};
bool g_memory = false;
std::deque<Scripted> g_keys;
// Keys typed during a wait: when each is due (ms_count) and its code.
struct WaitKey {
    uint32_t due;
    int code;
};
std::deque<WaitKey> g_wait_keys;
int g_bells = 0;

// The resize handler, and whether it is owed a call for a size the grid has taken.
void (*g_resize_handler)() = nullptr;
bool g_handler_owed = false;

using Lock = std::lock_guard<std::recursive_mutex>;

// A write operation: holds the lock and, when the terminal shows the grid, has what
// changed pushed out shortly after, so that whatever is drawn becomes visible without a key
// read (a popup drawn before a long wait must not sit in a buffer).
struct WriteOp {
    Lock lock{detail::console_lock()};
    WriteOp() = default;
    WriteOp(const WriteOp&) = delete;
    WriteOp& operator=(const WriteOp&) = delete;
    ~WriteOp() {
        if (!g_memory && detail::term_showing()) detail::term_flush_soon();
    }
};

// The part of a run of n items from (row, col) that lies on the screen: the linear index of
// its first cell, the number of cells and how many leading items fall before column 0.
struct Run {
    int first = 0;
    int count = 0;
    int skip = 0;
};

Run clip(int row, int col, int n) {
    Run r;
    const detail::Grid& gr = g_grid;
    if (n <= 0 || row < 0 || row >= gr.rows || col >= gr.cols) return r;
    int64_t items = n;
    int64_t c = col;
    if (c < 0) {
        if (-c >= items) return r;
        r.skip = static_cast<int>(-c);
        items += c;
        c = 0;
    }
    // The rest of the row, never the rows below: a run is clipped, not wrapped.
    r.first = static_cast<int>(static_cast<int64_t>(row) * gr.cols + c);
    r.count = static_cast<int>(std::min(items, gr.cols - c));
    return r;
}

void changed(const Run& r) {
    if (!g_memory && r.count > 0 && detail::term_showing()) {
        detail::term_cells_changed(r.first, r.count);
    }
}

// Applies fn to each cell of the clipped run with the index of its source item.
template <typename Fn> void for_run(int row, int col, int n, Fn fn) {
    const Run r = clip(row, col, n);
    for (int i = 0; i < r.count; ++i) fn(g_grid.cells[r.first + i], r.skip + i);
    changed(r);
}

// The cursor as the teletype uses it: inside the screen.
void clamp_cursor() {
    detail::Grid& gr = g_grid;
    gr.cur_row = std::clamp(gr.cur_row, 0, gr.rows - 1);
    gr.cur_col = std::clamp(gr.cur_col, 0, gr.cols - 1);
}

// Moves every row up by one and blanks the bottom row.
void scroll_up() {
    detail::Grid& gr = g_grid;
    std::copy(gr.cells.begin() + gr.cols, gr.cells.end(), gr.cells.begin());
    std::fill(gr.cells.end() - gr.cols, gr.cells.end(), blank_cell);
    changed(Run{0, gr.rows * gr.cols, 0});
}

void new_line() {
    detail::Grid& gr = g_grid;
    gr.cur_col = 0;
    if (++gr.cur_row >= gr.rows) {
        gr.cur_row = gr.rows - 1;
        scroll_up();
    }
}

void ring_bell() {
    if (g_memory) {
        ++g_bells;
    } else {
        detail::term_bell();
    }
}

} // namespace

namespace detail {

std::recursive_mutex& console_lock() {
    // Never destroyed, like the grid.
    static auto* m = new std::recursive_mutex;
    return *m;
}

Grid& grid() {
    return g_grid;
}

void grid_reset(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    g_grid.rows = rows;
    g_grid.cols = cols;
    g_grid.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), blank_cell);
    g_grid.cur_row = 0;
    g_grid.cur_col = 0;
}

void grid_resize(int rows, int cols) {
    rows = std::clamp(rows, 1, max_rows);
    cols = std::clamp(cols, 1, max_cols);
    Grid& gr = g_grid;
    std::vector<Cell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols), blank_cell);
    const int keep_rows = std::min(rows, gr.rows);
    const int keep_cols = std::min(cols, gr.cols);
    for (int r = 0; r < keep_rows; ++r) {
        std::copy_n(gr.cells.begin() + static_cast<ptrdiff_t>(r) * gr.cols, keep_cols,
                    cells.begin() + static_cast<ptrdiff_t>(r) * cols);
    }
    gr.cells.swap(cells);
    gr.rows = rows;
    gr.cols = cols;
    gr.cur_row = std::clamp(gr.cur_row, 0, rows - 1);
    gr.cur_col = std::clamp(gr.cur_col, 0, cols - 1);
    g_handler_owed = true;
}

void grid_tty(const char* text, size_t n) {
    Grid& gr = g_grid;
    if (gr.rows <= 0 || gr.cols <= 0) {
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == '\a') ring_bell();
        }
        return;
    }
    clamp_cursor();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        switch (b) {
        case '\r': gr.cur_col = 0; break;
        case '\n': new_line(); break;
        case '\b':
            if (gr.cur_col > 0) --gr.cur_col;
            break;
        case '\t':
            gr.cur_col = (gr.cur_col / 8 + 1) * 8;
            if (gr.cur_col >= gr.cols) new_line();
            break;
        case '\a': ring_bell(); break;
        default: {
            const int at = gr.cur_row * gr.cols + gr.cur_col;
            gr.cells[at].ch = b;
            changed(Run{at, 1, 0});
            if (++gr.cur_col >= gr.cols) new_line();
            break;
        }
        }
    }
}

// The stroke of a scripted key code.
void set_stroke(int code, uint8_t* ch, uint8_t* scan) {
    if (code < 256) {
        *ch = static_cast<uint8_t>(code);
        *scan = 0;
    } else {
        *ch = 0;
        *scan = static_cast<uint8_t>(code - 256);
    }
}

bool memory_console_active() {
    Lock lock(console_lock());
    return g_memory;
}

bool memory_pop_stroke(uint8_t* ch, uint8_t* scan, bool wait) {
    Lock lock(console_lock());
    while (!g_keys.empty() && g_keys.front().code < 0) {
        const Scripted change = g_keys.front();
        g_keys.pop_front();
        grid_resize(change.rows, change.cols);
        console_poll_resize();
    }
    if (g_keys.empty()) {
        if (!wait) return false;
        throw NoMoreKeys("a key was waited for, but the scripted key queue is empty "
                         "(push the keys the code under test reads)");
    }
    const int code = g_keys.front().code;
    g_keys.pop_front();
    set_stroke(code, ch, scan);
    return true;
}

bool memory_wait_key_due(int* due_in_ms) {
    Lock lock(console_lock());
    *due_in_ms = -1;
    if (g_wait_keys.empty()) return false;
    const int32_t until = static_cast<int32_t>(g_wait_keys.front().due - ms_count());
    if (until <= 0) return true;
    *due_in_ms = until;
    return false;
}

bool memory_pop_wait_key(uint8_t* ch, uint8_t* scan) {
    Lock lock(console_lock());
    if (g_wait_keys.empty() || static_cast<int32_t>(g_wait_keys.front().due - ms_count()) > 0)
        return false;
    const int code = g_wait_keys.front().code;
    g_wait_keys.pop_front();
    set_stroke(code, ch, scan);
    return true;
}

} // namespace detail

int console_rows() {
    Lock lock(detail::console_lock());
    if (g_memory || detail::term_showing() || g_grid.rows > 0) return g_grid.rows;
    int rows = 0, cols = 0;
    detail::term_size(&rows, &cols);
    return rows;
}

int console_cols() {
    Lock lock(detail::console_lock());
    if (g_memory || detail::term_showing() || g_grid.cols > 0) return g_grid.cols;
    int rows = 0, cols = 0;
    detail::term_size(&rows, &cols);
    return cols;
}

void write_chars(int row, int col, const char* text, int n) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int i) { c.ch = static_cast<uint8_t>(text[i]); });
}

void write_chars_attr(int row, int col, const char* text, int n, uint8_t attr) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int i) { c = Cell{static_cast<uint8_t>(text[i]), attr}; });
}

void write_n_attr(int row, int col, uint8_t attr, int n) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int) { c.attr = attr; });
}

void write_n_char(int row, int col, uint8_t ch, int n) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int) { c.ch = ch; });
}

void write_n_cell(int row, int col, Cell cell, int n) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int) { c = cell; });
}

void write_cells(int row, int col, const Cell* cells, int n) {
    WriteOp op;
    for_run(row, col, n, [&](Cell& c, int i) { c = cells[i]; });
}

void read_cells(int row, int col, Cell* out, int n) {
    Lock lock(detail::console_lock());
    const Run r = clip(row, col, n);
    for (int i = 0; i < r.count; ++i) out[r.skip + i] = g_grid.cells[r.first + i];
}

void fill_screen(Cell cell) {
    WriteOp op;
    std::fill(g_grid.cells.begin(), g_grid.cells.end(), cell);
    changed(Run{0, static_cast<int>(g_grid.cells.size()), 0});
}

void tty_write(const char* text, size_t n) {
    WriteOp op;
    if (g_memory || detail::term_showing()) {
        detail::grid_tty(text, n);
    } else {
        detail::term_plain_write(text, n);
    }
}

void set_cursor_pos(int row, int col) {
    WriteOp op;
    g_grid.cur_row = row;
    g_grid.cur_col = col;
}

void get_cursor_pos(int* row, int* col) {
    Lock lock(detail::console_lock());
    *row = g_grid.cur_row;
    *col = g_grid.cur_col;
}

uint16_t get_cursor_attr() {
    Lock lock(detail::console_lock());
    return g_grid.cur_attr;
}

void set_cursor_attr(uint16_t attr) {
    WriteOp op;
    g_grid.cur_attr = attr;
}

void console_bell() {
    WriteOp op;
    ring_bell();
}

void console_flush() {
    Lock lock(detail::console_lock());
    if (!g_memory && detail::term_showing()) detail::term_flush();
}

void console_repaint() {
    Lock lock(detail::console_lock());
    if (!g_memory && detail::term_showing()) detail::term_repaint();
}

ConsoleHold::ConsoleHold() {
    detail::console_lock().lock();
}

ConsoleHold::~ConsoleHold() {
    detail::console_lock().unlock();
}

void set_console_resize_handler(void (*fn)()) {
    Lock lock(detail::console_lock());
    g_resize_handler = fn;
}

void console_poll_resize() {
    Lock lock(detail::console_lock());
    if (!g_memory && detail::term_showing()) detail::term_check();
    if (!g_handler_owed) return;
    g_handler_owed = false;
    if (g_resize_handler != nullptr) g_resize_handler();
    if (!g_memory && detail::term_showing()) detail::term_flush();
}

void use_memory_console(int rows, int cols) {
    Lock lock(detail::console_lock());
    g_memory = true;
    detail::grid_reset(rows, cols);
    g_grid.cur_attr = 0;
    g_keys.clear();
    g_wait_keys.clear();
    g_bells = 0;
    g_handler_owed = false;
}

void push_resize(int rows, int cols) {
    Lock lock(detail::console_lock());
    g_keys.push_back(Scripted{-1, rows, cols});
}

void push_keys(const std::vector<int>& codes) {
    for (int code : codes) push_key(code);
}

void push_key(int code) {
    if (code < 0 || code > 511) {
        throw std::invalid_argument("push_key: a key code is 0-255 or 256 + a scan byte");
    }
    Lock lock(detail::console_lock());
    g_keys.push_back(Scripted{code, 0, 0});
}

void push_keys_during_wait(const std::vector<int>& codes, uint32_t after_ms) {
    for (int code : codes)
        if (code < 0 || code > 511)
            throw std::invalid_argument(
                "push_keys_during_wait: a key code is 0-255 or 256 + a scan byte");
    Lock lock(detail::console_lock());
    const uint32_t due = ms_count() + after_ms;
    for (int code : codes) g_wait_keys.push_back({due, code});
}

size_t queued_keys() {
    Lock lock(detail::console_lock());
    return g_keys.size();
}

int bells_rung() {
    Lock lock(detail::console_lock());
    return g_bells;
}

std::string screen_text(int row, int col, int n) {
    Lock lock(detail::console_lock());
    std::string out;
    if (row < 0 || row >= g_grid.rows || col < 0 || col >= g_grid.cols) return out;
    const int end = (n < 0) ? g_grid.cols : std::min(g_grid.cols, col + n);
    for (int c = col; c < end; ++c) {
        out.push_back(static_cast<char>(g_grid.cells[row * g_grid.cols + c].ch));
    }
    return out;
}

Cell screen_cell(int row, int col) {
    Lock lock(detail::console_lock());
    if (row < 0 || row >= g_grid.rows || col < 0 || col >= g_grid.cols) {
        throw std::out_of_range("screen_cell: position outside the screen");
    }
    return g_grid.cells[row * g_grid.cols + col];
}

uint8_t screen_attr(int row, int col) {
    return screen_cell(row, col).attr;
}

} // namespace platform
