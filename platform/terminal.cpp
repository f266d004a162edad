// The terminal as it was found, and the one way of giving it back: from terminal_restore,
// from the exit handler and from the handlers of the signals that end the program.
#include "platform/terminal.h"

#include "platform/console.h"
#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Written once before g_saved is set; read by the handlers.
termios g_original;
std::atomic<bool> g_saved{false};

// The restore functions, appended under g_register_mutex and read lock-free by handlers.
constexpr int max_restore_fns = 16;
std::atomic<void (*)()> g_restore_fns[max_restore_fns];
std::atomic<int> g_restore_count{0};
std::mutex g_register_mutex;

std::once_flag g_setup_once;

// Signals that end the program by default; each gives the terminal back before it does.
constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGABRT,
                                 SIGSEGV, SIGBUS,  SIGFPE, SIGILL};

// The terminal's descriptor, fixed once at setup.
int g_fd = -1;

// The DEC private modes that console and keyboard change: DECCKM (1), DECAWM (7), cursor
// blink (12), DECTCEM (25), DECNKM (66, the keypad mode of ESC = / ESC >) and xterm's
// metaSendsEscape (1036). Saved before the first change, put back after the last reset.
constexpr char modes_save[] = "\x1b[?1;7;12;25;66;1036s";
constexpr char modes_restore[] = "\x1b[?1;7;12;25;66;1036r";
std::atomic<bool> g_modes_saved{false};

// Continues after a stop, and the pipe that wakes the key reader (both ends non-blocking).
std::atomic<unsigned> g_continues{0};
int g_wake[2] = {-1, -1};

// Async-signal-safe: only the registered byte writers, write, tcsetattr and errno.
void restore_now() {
    const int saved_errno = errno;
    for (int i = g_restore_count.load() - 1; i >= 0; --i) {
        if (void (*fn)() = g_restore_fns[i].load()) fn();
    }
    if (g_modes_saved.exchange(false)) terminal_write(modes_restore, sizeof modes_restore - 1);
    if (g_saved.load()) tcsetattr(g_fd, TCSADRAIN, &g_original);
    errno = saved_errno;
}

void restore_at_exit() {
    restore_now();
}

// Gives the terminal back, then dies of the same signal so that the parent sees it.
void on_fatal_signal(int sig) {
    restore_now();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// A continue after a stop that no handler saw (SIGSTOP): the terminal was never given back,
// but the shell has had it meanwhile, so it is taken again and the screen sent anew.
void on_continue_signal(int) {
    g_continues.fetch_add(1);
    terminal_wake();
}

// Gives the terminal back and stops as SIGTSTP would; once continued, counts it and wakes
// the key reader, which takes the terminal again (outside the handler).
void on_stop_signal(int sig) {
    const int saved_errno = errno;
    restore_now();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, &mine);
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, &old);
    // Stops here; in an orphaned process group (nobody to continue it) the system discards
    // the stop and this returns at once, and the terminal is simply taken again.
    raise(sig);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sigaction(sig, &mine, nullptr);
    on_continue_signal(SIGCONT); // also when the stop was discarded and no SIGCONT comes
    errno = saved_errno;
}

bool has_default_action(int sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return false;
    // A signal ignored at start (nohup) stays ignored; one that has a handler already
    // (a sanitizer's) keeps it.
    return old.sa_handler == SIG_DFL && (old.sa_flags & SA_SIGINFO) == 0;
}

void setup() {
    g_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (g_fd >= 0 && tcgetattr(g_fd, &g_original) == 0) g_saved.store(true);
    if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
    atexit(restore_at_exit);
    for (int sig : fatal_signals) {
        if (!has_default_action(sig)) continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : fatal_signals) sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
    }
    if (has_default_action(SIGTSTP)) {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : fatal_signals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    if (has_default_action(SIGCONT)) {
        struct sigaction sa {};
        sa.sa_handler = on_continue_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGCONT, &sa, nullptr);
    }
}

} // namespace

void terminal_save_original() {
    std::call_once(g_setup_once, setup);
}

void on_terminal_restore(void (*fn)()) {
    std::lock_guard<std::mutex> lock(g_register_mutex);
    const int n = g_restore_count.load();
    for (int i = 0; i < n; ++i) {
        if (g_restore_fns[i].load() == fn) return;
    }
    if (n >= max_restore_fns) return;
    g_restore_fns[n].store(fn);
    g_restore_count.store(n + 1);
}

void terminal_restore() {
    restore_now();
}

void terminal_save_modes() {
    terminal_save_original();
    if (g_modes_saved.load() || isatty(STDOUT_FILENO) != 1 || !console_can_fullscreen()) return;
    if (!g_modes_saved.exchange(true)) terminal_write(modes_save, sizeof modes_save - 1);
}

unsigned terminal_continues() {
    return g_continues.load();
}

int terminal_wake_fd() {
    terminal_save_original();
    return g_wake[0];
}

void terminal_drain_wake() {
    if (g_wake[0] < 0) return;
    char buf[64];
    while (read(g_wake[0], buf, sizeof buf) > 0) {
    }
}

void terminal_wake() {
    if (g_wake[1] < 0) return;
    const int saved_errno = errno;
    const char b = 1;
    // A full pipe already wakes the reader: a failed write loses nothing.
    [[maybe_unused]] ssize_t n = write(g_wake[1], &b, 1);
    errno = saved_errno;
}

int terminal_fd() {
    terminal_save_original();
    return g_fd;
}

void terminal_write(const char* bytes, unsigned long n) {
    write_all(STDOUT_FILENO, bytes, n);
}

} // namespace platform
