/*
 * Draws the remote and local file panels on an in-memory console and compares the resulting cells,
 * text and colour, with what is expected. The fixture points the program's globals (directory
 * cache, local list, cursors, connection flag, options) at data of its own; a helper then draws
 * the frame, the list and the status line, and the test reads the rows back. Because that state is
 * global, a test prepares the screen and the lists first and draws last. A fixed date replaces the
 * clock, so the date column is the same on every run, and the teardown puts the borrowed pointers
 * back.
 */
#include "client/panels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/debuglog.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

using platform::Cell;

// A cell that still holds 'x' in this attribute has not been written since the last scribble().
constexpr uint8_t scribble_attr = 0x55;
const std::string bar = "\xB3";
// 0xC4 and 0xB3 are the horizontal and vertical line characters of code page 437, so the expected
// text is in screen bytes, not UTF-8.
const std::string rule80(80, '\xC4');

// An error counts as size 0, so a log that cannot be measured is read from its start.
size_t file_size(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(n);
}

// Cuts as well as fills: a text longer than the width loses its tail, which lets one expected
// string serve for several screen widths. Whole rows are read back with their trailing blanks, so
// expected rows need this padding.
std::string pad(const std::string& s, size_t width) {
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// The year counts from 1900: 126 is 2026 and 95 is 1995. Without a line of its own the entry's raw
// line is its name, which several tests use to get the same text from raw mode and from the local
// panel. A link gets the rights of a plain file unless they are passed in.
file_entry make_entry(const char* name, int32_t flags, int64_t size = 0, int year = 126,
                      int month = 3, int day = 5, int hour = 12, int minute = 30,
                      const char* rights = nullptr, const char* line = nullptr) {
    file_entry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    // Taken from the stored copy, not the argument, so the offset fits the name even if snprintf
    // had to cut it.
    e.ext_offset = extension_offset(e.name);
    std::snprintf(e.rights, sizeof e.rights, "%s",
                  rights ? rights : (flags & entry_dir ? "drwxr-xr-x" : "-rw-r--r--"));
    e.size = size;
    e.year = static_cast<int16_t>(year);
    e.month = static_cast<int16_t>(month);
    e.day = static_cast<int16_t>(day);
    e.hour = static_cast<int16_t>(hour);
    e.minute = static_cast<int16_t>(minute);
    std::snprintf(e.line, sizeof e.line, "%s", line ? line : name);
    e.flags = flags;
    return e;
}

// A panel on the memory console with one remote directory in the cache and a local list,
// every colour distinct, and the screen scribbled over so that each write shows.
class Panels : public ::testing::Test {
  protected:
    // Saves the globals before anything changes them, then builds a known state: 25x80, connected,
    // remote mode, parsed lines, binary transfer, two empty lists.
    void SetUp() override {
        saved_slot = remote_dirs[0];
        saved_count = remote_dir_count;
        saved_current = current_remote_dir;
        saved_local = local_files;
        open_console(25, 80);
        options = options_record{};
        // Has to follow the reset of the options, which would wipe the colours again. With two
        // equal colours a test could not tell which one a row was drawn in.
        unit::distinct_colours(0x21);
        // The attribute 0x07 is what the remote rows are expected to show when there is no
        // connection.
        blank_cell = Cell{' ', 0x07};
        display_mode = mode_remote;
        dir_mode = 1;
        Connected = 1;
        transfer_type_wanted = 1;
        std::snprintf(login_host, sizeof login_host, "%s", "ftp.example.org");
        std::snprintf(local_dir, sizeof local_dir, "%s", "home/user");
        // The choice between time of day and year depends on "now"; pinned to March 2026, the
        // expected dates hold on any day the tests run.
        listing_use_date(2026, 3);
        set_remote({});
        set_local({});
    }

    // The slot and the list pointer refer to members of this fixture, which die with it, so both
    // have to go back to their saved values here. The local count and cursor are zeroed rather
    // than restored.
    void TearDown() override {
        remote_dirs[0] = saved_slot;
        remote_dir_count = saved_count;
        current_remote_dir = saved_current;
        local_files = saved_local;
        local_count = 0;
        local_cursor = local_top = 0;
        Connected = 0;
        listing_use_clock();
    }

    // Gives the panel the same size as the console. A test that wants the two to differ has to set
    // screen_rows and screen_cols after this call.
    void open_console(int rows, int cols) {
        platform::use_memory_console(rows, cols);
        screen_rows = rows;
        screen_cols = cols;
        scribble();
    }

    // Fills by the size of the console, not of the panel, so cells outside a smaller panel are
    // marked too and a stray write there shows.
    void scribble() {
        for (int r = 0; r < platform::console_rows(); ++r)
            platform::write_n_cell(r, 0, Cell{'x', scribble_attr}, platform::console_cols());
    }

    // The entries followed by the all-zero spare entry, as the list builders leave them.
    void set_remote(std::vector<file_entry> entries, int cursor = 0, int top = 0) {
        remote_entries = std::move(entries);
        // Besides ending the list, the spare entry means that data() is not null even for an empty
        // list.
        remote_entries.push_back(file_entry{});
        dir = remote_dir{};
        std::snprintf(dir.path, sizeof dir.path, "%s", "/pub");
        // The spare entry is not counted: no entries give a vector of size 1 and a count of 0.
        dir.count = static_cast<int32_t>(remote_entries.size() - 1);
        // Taken only after the push_back above, which may move the vector's storage and leave an
        // earlier pointer dangling.
        dir.entries = remote_entries.data();
        dir.cursor = cursor;
        dir.top = top;
        // The cache only borrows the fixture's record, so nothing may free this slot while it
        // points here.
        remote_dirs[0] = &dir;
        remote_dir_count = 1;
        current_remote_dir = 0;
    }

    // Same layout as the remote list, spare entry included. The globals point straight into
    // local_entries, so that vector must not grow until the next call.
    void set_local(std::vector<file_entry> entries, int cursor = 0, int top = 0) {
        local_entries = std::move(entries);
        local_entries.push_back(file_entry{});
        local_files = local_entries.data();
        local_count = static_cast<int32_t>(local_entries.size() - 1);
        local_cursor = cursor;
        local_top = top;
    }

    // The frame goes first because it blanks the top and bottom rows; drawn later it would wipe
    // the status and info lines. It takes its colour from display_mode, hence the assignment
    // before it.
    void draw_remote() {
        display_mode = mode_remote;
        draw_panel_frame();
        draw_remote_panel();
        draw_remote_status();
    }

    // The status line comes before the list here, the other way round from draw_remote(); only the
    // frame has to lead.
    void draw_local() {
        display_mode = mode_local;
        draw_panel_frame();
        draw_local_status();
        draw_local_panel();
    }

    // Every cell of the row in one attribute.
    static bool row_in(int row, uint8_t attr) {
        // Runs over the full console width, so it suits rows of a panel as wide as the console;
        // beside a narrower panel the scribbled cells would make it fail.
        for (int c = 0; c < platform::console_cols(); ++c)
            if (platform::screen_attr(row, c) != attr) return false;
        return true;
    }

    remote_dir dir{};
    // Owns what the globals point to. Tests also read remote_entries after a draw to see that
    // drawing left the names unchanged.
    std::vector<file_entry> remote_entries, local_entries;

  private:
    // Values from before SetUp, held only to be put back; the fixture does not own what they point
    // to.
    remote_dir* saved_slot = nullptr;
    int32_t saved_count = 0, saved_current = 0;
    file_entry* saved_local = nullptr;
};

// On 25 rows the frame has rows 0, 1, 23 and 24, and the list has the 21 rows from 2 to 22.
// Scribbling before each mode keeps the rows of the first from passing for those of the second.
TEST_F(Panels, FrameRowsTakeTheColourOfThePanelShown) {
    struct Case {
        int32_t mode;
        colour_index colour;
    } cases[] = {{mode_remote, clr_status}, {mode_local, clr_status_local}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        scribble();
        display_mode = c.mode;
        draw_panel_frame();
        const uint8_t attr = options.colour_attrs[c.colour];
        EXPECT_EQ(platform::screen_text(0), std::string(80, ' '));
        EXPECT_EQ(platform::screen_text(1), rule80);
        EXPECT_EQ(platform::screen_text(23), rule80);
        EXPECT_EQ(platform::screen_text(24), std::string(80, ' '));
        for (int row : {0, 1, 23, 24}) EXPECT_TRUE(row_in(row, attr)) << row;
        // The list rows are the list's own.
        EXPECT_EQ(platform::screen_text(2), std::string(80, 'x'));
        EXPECT_TRUE(row_in(22, scribble_attr));
    }
}

// The parsed remote line: the six-month rule picks the time of day or the year, both forms
// keep the name column, the size keeps its width and cap.
struct ParsedCase {
    const char* what;
    // The date taken as "now" for this case, with the full year and months from 1, unlike the
    // entry's year, which counts from 1900.
    int now_year, now_month;
    file_entry entry;
    const char* expected;
};

// The distance is in calendar months: from March 2026, September 2025 is 6 back and shows 8:05,
// while August 31 is 7 back and shows 2025. Dates ahead of "now" show the time, even years ahead.
TEST_F(Panels, ParsedLinesFollowTheSixMonthRule) {
    // Sizes end at column 34 whichever date form is used. With commas 5 GiB would take 13
    // characters, so it shows as plain 5368709120; 100 GiB, 107374182400 bytes, shows in units of
    // 1024 as 104857600K.
    const ParsedCase cases[] = {
        {"this month", 2026, 3, make_entry("pub", entry_dir, 512, 126, 3, 5, 12, 30),
         "drwxr-xr-x Mar  5 12:30         512 \xB3 pub"},
        {"six months back", 2026, 3, make_entry("a.txt", entry_file, 1024, 125, 9, 30, 8, 5),
         "-rw-r--r-- Sep 30  8:05       1,024 \xB3 a.txt"},
        {"seven months back", 2026, 3, make_entry("a.txt", entry_file, 1024, 125, 8, 31, 0, 0),
         "-rw-r--r-- Aug 31 2025        1,024 \xB3 a.txt"},
        {"across the new year: six", 2026, 1, make_entry("b", entry_file, 0, 125, 7, 1, 23, 59),
         "-rw-r--r-- Jul  1 23:59           0 \xB3 b"},
        {"across the new year: seven", 2026, 1, make_entry("b", entry_file, 0, 125, 6, 1),
         "-rw-r--r-- Jun  1 2025            0 \xB3 b"},
        {"a later month", 2026, 3, make_entry("c", entry_file, 7, 126, 4, 2, 9, 0),
         "-rw-r--r-- Apr  2  9:00           7 \xB3 c"},
        {"years ahead", 2026, 3, make_entry("c", entry_file, 7, 129, 12, 2, 9, 0),
         "-rw-r--r-- Dec  2  9:00           7 \xB3 c"},
        {"a year beyond 2027", 2031, 6, make_entry("d", entry_file, 1234567, 129, 1, 15),
         "-rw-r--r-- Jan 15 2029    1,234,567 \xB3 d"},
        {"an old year", 2026, 3, make_entry("e", entry_file, 1000, 95, 3, 3),
         "-rw-r--r-- Mar  3 1995        1,000 \xB3 e"},
        {"unknown month", 2026, 3, make_entry("f", entry_file, 1, 95, 0, 3),
         "-rw-r--r-- Unk  3 1995            1 \xB3 f"},
        // The number-field rule: 5 GiB and 100 GiB tell apart, the column stays in place.
        {"5 GiB", 2026, 3, make_entry("big.iso", entry_file, 5LL << 30, 126, 2, 28, 17, 45),
         "-rw-r--r-- Feb 28 17:45  5368709120 \xB3 big.iso"},
        {"100 GiB", 2026, 3, make_entry("huge.img", entry_file, 100LL << 30, 126, 2, 28, 17, 45),
         "-rw-r--r-- Feb 28 17:45  104857600K \xB3 huge.img"},
        {"link", 2026, 3, make_entry("bin", entry_link, 8, 126, 1, 1, 0, 0, "lrwxrwxrwx"),
         "lrwxrwxrwx Jan  1  0:00           8 \xB3 bin"},
    };
    for (const ParsedCase& c : cases) {
        SCOPED_TRACE(c.what);
        listing_use_date(c.now_year, c.now_month);
        // Cursor 5 lies past the single entry, so the line is drawn as one without the cursor.
        set_remote({c.entry}, /*cursor=*/5);
        draw_remote();
        EXPECT_EQ(platform::screen_text(2), pad(c.expected, 80));
        // The bar has to stay at column 36, and so the name at 38, for both date forms and all
        // these sizes.
        EXPECT_EQ(platform::screen_text(2, 36, 1), bar);
    }
}

TEST_F(Panels, ParsedLineShowsTheNameAsTheScreensCutIt) {
    // At 80 columns only 42 cells remain after column 38, and the screen edge would hide the limit
    // of 63. With 132 columns there are 94, so the cut seen is the panel's own.
    open_console(25, 132);
    const std::string name(100, 'n');
    set_remote({make_entry(name.c_str(), entry_file, 1)});
    draw_remote();
    EXPECT_EQ(platform::screen_text(2, 38), pad(std::string(63, 'n'), 132 - 38));
    EXPECT_EQ(std::strlen(remote_entries[0].name), 100u); // the entry keeps its whole name
}

// Names in UTF-8 show as their characters through the code page, one cell each and cut at
// 63 characters (not bytes), in the parsed and the raw lines; the entry keeps its bytes.
TEST_F(Panels, NamesInUtf8ShowThroughTheCodePage) {
    open_console(25, 132);
    std::string cyrillic;
    // One hundred letters of two bytes each. The code page has no such letter, so each shows as
    // '?'; a cut at 63 bytes would leave room for only 31 of them, not the 63 expected.
    for (int i = 0; i < 100; ++i) cyrillic += "\xD0\xB6";
    // Three cases in one line: a letter the code page has (0x82), a line-drawing character (0xC4)
    // and a byte that is not valid UTF-8, which is expected to show as itself.
    const std::string raw =
        "-rw-r--r--   1 ftp  ftp   10 Mar  5 12:30 caf\xC3\xA9 \xE2\x94\x80\xFF";
    set_remote(
        {make_entry("caf\xC3\xA9.txt", entry_file, 1, 126, 3, 5, 12, 30, nullptr, raw.c_str()),
         make_entry(cyrillic.c_str(), entry_file, 1)});
    draw_remote();
    EXPECT_EQ(platform::screen_text(2, 38), pad("caf\x82.txt", 132 - 38));
    EXPECT_EQ(platform::screen_text(3, 38), pad(std::string(63, '?'), 132 - 38));
    EXPECT_EQ(std::string(remote_entries[0].name), "caf\xC3\xA9.txt");
    dir_mode = 0;
    draw_remote();
    EXPECT_EQ(platform::screen_text(2),
              pad("-rw-r--r--   1 ftp  ftp   10 Mar  5 12:30 caf\x82 \xC4\xFF", 132));
    // The info lines show paths, made of names, the same way.
    std::snprintf(dir.path, sizeof dir.path, "%s", "/pub/caf\xC3\xA9");
    std::snprintf(local_dir, sizeof local_dir, "%s", "home/caf\xC3\xA9\xFF");
    draw_remote();
    EXPECT_EQ(platform::screen_text(24), pad(" ftp.example.org:/pub/caf\x82", 132));
    draw_local();
    // The leading slash is added in drawing; local_dir is stored without it.
    EXPECT_EQ(platform::screen_text(24), pad("/home/caf\x82\xFF", 132));
}

// Mode 0 shows the server's line as it came, and the values 2 and 7 show no text at all, while the
// row colours stay the same in each case.
TEST_F(Panels, RawAndBlankModes) {
    const std::string long_line(256, 'r');
    // On a terminal these bytes would clear the screen and ring the bell; here they have to land
    // in cells like other characters.
    const char with_controls[] = "-rw-r--r-- 1 u g 5 Jan 1 1999 a\x1b[2Jb\x07";
    struct Case {
        int mode;
        const char* line;
        std::string expected;
    } cases[] = {
        {0, "-rw-r--r--   1 ftp  ftp   10 Mar  5 12:30 x",
         "-rw-r--r--   1 ftp  ftp   10 Mar  5 12:30 x"},
        {0, long_line.c_str(), std::string(80, 'r')},
        {0, with_controls, with_controls}, // each byte is a glyph cell, nothing acts
        {2, "anything", ""},
        {7, "anything", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        dir_mode = c.mode;
        file_entry cursor_entry = make_entry("x", entry_file | entry_marked, 10);
        std::snprintf(cursor_entry.line, sizeof cursor_entry.line, "%s", c.line);
        // A copy of the same marked entry on the next row, away from the cursor, so the two rows
        // differ only by the cursor: pointer-marked on row 2, marked on row 3.
        file_entry marked = cursor_entry;
        set_remote({cursor_entry, marked}, /*cursor=*/0);
        draw_remote();
        EXPECT_EQ(platform::screen_text(2), pad(c.expected, 80));
        // The colours of cursor and marks stay visible whatever the text.
        EXPECT_TRUE(row_in(2, options.colour_attrs[clr_pointer_marked]));
        EXPECT_TRUE(row_in(3, options.colour_attrs[clr_marked]));
        EXPECT_TRUE(row_in(4, options.colour_attrs[clr_regular_file]));
    }
}

// Cursor line, marked and directory give the eight colours, in both panels; a link counts
// as a file; lines past the end are blank in the regular-file colour.
TEST_F(Panels, LineColours) {
    struct Case {
        bool cursor;
        int32_t flags;
        colour_index colour;
    } cases[] = {
        {true, entry_dir | entry_marked, clr_pointer_marked_dir},
        {true, entry_file | entry_marked, clr_pointer_marked},
        {true, entry_dir, clr_pointer_dir},
        {true, entry_file, clr_pointer},
        {true, entry_link, clr_pointer},
        {false, entry_dir | entry_marked, clr_marked_dir},
        {false, entry_file | entry_marked, clr_marked},
        {false, entry_link | entry_marked, clr_marked},
        {false, entry_dir, clr_dir},
        {false, entry_file, clr_regular_file},
        {false, entry_link, clr_regular_file},
    };
    for (bool local : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (local ? "local " : "remote ") << c.flags
                                            << (c.cursor ? " cursor" : ""));
            scribble();
            // Entry 1 is the one looked at, on list line 1; the cursor is on it or on entry 0.
            std::vector<file_entry> entries = {make_entry("first", entry_file),
                                               make_entry("this", c.flags)};
            // With the top at 0, entry 1 is on screen row 3, the row checked below. Cursor 0 puts
            // the highlight on row 2 and leaves row 3 with its plain colour.
            int cursor = c.cursor ? 1 : 0;
            if (local) {
                set_local(entries, cursor);
                draw_local();
            } else {
                set_remote(entries, cursor);
                draw_remote();
            }
            EXPECT_TRUE(row_in(3, options.colour_attrs[c.colour]));
            for (int row = 4; row <= 22; ++row) {
                EXPECT_TRUE(row_in(row, options.colour_attrs[clr_regular_file])) << row;
                EXPECT_EQ(platform::screen_text(row), std::string(80, ' ')) << row;
            }
        }
    }
}

