#include "toolkit/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "toolkit/options.h"

namespace {

TEST(CopyText, CutsToTheBufferAndAlwaysEndsTheText) {
    struct Case {
        const char* text;
        size_t size;
        const char* kept;
    } cases[] = {
        {"", 8, ""},
        {"abc", 8, "abc"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefgh", 8, "abcdefg"},
        {"abcdefghij", 8, "abcdefg"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        // Exactly size bytes, so that ASan sees any byte written past the buffer.
        std::unique_ptr<char[]> out(new char[c.size]);
        std::memset(out.get(), '#', c.size);
        copy_text(out.get(), c.size, c.text);
        EXPECT_STREQ(out.get(), c.kept) << c.text << " into " << c.size;
    }
    char untouched = '#';
    copy_text(&untouched, 0, "abc");
    EXPECT_EQ(untouched, '#');
    // A view is copied as far as it goes, not to a NUL behind it.
    char out[8];
    copy_text(out, sizeof out, std::string_view("abcdef", 3));
    EXPECT_STREQ(out, "abc");
}

TEST(CaseFolding, OnlyAsciiLettersFold) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Keys", "keys", true},
        {"USE-pasv-MODE", "use-PASV-mode", true},
        {"", "", true},
        {"key", "keys", false},
        {"keys", "key", false},
        {"[", "{", false}, // 0x5B and 0x7B differ by the case bit, yet are no letters
        {"@", "`", false},
        {"\xC4", "\xE4", false}, // Latin-1 letters stay as they are in every locale
        {"ctrl-a", "CTRL-A", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equal_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equal_nocase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(CaseFolding, StartsWithStopsAtTheTextsEnd) {
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    } cases[] = {
        {"pass secret", "PASS ", true},
        {"PASS", "PASS ", false},
        {"Acct x", "ACCT ", true},
        {"", "", true},
        {"abc", "", true},
        {"ab", "abc", false},
        {"(-)pass x", "(-)PASS ", true},
        {"[-]PASS x", "(-)PASS ", false},
    };
    for (const Case& c : cases) {
        // The text in a block of its own length: a read past its NUL is an ASan error.
        size_t n = std::strlen(c.text) + 1;
        std::unique_ptr<char[]> text(new char[n]);
        std::memcpy(text.get(), c.text, n);
        EXPECT_EQ(starts_with_nocase(text.get(), c.prefix), c.starts) << c.text;
    }
}

TEST(OptionText, AFieldFullToItsWidthHasNoTerminator) {
    char full[4] = {'a', 'b', 'c', 'd'};
    char short_text[8] = "ab";
    char empty[4] = {};
    EXPECT_EQ(option_text(full), "abcd");
    EXPECT_EQ(option_text(short_text), "ab");
    EXPECT_EQ(option_text(empty), "");
    // The real fields: the 16-byte ls flags filled to the last byte keep all sixteen.
    options_record record{};
    std::memset(record.ls_flags, 'x', sizeof record.ls_flags);
    EXPECT_EQ(option_text(record.ls_flags).size(), sizeof record.ls_flags);
}

} // namespace
