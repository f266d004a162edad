// The terminal as it was found, and the one way of giving it back: from terminal_restore,
// from the exit handler and from the handlers of the signals that end the program.
#include "platform/terminal.h"

#include "platform/system.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// Async-signal-safe: only the registered byte writers, tcsetattr and errno.
void restore_now() {
    const int saved_errno = errno;
    for (int i = g_restore_count.load() - 1; i >= 0; --i) {
        if (void (*fn)() = g_restore_fns[i].load()) fn();
    }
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

void setup() {
    g_fd = isatty(STDIN_FILENO) ? STDIN_FILENO : isatty(STDOUT_FILENO) ? STDOUT_FILENO : -1;
    if (g_fd >= 0 && tcgetattr(g_fd, &g_original) == 0) g_saved.store(true);
    atexit(restore_at_exit);
    for (int sig : fatal_signals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // A signal ignored at start (nohup) stays ignored; one that has a handler already
        // (a sanitizer's) keeps it.
        if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction sa {};
        sa.sa_handler = on_fatal_signal;
        sigemptyset(&sa.sa_mask);
        for (int other : fatal_signals) sigaddset(&sa.sa_mask, other);
        sigaction(sig, &sa, nullptr);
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

int terminal_fd() {
    terminal_save_original();
    return g_fd;
}

void terminal_write(const char* bytes, unsigned long n) {
    write_all(STDOUT_FILENO, bytes, n);
}

} // namespace platform
