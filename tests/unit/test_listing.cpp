/*
 * Runs directory listing text from UNIX and OS/2 servers through the two parsers and checks the
 * entries they leave in the cache of remote directories. A fixture helper copies the text into a
 * NUL-terminated buffer, has it parsed into a slot, and then writes the path into the record that
 * current_remote_dir names; the lookups by path are tested on records filled that way. The cache
 * and the date used for lines without a year are globals, so the fixture sets them before each
 * test. The later tests turn from the parsed fields to slot reuse, lookup and the life of a record
 * after a reset.
 */
#include "client/dir_cache.h"
#include "client/listing_date.h"

#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every test starts on a fresh screen with an empty cache and a fixed "now" of June 2024 for
// the six-month rule.
class Listing : public ::testing::Test {
  protected:
    // The cache and the listing date are not members of the fixture and outlive a test. Without
    // the reset, slot numbers such as the 0 and 1 expected in LookupIsByExactPath would depend on
    // the tests that ran before.
    void SetUp() override {
        unit::open_console();
        reset_remote_dirs();
        // June is the month the derived years turn on: a line with a time but no year belongs to
        // 2024 up to June and to 2023 from July on, so Jun 30 gives 124 and Jul 1 gives 123.
        listing_use_date(2024, 6);
    }
    // The fixed date would otherwise stay in force for tests that follow in the same process.
    void TearDown() override { listing_use_clock(); }

    // Parses text into a new slot (or re-reads slot) and stores the path as the reader does.
    remote_dir* parse_unix(std::string text, const char* path = "/pub", int slot = -1) {
        buffer.assign(text.begin(), text.end());
        // The parser is given no length, so the NUL is what ends the text. The buffer is a member
        // and stays in place after the call, until the next parse refills it.
        buffer.push_back('\0');
        ParseUnixListing(buffer.data(), slot, path);
        // The path is stored after the parse because current_remote_dir names the slot just filled
        // only then. Stored earlier, it would land in the record of the directory read before.
        return store_path(path);
    }
    remote_dir* parse_ibm(std::string text, const char* path = "C:\\OS2", int slot = -1) {
        buffer.assign(text.begin(), text.end());
        buffer.push_back('\0');
        ParseIbmListing(buffer.data(), slot, path);
        return store_path(path);
    }
    remote_dir* store_path(const char* path) {
        remote_dir* rec = remote_dirs[current_remote_dir];
        // A path longer than the field is cut instead of running past its end.
        std::snprintf(rec->path, sizeof rec->path, "%s", path);
        return rec;
    }
    // Stops at count, so the zero entry behind the last is left out and a test can compare the
    // whole list, order included, in one step.
    static std::vector<std::string> names(const remote_dir* rec) {
        std::vector<std::string> out;
        for (int i = 0; i < rec->count; ++i) out.push_back(rec->entries[i].name);
        return out;
    }
    std::vector<char> buffer;
};

std::string read_fixture(const char* name) {
    // Binary mode lets the line ends of the fixture reach the parser untranslated. A file that
    // cannot be opened gives an empty string, which shows up as a wrong list or count in the test.
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tests/fixtures/listings/" + name,
                     std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- UNIX lines ----

struct UnixCase {
    const char* what;
    std::string line;
    // When this is false the line must yield no entry, and the fields below are fillers that the
    // test does not compare.
    bool kept;
    int32_t flags;
    std::string name;
    int64_t size;
    int day, month, year, hour, minute; // year since 1900
};

// GoogleTest prints a parameter through this operator, so a failing case is named by its
// description instead of by a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const UnixCase& c) {
    return os << c.what;
}

// Listing already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UnixLine : public Listing, public ::testing::WithParamInterface<UnixCase> {};

TEST_P(UnixLine, Parses) {
    const UnixCase& c = GetParam();
    // The line end is needed: a last line without one is not listed, as LinesAndLineEnds shows.
    remote_dir* rec = parse_unix(c.line + "\r\n");
    ASSERT_EQ(rec->count, c.kept ? 1 : 0);
    if (!c.kept) return;
    const file_entry& e = rec->entries[0];
    EXPECT_EQ(e.flags, c.flags);
    EXPECT_EQ(std::string(e.name), c.name);
    EXPECT_EQ(e.size, c.size);
    EXPECT_EQ(e.day, c.day);
    EXPECT_EQ(e.month, c.month);
    EXPECT_EQ(e.year, c.year);
    EXPECT_EQ(e.hour, c.hour);
    EXPECT_EQ(e.minute, c.minute);
    EXPECT_EQ(std::string(e.rights), c.line.substr(0, 10));
    // The stored line is the raw one without its CR LF, cut at 256 characters. The case with the
    // 255-byte name reaches the cut: 30 characters stand before the name, so its line has 285.
    EXPECT_EQ(std::string(e.line), c.line.substr(0, 256));
}

