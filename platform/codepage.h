// The edition's code page: what a byte of a screen cell or of a text shows, and what text
// from outside becomes on the screen. Inside the program every text is in this code page, so
// that a text's length in bytes is its width in cells: CP437 in the English edition, CP866
// in the Russian, CP850 in the Spanish and Big5 in the Traditional Chinese one, where a
// character is a lead and a trail byte and takes two cells. The terminal, which speaks
// UTF-8, gets the characters only at its edge (console, teletype output, keyboard input).
//
// Names from servers and from the file system are bytes in whatever encoding their system
// chose; those written in UTF-8 are shown as their characters in the code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#ifndef ZELK_EDITION
#define ZELK_EDITION 0
#endif

namespace platform {

enum class edition_id { en = 0, ru = 1, es = 2, zh_TW = 3 };
inline constexpr edition_id edition = static_cast<edition_id>(ZELK_EDITION);
static_assert(ZELK_EDITION >= 0 && ZELK_EDITION <= 3, "ZELK_EDITION is 0 (en) to 3 (zh_TW)");

// Whether the code page has double-byte characters (Big5).
inline constexpr bool edition_double_byte = edition == edition_id::zh_TW;

// Whether a byte starts a double-byte character of the code page (never in a single-byte
// edition). Whether it does depends on the byte after it too: edition_char_length.
constexpr bool edition_lead_byte(uint8_t b) {
    return edition_double_byte && b >= 0xA1 && b <= 0xF9;
}

namespace detail {
struct graphic {
    char16_t cp;   // the character
    uint8_t pc;    // its byte in CP437 and CP866
    bool in_cp850; // whether CP850 has it at the same byte
    uint8_t big5;  // its byte in the Big5 edition (0x80-0xA0, no lead or trail byte)
};
// The line-drawing, shade and block characters and their bytes in every edition.
inline constexpr graphic graphics[] = {
    {u'░', 0xB0, true, 0x80}, {u'▒', 0xB1, true, 0x81},  {u'▓', 0xB2, true, 0x82},
    {u'│', 0xB3, true, 0x83}, {u'┤', 0xB4, true, 0x84},  {u'┐', 0xBF, true, 0x85},
    {u'└', 0xC0, true, 0x86}, {u'┴', 0xC1, true, 0x87},  {u'┬', 0xC2, true, 0x88},
    {u'├', 0xC3, true, 0x89}, {u'─', 0xC4, true, 0x8A},  {u'┼', 0xC5, true, 0x8B},
    {u'┘', 0xD9, true, 0x8C}, {u'┌', 0xDA, true, 0x8D},  {u'█', 0xDB, true, 0x8E},
    {u'▄', 0xDC, true, 0x8F}, {u'▌', 0xDD, false, 0x90}, {u'▐', 0xDE, false, 0x91},
    {u'▀', 0xDF, true, 0x92}, {u'║', 0xBA, true, 0x93},  {u'╣', 0xB9, true, 0x94},
    {u'╗', 0xBB, true, 0x95}, {u'╝', 0xBC, true, 0x96},  {u'╚', 0xC8, true, 0x97},
    {u'╔', 0xC9, true, 0x98}, {u'╩', 0xCA, true, 0x99},  {u'╦', 0xCB, true, 0x9A},
    {u'╠', 0xCC, true, 0x9B}, {u'═', 0xCD, true, 0x9C},  {u'╬', 0xCE, true, 0x9D},
    {u'∙', 0xF9, true, 0x9E}, {u'·', 0xFA, true, 0x9F},  {u'■', 0xFE, true, 0xA0},
};
} // namespace detail

// The byte of a line-drawing, shade or block character in the edition's code page. A
// character that the edition lacks (CP850 has no half blocks) does not compile.
consteval uint8_t graphic_byte(char16_t cp) {
    for (const detail::graphic& g : detail::graphics) {
        if (g.cp != cp) continue;
        if (edition == edition_id::zh_TW) return g.big5;
        if (edition == edition_id::es && !g.in_cp850) throw "the edition's code page lacks it";
        return g.pc;
    }
    throw "no line-drawing, shade or block character";
}

// The Unicode character shown for a byte alone (0x00 and a lead byte alone show a blank;
// the control bytes show the PC's glyphs for them, so no cell sends a control byte).
uint32_t edition_glyph(uint8_t byte);
// The Unicode character of a lead and a trail byte, or 0 when they are no character.
uint32_t edition_pair_glyph(uint8_t lead, uint8_t trail);
// How many bytes of text[0..n) the character at its start takes: 2 for a lead byte followed
// by a trail byte that make a character, else 1 (0 when n is 0).
size_t edition_char_length(const char* text, size_t n);
// The length of the longest start of text[0..n) that ends on a character's end, at most max
// bytes: a text cut there never ends in half a double-byte character.
size_t edition_fit(const char* text, size_t n, size_t max);

// The bytes of a Unicode character in the code page: 0 when it has none, else 1 or 2 (a
// double-byte character) written to out.
int edition_bytes_of(uint32_t cp, uint8_t out[2]);
// The byte of a Unicode character in the code page, or -1 when it has no single byte for it.
int edition_byte_of(uint32_t cp);

// Writes the UTF-8 form of the code-page text text[0..n) into out (out_size bytes, always
// NUL-terminated, cut at a character): each character as its glyph, half a double-byte
// character as a blank; with keep_controls, tab, line feed, carriage return, backspace and
// bell go out as themselves (teletype output) instead of as glyphs. Returns the length
// written.
size_t edition_to_utf8(const char* text, size_t n, char* out, size_t out_size,
                       bool keep_controls = false);
std::string edition_to_utf8(std::string_view text, bool keep_controls = false);

// Converts n bytes of text for display into out (out_size bytes, always NUL-terminated;
// cut to fit, never in the middle of a character): each valid UTF-8 sequence of a character
// beyond ASCII becomes that character's bytes in the code page (one cell, or two for a
// double-byte character), or '?' when the code page lacks it; every other byte (ASCII, and
// each byte that is no part of a valid sequence) stays as it is and shows as the code page
// shows it. Returns the length written. The text's own bytes, which commands and local paths
// use, are left alone.
size_t display_text(const char* text, size_t n, char* out, size_t out_size);
// The same into a string.
std::string display_text(std::string_view text);

} // namespace platform
