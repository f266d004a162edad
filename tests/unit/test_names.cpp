/*
 * Runs one table of names through the two name checks and through the two functions that build a
 * local path and a command line, and requires the check and the builder to agree on each name. A
 * row carries two expected results because a name may be refused as a local file and still be fine
 * in a command. Refusals are also expected to leave one line in the history, so the console is put
 * in memory and the history reset before any name is tried. A separate test covers names too long
 * for the buffer.
 */
#include "client/names.h"

#include "client/history.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace std::string_literals;

struct NameCase {
    const char* what;
    std::string name;
    name_refusal local;   // as a local file name
    name_refusal command; // as a command argument
};

// GoogleTest prints a failing parameter with this operator; without it the case would show as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
    return os << c.what;
}

// The nul row needs the s suffix: built from a plain C string the name would end at "a" and the
// row would test nothing.
const NameCase name_cases[] = {
    {"plain", "readme.txt", name_refusal::none, name_refusal::none},
    {"blanks and quotes", "my \"file\" 'x' $y `z`;", name_refusal::none, name_refusal::none},
    {"leading dash", "-rf", name_refusal::none, name_refusal::none},
    {"dots inside", "a..b", name_refusal::none, name_refusal::none},
    {"three dots", "...", name_refusal::none, name_refusal::none},
    {"national bytes", "\xe4\xf6\xfc", name_refusal::none, name_refusal::none},
    {"dot", ".", name_refusal::dot, name_refusal::none},
    {"dot dot", "..", name_refusal::dot, name_refusal::none},
    {"a path", "../etc/passwd", name_refusal::slash, name_refusal::none},
    {"absolute path", "/etc/passwd", name_refusal::slash, name_refusal::none},
    {"trailing slash", "dir/", name_refusal::slash, name_refusal::none},
    {"carriage return", "a\rDELE b", name_refusal::line_end, name_refusal::line_end},
    {"line feed", "a\nDELE b", name_refusal::line_end, name_refusal::line_end},
    {"nul", "a\0b"s, name_refusal::nul, name_refusal::nul},
    {"empty", "", name_refusal::empty, name_refusal::none},
};

class NameChecks : public ::testing::TestWithParam<NameCase> {
  protected:
    void SetUp() override {
        platform::use_memory_console(25, 80);
        init_control_history();
    }
    std::string last_history_line() {
        int32_t n = history_count();
        return n > 0 ? unit::history_text(n - 1) : "";
    }
};

TEST_P(NameChecks, LocalAndCommandUse) {
    const NameCase& c = GetParam();
    EXPECT_EQ(check_local_name(c.name), c.local);
    EXPECT_EQ(check_command_name(c.name), c.command);

    int32_t before = history_count();
    char path[300];
    bool local_ok = local_path_for(c.name, path, sizeof path);
    EXPECT_EQ(local_ok, c.local == name_refusal::none);
    if (local_ok) {
        EXPECT_EQ(std::string(path), c.name);
        EXPECT_EQ(history_count(), before);
    } else {
        // A refusal must leave an empty string, not the uninitialised buffer.
        EXPECT_STREQ(path, "");
        ASSERT_EQ(history_count(), before + 1);
        std::string line = last_history_line();
        // rfind with position 0 looks at the start of the line only, so this is a prefix test.
        EXPECT_EQ(line.rfind("[-]", 0), 0u) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "notice holds a line end";
    }

    // Counted afresh, since a local refusal above has already added its own line.
    before = history_count();
    char cmd[1028];
    bool cmd_ok = command_with_name("RETR", c.name, cmd, sizeof cmd);
    EXPECT_EQ(cmd_ok, c.command == name_refusal::none);
    if (cmd_ok) {
        EXPECT_EQ(std::string(cmd), "RETR " + c.name + "\r\n");
    } else {
        EXPECT_STREQ(cmd, "");
        ASSERT_EQ(history_count(), before + 1);
        EXPECT_EQ(last_history_line().rfind("[-]", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NameChecks, ::testing::ValuesIn(name_cases));

TEST(NameFits, TooLongForTheBufferIsRefusedNotCut) {
    platform::use_memory_console(25, 80);
    init_control_history();
    std::string name(40, 'x');
    // The old text shows that a refusal clears the buffer: 40 characters cannot fit in 16 bytes.
    char small[16] = "untouched";
    EXPECT_FALSE(local_path_for(name, small, sizeof small));
    EXPECT_STREQ(small, "");
    char cmd[32];
    EXPECT_FALSE(command_with_name("RETR", name, cmd, sizeof cmd));
    EXPECT_STREQ(cmd, "");
    // Exactly fitting is fine: "RETR " + 25 + "\r\n" + NUL = 33.
    char exact[33];
    EXPECT_TRUE(command_with_name("RETR", std::string(25, 'y'), exact, sizeof exact));
    EXPECT_EQ(std::strlen(exact), 32u);
}

} // namespace
