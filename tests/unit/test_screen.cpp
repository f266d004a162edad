#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"

namespace {

using platform::Cell;

std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) cells.push_back(platform::screen_cell(r, c));
    return cells;
}

// Every cell a different character and attribute, so a shifted or partial restore shows.
void paint_pattern() {
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) {
            Cell cell{static_cast<uint8_t>('!' + (r * 7 + c) % 90), static_cast<uint8_t>(r + c)};
            platform::write_n_cell(r, c, cell, 1);
        }
}

class Screen : public ::testing::Test {
  protected:
    void SetUp() override { unit::open_console(); }
};

TEST_F(Screen, SizeComesFromTheConsole) {
    unit::open_console(50, 132);
    EXPECT_EQ(screen_rows, 50);
    EXPECT_EQ(screen_cols, 132);
}

TEST_F(Screen, PutStringKeepsAttributesAndStopsAtTheRowEnd) {
    fill_box(0, 0, 24, 79, 0x1E);
    std::vector<Cell> before = snapshot();
    put_string("", 3, 3);
    EXPECT_EQ(snapshot(), before) << "an empty text changes nothing";

    put_string("hello", 2, 10);
    EXPECT_EQ(platform::screen_text(2, 10, 5), "hello");
    EXPECT_EQ(platform::screen_attr(2, 12), 0x1E);

    put_string("0123456789", 5, 75);
    EXPECT_EQ(platform::screen_text(5, 75, 5), "01234");
    EXPECT_EQ(platform::screen_text(6, 0, 5), "     ") << "a write is clipped, never wrapped";

    put_string("ABCDEFGHIJ", 24, 75);
    EXPECT_EQ(platform::screen_text(24, 75, 5), "ABCDE");
    EXPECT_EQ(platform::screen_text(0, 0, 5), "     ") << "nothing wraps past the screen end";
}

TEST_F(Screen, PutClippedNeverLeavesItsRow) {
    put_clipped("abcdefgh", 8, 4, 76, 79);
    EXPECT_EQ(platform::screen_text(4, 76, 4), "abcd");
    EXPECT_EQ(platform::screen_text(5, 0, 4), "    ");
    put_clipped("abcdefgh", 8, 7, 10, 12);
    EXPECT_EQ(platform::screen_text(7, 9, 6), " abc  ");
    put_clipped("abcdefgh", 8, 8, -3, 79);
    EXPECT_EQ(platform::screen_text(8, 0, 6), "defgh ");
}

// Every run kind stays on its row and on the screen: a run over the right edge is cut there
// (the console itself would go on in the next row), one starting left of the screen loses
// its leading cells, and a row outside the screen is left alone.
TEST_F(Screen, RunsAreClippedToTheirRow) {
    struct Case {
        int row, col, n;
        int first_col;       // where the row is read back, over width cells
        const char* text;    // the characters there afterwards
        uint8_t attr_at_end; // the attribute of the last cell read
    } cases[] = {
        {4, 77, 6, 75, "..ABC", 0x5A}, // cut at the right edge
        {6, -2, 5, 0, "CDE..", 0x07},  // the first two cells fall left of the screen
        {8, 10, 0, 9, ".....", 0x07},  // nothing
        {25, 0, 5, 0, ".....", 0x07},  // below the screen
        {-1, 0, 5, 0, ".....", 0x07},  // above it
        {10, 80, 3, 77, "...", 0x07},  // starts past the right edge
    };
    using Put = void (*)(int row, int col, int n);
    const Put kinds[] = {
        [](int r, int c, int n) { put_text_run(r, c, "ABCDEF", n); },
        [](int r, int c, int n) { put_text_run_attr(r, c, "ABCDEF", n, 0x5A); },
        [](int r, int c, int n) {
            // A text run over cells given their attribute and characters first.
            put_attr_run(r, c, 0x5A, n);
            put_char_run(r, c, 'Z', n);
            put_text_run(r, c, "ABCDEF", n);
        },
        [](int r, int c, int n) {
            put_cell_run(r, c, 'Z', 0x5A, n);
            put_text_run(r, c, "ABCDEF", n);
        },
    };
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; ++k) {
        for (const Case& c : cases) {
            unit::open_console();
            for (int r = 0; r < 25; ++r) platform::write_n_char(r, 0, '.', 80);
            kinds[k](c.row, c.col, c.n);
            int width = static_cast<int>(std::strlen(c.text));
            int shown = c.row >= 0 && c.row < 25 ? c.row : 0;
            EXPECT_EQ(platform::screen_text(shown, c.first_col, width), c.text)
                << "kind " << k << " row " << c.row << " col " << c.col;
            if (k != 0) {
                EXPECT_EQ(platform::screen_attr(shown, c.first_col + width - 1), c.attr_at_end)
                    << "kind " << k << " row " << c.row << " col " << c.col;
            }
            // Nothing reaches the next row, nor the first row from a row outside the screen.
            if (c.row >= 0 && c.row < 24) {
                EXPECT_EQ(platform::screen_text(c.row + 1, 0, 3), "...") << "kind " << k;
            }
            EXPECT_EQ(platform::screen_text(0, 0, 5), c.row == 0 ? c.text : ".....");
        }
    }
}

