#!/usr/bin/python3
"""Writes platform/codepage_<name>.cpp, the glyph tables of the four editions' code pages.

Run by hand when a table must change; the files it writes are part of the sources. With
--texts PO OUT it writes instead, at build time, a Big5 table of only the characters that
the catalogue PO uses, for the programs that show nothing but their own texts (keyprobe,
zelk-opt). The
tables come from Python's codecs (cp437, cp866, cp850 and cp950), a source of their own,
so that the unit tests can hold them against the C library's converters (IBM437, IBM866,
IBM850, BIG5) as an independent reading.

What the program adds to every code page: the bytes 0x00-0x1F and 0x7F show the glyphs
that the PC's display gave them (0x00 a blank), so a screen cell never sends a control byte
to the terminal. Big5 has no single-byte graphics, and its lead and trail bytes overlap the
graphics of the PC code pages; the bytes 0x80-0xA0, which are neither lead nor trail bytes
of Big5, carry the line-drawing, shade and block characters in that edition (GRAPHICS).
"""
import ast
import os
import sys

# The PC display's glyphs of the control bytes, and of 0x7F.
CONTROL = [
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]
DEL = 0x2302

# The Big5 edition's single-byte graphics from 0x80 on, in CP437's order: shades, the
# single-line set, blocks, the double-line set, then CP437's 0xF9, 0xFA and 0xFE.
GRAPHICS = [
    0x2591, 0x2592, 0x2593,  # light, medium, dark shade
    0x2502, 0x2524, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  # full, lower, left, right, upper block
    0x2551, 0x2563, 0x2557, 0x255D, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C,
    0x2219, 0x00B7, 0x25A0,  # bullet operator, middle dot, black square
]
assert len(GRAPHICS) == 0xA1 - 0x80

BIG5_LEAD_FIRST, BIG5_LEAD_LAST = 0xA1, 0xF9
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
# Big5's user-defined area, which cp950 (like the C library) maps to the private use area
# in order from U+F6B1 on; Python's codec leaves it out or reads it otherwise.
BIG5_USER_FIRST, BIG5_USER_LAST = 0xC6A1, 0xC8FE


def lower_half():
    return [CONTROL[b] if b < 0x20 else DEL if b == 0x7F else b for b in range(0x80)]


def single_table(codec):
    """The upper half, bytes 0x80-0xFF; the lower half is the same in every code page."""
    table = []
    for b in range(0x80, 256):
        if codec is None:
            table.append(GRAPHICS[b - 0x80] if b <= 0xA0 else 0)
        else:
            table.append(ord(bytes([b]).decode(codec)))
    return table


def big5_pairs():
    pairs = []
    user = 0xF6B1
    for lead in range(BIG5_LEAD_FIRST, BIG5_LEAD_LAST + 1):
        for trail in BIG5_TRAILS:
            code = lead << 8 | trail
            if BIG5_USER_FIRST <= code <= BIG5_USER_LAST:
                pairs.append(user)
                user += 1
                continue
            try:
                text = bytes([lead, trail]).decode("cp950")
            except UnicodeDecodeError:
                pairs.append(0)
                continue
            assert len(text) == 1 and ord(text) <= 0xFFFF
            pairs.append(ord(text))
    return pairs


# The pair glyphs are stored packed (see unpack_pairs in platform/codepage_tables.cpp): Big5
# orders its characters by strokes, then radical, and Unicode by radical, then strokes, so
# that the glyphs of neighbouring pairs mostly differ by a little. Each token stands for:
#   0x00 n       n pairs (1-255) that are no character;
#   0x01-0xE6    a glyph that many minus 71 after the last one (-70 to +159);
#   0xE7-0xFE b  a glyph ((token - 0xE7) << 8 | b) - 3072 after the last one;
#   0xFF h l     the glyph h << 8 | l.
NEAR_BIAS, NEAR_LAST = 71, 0xE6
FAR_FIRST, FAR_BIAS = 0xE7, 3072


def pack_pairs(values):
    out = bytearray()
    last = 0
    i = 0
    while i < len(values):
        if values[i] == 0:
            n = 1
            while i + n < len(values) and values[i + n] == 0 and n < 255:
                n += 1
            out += bytes([0, n])
            i += n
            continue
        d = values[i] - last
        if 1 <= d + NEAR_BIAS <= NEAR_LAST:
            out.append(d + NEAR_BIAS)
        elif 0 <= d + FAR_BIAS < (0xFF - FAR_FIRST) << 8:
            far = d + FAR_BIAS
            out += bytes([FAR_FIRST + (far >> 8), far & 0xFF])
        else:
            out += bytes([0xFF, values[i] >> 8, values[i] & 0xFF])
        last = values[i]
        i += 1
    return bytes(out)


