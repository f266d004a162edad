/*
 * Checks how file lists are sorted, matched against wildcard filters and built from a local
 * directory. The order is tested with the comparator on chosen pairs, then with the panel's sort
 * on fixed and random lists, whose result must agree with the comparator. The wildcard matcher is
 * held against a slow one written out here. The list, its count, the cursor and the sort settings
 * are globals: tests that lend them a vector put the old list back, and the directory tests return
 * to the old working directory when they end.
 */
#include "client/localfiles.h"

#include "platform/console.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "support.h"
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes the full calendar year and stores its distance from 1900, so 2001 becomes 101. Fields not
// set here, such as rights and line, stay zero.
file_entry make_entry(const char* name, int32_t flags, int64_t size, int y, int mo, int d, int h,
                      int mi, int32_t index = 0) {
    file_entry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    // Computed from the stored name, after a possible cut, so that the offset fits the text it
    // points into.
    e.ext_offset = extension_offset(e.name);
    e.flags = flags;
    e.size = size;
    e.year = static_cast<int16_t>(y - 1900);
    e.month = static_cast<int16_t>(mo);
    e.day = static_cast<int16_t>(d);
    e.hour = static_cast<int16_t>(h);
    e.minute = static_cast<int16_t>(mi);
    e.index = index;
    return e;
}

// ---- the comparator ----

// Reading order as listed: the index is the position here.
std::vector<file_entry> sample() {
    // The values are chosen to make keys collide: b.txt and C.txt share size and extension, b.txt
    // and noext share their time, and two files have no extension. The expected orders below
    // therefore also show how ties are broken.
    std::vector<file_entry> v = {
        make_entry("b.txt", entry_file, 100, 2001, 1, 1, 10, 0),
        make_entry("zdir", entry_dir, 4096, 1999, 6, 6, 6, 6),
        make_entry("a.zip", entry_file, 5, 2003, 5, 5, 5, 5),
        make_entry("C.txt", entry_file, 100, 2002, 1, 1, 0, 0),
        make_entry("adir", entry_dir, 512, 2005, 1, 1, 0, 0),
        make_entry("\xe9t", entry_file, 7, 2000, 12, 31, 23, 59),
        make_entry("noext", entry_file, 1000, 2001, 1, 1, 10, 0),
    };
    for (size_t i = 0; i < v.size(); ++i) v[i].index = static_cast<int32_t>(i);
    return v;
}

struct SortCase {
    int mode;
    int direction;
    std::vector<std::string> order;
};

std::ostream& operator<<(std::ostream& os, const SortCase& c) {
    return os << "mode " << c.mode << " direction " << c.direction;
}

// The parameter is the whole case, so one test body serves each mode in both directions.
class SortOrder : public ::testing::TestWithParam<SortCase> {};

// Sorting through the local list, as the panel does, gives the order of each mode.
TEST_P(SortOrder, LocalList) {
    const SortCase& c = GetParam();
    std::vector<file_entry> v = sample();
    v.push_back(file_entry{}); // the spare entry
    // The globals are lent the vector's storage for the sort. They have to be put back before the
    // test ends, because v is destroyed then and local_files would point at freed memory.
    file_entry* saved_files = local_files;
    int32_t saved_count = local_count;
    local_files = v.data();
    // The spare entry is not counted, so the sort must leave it where it is.
    local_count = static_cast<int32_t>(v.size() - 1);
    // Values other than 0, so that the reset of cursor and top by the sort can be seen.
    local_cursor = 3;
    local_top = 2;
    local_sort_mode = c.mode;
    local_sort_direction = c.direction;
    sort_local_filelist();
    std::vector<std::string> got;
    for (int32_t i = 0; i < local_count; ++i) got.push_back(local_files[i].name);
    // The checks are EXPECT, not ASSERT: a failed ASSERT would return at once and skip putting the
    // globals back.
    EXPECT_EQ(got, c.order);
    EXPECT_EQ(local_cursor, 0);
    EXPECT_EQ(local_top, 0);
    EXPECT_EQ(local_files[local_count].name[0], '\0') << "the spare entry moved";
    local_files = saved_files;
    local_count = saved_count;
}

const std::vector<std::string> reading = {"b.txt", "zdir",  "a.zip", "C.txt",
                                          "adir",  "\xe9t", "noext"};

