// Threads and event semaphores.
#include "platform/system.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <vector>

namespace {

using platform::WaitResult;

// Sixteen threads get a Job apiece, so a mixed-up argument shows as a wrong sum: job 3 has to end
// at 103. Since ran starts at 0, even job 0, which stores 100, can be told from a job that did not
// run.
TEST(Thread, RunsWithItsArgumentAndJoins) {
    struct Job {
        std::atomic<int> ran{0};
        int value = 0;
    };
    // The jobs sit behind pointers because the vector moves its elements when it grows; the
    // address handed to a running thread must stay good meanwhile.
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<platform::Thread*> threads;
    for (int i = 0; i < 16; ++i) {
        jobs.push_back(std::make_unique<Job>());
        jobs.back()->value = i;
        platform::Thread* t = platform::start_thread(
            [](void* p) {
                Job* j = static_cast<Job*>(p);
                // The pause gives a join that returns too early a chance to be caught with ran
                // still 0.
                platform::sleep_ms(5);
                j->ran.store(j->value + 100);
            },
            jobs.back().get(), 16384);
        ASSERT_NE(t, nullptr);
        threads.push_back(t);
    }
    // join_thread waits for the end: every job is done once it returns.
    for (size_t i = 0; i < threads.size(); ++i) {
        platform::join_thread(threads[i]);
        EXPECT_EQ(jobs[i]->ran.load(), static_cast<int>(i) + 100);
    }
    // A null handle has to be accepted as nothing to join; the check is that the call comes back.
    platform::join_thread(nullptr);
}

// A terminal signal (Ctrl-C's SIGINT, a resize's SIGWINCH, SIGTERM) that lands in a data
// thread would cut its receive short and skip the handlers' thread; a fault must still
// reach the thread that caused it. The starter's own mask stays as it was.
TEST(Thread, StartsWithTheAsynchronousSignalsBlocked) {
    // The new thread writes this local through a plain pointer with no lock. Joining before mask
    // is read orders the two accesses and keeps seen alive long enough.
    struct Seen {
        sigset_t mask;
    } seen{};
    sigset_t before, after;
    // With a null new set, pthread_sigmask changes nothing and just reports the present mask, so
    // SIG_BLOCK has no effect here or in the thread.
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    platform::Thread* t = platform::start_thread(
        [](void* p) { pthread_sigmask(SIG_BLOCK, nullptr, &static_cast<Seen*>(p)->mask); }, &seen,
        16384);
    ASSERT_NE(t, nullptr);
    platform::join_thread(t);
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    const struct {
        int signal;
        bool blocked;
    } cases[] = {{SIGINT, true},   {SIGTERM, true}, {SIGHUP, true},  {SIGQUIT, true},
                 {SIGWINCH, true}, {SIGPIPE, true}, {SIGCHLD, true}, {SIGUSR1, true},
                 {SIGSEGV, false}, {SIGBUS, false}, {SIGFPE, false}, {SIGILL, false},
                 {SIGABRT, false}, {SIGTRAP, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(sigismember(&seen.mask, c.signal) == 1, c.blocked) << strsignal(c.signal);
        // The masks are compared with each other, not with a fixed value, because the test runner
        // may itself have been started with some signals blocked.
        EXPECT_EQ(sigismember(&after, c.signal), sigismember(&before, c.signal))
            << "the starter's mask changed for " << strsignal(c.signal);
    }
}

// Three bounds hold for a result: no less than at_least, a multiple of 4096, and less than 1 MiB
// above at_least. A request of 8 MiB + 1 byte, 8388609, must therefore round up, to 8392704 at the
// least.
TEST(Thread, StackSizeRaisedToASafeOne) {
    struct Case {
        size_t requested;
        size_t at_least;
    } cases[] = {{0, 256 * 1024},
                 {16384, 256 * 1024},
                 {8u << 20, 8u << 20},
                 {(8u << 20) + 1, (8u << 20) + 1}};
    for (const Case& c : cases) {
        size_t got = platform::thread_stack_size(c.requested);
        EXPECT_GE(got, c.at_least) << c.requested;
        EXPECT_EQ(got % 4096, 0u) << c.requested;
        EXPECT_LT(got, c.at_least + (1u << 20)) << c.requested;
    }
}

// What a data thread started with the old 16 KB request actually gets, and that it can
// use much more than 16 KB of it.
struct StackProbe {
    std::atomic<size_t> size{0};
    std::atomic<int> deep{0};
};

// Depth 16 makes 17 nested frames of 8192 bytes, 139264 bytes in all. The memset touches them, and
// reading frame[200] after the inner call keeps every frame alive until then. The sum is 0 + 1 +
// ... + 16 = 136, so it never equals -1.
int use_stack(int depth) {
    volatile char frame[8192];
    memset(const_cast<char*>(frame), depth, sizeof frame);
    if (depth == 0) return frame[100];
    return use_stack(depth - 1) + frame[200];
}

TEST(Thread, SmallRequestGetsARealStack) {
    StackProbe probe;
    platform::Thread* t = platform::start_thread(
        [](void* p) {
            StackProbe* s = static_cast<StackProbe*>(p);
            pthread_attr_t attr;
            // If the attributes cannot be read, size stays 0 and the 256 KB check fails instead of
            // passing unseen.
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                size_t size = 0;
                pthread_attr_getstacksize(&attr, &size);
                pthread_attr_destroy(&attr);
                s->size.store(size);
            }
            s->deep.store(use_stack(16) != -1 ? 1 : 0); // about 136 KB of frames
        },
        &probe, 16384);
    ASSERT_NE(t, nullptr);
    platform::join_thread(t);
    EXPECT_GE(probe.size.load(), 256u * 1024);
    EXPECT_EQ(probe.deep.load(), 1);
}

// ---- event semaphores ----

TEST(EventSem, PostBeforeWaitReturnsAtOnceAndStaysPosted) {
    platform::EventSem sem;
    platform::post_event(sem);
    // One clock covers three waits. Were the event used up by the first, the second would run its
    // full 5000 ms and break the 100 ms limit.
    uint32_t start = platform::ms_count();
    EXPECT_EQ(platform::wait_event(sem, 0), WaitResult::posted);
    EXPECT_EQ(platform::wait_event(sem, 5000), WaitResult::posted);
    EXPECT_EQ(platform::wait_event(sem), WaitResult::posted); // waiting does not reset it
    EXPECT_LT(platform::ms_count() - start, 100u);
}

// An event that was posted and then reset must behave like one that was never posted, with a zero
// time-out as well as with a real wait.
TEST(EventSem, TimeOutIsReportedAsSuch) {
    struct Case {
        bool post_then_reset;
        int32_t timeout_ms;
    } cases[] = {{false, 0}, {false, 60}, {true, 0}, {true, 60}};
    for (const Case& c : cases) {
        platform::EventSem sem;
        if (c.post_then_reset) {
            platform::post_event(sem);
            platform::reset_event(sem);
        }
        uint32_t start = platform::ms_count();
        EXPECT_EQ(platform::wait_event(sem, c.timeout_ms), WaitResult::timed_out)
            << "timeout " << c.timeout_ms << " reset " << c.post_then_reset;
        // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives
        // 32.
        uint32_t elapsed = platform::ms_count() - start;
        // One millisecond of slack allows for whole-millisecond readings: a 60 ms wait may measure
        // as 59.
        EXPECT_GE(elapsed + 1, static_cast<uint32_t>(c.timeout_ms));
        EXPECT_LT(elapsed, static_cast<uint32_t>(c.timeout_ms) + 500);
    }
}

// The semaphore is borrowed, so both it and the Poster have to last until post_later has used
// them.
struct Poster {
    platform::EventSem* sem;
    uint32_t delay_ms;
};

void post_later(void* p) {
    Poster* po = static_cast<Poster*>(p);
    platform::sleep_ms(po->delay_ms);
    platform::post_event(*po->sem);
}

TEST(EventSem, PostFromAnotherThreadWakesTheWaiter) {
    for (int32_t timeout : {-1, 10000}) {
        platform::EventSem sem;
        Poster po{&sem, 50};
        uint32_t start = platform::ms_count();
        platform::Thread* t = platform::start_thread(post_later, &po, 16384);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(platform::wait_event(sem, timeout), WaitResult::posted) << timeout;
        uint32_t elapsed = platform::ms_count() - start;
        EXPECT_GE(elapsed, 45u) << timeout;
        EXPECT_LT(elapsed, 2000u) << timeout; // woken by the post, not by the time-out
        platform::join_thread(t);
    }
}

TEST(EventSem, OnePostWakesEveryWaiter) {
    struct Shared {
        platform::EventSem sem;
        std::atomic<int> woken{0};
    } shared;
    std::vector<platform::Thread*> waiters;
    for (int i = 0; i < 6; ++i) {
        waiters.push_back(platform::start_thread(
            [](void* p) {
                Shared* s = static_cast<Shared*>(p);
                if (platform::wait_event(s->sem, -1) == WaitResult::posted) s->woken++;
            },
            &shared, 16384));
        ASSERT_NE(waiters.back(), nullptr);
    }
    // The pause lets the waiters reach their wait, so a count still at 0 shows that none got
    // through before the post. One that arrives late passes too, as the event stays posted.
    platform::sleep_ms(30);
    EXPECT_EQ(shared.woken.load(), 0);
    platform::post_event(shared.sem);
    for (platform::Thread* t : waiters) platform::join_thread(t);
    EXPECT_EQ(shared.woken.load(), 6);
}

// A starter's semaphore may go away as soon as its wait returns, while the poster is
// still inside post_event: the sanitizer builds catch a post that touches it afterwards.
TEST(EventSem, WaiterMayFreeTheSemaphoreOnceWoken) {
    // The gap between waking the waiter and leaving post_event is tiny, hence no delay and 300
    // rounds. The delete stands before the join on purpose: after it, the poster would be long
    // finished.
    for (int i = 0; i < 300; ++i) {
        auto* sem = new platform::EventSem;
        Poster po{sem, 0};
        platform::Thread* t = platform::start_thread(post_later, &po, 16384);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(platform::wait_event(*sem), WaitResult::posted);
        delete sem;
        platform::join_thread(t);
    }
}

} // namespace
