// The local panel's rows driven by their default keys in a directory of the test's own:
// what happens on disk, where the cursor lands, what the panel shows; uploads and views as
// far as the panel goes; everything but the upload without a site.
#include "client/panel_local.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/dispatch.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "panel_fixture.h"
#include "platform/memory_console.h"
#include "toolkit/debuglog.h"
#include "toolkit/keyboard.h"

namespace {

using namespace panels;
using platform::Cell;
using strings = std::vector<std::string>;
using unit::screen_cells;
using unit::screen_shows;
namespace fs = std::filesystem;

// Starts a test with the local panel on the screen. Tests that walk a table call SetUp again for
// each row, so that a row does not see what the one before did on disk; the mkfifo in the upload
// test, for one, would fail if the pipe were still there.
class LocalPanel : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        show(mode_local);
    }
    bool on_disk(const std::string& name) const { return fs::exists(*local_ / name); }
    // A file made behind the panel's back: it shows only once the list is read again.
    void arrive() const { std::ofstream(*local_ / "arrived.dat") << "new"; }
    // Asks the list the panel holds, not the disk. The two differ until the list is read again,
    // and on_disk() answers for the other side.
    static bool listed(const std::string& name) { return index_of(name) >= 0; }
    static std::string info_line() { return platform::screen_text(24); }
    // Row 1 is a line across all 80 columns. Tests overwrite the screen with '#' first, so finding
    // the line again means that the panel was drawn anew.
    static bool panel_drawn() { return platform::screen_text(1) == std::string(80, '\xC4'); }
    // The server takes what STOR sends (passive mode).
    static void take_uploads(ftptest::Tree& t) {
        // The first reply goes out before the data connection is accepted, and the last one after
        // it is closed. If no connection came, the answer is 425, which counts as a failed upload.
        t.d.handlers["STOR"] = [](ftptest::Peer& p, const std::string&) {
            p.reply("150 Ok to send data");
            const bool open = p.accept_data();
            if (open) p.recv_data();
            p.close_data();
            p.reply(open ? "226 Transfer complete" : "425 No data connection");
        };
    }
    // Moves the cursor to each name in turn, so a test that needs the cursor elsewhere must place
    // it after this call.
    void mark(const strings& names) {
        for (const std::string& n : names) {
            put_cursor(n);
            dispatch_key(k::insert);
        }
    }
};

TEST_F(LocalPanel, WithoutASiteUploadDoesNothingAndDoesNotBeep) {
    put_cursor("a.txt");
    const std::vector<Cell> before = screen_cells();
    const int bells = platform::bells_rung();
    // A result of 1 means the key was handled. The screen and bell checks below then show that
    // handling it had no visible or audible effect.
    EXPECT_EQ(do_key_local(k::shift_f5), 1); // a question would read from the empty queue
    dispatch_key(k::shift_f5);
    EXPECT_EQ(platform::bells_rung(), bells);
    EXPECT_TRUE(screen_cells() == before);
}

// A result of 0 hands the key back to the caller. f5 belongs here although shift_f5 is the local
// panel's own key.
TEST_F(LocalPanel, KeysThatAreNotTheLocalPanelsAreLeftToTheCommonActions) {
    for (int key : {k::right, k::left, k::esc, int('x'), k::f5, k::ctrl_d})
        EXPECT_EQ(do_key_local(key), 0) << key;
}