// Mode 0 restores the reading order and ignores the direction. The others keep directories first
// in both directions and reverse the order within each group: 1 sorts by name in byte order, so C
// comes before a and \xe9 last; 2 by extension; 3 by size with the biggest first; 4 by time with
// the oldest first. Ties go by name, and so do directories in mode 3: adir with 512 comes before
// zdir with 4096, although bigger files come first.
const SortCase sort_cases[] = {
    {0, 1, reading},
    {0, -1, reading},
    {1, 1, {"adir", "zdir", "C.txt", "a.zip", "b.txt", "noext", "\xe9t"}},
    {1, -1, {"zdir", "adir", "\xe9t", "noext", "b.txt", "a.zip", "C.txt"}},
    {2, 1, {"adir", "zdir", "noext", "\xe9t", "C.txt", "b.txt", "a.zip"}},
    {2, -1, {"zdir", "adir", "a.zip", "b.txt", "C.txt", "\xe9t", "noext"}},
    {3, 1, {"adir", "zdir", "noext", "C.txt", "b.txt", "\xe9t", "a.zip"}},
    {3, -1, {"zdir", "adir", "a.zip", "\xe9t", "b.txt", "C.txt", "noext"}},
    {4, 1, {"zdir", "adir", "\xe9t", "b.txt", "noext", "C.txt", "a.zip"}},
    {4, -1, {"adir", "zdir", "a.zip", "C.txt", "noext", "b.txt", "\xe9t"}},
};

INSTANTIATE_TEST_SUITE_P(Modes, SortOrder, ::testing::ValuesIn(sort_cases));

// Reduces a result to -1, 0 or 1, since the comparator's contract is just the sign and not the
// size of the number.
int sgn(int v) {
    return (v > 0) - (v < 0);
}

TEST(Compare, PairsAndSigns) {
    file_entry dir = make_entry("d", entry_dir, 0, 2000, 1, 1, 0, 0, 5);
    file_entry link = make_entry("l", entry_link, 9, 2000, 1, 1, 0, 0, 6);
    file_entry f1 = make_entry("x", entry_file, 1, 2000, 1, 1, 0, 0, 7);
    file_entry huge = make_entry("h", entry_file, 5000000000LL, 2000, 1, 1, 0, 0, 8);
    // 5000000000 wraps to 705032704 in 32 bits: a 32-bit difference would order these wrong.
    file_entry wrapped = make_entry("w", entry_file, 705032705LL, 2000, 1, 1, 0, 0, 9);
    file_entry maxed = make_entry("m", entry_file, INT64_MAX, 2000, 1, 1, 0, 0, 10);
    file_entry zero = make_entry("z", entry_file, 0, 2000, 1, 1, 0, 0, 11);
    // Same keys as f1 but index 12 instead of 7. Modes 1 and 3 must still give 0, so the index
    // does not break ties there, and a sort may leave such entries in either order.
    file_entry same_name = make_entry("x", entry_file, 1, 2000, 1, 1, 0, 0, 12);
    // Modes outside 0 to 4, negative ones included, still put directories first but treat two
    // files as equal in either direction.
    struct {
        const char* what;
        const file_entry& a;
        const file_entry& b;
        int mode, direction, want;
    } cases[] = {
        {"unsorted by index", dir, f1, 0, 1, -1},
        {"unsorted ignores direction", dir, f1, 0, -1, -1},
        {"unsorted equal index", f1, f1, 0, 1, 0},
        {"directory first by name", dir, f1, 1, 1, -1},
        {"directory first reversed", dir, f1, 1, -1, -1},
        {"file after directory", f1, dir, 1, -1, 1},
        {"directory first by size", dir, huge, 3, 1, -1},
        {"directory first by time", dir, f1, 4, -1, -1},
        {"a link is no directory", link, dir, 1, 1, 1},
        {"bigger first beyond 32 bits", huge, wrapped, 3, 1, -1},
        {"smaller first reversed", huge, wrapped, 3, -1, 1},
        {"largest size", maxed, zero, 3, 1, -1},
        {"equal keys compare equal", f1, same_name, 1, 1, 0},
        {"equal keys by size", f1, same_name, 3, 1, 0},
        {"other mode: directories only", dir, f1, 7, 1, -1},
        {"other mode: files equal", f1, huge, 7, 1, 0},
        {"other mode: reversed still only directories", huge, f1, 9, -1, 0},
        {"negative mode is other", f1, dir, -2, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sgn(compare_dir_entries(c.a, c.b, c.mode, c.direction)), c.want) << c.what;
}

TEST(Compare, TimeFieldByFieldFromTheYear) {
    // Each pair differs in one field more significant than the next, which goes the other way.
    struct {
        int a[5], b[5];
    } cases[] = {
        {{2001, 1, 1, 0, 0}, {2000, 12, 31, 23, 59}},
        {{2000, 2, 1, 0, 0}, {2000, 1, 31, 23, 59}},
        {{2000, 1, 2, 0, 0}, {2000, 1, 1, 23, 59}},
        {{2000, 1, 1, 1, 0}, {2000, 1, 1, 0, 59}},
        {{2000, 1, 1, 0, 1}, {2000, 1, 1, 0, 0}},
        {{2030, 1, 1, 0, 0}, {2027, 12, 1, 0, 0}}, // years from 2028 stay in order
    };
    // In the last pair the stored years are 130 and 127. Held in a signed byte, 130 would turn
    // into -126 and the later year would come first.
    for (const auto& c : cases) {
        file_entry a = make_entry("n", entry_file, 0, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4]);
        file_entry b = make_entry("n", entry_file, 0, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]);
        EXPECT_GT(compare_dir_entries(a, b, 4, 1), 0) << c.a[0] << "-" << c.a[1];
        // Swapping the arguments must flip the sign, and so must reversing the direction; a sort
        // gives no dependable order without the former.
        EXPECT_LT(compare_dir_entries(b, a, 4, 1), 0);
        EXPECT_LT(compare_dir_entries(a, b, 4, -1), 0);
    }
}

