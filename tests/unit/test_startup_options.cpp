#include "client/startup_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "config/keydefs.h"
#include "config/optfile.h"
#include "platform/system.h"
#include "support.h"
#include "toolkit/options.h"

namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void write_text(const std::string& path, const std::string& text) {
    write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A temporary directory, removed at the end of the test; its name has a blank in it.
struct TempDir : unit::TempDir {
    TempDir() : unit::TempDir("zelk opts") {}
};

// A good options file image for a record with the default keys and a marker value.
std::vector<unsigned char> good_image() {
    options_record rec{};
    options = options_record{};
    set_default_keys();
    rec = options;
    rec.default_port = 2121;
    std::vector<unsigned char> image(options_file_size);
    options_file_image(rec, image.data());
    return image;
}

struct CheckCase {
    const char* name;
    // Changes the good file (and the times) before the check.
    std::function<void(const std::string& ini, const std::string& bin)> damage;
    int failed_check; // 0: loaded
};

class OptionsCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(OptionsCheck, FirstFailingCheckIsReported) {
    const CheckCase& c = GetParam();
    TempDir dir;
    std::string ini = dir / "zelk.ini", bin = dir / "zelk.bin";
    write_text(ini, "[options]\n");
    write_file(bin, good_image());
    const time_t t = 1700000000;
    ASSERT_EQ(platform::set_file_time(ini, t), 0);
    ASSERT_EQ(platform::set_file_time(bin, t), 0);
    c.damage(ini, bin);

    options = options_record{};
    EXPECT_EQ(check_options_files(ini, bin), c.failed_check);
    // The options change only when the whole file was good.
    EXPECT_EQ(options.default_port, c.failed_check == 0 ? 2121 : 0);
}

void set_time(const std::string& path, time_t t) {
    ASSERT_EQ(platform::set_file_time(path, t), 0);
}

std::vector<unsigned char> read_all(const std::string& path) {
    std::vector<unsigned char> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(ch));
    std::fclose(f);
    return out;
}

void keep_bytes(const std::string& bin, size_t n) {
    std::vector<unsigned char> bytes = read_all(bin);
    bytes.resize(n);
    write_file(bin, bytes);
    set_time(bin, 1700000000);
}

