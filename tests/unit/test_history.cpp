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

    static int count() { return ControlHistory.count.load(); }
    static std::string line(int i) { return ControlHistory.lines[i]; }
};

TEST_F(History, KeepsAtMost8192LinesHoweverShort) {
    for (int i = 0; i < history_max_lines; ++i) AppendControlHistory("x");
    ASSERT_EQ(count(), history_max_lines);
    AppendControlHistory("");
    AppendControlHistory("y");
    EXPECT_EQ(count(), history_max_lines);
    EXPECT_EQ(line(history_max_lines - 1), "x");
}

TEST_F(History, FitTestDropsALineThatPassesTheBlockButAShorterOneStillFits) {
    // 63 lines of 1023 characters take 64512 bytes with their NULs, leaving 1024.
    const std::string long_line(1023, 'a');
    for (int i = 0; i < 63; ++i) AppendControlHistory(long_line.c_str());
    ASSERT_EQ(count(), 63);

    AppendControlHistory(long_line.c_str()); // 64512 + 1023 + 2 > 65536
    EXPECT_EQ(count(), 63);
    const std::string fits(1022, 'b'); // 64512 + 1022 + 2 == 65536
    AppendControlHistory(fits.c_str());
    ASSERT_EQ(count(), 64);
    EXPECT_EQ(line(63), fits);
    AppendControlHistory(""); // one byte is left, and a line needs two
    EXPECT_EQ(count(), 64);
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

TEST_F(History, FitTestOfAMaskedLineUsesTheLengthAsSent) {
    const std::string long_line(1023, 'a');
    for (int i = 0; i < 63; ++i) AppendControlHistory(long_line.c_str());
    std::string pass = "(-)PASS " + std::string(1100, 'p'); // its masked form would fit
    AppendControlHistory(pass.c_str());
    EXPECT_EQ(count(), 63);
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
