#include "client/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/control.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/listing_date.h"
#include "client/login.h"
#include "client/panels.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "ftp_test_server.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

// Default keys of the actions used here.
constexpr int k_ctrl_a = 1, k_ctrl_d = 4, k_ctrl_r = 18, k_ctrl_k = 11, k_ctrl_l = 12,
              k_ctrl_o = 15, k_ctrl_p = 16, k_ctrl_t = 20, k_ctrl_v = 22, k_ctrl_w = 23, k_esc = 27,
              k_space = 32, k_alt_f = 289, k_alt_c = 302, k_alt_n = 305, k_f1 = 315, k_f4 = 318,
              k_f10 = 324, k_left = 331, k_right = 333, k_shift_f1 = 340, k_enter = 13;

using unit::screen_cells;
using unit::screen_shows;

// Offline fixture. The exit tests take the view left here as their starting point and expect to
// find mode_control again, and dir_mode 1 is the value that must survive keys pressed without a
// connection.
class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        unit::default_options();
        unit::fresh_session();
        dir_mode = 1;
        ControlHistoryPrintf("[-]init() done......");
    }
};

TEST_F(Dispatch, KeysNoHandlerTakesBeepInEveryView) {
    for (int mode : {mode_remote, mode_control, mode_local, mode_transfer}) {
        for (int key : {k_right, k_left, int('x')}) {
            display_mode = mode;
            int bells = platform::bells_rung();
            dispatch_key(key);
            EXPECT_EQ(platform::bells_rung(), bells + 1) << "mode " << mode << " key " << key;
        }
    }
}

TEST_F(Dispatch, ActionsThatNeedAConnectionDoNothingAndDoNotBeep) {
    for (int mode : {mode_remote, mode_control, mode_local, mode_transfer}) {
        for (int key : {k_ctrl_t, k_alt_n, k_ctrl_w, k_ctrl_p, k_ctrl_o, k_f4, k_alt_c}) {
            display_mode = mode;
            update_screen(redraw_all);
            std::vector<Cell> before = screen_cells();
            int bells = platform::bells_rung();
            // A prompt or a question would read a key from the empty queue and throw.
            EXPECT_EQ(do_key_common(key), 1) << key;
            // The key has now run once through do_key_common, where 1 means it was taken, and runs
            // again through the full dispatcher; the checks below cover both runs.
            dispatch_key(key);
            EXPECT_EQ(platform::bells_rung(), bells) << "mode " << mode << " key " << key;
            EXPECT_EQ(display_mode, mode);
            // With a connection k_ctrl_t flips the wanted type, and k_ctrl_w and k_ctrl_o set
            // dir_mode to 0 and 2, so these two values would give away an action that ran offline.
            EXPECT_EQ(transfer_type_wanted, 1);
            EXPECT_EQ(dir_mode, 1);
            EXPECT_TRUE(screen_cells() == before) << "mode " << mode << " key " << key;
        }
    }
}

TEST_F(Dispatch, AutocontrolAndUseflagsToggleTheLoadedOptions) {
    struct Case {
        int key;
        int32_t options_record::*field;
    } cases[] = {{k_ctrl_a, &options_record::auto_switch_to_control},
                 {k_alt_f, &options_record::use_flags}};
    for (const Case& c : cases) {
        options.*c.field = 0;
        dispatch_key(c.key);
        EXPECT_EQ(options.*c.field, 1);
        dispatch_key(c.key);
        EXPECT_EQ(options.*c.field, 0);
    }
}

TEST_F(Dispatch, ScreenRedrawPutsTheViewBack) {
    update_screen(redraw_all);
    std::vector<Cell> view = screen_cells();
    // Spoils the whole screen, so the final comparison holds just when the redraw has written back
    // each cell that differed.
    platform::fill_screen(Cell{'#', 0x4F});
    dispatch_key(k_ctrl_d);
    EXPECT_TRUE(screen_cells() == view);
}

TEST_F(Dispatch, LogoffWithoutAConnectionAsksNothingAndRedraws) {
    update_screen(redraw_all);
    std::vector<Cell> view = screen_cells();
    platform::fill_screen(Cell{'#', 0x4F});
    int bells = platform::bells_rung();
    // The key queue is empty here: a confirmation question would throw NoMoreKeys and fail the
    // test. The spoiled screen shows that the key still redraws.
    dispatch_key(k_ctrl_k);
    EXPECT_TRUE(screen_cells() == view);
    EXPECT_EQ(platform::bells_rung(), bells);
    EXPECT_EQ(Connected, 0);
}

