// The terminal backend of the console: plain text on stdout before full-screen mode, then
// the shadow grid shown through ncursesw (output only: the keyboard reads the terminal
// itself). This is the only source that includes the curses header.
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/system.h"
#include "platform/terminal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wchar.h>

#define NCURSES_WIDECHAR 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#else
#include <curses.h>
#include <term.h>
#endif

namespace platform {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

enum class State { plain, fullscreen, suspended };

State g_state = State::plain;
SCREEN* g_screen = nullptr;

// Whether the terminal is in full-screen mode as far as the restore handler knows, and the
// bytes that leave it (written with write(2), so they may go out from a signal handler).
std::atomic<bool> g_needs_restore{false};
// Full-screen mode is set up, but nothing has gone to the terminal yet: the first push
// switches it over (a start that is over within the flush delay sends one screen only).
std::atomic<bool> g_first_push{false};
char g_restore_bytes[256];
size_t g_restore_len = 0;
bool g_handler_registered = false;

// Colour pairs, allocated on first use: pair number by attribute byte (0: not yet).
short g_pair_of[256];
int g_next_pair = 1;
int g_max_pairs = 0;
bool g_colour = false;
bool g_bright = false; // 16 colours or more: bright colours of their own, else A_BOLD

// The cursor visibility last asked of curses (-1 unknown).
int g_cursor_shown = -1;

// A size change the terminal reported (SIGWINCH) and not yet taken; the continues after a
// stop already taken (terminal_continues); whether the next push sends every cell.
std::atomic<bool> g_winch{false};
bool g_winch_handler = false;
unsigned g_continues_seen = 0;
bool g_repaint = false;

// The termios found when console_suspend gave the terminal back, put back by console_resume.
bool g_suspended = false;
bool g_have_suspend_mode = false;
termios g_suspend_mode;

// Changes wait for the flushing thread at most this long: a box drawn in twenty calls goes
// out as one update, and an operation that ends within it (a popup drawn and drawn over
// again) costs the terminal nothing. Key reads and console_flush push at once.
constexpr auto flush_delay = std::chrono::milliseconds(8);
using FlushClock = std::chrono::steady_clock;
// Set (under the console lock) by the first change after a push and cleared by the push.
std::atomic<bool> g_flush_pending{false};
bool g_flusher_started = false;
// The flushing thread sleeps on a lock of its own, so that waking it never contends with
// the drawing for the console lock; it takes that one only for the push itself. Never
// destroyed: the thread waits on them until the process is gone.
std::mutex* g_flush_mutex = nullptr;
std::condition_variable* g_flush_cv = nullptr;
bool g_flush_wanted = false;          // under *g_flush_mutex: a change waits for the thread
FlushClock::time_point g_flush_since; // under *g_flush_mutex: when it was made
// Set once the program exits: nothing more is sent through curses.
std::atomic<bool> g_exiting{false};

// Curses writes an update a line at a time, and a terminal (a pane of a multiplexer, a
// remote one) then reads and parses it in as many pieces. Curses is given a descriptor of
// its own for the terminal, and during a push that descriptor names a file in memory
// instead: what curses wrote there goes to the terminal in one write. Signal handlers write
// to standard output, which always stays the terminal. Each is -1 when not to be had (the
// updates then go straight out).
int g_curses_fd = -1;   // curses' descriptor: the terminal, a file in memory during a push
int g_terminal_fd = -1; // the terminal, to put back under g_curses_fd
int g_batch_fd = -1;    // the file in memory
FILE* g_curses_out = nullptr;
std::vector<char> g_batch;

// Opens curses' descriptors once; a failure leaves curses writing to standard output.
FILE* curses_output() {
    if (g_curses_out != nullptr) return g_curses_out;
    g_batch_fd = memfd_create("zelk-screen", MFD_CLOEXEC);
    if (g_batch_fd >= 0) {
        g_terminal_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        g_curses_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    }
    if (g_curses_fd >= 0 && g_terminal_fd >= 0) g_curses_out = fdopen(g_curses_fd, "w");
    if (g_curses_out == nullptr) {
        for (int* fd : {&g_batch_fd, &g_terminal_fd, &g_curses_fd}) {
            if (*fd >= 0) close(*fd);
            *fd = -1;
        }
        g_curses_out = stdout;
    }
    return g_curses_out;
}

// From here to the end of the batch, curses writes into memory. Not after endwin: the next
// update puts the terminal's modes back through curses' descriptor, which must be the
// terminal then.
bool begin_batch() {
    if (g_batch_fd < 0 || isendwin()) return false;
    if (lseek(g_batch_fd, 0, SEEK_SET) != 0) return false;
    return dup3(g_batch_fd, g_curses_fd, O_CLOEXEC) == g_curses_fd;
}

// Curses' descriptor is the terminal again, and what was written meanwhile goes out.
void end_batch() {
    dup3(g_terminal_fd, g_curses_fd, O_CLOEXEC);
    const off_t n = lseek(g_batch_fd, 0, SEEK_CUR);
    if (n <= 0) return;
    g_batch.resize(static_cast<size_t>(n));
    const ssize_t got = pread(g_batch_fd, g_batch.data(), g_batch.size(), 0);
    if (got > 0) write_all(g_terminal_fd, g_batch.data(), static_cast<size_t>(got));
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses colours.
constexpr short pc_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Keeps the signals that give the terminal back from arriving while this thread switches
// curses on or off (they are delivered when the switch is done).
struct SignalBlock {
    sigset_t old;
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &old);
    }
    ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
};