// Entry i is on row 2 + i - top: with top 10, entry 25 under the cursor is on row 17 and the last,
// 29, on row 21. Row 22 would be index 30, the spare entry, and has to be blank.
TEST_F(Panels, ListScrollsFromTop) {
    std::vector<file_entry> entries;
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", i);
        entries.push_back(make_entry(name, entry_file));
    }
    set_local(entries, /*cursor=*/25, /*top=*/10);
    draw_local();
    EXPECT_EQ(platform::screen_text(2), pad("f10", 80));
    EXPECT_EQ(platform::screen_text(17), pad("f25", 80));
    EXPECT_TRUE(row_in(17, options.colour_attrs[clr_pointer]));
    EXPECT_EQ(platform::screen_text(21), pad("f29", 80));
    EXPECT_EQ(platform::screen_text(22), std::string(80, ' '));
}

// Indexes outside the list (an empty list, a top past the end or before the start) draw
// blank rows, never an entry that is not there.
TEST_F(Panels, IndexesOutsideTheListAreBlank) {
    // In raw mode the remote panel prints the entry's line, which make_entry filled with the name,
    // so the same expected text serves both panels.
    dir_mode = 0; // the raw line: the entry's name here
    struct Case {
        const char* what;
        int count, cursor, top;
        std::vector<int> shown; // entry shown on each list line, -1 blank
    } cases[] = {
        {"empty", 0, 0, 0, {-1, -1, -1}},
        {"top past the end", 3, 0, 5, {-1, -1, -1}},
        {"top before the start", 3, 0, -2, {-1, -1, 0, 1, 2, -1}},
    };
    for (const Case& c : cases) {
        for (bool local : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (local ? " local" : " remote"));
            scribble();
            std::vector<file_entry> entries;
            for (int i = 0; i < c.count; ++i)
                entries.push_back(make_entry(std::string(1, char('a' + i)).c_str(), entry_file));
            if (local) {
                set_local(entries, c.cursor, c.top);
                draw_local();
            } else {
                set_remote(entries, c.cursor, c.top);
                draw_remote();
            }
            for (size_t i = 0; i < c.shown.size(); ++i) {
                std::string want = c.shown[i] < 0 ? "" : std::string(1, char('a' + c.shown[i]));
                EXPECT_EQ(platform::screen_text(2 + int(i)).substr(0, 40), pad(want, 40)) << i;
            }
            EXPECT_EQ(platform::screen_text(22), std::string(80, ' '));
        }
    }
}

