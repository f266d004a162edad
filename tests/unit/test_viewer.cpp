/*
 * Checks browse_lines and list_navigate purely by their visible results. A viewer test queues its
 * keys first, runs browse_lines until the queue is empty and platform::NoMoreKeys is thrown, then
 * reads characters and colours back from the console. That exception is the expected end of a run,
 * except in the Esc test, where the viewer returns normally. Expected rows are computed from the
 * same text the viewer was given, so a wrong top or shift shows up as a mismatch. The
 * list_navigate cases pass plain numbers and read no screen.
 */
#include "toolkit/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

// Apart from Esc, these codes all lie above 255, so none can be mistaken for a character key such
// as 'x'.
constexpr int k_esc = 27, k_f1 = 315, k_home = 327, k_up = 328, k_pgup = 329, k_left = 331,
              k_right = 333, k_end = 335, k_down = 336, k_pgdn = 337, k_ctrl_left = 371,
              k_ctrl_right = 372;

// The three attributes differ from one another, so a cell painted with the wrong one of them fails
// the colour checks.
constexpr uint8_t text_attr = 0x1E;
constexpr uint8_t header_attr = 0x30;
constexpr uint8_t help_attr = 0x4F;

// A text whose every line carries its own number all along it, so that any top and shift
// can be read back from the screen.
struct Text {
    // Owns the characters that lines points into, so a Text has to outlive the browse_lines call,
    // and a copy's lines would still point into the original.
    std::vector<std::string> store;
    std::vector<const char*> lines;
    explicit Text(int count, int width = 600) {
        for (int i = 0; i < count; ++i) {
            char unit[16];
            snprintf(unit, sizeof unit, "%03d|", i);
            std::string line;
            while (static_cast<int>(line.size()) < width) line += unit;
            // Cuts the last unit when the numbers do not divide the width evenly; with the default
            // 600 and three-digit numbers, 150 units of four characters fit exactly.
            line.resize(width);
            store.push_back(line);
        }
        // Pointers are taken only once store is complete, because a growing vector moves its
        // strings and would leave earlier c_str() results dangling.
        for (auto& s : store) lines.push_back(s.c_str());
    }
    int count() const { return static_cast<int>(lines.size()); }
};

// Returns exactly n characters, cut or filled with blanks, since rows read from the screen come
// back at full width.
std::string padded(std::string s, int n) {
    if (static_cast<int>(s.size()) > n) s.resize(n);
    s.resize(n, ' ');
    return s;
}

class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override { open_screen(25, 80); }

    void open_screen(int rows, int cols) {
        unit::open_console(rows, cols);
        // Starts from a default record, so colours or other options set by an earlier test do not
        // leak into this one.
        options = options_record{};
        options.colour_attrs[clr_viewer_text] = text_attr;
        options.colour_attrs[clr_viewer_header] = header_attr;
        options.colour_attrs[clr_help] = help_attr;
    }

    // Runs the viewer over the keys and leaves it where the scripted keys run out, so that
    // the screen shows the viewer's state after the last key.
    void view_after(const Text& text, const std::vector<int>& keys, const char* title = "T") {
        // Keys go in before the call because browse_lines reads them while it runs and does not
        // return to the test in between.
        platform::push_keys(keys);
        EXPECT_THROW(browse_lines(text.lines.data(), text.count(), title), platform::NoMoreKeys);
    }

    // What the text rows show for top and shift.
    void expect_text_rows(const Text& text, int top, int shift) {
        // Row 0 is the header, so row 1 shows line top. With top 78 of 100 lines, row 22 holds
        // index 99 and rows 23 and 24 must be blank.
        for (int row = 1; row < screen_rows; ++row) {
            int index = top + row - 1;
            std::string want;
            // A line no longer than the shift leaves want empty, and so expects a blank row; the
            // check also keeps substr from throwing on a start past the end.
            if (index < text.count() && static_cast<int>(text.store[index].size()) > shift)
                want = text.store[index].substr(shift);
            ASSERT_EQ(platform::screen_text(row, 0, screen_cols), padded(want, screen_cols))
                << "row " << row << " top " << top << " shift " << shift;
        }
    }

    std::string status() { return platform::screen_text(0, 50); }
};