// Runs from terminal_restore, the exit handler and the signal handlers: async-signal-safe.
void leave_fullscreen_raw() {
    if (g_needs_restore.exchange(false)) terminal_write(g_restore_bytes, g_restore_len);
}

void append_restore(const char* s) {
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
    const size_t n = strlen(s);
    if (g_restore_len + n >= sizeof g_restore_bytes) return;
    memcpy(g_restore_bytes + g_restore_len, s, n);
    g_restore_len += n;
}

const char* cap(const char* name) {
    const char* s = tigetstr(const_cast<char*>(name));
    return (s == reinterpret_cast<const char*>(-1)) ? nullptr : s;
}

// What endwin would send, computed while curses is up.
void build_restore_bytes() {
    g_restore_len = 0;
    append_restore("\x18"); // CAN: ends an escape sequence that a signal cut short
    append_restore(cap("sgr0"));
    append_restore(cap("cnorm"));
    if (const char* rmcup = cap("rmcup")) {
        append_restore(rmcup);
    } else if (const char* cup = cap("cup")) {
        // No alternate screen: leave the cursor on the last line, as endwin does.
        append_restore(tiparm(cup, LINES > 0 ? LINES - 1 : 0, 0));
        append_restore("\r\n");
    }
}

void reset_pairs() {
    for (short& p : g_pair_of) p = 0;
    g_next_pair = 1;
}

// The curses attributes and colour pair that show a PC attribute byte. With 16 colours or
// more each PC colour has a terminal colour of its own, bright backgrounds included; with 8,
// a bright foreground is its dark colour in bold and a bright background is its dark colour
// (such a terminal cannot show one); without colours, any background is reverse video.
void look_of(uint8_t attr, attr_t* a, short* pair) {
    const int fg = attr & 0x0F;
    const int bg = attr >> 4;
    *a = A_NORMAL;
    *pair = 0;
    if (!g_colour) {
        if (bg != 0) *a |= A_REVERSE;
        if (fg >= 8) *a |= A_BOLD;
        return;
    }
    int key = attr;
    short cfg = pc_to_curses[fg & 7];
    short cbg = pc_to_curses[bg & 7];
    if (g_bright) {
        if (fg >= 8) cfg = static_cast<short>(cfg + 8);
        if (bg >= 8) cbg = static_cast<short>(cbg + 8);
    } else {
        if (fg >= 8) *a |= A_BOLD;
        key = (fg & 7) | ((bg & 7) << 4);
    }
    // Grey on black is pair 0, curses' normal: the attribute it goes back to at the end of
    // every update costs nothing then, where most of the screen has it.
    if (cfg == COLOR_WHITE && cbg == COLOR_BLACK) return;
    if (g_pair_of[key] == 0) {
        if (g_next_pair < g_max_pairs &&
            init_pair(static_cast<short>(g_next_pair), cfg, cbg) == OK) {
            g_pair_of[key] = static_cast<short>(g_next_pair++);
        } else {
            g_pair_of[key] = -1; // out of pairs: the terminal's own colours
        }
    }
    *pair = g_pair_of[key] > 0 ? g_pair_of[key] : 0;
}

// Whether a wide glyph takes two columns without asking the locale: the CJK ideographs,
// kana, Hangul and the full-width forms, which are most of a Chinese text.
bool surely_wide(uint32_t g) {
    return (g >= 0x3000 && g <= 0x9FFF) || (g >= 0xAC00 && g <= 0xD7A3) ||
           (g >= 0xF900 && g <= 0xFAFF) || (g >= 0xFF01 && g <= 0xFF60);
}

