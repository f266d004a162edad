#include "toolkit/dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/debuglog.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

constexpr uint8_t box_colour = 0x1F;
constexpr uint8_t warn_colour = 0x4E;
constexpr uint8_t selected_colour = 0x2A;

constexpr int k_tab = 9, k_enter = 13, k_esc = 27, k_space = 32;
constexpr int k_f1 = 315, k_left = 331, k_right = 333;

std::string hline(int n) {
    return std::string(n, '\xC4');
}

using unit::screen_cells;

class Dialog : public ::testing::Test {
  protected:
    void SetUp() override { open_console(25, 80); }

    void open_console(int rows, int cols) {
        unit::open_console(rows, cols);
        options.colour_attrs[clr_dialog_box_text] = box_colour;
        options.colour_attrs[clr_dialog_box_text_warn] = warn_colour;
        options.colour_attrs[clr_dialog_box_selected] = selected_colour;
        // A busy background, so that a box that draws too much or restores too little shows.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                platform::write_n_cell(
                    r, c, Cell{static_cast<uint8_t>('a' + (r + c) % 26), uint8_t(0x07 + r % 3)}, 1);
        background = screen_cells();
    }

    // The text of cells (row, c1..c2) and whether all of them carry attr.
    static std::string row_text(int row, int c1, int c2) {
        return platform::screen_text(row, c1, c2 - c1 + 1);
    }
    static bool all_attr(int row, int c1, int c2, uint8_t attr) {
        for (int c = c1; c <= c2; ++c)
            if (platform::screen_attr(row, c) != attr) return false;
        return true;
    }

    // The corners of a frame at r1, c1, r2, c2.
    static void expect_corners(int r1, int c1, int r2, int c2) {
        EXPECT_EQ(platform::screen_text(r1, c1, 1), "\xDA") << r1 << "," << c1;
        EXPECT_EQ(platform::screen_text(r1, c2, 1), "\xBF") << r1 << "," << c2;
        EXPECT_EQ(platform::screen_text(r2, c1, 1), "\xC0") << r2 << "," << c1;
        EXPECT_EQ(platform::screen_text(r2, c2, 1), "\xD9") << r2 << "," << c2;
    }

    std::vector<Cell> background;
};

// The box stays on the screen when the keys run out, which lets a test look at it open.
template <typename F> void open_box(const std::vector<int>& keys, F&& show) {
    platform::push_keys(keys);
    EXPECT_THROW(show(), platform::NoMoreKeys);
}

TEST_F(Dialog, TheTransferQuestionCellForCell) {
    const char* question = "    Transfer file(s) FROM remote ?    ";
    open_box({}, [&] { message_box(box_yes_no, "%s", question); });

    // h = 1, w = 38: rows 10..14, columns 20..59.
    std::vector<Cell> expected = background;
    auto put = [&](int row, int col, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i)
            expected[row * 80 + col + i] = Cell{static_cast<uint8_t>(text[i]), attr};
    };
    put(10, 20, "\xDA" + hline(38) + "\xBF", box_colour);
    put(11, 20, "\xB3" + std::string(question) + "\xB3", box_colour);
    put(12, 20, "\xC3" + hline(38) + "\xB4", box_colour);
    put(13, 20, "\xB3" + std::string(38, ' ') + "\xB3", box_colour);
    put(13, 32, "  Yes  ", selected_colour);
    put(13, 41, "  No   ", box_colour);
    put(14, 20, "\xC0" + hline(38) + "\xD9", box_colour);
    std::vector<Cell> shown = screen_cells();
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], expected[i]) << "row " << i / 80 << " column " << i % 80;
}

TEST_F(Dialog, TheSelectionMovesBetweenTheButtons) {
    const int row = 13, yes = 32, no = 41;
    open_box({}, [] { message_box(box_yes_no, "%s", "    Transfer file(s) FROM remote ?    "); });
    EXPECT_TRUE(all_attr(row, yes, yes + 6, selected_colour));
    EXPECT_TRUE(all_attr(row, no, no + 6, box_colour));
    for (int key : {k_tab, k_space, k_left, k_right}) {
        open_box({key},
                 [] { message_box(box_yes_no, "%s", "    Transfer file(s) FROM remote ?    "); });
        EXPECT_TRUE(all_attr(row, yes, yes + 6, box_colour)) << key;
        EXPECT_TRUE(all_attr(row, no, no + 6, selected_colour)) << key;
    }
}

