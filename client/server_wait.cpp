/*
 * Bounds a wait on a server socket while still reading the keyboard. init_server_waits settles two
 * bounds at start-up; wait_for_server reads neither, but takes its bound as an argument and hands
 * typed keys to esc_typed, whose answer can end the wait early.
 */
#include "client/server_wait.h"

#include <cstdlib>

#include "platform/keyboard.h"
#include "platform/system.h"

namespace {

int32_t connect_ms = connect_bound_ms;
int32_t idle_ms = idle_bound_ms;

} // namespace

void init_server_waits() {
    connect_ms = connect_bound_ms;
    idle_ms = idle_bound_ms;
    const char* text = std::getenv("ZELK_SERVER_WAIT_MS");
    if (text == nullptr) return;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Text with anything after the number, such as 500ms, is ignored whole, as is a value of zero
    // or less.
    if (end == text || *end != '\0' || value <= 0) return;
    // A bound can only shrink here: 50000 leaves connect_ms at 30000 and cuts idle_ms to 50000.
    if (value < connect_ms) connect_ms = static_cast<int32_t>(value);
    if (value < idle_ms) idle_ms = static_cast<int32_t>(value);
}

int32_t connect_wait_ms() {
    return connect_ms;
}

int32_t idle_wait_ms() {
    return idle_ms;
}

void set_server_waits_for_tests(int32_t connect, int32_t idle) {
    connect_ms = connect;
    idle_ms = idle;
}

bool esc_typed() {
    // Everything typed so far is looked at: keys after an Esc are kept too.
    platform::KeyStroke s{};
    bool esc = false;
    while (platform::read_wait_stroke(&s)) {
        if (s.ch == 27) {
            esc = true;
        } else {
            platform::keep_key_stroke(s);
        }
    }
    return esc;
}

wait_result wait_for_server(int fd, short events, int32_t bound_ms) {
    const uint32_t start = platform::ms_count();
    for (;;) {
        // start stays fixed, so keys other than Esc do not extend the bound; the unsigned
        // subtraction stays right when the counter wraps.
        const uint32_t spent = platform::ms_count() - start;
        if (spent >= static_cast<uint32_t>(bound_ms)) return wait_result::timed_out;
        const int left = bound_ms - static_cast<int>(spent);
        switch (platform::wait_fd_or_key(fd, events, left)) {
        case platform::InputWait::ready: return wait_result::ready;
        case platform::InputWait::key:
            if (esc_typed()) return wait_result::cancelled;
            break;
        case platform::InputWait::timed_out: break;
        }
    }
}
