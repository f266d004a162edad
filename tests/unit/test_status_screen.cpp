// The transfer status screen as golden screens on the memory console: the template, the
// counters, both bars, the speed and the three times of each edge case, the name field,
// the mode word and the 500 ms rule.
#include "client/status_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/dataconn.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

// open puts this value into the options and the colour checks look for it in the cells, so both
// sides meet in one constant.
constexpr uint8_t status_attr = 0x1E;

// A row as text, the frame, shade and block glyphs as '-', '.' and '#', trailing blanks cut.
std::string row_text(int row) {
    std::string out;
    // The console hands back one byte per cell, so a position in the result is also a column of
    // the screen.
    for (char c : platform::screen_text(row)) {
        // The glyph codes lie above 0x7F, where a signed char is negative and would not equal
        // 0xC4, 0xB0 or 0xDB; hence the comparison on the unsigned value.
        auto u = static_cast<unsigned char>(c);
        out.push_back(u == 0xC4 ? '-' : u == 0xB0 ? '.' : u == 0xDB ? '#' : c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // A blank row comes back as "", which is how the tables below write an empty row, and a row
    // reads the same on an 80-column and a 100-column screen.
    return out;
}

// As wide as the template, not the screen: on a wider console the cells after column 79 are blank
// and row_text cuts them.
const std::string rule(80, '-');

// The rows no live value touches.
const std::map<int, std::string> fixed_rows = {
    {0, rule}, {1, ""},
    {5, ""},   {6, " Total transfer statistics"},
    {7, ""},   {12, ""},
    {14, ""},  {19, ""},
    {21, ""},  {22, " Press Q to abort transfer, S to skip current file"},
    {23, ""},  {24, rule},
};

// The cases below are initialised by position, and many neighbours are plain integers. A field
// added or moved here shifts the values of the cases, often without a complaint from the compiler,
// so both have to change together.
struct StatusCase {
    const char* what;
    // Shown from column 18 of row 13, after the label.
    const char* name;
    // files_done counts finished files without the current one. Row 4 is the difference, so the
    // file in progress is still "left": in the batch case 3 - 1 = 2.
    uint32_t files_total, files_done;
    // moved is what this transfer brought of the current file, without the resume offset;
    // bytes_done is the sum of the files finished before it. The "transferred" rows leave the
    // offset out, while the "left" rows and the bars count it: with 600,000 + 100,000 of 1,000,000
    // the rows say 100,000 transferred and 300,000 left, and the bar has 0.7 * 70 = 49 cells.
    // bytes_skipped is 0 in all the cases.
    int64_t current_size, moved, offset, bytes_total, bytes_done, bytes_skipped;
    // The values end in 300 ms to give the draw some slack: 5300 still reads as 0:05 until another
    // 700 ms have gone by, so a slow run does not change the golden rows.
    uint32_t current_ms, operation_ms; // how long ago the data connection / operation began
    int32_t type;
    // Together with fixed_rows these must cover rows 0 to 24, since expect_screen takes the fixed
    // text for a row that is absent here.
    std::map<int, std::string> live; // the rows of the live values
};

// The expected numbers follow one scheme, with divisions rounded down: speed is the bytes moved by
// the operation over its whole seconds, time left is bytes left over speed, and the estimate is
// time spent plus time left. In the batch case (1,000,000 + 250,000) / 10 s gives 125,000 B/s. The
// batch then has 750,000 / 125,000 = 6 s left and 10 + 6 = 16 s in all; the file has 250,000 /
// 125,000 = 2 s left and 5 + 2 = 7 s in all.
const StatusCase status_cases[] = {
    {"one file a quarter through",
     "readme.txt",
     1,
     0,
     1000000,
     250000,
     0,
     1000000,
     0,
     0,
     5300,
     5300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, "   1,000,000 bytes to transfer          Transfer time (est).       0:20"},
         {9, "     250,000 bytes transferred          Time spent                 0:05"},
         {10, "     750,000 bytes left                 Time left (est)            0:15"},
         {11, " #################....................................................."},
         {13, " Current file is  readme.txt"},
         {15, "   1,000,000 bytes to transfer          Transfer time (est).       0:20"},
         {16, "     250,000 bytes transferred          Time spent                 0:05"},
         {17, "     750,000 bytes left                 Time left (est)            0:15"},
         {18, " #################....................................................."},
         {20, " Average speed is      50,000 B/s"},
     }},
    {"within the first second speed and estimates are 0",
     "readme.txt",
     1,
     0,
     1000000,
     250000,
     0,
     1000000,
     0,
     0,
     300,
     300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, "   1,000,000 bytes to transfer          Transfer time (est).       0:00"},
         {9, "     250,000 bytes transferred          Time spent                 0:00"},
         {10, "     750,000 bytes left                 Time left (est)            0:00"},
         {11, " #################....................................................."},
         {13, " Current file is  readme.txt"},
         {15, "   1,000,000 bytes to transfer          Transfer time (est).       0:00"},
         {16, "     250,000 bytes transferred          Time spent                 0:00"},
         {17, "     750,000 bytes left                 Time left (est)            0:00"},
         {18, " #################....................................................."},
         {20, " Average speed is           0 B/s"},
     }},
    {"a resumed file counts its offset as done, not as transferred",
     "part.bin",
     1,
     0,
     1000000,
     100000,
     600000,
     1000000,
     0,
     0,
     5300,
     5300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, "   1,000,000 bytes to transfer          Transfer time (est).       0:20"},
         {9, "     100,000 bytes transferred          Time spent                 0:05"},
         {10, "     300,000 bytes left                 Time left (est)            0:15"},
         {11, " #################################################....................."},
         {13, " Current file is  part.bin"},
         {15, "   1,000,000 bytes to transfer          Transfer time (est).       0:20"},
         {16, "     100,000 bytes transferred          Time spent                 0:05"},
         {17, "     300,000 bytes left                 Time left (est)            0:15"},
         {18, " #################################################....................."},
         {20, " Average speed is      20,000 B/s"},
     }},
    {"over 61,356,675 bytes the bars stay proportional",
     "big.iso",
     1,
     0,
     900000000,
     450000000,
     0,
     900000000,
     0,
     0,
     5300,
     5300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, " 900,000,000 bytes to transfer          Transfer time (est).       0:10"},
         {9, " 450,000,000 bytes transferred          Time spent                 0:05"},
         {10, " 450,000,000 bytes left                 Time left (est)            0:05"},
         {11, " ###################################..................................."},
         {13, " Current file is  big.iso"},
         {15, " 900,000,000 bytes to transfer          Transfer time (est).       0:10"},
         {16, " 450,000,000 bytes transferred          Time spent                 0:05"},
         {17, " 450,000,000 bytes left                 Time left (est)            0:05"},
         {18, " ###################################..................................."},
         {20, " Average speed is  90,000,000 B/s"},
     }},
    {"from the second file of a batch the speed is the operation's",
     "second.dat",
     3,
     1,
     500000,
     250000,
     0,
     2000000,
     1000000,
     0,
     5300,
     10300,
     type_ascii,
     {
         {2, "           3 Files to transfer          Transfer mode is ASCII"},
         {3, "           1 Files transferred"},
         {4, "           2 Files left"},
         {8, "   2,000,000 bytes to transfer          Transfer time (est).       0:16"},
         {9, "   1,250,000 bytes transferred          Time spent                 0:10"},
         {10, "     750,000 bytes left                 Time left (est)            0:06"},
         {11, " ###########################################..........................."},
         {13, " Current file is  second.dat"},
         {15, "     500,000 bytes to transfer          Transfer time (est).       0:07"},
         {16, "     250,000 bytes transferred          Time spent                 0:05"},
         {17, "     250,000 bytes left                 Time left (est)            0:02"},
         {18, " ###################################..................................."},
         {20, " Average speed is     125,000 B/s"},
     }},
    {"a batch of empty files leaves both bars empty",
     "empty2",
     2,
     1,
     0,
     0,
     0,
     0,
     0,
     0,
     3300,
     3300,
     type_binary,
     {
         {2, "           2 Files to transfer          Transfer mode is BINARY"},
         {3, "           1 Files transferred"},
         {4, "           1 Files left"},
         {8, "           0 bytes to transfer          Transfer time (est).       0:03"},
         {9, "           0 bytes transferred          Time spent                 0:03"},
         {10, "           0 bytes left                 Time left (est)            0:00"},
         {11, " ......................................................................"},
         {13, " Current file is  empty2"},
         {15, "           0 bytes to transfer          Transfer time (est).       0:03"},
         {16, "           0 bytes transferred          Time spent                 0:03"},
         {17, "           0 bytes left                 Time left (est)            0:00"},
         {18, " ......................................................................"},
         {20, " Average speed is           0 B/s"},
     }},
    {"a file that grew stops both bars at 70 and leaves nothing left",
     "grows.log",
     1,
     0,
     1000,
     5000,
     0,
     1000,
     0,
     0,
     2300,
     2300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, "       1,000 bytes to transfer          Transfer time (est).       0:02"},
         {9, "       5,000 bytes transferred          Time spent                 0:02"},
         {10, "           0 bytes left                 Time left (est)            0:00"},
         {11, " ######################################################################"},
         {13, " Current file is  grows.log"},
         {15, "       1,000 bytes to transfer          Transfer time (est).       0:02"},
         {16, "       5,000 bytes transferred          Time spent                 0:02"},
         {17, "           0 bytes left                 Time left (est)            0:00"},
         {18, " ######################################################################"},
         {20, " Average speed is       2,500 B/s"},
     }},
    {"a resumed 5 GiB file: its size without separators, the offset counted as done",
     "huge.img",
     1,
     0,
     5LL << 30,
     1 << 20,
     (5LL << 30) - (2 << 20),
     5LL << 30,
     0,
     0,
     2300,
     2300,
     type_binary,
     {
         {2, "           1 Files to transfer          Transfer mode is BINARY"},
         {3, "           0 Files transferred"},
         {4, "           1 Files left"},
         {8, "  5368709120 bytes to transfer          Transfer time (est).       0:04"},
         {9, "   1,048,576 bytes transferred          Time spent                 0:02"},
         {10, "   1,048,576 bytes left                 Time left (est)            0:02"},
         {11, " #####################################################################."},
         {13, " Current file is  huge.img"},
         {15, "  5368709120 bytes to transfer          Transfer time (est).       0:04"},
         {16, "   1,048,576 bytes transferred          Time spent                 0:02"},
         {17, "   1,048,576 bytes left                 Time left (est)            0:02"},
         {18, " #####################################################################."},
         {20, " Average speed is     524,288 B/s"},
     }},
    {"100 GiB: sizes that need a unit keep the field's width",
     "enormous.img",
     2,
     1,
     100LL << 30,
     3LL << 30,
     0,
     101LL << 30,
     1LL << 30,
     0,
     10300,
     20300,
     type_binary,
     {
         {2, "           2 Files to transfer          Transfer mode is BINARY"},
         {3, "           1 Files transferred"},
         {4, "           1 Files left"},
         {8, "  105906176K bytes to transfer          Transfer time (est).       8:25"},
         {9, "  4294967296 bytes transferred          Time spent                 0:20"},
         {10, "  101711872K bytes left                 Time left (est)            8:05"},
         {11, " ##...................................................................."},
         {13, " Current file is  enormous.img"},
         {15, "  104857600K bytes to transfer          Transfer time (est).       8:15"},
         {16, "  3221225472 bytes transferred          Time spent                 0:10"},
         {17, "  101711872K bytes left                 Time left (est)            8:05"},
         {18, " ##...................................................................."},
         {20, " Average speed is 214,748,364 B/s"},
     }},
};