std::string status_text(int shown, int count, int shift) {
    char buf[64];
    // The %+d prints the sign even for zero, so 23 of 100 lines unshifted reads "23/100 +0" after
    // the bar. The padding to 30 fills columns 50 to 79.
    snprintf(buf, sizeof buf, " \xB3 %d/%d %+d ", shown, count, shift);
    return padded(buf, 30);
}

TEST_F(ViewerTest, OpensOnTheFirstLinesWithTitleStatusAndColours) {
    Text text(100);
    view_after(text, {}, "readme.txt");
    EXPECT_EQ(platform::screen_text(0, 0, 50), padded("readme.txt", 50));
    EXPECT_EQ(status(), status_text(23, 100, 0));
    expect_text_rows(text, 0, 0);
    for (int col = 0; col < 80; ++col) {
        EXPECT_EQ(platform::screen_attr(0, col), header_attr) << col;
        EXPECT_EQ(platform::screen_attr(12, col), text_attr) << col;
        EXPECT_EQ(platform::screen_attr(24, col), text_attr) << col;
    }
}

TEST_F(ViewerTest, EndShowsTheLastLinesAndBlankRowsAfterThem) {
    Text text(100);
    view_after(text, {k_end});
    for (int row = 1; row <= 22; ++row)
        EXPECT_EQ(platform::screen_text(row, 0, 4), padded(text.store[77 + row].substr(0, 4), 4));
    EXPECT_EQ(platform::screen_text(23), std::string(80, ' '));
    EXPECT_EQ(platform::screen_text(24), std::string(80, ' '));
    EXPECT_EQ(status(), status_text(100, 100, 0));
}

TEST_F(ViewerTest, LongTitleShowsItsFirstFiftyCharacters) {
    Text text(3);
    std::string title(50, 'a');
    title += "bbbbbbbbbb";
    view_after(text, {}, title.c_str());
    EXPECT_EQ(platform::screen_text(0, 0, 50), std::string(50, 'a'));
    // The status starts at column 50 whatever the title's length, so the ten b's must not appear.
    EXPECT_EQ(platform::screen_text(0, 50, 3), " \xB3 ");
}

struct MoveCase {
    const char* what;
    int lines;
    std::vector<int> keys;
    int top;
    int shift;
};

// Takes SetUp and the helpers from ViewerTest and only the parameter from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ViewerMoves : public ViewerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ViewerMoves, KeysMoveTopAndShiftWithinTheirLimits) {
    const MoveCase& c = GetParam();
    Text text(c.lines);
    view_after(text, c.keys);
    expect_text_rows(text, c.top, c.shift);
    // The status counts top + 23 lines although 24 text rows are drawn, and stops at the line
    // count: top 0 of 100 gives 23, top 78 gives 100 rather than 101.
    EXPECT_EQ(status(), status_text(std::min(c.lines, c.top + 23), c.lines, c.shift));
}