def unpack_pairs(data, count):
    """The reading of pack_pairs, to check it."""
    out, last, k = [], 0, 0
    while k < len(data):
        t = data[k]
        if t == 0:
            out += [0] * data[k + 1]
            k += 2
            continue
        if t <= NEAR_LAST:
            last += t - NEAR_BIAS
            k += 1
        elif t < 0xFF:
            last += ((t - FAR_FIRST) << 8 | data[k + 1]) - FAR_BIAS
            k += 2
        else:
            last = data[k + 1] << 8 | data[k + 2]
            k += 3
        out.append(last)
    return out + [0] * (count - len(out))


def packed_table(values):
    """Each lead byte's row packed on its own, so that a program unpacks only the rows it
    shows; and where each row begins."""
    data, starts = bytearray(), []
    for r in range(0, len(values), len(BIG5_TRAILS)):
        row = values[r:r + len(BIG5_TRAILS)]
        packed = pack_pairs(row)
        assert unpack_pairs(packed, len(row)) == row
        starts.append(len(data))
        data += packed
    starts.append(len(data))
    assert len(data) < 0x10000
    return bytes(data), starts


def rows(values, per_row, fmt):
    out = []
    for i in range(0, len(values), per_row):
        out.append("    " + " ".join(fmt % v + "," for v in values[i:i + per_row]))
    return "\n".join(out)


HEADER = """// Generated by scripts/gen_codepages.py from Python's %s codec; edit that script, not this file.
#include "platform/codepage_tables.h"

namespace platform {

namespace {

// clang-format off
"""


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def big5_pair_table(values):
    data, starts = packed_table(values)
    text = ("// The glyph of each lead byte 0xA1-0xF9 with each trail byte 0x40-0x7E, 0xA1-0xFE, in\n"
            "// that order (0 where the pair is no character), packed row by row.\n")
    text += "constexpr uint8_t packed[%d] = {\n%s\n};\n\n" % (len(data), rows(list(data), 16, "0x%02X"))
    text += "// Where the row of each lead byte begins in packed, and the end.\n"
    text += "constexpr uint16_t row_start[big5_lead_count + 1] = {\n%s\n};\n\n" % rows(starts, 8, "%5d")
    text += "uint16_t glyphs[big5_pair_count];\npair_table pairs{packed, row_start, glyphs};\n\n"
    return text


def big5_source(values, header):
    text = header + "constexpr uint16_t upper[128] = {\n%s\n};\n\n" % rows(single_table(None), 8, "0x%04X")
    text += big5_pair_table(values)
    text += "// clang-format on\n\nreverse_cache reverse;\n\n} // namespace\n\n"
    text += "const code_page big5_page = {\"BIG5\", upper, &pairs, &reverse};\n\n"
    return text + "} // namespace platform\n"


def catalogue_characters(po):
    """The characters beyond ASCII in the translations of the catalogue po."""
    chars = set()
    key = None
    with open(po, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("msgid "):
                key, line = "id", line[6:]
            elif line.startswith("msgstr "):
                key, line = "str", line[7:]
            elif not line.startswith('"'):
                key = None
                continue
            if key == "str":
                chars.update(c for c in ast.literal_eval(line) if ord(c) >= 0x80)
    return chars


def write_texts_table(po, out):
    """big5_page with only the pairs whose glyphs the catalogue uses; no other pair shows or
    can be typed in a program that links it."""
    chars = {ord(c) for c in catalogue_characters(po)}
    values = [v if v in chars else 0 for v in big5_pairs()]
    write(out, big5_source(values, HEADER.replace(
        "from Python's %s codec; edit that script, not this file",
        "from the characters of %s" % os.path.basename(po))))
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--texts":
        return write_texts_table(sys.argv[2], sys.argv[3])
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform")
    for name, codec, title in [("cp437", "cp437", "CP437"), ("cp866", "cp866", "CP866"),
                               ("cp850", "cp850", "CP850")]:
        text = HEADER % codec
        text += "constexpr uint16_t upper[128] = {\n%s\n};\n\n" % rows(single_table(codec), 8, "0x%04X")
        text += "// clang-format on\n\nreverse_cache reverse;\n\n} // namespace\n\nconst code_page %s_page = {\"%s\", upper, nullptr, &reverse};\n\n" % (name, title)
        text += "} // namespace platform\n"
        write(os.path.join(top, "codepage_%s.cpp" % name), text)
    text = HEADER.replace("from Python's %s codec", "(the PC's glyphs of the control bytes)")
    text += "} // namespace\n\n// clang-format off\nconst uint16_t code_page_lower_half[128] = {\n%s\n};\n// clang-format on\n\n} // namespace platform\n" % rows(lower_half(), 8, "0x%04X")
    text = text.replace("namespace {\n\n// clang-format off\n} // namespace\n\n", "")
    write(os.path.join(top, "codepage_lower.cpp"), text)
    write(os.path.join(top, "codepage_big5.cpp"), big5_source(big5_pairs(), HEADER % "cp950"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
