/*
 * Checks what popup_message and update_screen draw by reading single cells back from a console
 * held in memory. The fixture opens a console, puts options and session globals into a known state
 * and covers the screen with letters, so both a drawn cell and one wrongly touched can be told
 * from the background. The popup and mode tests take a snapshot, make one call, and compare the
 * cells against a table of cases. The tests share the globals screen_rows, screen_cols,
 * display_mode and options, which is why the fixture sets them again before a test starts.
 */
#include "client/screen_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/history.h"
#include "client/popup.h"
#include "client/session.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

constexpr uint8_t box_attr = 0x3F;
constexpr uint8_t background_attr = 0x05;

// Cells are stored row by row, so cell (r, c) sits at index r * screen_cols + c; the comparisons
// below rely on that order and on the screen size not changing in between.
std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) cells.push_back(platform::screen_cell(r, c));
    return cells;
}

// Rows and columns whose cells differ between two snapshots.
struct Changed {
    std::vector<int> rows;
    bool any() const { return !rows.empty(); }
};
// Both snapshots must have been taken at the current screen size, since they are indexed with it.
// Leaving a row at its first difference lists it once, in ascending order.
Changed changed_rows(const std::vector<Cell>& before, const std::vector<Cell>& after) {
    Changed out;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c)
            if (!(before[r * screen_cols + c] == after[r * screen_cols + c])) {
                out.rows.push_back(r);
                break;
            }
    return out;
}

class ScreenUpdate : public ::testing::Test {
  protected:
    void SetUp() override { open_console(25, 80); }

    // Tests call this again for another size, so it resets everything that drawing may depend on,
    // not just the console. The scribble comes last because it needs the new screen size.
    void open_console(int rows, int cols) {
        unit::open_console(rows, cols);
        options = options_record{};
        unit::distinct_colours();
        // Set after distinct_colours(), so that this value stands whatever that call put in the
        // slot; the popup test expects exactly box_attr in the frame and the text.
        options.colour_attrs[clr_dialog_box_text] = box_attr;
        blank_cell = Cell{' ', 0x07};
        Connected = 0;
        transfer_type_wanted = 1;
        init_control_history();
        display_mode = 99;
        scribble();
    }

    // A busy screen, so that whatever a call draws, or leaves alone, shows.
    static void scribble() {
        // Neighbouring cells differ and each row is shifted by 7 letters: row 0 starts with 'a',
        // row 1 with 'h'. The attribute differs from box_attr and from the one in blank_cell, so a
        // blanked cell shows as well.
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c)
                platform::write_n_cell(r, c, Cell{uint8_t('a' + (r * 7 + c) % 26), background_attr},
                                       1);
    }
};

struct PopupCase {
    const char* name;
    std::string text;
    int rows, cols;
    // Inclusive screen positions of the border. A left of -1 means that the left border falls just
    // off the screen and the text starts in column 0.
    int top, left, bottom, right; // the frame
};

class Popup : public ScreenUpdate, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(Popup, FramesTheTextAndTouchesNothingElse) {
    const PopupCase& p = GetParam();
    open_console(p.rows, p.cols);
    std::vector<Cell> before = snapshot();
    popup_message("%s", p.text.c_str());

