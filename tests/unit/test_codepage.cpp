#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/cp437.h"

namespace {

using platform::display_text;

// What the screen shows of names in UTF-8, in other encodings and in no encoding at all.
TEST(DisplayText, Names) {
    struct Case {
        const char* what;
        std::string in, shown;
    } cases[] = {
        {"ASCII", "readme.txt", "readme.txt"},
        {"UTF-8 the code page has", "caf\xC3\xA9.txt", "caf\x82.txt"},
        {"German",
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\x94\xE1"
         "e"},
        {"box drawing", "\xE2\x94\x80", "\xC4"},
        {"a glyph of the control range", "\xE2\x98\xBA", "\x01"},
        {"Cyrillic, which CP437 lacks", "\xD0\xBF\xD1\x80\xD0\xB8", "???"},
        {"Chinese", "\xE6\x97\xA5\xE6\x9C\xAC", "??"},
        {"a character beyond the BMP", "x\xF0\x9F\x98\x80y", "x?y"},
        {"a C1 control as UTF-8",
         "a\xC2\x85"
         "b",
         "a?b"},
        // Bytes that are no part of a valid sequence show as their own glyphs.
        {"CP437 é", "caf\x82", "caf\x82"},
        {"Latin-1 é", "caf\xE9", "caf\xE9"},
        {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"no lead byte F5 and up", "\xF5\x80\x80\x80", "\xF5\x80\x80\x80"},
        {"cut at the end", "ab\xC3", "ab\xC3"},
        {"cut before another character", "\xE2\x94x", "\xE2\x94x"},
        {"both kinds in one name", "\xFF\xC3\xA9", "\xFF\x82"},
        {"control bytes stay bytes (each a glyph cell)", "a\x1B[2J\x07", "a\x1B[2J\x07"},
    };
    for (const Case& c : cases) EXPECT_EQ(display_text(c.in), c.shown) << c.what;
}

// Every character of the code page comes back as its own byte from its UTF-8 form.
TEST(DisplayText, EveryGlyphOfTheCodePage) {
    for (int b = 1; b < 256; ++b) {
        char utf8[4];
        int n = platform::cp437_to_utf8(static_cast<uint8_t>(b), utf8);
        if (b == 0x20 || (b < 0x80 && b >= 0x20)) {
            EXPECT_EQ(display_text(std::string(1, char(b))), std::string(1, char(b)));
            continue;
        }
        EXPECT_EQ(display_text(std::string(utf8, static_cast<size_t>(n))),
                  std::string(1, static_cast<char>(b)))
            << "byte " << b;
    }
}

TEST(DisplayText, CutToTheBufferAndNeverLonger) {
    char out[4];
    EXPECT_EQ(display_text("abcdef", 6, out, sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(display_text("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 8, out, sizeof out), 3u);
    EXPECT_STREQ(out, "\x82\x82\x82");
    EXPECT_EQ(display_text("abc", 3, out, 0), 0u);
    // Any bytes up to 255 of them: never more cells than bytes, ASCII left as it is.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string in(rng() % 256, '\0'), ascii(in.size(), '\0');
        for (char& c : in) c = static_cast<char>(rng() % 256);
        for (char& c : ascii) c = static_cast<char>(rng() % 128);
        ASSERT_LE(display_text(in).size(), in.size());
        ASSERT_EQ(display_text(ascii), ascii);
    }
}

} // namespace