// Copies cells c0..c1-1 of a grid row into curses' picture of the screen (what fits). A
// double-byte character goes out as one wide character over its two cells (followed by a
// blank where the terminal gives its glyph one column only); half of one shows as a blank.
// Which cells pair up is known only from the row's start, so such an edition paints rows
// whole (paint_dirty_rows).
void paint_row(int r, int c0, int c1) {
    const detail::Grid& gr = detail::grid();
    if (r >= getmaxy(stdscr)) return;
    const int end = std::min(gr.cols, getmaxx(stdscr));
    c1 = std::min(c1, end);
    if constexpr (edition_double_byte) {
        c0 = 0;
        c1 = end;
    }
    const Cell* row = &gr.cells[static_cast<size_t>(r) * gr.cols];
    constexpr int chunk = 256;
    cchar_t buf[chunk];
    int n = 0, start = c0;
    auto put = [&](uint32_t glyph, uint8_t attr) {
        wchar_t wc[2] = {static_cast<wchar_t>(glyph), L'\0'};
        attr_t a;
        short pair;
        look_of(attr, &a, &pair);
        setcchar(&buf[n++], wc, a, pair, nullptr);
    };
    for (int c = c0; c < c1;) {
        if (n + 2 > chunk) {
            mvwadd_wchnstr(stdscr, r, start, buf, n);
            n = 0;
            start = c;
        }
        const Cell& cell = row[c];
        const uint32_t pair_glyph = (edition_lead_byte(cell.ch) && c + 1 < c1)
                                        ? edition_pair_glyph(cell.ch, row[c + 1].ch)
                                        : 0;
        if (pair_glyph != 0) {
            put(pair_glyph, cell.attr);
            if (!surely_wide(pair_glyph) && wcwidth(static_cast<wchar_t>(pair_glyph)) < 2)
                put(' ', row[c + 1].attr);
            c += 2;
        } else {
            put(edition_glyph(cell.ch), cell.attr);
            ++c;
        }
    }
    if (n > 0) mvwadd_wchnstr(stdscr, r, start, buf, n);
}

// What curses was last given: the grid is copied into curses' picture only at a push, and
// only where it differs from this copy, so a view drawn again and again (the history after
// every reply) costs curses nothing but the cells that really changed. Rows written since
// the last push are marked; an invalid copy (after a new size, a resume) repaints them all.
std::vector<Cell> g_painted;
std::vector<uint8_t> g_dirty_rows;
bool g_painted_valid = false;

void mark_all_rows_dirty() {
    const size_t rows = static_cast<size_t>(std::max(0, detail::grid().rows));
    g_dirty_rows.assign(rows, 1);
    g_painted_valid = false;
}

// Cells that differ less than this far apart go to curses as one run: fewer calls, and
// curses compares them with the terminal's picture anyway.
constexpr int paint_gap = 8;

void paint_dirty_rows() {
    const detail::Grid& gr = detail::grid();
    const size_t cells = static_cast<size_t>(std::max(0, gr.rows)) * std::max(0, gr.cols);
    if (g_painted.size() != cells) {
        g_painted.assign(cells, Cell{0, 0});
        g_painted_valid = false;
    }
    if (g_dirty_rows.size() != static_cast<size_t>(std::max(0, gr.rows)) || !g_painted_valid)
        g_dirty_rows.assign(static_cast<size_t>(std::max(0, gr.rows)), 1);
    for (int r = 0; r < gr.rows; ++r) {
        if (!g_dirty_rows[r]) continue;
        g_dirty_rows[r] = 0;
        const size_t base = static_cast<size_t>(r) * gr.cols;
        const Cell* now = &gr.cells[base];
        Cell* had = &g_painted[base];
        if (!g_painted_valid || edition_double_byte) {
            // A double-byte edition pairs cells from the row's start: rows go whole.
            if (g_painted_valid && std::equal(now, now + gr.cols, had)) continue;
            paint_row(r, 0, gr.cols);
        } else {
            for (int c = 0; c < gr.cols;) {
                if (now[c] == had[c]) {
                    ++c;
                    continue;
                }
                int end = c + 1, same = 0;
                for (int k = end; k < gr.cols && same < paint_gap; ++k) {
                    if (now[k] == had[k]) {
                        ++same;
                    } else {
                        same = 0;
                        end = k + 1;
                    }
                }
                paint_row(r, c, end);
                c = end;
            }
        }
        std::copy(now, now + gr.cols, had);
    }
    g_painted_valid = true;
}

