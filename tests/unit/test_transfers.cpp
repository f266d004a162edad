// Downloads and uploads against the scripted server: every byte in both
// types, the listing's time on the file, the transfer log, the three questions about an
// existing file with their answers, REST accepted and refused, names refused for local use,
// links never followed, failures never taken for success, S and Q through the watcher (also
// against a server that stalls), batches of marked files, and a 5 GiB file by its sizes.
#include "client/transfer_download.h"
#include "client/transfer_upload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/control.h"
#include "client/dataconn.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"

namespace {

using ftptest::ClientTest;
using ftptest::FileSite;
using ftptest::Peer;
using ftptest::Server;

// A text of lines with LF ends, long enough for several data blocks.
std::string text_lines(int count) {
    // The number makes each line different, so a block that is lost, doubled or out of place shows
    // up when the texts are compared.
    std::string out;
    for (int i = 0; i < count; ++i) out += "line " + std::to_string(i) + " of the text\n";
    return out;
}

// Waits (bounded) until the condition holds.
template <typename F> bool eventually(F condition, int ms = 5000) {
    // The limit counts the sleeps, not the clock, so slow conditions stretch the real wait. The
    // default of 5000 gives 500 looks, and the return adds a last one after the final sleep.
    for (int waited = 0; waited < ms; waited += 10) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The listing line of a remote file, dated 5 January of the fixed year at 12:30.
std::string listing_line(const std::string& name, long long size) {
    char line[512];
    std::snprintf(line, sizeof line, "-rw-r--r--   1 user  group  %10lld Jan  5 12:30 %s\r\n", size,
                  name.c_str());
    return line;
}

// The bool parameter picks passive or active data connections, and the suite runs once with each.
// The working directory is a temporary one, so plain file names land in it, while the log and link
// targets live in a second directory and stay out of the way.
class Transfers : public ClientTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Tests that loop over a table call this again for each case, without a TearDown in between,
    // so it has to bear being repeated on the same object.
    void SetUp() override {
        ClientTest::SetUp();
        // The wrappers set the counters of each file; GetFile called on its own leaves them
        // as the last test left them (its name pointing into a freed listing, too).
        transfer_stats.current_offset = 0;
        transfer_stats.current_name = "";
        options.log_transfers = 1;
        std::snprintf(options.log_transfers_name, sizeof options.log_transfers_name, "%s",
                      log_path.c_str());
        // A listing line such as "Jan  5 12:30" has no year. Fixing today's date makes it come out
        // as 2026 whenever the test is run; TearDown goes back to the clock.
        listing_use_date(2026, 3);
        // Noted the first time only: on a repeated SetUp the process is already in the temporary
        // directory, and TearDown would then return there instead of to the real start.
        if (start_dir[0] == '\0') {
            ASSERT_EQ(getcwd(start_dir, sizeof start_dir), start_dir);
        }
        ASSERT_EQ(chdir(here.path().c_str()), 0);
    }
    void TearDown() override {
        ClientTest::TearDown();
        listing_use_clock();
        // The fixture's members, the temporary directories among them, are destroyed after
        // TearDown, so the process has to leave them here.
        ASSERT_EQ(chdir(start_dir), 0);
    }
    bool passive() const { return GetParam(); }

    // Logs in and makes the site's files the current remote directory (/pub), each with the
    // size the listing says (its content's, unless sizes names another).
    void connect(Server& server, const FileSite& site,
                 const std::map<std::string, long long>& sizes = {}) {
        // A failed ASSERT returns from connect alone; the calling test still goes on, with the
        // remote list not set up.
        ASSERT_EQ(login(server, passive()), 2);
        std::string text;
        for (const auto& [name, content] : site.files) {
            auto s = sizes.find(name);
            text += listing_line(name, s != sizes.end() ? s->second
                                                        : static_cast<long long>(content.size()));
        }
        // Names found in sizes but not in the site are listed without existing on the server. That
        // is how a test gets a file whose RETR is refused.
        for (const auto& [name, size] : sizes)
            if (site.files.count(name) == 0) text += listing_line(name, size);
        // The parser is given a writable, NUL-ended buffer, so the text is copied out of the
        // string first.
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        ParseUnixListing(buffer.data(), -1, "/pub");
        std::snprintf(current_remote()->path, remote_path_size, "/pub");
    }
    // The reference points into the current list itself, so setting a flag through it marks the
    // real entry. It is good until that list is rebuilt. An unknown name throws, which ends the
    // test as failed.
    static file_entry& entry(const std::string& name) {
        remote_dir* dir = current_remote();
        for (int32_t i = 0; i < dir->count; ++i)
            if (name == dir->entries[i].name) return dir->entries[i];
        throw std::runtime_error("no entry " + name);
    }
    static void cursor_on(const std::string& name) {
        remote_dir* dir = current_remote();
        // The cursor is an index, and the distance of the entry from the start of the array is
        // that index.
        dir->cursor = static_cast<int32_t>(&entry(name) - dir->entries);
    }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        std::string text = unit::read_file(log_path);
        for (size_t at = 0; at < text.size();) {
            // A last line without a newline is kept: find gives npos, substr stops at the end of
            // the text, and at is moved there to end the loop. An empty text gives no lines.
            size_t nl = text.find('\n', at);
            out.push_back(text.substr(at, nl - at));
            at = nl == std::string::npos ? text.size() : nl + 1;
        }
        return out;
    }
    // Ends the session and the script; the commands the server saw.
    std::vector<std::string> finish(Server& server) {
        // The client's side goes first, so that the script has no more commands to wait for when
        // it is finished.
        drop_control_connection();
        server.finish();
        return verbs(server);
    }
    static int count_of(const std::vector<std::string>& v, const std::string& verb) {
        int n = 0;
        for (const std::string& s : v) n += s == verb;
        return n;
    }

