#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using platform::display_text;

// What the screen shows of names in UTF-8, in other encodings and in no encoding at all, in
// the English edition (test_code_pages.cpp has the other editions' cases).
TEST(DisplayText, Names) {
    if (platform::edition != platform::edition_id::en) GTEST_SKIP() << "CP437's bytes";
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

// Every character of the edition's code page comes back as its own bytes from its UTF-8
// form: each byte that shows a glyph alone, and each double-byte character.
TEST(DisplayText, EveryGlyphOfTheCodePage) {
    for (int b = 1; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        if (b < 0x80 && b >= 0x20) {
            EXPECT_EQ(display_text(std::string(1, byte)), std::string(1, byte));
            continue;
        }
        if (platform::edition_lead_byte(static_cast<uint8_t>(b)) || b >= 0xFA) {
            if (platform::edition_double_byte) continue; // no glyph alone
        }
        const std::string utf8 = platform::edition_to_utf8(std::string_view(&byte, 1));
        const std::string shown = display_text(utf8);
        // A control byte's glyph that is a character of the code page too (CP850's ¶ and §)
        // comes back as that character: the same glyph on the screen.
        if (b < 0x20 || b == 0x7F) {
            ASSERT_EQ(shown.size(), 1u) << "byte " << b;
            EXPECT_EQ(platform::edition_glyph(uint8_t(shown[0])),
                      platform::edition_glyph(uint8_t(b)));
            continue;
        }
        EXPECT_EQ(shown, std::string(1, byte)) << "byte " << b;
    }
    if constexpr (platform::edition_double_byte) {
        for (int lead = 0xA1; lead <= 0xF9; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const std::string pair = {char(lead), char(trail)};
                const uint32_t cp = platform::edition_pair_glyph(uint8_t(lead), uint8_t(trail));
                if (cp == 0) continue;
                // A character Big5 has twice comes back as the pair given for it, line
                // drawing as the edition's single byte.
                uint8_t back[2];
                const int n = platform::edition_bytes_of(cp, back);
                ASSERT_TRUE(n == 1 || n == 2) << std::hex << cp;
                const uint32_t again = n == 2 ? platform::edition_pair_glyph(back[0], back[1])
                                              : platform::edition_glyph(back[0]);
                EXPECT_EQ(again, cp);
                const std::string want(reinterpret_cast<const char*>(back), size_t(n));
                EXPECT_EQ(display_text(platform::edition_to_utf8(pair)), want) << std::hex << cp;
            }
    }
}

TEST(DisplayText, CutToTheBufferAndNeverLonger) {
    char out[4];
    EXPECT_EQ(display_text("abcdef", 6, out, sizeof out), 3u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(display_text("\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 8, out, sizeof out), 3u);
    if (platform::edition == platform::edition_id::en) {
        EXPECT_STREQ(out, "\x81\x81\x81"); // ü
    }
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
