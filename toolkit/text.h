// Small text helpers for every layer above the platform: the one bounded copy into a
// fixed-size buffer, and ASCII letter-case folding for names that are matched without
// regard to case (ini sections and keys, key names, commands, local names).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Copies text into out, a buffer of size bytes: cut to size - 1 characters when longer,
// always NUL-terminated; nothing when size is 0.
void copy_text(char* out, size_t size, std::string_view text);

// The ASCII lower-case letter for 'A'-'Z'; every other byte as it is.
constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether a and b are equal, ASCII letters compared without regard to case.
bool equal_nocase(std::string_view a, std::string_view b);
// Whether the NUL-terminated text begins with prefix, ASCII letters compared without regard
// to case; reads text no further than the prefix's length or its own NUL.
bool starts_with_nocase(const char* text, std::string_view prefix);

// The text with each control byte (0x00-0x1F, 0x7F) replaced by '?': a path or name that goes
// to the user's terminal as a line can then not drive it.
std::string printable_text(std::string_view text);
