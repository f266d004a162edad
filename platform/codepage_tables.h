// The glyph tables of the four editions' code pages (platform/codepage_<name>.cpp, written
// by scripts/gen_codepages.py), and their look-ups both ways. Each table is an object of its
// own, so a program links only the one its edition uses; the tests hold all four against
// the C library's converters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// The reverse look-up of a code page, built on its first use: (code point, bytes) sorted by
// code point, bytes being the byte itself or lead << 8 | trail.
struct reverse_cache {
    std::once_flag once;
    std::vector<std::pair<uint16_t, uint16_t>> entries;
};

constexpr size_t big5_trail_count = 157;
constexpr size_t big5_lead_count = 0xF9 - 0xA1 + 1;
constexpr size_t big5_pair_count = big5_lead_count * big5_trail_count;

// The glyphs of a double-byte page's pairs: stored packed (little more than half the size of
// the table, which every program of the edition carries), each lead byte's row on its own,
// unpacked into glyphs (by big5_pair_index; 0 where the pair is no character) on the first
// look-up in that row, so that a program pays only for the rows it shows.
struct pair_table {
    constexpr pair_table(const uint8_t* p, const uint16_t* r, uint16_t* g)
        : packed(p), row_start(r), glyphs(g) {}
    const uint8_t* packed;     // as scripts/gen_codepages.py packs them
    const uint16_t* row_start; // big5_lead_count + 1 offsets into packed
    uint16_t* glyphs;          // big5_pair_count of them
    std::atomic<bool> ready[big5_lead_count] = {};
    std::mutex unpacking;
};

struct code_page {
    const char* name;      // as the C library's converter names it
    const uint16_t* upper; // the glyph of each byte 0x80-0xFF alone; 0 for a lead byte
    pair_table* pairs;     // double-byte pages: the glyph of each pair; nullptr for
                           // single-byte pages
    reverse_cache* reverse;
};

// The glyphs of the bytes 0x00-0x7F, the same in every code page: ASCII, and the PC's glyphs
// of the control bytes (0x00 a blank).
extern const uint16_t code_page_lower_half[128];

extern const code_page cp437_page; // English
extern const code_page cp866_page; // Russian
extern const code_page cp850_page; // Spanish
extern const code_page big5_page;  // Traditional Chinese

// Big5's lead bytes 0xA1-0xF9 and trail bytes 0x40-0x7E, 0xA1-0xFE.
constexpr bool big5_lead(uint8_t b) {
    return b >= 0xA1 && b <= 0xF9;
}
constexpr bool big5_trail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}
// The place of a pair in pair_table::glyphs; only for a lead and a trail byte.
constexpr size_t big5_pair_index(uint8_t lead, uint8_t trail) {
    return static_cast<size_t>(lead - 0xA1) * big5_trail_count +
           static_cast<size_t>(trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63);
}

// The glyph of a byte alone (0 for a lead byte of a double-byte page).
uint32_t page_glyph(const code_page& page, uint8_t byte);
// The glyph of a lead and a trail byte together, or 0 when they are no character (also on a
// single-byte page).
uint32_t page_pair_glyph(const code_page& page, uint8_t lead, uint8_t trail);
// The bytes of a Unicode character in the page: 0 when it has none, else 1 or 2 written to
// out. ASCII and the control bytes stand for themselves; a character that the page holds
// both alone and as a pair (line drawing in Big5) is given as the single byte.
int page_bytes_of(const code_page& page, uint32_t cp, uint8_t out[2]);

} // namespace platform
