// The ini reader: what a look-up finds in a text, how a file is loaded and filtered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/ini.h"
#include "support.h"
#include "toolkit/memory.h"

namespace {

// A loaded text that frees itself.
struct Text {
    char* block;
    explicit Text(const std::string& bytes) : block(load_ini_text(bytes.data(), bytes.size())) {}
    ~Text() { DeAllocate(block); }
    // Two copies would free the same block twice.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

// The filtered block up to and including its end mark.
std::string block_bytes(const char* block) {
    // Goes byte by byte because the block holds a NUL after each line, where a C-string copy would
    // stop. The end mark is the loop's only exit, so block must come from the loader.
    std::string out;
    for (const char* p = block;; ++p) {
        out.push_back(*p);
        if (*p == ini_end_mark) return out;
    }
}

enum class Ask { string, raw, integer, boolean, colour };

struct Lookup {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    // Number of the field after the key, from 1; get_raw_value takes no field, so raw rows carry
    // 0.
    int n;
    Ask ask;
    int result;
    // When result is 0 this pins what becomes of the output: integer and colour rows expect a
    // written 0, boolean and string rows expect nothing.
    std::string value; // the text found, or the number in decimal
};

// Longer than the 255 characters a value can keep. It stands before lookups because the statics of
// one file are initialised in order and that table uses it.
const std::string long_value(300, 'v');

// "[s]xk = 1" finds k because a section's text starts two places after the ']': the character
// between is normally the header line's NUL, here it is the 'x'. For "k = " and 300 v's the raw
// value starts with a blank, so the cut at 255 leaves 254 v's. A colour needs exactly two
// characters: 1E gives 30, and 1z counts as found with 1. Literals are split after an escape such
// as \x1a because a following 'b' would be read as another hex digit.
const Lookup lookups[] = {
    // Comments and headers.
    {"';' in column 1 is a comment", "[s]\n;k = yes\nk = no\n", "s", "k", 1, Ask::boolean, 1, "0"},
    {"blank then ';' is text", "[s]\n ;k = yes\n", "s", ";k", 1, Ask::string, 1, "yes"},
    {"';' after a value is text", "[s]\nx = yes ; c\n", "s", "x", 1, Ask::string, 1, "yes ; c"},
    {"';' after a value is no bool", "[s]\nx = yes ; c\n", "s", "x", 1, Ask::boolean, 0, ""},
    {"indented header is no header", "[s]\nk = 1\n [t]\nm = 2\n", "t", "m", 1, Ask::string, 0, ""},
    {"indented header line stays in the section", "[s]\nk = 1\n [t]\nm = 2\n", "s", "m", 1,
     Ask::string, 1, "2"},
    {"section names in any case", "[KEYS]\nk = v\n", "keys", "k", 1, Ask::string, 1, "v"},
    {"section names in any case (2)", "[Keys]\nk = v\n", "KEYS", "k", 1, Ask::string, 1, "v"},
    {"section name is not a prefix", "[sx]\nk = v\n", "s", "k", 1, Ask::string, 0, ""},
    {"first section of a name wins", "[s]\na = 1\n[s]\nk = 2\n", "s", "k", 1, Ask::string, 0, ""},
    {"section followed by a header has no lines", "[s]\n[t]\nk = 1\n", "s", "k", 1, Ask::string, 0,
     ""},
    {"section at the end has no lines", "k = 1\n[s]\n", "s", "k", 1, Ask::string, 0, ""},
    {"lines before any header are in no section", "k = 1\n[s]\n", "", "k", 1, Ask::string, 0, ""},
    {"a section begins two characters after ']'", "[s]xk = 1\n", "s", "k", 1, Ask::string, 1, "1"},
    // Keys.
    {"keys in any case", "[s]\nDebug = YES\n", "s", "debug", 1, Ask::boolean, 1, "1"},
    {"a line without '=' has no key", "[s]\nk, v\nk = w\n", "s", "k", 1, Ask::string, 1, "w"},
    {"first of two lines wins", "[s]\nk = 1\nk = 2\n", "s", "k", 1, Ask::string, 1, "1"},
    {"key blanks are trimmed", "[s]\n\t k \t= v\n", "s", "k", 1, Ask::string, 1, "v"},
    {"missing key", "[s]\nk = v\n", "s", "j", 1, Ask::string, 0, ""},
    // Line ends and bytes that leave no trace.
    {"last line without a line end", "[s]\nk = last", "s", "k", 1, Ask::string, 1, "last"},
    {"CR, blank lines and a trailing 0x1A", "[s]\r\n\r\n\r\nk = v\r\n\x1a", "s", "k", 1,
     Ask::string, 1, "v"},
    {"0x1A inside a value is dropped",
     "[s]\nk = a\x1a"
     "b\n",
     "s", "k", 1, Ask::string, 1, "ab"},
    {"CR before the header still makes a header", "\r[s]\nk = v\n", "s", "k", 1, Ask::string, 1,
     "v"},
    {"tab, bell and escape stay, other control bytes go",
     "[s]\nk = a\x01"
     "b\x07"
     "c\x1b"
     "d\x02"
     "e\n",
     "s", "k", 1, Ask::string, 1,
     "ab\x07"
     "c\x1b"
     "de"},
    {"empty text", "", "s", "k", 1, Ask::string, 0, ""},
    // Fields and quotes.
    {"quoted separators are text", "[s]\nk = \"a, b\", c\n", "s", "k", 1, Ask::string, 1, "a, b"},
    {"field after a quoted one", "[s]\nk = \"a, b\", c\n", "s", "k", 2, Ask::string, 1, "c"},
    {"field past the end is missing", "[s]\nk = a, b\n", "s", "k", 3, Ask::string, 0, ""},
    {"empty field between commas", "[s]\nk = a,,b\n", "s", "k", 2, Ask::string, 1, ""},
    {"empty field after a last comma", "[s]\nk = a,\n", "s", "k", 2, Ask::string, 1, ""},
    {"'=' separates fields too", "[s]\nk = a=b\n", "s", "k", 1, Ask::string, 1, "b"},
    {"quoted '=' is text", "[s]\nk = \"a=b\",c\n", "s", "k", 1, Ask::string, 1, "a=b"},
    {"quoted field keeps leading blanks", "[s]\nk = \"  a  \"\n", "s", "k", 1, Ask::string, 1,
     "  a"},
    {"raw value keeps its leading blanks", "[s]\nk =  v, w\n", "s", "k", 0, Ask::raw, 1, "  v, w"},
    {"over-long value cut at 255", "[s]\nk=" + long_value + "\n", "s", "k", 1, Ask::string, 1,
     std::string(255, 'v')},
    {"the cut counts the raw value's blanks", "[s]\nk = " + long_value + "\n", "s", "k", 1,
     Ask::string, 1, std::string(254, 'v')},
    {"over-long raw value cut at 255", "[s]\nk=" + long_value + "\n", "s", "k", 0, Ask::raw, 1,
     std::string(255, 'v')},
    // Numbers.
    {"a number", "[s]\nk = 42\n", "s", "k", 1, Ask::integer, 1, "42"},
    {"a signed number, text after it", "[s]\nk = -12abc\n", "s", "k", 1, Ask::integer, 1, "-12"},
    {"a plus sign", "[s]\nk = +7\n", "s", "k", 1, Ask::integer, 1, "7"},
    {"0 reads as absent", "[s]\nk = 0\n", "s", "k", 1, Ask::integer, 0, "0"},
    {"letters read as absent", "[s]\nk = abc\n", "s", "k", 1, Ask::integer, 0, "0"},
    {"largest int", "[s]\nk = 2147483647\n", "s", "k", 1, Ask::integer, 1, "2147483647"},
    {"smallest int", "[s]\nk = -2147483648\n", "s", "k", 1, Ask::integer, 1, "-2147483648"},
    {"beyond 32 bits reads as absent", "[s]\nk = 2147483648\n", "s", "k", 1, Ask::integer, 0, "0"},
    {"far beyond 64 bits reads as absent", "[s]\nk = 99999999999999999999999\n", "s", "k", 1,
     Ask::integer, 0, "0"},
    // Words.
    {"yes", "[s]\nk = yes\n", "s", "k", 1, Ask::boolean, 1, "1"},
    {"ON", "[s]\nk = ON\n", "s", "k", 1, Ask::boolean, 1, "1"},
    {"1", "[s]\nk = 1\n", "s", "k", 1, Ask::boolean, 1, "1"},
    {"No", "[s]\nk = No\n", "s", "k", 1, Ask::boolean, 1, "0"},
    {"off", "[s]\nk = off\n", "s", "k", 1, Ask::boolean, 1, "0"},
    {"0", "[s]\nk = 0\n", "s", "k", 1, Ask::boolean, 1, "0"},
    {"any other word", "[s]\nk = true\n", "s", "k", 1, Ask::boolean, 0, ""},
    // Colours.
    {"two hex digits", "[s]\nk = 1E\n", "s", "k", 1, Ask::colour, 1, "30"},
    {"one digit", "[s]\nk = 1\n", "s", "k", 1, Ask::colour, 0, "0"},
    {"three digits", "[s]\nk = 123\n", "s", "k", 1, Ask::colour, 0, "0"},
    {"blank inside", "[s]\nk = 1 E\n", "s", "k", 1, Ask::colour, 0, "0"},
    {"two non-digits count as found", "[s]\nk = zz\n", "s", "k", 1, Ask::colour, 1, "0"},
    {"digits stop at a non-digit", "[s]\nk = 1z\n", "s", "k", 1, Ask::colour, 1, "1"},
    {"missing colour", "[s]\n", "s", "k", 1, Ask::colour, 0, "0"},
};

TEST(IniReader, Lookups) {
    for (const Lookup& c : lookups) {
        SCOPED_TRACE(c.what);
        Text t(c.text);
        // Preset so that a get_string that finds nothing can be seen to leave the buffer alone.
        char out[ini_value_size] = "untouched";
        int result = 0;
        std::string value;
        switch (c.ask) {
        case Ask::string:
            result = get_string(t.block, c.section, c.key, c.n, out, sizeof out);
            value = result ? out : "";
            if (!result) {
                EXPECT_STREQ(out, "untouched");
            }
            break;
        case Ask::raw:
            result = get_raw_value(t.block, c.section, c.key, out, sizeof out);
            value = out;
            break;
        case Ask::integer: {
            // No integer row expects 77, so a 0 in value proves get_int wrote it, even when it
            // reports absent.
            int v = 77;
            result = get_int(t.block, c.section, c.key, c.n, &v);
            value = std::to_string(v);
            break;
        }
        case Ask::boolean: {
            int v = 77;
            result = get_bool(t.block, c.section, c.key, c.n, &v);
            // A failed look-up must leave v at 77; "written" matches no row's value, so a stray
            // write fails the comparison.
            value = result ? std::to_string(v) : (v == 77 ? "" : "written");
            break;
        }
        case Ask::colour: {
            // As with integers, a rejected colour must turn 77 into 0. to_string prints the byte
            // as a number, so 0x1E becomes "30".
            unsigned char v = 77;
            result = get_colour(t.block, c.section, c.key, c.n, &v);
            value = std::to_string(v);
            break;
        }
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(IniReader, FilteredForm) {
    // Marker before a header, NUL after each kept line, the end mark last; comments, blank
    // lines and dropped bytes leave nothing.
    Text t("; comment\n[a]\r\n\n x=1\n;x\ny\x01z");
    // The length is given because the text holds NULs: 5 bytes for the marker, [a] and its NUL, 5
    // for " x=1", 3 for yz and 1 for the end mark make 14. The 0x01 inside "y\x01z" is dropped, so
    // here an input byte can't pass for a header marker.
    EXPECT_EQ(block_bytes(t.block), std::string("\x01[a]\0 x=1\0yz\0\x1a", 14));
    Text empty("");
    EXPECT_EQ(block_bytes(empty.block), "\x1a");
    Text only_comment("; only a comment");
    EXPECT_EQ(block_bytes(only_comment.block), "\x1a");
}

TEST(IniReader, SectionWalk) {
    Text t("[a]\nx=1\ny=2\n[b]\nz=3\n");
    const char* line = find_section(t.block, "A");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "x=1");
    line = next_line(line);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "y=2");
    // The walk ends at the next header, so z=3 never shows up as a line of [a]; for [b] below, the
    // end mark stops it.
    EXPECT_EQ(next_line(line), nullptr);
    line = find_section(t.block, "b");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "z=3");
    EXPECT_EQ(next_line(line), nullptr);
    EXPECT_EQ(find_section(t.block, "c"), nullptr);
}

TEST(IniReader, FieldOfALine) {
    char out[ini_value_size];
    EXPECT_EQ(get_field(" key = a, b", 0, out, sizeof out), 1);
    EXPECT_STREQ(out, "key");
    EXPECT_EQ(get_field("no key, here", 0, out, sizeof out), 0);
    // A failed get_field empties the buffer, whereas a failed get_string leaves it as it was.
    EXPECT_STREQ(out, "");
    // Without a key the fields count from the start of the text.
    EXPECT_EQ(get_field("no key, here", 2, out, sizeof out), 1);
    EXPECT_STREQ(out, "here");
    // A small buffer takes what fits.
    char small[4];
    // Three characters and the NUL fill the 4 bytes; a cut value still counts as found.
    EXPECT_EQ(get_field("k = abcdef", 1, small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
}

TEST(IniReader, ParseHex) {
    EXPECT_EQ(parse_hex(" \t1e"), 0x1Eu);
    // Reading stops at the first character that is no hex digit; with no digit read at all, as in
    // "zz", the result is 0.
    EXPECT_EQ(parse_hex("fFz"), 0xFFu);
    EXPECT_EQ(parse_hex("zz"), 0u);
    EXPECT_EQ(parse_hex("123456789abcdef"), 0xFFFFFFFFu); // saturates
}

class IniFile : public ::testing::Test {
  protected:
    // In a directory of this test's own: ctest runs the tests of this file at once.
    unit::TempDir tmp{"zelk-ini"};
    std::string path = tmp / "zelk_test_ini.ini";
    void write(const std::string& bytes) {
        // Binary mode keeps each \n and \r\n exactly as the test wrote it, also on platforms that
        // translate line ends in text mode.
        FILE* f = fopen(path.c_str(), "wb");
        // An ASSERT in a helper returns from the helper alone; the calling test goes on.
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        fclose(f);
    }
};

TEST_F(IniFile, MissingFileCannotOpen) {
    char* text = nullptr;
    EXPECT_EQ(load_ini_file("/nonexistent/zelk.ini", &text), ini_cannot_open);
    EXPECT_EQ(text, nullptr);
}

TEST_F(IniFile, EmptyFileIsAnEmptyText) {
    write("");
    char* text = nullptr;
    ASSERT_EQ(load_ini_file(path.c_str(), &text), ini_loaded);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(block_bytes(text), "\x1a");
    DeAllocate(text);
}

TEST_F(IniFile, SameTextAsFromMemoryAcrossChunks) {
    // Lines that straddle the 4096-byte chunks, headers and comments among them.
    std::string bytes;
    // Bounded by size, not by i, to fill at least three chunks. Round 0 adds a header, a comment
    // and a key line, round 5 a comment and a key line, round 7 a header and a key line, and
    // rounds 1 to 4 just a key line.
    for (int i = 0; bytes.size() < 3 * 4096; ++i) {
        bytes += (i % 7 == 0) ? "[sec" + std::to_string(i) + "]\r\n" : "";
        bytes += (i % 5 == 0) ? "; comment " + std::to_string(i) + "\n" : "";
        bytes += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    }
    // No line end, so the last line is complete only when the loader finishes what is left at the
    // end of the file.
    bytes += "[last]\nk = tail";
    write(bytes);
    char* text = nullptr;
    ASSERT_EQ(load_ini_file(path.c_str(), &text), ini_loaded);
    // The in-memory load is the reference: the same bytes must filter to the same block, whatever
    // the chunk borders cut through.
    Text mem(bytes);
    EXPECT_EQ(block_bytes(text), block_bytes(mem.block));
    char out[ini_value_size];
    // Equal blocks could both have lost the tail, so the last key is looked up as well.
    EXPECT_EQ(get_string(text, "last", "k", 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "tail");
    DeAllocate(text);
}

TEST_F(IniFile, DirectoryIsNoText) {
    char* text = nullptr;
    // Depending on the platform a directory fails on opening or on reading, so the exact code is
    // left open.
    EXPECT_NE(load_ini_file(tmp.path().c_str(), &text), ini_loaded);
    EXPECT_EQ(text, nullptr);
}

} // namespace