// A size too big for 64 bits is expected to stop at this value, not to wrap round to a small or
// negative one.
const int64_t max64 = std::numeric_limits<int64_t>::max();
// The two names lie on either side of the limit: 255 bytes are kept whole, while at 256 the entire
// line is dropped rather than the name cut.
const std::string name255(255, 'n');
const std::string name256(256, 'n');

// The date comes in two forms: with a year, stored as its distance from 1900 (2028 gives 128) and
// with the time 00:00, or with a time, where the year is derived from the fixed June 2024. The
// size cannot be found by counting words from the left: without a group column, 1024 is the fourth
// word instead of the fifth. An unknown month does not cost the entry, it becomes 0.
const UnixCase unix_cases[] = {
    {"directory with group, this year",
     "drwxr-xr-x   2 user     group         512 Jan  5 12:30 pub", true, entry_dir, "pub", 512, 5,
     1, 124, 12, 30},
    {"the current month is this year", "-rw-r--r-- 1 u g 1 Jun 30 23:59 f", true, entry_file, "f",
     1, 30, 6, 124, 23, 59},
    {"a later month is last year", "-rw-r--r-- 1 u g 1 Jul  1 00:00 f", true, entry_file, "f", 1, 1,
     7, 123, 0, 0},
    {"no group column", "-rw-r--r--   1 user     1024 Mar  3  1995 a.txt", true, entry_file,
     "a.txt", 1024, 3, 3, 95, 0, 0},
    {"link target dropped", "lrwxrwxrwx   1 root root 7 Feb 10  2020 bin -> usr/bin", true,
     entry_link, "bin", 7, 10, 2, 120, 0, 0},
    {"link without blanks round the arrow", "lrwxrwxrwx 1 r r 7 Feb 10 2020 a->b", true, entry_link,
     "a", 7, 10, 2, 120, 0, 0},
    {"arrow kept in a file name", "-rw-r--r-- 1 u g 1 Aug  8  2001 a -> b", true, entry_file,
     "a -> b", 1, 8, 8, 101, 0, 0},
    {"name with inner blanks", "-rw-r--r-- 1 u g 10 Apr  1 10:00 my file  name.txt", true,
     entry_file, "my file  name.txt", 10, 1, 4, 124, 10, 0},
    {"name longer than 63 kept whole", "-rw-r--r-- 1 u g 1 May 1 2001 " + std::string(100, 'x'),
     true, entry_file, std::string(100, 'x'), 1, 1, 5, 101, 0, 0},
    {"255-byte name kept", "-rw-r--r-- 1 u g 1 May 1 2001 " + name255, true, entry_file, name255, 1,
     1, 5, 101, 0, 0},
    {"name over 255 bytes skipped", "-rw-r--r-- 1 u g 1 May 1 2001 " + name256, false, 0, "", 0, 0,
     0, 0, 0, 0},
    {"year 2028", "-rw-r--r-- 1 u g 1 Sep  9  2028 x", true, entry_file, "x", 1, 9, 9, 128, 0, 0},
    {"year 2100", "-rw-r--r-- 1 u g 1 Oct  9  2100 x", true, entry_file, "x", 1, 9, 10, 200, 0, 0},
    {"unknown month token kept as 0", "-rw-r--r-- 1 u g 1 Xyz  1  2001 x", true, entry_file, "x", 1,
     1, 0, 101, 0, 0},
    {"a token like a month that is none", "-rw-r--r-- 1 u g 1 Abc  1  2001 x", true, entry_file,
     "x", 1, 1, 0, 101, 0, 0},
    {"J token that is no month", "-rw-r--r-- 1 u g 1 Jxx  1  2001 x", true, entry_file, "x", 1, 1,
     0, 101, 0, 0},
    {"M token that is no month", "-rw-r--r-- 1 u g 1 Mo  1  2001 x", true, entry_file, "x", 1, 1, 0,
     101, 0, 0},
    {"size beyond 32 bits", "-rw-r--r-- 1 u g 5000000000 Nov 11 2011 iso", true, entry_file, "iso",
     5000000000LL, 11, 11, 111, 0, 0},
    {"size beyond 64 bits saturates", "-rw-r--r-- 1 u g 99999999999999999999999 Dec 1 2011 s", true,
     entry_file, "s", max64, 1, 12, 111, 0, 0},
    {"one-digit hour", "-rw-r--r-- 1 u g 1 Feb  2  1:05 t", true, entry_file, "t", 1, 2, 2, 124, 1,
     5},
    {"tab separated", "-rw-r--r--\t1\tu\tg\t3\tAug\t8\t2001\tname", true, entry_file, "name", 3, 8,
     8, 101, 0, 0},
    {"total line", "total 12", false, 0, "", 0, 0, 0, 0, 0, 0},
    {"character device", "crw-rw-rw- 1 root root 1, 3 Apr  1  2001 null", false, 0, "", 0, 0, 0, 0,
     0, 0},
    {"no name", "-rw-r--r-- 1 u g 1 Jan  1  2000", false, 0, "", 0, 0, 0, 0, 0, 0},
    {"no name, trailing blanks", "-rw-r--r-- 1 u g 1 Jan  1  2000   ", false, 0, "", 0, 0, 0, 0, 0,
     0},
    {"no time", "-rw-r--r-- 1 u g 1 Jan  1", false, 0, "", 0, 0, 0, 0, 0, 0},
    {"rights only", "-rw-r--r--", false, 0, "", 0, 0, 0, 0, 0, 0},
    {"link to nothing", "lrwxrwxrwx 1 r r 7 Feb 10 2020 -> x", false, 0, "", 0, 0, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnixLine, ::testing::ValuesIn(unix_cases));

TEST_F(Listing, EveryMonthName) {
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string text;
    for (const char* m : months)
        text += std::string("-rw-r--r-- 1 u g 1 ") + m + " 1 1999 " + m + "\n";
    remote_dir* rec = parse_unix(text);
    // This has to be an ASSERT, since the loop below would otherwise go on to entries that were
    // not filled.
    ASSERT_EQ(rec->count, 12);
    // Months count from 1, which leaves 0 for a month name that is not known, so index i holds
    // month i + 1.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rec->entries[i].month, i + 1) << months[i];
}

TEST_F(Listing, UnixFixture) {
    remote_dir* rec = parse_unix(read_fixture("unix_sample.txt"), "/");
    // "total", ".", the device and, in the root, ".." are not listed.
    EXPECT_EQ(names(rec), (std::vector<std::string>{"README", "pub", "bin", "big image.iso",
                                                    "no-group.tar.gz", "odd month"}));
    // The index counts the entries kept, not the lines read, so skipped lines leave no gap in it.
    for (int i = 0; i < rec->count; ++i) EXPECT_EQ(rec->entries[i].index, i);
    EXPECT_EQ(rec->entries[3].size, 5000000000LL);
    // 130 is 2030. A written year is taken as it stands, even when it lies after the fixed date.
    EXPECT_EQ(rec->entries[3].year, 130);
    EXPECT_EQ(rec->entries[4].year, 123) << "August lies after June: last year";
    EXPECT_EQ(rec->entries[5].month, 0);
    EXPECT_EQ(rec->cursor, 0);
    EXPECT_EQ(rec->top, 0);
}

// ---- the frame both parsers share ----

TEST_F(Listing, DotAndDotDot) {
    // The same lines are read under three paths. The entry "." is dropped under each, while ".."
    // is dropped just for "/", which has no parent to go up to. The path "/a" checks that a short
    // path is not mistaken for the root.
    const char* text = "drwxr-xr-x 2 u g 1 Jan 1 2000 .\ndrwxr-xr-x 2 u g 1 Jan 1 2000 ..\n"
                       "-rw-r--r-- 1 u g 1 Jan 1 2000 f\n";
    EXPECT_EQ(names(parse_unix(text, "/")), (std::vector<std::string>{"f"}));
    EXPECT_EQ(names(parse_unix(text, "/pub")), (std::vector<std::string>{"..", "f"}));
    EXPECT_EQ(names(parse_unix(text, "/a")), (std::vector<std::string>{"..", "f"}));
}

TEST_F(Listing, LinesAndLineEnds) {
    const std::string f = "-rw-r--r-- 1 u g 1 Jan 1 2000 ";
    // A run of CR and LF counts as one line end, so empty lines give no entries. Text behind the
    // last line end is dropped, as the line may be incomplete: with a ended and b not, the list
    // holds just a. A line that starts with ^Z is dropped whole, and the lines after it are still
    // read.
    struct {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"LF", f + "a\n" + f + "b\n", {"a", "b"}},
        {"CR LF", f + "a\r\n" + f + "b\r\n", {"a", "b"}},
        {"bare CR", f + "a\r" + f + "b\r", {"a", "b"}},
        {"runs of line ends and empty lines",
         "\r\n\n" + f + "a\r\n\r\n\n" + f + "b\n\n",
         {"a", "b"}},
        {"last line without a line end", f + "a\n" + f + "b", {"a"}},
        {"only a line without an end", f + "a", {}},
        {"one-character lines and ^Z", "x\n" + f + "a\n\x1a" + f + "z\n" + f + "b\n", {"a", "b"}},
        {"empty text", "", {}},
        {"only line ends", "\r\n\r\n", {}},
    };
    for (const auto& c : cases) {
        remote_dir* rec = parse_unix(c.text);
        EXPECT_EQ(names(rec), c.names) << c.what;
        // The entry behind the last is zero, so a cursor on an empty list reads nothing.
        const file_entry& spare = rec->entries[rec->count];
        EXPECT_EQ(spare.name[0], '\0') << c.what;
        EXPECT_EQ(spare.flags, 0) << c.what;
    }
}

