// The memory unit: zero-filled blocks, and a refusal that ends the program with its message.
#include "support.h"
#include "toolkit/memory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// The sanitizers reserve terabytes of shadow memory, so an address-space limit cannot be
// set under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELK_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELK_SHADOW_MEMORY 1
#endif
#endif

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

std::string refusal(long long size, int rc) {
    return "\nDosAllocMem failed in Allocate while trying to grab " + std::to_string(size) +
           " bytes; rc = " + std::to_string(rc) + "\n";
}

TEST(Allocate, BlocksAreZeroFilled) {
    for (int32_t size : {1, 7, 64, 4096, 16384, 262144, 1 << 20}) {
        // Dirty blocks of the same size first, so that a reused block would show old bytes.
        for (int i = 0; i < 4; ++i) {
            void* dirty = malloc(static_cast<size_t>(size));
            ASSERT_NE(dirty, nullptr);
            memset(dirty, 0xA5, static_cast<size_t>(size));
            free(dirty);
        }
        auto* p = static_cast<unsigned char*>(Allocate(size));
        ASSERT_NE(p, nullptr) << size;
        size_t nonzero = 0;
        for (int32_t i = 0; i < size; ++i) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << size;
        memset(p, 0xFF, static_cast<size_t>(size)); // the whole block is ours to write
        DeAllocate(p);
    }
    auto* big = static_cast<unsigned char*>(AllocateBytes(size_t{3} << 20));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big[0] | big[(size_t{3} << 20) - 1], 0);
    DeAllocate(big);
}

TEST(Allocate, ZeroBytesIsNullWithoutARequest) {
    // A pending refusal shows whether the system was asked: 0 bytes must leave it pending.
    memory_refuse_next_for_tests(8);
    EXPECT_EQ(Allocate(0), nullptr);
    EXPECT_EQ(AllocateBytes(0), nullptr);
    EXPECT_EXIT(Allocate(300), ExitedWithCode(1), HasSubstr(refusal(300, 8)));
    memory_refuse_next_for_tests(0);
    void* p = Allocate(300);
    EXPECT_NE(p, nullptr);
    DeAllocate(p);
}

TEST(Allocate, DeAllocateNullIsHarmless) {
    DeAllocate(nullptr);
}

struct Refusal {
    int32_t size;
    int rc; // injected return code; 0: the request itself is refused
    int shown_rc;
};

class AllocateRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(AllocateRefused, PrintsTheMessageAndExitsWithOne) {
    const Refusal& r = GetParam();
    EXPECT_EXIT(
        {
            memory_refuse_next_for_tests(r.rc);
            Allocate(r.size);
            fprintf(stderr, "Allocate returned");
            _exit(0);
        },
        ExitedWithCode(1), HasSubstr(refusal(r.size, r.shown_rc)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, AllocateRefused,
                         ::testing::Values(Refusal{300, 8, 8}, Refusal{1, ENOMEM, ENOMEM},
                                           Refusal{16384, 87, 87},
                                           Refusal{INT32_MAX, ENOMEM, ENOMEM},
                                           Refusal{-1, 0, EINVAL}, Refusal{INT32_MIN, 0, EINVAL}));

TEST(Allocate, LargeRequestRefusedLikeTheOthers) {
    EXPECT_EXIT(
        {
            memory_refuse_next_for_tests(ENOMEM);
            AllocateBytes(size_t{5} << 30);
        },
        ExitedWithCode(1), HasSubstr(refusal(5LL << 30, ENOMEM)));
}

// The refusal leaves through exit(): handlers run and buffered streams reach their files.
TEST(Allocate, RefusalTakesTheNormalExitPath) {
    unit::TempDir tmp("zelk-memory");
    const std::string path = tmp / "out";
    EXPECT_EXIT(
        {
            FILE* f = fopen(path.c_str(), "w");
            setvbuf(f, nullptr, _IOFBF, 4096);
            fputs("buffered line\n", f);
            atexit([] { fputs("exit handler ran\n", stderr); });
            memory_refuse_next_for_tests(ENOMEM);
            Allocate(10);
        },
        ExitedWithCode(1), HasSubstr(refusal(10, ENOMEM) + "exit handler ran\n"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "buffered line\n");
    unlink(path.c_str());
}

// A real refusal by the system, under an address-space limit.
TEST(Allocate, SystemRefusalUnderAnAddressSpaceLimit) {
#ifdef ZELK_SHADOW_MEMORY
    GTEST_SKIP() << "an address-space limit cannot be set under a sanitizer";
#else
    auto limit_address_space = [] {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = rlim_t{512} << 20;
        if (setrlimit(RLIMIT_AS, &lim) != 0) {
            fprintf(stderr, "setrlimit failed");
            _exit(2);
        }
    };
    EXPECT_EXIT(
        {
            limit_address_space();
            Allocate(INT32_MAX);
        },
        ExitedWithCode(1), HasSubstr(refusal(INT32_MAX, ENOMEM)));
    EXPECT_EXIT(
        {
            limit_address_space();
            AllocateBytes(size_t{4} << 30);
        },
        ExitedWithCode(1), HasSubstr(refusal(4LL << 30, ENOMEM)));
#endif
}

} // namespace
