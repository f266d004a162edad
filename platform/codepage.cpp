#include "platform/codepage.h"

#include <cstdint>

#include "platform/cp437.h"

namespace platform {

namespace {

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at text[0..n) and its code point in *cp, or 0 when
// the bytes there are not one: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8_sequence(const unsigned char* s, size_t n, uint32_t* cp) {
    const unsigned char c = s[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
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
    uint32_t v = c & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; ++i) v = (v << 6) | (s[i] & 0x3F);
    *cp = v;
    return len;
}

} // namespace

int edition_byte_of(uint32_t cp) {
    return cp437_from_unicode(cp);
}

size_t display_text(const char* text, size_t n, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t len = 0;
    for (size_t i = 0; i < n && len + 1 < out_size;) {
        uint32_t cp = 0;
        size_t seq = s[i] >= 0x80 ? utf8_sequence(s + i, n - i, &cp) : 0;
        if (seq == 0) {
            out[len++] = static_cast<char>(s[i++]);
            continue;
        }
        const int b = edition_byte_of(cp);
        out[len++] = b > 0 ? static_cast<char>(b) : '?';
        i += seq;
    }
    out[len] = '\0';
    return len;
}

std::string display_text(std::string_view text) {
    std::string out(text.size() + 1, '\0');
    out.resize(display_text(text.data(), text.size(), out.data(), out.size()));
    return out;
}

} // namespace platform
