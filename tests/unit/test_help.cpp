/*
 * Checks the help window and its topic tables on an in-memory console, where keys are scripted and
 * cells can be read back. Table tests walk help_topics directly; window tests queue keys first,
 * then call help_window or show_help, which reads them. A script without Esc ends in NoMoreKeys,
 * and the window left on the screen is compared row by row. A script ending in Esc returns
 * normally, so the restored screen is compared instead. The window spans rows 1 to 23 and columns
 * 3 to 77, leaving 21 text rows of 73 columns inside the frame.
 */
#include "toolkit/help.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr int k_esc = 27, k_space = 32, k_home = 327, k_up = 328, k_pgup = 329, k_end = 335,
              k_down = 336, k_pgdn = 337;
constexpr uint8_t help_attr = 0x5E;
constexpr uint8_t under_attr = 0x17;

std::string padded(std::string s, int n) {
    if (static_cast<int>(s.size()) > n) s.resize(n);
    s.resize(n, ' ');
    return s;
}

class HelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        options = options_record{};
        options.colour_attrs[clr_help] = help_attr;
        // A cell holds the attribute in its high byte and the character in its low byte: 0x17 and
        // '.' (0x2E) give 0x172E.
        clear_screen(static_cast<uint16_t>(under_attr << 8 | '.'));
    }

    // Opens the window and leaves it where the scripted keys run out.
    void window_after(const char* const* lines, const std::vector<int>& keys) {
        platform::push_keys(keys);
        // The exception is what ends the key loop with the window still drawn; Esc in keys would
        // close it, and this expectation would fail.
        EXPECT_THROW(help_window(lines), platform::NoMoreKeys);
    }
    void topic_after(int topic, const std::vector<int>& keys) {
        platform::push_keys(keys);
        EXPECT_THROW(show_help(topic), platform::NoMoreKeys);
    }

    // The text rows show lines top.. of the list, blank past its end.
    void expect_rows_from(const std::vector<std::string>& lines, int top) {
        for (int row = 2; row <= 22; ++row) {
            size_t index = top + row - 2;
            std::string want = index < lines.size() ? lines[index] : "";
            ASSERT_EQ(platform::screen_text(row, 4, 73), padded(want, 73)) << "row " << row;
        }
    }
};

// A list of numbered lines for the scrolling arithmetic.
struct Lines {
    std::vector<std::string> store;
    // Points into store, so store must neither change nor go away while these are in use; a copied
    // Lines would still point into its source.
    std::vector<const char*> ptrs;
    explicit Lines(int n) {
        for (int i = 0; i < n; ++i) store.push_back(" line " + std::to_string(i));
        // Runs after store is complete, because growing the vector may move the strings and leave
        // earlier c_str() pointers dangling.
        for (auto& s : store) ptrs.push_back(s.c_str());
        ptrs.push_back(nullptr);
    }
};

// Copies a topic up to its null entry. The index isn't checked, so topic must be from 0 to
// help_topic_count - 1.
std::vector<std::string> topic_lines(int topic) {
    std::vector<std::string> out;
    for (const char* const* p = help_topics[topic]; *p != nullptr; ++p) out.push_back(*p);
    return out;
}

TEST(HelpTopics, EveryTopicHasItsLengthAndFitsAnEightyColumnWindow) {
    // An added topic has its count here left at 0, so one with any text fails until the count is
    // given; with fewer topics than counts this doesn't compile.
    const size_t lengths[help_topic_count] = {30, 11, 17, 14, 3, 40, 3, 3, 12, 38};
    for (int t = 0; t < help_topic_count; ++t) {
        std::vector<std::string> lines = topic_lines(t);
        EXPECT_EQ(lines.size(), lengths[t]) << "topic " << t;
        for (const std::string& line : lines) {
            if (!line.empty()) {
                EXPECT_EQ(line[0], ' ') << "topic " << t << ": " << line;
            }
            EXPECT_LE(line.size(), 73u) << "topic " << t << ": " << line;
        }
    }
}

// Lines whose exact wording a user relies on (keys and what they do), at their place.
struct QuotedLine {
    int topic;
    size_t index;
    const char* text;
};

