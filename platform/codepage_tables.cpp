#include "platform/codepage_tables.h"

#include <algorithm>

namespace platform {

namespace {

// The reading of scripts/gen_codepages.py's pack_pairs for one row; each token stands for one
// or more pairs.
void unpack_row(pair_table& t, size_t row) {
    const uint8_t* p = t.packed;
    const size_t n = t.row_start[row + 1];
    uint16_t* out = t.glyphs + row * big5_trail_count;
    uint16_t last = 0;
    size_t k = t.row_start[row], i = 0;
    while (k < n && i < big5_trail_count) {
        const uint8_t token = p[k++];
        if (token == 0x00) { // a run of pairs that are no character
            if (k == n) break;
            i += p[k++];
            continue;
        }
        int32_t glyph;
        if (token <= 0xE6) {
            glyph = last + token - 71;
        } else if (token < 0xFF) {
            if (k == n) break;
            glyph = last + ((token - 0xE7) << 8 | p[k++]) - 3072;
        } else {
            if (n - k < 2) break;
            glyph = p[k] << 8 | p[k + 1];
            k += 2;
        }
        last = static_cast<uint16_t>(glyph);
        out[i++] = last;
    }
}

// The glyphs of the pairs of lead byte 0xA1 + row, unpacked on the first call for the row.
const uint16_t* row_glyphs(pair_table& t, size_t row) {
    if (!t.ready[row].load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(t.unpacking);
        if (!t.ready[row].load(std::memory_order_relaxed)) {
            unpack_row(t, row);
            t.ready[row].store(true, std::memory_order_release);
        }
    }
    return t.glyphs + row * big5_trail_count;
}

void build_reverse(const code_page& page) {
    auto& e = page.reverse->entries;
    for (int b = 0x80; b < 0x100; ++b)
        if (page.upper[b - 0x80] != 0)
            e.emplace_back(page.upper[b - 0x80], static_cast<uint16_t>(b));
    // The control range's glyphs stand for their bytes too.
    for (int b = 1; b < 0x20; ++b)
        e.emplace_back(code_page_lower_half[b], static_cast<uint16_t>(b));
    e.emplace_back(code_page_lower_half[0x7F], static_cast<uint16_t>(0x7F));
    if (page.pairs != nullptr) {
        for (int lead = 0xA1; lead <= 0xF9; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const auto l = static_cast<uint8_t>(lead), t = static_cast<uint8_t>(trail);
                if (!big5_trail(t)) continue;
                const uint16_t cp = row_glyphs(
                    *page.pairs,
                    static_cast<size_t>(lead - 0xA1))[big5_pair_index(l, t) % big5_trail_count];
                if (cp != 0) e.emplace_back(cp, static_cast<uint16_t>(lead << 8 | trail));
            }
    }
    // By code point, the single byte (below 0x100) before any pair. Big5 has a few
    // characters twice: the box-drawing pieces of the extension at 0xF9D6-0xF9FE are given
    // as their standard pairs, and the numerals that stand among the symbols too (U+5341,
    // U+5345) as their pairs among the characters, the later ones.
    auto extension = [](uint16_t bytes) { return bytes >= 0xF9D6 && bytes <= 0xF9FE; };
    std::sort(e.begin(), e.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const bool a_single = a.second < 0x100, b_single = b.second < 0x100;
        if (a_single != b_single) return a_single;
        if (extension(a.second) != extension(b.second)) return !extension(a.second);
        return a.second > b.second;
    });
}

} // namespace

uint32_t page_glyph(const code_page& page, uint8_t byte) {
    return byte < 0x80 ? code_page_lower_half[byte] : page.upper[byte - 0x80];
}

uint32_t page_pair_glyph(const code_page& page, uint8_t lead, uint8_t trail) {
    if (page.pairs == nullptr || !big5_lead(lead) || !big5_trail(trail)) return 0;
    return row_glyphs(
        *page.pairs,
        static_cast<size_t>(lead - 0xA1))[big5_pair_index(lead, trail) % big5_trail_count];
}

int page_bytes_of(const code_page& page, uint32_t cp, uint8_t out[2]) {
    if (cp < 0x80) {
        out[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp > 0xFFFF) return 0;
    std::call_once(page.reverse->once, build_reverse, std::cref(page));
    const auto& e = page.reverse->entries;
    auto it = std::lower_bound(e.begin(), e.end(), std::pair<uint16_t, uint16_t>(cp, 0));
    if (it == e.end() || it->first != cp) return 0;
    if (it->second < 0x100) {
        out[0] = static_cast<uint8_t>(it->second);
        return 1;
    }
    out[0] = static_cast<uint8_t>(it->second >> 8);
    out[1] = static_cast<uint8_t>(it->second & 0xFF);
    return 2;
}

} // namespace platform