// The state under test is global, so each test builds it anew: open sets console, options and
// mode, fill sets the counters, init_transfer_stats draws the template and switches the mode, and
// a draw call adds the live values. The tests then read the cells back from the memory console.
class StatusScreen : public ::testing::Test {
  protected:
    // The size of the template itself; tests that need another size call open again, which
    // replaces this console.
    void SetUp() override { open(25, 80); }
    void open(int rows, int cols) {
        unit::open_console(rows, cols);
        // Back to the defaults first, so that no setting of an earlier test shows in the cells.
        options = options_record{};
        options.colour_attrs[clr_transfer_status] = status_attr;
        // Any mode but mode_transfer would do: GoldenScreens checks that init_transfer_stats makes
        // the switch, which it could not see if the mode were already set.
        display_mode = mode_control;
    }
    // The counters of a case, its times counted back from now.
    static void fill(const StatusCase& c) {
        // Read once, so that the operation and the data connection are counted back from the same
        // instant.
        const uint32_t now = platform::ms_count();
        transfer_stats.current_name = c.name;
        transfer_stats.files_total = c.files_total;
        transfer_stats.files_done = c.files_done;
        transfer_stats.current_size = c.current_size;
        // The resume offset has its own counter and is not part of BytesTransferred; that
        // separation is what the resumed cases check.
        transfer_stats.current_offset = c.offset;
        transfer_stats.bytes_total = c.bytes_total;
        transfer_stats.bytes_done = c.bytes_done;
        transfer_stats.bytes_skipped = c.bytes_skipped;
        // Unsigned arithmetic: should now be smaller than the age, the start wraps round, and now
        // minus start still gives the age.
        transfer_stats.start_ms = now - c.operation_ms;
        // The count and the start of the data connection are globals outside transfer_stats; a
        // case is complete only when both groups are set.
        BytesTransferred = c.moved;
        TransferStartMs = now - c.current_ms;
        transfer_type_current = c.type;
    }
    // Every row of the screen against the golden one: the live rows of the case, the fixed
    // rows of the template; rows from `rows` on do not exist.
    static void expect_screen(const StatusCase& c) {
        // Works for screens of up to 25 rows. fixed_rows.at throws for a row in neither table, so
        // a taller screen needs its own checks, as in the 30-row test.
        for (int r = 0; r < screen_rows; ++r) {
            auto live = c.live.find(r);
            // Both branches are strings that live in the maps, so the reference binds to them
            // without a copy.
            const std::string& want = live != c.live.end() ? live->second : fixed_rows.at(r);
            EXPECT_EQ(row_text(r), want) << c.what << ", row " << r;
        }
    }
};

