// The remote panel's rows driven by their default keys against a scripted server: the
// questions and prompts, what reaches the server, the popups shown while it answers, the
// bell and pause rules around downloads, the redraws, and nothing at all without a site.
#include "client/panel_remote.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client/dispatch.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/remote_delete.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "panel_fixture.h"
#include "platform/memory_console.h"
#include "toolkit/screen.h"

namespace {

using namespace panels;
using ftptest::Peer;
using platform::Cell;
using strings = std::vector<std::string>;
using unit::screen_cells;
using unit::screen_shows;

constexpr const char* link_line =
    "lrwxrwxrwx   1 user     group           3 Jan  1  1990 bin -> pub\r\n";

class RemotePanel : public PanelTest {
  protected:
    // The commands that a listing of the current directory sends, in passive mode.
    static strings reread() { return {"PWD", "PASV", "LIST"}; }
    static bool local_lists(const std::string& name) {
        for (int32_t i = 0; i < local_count; ++i)
            if (name == local_files[i].name) return true;
        return false;
    }
};

// --- Without a site

struct Unconnected {
    int key;
    bool taken; // do_key_remote's result
};

TEST_F(RemotePanel, WithoutASiteTheRowsDoNothingAndDoNotBeep) {
    const Unconnected cases[] = {
        {k::f5, true},
        {k::f3, true},
        {k::alt_f3, true},
        {k::f8, true},
        {k::f7, true},
        {k::ctrl_r, true},
        {k::ctrl_pgdn, true},
        {k::enter, true},
        {k::ctrl_backslash, true},
        {k::ctrl_pgup, true},
        {k::ctrl_numplus, true},
        {k::ctrl_numminus, true},
        {k::insert, true},
        {k::plus, true},
        {k::minus, true},
        {k::up, true},
        {k::down, true},
        {k::pgup, true},
        {k::pgdn, true},
        {k::home, true},
        {k::end, true},
        // The sorts record the new order for the next listing; there is nothing to sort.
        {k::ctrl_f3, true},
        {k::ctrl_f4, true},
        {k::ctrl_f5, true},
        {k::ctrl_f6, true},
        {k::ctrl_f7, true},
        {k::ctrl_f8, true},
        // Not the remote panel's: the common actions or the beep come next.
        {k::right, false},
        {k::left, false},
        {k::esc, false},
        {'x', false},
        {k::shift_f5, false},
        {k::f2, false},
        {k::ctrl_d, false},
    };
    show(mode_remote);
    const std::vector<Cell> before = screen_cells();
    for (const Unconnected& c : cases) {
        SCOPED_TRACE(c.key);
        // A question or a prompt would read from the empty key queue and throw.
        EXPECT_EQ(do_key_remote(c.key), c.taken ? 1 : 0);
        EXPECT_EQ(display_mode, mode_remote);
        EXPECT_TRUE(screen_cells() == before);
        EXPECT_EQ(platform::queued_keys(), 0u);
    }
    for (const Unconnected& c : cases) {
        if (!c.taken || c.key == k::ctrl_d) continue;
        const int bells = platform::bells_rung();
        dispatch_key(c.key);
        EXPECT_EQ(platform::bells_rung(), bells) << c.key;
    }
}

TEST_F(RemotePanel, WithoutASiteTheSortsAreKeptAndTheSwitchesAndHelpWork) {
    show(mode_remote);
    struct Sort {
        int key;
        int mode;
        int direction;
    } sorts[] = {{k::ctrl_f3, sort_by_name, 1},  {k::ctrl_f4, sort_by_extension, 1},
                 {k::ctrl_f5, sort_by_time, 1},  {k::ctrl_f6, sort_by_size, 1},
                 {k::ctrl_f7, sort_unsorted, 1}, {k::ctrl_f8, sort_unsorted, -1}};
    for (const Sort& s : sorts) {
        dispatch_key(s.key);
        EXPECT_EQ(remote_sort_mode, s.mode) << s.key;
        EXPECT_EQ(remote_sort_direction, s.direction) << s.key;
    }
    const std::vector<Cell> panel = screen_cells();
    platform::push_keys({k::esc});
    dispatch_key(k::f1);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_TRUE(screen_cells() == panel); // help gives the screen back
    dispatch_key(k::space);
    EXPECT_EQ(display_mode, mode_control);
    show(mode_remote);
    dispatch_key(k::tab);
    EXPECT_EQ(display_mode, mode_local);
}

// --- With a site: questions and prompts

TEST_F(RemotePanel, QuestionsAndPromptsShowTheirTexts) {
    struct Case {
        int key;
        const char* text;
        const char* field; // what the entry field holds, or null
    } cases[] = {
        {k::f5, "    Transfer file(s) FROM remote ?    ", nullptr},
        {k::f8, "    Delete file(s) ?    ", nullptr},
        {k::f7, " Enter name of the directory to be created : ", nullptr},
        {k::plus, " Enter filter : ", "*"},
        {k::minus, " Enter filter : ", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        connect();
        put_cursor("a.txt");
        EXPECT_THROW(dispatch_key(c.key), platform::NoMoreKeys);
        EXPECT_TRUE(screen_shows(c.text));
        if (c.field != nullptr) {
            EXPECT_EQ(platform::screen_text(20, 6, 1), c.field);
        }
    }
}

TEST_F(RemotePanel, NoToAQuestionChangesNothing) {
    for (int key : {k::f5, k::f8}) {
        for (int answer : {int('n'), k::esc}) {
            SetUp();
            connect();
            put_cursor("a.txt");
            dispatch_key(k::insert);
            const std::vector<Cell> before = screen_cells();
            const int bells = platform::bells_rung();
            platform::push_keys({answer});
            dispatch_key(key);
            EXPECT_EQ(platform::queued_keys(), 0u);
            EXPECT_EQ(platform::bells_rung(), bells);
            EXPECT_TRUE(screen_cells() == before) << key;
            EXPECT_EQ(marked(), strings{"a.txt"});
            EXPECT_TRUE(later_commands().empty()) << key;
        }
    }
}

// --- Downloads: what the panel does around the transfer

// The local files of the remote ones' names go, so that no download stops at the question
// about an existing file (each one is refused by the server instead).
void clear_local_twins() {
    for (const Entry& e : entries())
        if (!e.dir) std::remove(e.name.c_str());
    build_local_filelist(nullptr);
}

struct DownloadCase {
    const char* what;
    const char* cursor;
    bool mark;        // a.txt and c.txt marked first
    bool bell, pause; // the options
    int bells;        // rung afterwards
    bool paused;      // the pause line waited for a key
    bool done;        // the local list read again and the panel redrawn
};

TEST_F(RemotePanel, DownloadRingsAndPausesAfterABatchOnly) {
    const DownloadCase cases[] = {
        // A batch always counts as done; the server refuses every file here.
        {"batch, bell and pause", "pub", true, true, true, 4, true, true},
        {"batch, bell only", "pub", true, true, false, 4, false, true},
        {"batch, pause only", "pub", true, false, true, 0, true, true},
        {"batch, neither", "pub", true, false, false, 0, false, true},
        // A single file that was refused gets neither.
        {"single refused file", "a.txt", false, true, true, 0, false, true},
        // No marks and a directory under the cursor: asked, then nothing at all.
        {"directory", "pub", false, true, true, 0, false, false},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        options.transfer_bell = c.bell ? 1 : 0;
        options.transfer_pause = c.pause ? 1 : 0;
        connect();
        if (c.mark) {
            put_cursor("a.txt");
            dispatch_key(k::insert);
            put_cursor("c.txt");
            dispatch_key(k::insert);
        }
        put_cursor(c.cursor);
        clear_local_twins();
        // A file that came since the local list was read shows once it is read again.
        std::ofstream(*local_ / "arrived.dat") << "new";
        platform::fill_screen(Cell{'#', 0x4F});
        const int bells = platform::bells_rung();
        platform::push_keys({'y', 'k'});
        dispatch_key(k::f5);
        EXPECT_EQ(platform::bells_rung() - bells, c.bells);
        EXPECT_EQ(platform::queued_keys(), c.paused ? 0u : 1u);
        EXPECT_EQ(display_mode, mode_remote);
        EXPECT_EQ(local_lists("arrived.dat"), c.done);
        EXPECT_EQ(platform::screen_text(1) == std::string(80, '\xC4'), c.done);
    }
}

TEST_F(RemotePanel, ThePauseLineWaitsOnTheBottomRowAlsoAfterAResize) {
    options.transfer_pause = 1;
    connect();
    clear_local_twins();
    dispatch_key(k::ctrl_numplus);
    platform::push_keys({'y'});
    EXPECT_THROW(dispatch_key(k::f5), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(24, 0, 48), "  Transfer completed; press any key to continue ");

    // The terminal grows while the line waits: the view (the status screen of the batch) is
    // drawn whole for the new size, and the line again on its bottom row.
    // The line was left waiting: back to the panel, whose marks the batch cleared as it went.
    show(mode_remote);
    dispatch_key(k::ctrl_numplus);
    set_base_redraw(redraw_current_view);
    platform::push_keys({'y'});
    platform::push_resize(30, 100);
    EXPECT_THROW(dispatch_key(k::f5), platform::NoMoreKeys);
    set_base_redraw(nullptr);
    EXPECT_EQ(platform::screen_text(29, 0, 48), "  Transfer completed; press any key to continue ");
    EXPECT_EQ(platform::screen_text(24, 0, 80), std::string(80, '\xC4'));
    EXPECT_TRUE(screen_shows(" Total transfer statistics"));
}

// --- Views

TEST_F(RemotePanel, ViewsOfAFileRedrawThePanelAndOfADirectoryDoNothing) {
    for (int key : {k::f3, k::alt_f3}) {
        for (const char* entry : {"pub", "..", "a.txt"}) {
            SCOPED_TRACE(entry);
            SetUp();
            connect();
            put_cursor(entry);
            const std::vector<Cell> panel = screen_cells();
            platform::fill_screen(Cell{'#', 0x4F});
            const std::vector<Cell> garbled = screen_cells();
            const bool file = std::string(entry) == "a.txt";
            if (file) platform::push_keys({k::esc, k::esc}); // whatever the viewer shows
            dispatch_key(key);
            EXPECT_EQ(display_mode, mode_remote);
            if (file) {
                EXPECT_TRUE(screen_cells() == panel) << key;
            } else {
                EXPECT_TRUE(screen_cells() == garbled) << key;
                EXPECT_TRUE(later_commands().empty());
            }
        }
    }
}

// --- Deletes

TEST_F(RemotePanel, DeleteRemovesTheCursorFileOrTheMarkedOnesAndReadsTheDirectoryAgain) {
    struct Case {
        const char* what;
        const char* cursor;
        strings marks;
        strings deleted; // the DELE commands, in order; empty: nothing sent at all
    } cases[] = {
        {"the cursor file", "a.txt", {}, {"DELE a.txt"}},
        {"the marked files in list order, not the cursor file",
         "b.zip",
         {"noext", "a.txt"},
         {"DELE a.txt", "DELE noext"}},
        {"a directory under the cursor", "pub", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // What the screen shows while each DELE is answered.
        std::vector<std::string> marked_rows;
        connect([&](ftptest::Tree& t) {
            t.d.handlers["DELE"] = [&t, &marked_rows](Peer& p, const std::string& line) {
                int rows = 0;
                for (int r = 2; r < 23; ++r) rows += platform::screen_attr(r, 60) == 0x0E;
                marked_rows.push_back(std::to_string(rows));
                std::string& listing = t.listings["/work"];
                const std::string name = ftptest::argument_of(line);
                size_t at = listing.find(" " + name + "\r\n");
                if (at != std::string::npos) {
                    size_t start = listing.rfind('\n', at);
                    start = start == std::string::npos ? 0 : start + 1;
                    listing.erase(start, listing.find('\n', at) + 1 - start);
                }
                p.reply("250 DELE command successful");
            };
        });
        for (const std::string& m : c.marks) {
            put_cursor(m);
            dispatch_key(k::insert);
        }
        put_cursor(c.cursor);
        platform::push_keys({'y'});
        dispatch_key(k::f8);
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(display_mode, mode_remote);
        strings expected = c.deleted;
        if (!c.deleted.empty())
            for (const std::string& r : reread()) expected.push_back(r);
        EXPECT_EQ(later_commands(), expected);
        for (const std::string& d : c.deleted) EXPECT_EQ(index_of(d.substr(5)), -1) << d;
        if (!c.deleted.empty()) {
            // Read again: the marks went with the old listing, the cursor is on the first entry.
            EXPECT_TRUE(marked().empty());
            EXPECT_EQ(cursor(), 0);
            // While the files went, the marked lines still showed as marked.
            ASSERT_FALSE(marked_rows.empty());
            EXPECT_EQ(marked_rows.front(), std::to_string(c.marks.size()));
        }
    }
}

TEST_F(RemotePanel, DeletedMarksStayUntilTheDirectoryIsReadAgain) {
    connect();
    for (const char* name : {"a.txt", "b.zip"}) {
        put_cursor(name);
        dispatch_key(k::insert);
    }
    DeleteMarkedFiles();
    EXPECT_EQ(marked(), (strings{"a.txt", "b.zip"}));
    EXPECT_EQ(later_commands(), (strings{"DELE a.txt", "DELE b.zip"}));
}

// Listings end lines at CR and LF alike, so only a caller could hand such a name over.
TEST_F(RemotePanel, ANameWithALineEndIsNeverSent) {
    connect();
    DeleteRemoteFile("evil\r\nDELE a.txt");
    DeleteRemoteFile("evil\nDELE a.txt");
    EXPECT_TRUE(history_has("[-]Refused in a command: 'evil??DELE a.txt'"));
    EXPECT_TRUE(history_has("[-]Refused in a command: 'evil?DELE a.txt'"));
    EXPECT_TRUE(later_commands().empty());
}

TEST_F(RemotePanel, MarkedDeletesStopWhenTheConnectionGoes) {
    connect([](ftptest::Tree& t) {
        t.d.handlers["DELE"] = [](Peer& p, const std::string&) { p.close(); };
    });
    dispatch_key(k::ctrl_numplus);
    platform::push_keys({'y'});
    dispatch_key(k::f8);
    EXPECT_EQ(Connected.load(), 0);
    strings sent = later_commands();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& l) { return l.rfind("DELE", 0) == 0; }),
              1);
}