TEST_F(Listing, LineFieldKeepsTheFirst256Characters) {
    std::string name(600, 'q');
    remote_dir* rec = parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 " + name.substr(0, 200) + "\n");
    ASSERT_EQ(rec->count, 1);
    std::string line = "-rw-r--r-- 1 u g 1 Jan 1 2000 " + name.substr(0, 200);
    EXPECT_EQ(std::string(rec->entries[0].line), line.substr(0, 256));
}

// The name ends the line: a line longer than the parser reads would give a cut name, which
// could stand for another file in a command, so the line is left out.
TEST_F(Listing, LinesLongerThanTheParserReadsAreLeftOut) {
    // Without its name, a line with this owner has 13 + 800 + 16 = 829 characters. The first line
    // is therefore 929 long and is kept; the second is 1129 and is dropped. Cut at 1000, say, the
    // second would leave a name of 171 bytes, which would pass the limit of 255.
    const std::string owner(800, 'o'), name(300, 'n');
    remote_dir* rec = parse_unix(
        "-rw-r--r-- 1 " + owner + " g 1 Jan 1 2000 " + name.substr(0, 100) + "\n-rw-r--r-- 1 " +
        owner + " g 1 Jan 1 2000 " + name + "\n" + "-rw-r--r-- 1 u g 1 Jan 1 2000 short\n");
    ASSERT_EQ(rec->count, 2);
    EXPECT_EQ(std::string(rec->entries[0].name), name.substr(0, 100));
    EXPECT_STREQ(rec->entries[1].name, "short");
}