TEST_F(Dispatch, EscInTheHostPromptLeavesTheClientLoggedOff) {
    int lines = history_count();
    platform::push_keys({k_esc});
    dispatch_key(k_ctrl_l);
    EXPECT_EQ(Connected, 0);
    EXPECT_EQ(history_count(), lines);
    // Zero left in the queue proves that the prompt opened and read the Esc; had no prompt
    // appeared, the key would still be waiting.
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_EQ(display_mode, mode_control);
}

TEST_F(Dispatch, ExitAsksAndNoLeavesEverythingAsItWas) {
    update_screen(redraw_all);
    std::vector<Cell> view = screen_cells();
    // No reset between the two answers: the first refusal has to leave the screen as it was for
    // the second pass to match the same snapshot.
    for (int answer : {int('n'), k_esc}) {
        platform::push_keys({answer});
        dispatch_key(k_f10);
        EXPECT_TRUE(screen_cells() == view);
        EXPECT_EQ(display_mode, mode_control);
    }
}

TEST_F(Dispatch, ExitQuestionText) {
    EXPECT_THROW(dispatch_key(k_f10), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows("       Exit ZELK ?      "));
}

TEST_F(Dispatch, ExitOnYesEndsWithStatusZero) {
    // EXPECT_EXIT runs the block in a child process, so the exit ends the child alone, and the
    // queued keys and a changed display_mode do not reach the parent.
    EXPECT_EXIT(
        {
            platform::push_keys({'y'});
            dispatch_key(k_f10);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            platform::push_keys({k_enter});
            display_mode = mode_local;
            dispatch_key(k_f10);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Dispatch, VersionBoxNamesTheProgramAndItsVersion) {
    EXPECT_THROW(dispatch_key(k_ctrl_v), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows("ZELK : "));
    EXPECT_TRUE(screen_shows("  Version 0.70 compiled Apr 30 1996, 13:26:07 "));
}

TEST_F(Dispatch, HelpKeys) {
    struct Case {
        int mode;
        int key;
        const char* shown; // a line of the topic
    } cases[] = {
        {mode_control, k_shift_f1, "ZELK"}, // general help, topic 0
        {mode_transfer, k_shift_f1, "ZELK"},
        {mode_control, k_f1, "Control Connection window"}, // topic 2
        {mode_remote, k_f1, "remote"},                     // topic 5
        {mode_local, k_f1, "local"},                       // topic 9
    };
    for (const Case& c : cases) {
        // Each pass leaves the help window by an exception, so the next one starts from a new
        // SetUp instead of that half-finished state.
        SetUp();
        display_mode = c.mode;
        update_screen(redraw_all);
        std::vector<Cell> before = screen_cells();
        EXPECT_THROW(dispatch_key(c.key), platform::NoMoreKeys);
        EXPECT_FALSE(screen_cells() == before) << "no help window for key " << c.key;
        EXPECT_TRUE(screen_shows(c.shown)) << c.key << " in mode " << c.mode;
    }
}

TEST_F(Dispatch, TransferStatusViewRunsOnlyTheCommonActions) {
    display_mode = mode_transfer;
    int bells = platform::bells_rung();
    dispatch_key(k_space); // switch-to-cc belongs to the views, not to the common actions
    EXPECT_EQ(display_mode, mode_transfer);
    EXPECT_EQ(platform::bells_rung(), bells + 1);
    dispatch_key(k_ctrl_d); // screen-redraw is common
    EXPECT_EQ(platform::bells_rung(), bells + 1);
}

// Space leads from remote and local to control, and from control to remote. Tab leads from control
// and remote to local, and from local to remote. Each step sets its own starting view, so the
// order of the table does not matter.
TEST_F(Dispatch, ViewSwitchesGoRoundTheThreeViews) {
    struct Step {
        int from;
        int key;
        int to;
    } steps[] = {
        {mode_control, k_space, mode_remote}, {mode_remote, k_space, mode_control},
        {mode_control, '\t', mode_local},     {mode_local, '\t', mode_remote},
        {mode_remote, '\t', mode_local},      {mode_local, k_space, mode_control},
    };
    for (const Step& s : steps) {
        display_mode = s.from;
        // A value other than -1, so that the check below shows the control view resetting
        // cc_first_line on entry.
        cc_first_line = 3;
        int bells = platform::bells_rung();
        dispatch_key(s.key);
        EXPECT_EQ(display_mode, s.to) << s.from << " key " << s.key;
        EXPECT_EQ(platform::bells_rung(), bells);
        if (s.to == mode_control) {
            EXPECT_EQ(cc_first_line, -1);
            EXPECT_EQ(platform::screen_text(0, 0, 20), " Control Connection ");
        }
    }
}

// The panel has no directory to work on, yet these keys count as taken, unlike k_left and k_right,
// which beep. A confirmation, for example before a delete, would throw on the empty queue.
TEST_F(Dispatch, RemotePanelActionsWithoutAConnectionAreTakenSilently) {
    display_mode = mode_remote;
    // download, delete, reread, select, the moves: nothing happens, no beep.
    for (int key : {319, 322, 18, 338, 328, 336, 329, 337, 327, 335, 13}) {
        int bells = platform::bells_rung();
        dispatch_key(key);
        EXPECT_EQ(platform::bells_rung(), bells) << key;
        EXPECT_EQ(display_mode, mode_remote);
    }
}

// --- With a site connected: the actions reach the server, and the panels show the result.

using ftptest::Peer;
using ftptest::Server;

constexpr int k_alt_q = 272, k_ctrl_n = 14, k_ctrl_pgup = 388, k_ctrl_backslash = 28, k_up = 328,
              k_down = 336, k_pgdn = 337, k_end = 335, k_home = 327;

// A root holding the directory pub and 25 files, enough for more than one page.
std::string root_with_files() {
    std::string root = "drwxr-xr-x   2 user     group         512 Jan  5 12:30 pub\r\n";
    // Gives f00.txt to f24.txt with sizes 1000 to 1024. Together with pub that makes 26 entries,
    // and the cursor, reread and transfer mode tests rely on this number.
    for (int i = 0; i < 25; ++i) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "-rw-r--r--   1 user     group        %4d Mar  3  1995 f%02d.txt\r\n",
                      1000 + i, i);
        root += line;
    }
    return root;
}

