#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/keydecode.h"
#include "platform/system.h"
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Keypad transmit (application cursor and keypad keys), Alt sends ESC, modifyOtherKeys 1:
// together they make the keys of xterm-compatible terminals distinct.
constexpr char modes_on[] = "\x1b[?1h\x1b=\x1b[?1036h\x1b[>4;1m";
constexpr char modes_off[] = "\x1b[?1l\x1b>\x1b[?1036l\x1b[>4m";

// One reader at a time (the UI thread, or the transfer watcher); recursive since a read
// switches raw mode on as well.
std::recursive_mutex key_mutex;
KeyDecoder decoder;
bool input_ended = false; // end of input or a read error: nothing more will come

// Strokes a wait took and gave back, read before anything else.
std::mutex kept_mutex;
std::deque<KeyStroke> kept_strokes;

bool take_kept(KeyStroke* out) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    if (kept_strokes.empty()) return false;
    *out = kept_strokes.front();
    kept_strokes.pop_front();
    return true;
}

// Milliseconds of timeout_ms left since start (timeout_ms < 0: no limit, -1).
int ms_remaining(uint32_t start, int timeout_ms) {
    if (timeout_ms < 0) return -1;
    const uint32_t spent = ms_count() - start;
    return spent >= static_cast<uint32_t>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(spent);
}

// The smaller of two poll time-outs, where -1 is none.
int earlier(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

InputWait memory_wait(int fd, short events, int timeout_ms) {
    const uint32_t start = ms_count();
    for (;;) {
        int due_in = -1;
        if (detail::memory_wait_key_due(&due_in)) return InputWait::key;
        const int left = ms_remaining(start, timeout_ms);
        if (left == 0) return InputWait::timed_out;
        pollfd p{fd, events, 0};
        int r = poll(&p, 1, earlier(left, due_in));
        if (r < 0 && errno != EINTR) return InputWait::ready; // the caller's call tells
        if (r > 0) return InputWait::ready;
    }
}

termios mode_before_raw{};
bool have_mode_before_raw = false;
bool restore_registered = false;
// Whether the xterm modes are on; cleared by the restore handler, which may run from a
// signal handler, so it is an atomic.
std::atomic<bool> xterm_modes_on{false};
// The continues after a stop already taken (terminal_continues).
unsigned continues_seen = 0;

// Runs when the terminal is given back (exit, signals, terminal_restore).
void switch_modes_off() {
    if (xterm_modes_on.exchange(false)) terminal_write(modes_off, sizeof modes_off - 1);
}

constexpr tcflag_t raw_iflag_off = IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON;
constexpr tcflag_t raw_lflag_off = ECHO | ECHONL | ICANON | ISIG | IEXTEN;

bool is_raw(const termios& t) {
    return (t.c_iflag & raw_iflag_off) == 0 && (t.c_lflag & raw_lflag_off) == 0 &&
           (t.c_cflag & CSIZE) == CS8 && (t.c_cflag & PARENB) == 0 && t.c_cc[VMIN] == 1 &&
           t.c_cc[VTIME] == 0;
}

// The terminal has gone (end of input or a read error): give it back and end, never spin.
[[noreturn]] void input_gone() {
    terminal_restore();
    std::exit(1);
}

} // namespace

void keyboard_raw_mode() {
    std::lock_guard<std::recursive_mutex> lock(key_mutex);
    terminal_save_original();
    if (!isatty(STDIN_FILENO)) return;
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    if (!have_mode_before_raw) {
        mode_before_raw = t;
        have_mode_before_raw = true;
    }
    if (!is_raw(t)) {
        t.c_iflag &= ~raw_iflag_off;
        t.c_lflag &= ~raw_lflag_off;
        t.c_cflag &= ~(CSIZE | PARENB);
        t.c_cflag |= CS8;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        // Output processing (OPOST, ONLCR) stays as it is, so "\n" still starts a line.
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    if (!restore_registered) {
        restore_registered = true;
        on_terminal_restore(switch_modes_off);
    }
    // A terminal that cannot even place the cursor (dumb) would show the sequences as text.
    if (isatty(STDOUT_FILENO) && !xterm_modes_on.load() && console_can_fullscreen()) {
        // Under the console lock, so the screen's own output never splits the sequence.
        std::lock_guard<std::recursive_mutex> screen(detail::console_lock());
        terminal_save_modes();
        if (!xterm_modes_on.exchange(true)) terminal_write(modes_on, sizeof modes_on - 1);
    }
}

void keyboard_restore() {
    std::lock_guard<std::recursive_mutex> lock(key_mutex);
    switch_modes_off();
    if (have_mode_before_raw && isatty(STDIN_FILENO)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &mode_before_raw);
    }
}

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