std::vector<int> times(int n, int key) {
    return std::vector<int>(n, key);
}
std::vector<int> then(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// On 25 rows a page is 23 lines and the largest top is count - 22, but not below 0: 100 lines give
// 78, 24 give 2, 10 give 0. PgUp from 78 therefore lands on 55. Ctrl with an arrow shifts by 10,
// and the shift stays within 0 to 256, so 30 presses of ctrl-right end at 256, not 300. Closing
// the help leaves the top one line higher, unless it is already 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerMoves,
    ::testing::Values(
        MoveCase{"down", 100, {k_down}, 1, 0}, MoveCase{"up at the start", 100, {k_up}, 0, 0},
        MoveCase{"down up", 100, {k_down, k_down, k_up}, 1, 0},
        MoveCase{"pgdn", 100, {k_pgdn}, 23, 0},
        MoveCase{"pgdn stops at the largest top", 100, times(4, k_pgdn), 78, 0},
        MoveCase{"down at the largest top", 100, {k_end, k_down}, 78, 0},
        MoveCase{"pgup from the end", 100, {k_end, k_pgup}, 55, 0},
        MoveCase{"pgup below 0", 100, {k_pgdn, k_down, k_pgup, k_pgup}, 0, 0},
        MoveCase{"short text: down", 10, {k_down}, 0, 0},
        MoveCase{"short text: pgdn", 10, {k_pgdn}, 0, 0},
        MoveCase{"short text: end", 10, {k_end}, 0, 0},
        MoveCase{"text of page + 1 lines", 24, {k_end}, 2, 0},
        MoveCase{"right", 100, {k_right, k_right}, 0, 2},
        MoveCase{"right stops at 256", 100, times(300, k_right), 0, 256},
        MoveCase{"left below 0", 100, {k_right, k_left, k_left}, 0, 0},
        MoveCase{"ctrl-right", 100, {k_ctrl_right, k_ctrl_right, k_left}, 0, 19},
        MoveCase{"ctrl-right stops at 256", 100, times(30, k_ctrl_right), 0, 256},
        MoveCase{"ctrl-left from 5", 100, then(times(5, k_right), {k_ctrl_left}), 0, 0},
        MoveCase{"home resets top and shift", 100, {k_pgdn, k_ctrl_right, k_home}, 0, 0},
        MoveCase{"end keeps the shift", 100, {k_ctrl_right, k_end}, 78, 10},
        MoveCase{"f1 at top 5 moves up", 100, then(times(5, k_down), {k_f1, k_esc}), 4, 0},
        MoveCase{"f1 at top 0", 100, {k_f1, k_esc}, 0, 0},
        MoveCase{"other keys do nothing", 100, {k_down, 'x', 13, 9, 316}, 1, 0},
        MoveCase{"empty text", 0, {k_end, k_pgdn, k_down}, 0, 0}));

TEST_F(ViewerTest, LineShorterThanTheShiftIsBlank) {
    std::vector<const char*> lines = {"short", "a line that is longer than twelve", ""};
    // The shift becomes 10 + 1 + 1 = 12, which passes the end of "short" and drops exactly "a line
    // that " from the second line.
    platform::push_keys({k_ctrl_right, k_right, k_right});
    EXPECT_THROW(browse_lines(lines.data(), 3, "t"), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(1), std::string(80, ' '));
    EXPECT_EQ(platform::screen_text(2), padded("is longer than twelve", 80));
    EXPECT_EQ(platform::screen_text(3), std::string(80, ' '));
}

TEST_F(ViewerTest, NoMoreThan511CharactersOfALineReachTheScreen) {
    // The limit needs a wide screen to show: 80 columns at the largest shift reach only character
    // 336.
    open_screen(25, 300);
    std::vector<const char*> lines;
    std::string line(600, 'x');
    lines.push_back(line.c_str());
    // 26 steps of 10 would make 260, so the shift rests at 256. That leaves 511 - 256 = 255 x's,
    // and the last 45 columns are blank.
    platform::push_keys(times(26, k_ctrl_right));
    EXPECT_THROW(browse_lines(lines.data(), 1, "t"), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(1, 0, 300), padded(std::string(511 - 256, 'x'), 300));
}

TEST_F(ViewerTest, ControlBytesInLinesStayCellsOfTheirOwn) {
    // The literal is split because a hex escape takes every hex digit after it: "\x01c" would be
    // one byte, not \x01 followed by c.
    const std::string line = std::string("a\tb\x01") + "c\x1b[2Jd";
    std::vector<const char*> lines = {line.c_str()};
    EXPECT_THROW(browse_lines(lines.data(), 1, "t"), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(1, 0, 10), line);
}

TEST_F(ViewerTest, F1OpensTheViewerHelpOverTheText) {
    Text text(100);
    // No Esc follows F1, so the keys run out inside the help and its box is still on the screen
    // for the checks.
    view_after(text, {k_f1});
    EXPECT_EQ(platform::screen_text(1, 7, 22), "\xB4 Help - Esc to exit \xC3");
    EXPECT_EQ(platform::screen_text(3, 4, 48), " Keystrokes available in built-in text viewer : ");
    EXPECT_EQ(platform::screen_attr(3, 4), help_attr);
}