// Entries that make the sort's short cuts work for their living: names that share long
// beginnings, differ only past their first 8 or 16 bytes, end inside them or are prefixes
// of one another, bytes above 127, extensions anywhere (and offsets past the name), equal
// keys, sizes at the ends of their range and every time field.
std::vector<file_entry> random_entries(std::mt19937& rng, size_t n) {
    // The stems include one longer than 8 bytes and one longer than 16, so names built on the same
    // stem first differ behind those marks, while the short stems end before them.
    const char* stems[] = {"",     "a", "ab", "file-", "file-0000000", "file-00000000000000",
                           "\xe9", "Z", "~"};
    std::vector<file_entry> v;
    for (size_t i = 0; i < n; ++i) {
        std::string name = stems[rng() % std::size(stems)];
        // About one name in four gets 200 more bytes, the rest get 0 to 5, so long and very short
        // names meet in the same list.
        const size_t extra = rng() % 4 == 0 ? 200 : rng() % 6;
        for (size_t k = 0; k < extra; ++k) name.push_back("a.b.\xe9Z9"[rng() % 7]);
        // The empty name is left to the spare entry.
        if (name.empty()) name = ".";
        // A third of the entries are directories and a fifth of the others links. What remains is
        // 0 here and becomes entry_file in the call below.
        const int32_t flags = (rng() % 3 == 0) ? entry_dir : (rng() % 5 == 0 ? entry_link : 0);
        // With both INT64_MAX and -1 present, a comparison that subtracts sizes would overflow.
        const int64_t sizes[] = {0,         1,  5000000000LL,
                                 INT64_MAX, -1, static_cast<int64_t>(rng() % 4)};
        // The fields give at most 3 * 3 * 2 * 2 * 2 = 72 different times, so a list of 700 entries
        // is bound to contain equal ones. The index is the position in the list, which the sort
        // test uses to recognise each entry.
        file_entry e = make_entry(name.c_str(), flags | (flags == 0 ? entry_file : 0),
                                  sizes[rng() % std::size(sizes)], 1990 + rng() % 3, rng() % 3,
                                  rng() % 2, rng() % 2, rng() % 2, static_cast<int32_t>(i));
        // Replaces the offset in about one entry of eight by a number from -20 to 279, so it can
        // lie before the name or past its end.
        if (rng() % 8 == 0) e.ext_offset = static_cast<int32_t>(rng() % 300) - 20;
        v.push_back(e);
    }
    return v;
}

// Sorts v as the local panel does, under the given settings.
void sort_as_local_list(std::vector<file_entry>& v, int mode, int direction) {
    v.push_back(file_entry{}); // the spare entry
    file_entry* saved_files = local_files;
    const int32_t saved_count = local_count;
    // Taken after the push_back, which may move the storage of the vector.
    local_files = v.data();
    local_count = static_cast<int32_t>(v.size() - 1);
    local_sort_mode = mode;
    local_sort_direction = direction;
    sort_local_filelist();
    local_files = saved_files;
    local_count = saved_count;
    v.pop_back();
}