struct Tree : ftptest::Tree {
    Tree()
        : ftptest::Tree(
              {{"/", root_with_files()},
               {"/pub", "-rw-r--r--   1 user     group          10 Mar  3  1995 inner.txt\r\n"}}) {}
};

class ConnectedDispatch : public ftptest::ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_default_keys();
        unit::distinct_colours();
        // Entry 0 is a directory and the others are files; giving both pointer colours the same
        // value lets the cursor test expect 0x30 on each line.
        options.colour_attrs[clr_pointer] = 0x30;
        options.colour_attrs[clr_pointer_dir] = 0x30;
        blank_cell = Cell{' ', 0x07};
        dir_mode = 1;
        // Listings dated within six months of "now" show the time of day.
        listing_use_date(1995, 4);
    }
    void TearDown() override {
        // Takes back the fixed date set in SetUp, which would otherwise stay in force for tests
        // that run later in the same process.
        listing_use_clock();
        ClientTest::TearDown();
    }
    // Logs in to the tree's server, reads the root and shows the remote panel.
    void connect(Server& server) {
        // ASSERT macros need a function that returns void, so the helper checks the results
        // itself: 2 from login and 0 from the directory read are what a good start gives.
        ASSERT_EQ(login(server), 2);
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
        display_mode = mode_remote;
        update_screen(redraw_all);
    }
    // The commands the server got after the login and the first listing, in order.
    std::vector<std::string> later_commands(Server& server) {
        return commands_after_listing(server);
    }
    static std::string info_line() { return platform::screen_text(24, 0, 80); }
};

using unit::typed;