TEST_F(Panels, NoLocalListYetDrawsBlankRows) {
    // A null list with a count of 0 has to draw as an empty one, colours and zero totals included,
    // without an entry being read.
    local_files = nullptr;
    local_count = 0;
    draw_local();
    for (int row = 2; row <= 22; ++row)
        EXPECT_TRUE(row_in(row, options.colour_attrs[clr_regular_file])) << row;
    EXPECT_EQ(platform::screen_text(0, 0, 20), " Total     0 file(s)");
}

// The status line counts files only (a marked directory is no marked file) and shows sums
// of any size, in KBytes rounded down.
struct StatusCase {
    const char* what;
    std::vector<file_entry> entries;
    // The wanted transfer type: 1 shows as [BIN], 2 as [ASC].
    int32_t type;
    const char* expected;
};

// Sizes are added in bytes: 2047 + 1024 is 3071, shown as 2 KBytes. A sum too wide for its five
// characters takes a larger unit: 3 GiB + 5 GiB + 1023 bytes shows as 8192M. Three times INT64_MAX
// does not fit in 64 bits even unsigned, so the sum has to stop at the top (16E) and not wrap
// round.
TEST_F(Panels, StatusLineCountsAndSums) {
    const int64_t gib = 1LL << 30;
    const StatusCase cases[] = {
        {"empty",
         {},
         1,
         " Total     0 file(s),     0 KBytes   [BIN]   Marked     0 file(s),     0 KBytes"},
        {"directories left out",
         {make_entry("d", entry_dir, 4096), make_entry("m", entry_dir | entry_marked, 4096),
          make_entry("a", entry_file, 2047), make_entry("l", entry_link | entry_marked, 1024)},
         2,
         " Total     2 file(s),     2 KBytes   [ASC]   Marked     1 file(s),     1 KBytes"},
        {"over 4 GiB",
         {make_entry("a", entry_file, 3 * gib), make_entry("b", entry_file | entry_marked, 5 * gib),
          make_entry("c", entry_file, 1023)},
         1,
         " Total     3 file(s), 8192M KBytes   [BIN]   Marked     1 file(s), 5120M KBytes"},
        {"sums of the sizes a listing may claim stop at the top",
         {make_entry("a", entry_file | entry_marked, INT64_MAX),
          make_entry("b", entry_file | entry_marked, INT64_MAX),
          make_entry("c", entry_file | entry_marked, INT64_MAX)},
         1,
         " Total     3 file(s),   16E KBytes   [BIN]   Marked     3 file(s),   16E KBytes"},
    };
    for (bool local : {false, true}) {
        for (const StatusCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (local ? " local" : " remote"));
            // Wider than the 79 characters of the line, so the check also covers the blanks that
            // the frame leaves behind it.
            open_console(25, 100);
            transfer_type_wanted = c.type;
            if (local) {
                set_local(c.entries);
                draw_local();
            } else {
                set_remote(c.entries);
                draw_remote();
            }
            EXPECT_EQ(platform::screen_text(0), pad(c.expected, 100));
            EXPECT_TRUE(row_in(0, options.colour_attrs[local ? clr_status_local : clr_status]));
        }
    }
}