    // Members are built in the order they are declared, and log_path is made from elsewhere, so it
    // must stay below it.
    unit::TempDir here{"zelk-transfers"};
    unit::TempDir elsewhere{"zelk-elsewhere"};
    std::string log_path = elsewhere / "zelk.fls";
    char start_dir[4096] = "";
};

// --- Downloads.

TEST_P(Transfers, DownloadCarriesEveryByteWithTheListingsTimeAndALogLine) {
    FileSite site;
    const std::string content = unit::random_bytes(300000, 1);
    site.files["blob.bin"] = content;
    // The script uses site by reference. Declaring site before the server means it is destroyed
    // after it.
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    cursor_on("blob.bin");

    // The file gets what the user's umask leaves, as every file they make does.
    const mode_t umask_before = umask(027);
    EXPECT_EQ(GetCurrentFile(), 0);
    umask(umask_before);
    EXPECT_TRUE(unit::read_file("blob.bin") == content);
    struct stat st;
    ASSERT_EQ(stat("blob.bin", &st), 0);
    std::tm tm{};
    tm.tm_year = 2026 - 1900, tm.tm_mon = 0, tm.tm_mday = 5, tm.tm_hour = 12, tm.tm_min = 30;
    // With -1, mktime works out for itself whether summer time applies, so the expected value is
    // 12:30 local time in whatever zone the test runs.
    tm.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
    // A new file's 0666 less the umask 027 leaves 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(transfer_stats.files_done.load(), 1u);
    EXPECT_TRUE(history_has("[-]Transfer done; average speed is "));

    std::vector<std::string> log = log_lines();
    // The pattern has three blanks before 300000: one after the time and two that pad the number
    // to eight columns. The minus sign before the host marks a download; the upload test expects a
    // plus.
    ASSERT_EQ(log.size(), 1u);
    // "dd/mm/yy hh:mm" "%8lld (%6lld B/s) - host:path/name"
    EXPECT_THAT(
        log[0],
        ::testing::MatchesRegex(
            R"([0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]   300000 \( *[0-9]+ B/s\) - 127\.0\.0\.1:/pub/blob\.bin)"));
    std::vector<std::string> v = finish(server);
    EXPECT_EQ(count_of(v, "RETR"), 1);
    EXPECT_EQ(count_of(v, "REST"), 0);
}

TEST_P(Transfers, AsciiDownloadTurnsTheWiresLineEndsIntoLf) {
    FileSite site;
    const std::string text = text_lines(5000); // some 120 KB: many blocks
    site.files["notes.txt"] = text;
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    transfer_type_wanted = type_ascii;
    EXPECT_EQ(GetFile(entry("notes.txt")), 0);
    EXPECT_TRUE(unit::read_file("notes.txt") == text);
    // The received text alone would also match if a file with LF ends had come over in binary, so
    // the sent lines are kept to show that TYPE A really went out.
    std::vector<std::string> lines = server.lines();
    finish(server);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TYPE A"), lines.end());
}

struct ExistingCase {
    const char* what;
    int local_size;         // bytes already there (a prefix of the remote file)
    std::vector<int> keys;  // answers to the question and the rename prompt
    const char* question;   // a line of the question
    int result;             // GetFile's
    bool rest;              // REST was sent
    const char* renamed_to; // where the old file went, or null
};