TEST_F(ConnectedDispatch, QuoteSendsWhatWasTypedUnlessEscOrEmpty) {
    struct Case {
        std::vector<int> keys;
        const char* sent; // null: nothing is sent
    } cases[] = {
        {typed("STAT", {k_enter}), "STAT"},
        {typed("SITE HELP", {k_esc}), nullptr},
        {{k_enter}, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        Tree tree;
        // A multi-line FTP reply: 211- opens it and 211 with a blank closes it, so the client has
        // to read all three lines before the last can appear in the view.
        tree.d.replies["STAT"] = "211-Status\r\n connected\r\n211 End of status";
        // The lambda holds a reference to tree. Locals are destroyed in reverse order, so
        // declaring tree before server keeps the data alive for as long as the server object
        // exists; the other tests keep the same order.
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        connect(server);
        display_mode = mode_control;
        platform::push_keys(c.keys);
        int bells = platform::bells_rung();
        dispatch_key(k_alt_q);
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(platform::bells_rung(), bells);
        EXPECT_EQ(display_mode, mode_control);
        std::vector<std::string> sent = later_commands(server);
        if (c.sent == nullptr) {
            // The text after << is evaluated just when the check fails, so front() is not called
            // on an empty vector.
            EXPECT_TRUE(sent.empty()) << sent.front();
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.sent);
            EXPECT_TRUE(history_has("(-)STAT"));
            EXPECT_TRUE(history_has("211 End of status"));
            // The view shows the reply at its end.
            EXPECT_EQ(platform::screen_text(24, 0, 17), "211 End of status");
        }
    }
}

TEST_F(ConnectedDispatch, QuoteWithoutAConnectionAsksNothing) {
    display_mode = mode_control;
    int bells = platform::bells_rung();
    dispatch_key(k_alt_q); // a prompt would read from the empty key queue and throw
    EXPECT_EQ(platform::bells_rung(), bells);
}

TEST_F(ConnectedDispatch, NoopFromEveryView) {
    for (int mode : {mode_remote, mode_control, mode_local}) {
        SetUp();
        Tree tree;
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        connect(server);
        display_mode = mode;
        dispatch_key(k_alt_n);
        EXPECT_EQ(Connected.load(), 1);
        EXPECT_EQ(display_mode, mode);
        // The whole list must equal one NOOP, so a repeated command or a fresh directory read
        // after the key would fail too.
        EXPECT_EQ(later_commands(server), std::vector<std::string>{"NOOP"}) << mode;
    }
}

TEST_F(ConnectedDispatch, ChangeDirectoryPromptsWithTheCurrentPath) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    // Esc first: nothing is sent. Then the typed text replaces the path shown.
    platform::push_keys({k_esc});
    dispatch_key(k_alt_c);
    EXPECT_STREQ(current_remote()->path, "/");
    platform::push_keys(typed("pub", {k_enter}));
    dispatch_key(k_alt_c);
    EXPECT_EQ(platform::queued_keys(), 0u);
    ASSERT_NE(current_remote(), nullptr);
    EXPECT_STREQ(current_remote()->path, "/pub");
    EXPECT_EQ(info_line().substr(0, 15), " 127.0.0.1:/pub");
    EXPECT_NE(platform::screen_text(2, 0, 80).find("inner.txt"), std::string::npos);
    std::vector<std::string> sent = later_commands(server);
    ASSERT_GE(sent.size(), 2u);
    // Had the typed text been appended to the shown /, the command would be CWD /pub, which ends
    // in the same directory, so this line is the one that tells the two apart.
    EXPECT_EQ(sent[0], "CWD pub");
    EXPECT_EQ(sent[1], "PWD");
}

TEST_F(ConnectedDispatch, ChangeDirectoryPromptShowsThePath) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    ASSERT_EQ(ChangeRemoteDirectory("pub"), 0);
    EXPECT_THROW(dispatch_key(k_alt_c), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(20, 6, 4), "/pub");
}

TEST_F(ConnectedDispatch, GoUpAndGoRootChangeTheRemoteDirectory) {
    struct Case {
        int key;
        const char* command;
    } cases[] = {{k_ctrl_pgup, "CWD .."}, {k_ctrl_backslash, "CWD /"}};
    for (const Case& c : cases) {
        SetUp();
        Tree tree;
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        connect(server);
        ASSERT_EQ(ChangeRemoteDirectory("pub"), 0);
        int bells = platform::bells_rung();
        dispatch_key(c.key);
        EXPECT_EQ(platform::bells_rung(), bells);
        ASSERT_NE(current_remote(), nullptr);
        EXPECT_STREQ(current_remote()->path, "/");
        // The blank after the slash matters: without it, the start of /pub would match as well.
        EXPECT_EQ(info_line().substr(0, 13), " 127.0.0.1:/ ");
        std::vector<std::string> sent = later_commands(server);
        // CWD pub, PWD, PASV, NLST, then the key's CWD and a PWD; the root comes from the
        // cache, without a listing.
        ASSERT_EQ(sent.size(), 6u);
        EXPECT_EQ(sent[4], c.command);
        EXPECT_EQ(sent[5], "PWD");
    }
}