// The bars have 70 cells and round down: a quarter gives 17.5, so 17 are filled, and 5 GiB less 1
// MiB gives 69, not 70. A total of 0 leaves the bar empty, and more bytes than the total stop at
// 70. The 900,000,000 case is there because bytes times 70 leaves 32 bits from 61,356,676 on
// (4,294,967,320).
TEST_F(StatusScreen, GoldenScreens) {
    for (const StatusCase& c : status_cases) {
        // The framework calls SetUp once per test, not per case. Without this call the mode would
        // still be mode_transfer from the previous case and the check below would prove nothing.
        SetUp();
        fill(c);
        // Comes after fill and leaves the counters as they are, since the screen compared below
        // shows them.
        init_transfer_stats();
        EXPECT_EQ(display_mode.load(), mode_transfer);
        update_screen(redraw_all);
        // Sizes share a field of 12 columns: 900,000,000 still has separators, 5368709120 drops
        // them, and 101 GiB appears as 105906176K, which is 101 * 1,048,576.
        expect_screen(c);
    }
}

// init_transfer_stats alone is under test here: no live value is drawn, yet all 3000 cells must
// already carry the status colour, including those outside the template.
TEST_F(StatusScreen, TheTemplateFillsTheScreenInTheStatusColour) {
    open(30, 100);
    fill(status_cases[0]);
    init_transfer_stats();
    for (int r = 0; r < screen_rows; ++r)
        for (int col = 0; col < screen_cols; ++col)
            ASSERT_EQ(platform::screen_attr(r, col), status_attr) << r << "," << col;
    // The template is 25 rows of 80 columns; below and beside it the screen is blank.
    EXPECT_EQ(row_text(24), rule);
    // Compares text only; the colour of these rows was checked by the loop above.
    for (int r = 25; r < 30; ++r) EXPECT_EQ(row_text(r), "") << r;
    EXPECT_EQ(platform::screen_text(0, 80), std::string(20, ' '));
}