// The whole grid goes to curses at the next push.
void paint_all() {
    mark_all_rows_dirty();
}

void on_winch(int) {
    g_winch.store(true);
    terminal_wake();
}

// Our own handler, installed before curses starts, so that curses installs none: the size
// is taken at a push or a key read, never in the middle of drawing.
void install_winch_handler() {
    if (g_winch_handler) return;
    g_winch_handler = true;
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
}

// The terminal's size as the grid can take it (0 when it cannot tell).
void grid_size_of_terminal(int* rows, int* cols) {
    detail::term_size(rows, cols);
    *rows = std::min(*rows, detail::max_rows);
    *cols = std::min(*cols, detail::max_cols);
}

// Full-screen mode again after a stop gave the terminal back: the alternate screen, the
// saved modes, curses' idea of the cursor and colours set to what the terminal now has, and
// every cell sent again.
void take_terminal_again() {
    terminal_save_modes();
    if (const char* smcup = cap("smcup")) terminal_write(smcup, strlen(smcup));
    build_restore_bytes();
    g_needs_restore.store(true);
    vid_attr(A_NORMAL, 0, nullptr);
    curs_set(1);
    g_cursor_shown = -1;
    g_repaint = true;
}

// Takes what changed outside the program since the last look: a continue after a stop and
// a new size (the grid follows, keeping what fits, and owes the resize handler a call).
void check_terminal() {
    const unsigned continues = terminal_continues();
    if (continues != g_continues_seen) {
        g_continues_seen = continues;
        if (!g_needs_restore.load()) take_terminal_again();
        g_winch.store(true); // the window may have changed while the program was stopped
    }
    if (!g_winch.exchange(false)) return;
    int rows = 0, cols = 0;
    grid_size_of_terminal(&rows, &cols);
    const detail::Grid& gr = detail::grid();
    if (rows > 0 && cols > 0 && (rows != gr.rows || cols != gr.cols)) {
        resizeterm(rows, cols);
        detail::grid_resize(rows, cols);
        paint_all();
    }
    // Whatever the terminal made of its old contents, the whole screen goes out again.
    g_repaint = true;
}

// Pushes curses' picture and the cursor to the terminal.
void update() {
    g_flush_pending.store(false);
    if (g_exiting) return;
    // From here on the terminal shows the program's screen, and is owed it back at the end.
    if (g_first_push.exchange(false)) g_needs_restore.store(true);
    check_terminal();
    if (!g_needs_restore.load()) return; // the terminal has been given back
    // Painting moves curses' cursor: the cells first, then the cursor where it belongs.
    paint_dirty_rows();
    const detail::Grid& gr = detail::grid();
    const bool show = gr.cur_attr != cursor_hidden_attr && gr.cur_row >= 0 &&
                      gr.cur_row < std::min(gr.rows, getmaxy(stdscr)) && gr.cur_col >= 0 &&
                      gr.cur_col < std::min(gr.cols, getmaxx(stdscr));
    const bool batch = begin_batch();
    if (show) {
        leaveok(stdscr, FALSE);
        wmove(stdscr, gr.cur_row, gr.cur_col);
    } else {
        leaveok(stdscr, TRUE);
        if (g_cursor_shown != 0) {
            curs_set(0);
            g_cursor_shown = 0;
        }
    }
    if (g_repaint) {
        g_repaint = false;
        clearok(curscr, TRUE);
    }
    wnoutrefresh(stdscr);
    doupdate();
    // Shown only now, so that it appears where it belongs.
    if (show && g_cursor_shown != 1) {
        curs_set(1);
        g_cursor_shown = 1;
    }
    if (batch) end_batch();
}

void flusher_main() {
    for (;;) {
        FlushClock::time_point due;
        {
            std::unique_lock<std::mutex> lock(*g_flush_mutex);
            g_flush_cv->wait(lock, [] { return g_flush_wanted; });
            g_flush_wanted = false;
            due = g_flush_since + flush_delay;
        }
        // Let the burst of drawing finish; a key read or console_flush may push it first,
        // and then there is nothing left to do here.
        std::this_thread::sleep_until(due);
        if (!g_flush_pending.load()) continue;
        std::lock_guard<std::recursive_mutex> console(detail::console_lock());
        if (g_flush_pending.load() && g_state == State::fullscreen) update();
    }
}