TEST_F(Listing, IndexAndExtension) {
    const std::string f = "-rw-r--r-- 1 u g 1 Jan 1 2000 ";
    remote_dir* rec =
        parse_unix(f + "a.tar.gz\n" + f + ".profile\n" + f + "noext\n" + f + "end.\n");
    ASSERT_EQ(rec->count, 4);
    // The offset points behind the last dot: in "a.tar.gz" that dot is at 5, so the extension
    // starts at 6. Where there is no extension the offset is the length of the name, and a dot in
    // front does not start one, so ".profile" gives 8.
    EXPECT_EQ(rec->entries[0].ext_offset, 6);
    EXPECT_EQ(rec->entries[1].ext_offset, 8);
    EXPECT_EQ(rec->entries[2].ext_offset, 5);
    EXPECT_EQ(rec->entries[3].ext_offset, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rec->entries[i].index, i);
}

// ---- IBM OS/2 lines ----

// A line in the server's fixed columns.
std::string ibm_line(int64_t size, bool dir, int month, int day, int year, int hour, int minute,
                     const std::string& name) {
    // The fixed columns before the name take 53 characters, well inside the buffer. The name is
    // appended to the string afterwards, so its length does not matter here.
    char buf[128];
    // Counted from 0, the size ends at column 17, DIR starts at 29, the date at 35, the time at 46
    // and the name at 53.
    std::snprintf(buf, sizeof buf, "%18lld%11s%s%3s%02d-%02d-%02d%3s%02d:%02d  ",
                  static_cast<long long>(size), "", dir ? "DIR" : "   ", "", month, day, year, "",
                  hour, minute);
    return std::string(buf) + name;
}