TEST_F(Dialog, YesNoKeys) {
    struct Case {
        std::vector<int> keys;
        int result;
    };
    const Case cases[] = {
        {{k_enter}, 1},
        {{k_tab, k_enter}, 0},
        {{k_tab, k_tab, k_enter}, 1},
        {{k_space, k_enter}, 0},
        {{k_left, k_enter}, 0},
        {{k_right, k_right, k_enter}, 1},
        {{'Y'}, 1},
        {{'y'}, 1},
        {{k_tab, 'y'}, 1},
        {{'N'}, 0},
        {{'n'}, 0},
        {{k_esc}, 0},
        {{k_tab, k_tab, k_esc}, 0},
        {{k_f1, 'x', '1', 328, k_enter}, 1}, // keys that do nothing
    };
    for (const Case& c : cases) {
        platform::push_keys(c.keys);
        platform::push_key('#'); // must still be queued: the box closed on the last key
        EXPECT_EQ(message_box(box_warn | box_yes_no, "%s", " Really ? "), c.result)
            << "case " << (&c - cases);
        EXPECT_EQ(platform::queued_keys(), 1u) << "case " << (&c - cases);
        EXPECT_EQ(screen_cells(), background) << "the screen is put back";
        open_console(25, 80);
    }
}

TEST_F(Dialog, AnOkBoxInWarningColours) {
    open_box({}, [] { message_box(box_warn | box_ok, "%s", "x"); });
    // Empty-ish text: w = 20, so rows 10..14, columns 29..50; OK at 29 + (21 - 9) / 2 + 1.
    expect_corners(10, 29, 14, 50);
    EXPECT_EQ(row_text(13, 36, 43), "   OK   ");
    EXPECT_TRUE(all_attr(13, 36, 43, selected_colour));
    EXPECT_TRUE(all_attr(13, 30, 35, warn_colour));
    EXPECT_TRUE(all_attr(11, 29, 50, warn_colour));
    EXPECT_EQ(row_text(11, 29, 31), "\xB3x ");

    for (int key : {k_enter, k_esc, int('Y'), int('y'), int('N'), int('n')}) {
        platform::push_keys({k_tab, k_f1, key, '#'});
        message_box(box_warn | box_ok, "%s", "x");
        EXPECT_EQ(platform::queued_keys(), 1u) << key;
        platform::use_memory_console(25, 80);
    }
}

TEST_F(Dialog, BoxLimits) {
    struct Case {
        std::string text;
        int r1, c1, r2, c2;
    };
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += (i ? "\n" : "") + std::string("line ") + char('A' + i);
    const Case cases[] = {
        {"", 10, 29, 14, 50},
        {thirty, 0, 29, 24, 50},
        {std::string(100, 'w'), 10, 0, 14, 79},
    };
    for (const Case& c : cases) {
        open_console(25, 80);
        open_box({}, [&] { message_box(box_yes_no, "%s", c.text.c_str()); });
        expect_corners(c.r1, c.c1, c.r2, c.c2);
        EXPECT_EQ(platform::screen_text(c.r2 - 2, c.c1, 1), "\xC3");
        EXPECT_EQ(platform::screen_text(c.r2 - 2, c.c2, 1), "\xB4");
        // Nothing left of or below the box changed.
        if (c.c1 > 0) {
            EXPECT_EQ(platform::screen_cell(c.r1, c.c1 - 1), background[c.r1 * 80 + c.c1 - 1]);
        }
        if (c.r2 < 24) {
            EXPECT_EQ(platform::screen_cell(c.r2 + 1, c.c1), background[(c.r2 + 1) * 80 + c.c1]);
        }
    }
}

TEST_F(Dialog, TextsTallerOrWiderThanTheBoxAreCutAtTheFrame) {
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += (i ? "\n" : "") + std::string("line ") + char('A' + i);
    open_box({}, [&] { message_box(box_yes_no, "%s", thirty.c_str()); });
    EXPECT_EQ(row_text(1, 30, 35), "line A");
    EXPECT_EQ(row_text(21, 30, 35), "line U"); // the 21st line is the last the box holds
    EXPECT_EQ(row_text(22, 29, 50), "\xC3" + hline(20) + "\xB4");
    EXPECT_EQ(row_text(23, 32, 47), "  Yes      No   ") << "the buttons are not overwritten";

    open_console(25, 80);
    open_box({}, [] { message_box(box_ok, "%s", (std::string(100, 'w') + "\nx").c_str()); });
    // Two lines: rows 9..14, the text on rows 10 and 11.
    EXPECT_EQ(row_text(10, 0, 79), "\xB3" + std::string(78, 'w') + "\xB3");
    EXPECT_EQ(row_text(11, 0, 2), "\xB3x ") << "a long line does not spill onto the next";
}

