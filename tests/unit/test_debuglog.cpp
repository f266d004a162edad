// The debug log and the fatal-error exit.
#include "toolkit/debuglog.h"

#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/thread.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary directory with the log path in it; the log is closed and the option debug
// cleared again after each test.
class DebugLog : public ::testing::Test {
  protected:
    void SetUp() override { options.debug = 0; }
    void TearDown() override {
        close_debug_log();
        options.debug = 0;
    }
    unit::TempDir tmp_{"zelk-debuglog"};
    const std::string dir_ = tmp_.path();
    const std::string path_ = tmp_ / "zelk.dbg.1";
};

TEST_F(DebugLog, WritesNothingWhenOffOrNotOpen) {
    struct Case {
        int debug;
        bool open;
    } cases[] = {{0, true}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        options.debug = 0;
        if (c.open) {
            ASSERT_TRUE(open_debug_log(path_.c_str()));
        }
        options.debug = c.debug;
        debug_log("traced %d\n", 1);
        options.debug = 0;
        close_debug_log();
        EXPECT_EQ(read_file(path_), "") << "debug " << c.debug << " open " << c.open;
    }
}

TEST_F(DebugLog, EveryCallIsInTheFileWhenItReturns) {
    options.debug = 1;
    ASSERT_TRUE(open_debug_log(path_.c_str()));
    const std::string long_text(5000, 'L'); // longer than any first buffer: never cut
    struct Step {
        std::string expect;
        void (*call)(const std::string&);
    } steps[] = {
        {"Receiver started\n", [](const std::string&) { debug_log("Receiver started\n"); }},
        {"octet 2 is [168]\n",
         [](const std::string&) { debug_log("octet %d is [%s]\n", 2, "168"); }},
        {"no line end", [](const std::string&) { debug_log("no line end"); }},
        {"100%s done\n", [](const std::string&) { debug_log("%s\n", "100%s done"); }},
        {long_text + "\n", [](const std::string& t) { debug_log("%s\n", t.c_str()); }},
        {"", [](const std::string&) { debug_log("%s", ""); }},
    };
    std::string so_far;
    for (const Step& s : steps) {
        s.call(long_text);
        so_far += s.expect;
        // Read through a separate stream: nothing may wait in the logger's buffer.
        ASSERT_EQ(read_file(path_), so_far) << "after " << s.expect.substr(0, 40);
    }
}

TEST_F(DebugLog, OpenAppendsPrivatelyAndRefusesALink) {
    std::ofstream(path_) << "earlier run\n";
    chmod(path_.c_str(), 0600);
    options.debug = 1;
    ASSERT_TRUE(open_debug_log(path_.c_str()));
    debug_log("this run\n");
    EXPECT_EQ(read_file(path_), "earlier run\nthis run\n");

    // A new file gets mode 0600 whatever the umask says.
    const std::string fresh = dir_ + "/fresh";
    mode_t old = umask(0);
    bool opened = open_debug_log(fresh.c_str()); // replaces the earlier stream
    umask(old);
    ASSERT_TRUE(opened);
    debug_log("second\n");
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(fresh), "second\n");
    EXPECT_EQ(read_file(path_), "earlier run\nthis run\n");

    // A link planted where the log goes is not followed; the stream stays as it was.
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "keep";
    const std::string link = dir_ + "/zelk.dbg.2";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(open_debug_log(link.c_str()));
    EXPECT_FALSE(open_debug_log((dir_ + "/no/such/dir").c_str()));
    debug_log("third\n");
    EXPECT_EQ(read_file(target), "keep");
    EXPECT_EQ(read_file(fresh), "second\nthird\n");
}

