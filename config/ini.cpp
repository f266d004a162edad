#include "config/ini.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "toolkit/memory.h"
#include "toolkit/text.h"

namespace {

constexpr size_t chunk_size = 4096;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_separator(char c) {
    return c == ',' || c == '=';
}

// Worst case of the filtered form of n bytes: every kept byte and line end stays one byte,
// a header marker needs a line of its own ("[" and a line feed), then the last line's NUL
// and the end mark.
size_t filtered_bound(size_t n) {
    return n + n / 2 + 3;
}

// The byte filter of the loader, fed chunk by chunk.
struct text_filter {
    char* out;
    size_t cap;
    size_t len = 0;
    bool at_line_start = true;
    bool in_comment = false;

    void store(char c) {
        // Two bytes stay free for the closing NUL and the end mark.
        if (len + 2 < cap) out[len++] = c;
    }

    void feed(const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = p[i];
            if (in_comment) {
                if (c == '\n') {
                    in_comment = false;
                    at_line_start = true;
                }
            } else if (at_line_start && c == ';') {
                in_comment = true;
                at_line_start = false;
            } else if (c == '\n') {
                if (!at_line_start) store('\0');
                at_line_start = true;
            } else if (c > 0x1F || c == 0x07 || c == 0x1B || c == 0x09) {
                if (at_line_start && c == '[') store(ini_header_mark);
                store(static_cast<char>(c));
                at_line_start = false;
            }
            // CR, 0x1A and the other control bytes are dropped and change nothing.
        }
    }

    void finish() {
        if (!in_comment && !at_line_start) out[len++] = '\0';
        out[len++] = ini_end_mark;
    }
};

// Allocate takes a 32-bit size; larger texts are outside the reader's limits.
char* allocate_text(size_t n) {
    size_t cap = filtered_bound(n);
    if (n > static_cast<size_t>(INT32_MAX) || cap > static_cast<size_t>(INT32_MAX)) return nullptr;
    return static_cast<char*>(Allocate(static_cast<int32_t>(cap)));
}

const char* skip_to_separator(const char* s, bool* quoted) {
    while (*s && !(is_separator(*s) && !*quoted)) {
        if (*s == '"') *quoted = !*quoted;
        ++s;
    }
    return s;
}

// The decimal number at the start of text: blanks and tabs, a sign, digits. A value
// outside the int32 range gives 0, as a non-number does.
int parse_decimal(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    int64_t magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        magnitude = magnitude * 10 + (*s - '0');
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) return 0;
    }
    if (negative) return static_cast<int>(-magnitude);
    return magnitude > INT32_MAX ? 0 : static_cast<int>(magnitude);
}

} // namespace

char* load_ini_text(const char* bytes, size_t n) {
    char* block = allocate_text(n);
    if (!block) {
        // Beyond 2 GiB the text cannot be one block; it reads as an empty text.
        block = static_cast<char*>(Allocate(1));
        block[0] = ini_end_mark;
        return block;
    }
    text_filter f{block, filtered_bound(n)};
    f.feed(reinterpret_cast<const unsigned char*>(bytes), n);
    f.finish();
    return block;
}

int load_ini_file(const char* path, char** text) {
    // Only a regular file: a FIFO in its place would keep the open waiting for ever.
    FILE* file = platform::open_regular_for_reading(path);
    if (!file) return ini_cannot_open;
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) length = ftell(file);
    if (length < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return ini_no_size;
    }
    size_t size = static_cast<size_t>(length);
    char* block = allocate_text(size);
    if (!block) {
        fclose(file);
        return ini_no_size;
    }
    text_filter f{block, filtered_bound(size)};
    // Only the length found at the start is read: the block is sized for it.
    unsigned char chunk[chunk_size];
    size_t total = 0;
    while (total < size) {
        size_t want = size - total < chunk_size ? size - total : chunk_size;
        size_t got = fread(chunk, 1, want, file);
        if (got == 0) break;
        f.feed(chunk, got);
        total += got;
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        // Half a configuration is not written out as if it were the whole.
        DeAllocate(block);
        return ini_read_error;
    }
    f.finish();
    *text = block;
    return ini_loaded;
}