TEST_F(Dialog, TheTextIsCutAt8191Characters) {
    // A console wide enough that the box width shows how much of the text was kept.
    open_console(8, 9000);
    open_box({}, [] { message_box(box_ok, "%s", std::string(9000, 'q').c_str()); });
    // w = 8191: c1 = (9000 - 8193) / 2 = 403, c2 = 403 + 8192.
    expect_corners(1, 403, 5, 8595);
    EXPECT_EQ(row_text(2, 404, 8594), std::string(8191, 'q'));
}

TEST_F(Dialog, FormatArgumentsAreShownAsTheyAre) {
    open_box({}, [] { message_box(box_ok, " %s %d ", "100% %s", 7); });
    EXPECT_EQ(row_text(11, 30, 40), " 100% %s 7 ");
}

const char* const file_answers = " Continue \n Overwrite local file \n Rename local file ";

TEST_F(Dialog, TheChoiceBoxWidensToItsAnswers) {
    open_box({}, [] { ask_choice(0, "\n %s \n", file_answers, "exists"); });
    // Answers 53 long -> w = 57; three lines -> rows 9..15, columns 10..68.
    expect_corners(9, 10, 15, 68);
    EXPECT_EQ(row_text(11, 11, 19), " exists  ");
    EXPECT_EQ(row_text(13, 10, 68), "\xC3" + hline(57) + "\xB4");
    EXPECT_EQ(row_text(14, 10, 68),
              "\xB3  Continue   Overwrite local file   Rename local file    \xB3");
    EXPECT_TRUE(all_attr(14, 12, 21, selected_colour));
    EXPECT_TRUE(all_attr(14, 22, 64, box_colour));
    EXPECT_TRUE(all_attr(14, 11, 11, box_colour));

    open_console(25, 80);
    open_box({k_left}, [] { ask_choice(box_warn, "\n %s \n", file_answers, "exists"); });
    EXPECT_TRUE(all_attr(14, 46, 64, selected_colour));
    EXPECT_TRUE(all_attr(14, 12, 45, warn_colour));
    EXPECT_TRUE(all_attr(10, 10, 68, warn_colour));
}

TEST_F(Dialog, ChoiceKeys) {
    struct Case {
        std::vector<int> keys;
        int result;
    };
    const Case cases[] = {
        {{k_enter}, 1},
        {{k_left, k_enter}, 3},
        {{k_left, k_left, k_enter}, 2},
        {{k_right, k_enter}, 2},
        {{k_right, k_right, k_right, k_enter}, 1},
        {{k_esc}, 0},
        {{k_left, k_esc}, 0},
        {{k_tab, k_space, 'a', 'Y', k_f1, k_enter}, 1},
    };
    for (const Case& c : cases) {
        platform::push_keys(c.keys);
        platform::push_key('#');
        EXPECT_EQ(ask_choice(0, "%s", file_answers, "\n File exists \n"), c.result)
            << "case " << (&c - cases);
        EXPECT_EQ(platform::queued_keys(), 1u) << "case " << (&c - cases);
        EXPECT_EQ(screen_cells(), background);
        open_console(25, 80);
    }
}

TEST_F(Dialog, ChoiceDebugLines) {
    unit::TempDir tmp("zelk-dialog");
    const std::string path = tmp / "zelk.dbg";
    ASSERT_TRUE(open_debug_log(path.c_str()));
    options.debug = 1;
    platform::push_keys({k_enter});
    EXPECT_EQ(ask_choice(0, "\n %s \n", file_answers, "exists"), 1);
    options.debug = 0;
    close_debug_log();
    FILE* log = fopen(path.c_str(), "r");
    ASSERT_NE(log, nullptr);
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, log);
    fclose(log);
    EXPECT_EQ(std::string(text, n), "cols = 8\ncols = 57\nr1 = 9, r2 = 15, c1 = 10, c2 = 68\n"
                                    "answers = [ Continue \n Overwrite local file \n Rename "
                                    "local file ], numchoices = 3\n");
}

TEST_F(Dialog, ADialogOverAnotherPutsBackTheFirst) {
    // The inner box opens over the outer one and must give back the outer box's cells.
    open_box({}, [] { message_box(box_ok, "%s", " outer box text "); });
    std::vector<Cell> outer = screen_cells();
    platform::push_keys({'n'});
    EXPECT_EQ(message_box(box_yes_no, "%s", " inner "), 0);
    EXPECT_EQ(screen_cells(), outer);
}

} // namespace
