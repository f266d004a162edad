// What the screen shows of text from outside: names from servers and from the file system
// are bytes in whatever encoding their system chose, and those written in UTF-8 are shown as
// their characters in the edition's code page. This is the one place that knows which code
// page that is, so an edition with another one changes only the table chosen here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The byte of a Unicode character in the edition's code page (today CP437, the English
// edition's), or -1 when the code page lacks it.
int edition_byte_of(uint32_t cp);

// Converts n bytes of text for display into out (out_size bytes, always NUL-terminated;
// cut to fit): each valid UTF-8 sequence of a character beyond ASCII becomes that
// character's code-page byte, or '?' when the code page lacks it, one cell each; every other
// byte (ASCII, and each byte that is no part of a valid sequence) stays as it is and shows as
// its code-page glyph. Returns the length written. The text's own bytes, which commands and
// local paths use, are left alone.
size_t display_text(const char* text, size_t n, char* out, size_t out_size);
// The same into a string.
std::string display_text(std::string_view text);

} // namespace platform