TEST_F(Listing, IbmColumns) {
    // Written out by hand: the columns do not depend on the helper above.
    remote_dir* rec = parse_ibm("                 0           DIR   05-13-96   13:26  OS2\r\n"
                                "         123456789                 12-24-05   08:07  A B.TXT\r\n");
    ASSERT_EQ(rec->count, 2);
    const file_entry& d = rec->entries[0];
    EXPECT_EQ(std::string(d.name), "OS2");
    EXPECT_EQ(d.flags, entry_dir);
    // The line has no column for rights, so the parser supplies a fixed text that differs just in
    // its first letter.
    EXPECT_STREQ(d.rights, "drw-rw-rw-");
    EXPECT_EQ(d.size, 0);
    EXPECT_EQ(d.month, 5);
    EXPECT_EQ(d.day, 13);
    EXPECT_EQ(d.year, 96);
    EXPECT_EQ(d.hour, 13);
    EXPECT_EQ(d.minute, 26);
    const file_entry& f = rec->entries[1];
    EXPECT_EQ(std::string(f.name), "A B.TXT");
    EXPECT_EQ(f.flags, entry_file);
    EXPECT_STREQ(f.rights, "-rw-rw-rw-");
    EXPECT_EQ(f.size, 123456789);
    EXPECT_EQ(f.year, 105) << "05 is 2005";
    EXPECT_EQ(f.ext_offset, 4);
}

TEST_F(Listing, IbmYears) {
    struct {
        int written;
        int stored;
    } years[] = {{0, 100}, {5, 105}, {79, 179}, {80, 80}, {96, 96}, {99, 99}};
    // Two digits stand for a year from 1980 to 2079: values below 80 get 100 added, so 79 is
    // stored as 179, while 80 stays 80.
    for (auto y : years) {
        remote_dir* rec = parse_ibm(ibm_line(1, false, 1, 2, y.written, 3, 4, "F") + "\r\n");
        ASSERT_EQ(rec->count, 1);
        EXPECT_EQ(rec->entries[0].year, y.stored) << y.written;
    }
}

TEST_F(Listing, IbmSizeBeyond32Bits) {
    // Eighteen nines fill the size column to its last place; one more digit would push the columns
    // behind it to the right.
    remote_dir* rec = parse_ibm(ibm_line(999999999999999999LL, false, 1, 2, 3, 4, 5, "BIG") + "\n");
    ASSERT_EQ(rec->count, 1);
    EXPECT_EQ(rec->entries[0].size, 999999999999999999LL);
}

TEST_F(Listing, IbmDayFirstListingIsExchanged) {
    remote_dir* rec = parse_ibm(read_fixture("ibm_day_first.txt"));
    ASSERT_EQ(rec->count, 3);
    // The exchange is decided for the listing as a whole. The third entry was month 1 and day 2 as
    // read, which is a valid date either way; it is turned round because first numbers such as 13
    // and 31 in the other entries cannot be months.
    int want[3][2] = {{5, 13}, {12, 31}, {2, 1}}; // month, day after the exchange
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec->entries[i].month, want[i][0]) << rec->entries[i].name;
        EXPECT_EQ(rec->entries[i].day, want[i][1]) << rec->entries[i].name;
    }
}

TEST_F(Listing, IbmFixtureAndRoot) {
    std::string text = read_fixture("ibm_sample.txt");
    EXPECT_EQ(
        names(parse_ibm(text, "C:\\")),
        (std::vector<std::string>{"OS2", "CONFIG.SYS", "EMPTY.DAT", "long name with blanks.txt"}));
    // Below the root the same text also gives "..", which moves the other entries up by one, so
    // CONFIG.SYS is entry 2.
    remote_dir* rec = parse_ibm(text, "C:\\OS2");
    EXPECT_EQ(names(rec), (std::vector<std::string>{"..", "OS2", "CONFIG.SYS", "EMPTY.DAT",
                                                    "long name with blanks.txt"}));
    EXPECT_EQ(rec->entries[2].month, 12) << "no month above 12: nothing exchanged";
    EXPECT_EQ(rec->entries[2].day, 24);
}

TEST_F(Listing, IbmShortLinesReadAsZeroPadded) {
    remote_dir* rec = parse_ibm("ab\n" + std::string("  17") + "\n");
    // The columns missing from a short line read as empty, so this parser keeps an entry without a
    // name, where the UNIX parser drops such a line.
    ASSERT_EQ(rec->count, 2);
    EXPECT_EQ(rec->entries[1].size, 17);
    EXPECT_EQ(rec->entries[1].name[0], '\0');
}