// On a short screen the rows that do not fit must be left out without disturbing those above them.
TEST_F(StatusScreen, BelowTwentyFiveRowsOnlyTheRowsThatFitAreDrawn) {
    open(20, 80);
    const StatusCase& c = status_cases[0];
    fill(c);
    init_transfer_stats();
    show_transfer_stats();
    // expect_screen loops up to screen_rows, so a wrong count would make it compare too few rows
    // and still pass; hence the fatal check first.
    ASSERT_EQ(screen_rows, 20);
    expect_screen(c); // rows 0-19; the speed row and the rules below do not exist
}

TEST_F(StatusScreen, AShorterNameLeavesNothingOfALongerOne) {
    // Longer than the name field, which has 60 cells: columns 18 to 77. The last 10 letters must
    // be cut, and columns 78 and 79 stay blank.
    const std::string long_name(70, 'n');
    StatusCase c = status_cases[0];
    fill(c);
    transfer_stats.current_name = long_name.c_str();
    init_transfer_stats();
    show_transfer_stats();
    EXPECT_EQ(row_text(13), " Current file is  " + std::string(60, 'n'));
    EXPECT_EQ(platform::screen_text(13, 78), "  ");

    transfer_stats.current_name = "short.txt";
    // Makes the last redraw look long past. Otherwise the half-second rule would hold back the
    // next call and the row would still show the long name.
    transfer_stats.last_update_ms = 0;
    show_transfer_stats();
    EXPECT_EQ(row_text(13), " Current file is  short.txt");
}

