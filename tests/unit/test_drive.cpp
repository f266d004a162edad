/*
 * Tests three pieces of the toolkit by their visible effects. The drive chooser runs on the
 * in-memory console: keys are queued first, and an empty queue throws NoMoreKeys with the box
 * still drawn, so its cells and colours can be read. fopen_retry works on real files in a
 * temporary directory and is timed, as its waits between attempts are part of what is checked.
 * run_external_viewer starts a small shell script that writes down its arguments, which are read
 * back and compared with the name passed in.
 */
#include "toolkit/drive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>
#include <sys/stat.h>

#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_enter = 13, k_esc = 27, k_home = 327, k_left = 331, k_right = 333, k_end = 335;
constexpr uint8_t box_attr = 0x70;
constexpr uint8_t selected_attr = 0x2F;

// Drive A is bit 0, so C gives 1 << 2 = 4. Drive numbers count from 1 instead: C is 3. The letter
// must be a capital.
constexpr uint32_t drive_bit(char letter) {
    return 1u << (letter - 'A');
}

class DriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::open_console();
        options = options_record{};
        options.colour_attrs[clr_dialog_box_text] = box_attr;
        options.colour_attrs[clr_dialog_box_selected] = selected_attr;
    }
};

TEST_F(DriveTest, TheOneDriveIsListedAndEnterChoosesIt) {
    platform::push_keys({});
    EXPECT_THROW(choose_drive(), platform::NoMoreKeys);
    // a = 12 at least, so the title stays inside the frame: rows 10-15, columns 33-46.
    EXPECT_EQ(platform::screen_text(10, 33, 14), "\xDA" + std::string(12, '\xC4') + "\xBF");
    // The literal is split after \xB3 because a hex escape takes in all hex digits that follow,
    // and the C of Choose is one. In the next line a blank ends the escape.
    EXPECT_EQ(platform::screen_text(11, 33, 14), std::string("\xB3") + "Choose drive\xB3");
    EXPECT_EQ(platform::screen_text(13, 33, 14), "\xB3  C         \xB3");
    EXPECT_EQ(platform::screen_text(15, 33, 14), "\xC0" + std::string(12, '\xC4') + "\xD9");
    for (int col = 35; col <= 37; ++col) EXPECT_EQ(platform::screen_attr(13, col), selected_attr);
    EXPECT_EQ(platform::screen_attr(13, 34), box_attr);
    EXPECT_EQ(platform::screen_attr(13, 38), box_attr);
    EXPECT_EQ(platform::screen_attr(11, 40), box_attr);

    // The first element names the type for the whole list. With one drive, k_left wraps round to C
    // again, so all four inputs give 3.
    for (std::vector<int> keys : {std::vector<int>{k_enter}, {k_esc}, {'c'}, {k_left, k_enter}}) {
        SetUp();
        platform::push_keys(keys);
        EXPECT_EQ(choose_drive(), 3);
        EXPECT_EQ(platform::current_drive(), 3);
    }
}

struct ChooseCase {
    const char* what;
    std::vector<int> keys;
    int drive;
};

class ChooseAmongThree : public DriveTest, public ::testing::WithParamInterface<ChooseCase> {};

// Drives A:, C: and D: with C: current.
TEST_P(ChooseAmongThree, KeysPickTheDrive) {
    const ChooseCase& c = GetParam();
    platform::push_keys(c.keys);
    EXPECT_EQ(choose_drive_from(drive_bit('A') | drive_bit('C') | drive_bit('D'), 3), c.drive);
    EXPECT_EQ(platform::queued_keys(), 0u);
    // Drives that do not exist here cannot become current.
    EXPECT_EQ(platform::current_drive(), 3);
}

// The selection starts on C, drive 3. In "left wraps" the first k_left goes to A and the second
// past the start to D, so Enter gives 4; in "right wraps" a k_right from D then comes back to A,
// which is 1. The letter of a listed drive picks it without Enter, and letters of absent drives
// are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseAmongThree,
    ::testing::Values(ChooseCase{"enter", {k_enter}, 3}, ChooseCase{"esc", {k_left, k_esc}, 3},
                      ChooseCase{"left", {k_left, k_enter}, 1},
                      ChooseCase{"left wraps", {k_left, k_left, k_enter}, 4},
                      ChooseCase{"right wraps", {k_left, k_left, k_right, k_enter}, 1},
                      ChooseCase{"right", {k_right, k_enter}, 4},
                      ChooseCase{"home", {k_home, k_enter}, 1},
                      ChooseCase{"end", {k_end, k_enter}, 4}, ChooseCase{"d at once", {'d'}, 4},
                      ChooseCase{"D at once", {'D'}, 4}, ChooseCase{"a at once", {k_right, 'a'}, 1},
                      ChooseCase{"b is no drive", {'b', 'z', k_enter}, 3},
                      ChooseCase{"other keys", {9, 32, 328, 315, k_enter}, 3}));