TEST(HelpTopics, KeyLinesReadAsWritten) {
    const QuotedLine quoted[] = {
        {0, 1, " ZELK Version 0.70"},
        {0, 2, " [press Ctrl-V to see exact date/time of build]"},
        {0, 6, " GENERAL KEYBOARD COMMANDS"},
        {0, 8, " Shift+F1 - this information. Note that help system is not hypertext"},
        {0, 11, " Ctrl-K   - logoff from site"},
        {0, 12, " F12      - ------ \" ------"},
        {0, 14, " Alt-F4   - ------ \" ------"},
        {0, 21, " Alt-N    - send NO OPERATION command (verify connection aliveness)"},
        {0, 24, "            server when retrieving directory listing. NOT RECOMMENDED."},
        {1, 0, " "},
        {1, 3, " Esc/Enter               - abandon/confirm"},
        {1, 9, " If you're entering a password, it will be masked."},
        {2, 9, " Server's responces are grey; issued commands are highlighted green"},
        {2, 11, " above colours are only valid if you haven't changed them in 'zelk.ini'."},
        {3, 3, " Up, Down, Home, End, PgUp, PgDn move cursor"},
        {3, 7, " This is current bookmark list. First field is login name (* for "},
        {3, 13, " modified version or discard changes."},
        {4, 1, " transfer help "},
        {5, 4, " "},
        {5, 19, " Ctrl-\\     - change to root directory"},
        {5, 20, " Ctrl-PgUp  - goto the directory level higher (\"cd ..\")"},
        {5, 22, " Enter      - ------ \" ------"},
        {5, 38, " changing directories. "},
        {6, 1, " This part isn't implemented yet "},
        {7, 1, " This part isn't implemented yet "},
        {8, 1, " Keystrokes available in built-in text viewer : "},
        {8, 4, " Ctrl-Left/Right - scroll by 10 symbols horizontally"},
        {9, 6, " Shift-F5   - upload file under cursor or marked files (if any)"},
        {9, 7, " F7         - make directory"},
        {9, 22, " F2         - select drive letter"},
        {9, 32, " Tab        - switch to remote directory view"},
        {9, 35, " Note that you cannot mark directories. Local marks aren't kept while"},
    };
    for (const QuotedLine& q : quoted) {
        std::vector<std::string> lines = topic_lines(q.topic);
        ASSERT_LT(q.index, lines.size());
        EXPECT_EQ(lines[q.index], q.text) << "topic " << q.topic << " line " << q.index;
    }
}

TEST(HelpTopics, LocalHelpRepeatsTheRemoteLinesItShares) {
    std::vector<std::string> remote = topic_lines(5), local = topic_lines(9);
    // Pairs are remote index, then local index. The distance is 2 up to {23, 21} and 1 from {25,
    // 24} on, so a line inserted in either topic shifts the pairs behind it.
    const std::pair<size_t, size_t> shared[] = {{5, 3},   {6, 4},   {10, 8},  {11, 9},  {13, 11},
                                                {14, 12}, {15, 13}, {16, 14}, {18, 16}, {19, 17},
                                                {20, 18}, {21, 19}, {22, 20}, {23, 21}, {25, 24},
                                                {26, 25}, {27, 26}, {28, 27}, {29, 28}, {30, 29}};
    for (auto [r, l] : shared) EXPECT_EQ(local[l], remote[r]) << r << " / " << l;
}

TEST_F(HelpTest, WindowFrameTitleAndColoursOverTheScreen) {
    topic_after(2, {});
    EXPECT_EQ(platform::screen_text(1, 3, 1), "\xDA");
    EXPECT_EQ(platform::screen_text(1, 77, 1), "\xBF");
    EXPECT_EQ(platform::screen_text(23, 3, 1), "\xC0");
    EXPECT_EQ(platform::screen_text(23, 77, 1), "\xD9");
    EXPECT_EQ(platform::screen_text(12, 3, 1), "\xB3");
    EXPECT_EQ(platform::screen_text(12, 77, 1), "\xB3");
    EXPECT_EQ(platform::screen_text(1, 4, 3), "\xC4\xC4\xC4");
    EXPECT_EQ(platform::screen_text(1, 7, 22), "\xB4 Help - Esc to exit \xC3");
    // The title takes columns 7 to 28, so the top line resumes at 29 and runs 48 columns to 76,
    // next to the corner.
    EXPECT_EQ(platform::screen_text(1, 29, 48), std::string(48, '\xC4'));
    for (int row = 1; row <= 23; ++row) {
        for (int col = 3; col <= 77; ++col)
            ASSERT_EQ(platform::screen_attr(row, col), help_attr) << row << "," << col;
        // Around the window the screen stays as it was.
        EXPECT_EQ(platform::screen_text(row, 0, 3), "...");
        EXPECT_EQ(platform::screen_text(row, 78, 2), "..");
        EXPECT_EQ(platform::screen_attr(row, 2), under_attr);
        EXPECT_EQ(platform::screen_attr(row, 78), under_attr);
    }
    EXPECT_EQ(platform::screen_text(0), std::string(80, '.'));
    EXPECT_EQ(platform::screen_text(24), std::string(80, '.'));
    expect_rows_from(topic_lines(2), 0);
}

TEST_F(HelpTest, EachTopicOpensOnItsFirstLines) {
    for (int t = 0; t < help_topic_count; ++t) {
        // gtest runs SetUp once per test, so it is called again here to wipe the window the
        // previous topic left behind.
        SetUp();
        topic_after(t, {});
        expect_rows_from(topic_lines(t), 0);
    }
}