// The panels' sort leaves every list in the comparator's order, whatever the mode, the
// direction and the order it started in (shuffled, already sorted, reversed), and loses
// and doubles no entry.
TEST(Compare, SortAgreesWithTheComparator) {
    // The fixed seed gives the same sequence of numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(20261231);
    for (int round = 0; round < 40; ++round) {
        // The first 20 rounds use short lists of 40 entries and the other 20 long ones of 700. The
        // list is const because each combination below starts from its own copy.
        const std::vector<file_entry> start = random_entries(rng, round < 20 ? 40 : 700);
        for (int mode : {0, 1, 2, 3, 4, 7, -2}) {
            for (int direction : {1, -1}) {
                auto before = [&](const file_entry& a, const file_entry& b) {
                    return compare_dir_entries(a, b, mode, direction) < 0;
                };
                const char* const starts[] = {"shuffled", "sorted", "reversed"};
                for (int from = 0; from < 3; ++from) {
                    std::vector<file_entry> v = start;
                    // The reversed start is made in two steps: it is sorted here like the sorted
                    // one and then turned round by the next line.
                    if (from > 0) std::sort(v.begin(), v.end(), before);
                    if (from == 2) std::reverse(v.begin(), v.end());
                    sort_as_local_list(v, mode, direction);
                    // The indexes of the start list run from 0 to its size less one. If none turns
                    // up twice among as many entries, none can be missing either.
                    std::vector<bool> seen(v.size(), false);
                    for (size_t i = 0; i < v.size(); ++i) {
                        ASSERT_FALSE(seen[v[i].index]) << "entry doubled";
                        seen[v[i].index] = true;
                    }
                    // Finds the first entry that belongs before its neighbour. Equal entries may
                    // stand in either order. The message is built just on failure, and then wrong
                    // - 1 exists, because a first entry alone is in order.
                    const auto wrong = std::is_sorted_until(v.begin(), v.end(), before);
                    EXPECT_EQ(wrong, v.end())
                        << "mode " << mode << " direction " << direction << " from " << starts[from]
                        << ": " << (wrong - 1)->name << " before " << wrong->name;
                }
            }
        }
    }
}

TEST(Compare, RemoteListSortsWithTheRemoteSettings) {
    reset_remote_dirs();
    platform::use_memory_console(25, 80);
    char text[] = "-rw-r--r-- 1 u g 1 Jan 1 2000 b\n-rw-r--r-- 1 u g 2 Jan 1 2000 a\n"
                  "drwxr-xr-x 1 u g 3 Jan 1 2000 z\n";
    ParseUnixListing(text, -1, "/pub");
    remote_dir* rec = current_remote();
    ASSERT_NE(rec, nullptr);
    rec->cursor = 2;
    rec->top = 1;
    // The two panels get different modes, so a sort that used the local setting would leave the
    // reading order b, a, z.
    local_sort_mode = 0;
    remote_sort_mode = 1;
    remote_sort_direction = 1;
    sort_remote_filelist();
    EXPECT_STREQ(rec->entries[0].name, "z");
    EXPECT_STREQ(rec->entries[1].name, "a");
    EXPECT_STREQ(rec->entries[2].name, "b");
    EXPECT_EQ(rec->cursor, 0);
    EXPECT_EQ(rec->top, 0);
    reset_remote_dirs();
    sort_remote_filelist(); // no current directory: nothing happens
}

// ---- wildcard ----

bool reference_match(const char* p, const char* t);

// The matching rules written out as plainly as possible: '*' tries the rest of the pattern,
// by all the rules, against every remainder after one or more characters. Exponential, so
// only for short texts.
bool reference_walk(const char* p, const char* t) {
    while (*p != '\0' && *t != '\0') {
        if (*p == '*') {
            // The star takes at least one character, so the first remainder tried is t + 1. The
            // empty remainder is tried too, because the match comes before the test for the end.
            for (const char* rest = t + 1;; ++rest) {
                // Goes through reference_match and not reference_walk, so that a rest of "*" may
                // match nothing. For "**" and "a" the rest is "*" against "", which matches; for
                // "***" it is "**" against "", which does not.
                if (reference_match(p + 1, rest)) return true;
                if (*rest == '\0') return false;
            }
        }
        if (*p != '?' && *p != *t) return false;
        ++p;
        ++t;
    }
    // Both must end together: text left over, or pattern left over, is no match.
    return *p == '\0' && *t == '\0';
}