void keep_key_stroke(const KeyStroke& s) {
    std::lock_guard<std::mutex> lock(kept_mutex);
    kept_strokes.push_back(s);
}

InputWait wait_fd_or_key(int fd, short events, int timeout_ms) {
    if (detail::memory_console_active()) return memory_wait(fd, events, timeout_ms);
    const uint32_t start = ms_count();
    for (;;) {
        int key_due = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(key_mutex);
            if (decoder.ready() || input_ended) return InputWait::key;
            if (decoder.pending()) {
                uint32_t left = decoder.ms_left(ms_count());
                if (left == 0) return InputWait::key;
                key_due = static_cast<int>(left);
            }
        }
        const int left = ms_remaining(start, timeout_ms);
        if (left == 0) return InputWait::timed_out;
        pollfd p[2] = {{fd, events, 0}, {STDIN_FILENO, POLLIN, 0}};
        int r = poll(p, 2, earlier(left, key_due));
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return InputWait::ready; // the caller's own call on fd tells what is wrong
        }
        // Keys first: a server that never stops sending must not keep Esc from being read.
        if (p[1].revents != 0) return InputWait::key;
        if (p[0].revents != 0) return InputWait::ready;
    }
}

namespace {

// A stroke from the terminal itself, the kept ones passed over.
bool read_terminal_stroke(KeyStroke* out, bool wait) {
    std::lock_guard<std::recursive_mutex> lock(key_mutex);
    // Cheap to check each time, and it takes the terminal back after anything that gave it
    // back for a while (the external viewer, the converter).
    keyboard_raw_mode();
    for (;;) {
        // A stop gave the terminal back (the shell has it as it was): take it again. Then a
        // new size is taken and whatever is open drawn inside it, before the next key.
        if (const unsigned c = terminal_continues(); c != continues_seen) {
            continues_seen = c;
            keyboard_raw_mode();
        }
        console_poll_resize();
        if (decoder.next(out)) return true;
        if (input_ended) input_gone();
        int timeout_ms = wait ? -1 : 0;
        if (decoder.pending()) {
            uint32_t left = decoder.ms_left(ms_count());
            if (left == 0) {
                decoder.timeout();
                continue;
            }
            if (wait) timeout_ms = static_cast<int>(left);
        }
        if (timeout_ms != 0) console_flush();
        // Standard input, and the pipe that a resize or a continue makes readable.
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, timeout_ms);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            input_gone();
        }
        if (r == 0) {
            if (!wait) return false;
            continue; // the delay of an incomplete sequence is over: the loop ends it
        }
        if (p[1].revents != 0) {
            terminal_drain_wake();
            if (p[0].revents == 0) continue;
        }
        if ((p[0].revents & POLLNVAL) != 0) input_gone(); // no standard input at all
        // One byte at a time: what follows the key stays in the terminal for whoever reads
        // next (the shell after zelk-opt, the client after its converter run).
        uint8_t buf[1];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            decoder.feed(buf, static_cast<size_t>(n), ms_count());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // No more input will come: what is decoded still counts (a final ESC is Esc),
            // the read after it ends the program.
            if (decoder.pending()) decoder.timeout();
            input_ended = true;
        }
    }
}

} // namespace

bool read_key_stroke(KeyStroke* out, bool wait) {
    if (take_kept(out)) return true;
    if (detail::memory_console_active()) {
        return detail::memory_pop_stroke(&out->ch, &out->scan, wait);
    }
    return read_terminal_stroke(out, wait);
}

bool read_wait_stroke(KeyStroke* out) {
    if (detail::memory_console_active()) return detail::memory_pop_wait_key(&out->ch, &out->scan);
    return read_terminal_stroke(out, false);
}

} // namespace platform
