/*
 * Checks the control connection view by driving the client in memory and reading the drawn screen
 * back as text and colour. Each test starts from the fixture's fresh console, options and session,
 * puts lines into the history, then either draws the view, relies on the redraw that an append
 * brings, or sends a key through do_key. Two globals steer it all: display_mode selects the view
 * that gets the key, and cc_first_line holds the history line shown on top, with -1 for following
 * the end. On the 25-row screen the header takes rows 0 and 1, which leaves 23 rows of text.
 */
#include "client/control_view.h"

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

// The four values differ, so a line drawn in the colour of another kind fails the test.
constexpr uint8_t header_attr = 0x1E, respline_attr = 0x17, command_attr = 0x1A,
                  comment_attr = 0x1B;
constexpr int k_tab = 9, k_esc = 27, k_space = 32, k_home = 327, k_up = 328, k_pgup = 329,
              k_end = 335, k_down = 336, k_pgdn = 337, k_alt_q = 272;

// Screen rows are compared at their full width, so the expected text is filled with blanks to n; a
// longer text would be cut to n.
std::string padded(std::string s, int n) {
    s.resize(n, ' ');
    return s;
}

class ControlView : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        // The reset comes before the colours are set, as it would wipe them.
        options = options_record{};
        set_default_keys();
        options.colour_attrs[clr_controlconn_header] = header_attr;
        options.colour_attrs[clr_controlconn_respline] = respline_attr;
        options.colour_attrs[clr_controlconn_command] = command_attr;
        options.colour_attrs[clr_controlconn_comment] = comment_attr;
        unit::fresh_session();
    }

    static int count() { return history_count(); }
    // The text of each line is its own index, so a screen row tells which history line it shows.
    static void append_numbered(int n) {
        for (int i = 0; i < n; ++i) ControlHistoryPrintf("%d", i);
    }
};

TEST_F(ControlView, TwoThreadsAppendingWhileTheViewRedrawsKeepEveryLine) {
    // Each append redraws the view, so the two threads also draw at the same time.
    constexpr int per_thread = 200;
    auto writer = [](char tag) {
        for (int i = 0; i < per_thread; ++i) ControlHistoryPrintf("[-]%c%04d", tag, i);
    };
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    // Counted only after both joins: 2 * 200 = 400, the number the header must show too. A lost
    // append would make it smaller.
    ASSERT_EQ(count(), 2 * per_thread);
    draw_control_connection();
    EXPECT_EQ(platform::screen_text(0), padded(" Control Connection : 400 lines", 80));
}

TEST_F(ControlView, ViewShowsEachKindWithoutItsPrefixInItsColour) {
    AppendControlHistory("220 server ready");
    AppendControlHistory("(-)USER anonymous");
    AppendControlHistory("[-]a notice of the client");
    // Longer than the screen is wide: row 5 must hold the first 80 characters and row 6 stay
    // blank, so the line is cut and not wrapped.
    AppendControlHistory(std::string(100, 'w').c_str());
    draw_control_connection();

    EXPECT_EQ(platform::screen_text(0), padded(" Control Connection : 4 lines", 80));
    EXPECT_EQ(platform::screen_text(1), std::string(80, '\xC4'));
    for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(platform::screen_attr(0, col), header_attr);
        ASSERT_EQ(platform::screen_attr(1, col), header_attr);
    }
    // Rows 6 and 24 lie below the last history line; they must be blank and in the colour of a
    // response line.
    struct Row {
        int row;
        std::string text;
        uint8_t attr;
    } rows[] = {
        {2, "220 server ready", respline_attr},
        {3, "USER anonymous", command_attr},
        {4, "a notice of the client", comment_attr},
        {5, std::string(80, 'w'), respline_attr},
        {6, "", respline_attr},
        {24, "", respline_attr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(platform::screen_text(r.row), padded(r.text, 80)) << "row " << r.row;
        EXPECT_EQ(platform::screen_attr(r.row, 0), r.attr) << "row " << r.row;
        // The last column lies past the end of the shorter texts, so this shows that the colour
        // fills the whole row.
        EXPECT_EQ(platform::screen_attr(r.row, 79), r.attr) << "row " << r.row;
    }
}

TEST_F(ControlView, FollowingTheEndPutsTheLastLineOnTheLastRow) {
    append_numbered(30);
    draw_control_connection();
    EXPECT_EQ(platform::screen_text(2), padded("7", 80));
    EXPECT_EQ(platform::screen_text(24), padded("29", 80));
    EXPECT_EQ(platform::screen_text(0), padded(" Control Connection : 30 lines", 80));
}

TEST_F(ControlView, AppendingRedrawsTheViewAtOnce) {
    // There is no draw call in this test, so what the screen shows was drawn by the append itself.
    AppendControlHistory("[-]first");
    EXPECT_EQ(platform::screen_text(2), padded("first", 80));
    EXPECT_EQ(platform::screen_text(0), padded(" Control Connection : 1 lines", 80));
}

TEST_F(ControlView, ScrolledViewStaysWhenLinesArrive) {
    append_numbered(40);
    cc_first_line = 5;
    ControlHistoryPrintf("new");
    EXPECT_EQ(platform::screen_text(2), padded("5", 80));
}