// Calls draw_local_status() on its own, without the frame, so the scribble shows exactly which
// cells it writes.
TEST_F(Panels, StatusLineLeavesTheRestOfTheRowAndNeverWraps) {
    // Without the frame the status line writes only its own characters.
    set_local({make_entry("a", entry_file, 1LL << 40)});
    draw_local_status();
    EXPECT_EQ(platform::screen_text(0, 0, 7), " Total ");
    // The status text leaves the attribute of the cell as it was; its colour comes from the frame
    // drawn earlier.
    EXPECT_EQ(platform::screen_attr(0, 0), scribble_attr);
    // Its 79 characters fit 80 columns whatever the sums: the fields keep their width.
    EXPECT_EQ(platform::screen_text(0, 22, 12), "1024G KBytes");
    // The text ends in column 78, so the scribbled 'x' in column 79 is still there.
    EXPECT_EQ(platform::screen_text(0, 73), "KBytesx");
    EXPECT_EQ(platform::screen_text(1), std::string(80, 'x'));
    // Cut at a narrower edge, never wrapped onto row 1.
    open_console(25, 60);
    set_local({make_entry("a", entry_file, 1LL << 40)});
    draw_local_status();
    // Columns 50 to 59 are the last ten of this screen: the end of "Marked", its count and the
    // start of "file(s)". The rest of the line is dropped.
    EXPECT_EQ(platform::screen_text(0, 50), "d     0 fi");
    EXPECT_EQ(platform::screen_text(1), std::string(60, 'x'));

    open_console(25, 100);
    set_local({make_entry("a", entry_file, 1024)});
    draw_local_status();
    EXPECT_EQ(platform::screen_text(0, 79), std::string(21, 'x'));
}