// ---- the cache ----

TEST_F(Listing, LookupIsByExactPath) {
    // The two paths differ just in case and must not share a slot. The lookup does not trim a
    // slash at the end or accept a beginning of a path either.
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 a\n", "/pub");
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 b\n", "/Pub");
    EXPECT_EQ(remote_dir_count, 2);
    EXPECT_EQ(find_remote_dir("/pub"), 0);
    EXPECT_EQ(find_remote_dir("/Pub"), 1);
    EXPECT_EQ(find_remote_dir("/pub/"), -1);
    EXPECT_EQ(find_remote_dir("/pu"), -1);
    EXPECT_EQ(current_remote(), remote_dirs[1]);
}

TEST_F(Listing, RereadReplacesTheSameSlot) {
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 a\n", "/one");
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 b\n", "/two");
    remote_dirs[0]->cursor = 1;
    int slot = find_remote_dir("/one");
    ASSERT_EQ(slot, 0);
    // store_path writes to the record that current_remote_dir names, so the test selects the slot
    // to be read again first.
    current_remote_dir = slot;
    remote_dir* rec = parse_unix(
        "-rw-r--r-- 1 u g 1 Jan 1 2000 x\n-rw-r--r-- 1 u g 1 Jan 1 2000 y\n", "/one", slot);
    EXPECT_EQ(remote_dir_count, 2);
    EXPECT_EQ(current_remote_dir, 0);
    EXPECT_EQ(rec, remote_dirs[0]);
    EXPECT_EQ(names(rec), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(rec->cursor, 0);
    EXPECT_EQ(names(remote_dirs[1]), (std::vector<std::string>{"b"}));
}

TEST_F(Listing, The257thDirectoryReusesSlotZero) {
    char path[32];
    for (int i = 0; i < remote_dir_slots; ++i) {
        std::snprintf(path, sizeof path, "/d%d", i);
        parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 f\n", path);
        ASSERT_EQ(current_remote_dir, i);
    }
    EXPECT_EQ(remote_dir_count, remote_dir_slots);
    EXPECT_EQ(find_remote_dir("/d255"), 255);
    // With 256 slots filled by /d0 to /d255, this directory goes to slot 0 and the count falls
    // from 256 to 1. The next one then takes slot 1, as after a reset.
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 g\n", "/d256");
    EXPECT_EQ(current_remote_dir, 0);
    EXPECT_EQ(remote_dir_count, 1);
    EXPECT_EQ(find_remote_dir("/d256"), 0);
    // The lookup sees only the slots filled since the wrap.
    EXPECT_EQ(find_remote_dir("/d5"), -1);
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 h\n", "/d257");
    EXPECT_EQ(current_remote_dir, 1);
}

TEST_F(Listing, ResetKeepsRecordsUntilTheirSlotIsReused) {
    remote_dir* old = parse_unix("-rw-r--r-- 1 u g 77 Jan 1 2000 keep\n", "/x");
    const file_entry* held = &old->entries[0]; // as a batch loop would hold it
    reset_remote_dirs();
    EXPECT_EQ(remote_dir_count, 0);
    EXPECT_EQ(current_remote(), nullptr);
    EXPECT_EQ(find_remote_dir("/x"), -1);
    // Still readable (the sanitizer build would report a freed block here).
    EXPECT_EQ(std::string(held->name), "keep");
    EXPECT_EQ(held->size, 77);
    // This parse takes over slot 0, where the old record was, so the test reads through held just
    // before this point.
    remote_dir* fresh = parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 new\n", "/y");
    EXPECT_EQ(current_remote_dir, 0);
    EXPECT_EQ(remote_dir_count, 1);
    EXPECT_EQ(names(fresh), (std::vector<std::string>{"new"}));
}

// The parse itself draws nothing: its popup is the reader's (ReadRemoteDirectory), so the
// parsers run as well where no screen is (the fuzzer, a future batch).
TEST_F(Listing, ParsersDrawNothing) {
    // One snapshot serves both parsers, so a change made by either shows in the comparison below.
    const std::vector<platform::Cell> before = unit::screen_cells();
    parse_unix("-rw-r--r-- 1 u g 1 Jan 1 2000 a\n");
    parse_ibm("       345           A          12-24-95   13:11  README\r\n");
    EXPECT_EQ(unit::screen_cells(), before);
}

} // namespace
