// System services: clock, date, bell, drive and directories, PATH searches, programs.
#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using unit::TempDir;

// The stream is a temporary, so the file is written and closed at the end of this statement,
// before chmod. That matters for the scripts: Linux refuses to run a program that is still open
// for writing.
void write_file(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    // Sets the mode exactly; the mode given at creation would be cut by the umask.
    chmod(path.c_str(), mode);
}

// A file that cannot be opened reads as "", so a test that expects text fails on the comparison.
// Binary mode and the string keep NUL bytes, which the argument tests rely on.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Restores the working directory, PATH and umask a test changes.
class SystemEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path().string();
        const char* p = getenv("PATH");
        // An unset PATH and an empty one are different states, so the flag is kept beside the
        // text.
        had_path_ = p != nullptr;
        if (had_path_) saved_path_ = p;
    }
    // Runs before tmp_ is destroyed, so the process has left the temporary directory by then.
    // ADD_FAILURE does not return, so PATH is restored even when the way back fails.
    void TearDown() override {
        if (chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
        if (had_path_)
            setenv("PATH", saved_path_.c_str(), 1);
        else
            unsetenv("PATH");
    }
    TempDir tmp_;

  private:
    std::string saved_cwd_;
    std::string saved_path_;
    bool had_path_ = false;
};

// ---- clock, date, bell ----

TEST(Clock, MonotonicAndAdvancingWithSleep) {
    uint32_t prev = platform::ms_count();
    for (int i = 0; i < 100000; ++i) {
        uint32_t now = platform::ms_count();
        // The counter has 32 bits and may wrap, so the test looks at the unsigned difference: from
        // 0xFFFFFFFE to 1 is 3, a step forward, while one step back gives 0xFFFFFFFF and fails.
        ASSERT_LT(static_cast<uint32_t>(now - prev), 0x80000000u) << "went back at read " << i;
        prev = now;
    }
    for (uint32_t wait : {20u, 120u}) {
        uint32_t start = platform::ms_count();
        platform::sleep_ms(wait);
        uint32_t elapsed = platform::ms_count() - start;
        // One millisecond is allowed below for rounding, and half a second above for a busy
        // machine.
        EXPECT_GE(elapsed, wait - 1) << "slept " << wait;
        EXPECT_LT(elapsed, wait + 500) << "slept " << wait;
    }
}

// A timer signal every 10 ms interrupts the sleep about 15 times. If sleep_ms did not go on with
// the remaining time after each one, it would return after some 10 ms.
TEST(Clock, SleepOutlastsSignals) {
    struct sigaction sa {};
    // An empty handler is enough, but there has to be one: the default action of SIGALRM ends the
    // process, and an ignored signal would interrupt nothing.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: nanosleep returns EINTR
    struct sigaction old {};
    sigaction(SIGALRM, &sa, &old);
    struct itimerval every10ms {};
    every10ms.it_interval.tv_usec = 10000;
    every10ms.it_value.tv_usec = 10000;
    setitimer(ITIMER_REAL, &every10ms, nullptr);
    uint32_t start = platform::ms_count();
    platform::sleep_ms(150);
    uint32_t elapsed = platform::ms_count() - start;
    struct itimerval off {};
    // The timer stops before the old handler returns; the other way round a late alarm could meet
    // the default action and end the test program.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_GE(elapsed, 149u);
}