TEST_F(ConnectedDispatch, RereadFetchesTheListingAgain) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    // Changes the server's copy after the client has read the root. The cached list has 26
    // entries, so a count of 27 needs a second read; the status line leaves out the directory pub
    // and says 26 files.
    tree.listings["/"] += "-rw-r--r--   1 user     group           1 Mar  3  1995 zz.txt\r\n";
    dispatch_key(k_ctrl_r);
    EXPECT_EQ(current_remote()->count, 27);
    EXPECT_NE(platform::screen_text(0, 0, 80).find("Total    26 file(s)"), std::string::npos)
        << platform::screen_text(0, 0, 80);
}

// Ctrl-T while connected, there and back, from every view: the status line says the type
// the next transfer will ask for, and listings still travel in binary.
TEST_F(ConnectedDispatch, ChangeTransferModeThereAndBack) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    auto status_type = [] { return platform::screen_text(0, 37, 5); };
    EXPECT_EQ(status_type(), "[BIN]") << platform::screen_text(0, 0, 80);
    for (int mode : {mode_remote, mode_local, mode_control, mode_remote}) {
        // Each view begins and ends in binary, so the first press goes to ASCII and the second one
        // back.
        for (int wanted : {type_ascii, type_binary}) {
            display_mode = mode;
            update_screen(redraw_all);
            int bells = platform::bells_rung();
            dispatch_key(k_ctrl_t);
            EXPECT_EQ(platform::bells_rung(), bells);
            EXPECT_EQ(transfer_type_wanted, wanted) << "view " << mode;
            EXPECT_EQ(display_mode, mode);
            if (mode != mode_control) {
                EXPECT_EQ(status_type(), wanted == type_ascii ? "[ASC]" : "[BIN]")
                    << "view " << mode << ": " << platform::screen_text(0, 0, 80);
            }
        }
    }
    // With ASCII wanted, the next listing is read as it is: in binary, no TYPE sent.
    dispatch_key(k_ctrl_t);
    ASSERT_EQ(transfer_type_wanted, type_ascii);
    dispatch_key(k_ctrl_r);
    EXPECT_EQ(status_type(), "[ASC]");
    // After a transfer in ASCII the server's type is ASCII: the listing asks for binary first.
    transfer_type_current = type_ascii;
    dispatch_key(k_ctrl_r);
    EXPECT_EQ(transfer_type_current, type_binary);
    EXPECT_EQ(transfer_type_wanted, type_ascii);
    EXPECT_EQ(current_remote()->count, 26);
    std::vector<std::string> sent;
    for (const std::string& l : later_commands(server)) sent.push_back(ftptest::upper_verb(l));
    // The first reread gives PWD, PASV and LIST; the second has TYPE added before PASV. The nine
    // Ctrl-T presses, eight in the loop and one after it, send nothing.
    EXPECT_EQ(sent,
              (std::vector<std::string>{"PWD", "PASV", "LIST", "PWD", "TYPE", "PASV", "LIST"}));
    std::vector<std::string> lines = server.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TYPE I"), 2)
        << "the login's and the listing's";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "TYPE A"), 0);
}

TEST_F(ConnectedDispatch, MovementKeysMoveTheRemoteCursor) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    // 26 entries, 21 list rows, a page of 20.
    struct Step {
        int key;
        int cursor;
        int top;
    } steps[] = {{k_down, 1, 0}, {k_down, 2, 0}, {k_up, 1, 0}, {k_pgdn, 21, 2},
                 {k_end, 25, 6}, {k_home, 0, 0}, {k_up, 0, 0}};
    // The steps build on one another. PgDn takes the cursor from 1 to 1 + 20 = 21, and the list
    // scrolls until it lies 19 rows below the top: 21 - 19 = 2. End gives 25 - 19 = 6. At 0, k_up
    // has no effect.
    for (const Step& s : steps) {
        dispatch_key(s.key);
        EXPECT_EQ(current_remote()->cursor, s.cursor) << s.key;
        EXPECT_EQ(current_remote()->top, s.top) << s.key;
        // The cursor line carries the pointer colour.
        EXPECT_EQ(platform::screen_attr(2 + s.cursor - s.top, 40), 0x30) << s.key;
    }
}