    auto inside = [&](int r, int c) {
        return r >= p.top && r <= p.bottom && c >= p.left && c <= p.right;
    };
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) {
            Cell now = platform::screen_cell(r, c);
            if (!inside(r, c)) {
                ASSERT_EQ(now, before[r * screen_cols + c])
                    << "outside the box at " << r << "," << c;
            } else {
                ASSERT_EQ(now.attr, box_attr) << r << "," << c;
            }
        }
    auto at = [](int r, int c) { return platform::screen_cell(r, c).ch; };
    // With left at -1 there is no cell to read for the left corners, so only the right ones are
    // checked.
    if (p.left >= 0) {
        EXPECT_EQ(at(p.top, p.left), 0xDA);
        EXPECT_EQ(at(p.bottom, p.left), 0xC0);
    }
    if (p.right < p.cols) {
        EXPECT_EQ(at(p.top, p.right), 0xBF);
        EXPECT_EQ(at(p.bottom, p.right), 0xD9);
    }
    // Text line k at row top + 1 + k from column left + 1.
    size_t start = 0;
    for (int row = p.top + 1; row < p.bottom; ++row) {
        size_t end = p.text.find('\n', start);
        std::string line = p.text.substr(start, end == std::string::npos ? end : end - start);
        int width = p.right - p.left - 1;
        // The expected row is cut to the inside width or padded with spaces to it, so the blanks
        // after a short line are checked too. For the 100-character line the inside is 78 - (-1) -
        // 1 = 78 columns.
        std::string shown = line.substr(0, width);
        shown.resize(width, ' ');
        EXPECT_EQ(platform::screen_text(row, p.left + 1, width), shown) << "row " << row;
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

std::string byte_count_text() {
    char text[64];
    std::snprintf(text, sizeof text, "\n      %7d bytes received      \n", 1234567);
    return text;
}

// Newlines go between lines only, since a trailing one would add an empty line to the box.
std::string many_lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "\n" : "") + std::string(" line ") + std::to_string(i);
    return s;
}

// The frame is the text plus one cell on each side: the 34-column byte count spans columns 21 to
// 56, which is 36 cells, and its three lines span rows 9 to 13. The 9-character text still gets 20
// columns inside, 28 to 49 with the border.
INSTANTIATE_TEST_SUITE_P(
    Geometry, Popup,
    ::testing::Values(
        // Three lines (empty, text, empty), 34 wide.
        PopupCase{"ByteCount", byte_count_text(), 25, 80, 9, 21, 13, 56},
        PopupCase{"ShortLineGetsTwentyColumns", "  hello  ", 25, 80, 10, 28, 12, 49},
        PopupCase{"EmptyText", "", 25, 80, 10, 28, 12, 49},
        PopupCase{"Question", "    Transfer file(s) FROM remote ?    ", 25, 80, 10, 19, 12, 58},
        PopupCase{"TallerThanTheScreen", many_lines(30), 25, 80, 0, 28, 22, 49},
        PopupCase{"WiderThanTheScreen", std::string(100, 'w'), 25, 80, 10, -1, 12, 78},
        PopupCase{"SmallScreen", "   Getting directory listing...   ", 10, 30, 2, -1, 4, 28}),
    [](const ::testing::TestParamInfo<PopupCase>& info) { return info.param.name; });

// The percent signs arrive in an argument and must come out unchanged; a second formatting pass
// would take them for conversions with no arguments behind them.
TEST_F(ScreenUpdate, PopupShowsOutsideTextAsItIs) {
    popup_message("   Changing to %s   ", "100%d %s");
    EXPECT_NE(platform::screen_text(11).find("Changing to 100%d %s"), std::string::npos);
}

// The client's screen is smaller than the console here, so that a cell written outside the
// client's screen shows instead of being clipped away.
TEST_F(ScreenUpdate, TinyScreensStayWithinTheScreen) {
    const platform::Cell sentinel{'#', 0x5A};
    for (auto [rows, cols] : {std::pair{1, 1}, {2, 3}, {4, 19}, {5, 21}, {15, 60}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        open_console(25, 80);
        // Must follow open_console, which sets the size to that of the console. The console stays
        // 25 by 80, so cells beyond the smaller size can still be read back.
        screen_rows = rows;
        screen_cols = cols;
        platform::fill_screen(sentinel);
        popup_message("\n      %7d bytes received      \n      %7d bytes remain        \n", 1, 2);
        for (int mode : {0, 1, 2, 3})
            for (uint32_t flags : {redraw_all, 4u, 10u}) {
                display_mode = mode;
                update_screen(flags);
            }
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                if (r >= rows || c >= cols) {
                    ASSERT_EQ(platform::screen_cell(r, c), sentinel) << "row " << r << " col " << c;
                }
            }
        }
    }
}

// What each mode redraws for each set of flags: the rows that change on a scribbled screen.
struct ModeCase {
    const char* name;
    int mode;
    uint32_t flags;
    bool status_row; // row 0
    bool rule_rows;  // rows 1 and 23
    bool list_rows;  // rows 2..22
    bool info_row;   // row 24
};

