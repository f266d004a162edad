// File viewing: the text split into the viewer's lines, the remote file fetched into memory
// with its end-of-file marker, the remote file downloaded for the external viewer (only the
// view's own copy removed), and the local views with the big-file question.
#include "client/view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/control.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"

// A refused block is what the test asks for: under the sanitizers too, calloc says so
// instead of ending the program.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    // The sanitizer runtime finds this hook by its exact unmangled name at startup, hence extern
    // "C". Without the setting an oversized allocation would end the process instead of returning
    // null.
    return "allocator_may_return_null=1";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() {
    return "allocator_may_return_null=1";
}
#endif

namespace {

using ftptest::ClientTest;
using ftptest::FileSite;
using ftptest::Peer;
using ftptest::Server;

// The marker line as the viewer shows it (its trailing blank is one more blank cell).
const std::string marker = " =========== END OF FILE ===========";

// What the line viewer shows: its title, the line count of its status, and its text rows
// (trailing blanks cut) up to the last that holds anything.
struct Shown {
    std::string title;
    // Stays -1 when the status holds no slash, so a missing status can't pass for the count 0 of
    // an empty text.
    int count = -1;
    std::vector<std::string> lines;
};

Shown viewer_screen() {
    Shown s;
    // Row 0 is shared: the title is read from its first 50 columns, the status from column 50 on.
    s.title = platform::screen_text(0, 0, 50);
    while (!s.title.empty() && s.title.back() == ' ') s.title.pop_back();
    std::string status = platform::screen_text(0, 50);
    size_t slash = status.find('/');
    // The total is the number after the first slash; stoi stops at the first character that is no
    // digit and throws if there is no number at all.
    if (slash != std::string::npos) s.count = std::stoi(status.substr(slash + 1));
    // Text starts on row 1. Empty lines at the end of the text look the same as unused rows and
    // are cut below, so only count can tell them apart.
    for (int r = 1; r < screen_rows; ++r) {
        std::string row = platform::screen_text(r);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        s.lines.push_back(row);
    }
    while (!s.lines.empty() && s.lines.back().empty()) s.lines.pop_back();
    return s;
}

// Each test runs with here as the process's current directory, because local files are named
// relative to it. A test puts a listing in place, queues keys or leaves the queue empty, runs a
// view, and then checks the screen, the files on disk or the lines the server received.
class Views : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        // Saved once only: some tests call SetUp again for each case, and by then the current
        // directory is already here, which would overwrite the real starting point.
        if (start_dir[0] == '\0') {
            ASSERT_EQ(getcwd(start_dir, sizeof start_dir), start_dir);
        }
        ASSERT_EQ(chdir(here.path().c_str()), 0);
    }
    void TearDown() override {
        ClientTest::TearDown();
        // The current directory belongs to the whole process, so it is put back for whatever test
        // runs next.
        ASSERT_EQ(chdir(start_dir), 0);
    }
    // Logs in and lists the site's files (with their own sizes unless sizes says otherwise)
    // as the current remote directory, the cursor on name.
    void connect(Server& server, const FileSite& site, const std::string& name,
                 long long listed = -1) {
        // A failing ASSERT leaves only this helper; the test that called connect still goes on.
        ASSERT_EQ(login(server), 2);
        std::string text;
        for (const auto& [n, content] : site.files) {
            // The listed size replaces the real one for the named file alone, so a test can make
            // the listing disagree with what the server then sends.
            long long size =
                n == name && listed >= 0 ? listed : static_cast<long long>(content.size());
            char line[512];
            std::snprintf(line, sizeof line, "-rw-r--r--   1 u  g  %lld Jan  5 12:30 %s\r\n", size,
                          n.c_str());
            text += line;
        }
        // The parser gets a writable copy ended by a NUL, not the string itself.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        ParseUnixListing(buffer.data(), -1, "/pub");
        remote_dir* dir = current_remote();
        std::snprintf(dir->path, remote_path_size, "/pub");
        // The cursor is looked up by name, so it does not depend on the order of the parsed
        // entries. An empty name matches no file and leaves the cursor as it was.
        for (int32_t i = 0; i < dir->count; ++i)
            if (name == dir->entries[i].name) dir->cursor = i;
    }
    std::vector<std::string> finish(Server& server) {
        // The client's end closes first, then the server is finished, and the received lines are
        // read last, when no more can arrive.
        drop_control_connection();
        server.finish();
        return server.lines();
    }
    // The local list of the current directory, the cursor on name.
    static void local_cursor_on(const std::string& name) {
        // Sort mode and direction are globals that another test may have changed, so they are set
        // before the list is built.
        local_sort_mode = sort_by_name;
        local_sort_direction = 1;
        build_local_filelist(nullptr);
        for (int32_t i = 0; i < local_count; ++i)
            if (name == local_files[i].name) local_cursor = i;
    }
    // A stand-in external viewer: it records the name it got and what the file held.
    std::string viewer_script() {
        // The script and its two output files stay out of here, so they never mix with the files a
        // view lists, creates or removes.
        const std::string script = elsewhere / "viewer.sh";
        // The quotes around $1 keep blanks and shell characters in the name intact, printf adds no
        // line end so the recorded name compares exactly, and the -- keeps cat from reading a
        // leading dash as an option.
        EXPECT_TRUE(unit::write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" +
                                                 (elsewhere / "name") + "'\ncat -- \"$1\" > '" +
                                                 (elsewhere / "seen") + "'\n"));
        chmod(script.c_str(), 0700);
        return script;
    }

    unit::TempDir here{"zelk-view"};
    unit::TempDir elsewhere{"zelk-view-tools"};
    // Empty means not saved yet; SetUp tests the first character.
    char start_dir[4096] = "";
};