// The cached directory still holds a marked file of 10240 bytes; the connection flag alone decides
// that the totals are zero.
TEST_F(Panels, RemoteStatusIsZeroWhenNotConnected) {
    set_remote({make_entry("a", entry_file | entry_marked, 10240)});
    Connected = 0;
    draw_remote();
    EXPECT_EQ(platform::screen_text(0),
              " Total     0 file(s),     0 KBytes   [BIN]   Marked     0 file(s),     0 KBytes ");
}

// The bottom row of both panels, and the line that drawing the remote one adds to the debug log.
TEST_F(Panels, InfoLines) {
    unit::TempDir tmp("zelk-panels");
    const std::string log_path = tmp / "zelk.dbg";
    ASSERT_TRUE(open_debug_log(log_path.c_str()));
    options.debug = 1;

    struct Case {
        bool local;
        int connected;
        const char* expected;
        // Null where the log is not looked at, as for the local panel.
        const char* logged;
    } cases[] = {
        {false, 1, " ftp.example.org:/pub", "info IS connected\n"},
        {false, 0, " ZELK 0.70  Press Shift+F1 for general information", "info ISN'T connected\n"},
        {true, 1, "/home/user", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        scribble();
        Connected = c.connected;
        // Where the log ends before the draw. Reading from here skips the lines of earlier cases,
        // and the first line found is the one this draw wrote.
        long before = static_cast<long>(file_size(log_path));
        if (c.local)
            draw_local();
        else
            draw_remote();
        EXPECT_EQ(platform::screen_text(24), pad(c.expected, 80));
        EXPECT_TRUE(row_in(24, options.colour_attrs[c.local ? clr_status_local : clr_status]));
        if (c.logged) {
            // The log is still open for writing, so the check works only if the line has reached
            // the file by the time the draw returns.
            std::FILE* f = std::fopen(log_path.c_str(), "r");
            ASSERT_NE(f, nullptr);
            std::fseek(f, before, SEEK_SET);
            char text[64] = "";
            EXPECT_NE(std::fgets(text, sizeof text, f), nullptr);
            EXPECT_STREQ(text, c.logged);
            std::fclose(f);
        }
    }
    options.debug = 0;
    close_debug_log();
}

// An empty local_dir stands for the root: the slash put before the path is then all there is to
// show.
TEST_F(Panels, LocalInfoAtTheRoot) {
    local_dir[0] = '\0';
    draw_local();
    EXPECT_EQ(platform::screen_text(24), pad("/", 80));
}

// The cached entry is not shown, and the rows take the attribute of blank_cell, 0x07, not the
// regular-file colour that an empty list gets.
TEST_F(Panels, NotConnectedBlanksTheRemoteList) {
    set_remote({make_entry("a", entry_file)});
    Connected = 0;
    draw_remote();
    for (int row = 2; row <= 22; ++row) {
        EXPECT_EQ(platform::screen_text(row), std::string(80, ' ')) << row;
        EXPECT_TRUE(row_in(row, 0x07)) << row;
    }
}

TEST_F(Panels, ConnectedWithoutADirectoryShowsAnEmptyList) {
    // Slot 0 and the current index still look valid, so the count alone has to tell that there is
    // no directory. The host is then shown with nothing after the colon.
    remote_dir_count = 0;
    draw_remote();
    EXPECT_EQ(platform::screen_text(2), std::string(80, ' '));
    EXPECT_TRUE(row_in(2, options.colour_attrs[clr_regular_file]));
    EXPECT_EQ(platform::screen_text(24), pad(" ftp.example.org:", 80));
    EXPECT_EQ(platform::screen_text(0, 0, 20), " Total     0 file(s)");
}

// The host name alone overruns the row: one space and 79 of its characters fill 80 columns, so the
// path is not reached at all.
TEST_F(Panels, LongHostAndPathAreCutAtTheEdge) {
    std::memset(login_host, 'h', sizeof login_host - 1);
    login_host[sizeof login_host - 1] = '\0';
    set_remote({});
    // Has to follow set_remote(), which resets the whole record and puts a short path in it.
    std::memset(dir.path, 'p', sizeof dir.path - 1);
    dir.path[sizeof dir.path - 1] = '\0';
    draw_remote();
    EXPECT_EQ(platform::screen_text(24), " " + std::string(79, 'h'));
}

// A screen smaller than 80x25 shows what fits; a panel smaller than the console leaves the
// rest alone; a console smaller than the panel is never written past (nor wrapped into).
TEST_F(Panels, SmallScreens) {
    std::vector<file_entry> entries;
    for (int i = 0; i < 20; ++i) entries.push_back(make_entry("name", entry_file, 1, 126, 3));

    // With 12 rows the frame has 0, 1, 10 and 11 and the list has 2 to 9, so cursor 3 is on row 5.
    // The 20 entries of one byte each add up to 0 KBytes.
    open_console(12, 40);
    set_remote(entries, 3);
    draw_remote();
    EXPECT_EQ(platform::screen_text(0), " Total    20 file(s),     0 KBytes   [BI");
    EXPECT_EQ(platform::screen_text(1), std::string(40, '\xC4'));
    EXPECT_EQ(platform::screen_text(2), "-rw-r--r-- Mar  5 12:30           1 \xB3 na");
    EXPECT_TRUE(row_in(5, options.colour_attrs[clr_pointer]));
    EXPECT_EQ(platform::screen_text(10), std::string(40, '\xC4'));
    EXPECT_EQ(platform::screen_text(11), pad(" ftp.example.org:/pub", 40));

    // Panel geometry inside a bigger console.
    open_console(25, 80);
    // Set after open_console(), which would overwrite both with the size of the console.
    screen_rows = 12;
    screen_cols = 40;
    set_local(entries, 3);
    draw_local();
    draw_remote();
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            if (r >= 12 || c >= 40) {
                // Each cell to the right of or below the 12x40 panel has to hold the scribble
                // still, in character and in colour.
                ASSERT_EQ(platform::screen_cell(r, c), (Cell{'x', scribble_attr})) << r << "," << c;
            }

    // Panel geometry bigger than the console.
    open_console(10, 30);
    screen_rows = 25;
    screen_cols = 80;
    draw_local();
    draw_remote();
    EXPECT_EQ(platform::screen_text(0), " Total    20 file(s),     0 KB");
    EXPECT_EQ(platform::screen_text(1), std::string(30, '\xC4'));
    // The last console row is an ordinary list row here, since the panel believes it has 25. Cut
    // at column 30 it ends before the size, whose single digit would be in column 34.
    EXPECT_EQ(platform::screen_text(9), pad("-rw-r--r-- Mar  5 12:30", 30));
}

// Any name of up to 255 bytes (invalid UTF-8, control bytes, escape sequences included) in
// any mode and on any screen size draws inside the screen and leaves the entry's bytes alone.
TEST_F(Panels, AnyNameOnAnyScreen) {
    // A fixed seed: the names and sizes are the same on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    auto random_name = [&] {
        std::string name(1 + rng() % 255, 'x');
        // Values from 1 to 255. A zero byte would end the stored name early and break the
        // comparison at the end of the round.
        for (char& c : name) c = static_cast<char>(1 + rng() % 255);
        return name;
    };
    const int sizes[][2] = {{1, 1}, {2, 3}, {4, 12}, {25, 80}, {60, 200}, {200, 500}};
    for (int round = 0; round < 40; ++round) {
        std::vector<file_entry> entries;
        std::vector<std::string> names;
        for (int i = 0; i < 6; ++i) {
            names.push_back(random_name());
            std::string line = "-rw-r--r-- 1 u g 1 Jan 1 2000 " + names.back();
            entries.push_back(make_entry(names.back().c_str(), entry_file, int64_t(rng()) << 20,
                                         126, 1, 1, 0, 0, nullptr, line.substr(0, 256).c_str()));
        }
        const int* size = sizes[round % 6];
        open_console(size[0], size[1]);
        set_remote(entries);
        set_local(entries);
        dir_mode = round % 3;
        draw_remote();
        draw_local();
        // The strings kept apart in names are the reference: converting a name for the screen must
        // not write back into the entry.
        for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], remote_entries[i].name);
    }
}