void flip_byte(const std::string& bin, size_t at) {
    std::vector<unsigned char> bytes = read_all(bin);
    bytes[at] ^= 0x01;
    write_file(bin, bytes);
    set_time(bin, 1700000000);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, OptionsCheck,
    ::testing::Values(
        CheckCase{"GoodFileOfTheIniTime", [](auto&, auto&) {}, 0},
        CheckCase{"Missing", [](auto&, const std::string& bin) { std::remove(bin.c_str()); }, 1},
        CheckCase{"ADirectory",
                  [](auto&, const std::string& bin) {
                      std::remove(bin.c_str());
                      fs::create_directory(bin);
                  },
                  1},
        CheckCase{"OneSecondOlderThanTheIni",
                  [](const std::string& ini, auto&) { set_time(ini, 1700000001); }, 3},
        CheckCase{"NewerThanTheIni",
                  [](const std::string& ini, auto&) { set_time(ini, 1600000000); }, 0},
        CheckCase{"Empty", [](auto&, const std::string& bin) { keep_bytes(bin, 0); }, 5},
        CheckCase{"ShorterThanTheHeader",
                  [](auto&, const std::string& bin) { keep_bytes(bin, 40); }, 5},
        CheckCase{"HeaderPaddingChanged", [](auto&, const std::string& bin) { flip_byte(bin, 63); },
                  5},
        CheckCase{"VersionChanged", [](auto&, const std::string& bin) { flip_byte(bin, 2); }, 5},
        CheckCase{"RecordCut", [](auto&, const std::string& bin) { keep_bytes(bin, 2000); }, 6},
        CheckCase{"NoChecksum", [](auto&, const std::string& bin) { keep_bytes(bin, 3732); }, 7},
        CheckCase{"HalfAChecksum", [](auto&, const std::string& bin) { keep_bytes(bin, 3734); }, 7},
        CheckCase{"OneRecordByteChanged",
                  [](auto&, const std::string& bin) { flip_byte(bin, 64 + 1000); }, 7},
        CheckCase{"ExtraBytesAfterTheChecksum",
                  [](auto&, const std::string& bin) {
                      std::vector<unsigned char> bytes = read_all(bin);
                      bytes.resize(bytes.size() + 500, 0xAB);
                      write_file(bin, bytes);
                      set_time(bin, 1700000000);
                  },
                  0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// An empty zelk.ini in dir with a good zelk.bin of the same time beside it.
void current_pair(const TempDir& dir, std::string* ini, std::string* bin) {
    *ini = dir / "zelk.ini";
    *bin = dir / "zelk.bin";
    write_text(*ini, "");
    write_file(*bin, good_image());
    set_time(*ini, 1700000000);
    set_time(*bin, 1700000000);
}

// A zelk.bin that cannot be both read and written is rebuilt even when current and intact.
// Root may read and write any file: run as root, the check is made as an ordinary user
// would make it, in a child that has given up root.
TEST(OptionsCheckAccess, ReadOnlyAndUnreadableFilesAreRebuiltEvenWhenCurrentAndIntact) {
    struct Case {
        const char* name;
        fs::perms mode;
    } cases[] = {{"read-only", fs::perms::owner_read}, {"write-only", fs::perms::owner_write}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string ini, bin;
        current_pair(dir, &ini, &bin);
        fs::permissions(bin, c.mode);
        if (geteuid() != 0) {
            EXPECT_EQ(check_options_files(ini, bin), 1) << c.name;
            continue;
        }
        fs::permissions(dir.path(), fs::perms(0755));
        fs::permissions(ini, fs::perms(0644));
        ASSERT_EQ(chown(bin.c_str(), 65534, 65534), 0);
        EXPECT_EXIT(
            {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    std::_Exit(100);
                std::_Exit(check_options_files(ini, bin));
            },
            ::testing::ExitedWithCode(1), "")
            << c.name;
        // Root itself reads and writes its own such file, so root's start loads it as it is.
        ASSERT_EQ(chown(bin.c_str(), 0, 0), 0);
        EXPECT_EQ(check_options_files(ini, bin), 0) << c.name;
    }
}

// A FIFO in place of zelk.bin would make the open for reading wait for ever.
TEST(OptionsCheckAccess, OnlyARegularFileIsRead) {
    TempDir dir;
    std::string ini = dir / "zelk.ini", bin = dir / "zelk.bin";
    write_text(ini, "");
    ASSERT_EQ(mkfifo(bin.c_str(), 0600), 0);
    EXPECT_EQ(check_options_files(ini, bin), 1);
}

// zelk.bin, wherever it lies, is loaded only when it is a regular file of the user's own (or
// root's) that group and others cannot write; the reason of a refusal is told.
TEST(OptionsCheckAccess, OnlyAPrivateOptionsFileIsLoaded) {
    TempDir dir;
    std::string ini, bin;
    current_pair(dir, &ini, &bin);
    std::string why;
    fs::permissions(bin, fs::perms(0600));
    EXPECT_EQ(check_options_files(ini, bin, &why), 0);
    for (int mode : {0620, 0602, 0666}) {
        fs::permissions(bin, fs::perms(mode));
        EXPECT_EQ(check_options_files(ini, bin, &why), 1) << std::oct << mode;
        EXPECT_EQ(why, "group or others may write to it");
    }
    fs::permissions(bin, fs::perms(0600));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(bin.c_str(), 65534, 65534), 0);
        EXPECT_EQ(check_options_files(ini, bin, &why), 1);
        EXPECT_EQ(why, "it belongs to another user");
    }
    std::remove(bin.c_str());
    EXPECT_EQ(check_options_files(ini, bin, &why), 1);
    EXPECT_EQ(why, "it does not exist");
    ASSERT_EQ(mkfifo(bin.c_str(), 0600), 0);
    EXPECT_EQ(check_options_files(ini, bin, &why), 1);
    EXPECT_EQ(why, "it is not a regular file");
}

class IniSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir = "/" + platform::current_dir();
        for (const char* name : {"PATH", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
            const char* p = std::getenv(name);
            saved.push_back({name, p ? p : "", p != nullptr});
        }
        // The user's own configuration stays out of the tests.
        setenv("XDG_CONFIG_HOME", (config.path()).c_str(), 1);
        setenv("XDG_CACHE_HOME", (cache.path()).c_str(), 1);
    }
    void TearDown() override {
        platform::set_current_dir(old_dir);
        for (const auto& v : saved) {
            if (v.set)
                setenv(v.name, v.value.c_str(), 1);
            else
                unsetenv(v.name);
        }
    }
    struct variable {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<variable> saved;
    std::string old_dir;
    TempDir config, cache;
};

TEST_F(IniSearch, ConfigDirThenBesideTheProgramThenHereThenAlongPath) {
    TempDir prog, here, first, second;
    ASSERT_EQ(platform::set_current_dir(here.path()), 0);
    setenv("PATH", (first.path() + ":" + second.path()).c_str(), 1);
    const std::string program = prog / "zelk";

    EXPECT_EQ(find_ini_file(program).path, "");

    write_text(second / "zelk.ini", "");
    fs::permissions(second / "zelk.ini", fs::perms(0600));
    EXPECT_EQ(find_ini_file(program).path, second / "zelk.ini");

    // Writable by group or others: someone else could have put it there; skipped, and said.
    write_text(first / "zelk.ini", "");
    fs::permissions(first / "zelk.ini", fs::perms(0664));
    ini_search found = find_ini_file(program);
    EXPECT_EQ(found.path, second / "zelk.ini");
    EXPECT_EQ(found.refusals,
              (std::vector<std::string>{first / "zelk.ini" +
                                        " is not used: group or others may write to it"}));
    fs::permissions(first / "zelk.ini", fs::perms(0646));
    EXPECT_EQ(find_ini_file(program).path, second / "zelk.ini");
    fs::permissions(first / "zelk.ini", fs::perms(0644));
    EXPECT_EQ(find_ini_file(program).path, first / "zelk.ini");

    // Someone else's file, however private its mode: skipped (only root can make one).
    if (geteuid() == 0) {
        ASSERT_EQ(chown((first / "zelk.ini").c_str(), 65534, 65534), 0);
        found = find_ini_file(program);
        EXPECT_EQ(found.path, second / "zelk.ini");
        EXPECT_EQ(found.refusals,
                  (std::vector<std::string>{first / "zelk.ini" +
                                            " is not used: it belongs to another user"}));
        ASSERT_EQ(chown((first / "zelk.ini").c_str(), 0, 0), 0);
    }

    // The current directory comes before PATH.
    write_text(here / "zelk.ini", "");
    fs::permissions(here / "zelk.ini", fs::perms(0600));
    EXPECT_EQ(find_ini_file(program).path, here / "zelk.ini");

    // Beside the program: its own path with ".ini" appended; trusted no more blindly than
    // the others.
    write_text(program + ".ini", "");
    fs::permissions(program + ".ini", fs::perms(0666));
    found = find_ini_file(program);
    EXPECT_EQ(found.path, here / "zelk.ini");
    EXPECT_EQ(found.refusals, (std::vector<std::string>{
                                  program + ".ini is not used: group or others may write to it"}));
    fs::permissions(program + ".ini", fs::perms(0644));
    EXPECT_EQ(find_ini_file(program).path, program + ".ini");

    // First of all, where Unix users keep their configuration.
    fs::create_directory(config / "zelk");
    write_text(config / "zelk/zelk.ini", "");
    fs::permissions(config / "zelk/zelk.ini", fs::perms(0644));
    EXPECT_EQ(find_ini_file(program).path, config / "zelk/zelk.ini");
    // ~/.config when XDG_CONFIG_HOME is not set (or not an absolute path).
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    setenv("HOME", config.path().c_str(), 1);
    EXPECT_EQ(find_ini_file(program).path, program + ".ini");
    fs::create_directories(config / ".config/zelk");
    fs::copy_file(config / "zelk/zelk.ini", config / ".config/zelk/zelk.ini");
    EXPECT_EQ(find_ini_file(program).path, config / ".config/zelk/zelk.ini");
}

// A FIFO named zelk.ini would keep an open for reading waiting for a writer: it is refused
// without being opened, wherever it lies.
TEST_F(IniSearch, AFifoIsRefusedAndNeverWaitedOn) {
    TempDir prog, here;
    ASSERT_EQ(platform::set_current_dir(here.path()), 0);
    setenv("PATH", "/nonexistent", 1);
    const std::string program = prog / "zelk";
    ASSERT_EQ(mkfifo((program + ".ini").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((here / "zelk.ini").c_str(), 0600), 0);
    ini_search found = find_ini_file(program);
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.refusals, (std::vector<std::string>{
                                  program + ".ini is not used: it is not a regular file",
                                  here / "zelk.ini" + " is not used: it is not a regular file"}));
}

// zelk.bin goes beside the ini when the user may write there, else into the user's cache.
TEST_F(IniSearch, OptionsFileBesideTheIniOrInTheCache) {
    TempDir own;
    EXPECT_EQ(options_file_for(own / "zelk.ini"), own / "zelk.bin");
    EXPECT_EQ(options_file_for(own / "my-zelk.ini"), own / "my-zelk.bin");
    // A directory of someone else's (a shared installation under a root prefix).
    if (geteuid() == 0)
        ASSERT_EQ(chown(own.path().c_str(), 65534, 65534), 0);
    else
        fs::permissions(own.path(), fs::perms(0555));
    EXPECT_EQ(options_file_for(own / "zelk.ini"), cache / "zelk/zelk.bin");
    EXPECT_EQ(fs::status(cache / "zelk").permissions() & fs::perms::all, fs::perms(0700));
    fs::permissions(own.path(), fs::perms(0755));
    // ~/.cache when XDG_CACHE_HOME is not set; made when missing, for the owner only.
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", cache.path().c_str(), 1);
    if (geteuid() != 0) fs::permissions(own.path(), fs::perms(0555));
    EXPECT_EQ(options_file_for(own / "zelk.ini"), cache / ".cache/zelk/zelk.bin");
    EXPECT_EQ(fs::status(cache / ".cache").permissions() & fs::perms::all, fs::perms(0700));
    fs::permissions(own.path(), fs::perms(0755));
}

TEST_F(IniSearch, PathsOfAnyLength) {
    TempDir top;
    std::string deep = top.path();
    while (deep.size() < 1500) {
        deep += "/a directory name of some length";
        fs::create_directory(deep);
    }
    const std::string program = deep + "/zelk";
    write_text(program + ".ini", "");
    fs::permissions(program + ".ini", fs::perms(0600));
    EXPECT_EQ(find_ini_file(program).path, program + ".ini");
    EXPECT_EQ(bin_path_for(program + ".ini"), program + ".bin");
}

TEST(ConverterCommand, BesideTheProgramElseAlongPathWithTheTwoPathsUnchanged) {
    TempDir with, without;
    write_text(with / "zelk-opt", "#!/bin/sh\n");
    const std::string ini = "/a dir/it's \"$HOME\" `x`; y/zelk.ini";
    const std::string bin = "/a dir/it's \"$HOME\" `x`; y/zelk.bin";
    using argv = std::vector<std::string>;
    EXPECT_EQ(converter_argv(with.path(), ini, bin), (argv{with / "zelk-opt", ini, bin}));
    EXPECT_EQ(converter_argv(without.path(), ini, bin), (argv{"zelk-opt", ini, bin}));
    EXPECT_EQ(converter_argv("", ini, bin), (argv{"zelk-opt", ini, bin}));
}

} // namespace