// --- The text splitter, through the viewer.

struct SplitCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
};

TEST_F(Views, TheTextSplitsAtLfAndCrLf) {
    // A line end closes a line and does not open another: "one\r\ntwo\r\n" is two lines, not
    // three, while "\r\n" alone is one empty line and empty text is none.
    const SplitCase cases[] = {
        {"CR LF ends", "one\r\ntwo\r\n", {"one", "two"}},
        {"LF ends, no final end", "one\nlast", {"one", "last"}},
        {"a first empty line", "\nsecond\n", {"", "second"}},
        {"CR LF alone", "\r\n", {""}},
        {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
        {"tabs stay", "x\ty\n", {"x\ty"}},
        {"empty lines between", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"empty text", "", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back('\0');
        // With no key queued the viewer draws and then throws when it asks for one. That leaves
        // its screen in place to be read.
        EXPECT_THROW(browse_buffer(text.data(), "title.txt"), platform::NoMoreKeys);
        Shown s = viewer_screen();
        EXPECT_EQ(s.title, "title.txt");
        EXPECT_EQ(s.count, static_cast<int>(c.lines.size()));
        // viewer_screen cuts empty lines at the end, so the expectation is cut too. For "\r\n"
        // both lists are empty, and the count of 1 checked above is what proves the line exists.
        std::vector<std::string> want = c.lines;
        while (!want.empty() && want.back().empty()) want.pop_back();
        EXPECT_EQ(s.lines, want);
    }
}

// --- The internal remote view.

struct RemoteViewCase {
    const char* what;
    std::string content;
    long long listed; // -1: the content's size
    std::vector<std::string> lines;
};

TEST_F(Views, ARemoteFileShowsWithTheEndOfFileMarker) {
    // The marker starts on a new line of its own: after "last" it is the next row, while after
    // "second\r\n" an empty row comes between. A long line is not wrapped, so of the 1034 bytes in
    // the last case one row of 80 shows.
    const RemoteViewCase cases[] = {
        {"CR LF text", "first\r\nsecond\r\n", -1, {"first", "second", "", marker}},
        {"no final line end", "first\r\nlast", -1, {"first", "last", marker}},
        {"a first empty line", "\nsecond\n", -1, {"", "second", "", marker}},
        {"a NUL ends what is shown", std::string("abc\0def\n", 8), -1, {"abc", marker}},
        // Listed as 10 bytes: 1034 arrive, the marker right behind them.
        {"grown past the buffer", std::string(3000, 'g'), 10, {std::string(80, 'g'), marker}},
    };
    for (const RemoteViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs again on top of the call gtest already made, so that a case does not start from the
        // state the one before left.
        SetUp();
        FileSite site;
        site.files["view.txt"] = c.content;
        // The handler holds site by reference, so site is declared before the server and outlives
        // it.
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site, "view.txt", c.listed);
        // Set to the type the view does not use, so the checks below can tell the type in effect
        // from the type wanted.
        transfer_type_wanted = type_ascii;
        EXPECT_THROW(ViewRemoteFile(), platform::NoMoreKeys);
        Shown s = viewer_screen();
        EXPECT_EQ(s.title, "view.txt");
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_FALSE(history_has("did not arrive whole"));
        // Fetched in binary; the user's choice is kept for the next transfer.
        EXPECT_EQ(transfer_type_current, type_binary);
        EXPECT_EQ(transfer_type_wanted, type_ascii);
        std::vector<std::string> lines = finish(server);
        auto type = std::find(lines.begin(), lines.end(), "TYPE I");
        auto retr = std::find(lines.begin(), lines.end(), "RETR view.txt");
        // Both commands must be present before their order means anything; TYPE has to come first
        // because it governs the transfer that follows.
        EXPECT_TRUE(type != lines.end() && retr != lines.end() && type < retr);
    }
}

TEST_F(Views, ARemoteViewEndsBackInThePanelAfterEsc) {
    FileSite site;
    site.files["short.txt"] = "hello\n";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, "short.txt");
    // With Esc queued the viewer closes and the view returns, where an empty queue would make it
    // throw.
    platform::push_keys({ftptest::key_esc});
    EXPECT_EQ(ViewRemoteFile(), 0);
    EXPECT_EQ(display_mode.load(), mode_remote);
    finish(server);
}