// Data threads, the watcher and the user-interface thread log at once: no line may be
// torn or lost.
TEST_F(DebugLog, ConcurrentCallsStayWhole) {
    options.debug = 1;
    ASSERT_TRUE(open_debug_log(path_.c_str()));
    constexpr int thread_count = 8, lines = 1000;
    struct Job {
        int id;
    } jobs[thread_count];
    std::vector<platform::Thread*> threads;
    for (int i = 0; i < thread_count; ++i) {
        jobs[i].id = i;
        threads.push_back(platform::start_thread(
            [](void* p) {
                int id = static_cast<Job*>(p)->id;
                const std::string pad(40 + id * 90, static_cast<char>('a' + id));
                for (int n = 0; n < lines; ++n)
                    debug_log("thread %d line %d %s\n", id, n, pad.c_str());
            },
            &jobs[i], 16384));
        ASSERT_NE(threads.back(), nullptr);
    }
    for (platform::Thread* t : threads) platform::join_thread(t);

    std::istringstream text(read_file(path_));
    std::string line;
    int next[thread_count] = {};
    int count = 0;
    while (std::getline(text, line)) {
        int id = -1, n = -1, used = 0;
        ASSERT_EQ(sscanf(line.c_str(), "thread %d line %d %n", &id, &n, &used), 2) << line;
        ASSERT_TRUE(id >= 0 && id < thread_count) << line;
        EXPECT_EQ(line.substr(static_cast<size_t>(used)),
                  std::string(40 + id * 90, static_cast<char>('a' + id)))
            << "torn line: " << line;
        EXPECT_EQ(n, next[id]) << "thread " << id << " out of order";
        next[id] = n + 1;
        ++count;
    }
    EXPECT_EQ(count, thread_count * lines);
}

// ---- fatal_error ----

// In a death-test child: the memory console, the log open, the option debug on.
void prepare_fatal(const std::string& log, std::vector<int> keys) {
    unit::open_console();
    platform::push_keys(keys);
    options.debug = 1;
    if (!open_debug_log(log.c_str())) _exit(7);
}

TEST_F(DebugLog, FatalErrorLogsTheTextUnformattedAndExitsWithOne) {
    struct Case {
        std::string text;
        std::string logged;
    } cases[] = {
        {"100%s done", "100%s done"},
        {" Fatal error : %d of %n\n", " Fatal error : %d of %n\n"},
        {std::string(2000, 'x'), std::string(1023, 'x')}, // cut at 1023 characters
        {std::string(1023, 'y'), std::string(1023, 'y')},
    };
    for (const Case& c : cases) {
        fs::remove(path_);
        EXPECT_EXIT(
            {
                prepare_fatal(path_, {13}); // Enter closes the box
                fatal_error("%s", c.text.c_str());
            },
            ExitedWithCode(1), "")
            << c.text.substr(0, 20);
        EXPECT_EQ(read_file(path_), "crashed with error - " + c.logged + "\n")
            << c.text.substr(0, 20);
    }
}

TEST_F(DebugLog, FatalErrorFormatsItsArguments) {
    EXPECT_EXIT(
        {
            prepare_fatal(path_, {27});
            fatal_error(" Erroneous responce to PASV:\n[%s]\ncontact author of ZELK ", "227 (1,2");
        },
        ExitedWithCode(1), "");
    EXPECT_EQ(read_file(path_),
              "crashed with error -  Erroneous responce to PASV:\n[227 (1,2]\ncontact author of "
              "ZELK \n");
}

// While the box waits for its key, the screen shows the text as it is, and nothing has
// been logged yet. The box is caught open: on an empty scripted queue the key read throws,
// and thrown on a thread of its own with no handler, the exception goes straight to the
// terminate handler, before anything is unwound and the saved screen put back.
std::string fatal_log_path;

void dump_screen_and_exit() {
    std::string screen;
    for (int r = 0; r < platform::console_rows(); ++r) screen += platform::screen_text(r) + "\n";
    fprintf(stderr, "log=[%s]\n%s", read_file(fatal_log_path).c_str(), screen.c_str());
    _exit(3);
}

TEST_F(DebugLog, FatalErrorShowsTheTextBeforeLogging) {
    fatal_log_path = path_;
    EXPECT_EXIT(
        {
            prepare_fatal(path_, {});
            std::set_terminate(dump_screen_and_exit);
            platform::Thread* t =
                platform::start_thread([](void*) { fatal_error("%s", "100%s done"); }, nullptr, 0);
            platform::join_thread(t);
            _exit(4);
        },
        ExitedWithCode(3), testing::AllOf(HasSubstr("log=[]"), HasSubstr("100%s done")));
}

} // namespace
