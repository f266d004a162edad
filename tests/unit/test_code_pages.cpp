// The four editions' code pages, held both ways against the C library's converters (IBM437,
// IBM866, IBM850, BIG5) as an independent reading of each table: every byte, every Big5
// lead and trail byte pair, every character of the Basic Multilingual Plane. Then the
// edition's own code page as the program uses it (cuts, UTF-8 out and in).
#include "platform/codepage.h"
#include "platform/codepage_tables.h"
#include "platform/keydecode.h"
#include "platform/memory_console.h"
#include "toolkit/entry.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::code_page;

// One conversion by the C library: the code points of the bytes, or nothing when the
// converter refuses them or leaves any of them over.
struct converter {
    iconv_t to_unicode, from_unicode;
    explicit converter(const char* name)
        : to_unicode(iconv_open("UTF-32LE", name)), from_unicode(iconv_open(name, "UTF-32LE")) {}
    ~converter() {
        if (ok()) {
            iconv_close(to_unicode);
            iconv_close(from_unicode);
        }
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    bool ok() const {
        return to_unicode != reinterpret_cast<iconv_t>(-1) &&
               from_unicode != reinterpret_cast<iconv_t>(-1);
    }
    std::vector<uint32_t> decode(const std::string& bytes) {
        iconv(to_unicode, nullptr, nullptr, nullptr, nullptr);
        std::string in = bytes;
        unsigned char out[16] = {};
        char* ip = in.data();
        char* op = reinterpret_cast<char*>(out);
        size_t il = in.size(), ol = sizeof out;
        if (iconv(to_unicode, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return {};
        std::vector<uint32_t> cps;
        for (size_t i = 0; i + 4 <= sizeof out - ol; i += 4)
            cps.push_back(out[i] | out[i + 1] << 8 | out[i + 2] << 16 | uint32_t(out[i + 3]) << 24);
        return cps;
    }
    // The bytes of one character, "" when the converter has none.
    std::string encode(uint32_t cp) {
        iconv(from_unicode, nullptr, nullptr, nullptr, nullptr);
        char in[4] = {char(cp & 0xFF), char(cp >> 8 & 0xFF), char(cp >> 16 & 0xFF), char(cp >> 24)};
        char out[8] = {};
        char* ip = in;
        char* op = out;
        size_t il = 4, ol = sizeof out;
        if (iconv(from_unicode, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return "";
        return std::string(out, sizeof out - ol);
    }
};

struct page_case {
    const code_page* page;
    const char* label;
};

class CodePage : public ::testing::TestWithParam<page_case> {};

const page_case all_pages[] = {
    {&platform::cp437_page, "CP437"},
    {&platform::cp866_page, "CP866"},
    {&platform::cp850_page, "CP850"},
    {&platform::big5_page, "Big5"},
};

INSTANTIATE_TEST_SUITE_P(Editions, CodePage, ::testing::ValuesIn(all_pages),
                         [](const auto& info) { return std::string(info.param.label); });

bool is_control(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

bool big5(const code_page& page) {
    return page.pairs != nullptr;
}

// What the program shows of a byte alone where the C library reads a control (0x00-0x1F,
// 0x7F) or where Big5 has no single byte (0x80-0xA0, the edition's graphics).
bool own_single_byte(const code_page& page, int b) {
    return b < 0x20 || b == 0x7F || (big5(page) && b >= 0x80 && b <= 0xA0);
}

TEST_P(CodePage, EveryByteAloneAgreesWithTheSystemConverter) {
    const code_page& page = *GetParam().page;
    converter c(page.name);
    if (!c.ok()) GTEST_SKIP() << "no " << page.name << " converter here";
    for (int b = 0; b < 256; ++b) {
        const uint32_t glyph = platform::page_glyph(page, static_cast<uint8_t>(b));
        if (own_single_byte(page, b)) {
            // A glyph that is no control, so that no cell drives the terminal.
            EXPECT_FALSE(is_control(glyph)) << "byte " << b;
            EXPECT_NE(glyph, 0u) << "byte " << b;
            continue;
        }
        const std::vector<uint32_t> ref = c.decode(std::string(1, char(b)));
        if (big5(page) && b >= 0xA1) {
            EXPECT_EQ(glyph, 0u) << "lead or trail byte " << b << " has no glyph alone";
            EXPECT_TRUE(ref.empty()) << "byte " << b;
            continue;
        }
        ASSERT_EQ(ref.size(), 1u) << "byte " << b;
        EXPECT_EQ(glyph, ref[0]) << "byte " << b;
    }
}

// Every lead byte from 0x81 with every trail byte from 0x40: a character exactly where the
// C library reads one.
TEST_P(CodePage, EveryBytePairAgreesWithTheSystemConverter) {
    const code_page& page = *GetParam().page;
    if (!big5(page)) {
        EXPECT_EQ(platform::page_pair_glyph(page, 0xA4, 0x40), 0u);
        return;
    }
    converter c(page.name);
    if (!c.ok()) GTEST_SKIP() << "no " << page.name << " converter here";
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::vector<uint32_t> ref = c.decode({char(lead), char(trail)});
            const uint32_t glyph = platform::page_pair_glyph(page, static_cast<uint8_t>(lead),
                                                             static_cast<uint8_t>(trail));
            const uint32_t want = ref.size() == 1 ? ref[0] : 0;
            EXPECT_EQ(glyph, want) << std::hex << "pair " << lead << " " << trail;
            characters += glyph != 0;
        }
    }
    EXPECT_EQ(characters, 13911); // glibc's count: lead bytes 0xA1-0xF9
}

// The rows of the pair table are unpacked on their first look-up, which may come from the
// screen's thread and the keyboard's at once: threads that begin in different rows all read
// the same glyphs (and the thread sanitizer sees no race).
TEST(Big5Pairs, FirstLookUpsFromManyThreadsAgree) {
    constexpr int threads = 6;
    std::vector<std::vector<uint32_t>> seen(threads);
    std::vector<std::thread> pool;
    for (int n = 0; n < threads; ++n)
        pool.emplace_back([n, &seen] {
            const size_t rows = platform::big5_lead_count;
            for (size_t r = 0; r < rows; ++r) {
                const auto lead = static_cast<uint8_t>(0xA1 + (r + n * rows / threads) % rows);
                for (int trail = 0x40; trail <= 0xFE; ++trail)
                    seen[n].push_back(platform::page_pair_glyph(platform::big5_page, lead,
                                                                static_cast<uint8_t>(trail)));
            }
        });
    for (auto& t : pool) t.join();
    const size_t row = 0xFE - 0x40 + 1;
    for (int n = 1; n < threads; ++n) {
        // Thread n began its walk n / threads of the way in: bring it to thread 0's order.
        std::vector<uint32_t> v = seen[n];
        const size_t shift = (n * platform::big5_lead_count / threads) * row;
        std::rotate(v.begin(), v.end() - static_cast<std::ptrdiff_t>(shift), v.end());
        EXPECT_EQ(v, seen[0]) << "thread " << n;
    }
    EXPECT_EQ(platform::page_pair_glyph(platform::big5_page, 0xA4, 0x40), 0x4E00u);
}

// Every character of the Basic Multilingual Plane comes back as the bytes the C library
// gives it, but for the program's own: the control bytes' glyphs and, in Big5, the graphics,
// which are single bytes where Big5 has pairs (or nothing).
TEST_P(CodePage, EveryCharacterAgreesWithTheSystemConverter) {
    const code_page& page = *GetParam().page;
    converter c(page.name);
    if (!c.ok()) GTEST_SKIP() << "no " << page.name << " converter here";
    std::vector<uint32_t> own; // the glyphs of the program's own single bytes
    for (int b = 0; b < 256; ++b)
        if (own_single_byte(page, b) && b != 0)
            own.push_back(platform::page_glyph(page, uint8_t(b)));
    for (uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        uint8_t bytes[2] = {};
        const int n = platform::page_bytes_of(page, cp, bytes);
        const std::string got(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        bool is_own = false;
        for (size_t i = 0; i < own.size(); ++i)
            if (own[i] == cp) is_own = true;
        if (is_own) {
            ASSERT_EQ(n, 1) << std::hex << "U+" << cp;
            EXPECT_EQ(platform::page_glyph(page, bytes[0]), cp) << std::hex << "U+" << cp;
            continue;
        }
        std::string want = c.encode(cp);
        if (big5(page) && want == "\x80") want = ""; // glibc's U+0080 is a graphic here
        EXPECT_EQ(got, want) << std::hex << "U+" << cp;
    }
}

TEST_P(CodePage, FrameShadeAndBlockCharactersRoundTrip) {
    const code_page& page = *GetParam().page;
    for (const char16_t cp : {u'─', u'│', u'┌', u'┐', u'└', u'┘', u'├', u'┤', u'░', u'█', u'·'}) {
        uint8_t bytes[2] = {};
        ASSERT_EQ(platform::page_bytes_of(page, cp, bytes), 1) << int(cp);
        EXPECT_EQ(platform::page_glyph(page, bytes[0]), uint32_t(cp));
        // Never a Big5 lead or trail byte, so no neighbour can pair up with it.
        if (big5(page)) {
            EXPECT_FALSE(platform::big5_lead(bytes[0]) || platform::big5_trail(bytes[0]));
        }
    }
}

// ---------------------------------------------------------------- the edition's own

const code_page& edition_page() {
    switch (platform::edition) {
    case platform::edition_id::ru: return platform::cp866_page;
    case platform::edition_id::es: return platform::cp850_page;
    case platform::edition_id::zh_TW: return platform::big5_page;
    default: return platform::cp437_page;
    }
}

TEST(EditionCodePage, GraphicsConstantsAreTheEditionsBytes) {
    const code_page& page = edition_page();
    EXPECT_EQ(platform::page_glyph(page, platform::graphic_byte(u'─')), 0x2500u);
    EXPECT_EQ(platform::page_glyph(page, platform::graphic_byte(u'░')), 0x2591u);
    EXPECT_EQ(platform::page_glyph(page, platform::graphic_byte(u'█')), 0x2588u);
    EXPECT_EQ(platform::page_glyph(page, platform::graphic_byte(u'·')), 0x00B7u);
    if (platform::edition != platform::edition_id::zh_TW) {
        EXPECT_EQ(platform::graphic_byte(u'─'), 0xC4); // the PC code pages' own byte
    }
}

// A Chinese character (U+4E2D, Big5 A4 A4) and ASCII; in the single-byte editions the same
// bytes are two characters of one byte.
TEST(EditionCodePage, CutsEndOnACharacter) {
    const char text[] = "a\xA4\xA4"
                        "b";
    const struct {
        size_t max, dbcs, sbcs;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 3, 3}, {4, 4, 4}, {9, 4, 4}};
    for (const auto& c : cases) {
        const size_t want = platform::edition_double_byte ? c.dbcs : c.sbcs;
        EXPECT_EQ(platform::edition_fit(text, 4, c.max), want) << "max " << c.max;
    }
    EXPECT_EQ(platform::edition_char_length(text + 1, 3), platform::edition_double_byte ? 2u : 1u);
    EXPECT_EQ(platform::edition_char_length(text + 1, 1), 1u); // cut: a byte alone
    EXPECT_EQ(platform::edition_char_length(text, 0), 0u);
}

TEST(EditionCodePage, TextGoesToTheTerminalAsUtf8) {
    const code_page& page = edition_page();
    // Every byte alone, as the table says (a lead byte alone as a blank).
    for (int b = 1; b < 256; ++b) {
        const char in = char(b);
        const std::string out = platform::edition_to_utf8(std::string_view(&in, 1));
        const uint32_t glyph = platform::page_glyph(page, uint8_t(b));
        uint8_t back[2] = {};
        std::string want = glyph == 0 ? " " : "";
        if (glyph != 0) {
            std::string u;
            if (glyph < 0x80) {
                u += char(glyph);
            } else if (glyph < 0x800) {
                u += char(0xC0 | glyph >> 6), u += char(0x80 | (glyph & 0x3F));
            } else {
                u += char(0xE0 | glyph >> 12), u += char(0x80 | (glyph >> 6 & 0x3F)),
                    u += char(0x80 | (glyph & 0x3F));
            }
            want = u;
        }
        EXPECT_EQ(out, want) << "byte " << b;
        (void)back;
    }
    EXPECT_EQ(platform::edition_to_utf8("a\r\n\t", true), "a\r\n\t");
    EXPECT_EQ(platform::edition_to_utf8("\r"), "\xE2\x99\xAA"); // its glyph ♪ on the screen
    if (platform::edition_double_byte) {
        EXPECT_EQ(platform::edition_to_utf8("\xA4\xA4|\xA4"), "\xE4\xB8\xAD| ");
        // No trail byte after it (a blank is none): half a character, shown as a blank.
        EXPECT_EQ(platform::edition_to_utf8("\xA4 |"), "  |");
        EXPECT_EQ(platform::edition_to_utf8("|\xA4"), "| ");
    }
}

TEST(EditionCodePage, Utf8NamesShowInTheCodePage) {
    const struct {
        const char* utf8;
        const char* en;
        const char* ru;
        const char* es;
        const char* zh;
    } cases[] = {
        {"caf\xC3\xA9", "caf\x82", "caf?", "caf\x82", "caf?"}, // é
        {"\xD0\xB4\xD0\xB0", "??", "\xA4\xA0", "??", "??"},    // да (Big5 has no Cyrillic)
        {"\xE4\xB8\xAD.txt", "?.txt", "?.txt", "?.txt", "\xA4\xA4.txt"}, // 中
        {"\xE2\x94\x80", "\xC4", "\xC4", "\xC4", "\x8A"},                // ─
        {"raw \xA4\xA4", "raw \xA4\xA4", "raw \xA4\xA4", "raw \xA4\xA4", "raw \xA4\xA4"},
    };
    for (const auto& c : cases) {
        const char* want = platform::edition == platform::edition_id::ru      ? c.ru
                           : platform::edition == platform::edition_id::es    ? c.es
                           : platform::edition == platform::edition_id::zh_TW ? c.zh
                                                                              : c.en;
        EXPECT_EQ(platform::display_text(c.utf8), want) << c.utf8;
    }
    // No room for both bytes of a character: neither goes in.
    char out[3];
    platform::display_text("a\xE4\xB8\xAD", 4, out, sizeof out);
    EXPECT_STREQ(out, platform::edition_double_byte ? "a" : "a?");
}

// Typed characters arrive as their bytes in the code page, a Chinese one as its two bytes;
// what the code page lacks is dropped.
TEST(EditionCodePage, TypedCharactersArriveAsCodePageBytes) {
    const struct {
        const char* utf8;
        std::vector<uint8_t> en, ru, es, zh;
    } cases[] = {
        {"\xC3\xA9", {0x82}, {}, {0x82}, {}},       // é
        {"\xD0\xB4", {}, {0xA4}, {}, {}},           // д
        {"\xE4\xB8\xAD", {}, {}, {}, {0xA4, 0xA4}}, // 中
        {"\xC3\xB1", {0xA4}, {}, {0xA4}, {}},       // ñ
        {"\xE2\x82\xAC", {}, {}, {}, {0xA3, 0xE1}}, // €
    };
    for (const auto& c : cases) {
        platform::KeyDecoder d;
        d.feed(reinterpret_cast<const uint8_t*>(c.utf8), std::strlen(c.utf8), 0);
        std::vector<uint8_t> got;
        platform::KeyStroke k;
        while (d.next(&k)) {
            EXPECT_EQ(k.scan, 0);
            got.push_back(k.ch);
        }
        const auto& want = platform::edition == platform::edition_id::ru      ? c.ru
                           : platform::edition == platform::edition_id::es    ? c.es
                           : platform::edition == platform::edition_id::zh_TW ? c.zh
                                                                              : c.en;
        EXPECT_EQ(got, want) << c.utf8;
    }
}

// The entry field in the edition: typed bytes of a double-byte character (中 A4 A4, 文 A4 E5)
// stay together, cursor keys pass a character whole, Backspace and Del take it whole, and a
// character with no room for both its bytes is not kept in part. In the single-byte editions
// each byte is a character.
TEST(EditionCodePage, EntryFieldKeepsCharactersWhole) {
    const bool dbcs = platform::edition_double_byte;
    const struct {
        const char* what;
        std::vector<int> keys;
        int size;
        const char* dbcs_text;
        const char* sbcs_text;
    } cases[] = {
        {"typed", {'a', 0xA4, 0xA4, 0xA4, 0xE5}, 16, "a\xA4\xA4\xA4\xE5", "a\xA4\xA4\xA4\xE5"},
        {"backspace", {'a', 0xA4, 0xA4, key_backspace}, 16, "a", "a\xA4"},
        {"left, then insert before it",
         {0xA4, 0xA4, key_left, 'x'},
         16,
         "x\xA4\xA4",
         "\xA4"
         "x\xA4"},
        {"home, right, insert after it",
         {0xA4, 0xA4, 'b', key_home, key_right, 'x'},
         16,
         "\xA4\xA4"
         "xb",
         "\xA4"
         "x\xA4"
         "b"},
        {"home, del",
         {0xA4, 0xA4, 'b', key_home, key_delete},
         16,
         "b",
         "\xA4"
         "b"},
        // Size 4 holds three bytes: the second character has room for its lead only.
        {"no room for the trail", {'a', 0xA4, 0xA4, 0xA4, 0xE5}, 4, "a\xA4\xA4", "a\xA4\xA4"},
        {"pushed out at the end", {'a', 0xA4, 0xA4, key_home, 'x'}, 4, "xa", "xa\xA4"},
    };
    for (const auto& c : cases) {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
        char buffer[32] = "";
        platform::push_keys(c.keys);
        platform::push_key(key_enter);
        // The first key clears the field's text; it starts empty anyway.
        EXPECT_EQ(entry_field(buffer, c.size, 0x30, 5, 10, 0), entry_enter) << c.what;
        EXPECT_STREQ(buffer, dbcs ? c.dbcs_text : c.sbcs_text) << c.what;
    }
}

} // namespace
