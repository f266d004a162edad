// The memory unit on the C heap: calloc gives the zero fill the callers count on.
#include "toolkit/memory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"

namespace {

// 0, or the return code the next request is refused with.
std::atomic<int> refuse_next{0};

// The system's answer to a refused request; errno may be unset by some allocators.
int refusal_code() {
    int rc = errno;
    return rc != 0 ? rc : ENOMEM;
}

// A block of n bytes (n > 0), or null with rc set.
void* request(size_t n, int* rc) {
    int injected = refuse_next.exchange(0);
    if (injected != 0) {
        *rc = injected;
        return nullptr;
    }
    errno = 0;
    void* p = calloc(1, n);
    if (p == nullptr) *rc = refusal_code();
    return p;
}

// The message must be seen: a full screen gives the terminal back first, so the text is not
// lost with the alternate screen.
void leave_screen_for_message() {
    platform::console_end();
}

} // namespace

void* Allocate(int32_t size) {
    if (size == 0) return nullptr;
    int rc = EINVAL;
    void* p = size > 0 ? request(static_cast<size_t>(size), &rc) : nullptr;
    if (p == nullptr) {
        leave_screen_for_message();
        fprintf(stderr, "\nDosAllocMem failed in Allocate while trying to grab %d bytes; rc = %d\n",
                static_cast<int>(size), rc);
        exit(1);
    }
    return p;
}

void* AllocateBytes(size_t size) {
    if (size == 0) return nullptr;
    int rc = 0;
    void* p = request(size, &rc);
    if (p == nullptr) {
        leave_screen_for_message();
        fprintf(stderr,
                "\nDosAllocMem failed in Allocate while trying to grab %zu bytes; rc = %d\n", size,
                rc);
        exit(1);
    }
    return p;
}

void* TryAllocateBytes(size_t size) {
    if (size == 0) return nullptr;
    int rc = 0;
    return request(size, &rc);
}

void DeAllocate(void* p) {
    free(p);
}

void memory_refuse_next_for_tests(int rc) {
    refuse_next.store(rc);
}
