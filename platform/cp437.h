// Code page 437, the English edition's code page: every byte has a glyph, the control
// range 0x00-0x1F and 0x7F included, so a screen cell never sends a control byte to the
// terminal.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point shown for a CP437 byte (0x00 shows as a blank).
uint32_t cp437_to_unicode(uint8_t byte);

// The CP437 byte of a Unicode code point, or -1 when the code page has no such character.
// ASCII maps to itself; every glyph of cp437_to_unicode maps back to its byte (1-255).
int cp437_from_unicode(uint32_t cp);

// Writes the UTF-8 form of a byte's glyph into out (no NUL added); returns its length, 1-3.
int cp437_to_utf8(uint8_t byte, char out[4]);

} // namespace platform