TEST_F(Views, ARefusedOrUnsentRetrEndsTheRemoteView) {
    FileSite site;
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, "");
    // Listed, but gone from the server.
    file_entry gone{};
    std::snprintf(gone.name, sizeof gone.name, "gone.txt");
    gone.size = 10;
    gone.flags = entry_file;
    remote_dir* dir = current_remote();
    // The site has no files, so the entry is put into the list by hand; the view trusts the list
    // and asks for a file the server does not have.
    dir->entries[0] = gone;
    dir->count = 1;
    dir->cursor = 0;
    EXPECT_EQ(ViewRemoteFile(), -1);
    EXPECT_EQ(display_mode.load(), mode_control);
    // A name that would smuggle a command is never sent.
    std::snprintf(dir->entries[0].name, sizeof dir->entries[0].name, "x\r\nDELE y");
    EXPECT_EQ(ViewRemoteFile(), ftp_failed);
    std::vector<std::string> lines = finish(server);
    // The server records commands line by line, so a name sent with its CR LF inside would show up
    // as a separate "DELE y".
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DELE y"), 0);
}

TEST_F(Views, AListedSizeNoMemoryHoldsIsRefusedWithoutEndingTheClient) {
    FileSite site;
    site.files["huge.iso"] = "small really";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    // 1LL << 60 is 1152921504606846976 bytes, which still fits the listed size but not memory.
    connect(server, site, "huge.iso", 1LL << 60);
    // This key answers the message about the refusal; the empty queue checked below shows that it
    // was taken.
    platform::push_keys({ftptest::key_enter});
    EXPECT_EQ(ViewRemoteFile(), -1);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_TRUE(control_connection_open());
    std::vector<std::string> lines = finish(server);
    // The refusal comes before any RETR is sent, so no transfer is left half done and the control
    // connection stays open.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "RETR huge.iso"), 0);
}

// --- The external remote view.

TEST_F(Views, TheExternalRemoteViewShowsAnAsciiCopyAndRemovesIt) {
    FileSite site;
    site.files["notes.txt"] = "one\ntwo\n"; // CR LF on the wire in ASCII type
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, "notes.txt");
    options.log_transfers = 1;
    std::snprintf(options.log_transfers_name, sizeof options.log_transfers_name, "%s",
                  (elsewhere / "zelk.fls").c_str());
    std::snprintf(options.text_viewer, sizeof options.text_viewer, "%s", viewer_script().c_str());
    // Binary is wanted while the view transfers in ASCII: TYPE A must reach the server and the
    // wanted type must come back unchanged.
    transfer_type_wanted = type_binary;

    EXPECT_EQ(view_remote_external(), 0);
    // The CR LF of the wire has become plain LF again in the local copy.
    EXPECT_EQ(unit::read_file(elsewhere / "seen"), "one\ntwo\n");
    EXPECT_EQ(unit::read_file(elsewhere / "name"), "notes.txt");
    EXPECT_FALSE(unit::path_exists(here / "notes.txt"));
    EXPECT_EQ(transfer_type_wanted, type_binary);
    // The transfer is still written to the log file, although the history shows no "Transfer done"
    // line for it.
    EXPECT_NE(unit::read_file(elsewhere / "zelk.fls").find(" - 127.0.0.1:/pub/notes.txt"),
              std::string::npos);
    EXPECT_FALSE(history_has("[-]Transfer done"));
    std::vector<std::string> lines = finish(server);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TYPE A"), lines.end());
}

TEST_F(Views, TheExternalRemoteViewKeepsAFileThatWasThere) {
    FileSite site;
    site.files["mine.txt"] = "the server's\n";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, "mine.txt");
    std::snprintf(options.text_viewer, sizeof options.text_viewer, "%s", viewer_script().c_str());
    ASSERT_TRUE(unit::write_file("mine.txt", "my own\n"));
    platform::push_keys({ftptest::key_esc}); // the existing-file question
    EXPECT_EQ(view_remote_external(), 0);
    EXPECT_EQ(unit::read_file(elsewhere / "seen"), "my own\n"); // the viewer shows the local file
    // The file was there before the view, so it is neither overwritten nor removed afterwards.
    EXPECT_EQ(unit::read_file("mine.txt"), "my own\n");
    finish(server);
}