TEST_P(Transfers, AnExistingFileAsksAndEachAnswerDoesWhatItSays) {
    const std::string content = unit::random_bytes(200000, 2);
    // The right arrow moves along the answers from the first one. For a smaller local file these
    // are Continue, Overwrite and Rename; otherwise Continue is missing. So one step right means
    // Overwrite at 70000 bytes but Rename at 250000.
    const int right = 333, enter = ftptest::key_enter, esc = ftptest::key_esc;
    const ExistingCase cases[] = {
        {"smaller: Continue", 70000, {enter}, "It is SMALLER than remote file.", 0, true, nullptr},
        {"smaller: Overwrite",
         70000,
         {right, enter},
         "It is SMALLER than remote file.",
         0,
         false,
         nullptr},
        {"smaller: Rename",
         70000,
         {right, right, enter, 'o', 'l', 'd', enter},
         "It is SMALLER than remote file.",
         0,
         false,
         "old"},
        {"smaller: Esc", 70000, {esc}, "It is SMALLER than remote file.", -1, false, nullptr},
        {"smaller: Esc at the rename prompt",
         70000,
         {right, right, enter, esc},
         "It is SMALLER than remote file.",
         -1,
         false,
         nullptr},
        {"same size: Overwrite",
         200000,
         {enter},
         "It has the same size as remote file.",
         0,
         false,
         nullptr},
        {"same size: Esc",
         200000,
         {esc},
         "It has the same size as remote file.",
         -1,
         false,
         nullptr},
        {"bigger: Rename",
         250000,
         {right, enter, 'b', 'a', 'k', enter},
         "It is BIGGER than remote file.",
         0,
         false,
         "bak"},
    };
    for (const ExistingCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        FileSite site;
        site.files["data.bin"] = content;
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site);
        // 70000 gives a true prefix, which Continue needs for the joined file to match. 250000 is
        // the content plus 50000 bytes of 'x'. At 200000 old and new are the same bytes, so there
        // the RETR and log counts tell whether a download took place.
        std::string before = c.local_size <= 200000
                                 ? content.substr(0, static_cast<size_t>(c.local_size))
                                 : content + std::string(50000, 'x');
        ASSERT_TRUE(unit::write_file("data.bin", before));
        platform::push_keys(c.keys);
        const int bells = platform::bells_rung();

        EXPECT_EQ(GetFile(entry("data.bin")), c.result);
        // An empty queue shows that the prompts took all the keys meant for them; a question that
        // was not asked would leave some behind.
        EXPECT_EQ(platform::queued_keys(), 0u);
        EXPECT_GT(platform::bells_rung(), bells); // beep pattern 1 before the question
        if (c.result == 0) {
            EXPECT_TRUE(unit::read_file("data.bin") == content);
        } else {
            // After a cancelled question the old file must still have its bytes, and no RETR may
            // have been sent.
            EXPECT_TRUE(unit::read_file("data.bin") == before);
        }
        if (c.renamed_to != nullptr) {
            EXPECT_TRUE(unit::read_file(c.renamed_to) == before);
        }
        std::vector<std::string> lines = server.lines();
        std::vector<std::string> v = finish(server);
        EXPECT_EQ(count_of(v, "REST"), c.rest ? 1 : 0);
        if (c.rest) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "REST 70000"), lines.end());
        }
        EXPECT_EQ(count_of(v, "RETR"), c.result == 0 ? 1 : 0);
        EXPECT_EQ(log_lines().size(), c.result == 0 ? 1u : 0u);
        // The offset records where the transfer took up the file, here the 70000 bytes already
        // present, so that they are not counted as received.
        if (c.result == 0 && c.rest) {
            EXPECT_EQ(transfer_stats.current_offset.load(), 70000);
        }
        // The cases share one directory and one log. A file left behind would bring up a question
        // in the next case, and an old log line would spoil its count.
        std::remove("data.bin");
        if (c.renamed_to != nullptr) std::remove(c.renamed_to);
        std::remove(log_path.c_str());
    }
}

TEST_P(Transfers, TheQuestionsSayWhatIsThereInTheirOwnWords) {
    struct Case {
        int local;
        std::vector<std::string> lines;
        std::vector<std::string> answers;
    } cases[] = {
        {100,
         {" File 'q.bin' already exists! ", " It is SMALLER than remote file. ",
          " (Local file: 100 bytes, remote file: 300 bytes) ",
          " Select \"Continue\" to continue interrupted download ", " Esc - cancel transfer "},
         {" Continue ", " Overwrite local file ", " Rename local file "}},
        {300,
         {" File 'q.bin' already exists!", " It has the same size as remote file. ",
          " (Local file: 300 bytes, remote file: 300 bytes) ", " Esc - cancel transfer "},
         {" Overwrite local file ", " Rename local file "}},
        {500,
         {" File 'q.bin' already exists!", " It is BIGGER than remote file. ",
          " (Local file: 500 bytes, remote file: 300 bytes) ", " Esc - cancel transfer "},
         {" Overwrite local file ", " Rename local file "}},
    };
    for (const Case& c : cases) {
        SetUp();
        FileSite site;
        site.files["q.bin"] = std::string(300, 'r');
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site);
        ASSERT_TRUE(unit::write_file("q.bin", std::string(static_cast<size_t>(c.local), 'l')));
        // The question waits for a key that never comes: the screen shows it.
        EXPECT_THROW(GetFile(entry("q.bin")), platform::NoMoreKeys);
        std::string shown = screen();
        for (const std::string& l : c.lines)
            EXPECT_NE(shown.find(l), std::string::npos) << l << "\n" << shown;
        for (const std::string& a : c.answers) EXPECT_NE(shown.find(a), std::string::npos) << a;
        // Two answers mean that the local file is as big as the remote one or bigger. There is
        // nothing to resume then, so Continue must not be offered.
        if (c.answers.size() == 2) {
            EXPECT_EQ(shown.find(" Continue "), std::string::npos);
        }
        finish(server);
        std::remove("q.bin");
    }
}