// The rows are compared with the same goldens as at 80 columns, since row_text cuts the blanks to
// the right of the template.
TEST_F(StatusScreen, AResizeRedrawsTheWholeScreen) {
    const StatusCase& c = status_cases[0];
    fill(c);
    init_transfer_stats();
    show_transfer_stats();
    // Just drawn, so an update would wait its half second: the new size gets it all at once.
    unit::open_console(25, 100);
    // Stated again after the console is replaced, because redraw_current_view draws the view that
    // belongs to the current mode.
    display_mode = mode_transfer;
    redraw_current_view();
    expect_screen(c);
    // The bottom right cell of the new size: the colour must reach past the old 80 columns.
    EXPECT_EQ(platform::screen_attr(24, 99), status_attr);
}

TEST_F(StatusScreen, AUtf8NameShowsAsThePanelsShowIt) {
    fill(status_cases[0]);
    // 12 bytes but 10 characters. A hex escape runs on as long as hex digits follow, so the '-'
    // and '.' after the escapes also end them; a letter from a to f there would be swallowed.
    transfer_stats.current_name = "caf\xC3\xA9-\xD1\x84.txt"; // "café-ф.txt"
    init_transfer_stats();
    show_transfer_stats();
    // é is a glyph of the code page, ф is not: one cell each.
    EXPECT_EQ(platform::screen_text(13, 18, 11), "caf\x82-?.txt ");
}

// Only the clock decides here, not whether a value changed: the counter is raised between two
// calls, and the first of them must ignore it.
TEST_F(StatusScreen, RedrawsAtMostEveryHalfSecond) {
    StatusCase c = status_cases[0];
    fill(c);
    init_transfer_stats();
    // Draws at once, so init_transfer_stats does not itself start the half-second wait.
    show_transfer_stats();
    EXPECT_EQ(row_text(16), c.live.at(16));

    // Asked again at once: nothing changes on the screen.
    BytesTransferred = 500000;
    show_transfer_stats();
    EXPECT_EQ(row_text(16), c.live.at(16));

    // Half a second after the last redraw it draws again.
    transfer_stats.last_update_ms = platform::ms_count() - 500;
    show_transfer_stats();
    EXPECT_EQ(row_text(16),
              "     500,000 bytes transferred          Time spent                 0:05");
    // The speed is worked out anew with the redraw: 500,000 bytes over 5 whole seconds, where the
    // first draw had 250,000 / 5 = 50,000.
    EXPECT_EQ(transfer_stats.average_speed.load(), 100000);
}

// Compares the stored speed with the digits on the screen, not with a second table, so the two
// cannot drift apart.
TEST_F(StatusScreen, TheSpeedOfTheLastRedrawIsKept) {
    for (const StatusCase& c : status_cases) {
        SetUp();
        fill(c);
        init_transfer_stats();
        show_transfer_stats();
        // The label takes columns 0 to 17 and the number the next 11, right-aligned; 214,748,364
        // fills them exactly. Dropping blanks and commas turns "50,000" into 50000.
        const std::string shown = row_text(20).substr(18, 11);
        std::string digits;
        for (char ch : shown)
            if (ch >= '0' && ch <= '9') digits.push_back(ch);
        EXPECT_EQ(transfer_stats.average_speed.load(), std::stoll(digits)) << c.what;
    }
}

} // namespace
