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
        // Root itself reads and writes it, so root's own start loads it as it is.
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

// Beside a zelk.ini found by searching, zelk.bin is trusted no more than the ini would be.
TEST(OptionsCheckAccess, BesideASearchedIniOnlyAPrivateFileIsLoaded) {
    TempDir dir;
    std::string ini, bin;
    current_pair(dir, &ini, &bin);
    fs::permissions(bin, fs::perms(0600));
    EXPECT_EQ(check_options_files(ini, bin, true), 0);
    fs::permissions(bin, fs::perms(0620));
    EXPECT_EQ(check_options_files(ini, bin, true), 1);
    // Beside the program's own ini, where the user installed it, the file is taken as it is.
    EXPECT_EQ(check_options_files(ini, bin, false), 0);
    if (geteuid() == 0) {
        fs::permissions(bin, fs::perms(0600));
        ASSERT_EQ(chown(bin.c_str(), 65534, 65534), 0);
        EXPECT_EQ(check_options_files(ini, bin, true), 1);
    }
}

class IniSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir = "/" + platform::current_dir();
        const char* p = std::getenv("PATH");
        old_path = p ? p : "";
    }
    void TearDown() override {
        platform::set_current_dir(old_dir);
        setenv("PATH", old_path.c_str(), 1);
    }
    std::string old_dir, old_path;
};

TEST_F(IniSearch, BesideTheProgramThenHereThenAlongPathTakingOnlyPrivateFiles) {
    TempDir prog, here, first, second;
    ASSERT_EQ(platform::set_current_dir(here.path()), 0);
    setenv("PATH", (first.path() + ":" + second.path()).c_str(), 1);
    const std::string program = prog / "zelk";

    EXPECT_EQ(find_ini_file(program), "");

    write_text(second / "zelk.ini", "");
    fs::permissions(second / "zelk.ini", fs::perms(0600));
    EXPECT_EQ(find_ini_file(program), second / "zelk.ini");

    // Writable by group or others: someone else could have put it there; skipped.
    write_text(first / "zelk.ini", "");
    fs::permissions(first / "zelk.ini", fs::perms(0664));
    EXPECT_EQ(find_ini_file(program), second / "zelk.ini");
    fs::permissions(first / "zelk.ini", fs::perms(0646));
    EXPECT_EQ(find_ini_file(program), second / "zelk.ini");
    fs::permissions(first / "zelk.ini", fs::perms(0644));
    EXPECT_EQ(find_ini_file(program), first / "zelk.ini");

    // Someone else's file, however private its mode: skipped (only root can make one).
    if (geteuid() == 0) {
        ASSERT_EQ(chown((first / "zelk.ini").c_str(), 65534, 65534), 0);
        EXPECT_EQ(find_ini_file(program), second / "zelk.ini");
        ASSERT_EQ(chown((first / "zelk.ini").c_str(), 0, 0), 0);
    }

    // The current directory comes before PATH.
    write_text(here / "zelk.ini", "");
    fs::permissions(here / "zelk.ini", fs::perms(0600));
    EXPECT_EQ(find_ini_file(program), here / "zelk.ini");

    // Beside the program: its own path with ".ini" appended.
    write_text(program + ".ini", "");
    EXPECT_EQ(find_ini_file(program), program + ".ini");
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
    EXPECT_EQ(find_ini_file(program), program + ".ini");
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