TEST_P(Transfers, ContinueAfterACutDownloadGivesTheWholeFile) {
    const std::string content = unit::random_bytes(400000, 3);
    FileSite site;
    site.files["cut.bin"] = content;
    int retr = 0;
    // The first RETR breaks off after 150,000 bytes, as a server that was killed.
    site.send = [&](Peer& p, const std::string& data) -> std::string {
        // The counter lives outside the handler because the same handler serves both downloads.
        // The second time data has to start at the REST offset: 250000 bytes on top of the 150000
        // kept make up the 400000.
        if (retr++ == 0) {
            p.send_data(data.substr(0, 150000));
            return "426 Connection closed; transfer aborted";
        }
        p.send_data(data);
        return "226 Transfer complete";
    };
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);

    // A cut download counts as failed, and yet the part received stays on disk. That part is what
    // the second call offers to continue.
    EXPECT_EQ(GetFile(entry("cut.bin")), -1);
    EXPECT_EQ(unit::read_file("cut.bin"), content.substr(0, 150000));
    EXPECT_TRUE(history_has("[-]'cut.bin' was not received whole"));
    EXPECT_TRUE(log_lines().empty());

    platform::push_keys({ftptest::key_enter}); // Continue
    EXPECT_EQ(GetFile(entry("cut.bin")), 0);
    EXPECT_TRUE(unit::read_file("cut.bin") == content);
    std::vector<std::string> lines = server.lines();
    finish(server);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "REST 150000"), lines.end());
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_P(Transfers, RefusedRestStartsOverAndLeavesNothingOfTheOldContent) {
    // The file shrank on the server since it was listed: what comes is shorter than what
    // was there, and none of the old bytes may stay behind it.
    FileSite site;
    site.refuse_rest = true;
    site.files["shrunk.txt"] = std::string(3000, 'n');
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    // Three sizes are in play: 10000 listed, 6000 present locally, 3000 really on the server. As
    // 6000 is below 10000, Continue is the first answer. Once REST is refused, 3000 new bytes
    // written over the old file without cutting it would leave 3000 old ones behind them.
    connect(server, site, {{"shrunk.txt", 10000}});
    ASSERT_TRUE(unit::write_file("shrunk.txt", std::string(6000, 'o')));
    platform::push_keys({ftptest::key_enter}); // Continue
    GetFile(entry("shrunk.txt"));
    EXPECT_EQ(unit::read_file("shrunk.txt"), std::string(3000, 'n'));
    EXPECT_EQ(transfer_stats.current_offset.load(), 0);
    finish(server);
}

TEST_P(Transfers, NamesThatCouldLeaveTheDirectoryAreRefused) {
    FileSite site;
    // The server does have these names, so a file that fails to arrive was refused by the client
    // and not missed by the server.
    for (const char* name : {"../escape.txt", "sub/inner.txt", "..", "."})
        site.files[name] = "should never be written";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    ASSERT_EQ(login(server, passive()), 2);
    for (const char* name : {"../escape.txt", "sub/inner.txt", "..", "."}) {
        // The entry is filled in by hand, so the name reaches GetFile exactly as written, without
        // passing through the listing parser. The size is the length of the served text, 23 bytes.
        file_entry e{};
        std::snprintf(e.name, sizeof e.name, "%s", name);
        e.size = 23;
        e.flags = entry_file;
        EXPECT_EQ(GetFile(e), -1) << name;
    }
    EXPECT_TRUE(history_has("[-]Refused as a local file name: '../escape.txt'"));
    EXPECT_FALSE(unit::path_exists(std::string(here.path()) + "/../escape.txt"));
    std::vector<std::string> v = finish(server);
    // No RETR at all: the name is turned down before the server is asked for the file.
    EXPECT_EQ(count_of(v, "RETR"), 0);
}

TEST_P(Transfers, ALinkOrADirectoryOfTheNameIsNeverWrittenThrough) {
    FileSite site;
    site.files["link.txt"] = "server text";
    site.files["adir"] = "server text";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    // The target lies outside the working directory and is reached only through the link, so any
    // change to it would mean that the link was followed.
    const std::string target = elsewhere / "target.txt";
    ASSERT_TRUE(unit::write_file(target, "precious"));
    ASSERT_EQ(symlink(target.c_str(), "link.txt"), 0);
    ASSERT_EQ(mkdir("adir", 0700), 0);
    for (const char* name : {"link.txt", "adir"}) {
        // One key is queued per name, and it must be gone afterwards: that shows the error box
        // came up once and was answered.
        platform::push_keys({ftptest::key_enter}); // the error box
        EXPECT_EQ(GetFile(entry(name)), -1) << name;
        EXPECT_EQ(platform::queued_keys(), 0u) << name;
    }
    EXPECT_EQ(unit::read_file(target), "precious");
    std::vector<std::string> v = finish(server);
    EXPECT_EQ(count_of(v, "RETR"), 0);
}