// At exit, before the terminal is given back: waits (a little) for a drawing call of
// another thread to end, and lets nothing more out through curses.
void quiesce_at_exit() {
    auto& m = detail::console_lock();
    bool locked = false;
    for (int i = 0; i < 200 && !(locked = m.try_lock()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_exiting = true;
    if (locked) m.unlock();
}

void start_flusher() {
    if (g_flusher_started) return;
    g_flusher_started = true;
    g_flush_mutex = new std::mutex;
    g_flush_cv = new std::condition_variable;
    std::thread(flusher_main).detach();
    atexit(quiesce_at_exit);
}

bool locale_is_utf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs != nullptr && strcmp(cs, "UTF-8") == 0;
}

// Curses writes the glyphs as UTF-8 only in a UTF-8 locale; without one from the
// environment, the built-in one stands in.
void use_utf8_locale() {
    setlocale(LC_CTYPE, "");
    if (locale_is_utf8()) return;
    if (setlocale(LC_CTYPE, "C.UTF-8") != nullptr && locale_is_utf8()) return;
    setlocale(LC_CTYPE, "en_US.UTF-8");
}

// What the terminfo entry of $TERM says, looked up once before curses starts: whether it
// can place the cursor. An entry that cannot be found is taken for an xterm, as open_screen
// does; one without cursor addressing (dumb) or a hardcopy terminal cannot.
struct TermInfo {
    bool can_fullscreen = true;
    char type[256] = "";
};

const TermInfo& term_info() {
    static const TermInfo info = [] {
        TermInfo i;
        const char* term = getenv("TERM");
        snprintf(i.type, sizeof i.type, "%s", term != nullptr ? term : "");
        TERMINAL* before = cur_term;
        int err = 0;
        if (term != nullptr && *term != '\0' &&
            setupterm(const_cast<char*>(term), STDOUT_FILENO, &err) == OK) {
            const char* cup = tigetstr(const_cast<char*>("cup"));
            i.can_fullscreen = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
            del_curterm(cur_term);
        } else if (err == 1) {
            i.can_fullscreen = false; // a hardcopy terminal
        }
        set_curterm(before);
        return i;
    }();
    return info;
}

SCREEN* open_screen() {
    FILE* out = curses_output();
    SCREEN* s = newterm(nullptr, out, stdin);
    if (s == nullptr) s = newterm(const_cast<char*>("xterm"), out, stdin);
    return s;
}

// Curses' own notion of the tty mode would fight the keyboard's raw mode: the mode found
// is put back, and curses told whether output turns "\n" into CR LF.
void keep_tty_mode(const termios& mode) {
    if ((mode.c_oflag & OPOST) && (mode.c_oflag & ONLCR)) {
        nl();
    } else {
        nonl();
    }
    tcsetattr(terminal_fd(), TCSADRAIN, &mode);
    def_prog_mode();
}

} // namespace

namespace detail {

bool term_showing() {
    return g_state == State::fullscreen;
}

void term_cells_changed(int first, int count) {
    const Grid& gr = grid();
    if (gr.cols <= 0 || count <= 0) return;
    if (g_dirty_rows.size() != static_cast<size_t>(gr.rows))
        g_dirty_rows.resize(static_cast<size_t>(gr.rows), 1);
    const int last = std::min(first + count - 1, gr.rows * gr.cols - 1);
    for (int r = first / gr.cols; r <= last / gr.cols; ++r) g_dirty_rows[r] = 1;
}

void term_flush() {
    if (g_state == State::fullscreen) update();
}

void term_repaint() {
    g_repaint = true;
    term_flush_soon();
}

void term_check() {
    if (g_state == State::fullscreen && !g_exiting) check_terminal();
}

void term_flush_soon() {
    if (g_state != State::fullscreen || g_flush_pending.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(*g_flush_mutex);
        g_flush_wanted = true;
        g_flush_since = FlushClock::now();
    }
    g_flush_cv->notify_one();
}

void term_plain_write(const char* text, size_t n) {
    char buf[1024];
    // Whole characters a piece, so no double-byte character is split between two pieces.
    for (size_t i = 0; i < n;) {
        const size_t take = edition_fit(text + i, n - i, 300);
        const size_t len = edition_to_utf8(text + i, take, buf, sizeof buf, true);
        fwrite(buf, 1, len, stdout);
        i += take;
    }
    fflush(stdout);
}

void term_bell() {
    if (g_state == State::fullscreen) {
        beep();
    } else {
        fputs("\a", stdout);
        fflush(stdout);
    }
}

void term_size(int* rows, int* cols) {
    *rows = 0;
    *cols = 0;
    winsize ws{};
    for (int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
        if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
            *rows = ws.ws_row;
            *cols = ws.ws_col;
            return;
        }
    }
}

} // namespace detail

