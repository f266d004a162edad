// Threads on pthreads and event semaphores on a mutex, a condition variable and a flag.
#include "platform/thread.h"

#include <chrono>
#include <csignal>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELK_SANITIZED_STACKS 1
#endif
#endif

namespace platform {

struct Thread {
    pthread_t id;
    void (*fn)(void*);
    void* arg;
};

namespace {

// Sanitizers grow every frame, so their builds get more room.
#ifdef ZELK_SANITIZED_STACKS
constexpr size_t min_stack_size = 1024 * 1024;
#else
constexpr size_t min_stack_size = 256 * 1024;
#endif

// The signals a thread may cause itself: they must stay deliverable to it.
constexpr int synchronous_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};

void* trampoline(void* p) {
    Thread* t = static_cast<Thread*>(p);
    t->fn(t->arg);
    return nullptr;
}

} // namespace

size_t thread_stack_size(size_t requested) {
    size_t size = requested < min_stack_size ? min_stack_size : requested;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    long page = sysconf(_SC_PAGESIZE);
    size_t p = page > 0 ? static_cast<size_t>(page) : 4096;
    return (size + p - 1) / p * p;
}

Thread* start_thread(void (*fn)(void*), void* arg, size_t stack_size) {
    Thread* t = new Thread{pthread_t{}, fn, arg};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete t;
        return nullptr;
    }
    int rc = pthread_attr_setstacksize(&attr, thread_stack_size(stack_size));
    // The new thread inherits the mask in force here: every asynchronous signal blocked,
    // so that the terminal's signals reach the thread that handles them and never cut a
    // data thread's system calls short. The caller's own mask is put back at once.
    sigset_t blocked, old;
    sigfillset(&blocked);
    for (int s : synchronous_signals) sigdelset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    if (rc == 0) rc = pthread_create(&t->id, &attr, trampoline, t);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

void join_thread(Thread* t) {
    if (t == nullptr) return;
    pthread_join(t->id, nullptr);
    delete t;
}

void reset_event(EventSem& sem) {
    std::lock_guard<std::mutex> lock(sem.m);
    sem.posted = false;
}

void post_event(EventSem& sem) {
    // Notified under the lock: a waiter may destroy the semaphore as soon as it wakes.
    std::lock_guard<std::mutex> lock(sem.m);
    sem.posted = true;
    sem.cv.notify_all();
}

WaitResult wait_event(EventSem& sem, int32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(sem.m);
    if (timeout_ms < 0) {
        sem.cv.wait(lock, [&] { return sem.posted; });
        return WaitResult::posted;
    }
    // A steady deadline, so that a change of the wall clock neither shortens nor stretches it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    return sem.cv.wait_until(lock, deadline, [&] { return sem.posted; }) ? WaitResult::posted
                                                                         : WaitResult::timed_out;
}

} // namespace platform
