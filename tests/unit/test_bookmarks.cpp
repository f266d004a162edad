// The bookmarks: the line split, the table read from the file with its limits, appending a
// place, the window as the user sees it (golden screens), every key of the window, the
// choice that fills the login fields, the rewrite, and files that must not be used.
#include "client/bookmarks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "client/dir_cache.h"
#include "client/dispatch.h"
#include "client/history.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "ftp_test_server.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/data_files.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/debuglog.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

namespace {

using unit::screen_shows;

// A key the window has no action for; the movement test sends it and expects the cursor and the
// top line to stay where they are.
constexpr int k_f2 = 316;
// SetUp lays these two attributes over the distinct colours of default_options, so that a cell of
// the cursor line can be told from a cell of the frame's inside by its attribute.
constexpr uint8_t background_attr = 0x70;
constexpr uint8_t pointer_attr = 0x30;

// A file that cannot be opened gives "", the same as an empty one, so tests that care about the
// difference check the file's existence separately.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream closes when the function returns, so the client's own open
// that follows finds the text complete. A failed write is not reported here.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Goes through unsigned char so that a byte above 0x7F becomes a positive key code. The tests also
// write Tab as \t and Enter as \r inside text: "\rs3cret\r\r" chooses a line, enters the password
// and accepts the directory.
std::vector<int> typed(const std::string& text, std::vector<int> after = {}) {
    std::vector<int> keys;
    for (unsigned char c : text) keys.push_back(c);
    keys.insert(keys.end(), after.begin(), after.end());
    return keys;
}

// Copies the lines into strings, so the result can be compared even after the table has been
// changed or freed.
std::vector<std::string> table() {
    std::vector<std::string> out;
    for (int i = 0; i < bookmark_count; ++i) out.emplace_back(bookmark_lines[i]);
    return out;
}

// n bookmark lines "* host<i> : /dir<i>".
std::string numbered(int n, int from = 0) {
    std::string text;
    for (int i = from; i < from + n; ++i)
        text += "* host" + std::to_string(i) + " : /dir" + std::to_string(i) + "\n";
    return text;
}

// A fresh client on the memory console, the bookmarks file in a directory of the test's own.
class Bookmarks : public ::testing::Test {
  protected:
    // The order matters: default_options zeroes the whole options record, so the colours, the
    // anonymous login and the file name must be set after it or they would be lost.
    void SetUp() override {
        unit::open_console();
        unit::default_options();
        options.colour_attrs[clr_bookmark_background] = background_attr;
        options.colour_attrs[clr_bookmark_pointer] = pointer_attr;
        // The name that a bookmark stores as "*", and the password that choosing such a line fills
        // in without asking.
        copy_text(options.anonymous_name, sizeof options.anonymous_name, "anonymous");
        copy_text(options.anonymous_password, sizeof options.anonymous_password,
                  "guest@example.org");
        unit::fresh_session();
        // The login fields are buffers outside the options record, so default_options does not
        // empty them.
        for (char* f : {login_host, login_user, login_password, login_account, login_directory})
            f[0] = '\0';
        use_file(file);
    }
    // A test that runs out of keys leaves the window by an exception with the table still loaded,
    // so the table is freed here. The log is closed before the dir member goes and takes the log
    // file's directory with it.
    void TearDown() override {
        set_base_redraw(nullptr);
        free_bookmarks();
        close_debug_log();
        options.debug = 0;
    }

    // The option bookmarks-file names path.
    static void use_file(const std::string& path) {
        copy_text(options.bookmarks_file, sizeof options.bookmarks_file, path);
    }
    // The table read from a file holding text (asserting that it loads).
    void load(const std::string& text) {
        // No key is queued, so a file that brings up a box ends in NoMoreKeys instead of a quiet
        // failure. The assertion below returns from this helper only; the calling test goes on
        // after a failed load.
        write_file(file, text);
        ASSERT_EQ(load_bookmarks(), 0);
    }
    // Runs the window until the scripted keys run out; the screen then shows it.
    static void window_after(const std::vector<int>& keys) {
        // The window reads the queued keys and throws when it asks for one more, which leaves its
        // last picture on the memory console. The table stays loaded, so tests that open the
        // window a second time call free_bookmarks first.
        platform::push_keys(keys);
        EXPECT_THROW(select_bookmark(), platform::NoMoreKeys);
    }
    // The current remote directory is path (as after a listing of it).
    static void remote_at(const char* path) {
        // The listing is an empty writable buffer: a saved place needs the directory's path and
        // none of its entries. The path is then copied in explicitly, so it is exactly the
        // argument whatever the parse made of it.
        char listing[] = "";
        ParseUnixListing(listing, -1, path);
        copy_text(current_remote()->path, remote_path_size, path);
    }