bool reference_match(const char* p, const char* t) {
    // A pattern that is just "*" matches even the empty text. The walk alone would refuse it,
    // since a star there needs a character.
    return std::strcmp(p, "*") == 0 || reference_walk(p, t);
}

TEST(Wildcard, Rules) {
    struct {
        const char* pattern;
        const char* text;
        int want;
    } cases[] = {
        {"*", "", 1},
        {"*", "anything", 1},
        {"*", ".zip", 1},
        {"*.zip", "a.zip", 1},
        {"*.zip", ".zip", 0},
        {"*.zip", "a.zip.txt", 0},
        {"*.zip", "a.b.zip", 1},
        {"a*", "a", 0},
        {"a*", "ab", 1},
        {"A*", "a.txt", 0},
        {"?", "", 0},
        {"?", "a", 1},
        {"?", "ab", 0},
        {"??", "ab", 1},
        {"a?c", "abc", 1},
        {"a?c", "ac", 0},
        {"", "", 1},
        {"", "a", 0},
        {"abc", "abc", 1},
        {"abc", "abd", 0},
        {"abc", "ab", 0},
        // The rest of "**" after its first '*' is the pattern "*", which matches even the
        // empty remainder.
        {"**", "a", 1},
        {"**", "ab", 1},
        {"**", "", 0},
        {"***", "a", 0},
        {"***", "ab", 1},
        {"a**", "a", 0},
        {"a**", "ab", 1},
        {"**a", "a", 0},
        {"**a", "xya", 1},
        {"*a", "a", 0},
        {"*a", "ba", 1},
        {"*a*", "bab", 1},
        {"*a*", "ba", 0},
        {"*?", "ab", 1},
        {"*?", "a", 0},
        {"a*b*c", "aXbYc", 1},
        {"a*b*c", "abc", 0},
        {"*x*", "xxx", 1},
        {"\xe9*", "\xe9t", 1},
    };
    // The table is applied to the reference as well, so the matcher that judges the random
    // patterns below is itself tied to cases written by hand.
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
        EXPECT_EQ(reference_match(c.pattern, c.text), c.want != 0) << c.pattern << " / " << c.text;
        EXPECT_EQ(match_filter(c.pattern, c.text), c.want);
    }
}

TEST(Wildcard, AgreesWithTheRulesOnRandomPatterns) {
    std::mt19937 rng(12345);
    // Few letters and short strings make matches frequent, so both answers get tested. Patterns
    // have up to 6 characters and texts up to 8, which keeps the exponential reference quick.
    const char pattern_chars[] = "ab*?";
    const char text_chars[] = "ab";
    for (int round = 0; round < 20000; ++round) {
        std::string p, t;
        int np = static_cast<int>(rng() % 7), nt = static_cast<int>(rng() % 9);
        for (int i = 0; i < np; ++i) p += pattern_chars[rng() % 4];
        for (int i = 0; i < nt; ++i) t += text_chars[rng() % 2];
        ASSERT_EQ(wildcard_match(p.c_str(), t.c_str()) == 1, reference_match(p.c_str(), t.c_str()))
            << "pattern '" << p << "' text '" << t << "'";
    }
}