TEST_F(DriveTest, SelectionMovesItsColourAlongTheLetters) {
    const uint32_t map = drive_bit('A') | drive_bit('C') | drive_bit('D');
    platform::push_keys({k_left});
    EXPECT_THROW(choose_drive_from(map, 3), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(13, 33, 14), "\xB3  A  C  D   \xB3");
    EXPECT_EQ(platform::screen_text(11, 33, 14), std::string("\xB3") + "Choose drive\xB3");
    // Each drive takes three columns, A from 35, C from 38 and D from 41. After k_left from C just
    // the first field may be coloured.
    for (int col = 35; col <= 43; ++col)
        EXPECT_EQ(platform::screen_attr(13, col), col <= 37 ? selected_attr : box_attr) << col;
}

TEST_F(DriveTest, ManyDrivesWidenTheBox) {
    uint32_t map = 0;
    for (char d = 'C'; d <= 'J'; ++d) map |= drive_bit(d);
    platform::push_keys({});
    EXPECT_THROW(choose_drive_from(map, 5), platform::NoMoreKeys);
    // 8 drives: a = 27, c1 = 25, c2 = 53; the title at c1 + (28 - 12) / 2.
    EXPECT_EQ(platform::screen_text(10, 25, 1), "\xDA");
    EXPECT_EQ(platform::screen_text(10, 53, 1), "\xBF");
    EXPECT_EQ(platform::screen_text(11, 33, 12), "Choose drive");
    EXPECT_EQ(platform::screen_text(13, 26, 27), "  C  D  E  F  G  H  I  J   ");
    // The first field starts at column 27, so the third, E, starts at 27 + 2 * 3 = 33.
    EXPECT_EQ(platform::screen_attr(13, 33), selected_attr); // E:, the current one
}

// --- fopen_retry ---

class TempDir : public ::testing::Test {
  protected:
    // Members are initialised in the order declared, so tmp has to stand before dir, which takes
    // its path from it.
    unit::TempDir tmp{"zelk-drive"};
    const fs::path dir = tmp.path();
};

using FopenRetry = TempDir;

TEST_F(FopenRetry, AnOpenableFileOpensAtOnce) {
    std::ofstream(dir / "f") << "x";
    uint32_t start = platform::ms_count();
    FILE* f = fopen_retry((dir / "f").c_str(), "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_LT(platform::ms_count() - start, 90u);
}

TEST_F(FopenRetry, ANameThatNeverOpensGivesNullAfterFiveAttempts) {
    uint32_t start = platform::ms_count();
    EXPECT_EQ(fopen_retry((dir / "missing").c_str(), "r"), nullptr);
    uint32_t took = platform::ms_count() - start;
    // Attempts at 0, 100, 200, 300 and 400 ms, each followed by a wait, make at least 500 ms.
    EXPECT_GE(took, 500u);
    EXPECT_LT(took, 1000u);
}

TEST_F(FopenRetry, AFifoNobodyReadsIsGivenUpWithoutBlocking) {
    const fs::path name = dir / "fifo";
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    uint32_t start = platform::ms_count();
    // A plain fopen for appending to a FIFO would block until a reader came, so returning at all
    // is part of the check.
    EXPECT_EQ(fopen_retry(name.c_str(), "a"), nullptr);
    EXPECT_LT(platform::ms_count() - start, 1000u);
}

TEST_F(FopenRetry, ModesCreateAppendAndTruncateAsFopenDoes) {
    const std::string name = (dir / "m").string();
    for (const char* mode : {"w", "a", "a+"}) {
        FILE* f = fopen_retry(name.c_str(), mode);
        ASSERT_NE(f, nullptr) << mode;
        fputs(mode, f);
        fclose(f);
    }
    EXPECT_EQ(unit::read_file(name), "waa+");
    FILE* f = fopen_retry(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(unit::read_file(name), "");
    EXPECT_EQ(fopen_retry(name.c_str(), "x"), nullptr);
}

TEST_F(FopenRetry, AFileThatAppearsDuringTheRetriesIsOpened) {
    const fs::path name = dir / "late";
    uint32_t start = platform::ms_count();
    // Appears between the third attempt (200 ms) and the fourth (300 ms).
    std::thread maker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::ofstream(dir / "late.tmp") << "arrived";
        // The file is complete before the rename gives it its final name, so the retrying open
        // cannot catch it half written.
        fs::rename(dir / "late.tmp", name);
    });
    FILE* f = fopen_retry(name.c_str(), "r");
    uint32_t took = platform::ms_count() - start;
    // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the program.
    maker.join();
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf - 1, f), 7u);
    EXPECT_STREQ(buf, "arrived");
    fclose(f);
    EXPECT_GE(took, 250u);
    EXPECT_LT(took, 450u);
}

