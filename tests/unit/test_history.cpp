#include "client/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/session.h"
#include "config/keydefs.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

// The store on a fresh client.
class History : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        unit::default_options();
        unit::fresh_session();
    }

    static int count() { return history_count(); }
    static std::string line(int i) { return unit::history_text(i); }
};

// The caps stay; when either is reached the oldest lines make room, so the latest replies
// and the client's own notices always show.
TEST_F(History, AFullLineTableGivesUpItsOldestLine) {
    for (int i = 0; i < history_max_lines; ++i) ControlHistoryPrintf("x%d", i);
    ASSERT_EQ(count(), history_max_lines);
    AppendControlHistory("y");
    ASSERT_EQ(count(), history_max_lines);
    EXPECT_EQ(line(0), "x1");
    EXPECT_EQ(line(history_max_lines - 1), "y");
    AppendControlHistory("");
    EXPECT_EQ(line(0), "x2");
    EXPECT_EQ(line(history_max_lines - 1), "");
    EXPECT_EQ(history_appended(), history_max_lines + 2);
}

TEST_F(History, AFullBlockGivesUpItsOldestLinesAndALineThatFitsTakesNone) {
    // 63 lines of 1023 characters take 64512 bytes with their NULs, leaving 1024.
    const std::string long_line(1023, 'a');
    for (int i = 0; i < 63; ++i)
        AppendControlHistory((long_line + char('A' + i % 26)).substr(1).c_str());
    ASSERT_EQ(count(), 63);
    const std::string fits(1022, 'b'); // 64512 + 1022 + 2 == 65536: fits behind the last
    AppendControlHistory(fits.c_str());
    ASSERT_EQ(count(), 64);
    EXPECT_EQ(line(63), fits);
    // One byte is left and a line needs two: the next one goes round to the start, in the
    // place of the oldest line alone.
    AppendControlHistory("c");
    ASSERT_EQ(count(), 64);
    EXPECT_EQ(line(0), line(0).substr(0, 1022) + 'B');
    EXPECT_EQ(line(63), "c");
    const std::string big(3000, 'd'); // takes the room of the next two lines
    AppendControlHistory(big.c_str());
    EXPECT_EQ(count(), 63);
    EXPECT_EQ(line(62), big);
    EXPECT_EQ(line(61), "c");
    EXPECT_EQ(line(60), fits);
}

// Lines of every length, many times round the block: what is kept is always the latest
// lines in order, read back as appended, and no more is given up than room asks.
TEST_F(History, ManyTimesRoundTheBlockTheLatestLinesReadBackWhole) {
    display_mode = 99; // no view to redraw on every line
    std::vector<std::string> sent;
    size_t sent_bytes = 0;
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const size_t length = (seed >> 8) % 1500;
        std::string text = std::to_string(i) + ":" + std::string(length, char('a' + i % 26));
        sent.push_back(text);
        sent_bytes += text.size() + 1;
        AppendControlHistory(text.c_str());
        const int n = count();
        ASSERT_GT(n, 0);
        ASSERT_EQ(line(n - 1), text);
        if (i % 97 != 0) continue;
        size_t kept_bytes = 0;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(line(k), sent[sent.size() - n + k]) << i << " " << k;
            kept_bytes += line(k).size() + 1;
        }
        // Room is given up a line at a time, and the block's tail may stay unused.
        if (sent_bytes > 2 * history_text_size) {
            EXPECT_GE(kept_bytes + 2 * (1500 + 16), static_cast<size_t>(history_text_size)) << i;
        }
    }
}

TEST_F(History, SecretArgumentsAreStoredAsOneAsteriskAndNeverReachTheBlock) {
    struct Case {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"(-)PASS hunter2secret", "(-)PASS *"},
        {"(-)pass hunter2secret", "(-)pass *"},
        {"(-)PaSs hunter2secret", "(-)PaSs *"},
        {"(-)ACCT hunter2secret", "(-)ACCT *"},
        {"(-)acct hunter2secret", "(-)acct *"},
        {"(-)PASS ", "(-)PASS *"},
        {"(-)USER hunter2secret", "(-)USER hunter2secret"},
        {"(-)PASSWORD", "(-)PASSWORD"},
        {"331 PASS hunter2secret", "331 PASS hunter2secret"},
        {"[-]PASS hunter2secret", "[-]PASS hunter2secret"},
    };
    for (const Case& c : cases) {
        init_control_history();
        AppendControlHistory(c.sent);
        ASSERT_EQ(count(), 1);
        EXPECT_EQ(line(0), c.stored) << c.sent;
        bool masked = std::strcmp(c.sent, c.stored) != 0;
        if (masked) {
            const char* block = ControlHistory.text;
            EXPECT_EQ(std::search(block, block + history_text_size, "hunter2", "hunter2" + 7),
                      block + history_text_size)
                << "secret left in the block after " << c.sent;
        }
    }
}

TEST_F(History, PrintfCutsAt511CharactersAndTakesOutsideTextAsArgumentOnly) {
    std::string big(600, 'z');
    ControlHistoryPrintf("[-]%s", big.c_str());
    ControlHistoryPrintf("[-]%s", "100%d done %s");
    ASSERT_EQ(count(), 2);
    EXPECT_EQ(line(0).size(), 511u);
    EXPECT_EQ(line(0), "[-]" + std::string(508, 'z'));
    EXPECT_EQ(line(1), "[-]100%d done %s");
}

TEST_F(History, AppendsFromTwoThreadsNeverInterleave) {
    display_mode = 99; // no view to redraw on every line
    constexpr int per_thread = 3000;
    auto writer = [](char tag) {
        for (int i = 0; i < per_thread; ++i) ControlHistoryPrintf("%c%04d%c", tag, i, tag);
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    ASSERT_EQ(count(), 2 * per_thread);
    int next[2] = {0, 0};
    for (int i = 0; i < count(); ++i) {
        std::string s = line(i);
        ASSERT_EQ(s.size(), 6u) << s;
        ASSERT_TRUE(s[0] == 'A' || s[0] == 'B') << s;
        ASSERT_EQ(s[5], s[0]) << s;
        int who = s[0] == 'A' ? 0 : 1;
        ASSERT_EQ(std::stoi(s.substr(1, 4)), next[who]++) << s; // each thread's lines in order
    }
}

} // namespace