struct ScrollCase {
    const char* what;
    int lines;
    std::vector<int> keys;
    int top;
};

class HelpScroll : public HelpTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(HelpScroll, KeysScrollWithinTheText) {
    const ScrollCase& c = GetParam();
    Lines lines(c.lines);
    window_after(lines.ptrs.data(), c.keys);
    expect_rows_from(lines.store, c.top);
}

// The greatest top is the line count less 21 rows, never below 0: 60 lines give 39, 22 give 1, and
// 21 or 3 give 0. A page moves by 22, so two PgDn reach 44 and are held at 39, while End then PgUp
// gives 39 - 22 = 17. PgDn, Up, PgUp goes 22, 21, -1 and is held at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, HelpScroll,
    ::testing::Values(ScrollCase{"down", 60, {k_down, k_down}, 2},
                      ScrollCase{"up at the first line", 60, {k_up}, 0},
                      ScrollCase{"pgdn passes 22 lines", 60, {k_pgdn}, 22},
                      ScrollCase{"space as pgdn", 60, {k_space}, 22},
                      ScrollCase{"pgdn stops at the greatest top", 60, {k_pgdn, k_pgdn}, 39},
                      ScrollCase{"end puts the last line on the last row", 60, {k_end}, 39},
                      ScrollCase{"down at the end", 60, {k_end, k_down}, 39},
                      ScrollCase{"pgup", 60, {k_end, k_pgup}, 17},
                      ScrollCase{"pgup below 0", 60, {k_pgdn, k_up, k_pgup}, 0},
                      ScrollCase{"home", 60, {k_end, k_home}, 0},
                      ScrollCase{"other keys", 60, {k_down, 'x', 13, 315, 331}, 1},
                      ScrollCase{"short text: down", 3, {k_down}, 0},
                      ScrollCase{"short text: end", 3, {k_end}, 0},
                      ScrollCase{"short text: pgdn", 3, {k_pgdn}, 0},
                      ScrollCase{"a window full", 21, {k_end, k_down}, 0},
                      ScrollCase{"one line more than a window", 22, {k_pgdn}, 1}));

TEST_F(HelpTest, LongLineIsCutAtTheRightFrame) {
    std::string line = " " + std::string(99, 'w');
    const char* lines[] = {line.c_str(), nullptr};
    window_after(lines, {});
    EXPECT_EQ(platform::screen_text(2, 4, 73), line.substr(0, 73));
    EXPECT_EQ(platform::screen_text(2, 77, 1), "\xB3");
    EXPECT_EQ(platform::screen_text(2, 78, 2), "..");
}

TEST_F(HelpTest, TopicsOutsideTheTableDoNothing) {
    // A key nobody should read: if a window opened, it would take 'q' and the count below would no
    // longer be 1.
    platform::push_keys({'q'});
    // 10 is the first index past the table. The last value is the smallest int, written as a
    // subtraction because 2147483648 doesn't fit an int before the minus is applied.
    for (int topic : {-1, 10, 1000, -2147483647 - 1}) {
        show_help(topic);
        EXPECT_EQ(platform::screen_text(12), std::string(80, '.'));
        EXPECT_EQ(platform::queued_keys(), 1u);
    }
}

TEST_F(HelpTest, EscGivesBackTheScreenAndCursorStateAndOtherKeysKeepItOpen) {
    // The hidden state is tried too, since a close that merely showed the cursor again would pass
    // with 0x0607 alone.
    for (uint16_t cursor : {uint16_t{0x0607}, platform::cursor_hidden_attr}) {
        // Text with its own attribute beneath the window, so restoring must bring back characters
        // and colours, not just a uniform backdrop.
        platform::write_chars_attr(12, 30, "under", 5, 0x71);
        platform::set_cursor_attr(cursor);
        std::vector<platform::Cell> before(25 * 80);
        platform::read_cells(0, 0, before.data(), 25 * 80);

        // Esc comes last, so an empty queue afterwards proves that none of the keys before it
        // closed the window.
        platform::push_keys({k_down, 'a', 13, k_space, k_pgup, k_end, 315, k_esc});
        show_help(5);
        EXPECT_EQ(platform::queued_keys(), 0u);
        std::vector<platform::Cell> after(25 * 80);
        platform::read_cells(0, 0, after.data(), 25 * 80);
        EXPECT_EQ(after, before);
        EXPECT_EQ(platform::get_cursor_attr(), cursor);
    }
}

TEST_F(HelpTest, CursorIsHiddenWhileTheWindowIsOpen) {
    platform::set_cursor_attr(0x0607);
    // Leaving by exception skips the close, so the cursor state read next is that of the open
    // window.
    topic_after(0, {});
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
}

} // namespace