// --- run_external_viewer ---

class ExternalViewer : public TempDir {
  protected:
    fs::path record;
    void SetUp() override {
        TempDir::SetUp();
        unit::open_console();
        options = options_record{};
        record = dir / "argv.out";
        // Records every argument it gets, each ended by a NUL.
        std::ofstream(dir / "rec")
            << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << record.string()
            << "'\n";
        fs::permissions(dir / "rec", fs::perms::owner_all);
    }
    void set_viewer(const std::string& text) {
        ASSERT_LT(text.size(), sizeof options.text_viewer);
        snprintf(options.text_viewer, sizeof options.text_viewer, "%s", text.c_str());
    }
    // A NUL is the one byte an argument cannot hold, so names with blanks or line breaks come back
    // whole. If the viewer did not run, the file is missing and the result is empty.
    std::vector<std::string> recorded() {
        std::ifstream in(record, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> args;
        std::string s = all.str();
        size_t at = 0;
        while (at < s.size()) {
            size_t end = s.find('\0', at);
            if (end == std::string::npos) break;
            args.push_back(s.substr(at, end - at));
            at = end + 1;
        }
        return args;
    }
};

TEST_F(ExternalViewer, TheNameArrivesAsOneArgumentUnchanged) {
    set_viewer((dir / "rec").string() + " --flag");
    const char* names[] = {"plain.txt",   "with blank.txt", "two  blanks ", "quote\"d 'x'.txt",
                           "$HOME.txt",   "`id`.txt",       "$(id).txt",    "a;b|c&d>e<f",
                           "line\nbreak", "*.txt",          "back\\slash",  "tab\there",
                           "\"$1\"",      "~user",          "a'\"'b",       "!x"};
    for (const char* name : names) {
        // Removes the previous record, so a viewer that fails to run cannot pass on old output.
        fs::remove(record);
        run_external_viewer(name);
        // The flag comes out as its own argument, so the setting is split into words while the
        // name is kept whole.
        EXPECT_EQ(recorded(), (std::vector<std::string>{"--flag", name})) << name;
    }
}

TEST_F(ExternalViewer, ALeadingDashGetsDotSlashInFront) {
    set_viewer((dir / "rec").string());
    // A viewer could read these names as options; ./ in front names the same file without a dash
    // at the start.
    for (const char* name : {"-rf", "--help", "- x"}) {
        fs::remove(record);
        run_external_viewer(name);
        EXPECT_EQ(recorded(), (std::vector<std::string>{std::string("./") + name})) << name;
    }
}

TEST_F(ExternalViewer, ALongestSettingAndNameMakeOneCompleteCommand) {
    std::string viewer = (dir / "rec").string() + " ";
    // Fills the setting up to exactly 299 characters. The path of the script must be shorter than
    // that, as the subtraction is unsigned.
    std::string arg(299 - viewer.size(), 'v');
    set_viewer(viewer + arg);
    ASSERT_EQ(strlen(options.text_viewer), 299u);
    std::string name(63, 'n');
    run_external_viewer(name.c_str());
    EXPECT_EQ(recorded(), (std::vector<std::string>{arg, name}));
}

TEST_F(ExternalViewer, TheScreenIsClearedAndTheCursorHiddenAfter) {
    set_viewer((dir / "rec").string());
    platform::write_chars_attr(5, 5, "panel", 5, 0x1E);
    platform::set_cursor_attr(0x0607);
    run_external_viewer("x");
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(platform::screen_text(row), std::string(80, ' '));
        EXPECT_EQ(platform::screen_attr(row, 40), 0x07);
    }
    EXPECT_EQ(platform::get_cursor_attr(), platform::cursor_hidden_attr);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"x"}));
}

TEST_F(ExternalViewer, AnEmptySettingRunsNothing) {
    // The file itself must never be run as the command.
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "#!/bin/sh\ntouch '" << record.string() << "'\n";
    fs::permissions(victim, fs::perms::owner_all);
    // Joined to the name, an empty or blank setting would make the name itself the command; victim
    // creates the record if that happens.
    for (const char* viewer : {"", "   "}) {
        set_viewer(viewer);
        run_external_viewer(victim.c_str());
        EXPECT_FALSE(fs::exists(record)) << "[" << viewer << "]";
    }
}

TEST_F(ExternalViewer, AViewerThatCannotStartLeavesTheScreenCleared) {
    set_viewer((dir / "no-such-viewer").string());
    // This text would still be there if a viewer that fails to start made the call skip the
    // clearing.
    platform::write_chars(3, 3, "text", 4);
    run_external_viewer("x");
    EXPECT_EQ(platform::screen_text(3), std::string(80, ' '));
}

} // namespace