TEST_F(Panels, TinyScreensDrawOnlyTheirRows) {
    // Five rows leave one list row, row 2, between two frame rows above and two below; four leave
    // none. With one row the status and info lines compete for row 0, and the status line is the
    // one seen. The remote panel is drawn last, so its text is expected.
    for (int rows : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(rows);
        open_console(rows, 10);
        set_local({make_entry("a", entry_file)});
        set_remote({make_entry("a", entry_file)});
        draw_local();
        draw_remote();
        EXPECT_EQ(platform::screen_text(0), " Total    ");
        if (rows >= 2) {
            EXPECT_EQ(platform::screen_text(rows - 1), pad(" ftp.examp", 10));
        }
        if (rows >= 4) {
            EXPECT_EQ(platform::screen_text(rows - 2), std::string(10, '\xC4'));
        }
        if (rows == 5) {
            EXPECT_EQ(platform::screen_text(2), pad("-rw-r--r--", 10));
        }
    }
}

TEST_F(Panels, FormattersFillTheBufferTheyAreGiven) {
    set_local({make_entry("abcdefghijkl", entry_file)});
    set_remote({make_entry("x", entry_dir, 0)});
    struct Case {
        // The size includes the terminating zero: 6 gives five characters and 1 gives an empty
        // string. From 81 on, the text is as long as the screen is wide, 80 characters, even in a
        // buffer of 200.
        size_t size;
        const char* local;
        const char* remote;
    } cases[] = {
        {1, "", ""},
        {6, "abcde", "drwxr"},
        {81, nullptr, nullptr}, // the whole width
        {200, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // One byte more than the formatter is told about; if the '#' there is gone, it wrote past
        // its limit.
        std::vector<char> text(c.size + 1, '#');
        uint8_t colour = 0;
        format_local_line(0, &colour, text.data(), c.size);
        EXPECT_EQ(colour, options.colour_attrs[clr_pointer]);
        EXPECT_EQ(text[c.size], '#');
        EXPECT_EQ(std::string(text.data()), c.local ? c.local : pad("abcdefghijkl", 80));
        format_remote_line(0, &colour, text.data(), c.size);
        EXPECT_EQ(colour, options.colour_attrs[clr_pointer_dir]);
        EXPECT_EQ(std::string(text.data()).substr(0, 5), c.remote ? c.remote : "drwxr");
        if (!c.remote) {
            EXPECT_EQ(std::strlen(text.data()), 80u);
        }
    }
}

// The panel over what the parser made of a server's listing.
TEST_F(Panels, ShowsAParsedListing) {
    // The slot still points at the fixture's own record, which did not come from the allocator, so
    // it is emptied before the cache is reset.
    remote_dirs[0] = nullptr;
    reset_remote_dirs(); // the parser dates by the same fixed "now" as the panel
    char text[] = "total 3\r\n"
                  "drwxr-xr-x   2 user  group   512 Jan  5 12:30 pub\r\n"
                  "lrwxrwxrwx   1 user  group     7 Mar  3  1995 bin -> usr/bin\r\n";
    ParseUnixListing(text, -1, "/");
    ASSERT_NE(current_remote(), nullptr);
    dir_mode = 1;
    draw_remote();
    // The "total" line makes no entry, so the first row is pub. Its date has no year; January is
    // two months before the fixed March 2026, so the time is shown.
    EXPECT_EQ(platform::screen_text(2), pad("drwxr-xr-x Jan  5 12:30         512 \xB3 pub", 80));
    // The parsed line shows only the link's own name; the target after the arrow appears in the
    // raw line below.
    EXPECT_EQ(platform::screen_text(3), pad("lrwxrwxrwx Mar  3 1995            7 \xB3 bin", 80));
    dir_mode = 0;
    draw_remote();
    EXPECT_EQ(platform::screen_text(3),
              pad("lrwxrwxrwx   1 user  group     7 Mar  3  1995 bin -> usr/bin", 80));
    reset_remote_dirs();
    // After the reset, slot 0 still holds an allocated record, freed here by hand. The entries go
    // first because they are reached through the record; TearDown then overwrites the slot.
    DeAllocate(remote_dirs[0]->entries);
    DeAllocate(remote_dirs[0]);
}

} // namespace