TEST(Wildcard, PathologicalPatternIsFast) {
    // The text has no b, so the first and third pattern can fail just at their last character. A
    // matcher that went back to every earlier star would multiply its tries with each star; the
    // time limit covers the three calls together.
    std::string text(5000, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wildcard_match("*a*a*a*a*a*a*a*b", text.c_str()), 0);
    EXPECT_EQ(wildcard_match("*a*a*a*a*a*a*a*a", text.c_str()), 1);
    std::string stars;
    for (int i = 0; i < 100; ++i) stars += "*a";
    stars += "b";
    EXPECT_EQ(wildcard_match(stars.c_str(), text.c_str()), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_LT(ms, 500) << "wildcard match took " << ms << " ms";
}

// ---- filters ----

TEST(Filter, SelectAndDeselect) {
    std::vector<file_entry> v = {
        make_entry("a.zip", entry_file, 1, 2000, 1, 1, 0, 0),
        make_entry("b.zip", entry_file | entry_marked, 1, 2000, 1, 1, 0, 0),
        make_entry("c.txt", entry_file, 1, 2000, 1, 1, 0, 0),
        make_entry("d.zip", entry_dir, 0, 2000, 1, 1, 0, 0),
        make_entry("e.zip", entry_link, 0, 2000, 1, 1, 0, 0),
        make_entry("f.txt", entry_file | entry_marked, 1, 2000, 1, 1, 0, 0),
    };
    auto marks = [&] {
        std::string s;
        for (const auto& e : v) s += (e.flags & entry_marked) ? 'M' : '.';
        return s;
    };
    // Selecting adds marks and clears none: a.zip gets one, b.zip keeps its own, and so does
    // f.txt, which the filter does not match.
    select_by_filter(v.data(), 6, "*.zip");
    EXPECT_EQ(marks(), "MM...M") << "directories and links are never marked";
    select_by_filter(v.data(), 6, "*");
    EXPECT_EQ(marks(), "MMM..M");
    deselect_by_filter(v.data(), 6, "*.txt");
    EXPECT_EQ(marks(), "MM....");
    deselect_by_filter(v.data(), 6, "");
    EXPECT_EQ(marks(), "MM....") << "the empty filter matches no name";
    deselect_by_filter(v.data(), 6, "*");
    EXPECT_EQ(marks(), "......");
    // Matching by name is not enough to touch an entry: the directory and the link still hold
    // exactly the flags they started with.
    EXPECT_EQ(v[3].flags, entry_dir);
    EXPECT_EQ(v[4].flags, entry_link);
    // A null list with a count of 0 must be accepted.
    select_by_filter(nullptr, 0, "*");
}

// ---- the local list ----

class LocalList : public ::testing::Test {
  protected:
    // The sort settings are set again here because the sort tests leave other modes behind in the
    // globals. The 25 rows are what the paging test reckons with.
    void SetUp() override {
        platform::use_memory_console(25, 80);
        screen_rows = 25;
        screen_cols = 80;
        local_sort_mode = 1;
        local_sort_direction = 1;
        // The working directory belongs to the whole process, so it is saved before a test changes
        // it.
        old_cwd = fs::current_path();
        // Symbolic links in the temporary path are resolved, because local_dir is compared with
        // this path in full.
        root = fs::canonical(tmp.path());
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time tmp goes.
    void TearDown() override { fs::current_path(old_cwd); }
    void file(const std::string& name, size_t size = 0) {
        std::ofstream(root / name) << std::string(size, 'x');
    }
    void enter(const fs::path& dir) { ASSERT_EQ(platform::set_current_dir(dir.string()), 0); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < local_count; ++i) out.push_back(local_files[i].name);
        return out;
    }
    // Compares bytes exactly, case included, and returns -1 for a name that is not listed.
    int find(const std::string& name) {
        for (int32_t i = 0; i < local_count; ++i)
            if (name == local_files[i].name) return i;
        return -1;
    }
    fs::path old_cwd;
    unit::TempDir tmp{"zelk-localfiles"};
    fs::path root;
};

TEST_F(LocalList, EntriesOfASubdirectory) {
    file("b.txt", 10);
    file("A.TXT", 3);
    fs::create_directory(root / "sub");
    file(std::string(63, 'n'));
    file(std::string(64, 'l')); // names up to the system's 255 bytes are listed
    // A named pipe stands for the files that are neither regular nor directories: it is listed,
    // but with a flag of its own.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    enter(root);
    build_local_filelist(nullptr);

    // local_dir holds the path without its leading slash, which is why the root comes out as an
    // empty string.
    EXPECT_EQ(std::string(local_dir), root.string().substr(1));
    EXPECT_EQ(local_disk, 3);
    EXPECT_EQ(names(),
              (std::vector<std::string>{"..", "sub", "A.TXT", "b.txt", std::string(64, 'l'),
                                        std::string(63, 'n'), "pipe"}));
    // Indexes are the reading order of the kept entries: consecutive, each used once.
    std::vector<bool> seen(local_count, false);
    for (int32_t i = 0; i < local_count; ++i) {
        ASSERT_GE(local_files[i].index, 0);
        ASSERT_LT(local_files[i].index, local_count);
        EXPECT_FALSE(seen[local_files[i].index]);
        seen[local_files[i].index] = true;
    }
    const file_entry& sub = local_files[find("sub")];
    EXPECT_EQ(sub.flags, entry_dir);
    EXPECT_STREQ(sub.rights, "drw-rw-rw-");
    EXPECT_EQ(std::string(sub.line, 11), std::string(11, ' ')) << "directories show no size";
    const file_entry& b = local_files[find("b.txt")];
    EXPECT_EQ(b.flags, entry_file);
    EXPECT_STREQ(b.rights, "-rw-rw-rw-");
    EXPECT_EQ(b.size, 10);
    EXPECT_EQ(b.ext_offset, 2);
    EXPECT_EQ(local_files[find("pipe")].flags, entry_file | entry_special)
        << "not a regular file: never viewed or uploaded";
    const file_entry& spare = local_files[local_count];
    EXPECT_EQ(spare.name[0], '\0');
    EXPECT_EQ(spare.flags, 0);
    EXPECT_EQ(local_cursor, 0);
    EXPECT_EQ(local_top, 0);
}

TEST_F(LocalList, DisplayLine) {
    file("report.txt", 12345);
    fs::create_directory(root / "docs");
    std::tm tm{};
    // Calendar fields as mktime wants them: the year counts from 1900 and the month from 0, so 2
    // is March. With tm_isdst at -1 the library works out daylight saving itself, so the hour
    // stays 5 in local time.
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = 5;
    tm.tm_min = 6;
    tm.tm_isdst = -1;
    time_t when = mktime(&tm);
    ASSERT_EQ(platform::set_file_time((root / "report.txt").string(), when), 0);
    ASSERT_EQ(platform::set_file_time((root / "docs").string(), when), 0);
    enter(root);
    build_local_filelist(nullptr);
    const file_entry& f = local_files[find("report.txt")];
    // Local entries count years from 1980, so 2021 is 41, unlike the parsed remote listings, which
    // count from 1900. The comparator is unaffected as long as one list keeps to one origin.
    EXPECT_EQ(f.year, 2021 - 1980);
    EXPECT_EQ(f.month, 3);
    EXPECT_EQ(f.day, 4);
    EXPECT_EQ(f.hour, 5);
    EXPECT_EQ(f.minute, 6);
    // The size takes nine places between two blanks, the separators stand at 11, 25 and 33, and
    // the name starts at 35.
    EXPECT_EQ(std::string(f.line), "     12345 \xB3  4 Mar 2021 \xB3 05:06 \xB3 report.txt");
    EXPECT_EQ(std::string(f.line).find("report.txt"), 35u);
    const file_entry& d = local_files[find("docs")];
    EXPECT_EQ(std::string(d.line), "           \xB3  4 Mar 2021 \xB3 05:06 \xB3 docs");
}

// Names are kept as the file system gives them (up to 255 bytes, any bytes but '/' and
// NUL) and shown through the code page, cut as remote names are; sizes keep their column.
TEST_F(LocalList, NamesAsTheyAreAndSizesThatKeepTheirColumn) {
    std::string cyrillic;
    for (int i = 0; i < 32; ++i) cyrillic += "\xD0\xB6"; // 32 letters, 64 bytes
    const std::string longest(255, 'z');
    struct Case {
        // The name is kept in full, while the shown text is limited to 63 characters and converted
        // where it is valid UTF-8. A letter without a counterpart becomes one question mark, not
        // one for each byte: 64 bytes give 32. Bytes that are not valid UTF-8 are shown as they
        // are.
        std::string name, shown;
        uint64_t size;
        // Nine characters are available. 999999999 just fits; 1000000000 does not and is shown in
        // units of 1024, where 976562.5 is rounded up to 976563K. For 100 << 30 even 104857600K is
        // too long, so the next unit gives 102400M.
        const char* size_text;
    } cases[] = {
        {"caf\xC3\xA9.txt", "caf\x82.txt", 5ull << 30, " 5242880K"},
        {cyrillic, std::string(32, '?'), 100ull << 30, "  102400M"},
        {"latin1-caf\xE9", "latin1-caf\xE9", 999999999, "999999999"},
        {"bad\xFF\xFE\x01\x1B[0m", "bad\xFF\xFE\x01\x1B[0m", 1000000000, "  976563K"},
        {longest, std::string(63, 'z'), 0, "        0"},
    };
    for (const Case& c : cases) {
        // Sparse: the sizes cost no disk.
        std::ofstream(root / c.name).close();
        fs::resize_file(root / c.name, c.size);
    }
    enter(root);
    build_local_filelist(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        int i = find(c.name);
        ASSERT_NE(i, -1) << "listed under its own bytes";
        const file_entry& e = local_files[i];
        EXPECT_EQ(e.size, static_cast<int64_t>(c.size));
        std::string line = e.line;
        EXPECT_EQ(line.substr(0, 11), " " + std::string(c.size_text) + " ");
        EXPECT_EQ(line.substr(11, 1), "\xB3") << "the column stays in place";
        EXPECT_EQ(line.substr(35), c.shown);
    }
}

TEST_F(LocalList, TheRootListsNeitherDotNorDotDot) {
    enter("/");
    build_local_filelist(nullptr);
    EXPECT_STREQ(local_dir, "");
    // The root of a running system is not empty, so this guards against passing the next two
    // checks with a list that was never read.
    EXPECT_GT(local_count, 0);
    EXPECT_EQ(find("."), -1);
    EXPECT_EQ(find(".."), -1);
}

TEST_F(LocalList, EmptyOrVanishedDirectoryGivesAnEmptyList) {
    fs::create_directory(root / "gone");
    enter(root / "gone");
    // The process still stands in the directory when it is removed, so the builder has nothing
    // left to read.
    fs::remove(root / "gone");
    build_local_filelist(nullptr);
    EXPECT_EQ(local_count, 0);
    // Even an empty list has storage for the spare entry, so code that looks at cursor 0 finds an
    // entry of zeros and not a null pointer.
    ASSERT_NE(local_files, nullptr);
    EXPECT_EQ(local_files[0].name[0], '\0');
    EXPECT_EQ(local_cursor, 0);
    EXPECT_EQ(local_top, 0);
}

TEST_F(LocalList, CursorOnTheDirectoryJustLeft) {
    fs::create_directories(root / "OS2" / "DLL");
    fs::create_directory(root / "aaa");
    file("zzz");
    enter(root / "OS2" / "DLL");
    build_local_filelist(nullptr);
    // A copy, because the next build writes the new directory into local_dir.
    std::string prev = local_dir;
    enter(root / "OS2");
    // The argument is the full path of the directory just left. Its parent is the directory now
    // listed, so the cursor goes to the entry with its last part, DLL.
    build_local_filelist(prev.c_str()); // going up
    ASSERT_GE(local_cursor, 0);
    EXPECT_STREQ(local_files[local_cursor].name, "DLL");

    prev = local_dir;
    enter(root);
    build_local_filelist(prev.c_str());
    EXPECT_STREQ(local_files[local_cursor].name, "OS2");

    // The name is matched without regard to case; a prev of another directory is ignored.
    build_local_filelist((std::string(local_dir) + "/os2").c_str());
    EXPECT_STREQ(local_files[local_cursor].name, "OS2");
    // The name OS2 exists here, but the part before it is not this directory, so the cursor stays
    // at the top. In the last call the directory is right and the name is missing, with the same
    // result.
    build_local_filelist("elsewhere/OS2");
    EXPECT_EQ(local_cursor, 0);
    build_local_filelist((std::string(local_dir) + "/nothing").c_str());
    EXPECT_EQ(local_cursor, 0);
}

TEST_F(LocalList, CursorBeyondTheFirstPageIsOnTheLastRow) {
    char name[16];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "f%02d", i);
        file(name);
    }
    enter(root);
    build_local_filelist(nullptr);
    // The first build is needed to set local_dir, from which this argument is made.
    build_local_filelist((std::string(local_dir) + "/f30").c_str());
    ASSERT_STREQ(local_files[local_cursor].name, "f30");
    EXPECT_EQ(local_cursor, 31); // ".." comes first
    // 31 + 5 - 25 gives a top of 11, so the entries 11 to 31 fill 21 rows with the cursor on the
    // last. For f05, at index 6, the first page is enough and the top stays 0.
    EXPECT_EQ(local_top, local_cursor + 5 - screen_rows);
    build_local_filelist((std::string(local_dir) + "/f05").c_str());
    EXPECT_EQ(local_top, 0);
}

TEST_F(LocalList, RebuildReplacesTheList) {
    file("one");
    enter(root);
    build_local_filelist(nullptr);
    int32_t before = local_count;
    file("two");
    build_local_filelist(nullptr);
    // The list held ".." and "one" before and must now hold 3 entries. If the second build added
    // to the old list, there would be 5.
    EXPECT_EQ(local_count, before + 1);
    EXPECT_NE(find("two"), -1);
}

} // namespace
