#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"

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
    void SetUp() override {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
    }
};

TEST_F(Screen, SizeComesFromTheConsole) {
    platform::use_memory_console(50, 132);
    screen_size_from_console();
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
            platform::use_memory_console(25, 80);
            screen_size_from_console();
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
    platform::use_memory_console(200, 250);
    screen_size_from_console();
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