struct FailureCase {
    const char* what;
    int sent;                // bytes of the file sent before the data connection closes
    const char* final_reply; // RETR's final reply
    bool reset = false;      // the data connection ends with a reset
};

// Neither sign of success is enough alone. All 100000 bytes followed by 451 is a failure, and so
// is a 226 after a receive that broke off at 40000.
TEST_P(Transfers, AFailedDownloadIsNeverTakenForSuccess) {
    const std::string content = unit::random_bytes(100000, 4);
    const FailureCase cases[] = {
        {"cut short with 426", 40000, "426 Connection closed; transfer aborted"},
        {"all data, then a failure reply", 100000, "451 Local error in processing"},
        {"no data, then 550", 0, "550 Read error"},
        // The server claims success, but the receive failed.
        {"reset in the middle, then 226", 40000, "226 Transfer complete", true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        FileSite site;
        site.files["f.bin"] = content;
        site.send = [&](Peer& p, const std::string& data) -> std::string {
            p.send_data(data.substr(0, static_cast<size_t>(c.sent)));
            // A reset makes the client's receive end in an error, where a plain close would look
            // like the normal end of the file.
            if (c.reset) p.reset_data();
            return c.final_reply;
        };
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site);
        const int bells = platform::bells_rung();
        EXPECT_EQ(GetFile(entry("f.bin")), -1);
        EXPECT_TRUE(log_lines().empty());
        EXPECT_EQ(platform::bells_rung(), bells);
        struct stat st;
        ASSERT_EQ(stat("f.bin", &st), 0);
        // Untouched: the time of the write, not the listing's January.
        EXPECT_GT(st.st_mtime, std::time(nullptr) - 3600);
        // The dialogue is still in step: the next command gets its own reply.
        EXPECT_EQ(SendNoop(), 2);
        // A transfer reply left unread would be taken for the answer to NOOP. A stray 226 has
        // class 2 as well, so the text is checked in addition to the return value.
        EXPECT_NE(std::string(ReplyLine).find("NOOP"), std::string::npos) << ReplyLine;
        finish(server);
        std::remove("f.bin");
    }
}

TEST_P(Transfers, ARefusedRetrEndsAtOnce) {
    FileSite site;
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    // The file is listed with 5000 bytes but the site does not hold it, so the refusal comes as
    // the reply to RETR.
    connect(server, site, {{"gone.bin", 5000}});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(GetFile(entry("gone.bin")), -1);
    // The limit shows that GetFile does not sit waiting for data that will not come once RETR is
    // refused.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 2.0);
    // Nothing came, so nothing is left that looks like a file that did.
    EXPECT_FALSE(unit::path_exists("gone.bin"));
    EXPECT_FALSE(history_has("was not received whole"));
    EXPECT_EQ(SendNoop(), 2);
    finish(server);
}

// The server sends part of the file, presses key for the user, and answers the abort as
// RFC 959 servers do: 426 for the transfer, 226 for ABOR. With stall it sends nothing more
// on the data connection and never closes it on its own.
std::string abort_after_part(Peer& p, const std::string& data, int key, bool stall,
                             std::string* abor_line) {
    // The test files here are 1 MiB, so 64 KiB, or 128 KiB without stall, is far from the whole
    // and the transfer is still open when the key arrives.
    p.send_data(data.substr(0, 64 * 1024));
    if (!stall) p.send_data(data.substr(64 * 1024, 64 * 1024));
    platform::push_key(key);
    *abor_line = p.line();
    // The data connection is closed after the abort line has been read, not before. In the
    // stalling case the client therefore has to act on the key while its receive gets nothing.
    p.close_data();
    // The 426 goes out here, and the returned 226 follows as the final reply. The client has to
    // read both.
    p.reply("426 Transfer aborted");
    return "226 ABOR successful";
}

