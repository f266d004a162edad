#include "toolkit/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"
#include "toolkit/screen.h"

namespace {

struct NumberCase {
    uint64_t value;
    const char* text;
};

class FormatNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumber, ElevenCharacters) {
    const char* text = format_number(GetParam().value);
    EXPECT_EQ(strlen(text), 11u);
    EXPECT_STREQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatNumber,
    ::testing::Values(NumberCase{0, "          0"}, NumberCase{7, "          7"},
                      NumberCase{999, "        999"}, NumberCase{1000, "      1,000"},
                      NumberCase{1001, "      1,001"}, NumberCase{10050, "     10,050"},
                      NumberCase{999999, "    999,999"}, NumberCase{1000000, "  1,000,000"},
                      NumberCase{1234567, "  1,234,567"}, NumberCase{1000007, "  1,000,007"},
                      NumberCase{105000000, "105,000,000"}, NumberCase{999999999, "999,999,999"},
                      // Past the separators' room the digits stand alone: 1 GB and more
                      // (5 GiB and 4 GiB + 5 included) keep every digit.
                      NumberCase{1000000000, " 1000000000"}, NumberCase{4294967295u, " 4294967295"},
                      NumberCase{4294967296ull + 5, " 4294967301"},
                      NumberCase{5368709120ull, " 5368709120"},
                      NumberCase{99999999999ull, "99999999999"},
                      // Then a rounded figure with its unit, never a capped one.
                      NumberCase{100000000000ull, "  97656250K"},
                      NumberCase{107374182400ull, " 104857600K"},
                      NumberCase{9999999999ull * 1024 + 511, "9999999999K"},
                      NumberCase{9999999999ull * 1024 + 512, "   9765625M"},
                      NumberCase{UINT64_MAX, "  16777216T"}));

// The rule at each width's boundaries, with and without separators: the width never
// changes, the figure is exact while it fits, and what is rounded says so by its unit.
TEST(NumberField, WidthBoundaries) {
    struct Case {
        uint64_t value;
        int width;
        bool separators;
        const char* text;
        field_unit unit = field_unit::bytes;
    } cases[] = {
        // The local panel's size column: 9 wide, no separators.
        {0, 9, false, "        0"},
        {999999999, 9, false, "999999999"},
        {1000000000, 9, false, "  976563K"},
        {5368709120ull, 9, false, " 5242880K"},
        {107374182400ull, 9, false, "  102400M"},
        // Bytes in 5 columns: powers of 1024.
        {1535, 5, false, " 1535"},
        {99999, 5, false, "99999"},
        {100000, 5, false, "  98K"},
        {104857600, 5, false, " 100M"},
        {UINT64_MAX, 5, false, "  16E"},
        // The status line's KBytes name the whole amount: 8388608 KBytes are 8192M (8 GiB).
        {99999, 5, false, "99999", field_unit::kbytes},
        {100000, 5, false, "  98M", field_unit::kbytes},
        {8388608, 5, false, "8192M", field_unit::kbytes},
        {UINT64_MAX / 1024, 5, false, "  16E", field_unit::kbytes},
        {UINT64_MAX, 5, false, "  16Z", field_unit::kbytes},
        // The status line's file counts: powers of 1000, so 100,000 files are 100K.
        {99999, 5, false, "99999", field_unit::count},
        {100000, 5, false, " 100K", field_unit::count},
        {99499999, 5, false, "  99M", field_unit::count},
        {99500000, 5, false, " 100M", field_unit::count},
        {UINT64_MAX, 5, false, "  18E", field_unit::count},
        // Separators while they fit, then the digits alone.
        {999, 5, true, "  999"},
        {1234, 5, true, "1,234"},
        {12345, 5, true, "12345"},
        {123456, 5, true, " 121K"},
        // Rounding to the nearest unit: half a unit rounds up.
        {1023 * 1024 + 511, 5, false, "1023K"},
        {1023 * 1024 + 511, 4, false, "  1M"},
        {1536, 2, false, "2K"},
        {1535, 2, false, "1K"},
        // Too narrow even for a unit: stars, never a number that looks real.
        {UINT64_MAX, 3, false, "16E"},
        {UINT64_MAX, 2, false, "**"},
        {7, 1, false, "7"},
        {10, 1, false, "*"},
        {5, 0, false, ""},
    };
    for (const Case& c : cases) {
        char out[40];
        format_number_field(out, sizeof out, c.value, c.width, c.separators, c.unit);
        EXPECT_STREQ(out, c.text) << c.value << " in " << c.width
                                  << (c.separators ? " with separators" : "") << " unit "
                                  << static_cast<int>(c.unit);
    }
    // A buffer smaller than the field takes what it holds, NUL-terminated.
    char small[4];
    format_number_field(small, sizeof small, 5, 9, false);
    EXPECT_STREQ(small, "  5");
}