TEST_F(Views, NamesReachTheExternalViewerUnchanged) {
    struct Case {
        const char* name;
        // The name as the script gets it in $1. It differs only for a leading dash, where "./" in
        // front keeps a viewer from taking the name for an option.
        const char* arrives;
    } cases[] = {
        {"-rf.txt", "./-rf.txt"},
        {"$(touch pwned).txt", "$(touch pwned).txt"},
        {"a b;c'd\".txt", "a b;c'd\".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FileSite site;
        site.files[c.name] = "content\n";
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site, c.name);
        std::snprintf(options.text_viewer, sizeof options.text_viewer, "%s",
                      viewer_script().c_str());
        EXPECT_EQ(view_remote_external(), 0);
        EXPECT_EQ(unit::read_file(elsewhere / "name"), c.arrives);
        EXPECT_EQ(unit::read_file(elsewhere / "seen"), "content\n");
        finish(server);
        // Had a shell expanded the name, touch would have left this file in its current directory;
        // the tools directory is checked as well.
        EXPECT_FALSE(unit::path_exists(here / "pwned"));
        EXPECT_FALSE(unit::path_exists(elsewhere / "pwned"));
    }
}

TEST_F(Views, ARefusedNameStartsNoViewer) {
    FileSite site;
    site.files["../outside.txt"] = "no\n";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, "../outside.txt");
    std::snprintf(options.text_viewer, sizeof options.text_viewer, "%s", viewer_script().c_str());
    // The result is 0 here too, so the missing name file is what proves that no viewer ran.
    EXPECT_EQ(view_remote_external(), 0);
    EXPECT_FALSE(unit::path_exists(elsewhere / "name"));
    EXPECT_TRUE(history_has("[-]Refused as a local file name: '../outside.txt'"));
    finish(server);
}

// --- The local views.

TEST_F(Views, ALocalFileAboveHalfAMegabyteAsksFirst) {
    // With the line end this is exactly 512000 bytes, the largest size that opens without a
    // question; the next file is one byte more, 512001.
    ASSERT_TRUE(unit::write_file("exact.txt", std::string(511999, 'e') + "\n"));
    ASSERT_TRUE(unit::write_file("over.txt", std::string(512000, 'o') + "\n"));
    local_cursor_on("exact.txt");
    EXPECT_THROW(view_local_internal(), platform::NoMoreKeys); // the viewer, no question
    EXPECT_EQ(viewer_screen().title, "exact.txt");
    EXPECT_EQ(viewer_screen().count, 1);

    local_cursor_on("over.txt");
    // The exception is the same as for the open viewer, so the text on the screen has to show that
    // the question was waiting.
    EXPECT_THROW(view_local_internal(), platform::NoMoreKeys); // the question
    EXPECT_TRUE(unit::screen_shows(" The file 'over.txt' is big -- 512001 bytes. "));
    EXPECT_TRUE(unit::screen_shows(" Do you still want to view it with internal viewer? "));
    platform::push_keys({'n'});
    EXPECT_EQ(view_local_internal(), -1);
    // The first key accepts the question and the second closes the viewer, which gives 0 where
    // declining gave -1.
    platform::push_keys({'y', ftptest::key_esc});
    EXPECT_EQ(view_local_internal(), 0);
}

TEST_F(Views, ALocalFileShowsWithoutAMarker) {
    const SplitCase cases[] = {
        {"last line without LF", "one\ntwo", {"one", "two"}},
        {"empty file", "", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(unit::write_file("local.txt", c.text));
        // The list is rebuilt for each case, because the same file name now has another size, 7
        // bytes and then 0.
        local_cursor_on("local.txt");
        EXPECT_THROW(view_local_internal(), platform::NoMoreKeys);
        Shown s = viewer_screen();
        EXPECT_EQ(s.count, static_cast<int>(c.lines.size()));
        EXPECT_EQ(s.lines, c.lines);
    }
    local_cursor_on("local.txt");
    // Removed after listing, so the list still names a file that can no longer be opened.
    std::remove("local.txt");
    EXPECT_EQ(view_local_internal(), -1); // gone since it was listed
}

TEST_F(Views, TheLocalExternalViewGetsTheNameUnchanged) {
    ASSERT_TRUE(unit::write_file("-n.txt", "text\n"));
    local_cursor_on("-n.txt");
    std::snprintf(options.text_viewer, sizeof options.text_viewer, "%s", viewer_script().c_str());
    EXPECT_EQ(view_local_external(), 0);
    EXPECT_EQ(unit::read_file(elsewhere / "name"), "./-n.txt");
    EXPECT_EQ(unit::read_file(elsewhere / "seen"), "text\n");
    // The local view works on the user's own file, not on a copy, so it must still be there
    // afterwards.
    EXPECT_TRUE(unit::path_exists(here / "-n.txt"));
}

} // namespace