// --- mkdir

TEST_F(RemotePanel, MkdirSendsMkdAndReadsTheDirectoryAgainEvenAfterEsc) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        strings commands;
    } cases[] = {
        {"a name", typed("new dir", {k::enter}), {"MKD new dir"}},
        {"Esc after typing", typed("new dir", {k::esc}), {}},
        {"an empty name", {k::enter}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        bool popup = false;
        connect([&popup](ftptest::Tree& t) {
            t.d.handlers["MKD"] = [&t, &popup](Peer& p, const std::string& line) {
                popup = screen_shows("   Creating directory on remote...   ");
                t.listings["/work"] += listing_line({"new dir", true, 0, 1995, 3, 3});
                t.listings["/work/new dir"] = "";
                p.reply("257 \"/work/" + ftptest::argument_of(line) + "\" created");
            };
        });
        put_cursor("c.txt");
        platform::fill_screen(Cell{'#', 0x4F});
        platform::push_keys(c.keys);
        dispatch_key(k::f7);
        EXPECT_EQ(platform::queued_keys(), 0u);
        strings expected = c.commands;
        for (const std::string& r : reread()) expected.push_back(r);
        EXPECT_EQ(later_commands(), expected);
        EXPECT_EQ(popup, !c.commands.empty());
        EXPECT_EQ(index_of("new dir") >= 0, !c.commands.empty());
        EXPECT_EQ(cursor(), 0); // a fresh listing
        EXPECT_EQ(platform::screen_text(1), std::string(80, '\xC4'));
    }
}