TEST_P(Transfers, SkipAbortsTheFileOnTheServerAndKeepsTheDialogueInStep) {
    // The two runs differ in what the client is doing when S is pressed: data may still be coming
    // in, or the receive may be waiting with nothing to wake it.
    for (bool stall : {false, true}) {
        SCOPED_TRACE(stall ? "a server that stalls" : "a server that goes on sending");
        SetUp();
        FileSite site;
        site.files["big.bin"] = unit::random_bytes(1 << 20, 5);
        std::string abor;
        site.send = [&](Peer& p, const std::string& data) {
            return abort_after_part(p, data, 's', stall, &abor);
        };
        Server server([&](Peer& p) { ftptest::serve(p, site.d); });
        connect(server, site);
        cursor_on("big.bin");
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(GetCurrentFile(), -1);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                  5.0);
        // S sets the flag for this one file and leaves abort_all at 0; Q is the key that ends a
        // whole batch.
        EXPECT_EQ(skip_current.load(), 1);
        EXPECT_EQ(abort_all.load(), 0);
        EXPECT_TRUE(log_lines().empty());
        EXPECT_FALSE(history_has("was not received whole")); // skipped, not failed
        EXPECT_TRUE(history_has("[-]Transfer done; average speed is "));
        // Both replies were read: the next command meets its own.
        EXPECT_EQ(SendNoop(), 2);
        EXPECT_NE(std::string(ReplyLine).find("NOOP"), std::string::npos) << ReplyLine;
        std::vector<size_t> marks = server.urgent_marks();
        std::string bytes = server.bytes();
        finish(server);
        // IAC IP, then IAC DM as urgent data, then ABOR.
        EXPECT_NE(abor.find("\xff\xf4\xff\xf2"
                            "ABOR"),
                  std::string::npos);
        // The bytes in the line show what was sent; a recorded urgent mark shows that it was also
        // flagged as urgent on the way.
        EXPECT_FALSE(marks.empty());
        EXPECT_TRUE(Connected.load());
        std::remove("big.bin");
    }
}

TEST_P(Transfers, QDuringTheSecondOfThreeMarkedFilesEndsTheBatch) {
    FileSite site;
    site.files["a.bin"] = unit::random_bytes(50000, 6);
    site.files["b.bin"] = unit::random_bytes(1 << 20, 7);
    site.files["c.bin"] = unit::random_bytes(50000, 8);
    std::string abor;
    site.send = [&](Peer& p, const std::string& data) -> std::string {
        // The handler is not told the file's name, so it knows b.bin by its size, as the other two
        // have 50000 bytes.
        if (data.size() == (1u << 20)) return abort_after_part(p, data, 'q', false, &abor);
        p.send_data(data);
        return "226 Transfer complete";
    };
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) entry(n).flags |= entry_marked;

    // The batch still returns 0 because a.bin went through, even though Q cut the second file and
    // the third was not begun.
    EXPECT_EQ(GetMarkedFiles(), 0);
    EXPECT_TRUE(unit::read_file("a.bin") == site.files["a.bin"]);
    EXPECT_FALSE(unit::path_exists("c.bin"));
    EXPECT_EQ(entry("a.bin").flags & entry_marked, 0);
    EXPECT_EQ(entry("b.bin").flags & entry_marked, 0);
    EXPECT_NE(entry("c.bin").flags & entry_marked, 0);
    EXPECT_EQ(transfer_stats.files_total.load(), 3u);
    // The file that was cut counts as done and loses its mark, so files_done is 2 while the log
    // has one line, for a.bin. c.bin keeps its mark and is all that the next batch picks up.
    EXPECT_EQ(transfer_stats.files_done.load(), 2u);
    EXPECT_EQ(log_lines().size(), 1u);
    EXPECT_NE(log_lines()[0].find("/pub/a.bin"), std::string::npos);
    EXPECT_TRUE(history_has("[-]Transfer done; average speed is "));

    // The next batch starts afresh.
    site.send = nullptr;
    EXPECT_EQ(GetMarkedFiles(), 0);
    EXPECT_EQ(abort_all.load(), 0);
    EXPECT_TRUE(unit::read_file("c.bin") == site.files["c.bin"]);
    EXPECT_EQ(transfer_stats.files_total.load(), 1u);
    std::vector<std::string> v = finish(server);
    // One RETR each for a.bin and b.bin in the first batch and one for c.bin in the second.
    EXPECT_EQ(count_of(v, "RETR"), 3);
}

TEST_P(Transfers, AMarkedBatchCountsItsFilesAndBytes) {
    FileSite site;
    site.files["1.bin"] = unit::random_bytes(20000, 10);
    site.files["2.bin"] = unit::random_bytes(10000, 9);
    site.files["3.bin"] = unit::random_bytes(30000, 11);
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    // The first in list order is resumed: its question comes before any watcher runs (a
    // watcher takes every key typed ahead).
    ASSERT_TRUE(unit::write_file("1.bin", site.files["1.bin"].substr(0, 5000)));
    for (const char* n : {"1.bin", "2.bin", "3.bin"}) entry(n).flags |= entry_marked;
    platform::push_keys({ftptest::key_enter}); // Continue two.bin

    EXPECT_EQ(GetMarkedFiles(), 0);
    for (const char* n : {"1.bin", "2.bin", "3.bin"}) {
        EXPECT_TRUE(unit::read_file(n) == site.files[n]) << n;
        EXPECT_EQ(entry(n).flags & entry_marked, 0) << n;
    }
    EXPECT_EQ(transfer_stats.files_done.load(), 3u);
    // The total is 20000 + 10000 + 30000 = 60000. The 5000 bytes already present in 1.bin are
    // counted as skipped, which leaves 55000 received.
    EXPECT_EQ(transfer_stats.bytes_total.load(), 60000);
    EXPECT_EQ(transfer_stats.bytes_done.load(), 55000);
    EXPECT_EQ(transfer_stats.bytes_skipped.load(), 5000);
    EXPECT_EQ(log_lines().size(), 3u);
    finish(server);
}