TEST_F(ViewerTest, EscGivesBackTheScreenAndTheCursorState) {
    // Neighbouring cells differ in both character and attribute, so a screen restored with an
    // offset or only in part would not compare equal.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            platform::write_n_cell(row, col,
                                   platform::Cell{static_cast<uint8_t>('a' + (row + col) % 26),
                                                  static_cast<uint8_t>(row * 3 + col)},
                                   1);
    std::vector<platform::Cell> before(25 * 80);
    platform::read_cells(0, 0, before.data(), 25 * 80);

    // Run with a visible and a hidden cursor, so putting back one fixed state could not pass both
    // rounds.
    for (uint16_t cursor : {uint16_t{0x0607}, platform::cursor_hidden_attr}) {
        platform::set_cursor_attr(cursor);
        Text text(100);
        // The first Esc closes the help and the second leaves the viewer; the empty queue checked
        // below shows that both were read.
        platform::push_keys({k_pgdn, k_ctrl_right, k_f1, k_esc, k_esc});
        browse_lines(text.lines.data(), text.count(), "t");
        std::vector<platform::Cell> after(25 * 80);
        platform::read_cells(0, 0, after.data(), 25 * 80);
        EXPECT_EQ(after, before);
        EXPECT_EQ(platform::get_cursor_attr(), cursor);
        EXPECT_EQ(platform::queued_keys(), 0u);
    }
}

// --- list_navigate ---

struct NavCase {
    // Names the case for the reader of the table; the test body does not use it.
    const char* what;
    int key;
    int top, cursor, count, page;
    int want_top, want_cursor;
};

class ListNavigate : public ::testing::TestWithParam<NavCase> {};

TEST_P(ListNavigate, MovesCursorAndTop) {
    const NavCase& c = GetParam();
    // Local copies, because list_navigate changes top and cursor in place and the parameter is
    // const.
    int top = c.top, cursor = c.cursor;
    list_navigate(c.key, top, cursor, c.count, c.page);
    EXPECT_EQ(cursor, c.want_cursor);
    EXPECT_EQ(top, c.want_top);
}

// The cursor moves first, clamped to 0 and count - 1, and the top follows only as far as needed to
// keep it in view. PgDn from 5 with a page of 20 gives cursor 25 and top 25 - 19 = 6, while from
// 45 of 50 it stops at 49, still visible under top 30. An empty list keeps the cursor at 0, not
// -1, and with a page of 0 the top equals the cursor instead of passing it.
INSTANTIATE_TEST_SUITE_P(
    Table, ListNavigate,
    ::testing::Values(NavCase{"down inside the page", k_down, 30, 45, 50, 20, 30, 46},
                      NavCase{"pgdn stops at the last entry", k_pgdn, 30, 45, 50, 20, 30, 49},
                      NavCase{"end", k_end, 30, 45, 50, 20, 30, 49},
                      NavCase{"up above the top", k_up, 30, 30, 50, 20, 29, 29},
                      NavCase{"up inside the page", k_up, 30, 35, 50, 20, 30, 34},
                      NavCase{"up at 0", k_up, 0, 0, 50, 20, 0, 0},
                      NavCase{"down past the page scrolls one", k_down, 0, 19, 50, 20, 1, 20},
                      NavCase{"down at the last entry", k_down, 30, 49, 50, 20, 30, 49},
                      NavCase{"pgdn scrolls the page", k_pgdn, 0, 5, 50, 20, 6, 25},
                      NavCase{"pgup", k_pgup, 20, 25, 50, 20, 5, 5},
                      NavCase{"pgup below 0", k_pgup, 0, 5, 50, 20, 0, 0},
                      NavCase{"home", k_home, 30, 45, 50, 20, 0, 0},
                      NavCase{"end of a short list", k_end, 0, 0, 5, 20, 0, 4},
                      NavCase{"other key", k_left, 7, 9, 50, 20, 7, 9},
                      NavCase{"empty list: end", k_end, 0, 0, 0, 20, 0, 0},
                      NavCase{"empty list: down", k_down, 0, 0, 0, 20, 0, 0},
                      NavCase{"empty list: pgdn", k_pgdn, 0, 0, 0, 20, 0, 0},
                      NavCase{"empty list: up", k_up, 0, 0, 0, 20, 0, 0},
                      NavCase{"no list rows on the screen: down", k_down, 0, 0, 10, 0, 1, 1}));

} // namespace
