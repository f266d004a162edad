#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/console_detail.h"
#include "platform/keydecode.h"
#include "platform/system.h"
#include "platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

bool read_key_stroke(KeyStroke* out, bool wait) {
    if (detail::memory_console_active()) {
        return detail::memory_pop_stroke(&out->ch, &out->scan, wait);
    }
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

} // namespace platform