TEST(Clock, LocalDateTimeMatchesTheSystemClock) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The same clock as the one read: time() may run on a coarser clock, a tick behind.
        auto now = [] {
            struct timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            return ts.tv_sec;
        };
        time_t before = now();
        platform::DateTime dt = platform::local_date_time();
        // Equal seconds before and after prove that the date was read within that second, so it
        // can be compared field by field. Otherwise the attempt is dropped and the next one starts
        // just after the boundary.
        if (now() != before) continue; // a second boundary fell between the reads
        struct tm tm {};
        localtime_r(&before, &tm);
        // struct tm counts years from 1900 and months from 0, while DateTime holds the calendar
        // numbers.
        EXPECT_EQ(dt.year, tm.tm_year + 1900);
        EXPECT_EQ(dt.month, tm.tm_mon + 1);
        EXPECT_EQ(dt.day, tm.tm_mday);
        EXPECT_EQ(dt.hour, tm.tm_hour);
        EXPECT_EQ(dt.minute, tm.tm_min);
        // tm_sec may be 60 in a leap second; DateTime stops at 59.
        EXPECT_EQ(dt.second, std::min(tm.tm_sec, 59));
        EXPECT_EQ(dt.weekday, tm.tm_wday);
        EXPECT_GE(dt.hundredths, 0);
        EXPECT_LE(dt.hundredths, 99);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(Beep, RingsOnceAndLastsItsDuration) {
    platform::use_memory_console(25, 80);
    struct Case {
        // Zero and negative durations still ring, but must return at once. The upper bound below
        // would catch -5 being taken as a huge unsigned wait.
        int duration_ms;
        uint32_t min_ms;
    } cases[] = {{80, 79}, {0, 0}, {-5, 0}};
    // The count is not reset by this test, so it starts from the present value and expects one
    // more for each call.
    int bells = platform::bells_rung();
    for (const Case& c : cases) {
        uint32_t start = platform::ms_count();
        platform::beep_tone(440, c.duration_ms);
        uint32_t elapsed = platform::ms_count() - start;
        EXPECT_EQ(platform::bells_rung(), ++bells) << "duration " << c.duration_ms;
        EXPECT_GE(elapsed, c.min_ms) << "duration " << c.duration_ms;
        EXPECT_LT(elapsed, c.min_ms + 400) << "duration " << c.duration_ms;
    }
}

// ---- drive and current directory ----

TEST(Drive, OnlyDriveCExists) {
    // Drives are numbered from 1 for A, so 3 is C.
    EXPECT_EQ(platform::current_drive(), 3);
    EXPECT_EQ(platform::set_drive(3), 0);
    for (int d : {0, 1, 2, 4, 26, -1}) EXPECT_NE(platform::set_drive(d), 0) << "drive " << d;
    // The refused numbers must not have changed the current drive.
    EXPECT_EQ(platform::current_drive(), 3);
}

TEST_F(SystemEnv, CurrentDirIsThePathBelowRoot) {
    // The temporary directory may be reached through a symbolic link, while the current directory
    // is reported with links resolved; the canonical path makes the two comparable.
    std::string real = fs::canonical(tmp_.path()).string();
    ASSERT_EQ(platform::set_current_dir(real), 0);
    // The result has no leading slash: for /tmp/x it is "tmp/x", and for the root itself the empty
    // string, as checked at the end.
    EXPECT_EQ(platform::current_dir(), real.substr(1));

    ASSERT_EQ(platform::make_dir(real + "/inner"), 0);
    ASSERT_EQ(platform::set_current_dir("inner"), 0); // relative to the current directory
    EXPECT_EQ(platform::current_dir(), real.substr(1) + "/inner");
    ASSERT_EQ(platform::set_current_dir(".."), 0);
    EXPECT_EQ(platform::current_dir(), real.substr(1));

    ASSERT_EQ(platform::set_current_dir("/"), 0);
    EXPECT_EQ(platform::current_dir(), "");
}

// One failure for a missing name and one for a file that is not a directory; each gives the errno
// value as the result.
TEST_F(SystemEnv, FailedChangeKeepsTheDirectory) {
    std::string real = fs::canonical(tmp_.path()).string();
    write_file(real + "/plain", "x");
    ASSERT_EQ(platform::set_current_dir(real), 0);
    EXPECT_EQ(platform::set_current_dir(real + "/missing"), ENOENT);
    EXPECT_EQ(platform::set_current_dir(real + "/plain"), ENOTDIR);
    EXPECT_EQ(platform::current_dir(), real.substr(1));
}

// ---- directory search ----

