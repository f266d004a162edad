/*
 * Stateless byte-wise helpers for bounded copying, ASCII case-blind matching and control-byte
 * masking.
 */
#include "toolkit/text.h"

#include <cstring>

void copy_text(char* out, size_t size, std::string_view text) {
    if (size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // An empty view may hold a null pointer, which memcpy forbids even for 0 bytes.
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_nocase(const char* text, std::string_view prefix) {
    // A shorter text fails at its NUL, before i can pass it.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text[i] == '\0' || ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

std::string printable_text(std::string_view text) {
    std::string out(text);
    // The cast keeps bytes from 0x80 up, negative where char is signed, from becoming '?'.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}