TEST_P(Transfers, SpaceSwitchesToTheControlViewAndBack) {
    FileSite site;
    site.files["slow.bin"] = unit::random_bytes(200000, 12);
    bool saw_control = false, saw_status_again = false;
    site.send = [&](Peer& p, const std::string& data) -> std::string {
        // The first 1000 bytes get the transfer going, and the rest is held back until both key
        // presses have been tried, so the file cannot end too early.
        p.send_data(data.substr(0, 1000));
        eventually([] { return display_mode == mode_transfer; });
        platform::push_key(' ');
        // If the view does not change, eventually gives up and the flag stays false. The rest of
        // the file is still sent, so the test fails with a message instead of hanging.
        saw_control = eventually([] { return display_mode == mode_control; });
        platform::push_key(' ');
        saw_status_again = eventually([] { return display_mode == mode_transfer; });
        p.send_data(data.substr(1000));
        return "226 Transfer complete";
    };
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    cursor_on("slow.bin");
    EXPECT_EQ(GetCurrentFile(), 0);
    EXPECT_TRUE(saw_control);
    EXPECT_TRUE(saw_status_again);
    // The last redraw of the status screen after the file: everything counted.
    EXPECT_TRUE(unit::screen_shows("     200,000 bytes transferred")) << screen();
    EXPECT_TRUE(unit::screen_shows("           1 Files transferred")) << screen();
    finish(server);
}

TEST_P(Transfers, AFiveGibibyteFileKeepsItsSizesInSixtyFourBits) {
    // A sparse local copy of all but the last megabyte; Continue fetches only that.
    const long long size = 5LL << 30;
    const std::string tail = unit::random_bytes(1 << 20, 13);
    FileSite site;
    // The handler ignores the site's content, which is empty, and sends the tail itself, so 5 GiB
    // need not be held in memory.
    site.send = [&](Peer& p, const std::string&) {
        p.send_data(tail);
        return std::string("226 Transfer complete");
    };
    site.files["huge.img"] = "";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site, {{"huge.img", size}});
    {
        int fd = ::open("huge.img", O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate lengthens the empty file without writing data. The length is 5368709120 -
        // 1048576 = 5367660544, which is also the offset REST must carry; neither number fits in
        // 32 bits.
        ASSERT_EQ(ftruncate(fd, size - (1 << 20)), 0);
        ::close(fd);
    }
    cursor_on("huge.img");
    platform::push_keys({ftptest::key_enter}); // Continue
    EXPECT_EQ(GetCurrentFile(), 0);
    struct stat st;
    ASSERT_EQ(stat("huge.img", &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_EQ(transfer_stats.current_offset.load(), size - (1 << 20));
    EXPECT_EQ(transfer_stats.current_size.load(), size);
    // This counter holds what came over the connection, the last 1048576 bytes, while current_size
    // holds the full length.
    EXPECT_EQ(BytesTransferred.load(), 1 << 20);
    std::vector<std::string> log = log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" 5368709120 ("), std::string::npos) << log[0];
    std::vector<std::string> lines = server.lines();
    finish(server);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "REST 5367660544"), lines.end());
    // The file's tail is the server's.
    int fd = ::open("huge.img", O_RDONLY);
    std::string got(1 << 20, '\0');
    // Reading at the offset compares the last megabyte without going through the 5 GiB before it.
    ASSERT_EQ(pread(fd, got.data(), got.size(), size - (1 << 20)), 1 << 20);
    ::close(fd);
    EXPECT_TRUE(got == tail);
    std::remove("huge.img");
}

// --- Uploads.

class Uploads : public Transfers {
  protected:
    // The local list of the current directory after writing files into it.
    static void local_list() {
        // Sort mode and direction are globals that an earlier test may have changed, so both are
        // set before the list is built.
        local_sort_mode = sort_by_name;
        local_sort_direction = 1;
        build_local_filelist(nullptr);
    }
    static file_entry& local(const std::string& name) {
        // As with the remote list, the reference points into the list itself and is good until the
        // next build_local_filelist.
        for (int32_t i = 0; i < local_count; ++i)
            if (name == local_files[i].name) return local_files[i];
        throw std::runtime_error("no local entry " + name);
    }
};