// In first_before and first_after, -1 stands for following the end; other values are history
// indexes counted from 0.
struct ScrollCase {
    const char* name;
    int lines;
    int first_before;
    int key;
    int first_after;
};

class Scrolling : public ControlView, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, MovesTheFirstLineAsTheKeySays) {
    const ScrollCase& c = GetParam();
    display_mode = 99; // appending draws nothing
    append_numbered(c.lines);
    display_mode = mode_control;
    cc_first_line = c.first_before;
    // The key counts as handled even where the view cannot move, as with Up at the top.
    EXPECT_EQ(do_key(c.key), 1);
    EXPECT_EQ(cc_first_line, c.first_after);
    // With -1 there is no index to look for on the top text row, so only cc_first_line is checked.
    if (c.first_after >= 0 && c.first_after < c.lines) {
        EXPECT_EQ(platform::screen_text(2), padded(std::to_string(c.first_after), 80));
    }
}

// 25 rows: 23 text rows; following the end of 30 lines starts at line 7, of 100 at 77.
INSTANTIATE_TEST_SUITE_P(
    Keys, Scrolling,
    ::testing::Values(ScrollCase{"UpFromFollowing", 30, -1, k_up, 6},
                      ScrollCase{"UpStopsAtTheTop", 30, 0, k_up, 0},
                      ScrollCase{"DownFromFollowing", 30, -1, k_down, 8},
                      ScrollCase{"DownStopsWithTheLastLineOnTop", 30, 29, k_down, 29},
                      ScrollCase{"DownOnAnEmptyHistoryKeepsFollowing", 0, -1, k_down, -1},
                      ScrollCase{"PageUpFromFollowing", 30, -1, k_pgup, 0},
                      ScrollCase{"PageUpByTextRows", 100, 50, k_pgup, 27},
                      ScrollCase{"PageDownByTextRows", 100, 10, k_pgdn, 33},
                      ScrollCase{"PageDownStopsAtTheLastFullPage", 100, 70, k_pgdn, 77},
                      ScrollCase{"PageDownWhileFollowing", 100, -1, k_pgdn, 77},
                      ScrollCase{"PageDownOnAShortHistory", 10, 0, k_pgdn, 0},
                      ScrollCase{"HomeGoesToTheFirstLine", 100, 50, k_home, 0},
                      ScrollCase{"EndFollowsTheEnd", 100, 50, k_end, -1},
                      ScrollCase{"EscFollowsTheEnd", 100, 3, k_esc, -1}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

TEST_F(ControlView, ViewSwitchesAndForeignKeys) {
    // Any value but -1 would do: it makes the return to following visible when the view is left.
    cc_first_line = 4;
    EXPECT_EQ(do_key(k_space), 1); // switch-to-cc: over to the remote panel
    EXPECT_EQ(display_mode, mode_remote);
    EXPECT_EQ(cc_first_line, -1);

    // The key before has changed the mode, so it is set back for the next key to reach this view.
    display_mode = mode_control;
    EXPECT_EQ(do_key(k_tab), 1); // switch-local-remote: the local panel
    EXPECT_EQ(display_mode, mode_local);

    display_mode = mode_control;
    // A result of 0 means that the view left the key alone, and the mode must not change either.
    EXPECT_EQ(do_key('x'), 0); // no action
    EXPECT_EQ(do_key(333), 0); // cursor_right: nobody's
    EXPECT_EQ(do_key(324), 0); // exit is a common action
    EXPECT_EQ(display_mode, mode_control);
}

TEST_F(ControlView, QuoteWithoutAConnectionAsksNothing) {
    AppendControlHistory("[-]before");
    std::string row = platform::screen_text(10);
    EXPECT_EQ(do_key(k_alt_q), 1); // a prompt would read a key and throw
    EXPECT_EQ(platform::screen_text(10), row);
    EXPECT_EQ(count(), 1);
}

TEST_F(ControlView, ContextHelpOpensTopicTwo) {
    // No key is queued, so the wait inside the help window throws and leaves the window on the
    // screen to be searched.
    EXPECT_THROW(do_key(315), platform::NoMoreKeys); // F1; the window waits for keys
    bool found = false;
    for (int r = 0; r < screen_rows && !found; ++r)
        found = platform::screen_text(r).find("Control Connection window") != std::string::npos;
    EXPECT_TRUE(found) << "no help window of the view";
}

TEST_F(ControlView, SmallScreensDrawWhatFits) {
    for (auto [rows, cols] : {std::pair{1, 1}, {2, 10}, {3, 5}, {10, 30}}) {
        unit::open_console(rows, cols);
        init_control_history();
        append_numbered(20);
        cc_first_line = -1;
        draw_control_connection();
        // One or two rows leave no space for text below the header; there the test only asks that
        // drawing gets through.
        if (rows >= 3) {
            EXPECT_EQ(platform::screen_text(rows - 1), padded("19", cols));
        }
        // The results are not compared: the keys only have to get through on a screen with little
        // or no text area.
        for (int key : {k_up, k_down, k_pgup, k_pgdn, k_home, k_end}) do_key(key);
    }
}

} // namespace