TEST(FormatNumberBuffer, TheNextCallOverwritesTheText) {
    const char* first = format_number(1);
    std::string kept = first;
    const char* second = format_number(2);
    EXPECT_EQ(first, second);
    EXPECT_NE(kept, std::string(first));
}

// The status screen is drawn by the user-interface thread and by the transfer watcher: each
// thread's numbers, durations and clipped lines must stay its own while the other formats.
TEST(FormatThreads, EachThreadGetsItsOwnText) {
    unit::open_console();
    struct Work {
        uint64_t value;
        const char* number;
        uint64_t seconds;
        const char* duration;
        int row;
        std::string line;
        int wrong = 0;
    } work[] = {{1234567, "  1,234,567", 3661, "  1:01:01", 4, std::string(600, 'a')},
                {42, "         42", 59, "     0:59", 8, std::string(20, 'b')}};
    std::vector<std::thread> threads;
    for (Work& w : work)
        threads.emplace_back([&w] {
            for (int i = 0; i < 20000; ++i) {
                if (std::strcmp(format_number(w.value), w.number) != 0) ++w.wrong;
                if (clip_line(w.line.c_str()) != w.line.substr(0, 511)) ++w.wrong;
                put_number(w.value, w.row, 0);
                put_duration(w.seconds, w.row + 1, 0);
            }
        });
    for (std::thread& t : threads) t.join();
    for (const Work& w : work) {
        EXPECT_EQ(w.wrong, 0) << w.number;
        EXPECT_EQ(platform::screen_text(w.row, 0, 11), w.number);
        EXPECT_EQ(platform::screen_text(w.row + 1, 0, 9), w.duration);
    }
}

struct DurationCase {
    uint64_t seconds;
    const char* text;
};

class PutDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(PutDuration, NineCharactersKeepingTheAttributes) {
    unit::open_console();
    fill_box(3, 0, 3, 79, 0x2E);
    platform::write_n_char(3, 0, '#', 80);
    put_duration(GetParam().seconds, 3, 10);
    EXPECT_EQ(platform::screen_text(3, 9, 11), "#" + std::string(GetParam().text) + "#");
    EXPECT_EQ(platform::screen_attr(3, 14), 0x2E);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PutDuration,
    ::testing::Values(DurationCase{0, "     0:00"}, DurationCase{59, "     0:59"},
                      DurationCase{60, "     1:00"}, DurationCase{600, "    10:00"},
                      DurationCase{3599, "    59:59"}, DurationCase{3600, "  1:00:00"},
                      DurationCase{3661, "  1:01:01"}, DurationCase{36000, " 10:00:00"},
                      DurationCase{378000, "105:00:00"}, DurationCase{3599999, "999:59:59"},
                      DurationCase{4000000, "999:59:59"},
                      DurationCase{4294967296ull + 1, "999:59:59"}));

TEST(PutNumber, WritesTheElevenCharactersKeepingTheAttributes) {
    unit::open_console();
    fill_box(9, 0, 9, 79, 0x1F);
    put_number(1234567, 9, 1);
    EXPECT_EQ(platform::screen_text(9, 0, 13), "   1,234,567 ");
    EXPECT_EQ(platform::screen_attr(9, 5), 0x1F);
}

TEST(MonthName, AllValues) {
    const char* names[] = {"Unk", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Unk"};
    for (int n = 0; n <= 13; ++n) EXPECT_STREQ(month_name(n), names[n]) << n;
    EXPECT_STREQ(month_name(-1), "Unk");
    EXPECT_STREQ(month_name(1000), "Unk");
}

TEST(ClipLine, KeepsAtMost511Characters) {
    struct Case {
        size_t length, kept;
    };
    for (Case c : {Case{0, 0}, Case{10, 10}, Case{511, 511}, Case{512, 511}, Case{600, 511}}) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        std::string clipped = clip_line(text.c_str());
        EXPECT_EQ(clipped, text.substr(0, c.kept)) << c.length;
    }
}

TEST(DateTimeString, TheFormOfTheLocalTime) {
    platform::DateTime before = platform::local_date_time();
    std::string text = date_time_string();
    platform::DateTime after = platform::local_date_time();
    ASSERT_EQ(text.size(), 14u) << text;
    unsigned day, month, year, hour, minute;
    char tail;
    ASSERT_EQ(
        sscanf(text.c_str(), "%2u/%2u/%2u %2u:%2u%c", &day, &month, &year, &hour, &minute, &tail),
        5)
        << text;
    // Allow for the minute turning over between the reads.
    bool matches_before = int(day) == before.day && int(month) == before.month &&
                          int(year) == before.year % 100 && int(hour) == before.hour &&
                          int(minute) == before.minute;
    bool matches_after = int(day) == after.day && int(month) == after.month &&
                         int(year) == after.year % 100 && int(hour) == after.hour &&
                         int(minute) == after.minute;
    EXPECT_TRUE(matches_before || matches_after) << text;
}

} // namespace