TEST_F(LocalPanel, QuestionsAndPromptsShowTheirTexts) {
    struct Case {
        int key;
        const char* text;
    } cases[] = {
        {k::shift_f5, "    Transfer file(s) TO remote ?    "},
        {k::f8, "    Delete file(s) ?    "},
        {k::f7, " Enter name of the directory to be created : "},
        {k::plus, " Enter filter : "},
        {k::minus, " Enter filter : "},
        {k::f2, "Choose drive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        // The upload question is asked only with a site connected. The local panel is shown after
        // connecting, so that the key goes to it.
        connect();
        show(mode_local);
        put_cursor("a.txt");
        // With no key queued, the first read throws while the question is still on the screen,
        // which lets the next line look for its text.
        EXPECT_THROW(dispatch_key(c.key), platform::NoMoreKeys);
        EXPECT_TRUE(screen_shows(c.text));
    }
}

// --- Uploads: what the panel does around the transfer

TEST_F(LocalPanel, UploadRingsAndPausesOnlyWhenTheFilesWentThrough) {
    struct Case {
        const char* what;
        const char* cursor;
        strings marks;
        bool accepted; // the server takes the files
        bool done;     // the bell and the pause
        bool drawn;    // the redraw, when there is no pause
    } cases[] = {
        {"the cursor file, taken by the server", "a.txt", {}, true, true, true},
        {"the cursor file, refused by the server", "a.txt", {}, false, false, true},
        {"marked files, taken by the server", "pub", {"b.zip", "c.txt"}, true, true, true},
        {"marked files, refused by the server", "pub", {"b.zip", "c.txt"}, false, false, true},
        {"a directory under the cursor", "pub", {}, true, false, false},
        {"a pipe under the cursor: only regular files are sent", "pipe", {}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ASSERT_EQ(::mkfifo((*local_ / "pipe").c_str(), 0600), 0);
        // The pipe was made after SetUp had read the directory, so the list must be read again
        // before the cursor can be put on it.
        build_local_filelist(nullptr);
        options.transfer_bell = 1;
        options.transfer_pause = 1;
        // Without the STOR handler the server does not accept the file, which gives the refused
        // rows.
        connect(c.accepted ? take_uploads : nullptr);
        show(mode_local);
        mark(c.marks);
        put_cursor(c.cursor);
        arrive();
        // Covers the whole panel, so that a redraw can be told from a screen that was left alone.
        platform::fill_screen(Cell{'#', 0x4F});
        const int bells = platform::bells_rung();
        if (c.done) {
            // The watcher reads the keys typed during the transfer: the pause line then waits
            // for one of its own.
            platform::push_keys({'y'});
            EXPECT_THROW(dispatch_key(k::shift_f5), platform::NoMoreKeys);
            EXPECT_EQ(platform::screen_text(24, 0, 48),
                      "  Transfer completed; press any key to continue ");
        } else {
            // The y answers the question. A pause would take the k, so one key left in the queue
            // shows that there was none. For a directory or a pipe no question needs to be told
            // apart: the same single key is gone.
            platform::push_keys({'y', 'k'});
            dispatch_key(k::shift_f5);
            EXPECT_EQ(platform::queued_keys(), 1u); // no pause
            EXPECT_EQ(display_mode, mode_local);
            // A refused upload still redraws the panel, while an entry that cannot be sent leaves
            // the '#' cells as they were.
            EXPECT_EQ(panel_drawn(), c.drawn);
        }
        // The bell belongs to the whole upload and not to a file: one file and two marked files
        // both ring 4.
        EXPECT_EQ(platform::bells_rung() - bells, c.done ? 4 : 0);
        // Neither list is read again.
        EXPECT_FALSE(listed("arrived.dat"));
        for (const std::string& sent : later_commands()) {
            EXPECT_NE(sent, "PWD");
            EXPECT_NE(sent, "LIST");
        }
    }
}

TEST_F(LocalPanel, ThePauseLineWaitsOnTheBottomRowAfterAnUpload) {
    options.transfer_pause = 1;
    connect(take_uploads);
    show(mode_local);
    put_cursor("a.txt");
    platform::push_keys({'y'});
    EXPECT_THROW(dispatch_key(k::shift_f5), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(24, 0, 48), "  Transfer completed; press any key to continue ");
}

TEST_F(LocalPanel, NoToTheUploadQuestionChangesNothing) {
    connect();
    show(mode_local);
    put_cursor("a.txt");
    const std::vector<Cell> before = screen_cells();
    platform::push_keys({'n'});
    dispatch_key(k::shift_f5);
    // The question window must put back every cell it covered, colours included.
    EXPECT_TRUE(screen_cells() == before);
    EXPECT_TRUE(later_commands().empty());
}

// --- Views

TEST_F(LocalPanel, ViewsOfAFileRedrawThePanelAndOfAnythingElseDoNothing) {
    ASSERT_EQ(::mkfifo((*local_ / "pipe").c_str(), 0600), 0);
    build_local_filelist(nullptr);
    for (int key : {k::f3, k::alt_f3}) {
        for (const char* entry : {"pub", "pipe", "a.txt"}) {
            SCOPED_TRACE(entry);
            put_cursor(entry);
            // Taken with the cursor already on the entry, so it is exactly what a redraw after the
            // view should give. The '#' screen saved next is what must remain when nothing is
            // done.
            const std::vector<Cell> panel = screen_cells();
            platform::fill_screen(Cell{'#', 0x4F});
            const std::vector<Cell> garbled = screen_cells();
            const bool file = std::string(entry) == "a.txt";
            // Queued only for the file. For the directory and the pipe no viewer opens, and a
            // viewer that did would throw on the empty queue.
            if (file) platform::push_keys({k::esc}); // the internal viewer's way out
            dispatch_key(key);
            EXPECT_EQ(display_mode, mode_local);
            EXPECT_TRUE(screen_cells() == (file ? panel : garbled)) << key;
            while (platform::queued_keys() > 0) get_key(); // what a viewer left unread
        }
    }
}

// --- Delete

TEST_F(LocalPanel, DeleteRemovesTheCursorFileOrTheMarkedOnes) {
    struct Case {
        const char* what;
        const char* cursor;
        strings marks;
        int answer;
        strings gone;
        bool reread;
    } cases[] = {
        {"the cursor file", "a.txt", {}, 'y', {"a.txt"}, true},
        {"the marked files, not the cursor file",
         "b.zip",
         {"a.txt", "noext"},
         'y',
         {"a.txt", "noext"},
         true},
        {"a directory under the cursor: asked, then nothing", "pub", {}, 'y', {}, false},
        {"No", "a.txt", {"c.txt"}, 'n', {}, false},
        {"Esc", "a.txt", {}, k::esc, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const std::string log = *local_ / "debug.log";
        options.debug = 1;
        // The log must be open before the deletion, since the "deleted" lines are read back from
        // it. It is closed before that reading, so that the lines are in the file.
        ASSERT_TRUE(open_debug_log(log.c_str()));
        mark(c.marks);
        put_cursor(c.cursor);
        arrive();
        platform::push_keys({c.answer});
        dispatch_key(k::f8);
        close_debug_log();
        options.debug = 0;
        EXPECT_EQ(platform::queued_keys(), 0u);
        // entries() names the files that the directory was set up with, so it still covers the
        // deleted ones.
        for (const Entry& e : entries()) {
            const bool gone = std::find(c.gone.begin(), c.gone.end(), e.name) != c.gone.end();
            EXPECT_EQ(on_disk(e.name), !gone) << e.name;
            // A deleted file leaves the list only when the list is read again. For a.txt in the
            // first row both gone and reread are true, so it must not be listed; in the "No" row
            // nothing is gone and every entry must still be there.
            EXPECT_EQ(listed(e.name), !gone || !c.reread) << e.name;
        }
        EXPECT_EQ(listed("arrived.dat"), c.reread);
        // Drawn in every row, also after No and Esc, because the question has to be taken off the
        // screen.
        EXPECT_EQ(panel_drawn(), true);
        std::stringstream logged;
        logged << std::ifstream(log).rdbuf();
        for (const std::string& g : c.gone)
            EXPECT_NE(logged.str().find("deleted " + g + "\n"), std::string::npos) << g;
        if (c.gone.empty()) {
            EXPECT_EQ(logged.str().find("deleted "), std::string::npos);
        }
    }
}

// --- mkdir

TEST_F(LocalPanel, MkdirPutsTheCursorOnTheNewDirectory) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        const char* made;   // the directory that exists afterwards, or null
        const char* cursor; // the cursor entry afterwards
        bool refused;       // a notice in the history
    } cases[] = {
        {"a new name", typed("new dir", {k::enter}), "new dir", "new dir", false},
        {"a name that exists: nothing made, the cursor on it", typed("zdir", {k::enter}), "zdir",
         "zdir", false},
        {"Esc after typing", typed("new dir", {k::esc}), nullptr, "..", false},
        {"an empty name", {k::enter}, nullptr, "..", false},
        {"a path: not a name of this directory", typed("pub/deeper", {k::enter}), nullptr, "..",
         true},
        {"..", typed("..", {k::enter}), nullptr, "..", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Away from the first entry, so that finding the cursor on ".." afterwards shows that it
        // was moved there by the reread.
        put_cursor("c.txt");
        arrive();
        platform::fill_screen(Cell{'#', 0x4F});
        platform::push_keys(c.keys);
        dispatch_key(k::f7);
        EXPECT_EQ(platform::queued_keys(), 0u);
        if (c.made != nullptr) {
            EXPECT_TRUE(fs::is_directory(*local_ / c.made));
        }
        // "new dir" may exist only in the row that expects it; after Esc the typed text must have
        // made nothing.
        EXPECT_FALSE(fs::exists(*local_ / "new dir") && c.made == nullptr);
        EXPECT_FALSE(fs::exists(*local_ / "pub/deeper"));
        EXPECT_TRUE(listed("arrived.dat")); // read again in every case
        EXPECT_EQ(cursor(), index_of(c.cursor));
        EXPECT_TRUE(panel_drawn());
        // The cursor line shows in the pointer colour of a directory.
        EXPECT_EQ(platform::screen_attr(row_of(c.cursor), 60), 0x31);
        // Only the path and ".." leave a notice. An empty entry is expected to end quietly,
        // although the name check itself refuses an empty name.
        EXPECT_EQ(history_has("[-]Refused as a local file name"), c.refused);
    }
}

TEST_F(LocalPanel, MkdirBeyondTheFirstPageShowsTheNewDirectoryOnTheLastRow) {
    add_numbered("d%02d", 30, true);
    // Run again so that the panel lists the 30 directories just added.
    SetUp();
    platform::push_keys(typed("d99", {k::enter}));
    dispatch_key(k::f7);
    ASSERT_EQ(cursor(), index_of("d99"));
    // The list takes screen rows 2 to 22. The new name sorts last among the directories, beyond
    // the first page, and the list scrolls just far enough to show it on the bottom row.
    EXPECT_EQ(row_of("d99"), 22);
    EXPECT_EQ(platform::screen_attr(22, 60), 0x31);
}

// --- Directories and the drive

TEST_F(LocalPanel, DirectoryRowsMoveAndPlaceTheCursor) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> steps; // cursor entry (or null), key
        const char* dir;    // local_dir afterwards below the test's directory; null: the root
        const char* cursor; // the cursor entry afterwards
    } cases[] = {
        {"Enter goes into a directory, onto its first entry", {{"pub", k::enter}}, "/pub", ".."},
        {"Ctrl-PgDn too", {{"pub", k::ctrl_pgdn}}, "/pub", ".."},
        {"Enter on a file does nothing", {{"a.txt", k::enter}}, "", "a.txt"},
        {"Ctrl-PgDn on a file does nothing", {{"a.txt", k::ctrl_pgdn}}, "", "a.txt"},
        {"go-up lands on the directory left",
         {{"pub", k::enter}, {nullptr, k::ctrl_pgup}},
         "",
         "pub"},
        {"Enter on .. goes up and lands on the directory left",
         {{"pub", k::enter}, {"..", k::enter}},
         "",
         "pub"},
        {"go-root", {{"a.txt", k::ctrl_backslash}}, nullptr, nullptr},
        {"go-up in the root stays there",
         {{"a.txt", k::ctrl_backslash}, {nullptr, k::ctrl_pgup}},
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Worked out before any key is pressed, while local_dir still names the test's own
        // directory. local_dir has no leading slash, so the root is the empty string and the
        // comparisons below add the slash themselves.
        const std::string dir = c.dir != nullptr ? std::string(local_dir) + c.dir : "";
        for (const auto& [entry, key] : c.steps) {
            // A null entry means that the key is pressed wherever the step before left the cursor.
            if (entry != nullptr) put_cursor(entry);
            dispatch_key(key);
        }
        EXPECT_EQ(std::string(local_dir), dir);
        // The working directory of the process must move along with local_dir.
        EXPECT_EQ(fs::current_path().string(), "/" + dir);
        // Two more characters than dir: the slash before it and the blank after it. In the root
        // this is "/ ".
        EXPECT_EQ(info_line().substr(0, dir.size() + 2), "/" + dir + " ");
        EXPECT_EQ(cursor(), c.cursor != nullptr ? index_of(c.cursor) : 0);
        EXPECT_EQ(top(), 0);
        EXPECT_TRUE(panel_drawn());
    }
}

TEST_F(LocalPanel, ChangeDriveAndRereadReadTheListAgain) {
    struct Case {
        int key;
        std::vector<int> keys;
    } cases[] = {{k::f2, {k::enter}}, {k::f2, {k::esc}}, {k::f2, {'c'}}, {k::ctrl_r, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetUp();
        const std::string dir = local_dir;
        // The mark and the cursor on c.txt are there to be lost: no marks and cursor 0 afterwards
        // show a list built afresh. Esc in the drive window rereads just as Enter does.
        mark({"a.txt"});
        put_cursor("c.txt");
        arrive();
        platform::push_keys(c.keys);
        dispatch_key(c.key);
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_TRUE(listed("arrived.dat"));
        EXPECT_TRUE(marked().empty());
        EXPECT_EQ(cursor(), 0);
        EXPECT_EQ(std::string(local_dir), dir);
        EXPECT_EQ(local_disk, 3);
        EXPECT_TRUE(panel_drawn());
        EXPECT_FALSE(screen_shows("Choose drive"));
    }
}

TEST_F(LocalPanel, MovementKeysMoveTheCursorAndPage) {
    add_numbered("f%02d", 30, false);
    SetUp(); // 37 entries on 21 rows, a page of 20
    // The cursor and the top entry are followed from step to step. The first PgDn goes from 0 to
    // 20 with top 1; the second would reach 40, is held at the last entry 36, and gives top 17, so
    // both leave the cursor 19 rows below the top. PgUp goes back 20 to 16 and puts that entry on
    // the top row.
    struct Step {
        int key;
        int cursor;
        int top;
    } steps[] = {{k::down, 1, 0},   {k::up, 0, 0},    {k::up, 0, 0},     {k::pgdn, 20, 1},
                 {k::pgdn, 36, 17}, {k::end, 36, 17}, {k::pgup, 16, 16}, {k::home, 0, 0}};
    for (const Step& s : steps) {
        dispatch_key(s.key);
        EXPECT_EQ(cursor(), s.cursor) << s.key;
        EXPECT_EQ(top(), s.top) << s.key;
        // The list starts on screen row 2, so cursor 36 with top 17 is row 21. The first three
        // entries are directories and have the directory pointer colour; the rest are files.
        EXPECT_EQ(platform::screen_attr(2 + s.cursor - s.top, 60), s.cursor < 3 ? 0x31 : 0x30);
    }
}

TEST_F(LocalPanel, ContextHelpIsTheLocalTopicAndEscGivesThePanelBack) {
    const std::vector<Cell> panel = screen_cells();
    EXPECT_THROW(dispatch_key(k::f1), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows(" This is local directory."));
    EXPECT_TRUE(screen_shows(" Shift-F5   - upload file under cursor or marked files (if any)"));
    // The throw left the help on the screen, so the panel is shown again before the second try.
    // There Esc closes the help, and the screen must equal the cells saved at the start.
    show(mode_local);
    platform::push_keys({k::esc});
    dispatch_key(k::f1);
    EXPECT_TRUE(screen_cells() == panel);
}

} // namespace
