// The terminal backend of the console: plain text on stdout before full-screen mode, then
// the shadow grid shown through ncursesw (output only: the keyboard reads the terminal
// itself). This is the only source that includes the curses header.
#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/cp437.h"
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
#include <langinfo.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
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
char g_restore_bytes[256];
size_t g_restore_len = 0;
bool g_handler_registered = false;

// Colour pairs, allocated on first use: pair number by attribute byte (0: not yet).
short g_pair_of[256];
int g_next_pair = 1;
int g_max_pairs = 0;
bool g_colour = false;
bool g_bright = false; // 16 colours or more: bright colours of their own, else A_BOLD

// The cursor visibility last asked of curses (-1 unknown) and the terminal size last seen.
int g_cursor_shown = -1;
int g_lines = 0;
int g_columns = 0;

// The termios found when console_suspend gave the terminal back, put back by console_resume.
bool g_suspended = false;
bool g_have_suspend_mode = false;
termios g_suspend_mode;

// Changes wait for the flushing thread at most this long: a box drawn in twenty calls goes
// out as one update. Key reads and console_flush push at once.
constexpr auto flush_delay = std::chrono::milliseconds(8);
bool g_flush_pending = false;
bool g_flusher_started = false;
// Never destroyed: the flushing thread waits on it until the process is gone.
std::condition_variable_any* g_flush_cv = nullptr;
// Set once the program exits: nothing more is sent through curses.
std::atomic<bool> g_exiting{false};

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

// The curses attributes and colour pair that show a PC attribute byte.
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

// Copies cells c0..c1-1 of a grid row into curses' picture of the screen (what fits).
void paint_row(int r, int c0, int c1) {
    const detail::Grid& gr = detail::grid();
    if (r >= getmaxy(stdscr)) return;
    c1 = std::min(c1, getmaxx(stdscr));
    constexpr int chunk = 256;
    cchar_t buf[chunk];
    while (c0 < c1) {
        const int n = std::min(chunk, c1 - c0);
        for (int i = 0; i < n; ++i) {
            const Cell& cell = gr.cells[static_cast<size_t>(r) * gr.cols + c0 + i];
            wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
            attr_t a;
            short pair;
            look_of(cell.attr, &a, &pair);
            setcchar(&buf[i], wc, a, pair, nullptr);
        }
        mvwadd_wchnstr(stdscr, r, c0, buf, n);
        c0 += n;
    }
}

void paint_all() {
    const detail::Grid& gr = detail::grid();
    for (int r = 0; r < gr.rows; ++r) paint_row(r, 0, gr.cols);
}

// Pushes curses' picture and the cursor to the terminal; after a size change (curses
// notices it here) everything is painted again from the grid, whose size stays fixed.
void update() {
    g_flush_pending = false;
    if (g_exiting || !g_needs_restore.load()) return; // the terminal has been given back
    const detail::Grid& gr = detail::grid();
    const bool show = gr.cur_attr != cursor_hidden_attr && gr.cur_row >= 0 &&
                      gr.cur_row < std::min(gr.rows, getmaxy(stdscr)) && gr.cur_col >= 0 &&
                      gr.cur_col < std::min(gr.cols, getmaxx(stdscr));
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
    wnoutrefresh(stdscr);
    doupdate();
    if (LINES != g_lines || COLS != g_columns) {
        g_lines = LINES;
        g_columns = COLS;
        paint_all();
        clearok(curscr, TRUE);
        wnoutrefresh(stdscr);
        doupdate();
    }
    // Shown only now, so that it appears where it belongs.
    if (show && g_cursor_shown != 1) {
        curs_set(1);
        g_cursor_shown = 1;
    }
}

void flusher_main() {
    std::unique_lock<std::recursive_mutex> lock(detail::console_lock());
    for (;;) {
        g_flush_cv->wait(lock, [] { return g_flush_pending; });
        // Let the burst of drawing finish; a key read or console_flush may push it first.
        g_flush_cv->wait_for(lock, flush_delay, [] { return !g_flush_pending; });
        if (g_flush_pending && g_state == State::fullscreen) update();
        g_flush_pending = false;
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
    g_flush_cv = new std::condition_variable_any;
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

SCREEN* open_screen() {
    SCREEN* s = newterm(nullptr, stdout, stdin);
    if (s == nullptr) s = newterm(const_cast<char*>("xterm"), stdout, stdin);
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
    const int last = first + count - 1;
    for (int r = first / gr.cols; r <= last / gr.cols; ++r) {
        const int c0 = (r == first / gr.cols) ? first % gr.cols : 0;
        const int c1 = (r == last / gr.cols) ? last % gr.cols + 1 : gr.cols;
        paint_row(r, c0, c1);
    }
}

void term_flush() {
    if (g_state == State::fullscreen) update();
}

void term_flush_soon() {
    if (g_state != State::fullscreen || g_flush_pending) return;
    g_flush_pending = true;
    g_flush_cv->notify_one();
}

void term_plain_write(const char* text, size_t n) {
    char buf[1024];
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (len + 4 > sizeof buf) {
            fwrite(buf, 1, len, stdout);
            len = 0;
        }
        if (b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a') {
            buf[len++] = static_cast<char>(b);
        } else {
            len += static_cast<size_t>(cp437_to_utf8(b, buf + len));
        }
    }
    fwrite(buf, 1, len, stdout);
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

void console_start_fullscreen() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active()) return;
    if (g_state == State::fullscreen) return;
    if (g_state == State::suspended) {
        console_resume();
        return;
    }
    terminal_save_original();
    if (!g_handler_registered) {
        on_terminal_restore(leave_fullscreen_raw);
        g_handler_registered = true;
    }
    fflush(stdout);
    use_utf8_locale();

    SignalBlock block;
    termios mode;
    const bool have_mode = tcgetattr(terminal_fd(), &mode) == 0;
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
    build_restore_bytes();
    g_needs_restore.store(true);

    g_lines = LINES;
    g_columns = COLS;
    detail::grid_reset(LINES > 0 ? LINES : 25, COLS > 0 ? COLS : 80);
    g_cursor_shown = -1;
    g_state = State::fullscreen;
    start_flusher(); // started with the signals blocked, so they go to the program's threads
    paint_all();
    update();
}

void console_suspend() {
    Lock lock(detail::console_lock());
    if (detail::memory_console_active() || g_suspended) return;
    SignalBlock block;
    g_have_suspend_mode = tcgetattr(terminal_fd(), &g_suspend_mode) == 0;
    if (g_state == State::fullscreen) {
        def_prog_mode(); // curses puts this mode back when it comes back
        g_needs_restore.store(false);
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
    if (g_have_suspend_mode) tcsetattr(terminal_fd(), TCSADRAIN, &g_suspend_mode);
    if (g_state == State::suspended) {
        g_needs_restore.store(true);
        g_state = State::fullscreen;
        g_cursor_shown = -1;
        paint_all();
        clearok(curscr, TRUE);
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