class Modes : public ScreenUpdate, public ::testing::WithParamInterface<ModeCase> {};

// A redrawn row counts as changed because its new cells differ from the scribble. Rows 2 and 22,
// the two ends, stand for the whole list.
TEST_P(Modes, RedrawOnlyWhatTheFlagsName) {
    const ModeCase& m = GetParam();
    display_mode = m.mode;
    std::vector<Cell> before = snapshot();
    update_screen(m.flags);
    std::vector<Cell> after = snapshot();
    Changed changed = changed_rows(before, after);
    auto has = [&](int r) {
        for (int x : changed.rows)
            if (x == r) return true;
        return false;
    };
    EXPECT_EQ(has(0), m.status_row);
    EXPECT_EQ(has(1), m.rule_rows);
    EXPECT_EQ(has(23), m.rule_rows);
    EXPECT_EQ(has(2), m.list_rows);
    EXPECT_EQ(has(22), m.list_rows);
    EXPECT_EQ(has(24), m.info_row);
}

// In mode 0 the flags decide: 4 or 1 alone draws nothing, while 10 draws status, list and info but
// no rules. Mode 1 draws everything even for 4. Mode 2 draws status, list and info for 4 too, and
// adds the rules for redraw_all. An unknown mode leaves the screen alone.
INSTANTIATE_TEST_SUITE_P(
    ByMode, Modes,
    ::testing::Values(ModeCase{"RemoteAll", 0, redraw_all, true, true, true, true},
                      ModeCase{"RemoteFour", 0, 4, false, false, false, false},
                      ModeCase{"RemoteOne", 0, 1, false, false, false, false},
                      ModeCase{"RemoteStatus", 0, redraw_status, true, false, false, false},
                      ModeCase{"RemoteListAndStatus", 0, 10, true, false, true, true},
                      ModeCase{"RemoteFrame", 0, redraw_frame, true, true, false, true},
                      ModeCase{"ControlAnyFlags", 1, 4, true, true, true, true},
                      ModeCase{"LocalFour", 2, 4, true, false, true, true},
                      ModeCase{"LocalStatus", 2, redraw_status, true, false, true, true},
                      ModeCase{"LocalAll", 2, redraw_all, true, true, true, true},
                      ModeCase{"UnknownMode", 7, redraw_all, false, false, false, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// The count is 1 because the fixture has just reset the history. The "[-]" prefix is not shown as
// text; the line appears without it, in the comment colour.
TEST_F(ScreenUpdate, ControlViewIsWhatModeOneShows) {
    display_mode = mode_control;
    ControlHistoryPrintf("[-]init() done......");
    update_screen(redraw_all);
    EXPECT_EQ(platform::screen_text(0, 0, 29), " Control Connection : 1 lines");
    EXPECT_EQ(platform::screen_text(2, 0, 17), "init() done......");
    EXPECT_EQ(platform::screen_attr(2, 0), options.colour_attrs[clr_controlconn_comment]);
}

TEST_F(ScreenUpdate, RemotePanelWhileNotConnected) {
    display_mode = mode_remote;
    update_screen(redraw_all);
    const std::string status =
        " Total     0 file(s),     0 KBytes   [BIN]   Marked     0 file(s),     0 KBytes";
    EXPECT_EQ(platform::screen_text(0, 0, int(status.size())), status);
    EXPECT_EQ(platform::screen_text(1), std::string(80, '\xC4'));
    EXPECT_EQ(platform::screen_attr(0, 0), options.colour_attrs[clr_status]);
    // Row 5 lies in the list area: with nothing to list it must be overwritten with blanks in
    // attribute 0x07, as in the fixture's blank_cell, and not keep the scribble.
    EXPECT_EQ(platform::screen_text(5), std::string(80, ' '));
    EXPECT_EQ(platform::screen_attr(5, 40), 0x07);
    const std::string info = " ZELK 0.70  Press Shift+F1 for general information";
    EXPECT_EQ(platform::screen_text(24, 0, int(info.size())), info);
}

} // namespace