const char* find_section(const char* text, const char* name) {
    size_t len = strlen(name);
    const char* p = text;
    while (*p != ini_end_mark) {
        if (*p == ini_header_mark && p[1] == '[' &&
            starts_with_nocase(p + 2, std::string_view(name, len)) && p[2 + len] == ']') {
            // The section begins with the second character after the ']': on an ordinary
            // header line the first is its NUL, so this is the next line.
            const char* first = p + 2 + len + 2;
            if (*first == ini_header_mark || *first == ini_end_mark) return nullptr;
            return first;
        }
        while (*p) ++p;
        ++p;
    }
    return nullptr;
}

const char* next_line(const char* line) {
    const char* p = line;
    while (*p) ++p;
    ++p;
    if (*p == ini_header_mark || *p == ini_end_mark) return nullptr;
    return p;
}

int get_field(const char* line, int n, char* out, size_t out_size) {
    if (out_size > 0) out[0] = '\0';
    // The scan for the first stop ignores quotes; it only notes whether it ends inside them.
    bool quoted = false;
    const char* stop = line;
    while (*stop && !is_separator(*stop)) {
        if (*stop == '"') quoted = !quoted;
        ++stop;
    }
    const char* s = line;
    if (n == 0) {
        if (*stop != '=') return 0;
    } else if (*stop == '=' && !quoted) {
        s = stop + 1;
    }
    quoted = false;
    for (int i = 1; i < n; ++i) {
        s = skip_to_separator(s, &quoted);
        if (!*s) return 0;
        ++s;
    }
    while (is_blank(*s)) ++s;
    size_t len = 0;
    while (*s && !(is_separator(*s) && !quoted)) {
        if (*s == '"')
            quoted = !quoted;
        else if (len + 1 < out_size)
            out[len++] = *s;
        ++s;
    }
    while (len > 0 && (is_blank(out[len - 1]) || out[len - 1] == '"')) --len;
    if (out_size > 0) out[len] = '\0';
    return 1;
}

const char* find_raw_value(const char* text, const char* section, const char* key) {
    char line_key[ini_value_size];
    for (const char* line = find_section(text, section); line; line = next_line(line)) {
        if (get_field(line, 0, line_key, sizeof line_key) && equal_nocase(line_key, key))
            return strchr(line, '=') + 1;
    }
    return nullptr;
}

int get_raw_value(const char* text, const char* section, const char* key, char* out,
                  size_t out_size) {
    if (out_size > 0) out[0] = '\0';
    const char* value = find_raw_value(text, section, key);
    if (value == nullptr) return 0;
    copy_text(out, out_size, value);
    return 1;
}

int get_string(const char* text, const char* section, const char* key, int n, char* out,
               size_t out_size) {
    char raw[ini_value_size];
    char field[ini_value_size];
    if (!get_raw_value(text, section, key, raw, sizeof raw)) return 0;
    if (!get_field(raw, n, field, sizeof field)) return 0;
    copy_text(out, out_size, field);
    return 1;
}

int get_int(const char* text, const char* section, const char* key, int n, int* out) {
    char field[ini_value_size];
    int value = 0;
    if (get_string(text, section, key, n, field, sizeof field)) value = parse_decimal(field);
    *out = value;
    return value != 0;
}

int get_bool(const char* text, const char* section, const char* key, int n, int* out) {
    char field[ini_value_size];
    if (!get_string(text, section, key, n, field, sizeof field)) return 0;
    static const char* const yes_words[] = {"yes", "on", "1"};
    static const char* const no_words[] = {"no", "off", "0"};
    for (const char* w : yes_words) {
        if (equal_nocase(field, w)) {
            *out = 1;
            return 1;
        }
    }
    for (const char* w : no_words) {
        if (equal_nocase(field, w)) {
            *out = 0;
            return 1;
        }
    }
    return 0;
}

int get_colour(const char* text, const char* section, const char* key, int n, unsigned char* out) {
    char field[ini_value_size];
    if (get_string(text, section, key, n, field, sizeof field) && strlen(field) == 2) {
        *out = static_cast<unsigned char>(parse_hex(field));
        return 1;
    }
    *out = 0;
    return 0;
}

unsigned parse_hex(const char* text) {
    const char* s = text;
    while (is_blank(*s)) ++s;
    uint64_t value = 0;
    for (;; ++s) {
        int digit;
        if (*s >= '0' && *s <= '9')
            digit = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            digit = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            digit = *s - 'A' + 10;
        else
            break;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > UINT_MAX) value = UINT_MAX;
    }
    return static_cast<unsigned>(value);
}
