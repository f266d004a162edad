// Build tool: turns an edition's compiled catalogue (msgfmt's .mo file, from po/<edition>.po)
// into i18n_catalogue.h, the table that toolkit/i18n.h looks texts up in at compile time,
// with every translation converted from UTF-8 into the edition's code page. A translation
// that the code page cannot hold, or that differs from its English text in its line count
// or its control bytes, fails the build here, so it can never reach the program.
//
//   catalogue_gen <out.h>                      the English edition: an empty table
//   catalogue_gen <in.mo> <code page> <out.h>  code page: CP866, CP850 or BIG5
#include "platform/codepage_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::code_page;

struct entry {
    std::string id, text;
};

bool fail(const std::string& why) {
    std::fprintf(stderr, "catalogue_gen: %s\n", why.c_str());
    return false;
}

uint32_t word(const std::string& mo, size_t at) {
    if (at + 4 > mo.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(mo.data() + at);
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool read_mo(const char* path, std::vector<entry>* out) {
    std::ifstream in(path, std::ios::binary);
    const std::string mo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail(std::string("cannot read ") + path);
    if (word(mo, 0) != 0x950412DEu)
        return fail(std::string(path) + " is no little-endian .mo file");
    const uint32_t n = word(mo, 8), ids = word(mo, 12), texts = word(mo, 16);
    auto string_at = [&](uint32_t table, uint32_t i, std::string* s) {
        const uint32_t len = word(mo, table + 8 * i), off = word(mo, table + 8 * i + 4);
        if (static_cast<uint64_t>(off) + len > mo.size()) return false;
        s->assign(mo, off, len);
        return true;
    };
    for (uint32_t i = 0; i < n; ++i) {
        entry e;
        if (!string_at(ids, i, &e.id) || !string_at(texts, i, &e.text))
            return fail(std::string(path) + " is cut short");
        if (e.id.empty()) continue; // the header
        if (e.id.find('\0') != std::string::npos || e.id.find('\x04') != std::string::npos)
            return fail("plural forms and contexts are not used: " + e.id);
        out->push_back(std::move(e));
    }
    return true;
}

// The code point of the UTF-8 sequence at s[*i], advancing *i; false when it is none.
bool next_utf8(const std::string& s, size_t* i, uint32_t* cp) {
    const auto c = static_cast<unsigned char>(s[*i]);
    int len = c < 0x80                 ? 1
              : c >= 0xC2 && c <= 0xDF ? 2
              : c >= 0xE0 && c <= 0xEF ? 3
              : c >= 0xF0 && c <= 0xF4 ? 4
                                       : 0;
    if (len == 0 || *i + len > s.size()) return false;
    uint32_t v = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[*i + k]);
        if ((b & 0xC0) != 0x80) return false;
        v = v << 6 | (b & 0x3F);
    }
    *i += len;
    *cp = v;
    return true;
}

std::string controls_of(const std::string& s) {
    std::string c;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) < 0x20) c += ch;
    return c;
}

bool convert(const code_page& page, entry* e) {
    if (controls_of(e->id) != controls_of(e->text))
        return fail("the translation of \"" + e->id +
                    "\" has other line ends or control bytes than the English text");
    std::string out;
    for (size_t i = 0; i < e->text.size();) {
        uint32_t cp = 0;
        if (!next_utf8(e->text, &i, &cp))
            return fail("the translation of \"" + e->id + "\" is not UTF-8");
        uint8_t b[2];
        const int n =
            cp < 0x20 ? (b[0] = static_cast<uint8_t>(cp), 1) : platform::page_bytes_of(page, cp, b);
        // A control byte's glyph is no character of a text.
        if (n == 0 || (cp >= 0x80 && n == 1 && b[0] < 0x20)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            return fail("the translation of \"" + e->id + "\" holds " + hex + ", which " +
                        page.name + " lacks");
        }
        out.append(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
    }
    e->text = out;
    return true;
}

// A C++ string literal of the bytes: octal escapes beyond printable ASCII, which cannot run
// on into the next character as hex escapes do.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += ch;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
    }
    return out + "\"";
}

bool write_header(const char* path, std::vector<entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
        return std::lexicographical_compare(
            a.id.begin(), a.id.end(), b.id.begin(), b.id.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
    std::string h = "// Generated by catalogue_gen from the edition's catalogue; do not edit.\n"
                    "#pragma once\n\nnamespace i18n {\n\n"
                    "struct catalogue_entry {\n    const char* id;\n    const char* text;\n};\n\n";
    h += "inline constexpr int catalogue_size = " + std::to_string(entries.size()) + ";\n";
    h += "inline constexpr catalogue_entry catalogue_entries[] = {\n";
    for (const entry& e : entries) h += "    {" + literal(e.id) + ", " + literal(e.text) + "},\n";
    if (entries.empty()) h += "    {\"\", \"\"},\n";
    h += "};\n\n} // namespace i18n\n";
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) return fail(std::string("cannot write ") + path);
    const bool ok = std::fwrite(h.data(), 1, h.size(), f) == h.size();
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path) != 0)
        return fail(std::string("cannot write ") + path);
    return true;
}

const code_page* page_named(const char* name) {
    for (const code_page* p : {&platform::cp437_page, &platform::cp866_page, &platform::cp850_page,
                               &platform::big5_page})
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2) return write_header(argv[1], {}) ? 0 : 1;
    if (argc != 4) {
        std::fprintf(stderr, "usage: catalogue_gen <out.h> | <in.mo> <code page> <out.h>\n");
        return 2;
    }
    const code_page* page = page_named(argv[2]);
    if (page == nullptr) return fail(std::string("no code page ") + argv[2]), 2;
    std::vector<entry> entries;
    if (!read_mo(argv[1], &entries)) return 1;
    for (entry& e : entries)
        if (!convert(*page, &e)) return 1;
    return write_header(argv[3], std::move(entries)) ? 0 : 1;
}