bool console_can_fullscreen() {
    return detail::memory_console_active() || term_info().can_fullscreen;
}

const char* console_terminal_type() {
    return term_info().type;
}

void console_start_fullscreen() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active()) return;
    if (g_state == State::fullscreen) return;
    if (g_state == State::suspended) {
        console_resume();
        return;
    }
    if (!console_can_fullscreen()) return;
    terminal_save_original();
    if (!g_handler_registered) {
        on_terminal_restore(leave_fullscreen_raw);
        g_handler_registered = true;
    }
    install_winch_handler();
    fflush(stdout);
    use_utf8_locale();

    SignalBlock block;
    termios mode;
    const bool have_mode = tcgetattr(terminal_fd(), &mode) == 0;
    terminal_save_modes();
    // A terminal that claims more than the grid takes: curses starts at the entry's size
    // and is given the grid's below, so neither allocates for the claim.
    int rows = 0, cols = 0;
    detail::term_size(&rows, &cols);
    const bool oversized = rows > detail::max_rows || cols > detail::max_cols;
    if (oversized) use_env(FALSE);
    g_screen = open_screen();
    if (g_screen == nullptr) return; // no usable terminal description: stay plain
    set_term(g_screen);
    if (have_mode) keep_tty_mode(mode);
    typeahead(-1); // never stop an update because keys wait
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    g_colour = has_colors() && start_color() == OK && COLORS >= 8;
    g_bright = g_colour && COLORS >= 16;
    g_max_pairs = g_colour ? std::min(COLOR_PAIRS, 32767) : 0;
    reset_pairs();
    if (oversized) resizeterm(std::min(rows, detail::max_rows), std::min(cols, detail::max_cols));
    build_restore_bytes();
    g_first_push.store(true);

    detail::grid_reset(LINES > 0 ? LINES : 25, COLS > 0 ? COLS : 80);
    g_winch.store(false);
    g_continues_seen = terminal_continues();
    g_repaint = false;
    g_cursor_shown = -1;
    g_state = State::fullscreen;
    start_flusher(); // started with the signals blocked, so they go to the program's threads
    paint_all();
    detail::term_flush_soon();
}

void console_suspend() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active() || g_suspended) return;
    SignalBlock block;
    g_have_suspend_mode = tcgetattr(terminal_fd(), &g_suspend_mode) == 0;
    if (g_state == State::fullscreen) {
        def_prog_mode(); // curses puts this mode back when it comes back
        g_needs_restore.store(false);
        g_first_push.store(false); // endwin shows and leaves the screen if it never went out
        endwin();
        g_state = State::suspended;
    }
    fflush(stdout);
    terminal_restore();
    g_suspended = true;
}

void console_resume() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active() || !g_suspended) return;
    SignalBlock block;
    g_suspended = false;
    terminal_save_modes();
    if (g_have_suspend_mode) tcsetattr(terminal_fd(), TCSADRAIN, &g_suspend_mode);
    if (g_state == State::suspended) {
        g_needs_restore.store(true);
        g_state = State::fullscreen;
        g_cursor_shown = -1;
        g_continues_seen = terminal_continues();
        g_winch.store(true); // the window may have changed meanwhile
        paint_all();
        g_repaint = true;
        update();
    }
}

void console_end() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active() || g_state == State::plain) return;
    SignalBlock block;
    if (g_state == State::fullscreen) {
        // endwin puts back the tty mode found at the start; the keyboard's mode stays.
        termios mode;
        const bool have_mode = tcgetattr(terminal_fd(), &mode) == 0;
        g_needs_restore.store(false);
        g_first_push.store(false);
        endwin();
        if (have_mode) tcsetattr(terminal_fd(), TCSADRAIN, &mode);
    }
    delscreen(g_screen);
    g_screen = nullptr;
    g_state = State::plain;
    g_suspended = false;
    detail::grid_reset(0, 0);
}

bool console_is_fullscreen() {
    Lock lock(detail::console_lock());
    return g_state == State::fullscreen;
}

} // namespace platform