TEST_F(ConnectedDispatch, DirectoryModesRedrawTheRemotePanel) {
    Tree tree;
    Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
    connect(server);
    // Mode 1, the starting value, comes last, so after mode 2 its key has a real change to make.
    struct Case {
        int key;
        int mode;
        const char* start; // of the first list row
    } cases[] = {
        {k_ctrl_w, 0, "drwxr-xr-x   2 user     group         512 Jan  5 12:30 pub"},
        {k_ctrl_o, 2, "                    "},
        {k_ctrl_p, 1, "drwxr-xr-x Jan  5 12:30         512 \xB3 pub"},
    };
    for (const Case& c : cases) {
        display_mode = mode_control;
        dispatch_key(c.key);
        EXPECT_EQ(display_mode, mode_remote);
        EXPECT_EQ(dir_mode, c.mode);
        EXPECT_EQ(platform::screen_text(2, 0, static_cast<int>(std::strlen(c.start))), c.start);
    }
}

TEST_F(ConnectedDispatch, LogoffAsksFirst) {
    for (int answer : {int('n'), int('y')}) {
        SetUp();
        Tree tree;
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        connect(server);
        platform::push_keys({answer});
        dispatch_key(k_ctrl_k);
        EXPECT_EQ(Connected.load(), answer == 'y' ? 0 : 1);
        // The flag and the connection itself are checked separately; after a yes both must be
        // down, after a no both still up.
        EXPECT_EQ(control_connection_open(), answer != 'y');
        std::vector<std::string> sent = later_commands(server);
        EXPECT_EQ(sent,
                  answer == 'y' ? std::vector<std::string>{"QUIT"} : std::vector<std::string>{});
    }
}

TEST_F(ConnectedDispatch, LoginActionsReadTheDirectoryAndShowTheRemotePanel) {
    struct Case {
        int key;
        bool named;
    } cases[] = {{k_ctrl_l, false}, {k_ctrl_n, true}};
    for (const Case& c : cases) {
        SetUp();
        Tree tree;
        Server server([&](Peer& p) { ftptest::serve(p, tree.d); });
        char where[64];
        std::snprintf(where, sizeof where, "127.0.0.1:%u/pub",
                      static_cast<unsigned>(server.port()));
        // The prompts are answered from one queue filled in advance: the host first, then for
        // k_ctrl_n the user name and the password. A missing prompt would leave keys over.
        std::vector<int> keys = typed(where, {k_enter});
        if (c.named) {
            std::vector<int> more = typed("someone", {k_enter});
            keys.insert(keys.end(), more.begin(), more.end());
            more = typed("pw-typed", {k_enter});
            keys.insert(keys.end(), more.begin(), more.end());
        }
        platform::push_keys(keys);
        dispatch_key(c.key);
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(Connected.load(), 1);
        EXPECT_EQ(display_mode, mode_remote);
        EXPECT_EQ(info_line().substr(0, 15), " 127.0.0.1:/pub");
        drop_control_connection();
        server.finish();
        std::vector<std::string> lines = server.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.named ? "USER someone" : "USER anonymous");
        EXPECT_EQ(lines[1], c.named ? "PASS pw-typed" : "PASS tester@example.org");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "CWD /pub"), lines.end());
        // The server got the typed password, but it must not show up in the history.
        EXPECT_FALSE(history_has("pw-typed"));
    }
}

TEST_F(ConnectedDispatch, AFailedLoginLeavesTheControlView) {
    // Nothing listens on the port any more.
    uint16_t port = 0;
    int fd = ftptest::listen_on("127.0.0.1", &port);
    ::close(fd);
    char where[64];
    std::snprintf(where, sizeof where, "127.0.0.1:%u", static_cast<unsigned>(port));
    platform::push_keys(typed(where, {k_enter}));
    // The start in the local view proves that the failed login switches to the control view, where
    // the error is listed.
    display_mode = mode_local;
    dispatch_key(k_ctrl_l);
    EXPECT_EQ(Connected.load(), 0);
    EXPECT_EQ(display_mode, mode_control);
    EXPECT_TRUE(history_has("[-]Failed to connect to port"));
}

} // namespace