    // Must stay declared before file, whose initializer uses it: members are built in the order of
    // their declaration.
    unit::TempDir dir{"zelk-bookmarks"};
    std::string file = dir / "zelk.mrk";
};

// --- the line split

TEST(BookmarkLine, SplitTable) {
    // The three expected fields have defaults, so a row for a refused line can stop after false.
    struct Case {
        const char* line;
        bool ok;
        const char* login = "";
        const char* host = "";
        const char* directory = "";
    } cases[] = {
        {"* ftp.example.org : /pub", true, "*", "ftp.example.org", "/pub"},
        {"alice host : /my dir/with blanks", true, "alice", "host", "/my dir/with blanks"},
        {"alice host :     /pub", true, "alice", "host", "/pub"},       // leading blanks skipped
        {"alice host : /a :b : c", true, "alice", "host", "/a :b : c"}, // " :" inside it
        {"alice host :/x", true, "alice", "host", "/x"},
        {"alice host : ", true, "alice", "host", ""},
        {"alice host :", true, "alice", "host", ""},
        {"alice  host : /x", true, "alice", " host", "/x"}, // the host starts after one blank
        {"alice :/x", false},     // the first blank is the one of " :": no host
        {"alice host", false},    // no " :"
        {"alice:host:/x", false}, // no blank
        {"host : /x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        bookmark_fields f;
        // The login ends at the first blank and the host at the first " :" after it. In "alice
        // host : /a :b : c" the blank is at index 5 and the " :" at index 10, so the later " :b"
        // and " : c" stay in the directory. In "alice  host : /x" the second blank belongs to the
        // host.
        ASSERT_EQ(split_bookmark_line(c.line, &f), c.ok) << c.line;
        // For a refused line the result alone is checked, not what the fields hold.
        if (!c.ok) continue;
        EXPECT_EQ(f.login, c.login) << c.line;
        EXPECT_EQ(f.host, c.host) << c.line;
        EXPECT_EQ(f.directory, c.directory) << c.line;
    }
}

// --- the table read from the file, and the file's text written back

TEST_F(Bookmarks, TableTakesOnlyUsableLinesAndWritesBackEverything) {
    // The head "* h : /" has 7 characters, so the padding brings the line to exactly
    // bookmark_line_length, the longest that is taken. One more character makes too_long, the
    // shortest that is refused.
    const std::string longest = "* h : /" + std::string(bookmark_line_length - 7, 'x');
    const std::string too_long = longest + "y";
    const std::string huge = "* h : /" + std::string(100 * 1024, 'z');
    // The expected text can differ from the file in two ways: lines that are no bookmarks and
    // stand after the first bookmark move behind the whole table, and a last line without its line
    // end gains one. Lines before the first bookmark keep their place.
    struct Case {
        const char* what;
        // A std::string and not a char pointer, because one row holds a NUL in the middle. That
        // row gives its length, 11 + 9 = 20 bytes, since a plain literal would be cut at the NUL.
        std::string file;
        std::vector<std::string> lines;
        std::string written; // the unchanged table's file text
    } cases[] = {
        {"plain", "* a : /x\nbob b : /y\n", {"* a : /x", "bob b : /y"}, "* a : /x\nbob b : /y\n"},
        {"ignored lines stay in place",
         "# my sites\n\nno colon here\n* a : /x\n",
         {"* a : /x"},
         "# my sites\n\nno colon here\n* a : /x\n"},
        {"lines between bookmarks follow the table",
         "* a : /x\n# comment\n* b : /y\n",
         {"* a : /x", "* b : /y"},
         "* a : /x\n* b : /y\n# comment\n"},
        {"CR LF: the CR is dropped, and written back",
         "* a : /x\r\n* b : /y\r\n",
         {"* a : /x", "* b : /y"},
         "* a : /x\r\n* b : /y\r\n"},
        {"a last line without its line end", "* a : /x", {"* a : /x"}, "* a : /x\n"},
        {"a NUL makes a line no bookmark",
         std::string("* a : /x\0y\n* b : /y\n", 20),
         {"* b : /y"},
         std::string("* a : /x\0y\n* b : /y\n", 20)},
        {"1023 characters are a line, 1024 are not",
         longest + "\n" + too_long + "\n",
         {longest},
         longest + "\n" + too_long + "\n"},
        {"a line of 100 KB is kept whole, not in pieces",
         huge + "\n* b : /y\n",
         {"* b : /y"},
         huge + "\n* b : /y\n"},
        {"control bytes are text",
         "* \x1b[2J : /\x07\n",
         {"* \x1b[2J : /\x07"},
         "* \x1b[2J : /\x07\n"},
        {"a CR left inside a line makes it no bookmark",
         "* a : /x\r\r\n* b : /\ry\n* c : /z\n",
         {"* c : /z"},
         "* a : /x\r\r\n* b : /\ry\n* c : /z\n"},
    };
    for (const Case& c : cases) {
        // Loads over the table of the row before, so the checks below also show that nothing of an
        // earlier file stays behind.
        load(c.file);
        EXPECT_EQ(table(), c.lines) << c.what;
        EXPECT_EQ(bookmark_file_text(), c.written) << c.what;
        // Each stored line takes its length and a NUL.
        size_t used = 0;
        // For the row "plain" this is (8 + 1) + (10 + 1) = 20 bytes. Lines set aside must not take
        // room in the block, so they are not counted.
        for (const std::string& l : c.lines) used += l.size() + 1;
        EXPECT_EQ(static_cast<size_t>(bookmark_fill - bookmark_text), used) << c.what;
    }
}

// The two limits are reached separately. The first 512 numbered lines take 10 * 16 + 90 * 18 + 412
// * 20 = 10,020 bytes with their NULs, far below the block's size, while the long lines fill the
// block when the count is only 64.
TEST_F(Bookmarks, TableLimitsSetTheRestAsideUnchanged) {
    // The row that fills the block must stay the last one: the checks after the loop work on the
    // table it leaves.
    struct Case {
        const char* what;
        std::string file;
        int count;
    } cases[] = {
        {"512 lines", numbered(600), 512},
        // 64 lines of 1023 characters fill the block exactly; the 65th does not fit.
        {"65,536 bytes",
         [] {
             std::string text;
             for (int i = 0; i < 70; ++i) {
                 // The head grows with the number and the padding shrinks with it: "* h0 : /" has
                 // 8 characters and gets 1015, "* h10 : /" has 9 and gets 1014. Each line thus has
                 // 1023 characters and takes 1024 bytes with its NUL.
                 std::string head = "* h" + std::to_string(i) + " : /";
                 text += head + std::string(bookmark_line_length - head.size(), 'd') + "\n";
             }
             return text;
         }(),
         64},
    };
    for (const Case& c : cases) {
        load(c.file);
        EXPECT_EQ(bookmark_count, c.count) << c.what;
        EXPECT_LE(bookmark_fill - bookmark_text, bookmark_text_size) << c.what;
        // Nothing of the file is lost when the shown part is written back.
        EXPECT_EQ(bookmark_file_text(), c.file) << c.what;
    }
    // A full block takes no new line: what the form gives is dropped.
    EXPECT_EQ(bookmark_fill - bookmark_text, bookmark_text_size);
    // The count is 64 here, well below the line limit, so the form does open and reads its keys:
    // Tab past the login, the host, Enter. The line is dropped after that for want of room in the
    // block, and the list must not count as changed.
    int before = bookmark_count;
    platform::push_keys(typed("\th", {key_enter}));
    bookmark_key(key_insert);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_EQ(bookmark_count, before);
    EXPECT_EQ(bookmark_modified, 0);
}

// Each file is loaded twice. Without a key the box throws and stays on the screen to be read; with
// Enter queued the box closes and select_bookmark must come back with 0.
TEST_F(Bookmarks, FilesWithoutBookmarksAreToldAndGiveNothing) {
    struct Case {
        const char* what;
        const char* text; // null: no file
        const char* message;
    } cases[] = {
        {"no file", nullptr, "  No bookmarks found "},
        {"empty", "", "  Bookmark list is empty "},
        {"no usable line", "just text\n\n", "  Bookmark list is empty "},
    };
    for (const Case& c : cases) {
        // The row without a file needs the name to be free, and a file of an earlier run of the
        // loop must not stand in for it.
        std::filesystem::remove(file);
        if (c.text != nullptr) write_file(file, c.text);
        EXPECT_THROW(load_bookmarks(), platform::NoMoreKeys) << c.what;
        EXPECT_TRUE(screen_shows(c.message)) << c.what;
        free_bookmarks();
        platform::push_keys({key_enter});
        // A value that must survive: a list with nothing to choose may not touch the login fields.
        std::snprintf(login_host, sizeof login_host, "old.example.org");
        EXPECT_EQ(select_bookmark(), 0) << c.what;
        EXPECT_STREQ(login_host, "old.example.org") << c.what;
        EXPECT_EQ(bookmark_text, nullptr);
        // Enter was taken by the message box, and no window opened to ask for a further key.
        EXPECT_EQ(platform::queued_keys(), 0u);
    }
}

// --- files that must not be used: an error box, nothing written, the client goes on

struct BadFile {
    // One kind of file that the client must refuse. make creates it at path; target is an ordinary
    // bookmarks file for a link to point to; reason is the part of the box's text that tells the
    // kinds apart.
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. They return void,
    // which the ASSERT macros need.
    void (*make)(const std::string& path, const std::string& target);
    const char* reason;
};

const BadFile bad_files[] = {
    {"a symbolic link",
     [](const std::string& path, const std::string& target) {
         ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
     },
     "it is a symbolic link"},
    {"a dangling symbolic link",
     [](const std::string& path, const std::string& target) {
         // The name with ".none" does not exist. The test looks for it afterwards, because an
         // append that followed the link would create it.
         ASSERT_EQ(symlink((target + ".none").c_str(), path.c_str()), 0);
     },
     "it is a symbolic link"},
    {"a FIFO",
     [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     "it is not a regular file"},
    {"a directory",
     [](const std::string& path, const std::string&) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
     "it is not a regular file"},
    {"larger than 16 MB",
     [](const std::string& path, const std::string&) {
         // The file begins with a usable bookmark, so its size alone is the ground for refusing
         // it.
         write_file(path, "* a : /x\n");
         // Stretches the file to 16 * 1,048,576 + 1 = 16,777,217 bytes, one more than the limit,
         // without writing them out.
         ASSERT_EQ(truncate(path.c_str(), (16 << 20) + 1), 0);
     },
     "it is larger than 16 MB"},
};

TEST_F(Bookmarks, FilesThatCannotBeUsedAreRefusedWithoutWaiting) {
    unit::open_console(25, 200); // the boxes show the whole path
    const std::string target = dir / "elsewhere.mrk";
    const std::string target_text = "* target : /t\n";
    for (const BadFile& b : bad_files) {
        // remove_all because the file of the round before may be a directory. For a symbolic link
        // it removes the link and leaves the target alone.
        std::filesystem::remove_all(file);
        write_file(target, target_text);
        b.make(file, target);
        // A FIFO opened for reading would wait for a writer for ever: the alarm ends the
        // test instead of hanging it.
        alarm(20);
        EXPECT_THROW(load_bookmarks(), platform::NoMoreKeys) << b.what;
        EXPECT_TRUE(screen_shows("cannot open bookmarks file [" + file + "] for reading"))
            << b.what;
        EXPECT_TRUE(screen_shows(b.reason)) << b.what;
        EXPECT_EQ(bookmark_text, nullptr);

        // A complete login, so that saving gets as far as the file and is not already refused for
        // an empty name.
        copy_text(login_user, sizeof login_user, "alice");
        copy_text(login_host, sizeof login_host, "site");
        // The appending side needs the same care as the reading side: opening a FIFO for writing
        // can wait for a reader, so this call is still under the alarm.
        EXPECT_THROW(save_bookmark(), platform::NoMoreKeys) << b.what;
        EXPECT_TRUE(screen_shows("cannot open bookmarks file [" + file + "] for appending"))
            << b.what;
        EXPECT_TRUE(screen_shows(b.reason)) << b.what;
        // Cancels the alarm, which would otherwise go off during later work in the same process.
        alarm(0);
        // Neither loading nor saving may have reached through the link: the target keeps its text,
        // and the missing target of the dangling link is still missing.
        EXPECT_EQ(read_file(target), target_text) << b.what;
        EXPECT_FALSE(std::filesystem::exists(target + ".none")) << b.what;
    }
}

// Runs the rest of a death-test statement as a user the test's files refuse: nobody when
// the tests run as root (whom permission bits do not stop), else the user itself.
void drop_privileges() {
    if (geteuid() != 0) return;
    // The user id goes last, since after giving up root the process may no longer change its
    // groups. Exit code 3 keeps a failure here apart from the codes 0, 1 and 2 of the death tests.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
}

// The two children differ in one key. With Enter the box closes and load_bookmarks returns 1 with
// no table; without it the box throws and its text can be read from the screen.
TEST_F(Bookmarks, AnUnreadableFileIsToldAndKept) {
    write_file(file, "* a : /x\n");
    chmod(file.c_str(), 0);
    // TempDir's directory is open to its owner alone. Unless others may enter it, the lowered user
    // would be stopped at the directory and the file's own mode would not be tested.
    chmod(dir.path().c_str(), 0755);
    // The statement runs in a child process, so the privileges dropped there stay dropped in the
    // child only, and the parent can go on to the second check. The result comes back as the exit
    // code.
    EXPECT_EXIT(
        {
            drop_privileges();
            platform::push_keys({key_enter});
            bool ok = load_bookmarks() == 1 && bookmark_text == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            drop_privileges();
            try {
                // Must throw, as no key is queued for the box. Coming back normally leads to exit
                // code 2, which tells a missing box from a wrong text.
                load_bookmarks();
            } catch (const platform::NoMoreKeys&) {
                std::_Exit(screen_shows("Permission denied") ? 0 : 1);
            }
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives the owner the right to read back, without which the comparison below would fail for a
    // user other than root.
    chmod(file.c_str(), 0600);
    EXPECT_EQ(read_file(file), "* a : /x\n");
}

// The rewrite needs to create a file in the bookmarks directory. With that forbidden, it must fail
// before the old file is touched.
TEST_F(Bookmarks, AFailedRewriteLeavesTheFileWhole) {
    const std::string text = numbered(3);
    write_file(file, text);
    unit::open_console(25, 200);
    chmod(file.c_str(), 0644);
    // The file may be read, but no file made beside it.
    chmod(dir.path().c_str(), geteuid() == 0 ? 0755 : 0555);
    EXPECT_EXIT(
        {
            drop_privileges();
            // Delete a line, leave, save: the rewrite is refused.
            platform::push_keys({key_delete, 'y', key_esc, 'y'});
            try {
                // Del and y remove a line, Esc leaves and y agrees to save. The error box then
                // finds no key and throws, with its text still on the screen.
                select_bookmark();
            } catch (const platform::NoMoreKeys&) {
                bool told = screen_shows("cannot open bookmarks file [") &&
                            screen_shows("for overwriting") && screen_shows("Permission denied");
                // Checked in the child as well, at the moment the box is up, so the file is known
                // to be whole before the user has answered anything.
                std::_Exit(told && read_file(file) == numbered(3) ? 0 : 1);
            }
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "");
    // Gives the write bit back, which TempDir needs to remove the file when the test ends.
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(read_file(file), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1); // no temporary file left behind
}

TEST_F(Bookmarks, ARelativeNameIsTakenFromTheStartDirectory) {
    // The working directory belongs to the process, so it is kept here and restored at the end,
    // before the directory the test moved into is removed.
    const std::string start = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Notes dir as the start directory while the process is still in it. Only then does the test
    // move to elsewhere, so a name resolved against the current directory would miss the file.
    platform::note_start_dir();
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::current_path(dir / "elsewhere");
    use_file("zelk.mrk");
    write_file(file, "* a : /x\n");
    EXPECT_EQ(load_bookmarks(), 0);
    EXPECT_EQ(table(), std::vector<std::string>{"* a : /x"});
    copy_text(login_user, sizeof login_user, "anonymous");
    copy_text(login_host, sizeof login_host, "b");
    // No remote directory has been read in this test, so the appended line ends after "* b : ".
    save_bookmark();
    EXPECT_EQ(read_file(file), "* a : /x\n* b : \n");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere/zelk.mrk"));
    std::filesystem::current_path(start);
}

// --- appending the current place

TEST_F(Bookmarks, SaveAppendsThePlaceOnce) {
    // The search for a line already there takes no account of letter case, even in the path, while
    // the anonymous name must match exactly to become "*". A line end that is added follows the
    // file: CR LF where the file has it.
    struct Case {
        const char* what;
        const char* before; // null: no file
        const char* user;
        const char* after;
    } cases[] = {
        {"a new file", nullptr, "alice", "alice ftp.example.org : /pub/dir\n"},
        {"anonymous as *", "", "anonymous", "* ftp.example.org : /pub/dir\n"},
        {"the anonymous name is matched exactly", "", "Anonymous",
         "Anonymous ftp.example.org : /pub/dir\n"},
        {"appended at the end", "* a : /x\n", "alice",
         "* a : /x\nalice ftp.example.org : /pub/dir\n"},
        {"already there", "alice ftp.example.org : /pub/dir\n", "alice",
         "alice ftp.example.org : /pub/dir\n"},
        {"already there, letter case aside", "# x\nALICE FTP.Example.ORG : /PUB/dir\n", "alice",
         "# x\nALICE FTP.Example.ORG : /PUB/dir\n"},
        {"already there in a CR LF file", "alice ftp.example.org : /pub/dir\r\n", "alice",
         "alice ftp.example.org : /pub/dir\r\n"},
        {"the file's CR LF", "* a : /x\r\n", "alice",
         "* a : /x\r\nalice ftp.example.org : /pub/dir\r\n"},
        {"already there as the last line without a line end", "alice ftp.example.org : /pub/dir",
         "alice", "alice ftp.example.org : /pub/dir"},
        {"a last line without its line end is not joined", "* a : /x", "alice",
         "* a : /x\nalice ftp.example.org : /pub/dir\n"},
    };
    remote_at("/pub/dir");
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        if (c.before != nullptr) write_file(file, c.before);
        copy_text(login_user, sizeof login_user, c.user);
        copy_text(login_host, sizeof login_host, "ftp.example.org");
        // The file is compared whole below, so a password written anywhere in it would show.
        copy_text(login_password, sizeof login_password, "pw-never-stored");
        // No keys are queued, so a message box at this point would throw and fail the test.
        save_bookmark();
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_EQ(read_file(file), c.after) << c.what;
    }
    // The saved line is read back as the place it was.
    ASSERT_EQ(load_bookmarks(), 0);
    bookmark_fields f;
    ASSERT_TRUE(split_bookmark_line(bookmark_lines[bookmark_count - 1], &f));
    EXPECT_EQ(f.login, "alice");
    EXPECT_EQ(f.host, "ftp.example.org");
    EXPECT_EQ(f.directory, "/pub/dir");
}

// Without remote_at there is no path to store. The line still ends in " : ", which the split reads
// back as an empty directory.
TEST_F(Bookmarks, SaveWithoutADirectoryReadKeepsAnEmptyOne) {
    copy_text(login_user, sizeof login_user, "alice");
    copy_text(login_host, sizeof login_host, "h");
    save_bookmark();
    EXPECT_EQ(read_file(file), "alice h : \n");
}

// A saved line must split into the same place again. With the login "john smith", the line "john
// smith h : /x" would read back as login "john" and host "smith h".
TEST_F(Bookmarks, PlacesThatWouldReadBackWrongAreRefused) {
    unit::open_console(25, 120);
    struct Case {
        // The last row passes the blank checks and fails on length alone: 5 + 1 for the login and
        // its blank, 511 for the host, 3 for " : " and 511 for the path make 1031 characters, over
        // the limit of 1023.
        std::string user, host, path;
        const char* reason;
    } cases[] = {
        {"john smith", "h", "/x", "the login name is empty or holds a blank"},
        {"", "h", "/x", "the login name is empty or holds a blank"},
        {"alice", "my host", "/x", "the host name is empty or holds a blank"},
        // The longest host and a long path pass the reader's limit.
        {"alice", std::string(511, 'h'), "/" + std::string(510, 'p'),
         "the line would be longer than 1023 characters"},
    };
    write_file(file, "* a : /x\n");
    for (const Case& c : cases) {
        copy_text(login_user, sizeof login_user, c.user);
        copy_text(login_host, sizeof login_host, c.host);
        remote_at(c.path.c_str());
        EXPECT_THROW(save_bookmark(), platform::NoMoreKeys) << c.reason;
        EXPECT_TRUE(screen_shows("This place cannot be kept as a bookmark:")) << c.reason;
        EXPECT_TRUE(screen_shows(c.reason)) << c.reason;
        // The refusal comes before any write, so the file holds what it held before the loop.
        EXPECT_EQ(read_file(file), "* a : /x\n");
    }
}

// --- the window on the screen

// The screen as a golden text: its rows as UTF-8 glyphs, then its attributes as one letter
// a cell with a legend of the letters.
std::string screen_golden() {
    // Attributes get their letters in the order they first appear, row by row from the top left,
    // so the same picture gives the same text. A colour change shows in the legend and a change of
    // place in the letter rows.
    std::string out;
    std::map<uint8_t, char> letters;
    std::string attrs;
    for (int r = 0; r < screen_rows; ++r) {
        std::string row;
        for (int c = 0; c < screen_cols; ++c) {
            platform::Cell cell = platform::screen_cell(r, c);
            // The cell holds a byte of the program's own character set. The row is gathered first
            // and converted as a whole below, so that frame glyphs and control bytes are readable
            // in the golden file.
            row += static_cast<char>(cell.ch);
            auto it = letters.find(cell.attr);
            if (it == letters.end())
                it = letters.emplace(cell.attr, static_cast<char>('a' + letters.size())).first;
            attrs += it->second;
        }
        out += platform::edition_to_utf8(row) + "\n";
        attrs += "\n";
    }
    out += "--\n" + attrs + "--\n";
    // The map is ordered by attribute, so the legend is sorted by colour value and not by letter.
    // An attribute 0x70 that was given b prints as "b=70".
    for (const auto& [attr, letter] : letters) {
        char line[16];
        std::snprintf(line, sizeof line, "%c=%02X\n", letter, attr);
        out += line;
    }
    return out;
}

// Compares the screen with tests/fixtures/screens/<name>; ZELK_UPDATE_GOLDEN=1 writes it.
void expect_golden(const std::string& name) {
    const std::string path = std::string(ZELK_SOURCE_DIR) + "/tests/fixtures/screens/" + name;
    const std::string now = screen_golden();
    // Any value of the variable counts, even an empty one. The comparison then reads back what was
    // just written, so an updating run does not test the picture. Without the variable, a missing
    // golden file reads as "" and fails.
    if (std::getenv("ZELK_UPDATE_GOLDEN") != nullptr) write_file(path, now);
    EXPECT_EQ(now, read_file(path)) << "screen differs from " << path;
}

// A file of 25 lines: plain ones, a line longer than the window is wide, and one with
// control bytes, which show as their glyphs.
std::string window_file() {
    // 2 + 1 + 1 + 21 lines. That is more than the 19 a 25-row screen shows and fewer than the 37
    // of a 43-row screen, so the two golden tests cover a list that is cut off and one that fits.
    std::string text = "* ftp.example.org : /pub\nalice files.example.net : /home/alice/docs\n";
    text += "bob wide.example.com : /" + std::string(150, 'w') + "/end\n";
    text += "* ctrl.example.org : /\x01\x1b[31m\x7f\n";
    text += numbered(21);
    return text;
}

TEST_F(Bookmarks, WindowGolden80x25) {
    // Fills the view behind the window, so the golden file also shows what the window covers and
    // what it leaves visible. It must be drawn before the window opens.
    for (int i = 0; i < 30; ++i) ControlHistoryPrintf("[-]a line of the history %d", i);
    update_screen(redraw_all);
    write_file(file, window_file());
    // Two steps down put the cursor on the line that is wider than the window, so the picture
    // shows that line cut and highlighted at once.
    window_after({key_down, key_down});
    expect_golden("bookmarks_80x25.txt");
    // 25 rows less 6 leave a page of 19; the 43-row screen gives 37 by the same sum.
    EXPECT_EQ(bookmark_page, 19);
    // The title has 19 characters, so centred on 80 columns it starts at (80 - 19) / 2 = 30,
    // rounded down. On 132 columns it starts at 56.
    EXPECT_EQ(platform::screen_text(2, 30, 19), " Current bookmarks ");
    EXPECT_EQ(platform::screen_attr(5, 6), pointer_attr);
    EXPECT_EQ(platform::screen_attr(5, 73), pointer_attr);
    EXPECT_EQ(platform::screen_attr(5, 74), background_attr); // the frame's inside
}

TEST_F(Bookmarks, WindowGolden132x43) {
    unit::open_console(43, 132);
    for (int i = 0; i < 50; ++i) ControlHistoryPrintf("[-]a line of the history %d", i);
    update_screen(redraw_all);
    write_file(file, window_file());
    // The 25 lines fit on the page of 37, so End moves the cursor to the last line without
    // scrolling.
    window_after({key_end});
    expect_golden("bookmarks_132x43.txt");
    EXPECT_EQ(bookmark_page, 37);
    EXPECT_EQ(platform::screen_text(2, 56, 19), " Current bookmarks ");
}

TEST_F(Bookmarks, AfterAResizeTheWindowIsDrawnInsideTheNewScreen) {
    unit::open_console(43, 132);
    // Lets the view under the window be drawn again at the new size; the last check of the test
    // looks for its title on row 0. TearDown takes the function out again.
    set_base_redraw(redraw_current_view);
    write_file(file, numbered(40));
    update_screen(redraw_all);
    // At the end of the list, then a smaller screen: the cursor line stays in view.
    platform::push_key(key_end);
    platform::push_resize(25, 80);
    platform::push_key(key_up);
    // Pushes nothing more: the keys were queued above one by one, because the resize has to arrive
    // between End and Up.
    window_after({});
    EXPECT_EQ(bookmark_page, 19);
    EXPECT_EQ(platform::screen_text(2, 30, 19), " Current bookmarks ");
    // The frame begins on row 2 and holds 19 lines, so its bottom edge is on row 2 + 19 + 1 = 22.
    EXPECT_EQ(platform::screen_cell(22, 4).ch, glyph_bottom_left);
    EXPECT_EQ(platform::screen_cell(22, 75).ch, glyph_bottom_right);
    // Lines 21-39 shown, the cursor on line 38 after Up.
    EXPECT_EQ(platform::screen_text(3, 6, 17), "* host21 : /dir21");
    EXPECT_EQ(platform::screen_text(21, 6, 17), "* host39 : /dir39");
    EXPECT_EQ(platform::screen_attr(20, 6), pointer_attr);
    EXPECT_EQ(platform::screen_text(0, 0, 20), " Control Connection ");
}

// --- the keys of the window

struct Move {
    // The state before the key; the two want fields below are the state after it.
    int count, page, cursor, top;
    int key;
    int want_cursor, want_top;
};

// A page step is page - 1 lines. From cursor 18 of 50, PgDn gives 36, and the top follows to 36 -
// 18 = 18. From 45 it would give 63, which is held at the last line, 49, with the top at 50 - 19 =
// 31. The top moves only as far as needed to show the cursor.
TEST_F(Bookmarks, MovementKeysFollowThePageRules) {
    const Move moves[] = {
        {50, 19, 0, 0, key_up, 0, 0},
        {50, 19, 5, 3, key_up, 4, 3},
        {50, 19, 3, 3, key_up, 2, 2},
        {50, 19, 0, 0, key_down, 1, 0},
        {50, 19, 18, 0, key_down, 19, 1},
        {50, 19, 49, 31, key_down, 49, 31},
        {50, 19, 0, 0, key_pgdn, 18, 0}, // a page keeps one line of the last in view
        {50, 19, 18, 0, key_pgdn, 36, 18},
        {50, 19, 45, 27, key_pgdn, 49, 31},
        {50, 19, 36, 18, key_pgup, 18, 18},
        {50, 19, 10, 5, key_pgup, 0, 0},
        {50, 19, 30, 20, key_home, 0, 0},
        {50, 19, 0, 0, key_end, 49, 31},
        {5, 19, 0, 0, key_end, 4, 0},
        {5, 19, 0, 0, key_pgdn, 4, 0},
        {5, 19, 4, 0, key_down, 4, 0},
        {50, 1, 0, 0, key_pgdn, 0, 0}, // a one-line page moves by nothing
        {50, 1, 0, 0, key_down, 1, 1},
        {50, 19, 7, 2, 'x', 7, 2}, // other keys do nothing
        {50, 19, 7, 2, k_f2, 7, 2},
    };
    for (const Move& m : moves) {
        load(numbered(m.count));
        // The state is set directly and bookmark_key called without a window, so page sizes such
        // as 1 can be tried that the console in use would not give.
        bookmark_page = m.page;
        bookmark_cursor = m.cursor;
        bookmark_top = m.top;
        // -2 is neither a line number nor the -1 of a cancel, so finding it unchanged shows that
        // the key did not end the window.
        bookmark_result = -2;
        bookmark_key(m.key);
        EXPECT_EQ(bookmark_cursor, m.want_cursor) << "key " << m.key << " from " << m.cursor;
        EXPECT_EQ(bookmark_top, m.want_top) << "key " << m.key << " from " << m.cursor;
        EXPECT_EQ(bookmark_result, -2);
    }
}

TEST_F(Bookmarks, EnterChoosesTheCursorLineAndEscCancels) {
    load(numbered(10));
    struct Case {
        int cursor, key, result;
    } cases[] = {{7, key_enter, 7}, {0, key_enter, 0}, {7, key_esc, -1}};
    for (const Case& c : cases) {
        bookmark_cursor = c.cursor;
        bookmark_result = -2;
        bookmark_key(c.key);
        EXPECT_EQ(bookmark_result, c.result);
    }
}

// The cursor stays at its index, which then names the following line, unless the last line went.
// In the third row cursor and top are both 2; two lines remain, so both step back to 1. An emptied
// list ends at 0 and 0.
TEST_F(Bookmarks, DeleteAsksAndRemovesTheCursorLine) {
    struct Case {
        int count, cursor, top;
        int answer;
        std::vector<std::string> left;
        int want_cursor, want_top;
    } cases[] = {
        {3, 1, 0, 'y', {"* host0 : /dir0", "* host2 : /dir2"}, 1, 0},
        {3, 1, 0, 'n', {"* host0 : /dir0", "* host1 : /dir1", "* host2 : /dir2"}, 1, 0},
        {3, 2, 2, 'y', {"* host0 : /dir0", "* host1 : /dir1"}, 1, 1},
        {1, 0, 0, 'y', {}, 0, 0},
    };
    for (const Case& c : cases) {
        load(numbered(c.count));
        // Reset by hand for each row, so that a yes in one row cannot make the next one look
        // changed.
        bookmark_modified = 0;
        bookmark_cursor = c.cursor;
        bookmark_top = c.top;
        platform::push_keys({c.answer});
        bookmark_key(key_delete);
        EXPECT_EQ(table(), c.left);
        EXPECT_EQ(bookmark_cursor, c.want_cursor);
        EXPECT_EQ(bookmark_top, c.want_top);
        EXPECT_EQ(bookmark_modified, c.answer == 'y' ? 1 : 0);
    }
}

TEST_F(Bookmarks, DeleteShowsTheLineInAWarning) {
    load(numbered(3));
    bookmark_cursor = 2;
    // With nothing queued the question throws, which leaves its box on the screen to be checked.
    platform::push_keys({});
    EXPECT_THROW(bookmark_key(key_delete), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows("  Delete bookmark  "));
    EXPECT_TRUE(screen_shows("  * host2 : /dir2 ?  "));
}

// An empty list has no line for the cursor to be on, yet the cursor and the top must stay at 0, so
// that the first inserted line lands at a valid index.
TEST_F(Bookmarks, AnEmptiedListCancelsOnEnterAndTakesAFirstLine) {
    load(numbered(2));
    platform::push_keys({'y', 'y'});
    bookmark_key(key_delete);
    bookmark_key(key_delete);
    ASSERT_EQ(bookmark_count, 0);
    for (int key : {key_up, key_down, key_pgup, key_pgdn, key_home, key_end, key_delete}) {
        bookmark_key(key); // Del asks nothing: a question would read a key and throw
        EXPECT_EQ(bookmark_cursor, 0) << key;
        EXPECT_EQ(bookmark_top, 0) << key;
    }
    bookmark_result = -2;
    bookmark_key(key_enter);
    EXPECT_EQ(bookmark_result, -1);
    // The login is left empty and becomes "*"; the second Tab reaches the directory, where Enter
    // accepts the "/" that the form offers.
    platform::push_keys(typed("\thost\t", {key_enter}));
    bookmark_key(key_insert);
    EXPECT_EQ(table(), std::vector<std::string>{"* host : /"});
    EXPECT_EQ(bookmark_cursor, 0);
}

TEST_F(Bookmarks, InsertPutsTheFormsLineBeforeTheCursor) {
    struct Case {
        const char* what;
        // In the last row the first Enter submits the form, the second closes the refusal and the
        // form comes back with its text kept. Tab and End go to the end of "my host", and five
        // backspaces take off " host", leaving "my". An empty host needs no second Enter: the form
        // simply returns.
        std::vector<int> keys;
        const char* line; // null: nothing changes
    } cases[] = {
        {"named", typed("carol\tftp.site.org\t/incoming", {key_enter}),
         "carol ftp.site.org : /incoming"},
        {"an empty login is anonymous", typed("\tftp.site.org", {key_enter}), "* ftp.site.org : /"},
        {"Esc", typed("carol\tftp.site.org", {key_esc}), nullptr},
        {"an empty host shows the form again", typed("carol", {key_enter, key_tab, 'h', key_enter}),
         "carol h : /"},
        {"an empty host and then Esc", typed("carol", {key_enter, key_esc}), nullptr},
        {"a blank in a name is refused and the form shown again",
         typed("carol\tmy host",
               {key_enter, key_enter, key_tab, key_end, key_backspace, key_backspace, key_backspace,
                key_backspace, key_backspace, key_enter}),
         "carol my : /"},
    };
    for (const Case& c : cases) {
        load(numbered(3));
        bookmark_cursor = 1;
        bookmark_modified = 0;
        platform::push_keys(c.keys);
        bookmark_key(key_insert);
        // Keys left over would mean that the form ended earlier than the row describes.
        EXPECT_EQ(platform::queued_keys(), 0u) << c.what;
        std::vector<std::string> want = {"* host0 : /dir0", "* host1 : /dir1", "* host2 : /dir2"};
        if (c.line != nullptr) want.insert(want.begin() + 1, c.line);
        EXPECT_EQ(table(), want) << c.what;
        EXPECT_EQ(bookmark_cursor, 1) << c.what;
        EXPECT_EQ(bookmark_modified, c.line != nullptr ? 1 : 0) << c.what;
    }
}

TEST_F(Bookmarks, InsertFormShowsItsThreeFields) {
    load(numbered(1));
    platform::push_keys({});
    EXPECT_THROW(bookmark_key(key_insert), platform::NoMoreKeys);
    EXPECT_TRUE(screen_shows(" Enter your login (leave blank for anonymous): "));
    EXPECT_TRUE(screen_shows(" Enter ftp server name or IP address: "));
    EXPECT_TRUE(screen_shows(" Enter directory: "));
}

// The line count is known before anything is typed, so no form opens here. A full block is
// different: whether a line fits depends on its length, so that form is shown first.
TEST_F(Bookmarks, InsertIntoAFullListDoesNothing) {
    load(numbered(bookmark_line_limit));
    bookmark_modified = 0;
    bookmark_key(key_insert); // a form would read keys and throw
    EXPECT_EQ(bookmark_count, bookmark_line_limit);
    EXPECT_EQ(bookmark_modified, 0);
}

TEST_F(Bookmarks, F1ShowsTheWindowsHelp) {
    write_file(file, numbered(3));
    // F1 opens the help over the window, and the help then waits for a key and throws.
    window_after({key_f1});
    EXPECT_TRUE(screen_shows(" Keyboard commands available in Bookmark window :"));
}

// --- the window's end: the question of a changed list, the choice

TEST_F(Bookmarks, AChangedListIsSavedOnlyWhenTheUserSaysSo) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::string after;
    } cases[] = {
        {"Yes after Esc",
         {key_delete, 'y', key_esc, 'y'},
         "# sites\n* host1 : /dir1\n* host2 : /dir2\n"},
        {"No", {key_delete, 'y', key_esc, 'n'}, "# sites\n" + numbered(3)},
        {"unchanged: no question", {key_esc}, "# sites\n" + numbered(3)},
        {"Yes after an insert",
         {key_end, key_insert, 'u', key_tab, 'h', key_enter, key_esc, 'y'},
         "# sites\n* host0 : /dir0\n* host1 : /dir1\nu h : /\n* host2 : /dir2\n"},
    };
    for (const Case& c : cases) {
        write_file(file, "# sites\n" + numbered(3));
        platform::push_keys(c.keys);
        // Esc chooses nothing, so the result is 0 whether or not the changed list was saved.
        EXPECT_EQ(select_bookmark(), 0) << c.what;
        EXPECT_EQ(platform::queued_keys(), 0u) << c.what;
        EXPECT_EQ(read_file(file), c.after) << c.what;
        EXPECT_EQ(bookmark_text, nullptr);
    }
}

TEST_F(Bookmarks, TheQuestionOfAChangedList) {
    write_file(file, numbered(3));
    // The queue ends at Esc, so the question about saving is what remains on the screen.
    window_after({key_delete, 'y', key_esc});
    EXPECT_TRUE(screen_shows("  Bookmark information has been changed.  "));
    EXPECT_TRUE(screen_shows("  Save new bookmark list?  "));
}

// Three outcomes are kept apart. Esc in the window leaves the old login fields as they were; Esc
// after a line was chosen empties host, user and password; a completed choice fills them. Text
// typed at the directory replaces the offered one, so "/elsewhere" is not joined to it.
TEST_F(Bookmarks, ChoosingFillsTheLoginFields) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int result;
        const char *host, *user, *password, *directory;
    } cases[] = {
        {"anonymous: no password asked",
         {key_down, key_enter, key_enter},
         1,
         "ftp.example.org",
         "anonymous",
         "guest@example.org",
         "/pub"},
        {"named: the password asked", typed("\rs3cret\r\r"), 1, "files.example.net", "alice",
         "s3cret", "/home/alice/docs"},
        {"the start directory edited for this login", typed("\rpw\r/elsewhere\r"), 1,
         "files.example.net", "alice", "pw", "/elsewhere"},
        {"Esc at the password", typed("\rpw", {key_esc}), 0, "", "", "", ""},
        {"Esc at the directory", {key_down, key_enter, key_esc}, 0, "", "", "", "/pub"},
        {"Esc in the window", {key_esc}, 0, "old", "olduser", "oldpw", ""},
    };
    for (const Case& c : cases) {
        // The comment line comes first to show that the window counts bookmarks and not file
        // lines: Enter at once takes alice, and one Down reaches the anonymous site.
        write_file(file, "# first line\nalice files.example.net : /home/alice/docs\n"
                         "* ftp.example.org : /pub\n");
        copy_text(login_host, sizeof login_host, "old");
        copy_text(login_user, sizeof login_user, "olduser");
        copy_text(login_password, sizeof login_password, "oldpw");
        copy_text(login_directory, sizeof login_directory, "/old");
        // A leftover account of an earlier login, which a completed choice must clear.
        copy_text(login_account, sizeof login_account, "acct");
        platform::push_keys(c.keys);
        EXPECT_EQ(select_bookmark(), c.result) << c.what;
        EXPECT_EQ(platform::queued_keys(), 0u) << c.what;
        EXPECT_STREQ(login_host, c.host) << c.what;
        EXPECT_STREQ(login_user, c.user) << c.what;
        EXPECT_STREQ(login_password, c.password) << c.what;
        // Directory and account are compared after a completed choice only; in the rows with
        // result 0 the directory column is not looked at.
        if (c.result == 1) {
            EXPECT_STREQ(login_directory, c.directory) << c.what;
            EXPECT_STREQ(login_account, "") << c.what;
        }
        EXPECT_EQ(bookmark_text, nullptr);
    }
}

TEST_F(Bookmarks, ThePasswordIsMaskedAndTheDirectoryShown) {
    write_file(file, "alice files.example.net : /home/alice/docs\n");
    window_after(typed("\rs3cret"));
    EXPECT_TRUE(screen_shows(" Enter your password : "));
    // One star for each of the six characters typed so far.
    EXPECT_TRUE(screen_shows("******"));
    EXPECT_FALSE(screen_shows("s3cret"));
    // The window was left by an exception with its table loaded; free it before opening the window
    // again.
    free_bookmarks();
    // The further \r completes the password, so the next prompt is the directory, which is shown
    // in the clear.
    window_after(typed("\rs3cret\r"));
    EXPECT_TRUE(screen_shows(" Select starting directory (press ENTER to accept) : "));
    EXPECT_TRUE(screen_shows("/home/alice/docs"));
}

TEST_F(Bookmarks, ABadLineIsToldAndChoosesNothing) {
    // The line holds " :" and so gets into the table, but its first blank is the one of that " :".
    // The split therefore finds no host, and the fault comes out only when the line is chosen.
    write_file(file, "nohost :/x\n");
    copy_text(login_host, sizeof login_host, "old");
    window_after({key_enter});
    EXPECT_TRUE(screen_shows("bad line in bookmarks file - [nohost], no :"));
    free_bookmarks();
    // The first Enter chooses the line, the second closes the error box; the choice then ends with
    // 0.
    platform::push_keys({key_enter, key_enter});
    EXPECT_EQ(select_bookmark(), 0);
    EXPECT_STREQ(login_host, "old");
}

// The lines have 207, 206 and 606 characters, so the table takes them, but one field of each is
// too long for its login buffer. Cutting a field would log in to another place than the one the
// line names.
TEST_F(Bookmarks, FieldsTooLongForTheLoginAreRefusedNotCut) {
    struct Case {
        std::string line;
        const char* message;
    } cases[] = {
        {"* h : /" + std::string(200, 'd'), "The bookmark's directory is too long"},
        {std::string(200, 'u') + " h : /", "The bookmark's login name is too long"},
        {"* " + std::string(600, 'h') + " : /", "The bookmark's host name is too long"},
    };
    for (const Case& c : cases) {
        write_file(file, c.line + "\n");
        copy_text(login_host, sizeof login_host, "old");
        window_after({key_enter});
        EXPECT_TRUE(screen_shows(c.message)) << c.line;
        free_bookmarks();
        platform::push_keys({key_enter, key_enter});
        EXPECT_EQ(select_bookmark(), 0);
        EXPECT_STREQ(login_host, "old");
    }
}

TEST_F(Bookmarks, ThePasswordNeverReachesTheLogsOrTheFile) {
    const std::string log = dir / "zelk.dbg";
    options.debug = 1;
    ASSERT_TRUE(open_debug_log(log.c_str()));
    write_file(file, "alice files.example.net : /home/alice/docs\n");
    // Taken before the login is chosen, so that the search below covers what the client adds to
    // the history from here on.
    const int64_t mark = history_appended();
    platform::push_keys(typed("\rs3cret-pw\r\r"));
    ASSERT_EQ(select_bookmark(), 1);
    // A directory below the bookmarked one, so that the saved line is new and really is appended;
    // a line already in the file would be left alone.
    remote_at("/home/alice/docs/sub");
    save_bookmark();
    // Closed before it is read back, so that the file holds everything that was logged.
    close_debug_log();
    const std::string text = read_file(log);
    // The password field must be there with a "*" in it. Together with the search for the real
    // text below, this shows that the login was logged and the password left out.
    EXPECT_NE(text.find("bookmark selected - HOSTNAME = [files.example.net], USERID = [alice], "
                        "PASSWD = [*], LOGINDIR = [/home/alice/docs]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("selected bookmark #0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("appending bookmark: [alice files.example.net : /home/alice/docs/sub]"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(read_file(file).find("s3cret"), std::string::npos);
    for (const std::string& line : unit::history_since(mark))
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
}

// --- the actions that open the window or save a place, against a scripted server

constexpr int k_ctrl_b = 2, k_ctrl_k = 11, k_f4 = 318;

class BookmarkActions : public ftptest::ClientTest {
  protected:
    // The base class sets up the client first; the key bindings, which dispatch_key needs, and the
    // bookmarks file are laid over that.
    void SetUp() override {
        ClientTest::SetUp();
        set_default_keys();
        copy_text(options.bookmarks_file, sizeof options.bookmarks_file, file);
    }
    void TearDown() override {
        free_bookmarks();
        ClientTest::TearDown();
    }
    unit::TempDir dir{"zelk-bookmark-actions"};
    std::string file = dir / "zelk.mrk";
};

TEST_F(BookmarkActions, BookmarksWhileConnectedAsksToLogOffFirst) {
    // Declared before the server, whose handler holds a reference to it, so that it is still there
    // when the server object goes.
    ftptest::Dialogue d;
    ftptest::Server server([&](ftptest::Peer& p) { ftptest::serve(p, d); });
    ASSERT_EQ(login(server), 2);
    write_file(file, "* 127.0.0.1 : /pub\n");
    // One answer for the question about logging off. After a no the window must not open, as it
    // would ask for another key.
    platform::push_keys({'n'});
    dispatch_key(k_ctrl_b); // a window would read a key and throw
    EXPECT_EQ(Connected.load(), 1);
    EXPECT_TRUE(control_connection_open());
}

TEST_F(BookmarkActions, BookmarksLogsOffAndLogsInToTheChosenSite) {
    ftptest::Dialogue first, second;
    ftptest::Server a([&](ftptest::Peer& p) { ftptest::serve(p, first); });
    ftptest::Server b([&](ftptest::Peer& p) { ftptest::serve(p, second); });
    ASSERT_EQ(login(a), 2);
    // A bookmark line has no port, so the second server is reached by making its port the default.
    // The first login is already done at this point.
    options.default_port = b.port(); // a bookmark logs in on the default port
    write_file(file, "* 127.0.0.1 : /pub\n");
    // y agrees to log off, the first Enter chooses the one line and the second accepts /pub. An
    // anonymous line asks for no password.
    platform::push_keys({'y', key_enter, key_enter});
    dispatch_key(k_ctrl_b);
    EXPECT_EQ(platform::queued_keys(), 0u);
    EXPECT_EQ(Connected.load(), 1);
    EXPECT_EQ(display_mode.load(), mode_remote);
    // The first server has to be finished before its record is read, so that the QUIT of the
    // logoff is in it.
    a.finish();
    EXPECT_EQ(verbs(a).back(), "QUIT");
    // The second login is still connected, so its connection is closed before that server is
    // finished.
    drop_control_connection();
    b.finish();
    std::vector<std::string> lines = b.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "USER anonymous");
    EXPECT_EQ(lines[1], "PASS tester@example.org");
    // The place of CWD in the dialogue is left open, since the client may send other commands
    // between the login and it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CWD /pub"), lines.end());
}

TEST_F(BookmarkActions, SaveBookmarkAndTheLogoffQuestionAppendThePlace) {
    struct Case {
        const char* what;
        int key;
        std::vector<int> answers;
        // With this option set, logging off asks a second question, whether to save the place.
        // Without it the row gives one answer, and a second question would find no key.
        int at_logoff;
        bool saved;
    } cases[] = {
        {"save-bookmark, Yes", k_f4, {'y'}, 0, true},
        {"save-bookmark, No", k_f4, {'n'}, 0, false},
        {"logoff, Yes", k_ctrl_k, {'y', 'y'}, 1, true},
        {"logoff, No", k_ctrl_k, {'y', 'n'}, 1, false},
        {"logoff without the option asks once", k_ctrl_k, {'y'}, 0, false},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh client. The framework also calls SetUp before this loop and
        // TearDown after it, so both run once more than the rows need and must bear being
        // repeated.
        SetUp();
        std::filesystem::remove(file);
        ftptest::Dialogue d;
        ftptest::Server server([&](ftptest::Peer& p) { ftptest::serve(p, d); });
        ASSERT_EQ(login(server), 2);
        // Gives the client a current directory, "/", which becomes the last part of the expected
        // line.
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
        options.save_bookmark_at_logoff = c.at_logoff;
        platform::push_keys(c.answers);
        dispatch_key(c.key);
        // Counts the questions: an answer left over would mean that one was not asked, and a
        // missing answer would already have thrown.
        EXPECT_EQ(platform::queued_keys(), 0u) << c.what;
        if (c.saved)
            EXPECT_EQ(read_file(file), "user 127.0.0.1 : /\n") << c.what;
        else
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
        TearDown();
    }
}

} // namespace
