// Threads and event semaphores.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

struct Thread;
// Starts fn(arg) on a new thread. The requested stack size is raised to one that is safe
// here. The thread runs with every asynchronous signal blocked (the faults it may cause
// itself excepted), so that signals go to the program's own threads. Returns null when the
// system refuses.
Thread* start_thread(void (*fn)(void*), void* arg, size_t stack_size);
// The stack size start_thread gives for a request: at least 256 KB (more in sanitizer
// builds), whole pages.
size_t thread_stack_size(size_t requested);
// Waits for the thread to end and frees its handle (nothing for null).
void join_thread(Thread* t);

// An event semaphore: a flag that post sets and reset clears; waiters wake when it is set.
enum class WaitResult { posted, timed_out };
struct EventSem {
    std::mutex m;
    std::condition_variable cv;
    bool posted = false;
};
void reset_event(EventSem& sem);
void post_event(EventSem& sem);
// Waits until the semaphore is posted (it stays posted); timeout_ms < 0 waits for ever,
// 0 only looks. The time-out is measured on a steady clock.
WaitResult wait_event(EventSem& sem, int32_t timeout_ms = -1);

} // namespace platform
