/*
 * Converts text between the edition's code page and UTF-8. The table is chosen at compile time as
 * page, and the lookups go through it. Outward, edition_to_utf8 steps by edition_char_length,
 * finds each character's glyph and encodes it with put_utf8. Inward, display_text decodes with
 * utf8_sequence and looks up the code-page bytes. Both stop before a character that does not fit
 * and then add the NUL.
 */
#include "platform/codepage.h"

#include "platform/codepage_tables.h"

namespace platform {

namespace {

// Only the edition's table is referenced, so a program links no other.
constexpr const code_page& page = edition == edition_id::ru      ? cp866_page
                                  : edition == edition_id::es    ? cp850_page
                                  : edition == edition_id::zh_TW ? big5_page
                                                                 : cp437_page;

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at s[0..n) and its code point in *cp, or 0 when
// the bytes there are not one: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_sequence(const unsigned char* s, size_t n, uint32_t* cp) {
    // Reads s[0] at once, so n must be at least 1.
    const unsigned char c = s[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // Below A0 the value would fit in two bytes: E0 9F BF would be 0x7FF. Likewise ED A0 80
        // would be the surrogate 0xD800, and F4 90 80 80 would be 0x110000.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || s[1] < lo || s[1] > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if (!continuation(s[i])) return 0;
    // The mask drops the length bits of the first byte. For E2 94 82 it is 0x0F, leaving 2; the
    // next bytes add 0x14 and 0x02, which gives 0x2502.
    uint32_t v = c & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; ++i) v = (v << 6) | (s[i] & 0x3F);
    *cp = v;
    return len;
}

// Writes one to three bytes and no NUL. There is no four-byte form, so cp must be below 0x10000.
size_t put_utf8(uint32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

bool teletype_control(uint8_t b) {
    return b == '\r' || b == '\n' || b == '\b' || b == '\t' || b == '\a';
}

} // namespace

uint32_t edition_glyph(uint8_t byte) {
    const uint32_t g = page_glyph(page, byte);
    return g != 0 ? g : 0x20;
}

uint32_t edition_pair_glyph(uint8_t lead, uint8_t trail) {
    if constexpr (!edition_double_byte) {
        (void)lead, (void)trail;
        return 0;
    } else {
        return page_pair_glyph(page, lead, trail);
    }
}

size_t edition_char_length(const char* text, size_t n) {
    if (n == 0) return 0;
    if constexpr (edition_double_byte) {
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        // A lead byte whose pair is no character counts as one byte, so the byte after it is
        // examined on its own.
        if (n >= 2 && edition_lead_byte(s[0]) && page_pair_glyph(page, s[0], s[1]) != 0) return 2;
    }
    return 1;
}

size_t edition_fit(const char* text, size_t n, size_t max) {
    if (n <= max) return n;
    if constexpr (!edition_double_byte) {
        return max;
    } else {
        size_t i = 0;
        while (i < max) {
            // Measured against n, not max, so that a lead byte just before the cut is still seen
            // with its trail byte. With two double-byte characters and max 3 the result is 2.
            const size_t len = edition_char_length(text + i, n - i);
            if (i + len > max) break;
            i += len;
        }
        return i;
    }
}

int edition_bytes_of(uint32_t cp, uint8_t out[2]) {
    return page_bytes_of(page, cp, out);
}

int edition_byte_of(uint32_t cp) {
    uint8_t b[2];
    // No character and a double-byte character both give -1, which no byte value can equal.
    return page_bytes_of(page, cp, b) == 1 ? b[0] : -1;
}

size_t edition_to_utf8(const char* text, size_t n, char* out, size_t out_size, bool keep_controls) {
    if (out_size == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t len = 0;
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        size_t step = edition_char_length(text + i, n - i);
        if (step == 2)
            cp = page_pair_glyph(page, s[i], s[i + 1]);
        else if (keep_controls && teletype_control(s[i]))
            cp = s[i];
        else
            cp = edition_glyph(s[i]);
        // Asks for three bytes plus the NUL whatever the glyph needs, so a buffer of 8 takes at
        // most five ASCII characters.
        if (len + 3 >= out_size) break;
        len += put_utf8(cp, out + len);
        i += step;
    }
    out[len] = '\0';
    return len;
}

std::string edition_to_utf8(std::string_view text, bool keep_controls) {
    // Three bytes for each input byte plus the NUL meet that demand up to the last character, so
    // nothing is cut.
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(edition_to_utf8(text.data(), text.size(), out.data(), out.size(), keep_controls));
    return out;
}

size_t display_text(const char* text, size_t n, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t len = 0;
    for (size_t i = 0; i < n && len + 1 < out_size;) {
        uint32_t cp = 0;
        size_t seq = s[i] >= 0x80 ? utf8_sequence(s + i, n - i, &cp) : 0;
        // Only this one byte is passed through; decoding is tried again at the next one.
        if (seq == 0) {
            out[len++] = static_cast<char>(s[i++]);
            continue;
        }
        uint8_t b[2];
        const int k = page_bytes_of(page, cp, b);
        if (k == 2 && len + 2 >= out_size) break; // no room for the whole character
        // A zero byte would end the output text early, so it is shown as '?' as well.
        if (k == 0 || b[0] == 0) {
            out[len++] = '?';
        } else {
            for (int j = 0; j < k; ++j) out[len++] = static_cast<char>(b[j]);
        }
        i += seq;
    }
    out[len] = '\0';
    return len;
}

std::string display_text(std::string_view text) {
    // The result is never longer than the input: a valid sequence has at least two bytes and
    // yields at most two.
    std::string out(text.size() + 1, '\0');
    out.resize(display_text(text.data(), text.size(), out.data(), out.size()));
    return out;
}

} // namespace platform
