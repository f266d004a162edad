// Every wait of the client for the server is bounded, and reads the keyboard while it
// waits: Esc ends it; any other key is kept for whoever reads keys next.
#pragma once

#include <cstdint>

// The bounds: for a connection to be made, and without a byte from the server otherwise.
constexpr int32_t connect_bound_ms = 30000;
constexpr int32_t idle_bound_ms = 120000;

// How a wait ended.
enum class wait_result {
    ready,     // what was waited for came
    timed_out, // nothing came within the bound
    cancelled, // the user pressed Esc
};

// Reads the bounds in force once at start-up. The environment variable
// ZELK_SERVER_WAIT_MS, when it holds a positive number of milliseconds below a bound, takes
// that bound's place: the tests use it to see the 120 s bound end a wait without waiting
// two minutes. Users have no need of it.
void init_server_waits();
// The bounds in force (connect_bound_ms and idle_bound_ms unless shortened).
int32_t connect_wait_ms();
int32_t idle_wait_ms();
// Tests: set both bounds directly.
void set_server_waits_for_tests(int32_t connect_ms, int32_t idle_ms);

// Waits until fd is ready for events, at most bound_ms, reading the keyboard meanwhile.
wait_result wait_for_server(int fd, short events, int32_t bound_ms);
// One look at the keyboard for a waiter: true when Esc was pressed; every other key that
// was typed is kept for later. Never blocks.
bool esc_typed();