TEST_P(Uploads, BothTypesArriveWholeWithALogLine) {
    FileSite site;
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    const std::string blob = unit::random_bytes(250000, 14), text = text_lines(4000);
    ASSERT_TRUE(unit::write_file("blob.bin", blob));
    ASSERT_TRUE(unit::write_file("text.txt", text));
    local_list();
    local_cursor = static_cast<int32_t>(&local("blob.bin") - local_files);
    EXPECT_EQ(PutCurrentFile(), 0);
    transfer_type_wanted = type_ascii;
    EXPECT_EQ(PutFile(local("text.txt")), 0);
    // The script is ended before the stored files are compared, so the server is no longer storing
    // anything while they are read.
    finish(server);
    EXPECT_TRUE(site.stored_file("blob.bin") == blob);
    EXPECT_TRUE(site.stored_file("text.txt") == text);
    std::vector<std::string> log = log_lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(
        log[0],
        ::testing::MatchesRegex(
            R"([0-9][0-9]/[0-9][0-9]/[0-9][0-9] [0-9][0-9]:[0-9][0-9]   250000 \( *[0-9]+ B/s\) \+ 127\.0\.0\.1:/pub/blob\.bin)"));
}

TEST_P(Uploads, AMarkedBatchGoesThroughWhenAnyFileDoes) {
    FileSite site;
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    ASSERT_TRUE(unit::write_file("ok.txt", "fine\n"));
    ASSERT_TRUE(unit::write_file("gone.txt", "removed after the listing\n"));
    local_list();
    // The file goes after the list was built, so its entry remains and the failure comes at the
    // moment of opening.
    std::remove("gone.txt"); // cannot be opened, whoever we are
    local("gone.txt").flags |= entry_marked;
    EXPECT_EQ(PutMarkedFiles(), -1);
    EXPECT_EQ(local("gone.txt").flags & entry_marked, 0);
    EXPECT_TRUE(history_has("[-]Cannot open local file 'gone.txt'"));
    // The failed try has taken the mark away, so it is set again to put a bad file and a good one
    // into the same batch.
    local("gone.txt").flags |= entry_marked;
    local("ok.txt").flags |= entry_marked;
    EXPECT_EQ(PutMarkedFiles(), 0);
    std::vector<std::string> v = finish(server);
    EXPECT_EQ(site.stored_file("ok.txt"), "fine\n");
    // One STOR for two batches: a file that cannot be opened locally does not get as far as the
    // server.
    EXPECT_EQ(count_of(v, "STOR"), 1);
}

TEST_P(Uploads, AFinalReplyOfFailureIsNoSuccess) {
    FileSite site;
    // The server takes the data and refuses afterwards, as with a full quota, so the result has to
    // come from the final reply and not from the number of bytes sent.
    site.stor_reply = "552 Disk quota exceeded";
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    ASSERT_TRUE(unit::write_file("big.dat", unit::random_bytes(100000, 15)));
    local_list();
    EXPECT_EQ(PutFile(local("big.dat")), -1);
    EXPECT_TRUE(log_lines().empty());
    EXPECT_TRUE(history_has("[-]'big.dat' was not sent whole"));
    finish(server);
}

TEST_P(Uploads, NothingIsSentBeforeTheServerAcceptsStor) {
    // As pyftpdlib does: the active data connection is made at PORT already, and data that
    // comes before STOR makes the server drop it.
    FileSite site;
    bool early = false;
    // This handler connects before it answers PORT, so in active mode the client has a working
    // data connection before it has sent STOR.
    site.d.handlers["PORT"] = [&](Peer& p, const std::string& line) {
        p.take_port(line);
        p.connect_data();
        p.reply("200 PORT command successful");
    };
    site.d.handlers["STOR"] = [&](Peer& p, const std::string&) {
        if (p.passive()) p.accept_data();
        // The look comes before the 150 reply, because from then on data is expected. Any byte
        // found here was sent too soon.
        early = p.data_pending(200);
        p.reply("150 Ok to send data");
        std::string data = p.recv_data();
        p.close_data();
        // Success is reported for all 70000 bytes and nothing less, so data lost on the way makes
        // PutFile fail too.
        p.reply(data.size() == 70000 ? "226 Transfer complete" : "451 Short");
    };
    Server server([&](Peer& p) { ftptest::serve(p, site.d); });
    connect(server, site);
    ASSERT_TRUE(unit::write_file("early.bin", unit::random_bytes(70000, 16)));
    local_list();
    EXPECT_EQ(PutFile(local("early.bin")), 0);
    EXPECT_FALSE(early);
    finish(server);
}

// googletest adds this name to the test's own, so a failure reads as /Passive or /Active instead
// of /0 or /1.
const auto mode_name = [](const ::testing::TestParamInfo<bool>& i) {
    return i.param ? "Passive" : "Active";
};
INSTANTIATE_TEST_SUITE_P(Modes, Transfers, ::testing::Values(true, false), mode_name);
// Uploads is a suite of its own although it derives from Transfers, so it needs its own
// instantiation. It inherits the helpers, not the download tests.
INSTANTIATE_TEST_SUITE_P(Modes, Uploads, ::testing::Values(true, false), mode_name);

} // namespace