class ListDirectory : public SystemEnv {
  protected:
    // An ASSERT that fails here keeps the test body from running, so the tests can take the whole
    // set of entries for granted.
    void SetUp() override {
        SystemEnv::SetUp();
        write_file(tmp_ / "a.txt", "hello");
        ASSERT_EQ(platform::make_dir(tmp_ / "sub"), 0);
        // Must come before the time of sub is set: creating an entry changes the directory's own
        // modification time.
        write_file(tmp_ / "sub/inside", "12");
        // Link targets are relative to the directory that holds the link, so "sub" and "a.txt"
        // mean the neighbours here.
        ASSERT_EQ(symlink("sub", (tmp_ / "link_to_sub").c_str()), 0);
        ASSERT_EQ(symlink("a.txt", (tmp_ / "link_to_file").c_str()), 0);
        ASSERT_EQ(symlink("missing", (tmp_ / "dangling").c_str()), 0);
        ASSERT_EQ(mkfifo((tmp_ / "fifo").c_str(), 0600), 0);
        int fd = open((tmp_ / "big").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file without writing data, so it has its full size but takes hardly any disk
        // space.
        ASSERT_EQ(ftruncate(fd, big_size), 0) << "sparse files needed";
        close(fd);
        ASSERT_EQ(platform::set_file_time(tmp_ / "a.txt", 1000000000), 0);
        // Past 2147483647, the last second a signed 32-bit time can hold.
        ASSERT_EQ(platform::set_file_time(tmp_ / "big", 4102444800), 0); // 2100-01-01
        ASSERT_EQ(platform::set_file_time(tmp_ / "sub", 86400), 0);
    }
    // 5368709123 bytes. Cut to 32 bits it would be 1073741827, so a truncated size cannot pass for
    // the right one.
    static constexpr int64_t big_size = (int64_t{5} << 30) + 3; // beyond 32 bits
};

TEST_F(ListDirectory, EveryEntryButDotWithSizeKindAndTime) {
    std::vector<platform::DirEntry> got;
    ASSERT_EQ(platform::list_directory(tmp_.path(), got), 0);

    struct Expect {
        const char* name;
        int64_t size;
        bool is_dir;
        bool is_regular;
        time_t mtime; // 0: not checked
    } want[] = {
        {"..", 0, true, false, 0},
        {"a.txt", 5, false, true, 1000000000},
        {"big", big_size, false, true, 4102444800},
        {"sub", 0, true, false, 86400},
        {"link_to_sub", 0, true, false, 86400}, // the link's target decides
        {"link_to_file", 5, false, true, 1000000000},
        {"dangling", 0, false, false, 0}, // a link to nothing: neither a directory nor a file
        {"fifo", 0, false, false, 0},
    };
    // The exact count rules out extra entries such as "." or sub/inside, and together with the
    // search by name below it shows that the list and the table are the same set.
    ASSERT_EQ(got.size(), std::size(want));
    for (const Expect& w : want) {
        // The system gives no promise about the order of directory entries, so they are looked up
        // by name.
        auto it = std::find_if(got.begin(), got.end(),
                               [&](const platform::DirEntry& e) { return e.name == w.name; });
        ASSERT_NE(it, got.end()) << w.name << " missing";
        EXPECT_EQ(it->size, w.size) << w.name;
        EXPECT_EQ(it->is_dir, w.is_dir) << w.name;
        EXPECT_EQ(it->is_regular, w.is_regular) << w.name;
        if (w.mtime != 0) {
            EXPECT_EQ(it->mtime, w.mtime) << w.name;
        }
    }
}

TEST_F(ListDirectory, FailureGivesErrnoAndAnEmptyList) {
    struct Case {
        std::string path;
        int err;
    } cases[] = {{tmp_ / "missing", ENOENT}, {tmp_ / "a.txt", ENOTDIR}, {"", ENOENT}};
    for (const Case& c : cases) {
        // Starts with three entries, so that an empty list afterwards shows that the call cleared
        // it.
        std::vector<platform::DirEntry> got(3);
        EXPECT_EQ(platform::list_directory(c.path, got), c.err) << c.path;
        EXPECT_TRUE(got.empty()) << c.path;
    }
}

// Enough names to show that the listing is not cut at some fixed number of entries.
TEST_F(ListDirectory, ManyEntries) {
    ASSERT_EQ(platform::make_dir(tmp_ / "many"), 0);
    for (int i = 0; i < 3000; ++i) write_file(tmp_ / ("many/f" + std::to_string(i)), "");
    std::vector<platform::DirEntry> got;
    ASSERT_EQ(platform::list_directory(tmp_ / "many", got), 0);
    EXPECT_EQ(got.size(), 3001u); // with ".."
}

// ---- make, delete, time ----

TEST_F(SystemEnv, MakeDirHonoursTheUmask) {
    // With 022 a directory asked for with 0777 ends up as 0755. The umask belongs to the whole
    // process, so it is put back before the first ASSERT, which could leave the test early.
    mode_t old = umask(022);
    int rc = platform::make_dir(tmp_ / "d");
    int again = platform::make_dir(tmp_ / "d");
    umask(old);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(again, EEXIST);
    struct stat st {};
    ASSERT_EQ(stat((tmp_ / "d").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask keeps the set-id and sticky bits as well, so the check would notice if one of them
    // were set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(platform::make_dir(tmp_ / "no/such/parent"), ENOENT);
}

TEST_F(SystemEnv, DeleteFile) {
    write_file(tmp_ / "f", "x");
    ASSERT_EQ(platform::make_dir(tmp_ / "d"), 0);
    ASSERT_EQ(symlink("f", (tmp_ / "l").c_str()), 0);
    // The link goes first, while its target still exists; only then can the next line show that
    // the target was left alone.
    EXPECT_EQ(platform::delete_file(tmp_ / "l"), 0); // the link, not its target
    EXPECT_TRUE(fs::exists(tmp_ / "f"));
    EXPECT_EQ(platform::delete_file(tmp_ / "f"), 0);
    EXPECT_FALSE(fs::exists(tmp_ / "f"));
    EXPECT_EQ(platform::delete_file(tmp_ / "f"), ENOENT);
    // A directory is refused, even though this one is empty.
    EXPECT_EQ(platform::delete_file(tmp_ / "d"), EISDIR);
}

TEST_F(SystemEnv, SetFileTimeSetsBothTimes) {
    write_file(tmp_ / "f", "x");
    // The epoch, the start of 2000 and the start of 2100: zero must be taken as a real time, and
    // the last value needs more than 31 bits.
    for (time_t when : {time_t{0}, time_t{946684800}, time_t{4102444800}}) {
        ASSERT_EQ(platform::set_file_time(tmp_ / "f", when), 0);
        struct stat st {};
        ASSERT_EQ(stat((tmp_ / "f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, when);
        EXPECT_EQ(st.st_atime, when);
    }
    EXPECT_EQ(platform::set_file_time(tmp_ / "missing", 0), ENOENT);
}

// ---- PATH searches ----

class PathSearch : public SystemEnv {
  protected:
    // Three sibling directories: work is the current one and p1 and p2 serve as PATH elements. The
    // root is canonical because the tests compare whole resolved paths with it.
    void SetUp() override {
        SystemEnv::SetUp();
        root_ = fs::canonical(tmp_.path()).string();
        for (const char* d : {"work", "p1", "p2"})
            ASSERT_EQ(platform::make_dir(root_ + "/" + d), 0);
        ASSERT_EQ(chdir((root_ + "/work").c_str()), 0);
    }
    std::string root_;
};

TEST_F(PathSearch, SearchPathTriesTheCurrentDirectoryFirst) {
    // The table keeps pointers into this string, so it has to outlive the cases.
    const std::string both = root_ + "/p1:" + root_ + "/p2";
    const char* unset = nullptr;
    struct Case {
        const char* name;
        std::vector<const char*> in;         // directories holding a file of that name
        std::vector<const char*> dirs_named; // directories holding a directory of that name
        const char* path;                    // PATH, or null for no PATH at all
        const char* found;                   // directory expected, "" none
    } cases[] = {
        {"both.ini", {"work", "p1", "p2"}, {}, both.c_str(), "work"},
        {"paths.ini", {"p1", "p2"}, {}, both.c_str(), "p1"},
        {"second.ini", {"p2"}, {}, both.c_str(), "p2"},
        {"nowhere.ini", {}, {}, both.c_str(), ""},
        {"dir.ini", {"p2"}, {"work", "p1"}, both.c_str(), "p2"},
        {"nopath.ini", {"p1"}, {}, unset, ""},
        {"cwdonly.ini", {"work"}, {}, unset, "work"},
        {"relative.ini", {"p2"}, {}, "../p1:../p2", "p2"},
    };
    // Files of earlier cases stay in place, which is why each case uses a file name of its own.
    for (const Case& c : cases) {
        for (const char* d : c.in) write_file(root_ + "/" + d + "/" + c.name, "x");
        // A directory with the right name is no match: for dir.ini the search must pass over work
        // and p1 and find the file in p2.
        for (const char* d : c.dirs_named) fs::create_directory(root_ + "/" + d + "/" + c.name);
        if (c.path == nullptr)
            unsetenv("PATH");
        else
            setenv("PATH", c.path, 1);
        std::string want = *c.found ? root_ + "/" + c.found + "/" + c.name : "";
        std::string got = platform::search_path(c.name);
        if (!got.empty()) {
            EXPECT_EQ(got[0], '/') << c.name << ": path not absolute";
            // A hit through a relative PATH element may still contain "..", such as work/../p2;
            // resolving it makes it comparable with the expected path.
            got = fs::weakly_canonical(got).string();
        }
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(PathSearch, FindProgramWantsAnExecutableAlongPath) {
    const std::string p1 = root_ + "/p1", p2 = root_ + "/p2", work = root_ + "/work";
    // The first match by name cannot be run, so the search has to go on to p2 instead of stopping
    // here.
    write_file(p1 + "/tool", "#!/bin/sh\n", 0644); // not executable
    write_file(p2 + "/tool", "#!/bin/sh\n", 0755);
    // Directories usually carry the execute bit too, so a test of that bit alone would take this
    // one for a program.
    fs::create_directory(p1 + "/dirtool");
    write_file(p2 + "/dirtool", "#!/bin/sh\n", 0755);
    write_file(work + "/here", "#!/bin/sh\n", 0755);

    struct Case {
        const char* name;
        std::string path;
        std::string found;
    } cases[] = {
        {"tool", p1 + ":" + p2, p2 + "/tool"},
        {"dirtool", p1 + ":" + p2, p2 + "/dirtool"},
        {"here", p1 + ":" + p2, ""},              // the current directory only when PATH says so
        {"here", p1 + "::" + p2, work + "/here"}, // an empty element is the current directory
        {"here", p1 + ":", work + "/here"},
        {"missing", p1 + ":" + p2, ""},
        {"", p1, ""},
    };
    for (const Case& c : cases) {
        setenv("PATH", c.path.c_str(), 1);
        std::string got = platform::find_program(c.name);
        // Only a hit is resolved; an empty result has to stay empty to be recognised as "not
        // found".
        if (!got.empty()) got = fs::weakly_canonical(got).string();
        EXPECT_EQ(got, c.found) << c.name << " with PATH=" << c.path;
    }
    // PATH now holds only p1, from the last case, so this hit shows that a name with a slash is
    // taken as it stands. The next line shows that it must still be executable.
    EXPECT_EQ(platform::find_program(p2 + "/tool"), p2 + "/tool");
    EXPECT_EQ(platform::find_program(p1 + "/tool"), "");
}

TEST(ExecutablePath, IsThisTestProgram) {
    std::string self = platform::executable_path();
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/');
    // The name of the test binary as it is built; renaming that target means changing it here.
    EXPECT_EQ(fs::path(self).filename(), "unit_system");
    // Compares the files, not the spelling of the paths. /proc/self/exe is Linux's link to the
    // running program.
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
}

// ---- running programs ----

class RunProgram : public SystemEnv {
  protected:
    void SetUp() override {
        SystemEnv::SetUp();
        // Writes each argument followed by a NUL to the file named by its first argument.
        script_ = tmp_ / "args.sh";
        // NUL is the one byte an argument cannot contain, so it separates them without doubt even
        // when one holds a newline. The %s format prints each argument as it is, including "-n"
        // and backslashes.
        write_file(script_,
                   "#!/bin/sh\nout=$1\nshift\n: > \"$out\"\n"
                   "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$out\"; done\n",
                   0755);
    }
    std::string script_;
};

TEST_F(RunProgram, ArgumentsArriveUnchanged) {
    // Each of these would be split, expanded, dropped or run if a shell came between caller and
    // program. The last one is not valid UTF-8, so the bytes must pass through unconverted.
    const std::vector<std::string> args = {
        "two words", "it's", "\"quoted\"", "$HOME",       "`id`",      "$(id)", "; rm -rf x", "*",
        "",          "-n",   "new\nline",  "back\\slash", "tab\there", "|&<>",  "\xC4\xE9"};
    std::vector<std::string> argv = {script_, tmp_ / "out"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(platform::run_program(argv), 0);
    std::string got = read_file(tmp_ / "out");
    std::string want;
    // A char, not the literal "\0", which would append nothing. The empty argument thus shows up
    // as a lone NUL.
    for (const std::string& a : args) want += a + '\0';
    EXPECT_EQ(got, want);
}

TEST_F(RunProgram, ProgramFoundAlongPath) {
    // args.sh has no slash in its name and lies in none of the system directories, so it can only
    // be found through the first element.
    setenv("PATH", (tmp_.path() + ":/bin:/usr/bin").c_str(), 1);
    EXPECT_EQ(platform::run_program({"args.sh", tmp_ / "out", "x y"}), 0);
    EXPECT_EQ(read_file(tmp_ / "out"), std::string("x y") + '\0');
}

TEST_F(RunProgram, StatusExitCodeSignalOrNotStarted) {
    write_file(tmp_ / "plain", "not a program", 0644);
    // Executable by its mode but in no format the system can run, so starting it fails after the
    // lookup has succeeded.
    write_file(tmp_ / "garbage", "\x7f\x01\x02 garbage", 0755);
    // An exit code is passed on as it is, death by a signal gives 128 plus its number (143 for
    // SIGTERM, 137 for SIGKILL), and -1 means that nothing was started. As exit codes end at 255,
    // -1 cannot be mistaken for one.
    struct Case {
        std::vector<std::string> argv;
        int status;
    } cases[] = {
        {{"/bin/sh", "-c", "exit 0"}, 0},
        {{"/bin/sh", "-c", "exit 3"}, 3},
        {{"/bin/sh", "-c", "exit 127"}, 127}, // a program's own 127 is not "not started"
        {{"/bin/sh", "-c", "exit 255"}, 255},
        {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"/bin/sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
        {{"/bin/sh", "-c", "kill -PIPE $$"}, 128 + SIGPIPE}, // SIGPIPE back to the default
        {{"zelk-no-such-program"}, -1},
        {{tmp_ / "missing"}, -1},
        {{tmp_ / "plain"}, -1},
        {{tmp_ / "garbage"}, -1},
        {{tmp_.path()}, -1},
        {{""}, -1},
        {{}, -1},
    };
    // The client ignores SIGPIPE; what it starts must not.
    auto old = signal(SIGPIPE, SIG_IGN);
    for (const Case& c : cases) {
        // back() on an empty vector is undefined, and one case has no arguments at all.
        std::string shown = c.argv.empty() ? "(none)" : c.argv.back();
        EXPECT_EQ(platform::run_program(c.argv), c.status) << shown;
    }
    signal(SIGPIPE, old);
}

// The wait for the child is interrupted about 30 times in 0.3 s. A wait that gave up on EINTR
// would lose the exit code 5.
TEST_F(RunProgram, WaitOutlastsSignals) {
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    struct sigaction old {};
    sigaction(SIGALRM, &sa, &old);
    struct itimerval every10ms {};
    every10ms.it_interval.tv_usec = 10000;
    every10ms.it_value.tv_usec = 10000;
    setitimer(ITIMER_REAL, &every10ms, nullptr);
    int status = platform::run_program({"/bin/sh", "-c", "sleep 0.3; exit 5"});
    struct itimerval off {};
    // Timer first, then the handler, for the same reason as in the sleep test.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    EXPECT_EQ(status, 5);
}

// Ctrl-C and Ctrl-\ typed into a program the client runs (the external viewer) reach the
// whole foreground group: they are the program's, and must not end the client waiting.
TEST_F(RunProgram, InterruptAndQuitBelongToTheProgram) {
    // The block runs in a process of its own, so a signal that does get through ends that process
    // and fails the test without taking the test program along.
    EXPECT_EXIT(
        {
            int status = platform::run_program(
                {"/bin/sh", "-c", "kill -INT $PPID; kill -QUIT $PPID; sleep 0.1; exit 4"});
            // The client's own handling of the two signals is back once the program ended.
            struct sigaction now {};
            sigaction(SIGINT, nullptr, &now);
            std::exit(status == 4 && now.sa_handler == SIG_DFL ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RunProgram, InheritsStandardStreams) {
    // The converter's messages must reach the user's terminal: the child writes to our
    // own standard output and error, and reads our standard input.
    write_file(tmp_ / "in", "typed\n");
    // Text still in the buffers would otherwise be written to the files that take over descriptors
    // 1 and 2.
    fflush(stdout);
    fflush(stderr);
    // Copies of the real streams, needed to undo the three dup2 calls below.
    int saved[3] = {dup(0), dup(1), dup(2)};
    int in = open((tmp_ / "in").c_str(), O_RDONLY);
    int out = open((tmp_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((tmp_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    int status = platform::run_program({"/bin/sh", "-c", "read x; echo \"out $x\"; echo err >&2"});
    // The streams are restored before the first EXPECT, so that a failure is reported on the real
    // output and not into the test's own file.
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
    close(in);
    close(out);
    close(err);
    EXPECT_EQ(status, 0);
    // "typed" passed through the child's standard input and came back on its output, so this one
    // line covers both directions.
    EXPECT_EQ(read_file(tmp_ / "out"), "out typed\n");
    EXPECT_EQ(read_file(tmp_ / "err"), "err\n");
}

// ---- private append-only files ----

TEST_F(SystemEnv, OpenAppendPrivate) {
    const std::string path = tmp_ / "log";
    // With no umask at all, the 0600 checked below can only come from the call itself.
    mode_t old = umask(0);
    int fd = platform::open_append_private(path);
    umask(old);
    ASSERT_GE(fd, 0);
    // Close-on-exec keeps the descriptor out of the programs the client starts.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(write(fd, "one\n", 4), 4);
    platform::close_fd(fd);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Opening an existing file must neither cut it nor fail; the first line is still expected at
    // the end.
    fd = platform::open_append_private(path);
    ASSERT_GE(fd, 0);
    // Without append mode the second write would land at offset 0 and overwrite "one".
    lseek(fd, 0, SEEK_SET); // appends whatever the offset
    ASSERT_EQ(write(fd, "two\n", 4), 4);
    platform::close_fd(fd);
    EXPECT_EQ(read_file(path), "one\ntwo\n");
}

// Both kinds of link are refused with ELOOP. The dangling one matters because an open that creates
// files would follow it and make the target.
TEST_F(SystemEnv, OpenAppendPrivateRefusesALink) {
    write_file(tmp_ / "target", "keep");
    ASSERT_EQ(symlink("target", (tmp_ / "link").c_str()), 0);
    ASSERT_EQ(symlink("nothing", (tmp_ / "dangling").c_str()), 0);
    for (const char* name : {"link", "dangling"}) {
        // Cleared so that a value left by an earlier call cannot pass for the expected one.
        errno = 0;
        EXPECT_EQ(platform::open_append_private(tmp_ / name), -1) << name;
        EXPECT_EQ(errno, ELOOP) << name;
    }
    EXPECT_EQ(read_file(tmp_ / "target"), "keep");
    EXPECT_FALSE(fs::exists(tmp_ / "nothing"));
    // Missing parent directories are not created; the call just fails.
    EXPECT_EQ(platform::open_append_private(tmp_ / "no/dir/log"), -1);
}

} // namespace