// --- Directories

TEST_F(RemotePanel, DirectoryRowsChangeTheDirectoryBehindTheirPopups) {
    struct Case {
        int key;
        const char* cursor;
        const char* command; // null: nothing sent
        const char* popup;
        const char* path;
    } cases[] = {
        {k::ctrl_pgdn, "pub", "CWD pub", "   Changing directory on remote...   ", "/work/pub"},
        {k::enter, "pub", "CWD pub", "   Changing directory on remote...   ", "/work/pub"},
        {k::enter, "bin", "CWD bin", "   Changing directory on remote...   ", "/work/bin"},
        {k::enter, "..", "CWD ..", "   Changing directory on remote...   ", "/"},
        {k::enter, "a.txt", nullptr, nullptr, "/work"},
        {k::ctrl_pgdn, "a.txt", nullptr, nullptr, "/work"},
        {k::ctrl_pgup, "a.txt", "CWD ..", "   Going to upper dir on remote...   ", "/"},
        {k::ctrl_backslash, "a.txt", "CWD /", "   Going to root dir on remote...   ", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cursor) + " " + std::to_string(c.key));
        SetUp();
        std::string popup_seen;
        connect([&](ftptest::Tree& t) {
            t.listings["/work"] += link_line;
            t.listings["/work/bin"] = listing_line({"inner.txt", false, 6, 1995, 3, 3});
            auto cwd = t.d.handlers["CWD"];
            t.d.handlers["CWD"] = [cwd, &popup_seen, &c](Peer& p, const std::string& line) {
                if (c.popup != nullptr && screen_shows(c.popup)) popup_seen = c.popup;
                cwd(p, line);
            };
        });
        put_cursor(c.cursor);
        const int bells = platform::bells_rung();
        dispatch_key(c.key);
        EXPECT_EQ(platform::bells_rung(), bells);
        const strings sent = later_commands();
        EXPECT_STREQ(current_remote()->path, c.path);
        EXPECT_EQ(platform::screen_text(24, 0, 11 + static_cast<int>(std::strlen(c.path))),
                  std::string(" 127.0.0.1:") + c.path);
        if (c.command == nullptr) {
            EXPECT_TRUE(sent.empty());
        } else {
            EXPECT_EQ(popup_seen, c.popup);
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent[0], c.command);
        }
    }
}

TEST_F(RemotePanel, RereadTakesAFreshListingUnderTheSortChosen) {
    connect();
    dispatch_key(k::ctrl_numplus);
    dispatch_key(k::ctrl_f6); // by size
    dispatch_key(k::end);
    dispatch_key(k::ctrl_r);
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(cursor(), 0);
    EXPECT_EQ(names(), (strings{"..", "pub", "zdir", "a.txt", "c.txt", "b.zip", "noext"}));
    EXPECT_EQ(later_commands(), reread());
}

} // namespace