TEST_F(Screen, FillBox) {
    fill_box(0, 0, 24, 79, 0x07);
    fill_box(5, 5, 4, 10, 0x4F); // r2 < r1
    fill_box(5, 10, 6, 9, 0x4F); // c2 < c1
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(platform::screen_attr(r, c), 0x07) << r << "," << c;

    platform::write_n_char(3, 0, 'x', 80);
    fill_box(2, 3, 4, 6, 0x4F);
    for (int r = 1; r <= 5; ++r)
        for (int c = 2; c <= 7; ++c) {
            bool inside = r >= 2 && r <= 4 && c >= 3 && c <= 6;
            EXPECT_EQ(platform::screen_attr(r, c), inside ? 0x4F : 0x07) << r << "," << c;
        }
    EXPECT_EQ(platform::screen_text(3, 2, 6), "x    x");

    // A box past the right edge is cut there, not carried onto the next row.
    fill_box(10, 78, 10, 90, 0x5F);
    EXPECT_EQ(platform::screen_attr(10, 79), 0x5F);
    EXPECT_EQ(platform::screen_attr(11, 0), 0x07);
}

struct FrameCase {
    int r1, c1, r2, c2;
    std::vector<std::string> rows; // rows r1..r2, columns c1..c2
};

class Frame : public Screen, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Frame, Geometry) {
    const FrameCase& f = GetParam();
    fill_box(0, 0, 24, 79, 0x07);
    fill_box(f.r1, f.c1, f.r2, f.c2, 0x3B);
    draw_frame(f.r1, f.c1, f.r2, f.c2);
    int width = f.c2 - f.c1 + 1;
    for (int r = f.r1; r <= f.r2; ++r) {
        EXPECT_EQ(platform::screen_text(r, f.c1, width), f.rows[r - f.r1]) << "row " << r;
        for (int c = f.c1; c <= f.c2; ++c) EXPECT_EQ(platform::screen_attr(r, c), 0x3B);
    }
    // Nothing beyond the rectangle.
    if (f.c2 < 79) {
        EXPECT_EQ(platform::screen_text(f.r1, f.c2 + 1, 1), " ");
    }
    if (f.r2 < 24) {
        EXPECT_EQ(platform::screen_text(f.r2 + 1, f.c1, width), std::string(width, ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, Frame,
    ::testing::Values(FrameCase{2,
                                3,
                                5,
                                7,
                                {"\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xB3   \xB3",
                                 "\xC0\xC4\xC4\xC4\xD9"}},
                      // Two columns: corners and vertical lines only.
                      FrameCase{4, 10, 7, 11, {"\xDA\xBF", "\xB3\xB3", "\xB3\xB3", "\xC0\xD9"}},
                      // Two rows: corners and horizontal lines only.
                      FrameCase{8, 20, 9, 24, {"\xDA\xC4\xC4\xC4\xBF", "\xC0\xC4\xC4\xC4\xD9"}},
                      FrameCase{0, 0, 24, 79, [] {
                                    std::vector<std::string> rows;
                                    rows.push_back("\xDA" + std::string(78, '\xC4') + "\xBF");
                                    for (int i = 0; i < 23; ++i)
                                        rows.push_back("\xB3" + std::string(78, ' ') + "\xB3");
                                    rows.push_back("\xC0" + std::string(78, '\xC4') + "\xD9");
                                    return rows;
                                }()}));

TEST_F(Screen, ClearScreenFillsAndHidesTheCursor) {
    platform::set_cursor_attr(0x0607);
    platform::set_cursor_pos(7, 9);
    clear_screen(0x1741);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) ASSERT_EQ(platform::screen_cell(r, c), (Cell{'A', 0x17}));
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    int row = -1, col = -1;
    platform::get_cursor_pos(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(show_cursor(1), 0);
    EXPECT_EQ(platform::get_cursor_attr(), 0x0607);
}

TEST_F(Screen, ShowCursorStatesAndTheSavedAttribute) {
    platform::set_cursor_attr(0x0607);
    platform::set_cursor_pos(12, 40);
    EXPECT_EQ(show_cursor(1), 1) << "already visible";
    EXPECT_EQ(platform::get_cursor_attr(), 0x0607);

    EXPECT_EQ(show_cursor(0), 1);
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    int row = -1, col = -1;
    platform::get_cursor_pos(&row, &col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);

    // A second hide must not overwrite the saved attribute with the hidden one.
    EXPECT_EQ(show_cursor(0), 0);
    EXPECT_EQ(show_cursor(1), 0);
    EXPECT_EQ(platform::get_cursor_attr(), 0x0607);
    EXPECT_EQ(show_cursor(1), 1);
    EXPECT_EQ(platform::get_cursor_attr(), 0x0607);
}

TEST(ScreenFreshProcess, ShowingACursorNeverHiddenByTheUnitGivesAttributeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no saved attribute yet
    EXPECT_EXIT(
        {
            unit::open_console();
            platform::set_cursor_attr(platform::cursor_hidden_attr);
            int was = show_cursor(1);
            exit(was == 0 && platform::get_cursor_attr() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Screen, SaveAndRestoreRoundTrip) {
    paint_pattern();
    std::vector<Cell> original = snapshot();
    saved_screen* outer = save_screen();
    fill_box(0, 0, 24, 79, 0x70);
    std::vector<Cell> middle = snapshot();
    saved_screen* inner = save_screen();
    put_string("overwritten", 12, 30);
    clear_screen(0x0720);
    restore_screen(inner);
    EXPECT_EQ(snapshot(), middle);
    restore_screen(outer);
    EXPECT_EQ(snapshot(), original);
}

TEST_F(Screen, SaveAndRestoreAScreenOfMoreThan32767Cells) {
    unit::open_console(200, 250);
    paint_pattern();
    std::vector<Cell> original = snapshot();
    saved_screen* block = save_screen();
    clear_screen(0x0720);
    restore_screen(block);
    EXPECT_EQ(snapshot(), original);
}

TEST_F(Screen, BeepPatternsKeepTheirDurations) {
    struct Case {
        int kind, bells;
        uint32_t min_ms;
    };
    const Case cases[] = {{0, 0, 0}, {4, 0, 0}, {-1, 0, 0}, {1, 2, 200}, {2, 4, 200}, {3, 4, 120}};
    for (const Case& c : cases) {
        int before = platform::bells_rung();
        uint32_t start = platform::ms_count();
        beep(c.kind);
        uint32_t took = platform::ms_count() - start;
        EXPECT_EQ(platform::bells_rung() - before, c.bells) << "kind " << c.kind;
        EXPECT_GE(took, c.min_ms) << "kind " << c.kind;
        if (c.bells == 0) {
            EXPECT_LT(took, 20u) << "kind " << c.kind;
        }
    }
}

} // namespace
