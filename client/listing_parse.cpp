#include "client/listing_parse.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "toolkit/text.h"

namespace {

// The longest line parsed. An IBM line is parsed in a zero-padded copy of this size, so
// that its fixed columns can be read past a short line's end.
constexpr size_t work_size = 1024;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal value of the digits at the start of [s, end); 0 when there are none.
// Saturates instead of overflowing: a server may write any number of digits.
int64_t leading_decimal(const char* s, const char* end) {
    int64_t v = 0;
    constexpr int64_t cap = std::numeric_limits<int64_t>::max();
    for (; s < end && is_digit(*s); ++s) {
        int d = *s - '0';
        if (v > (cap - d) / 10) return cap;
        v = v * 10 + d;
    }
    return v;
}

int16_t clamp16(int64_t v) {
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(v);
}

// The line ends a listing uses, for the library's span searches.
constexpr const char* line_ends = "\r\n";

// Lines as the parsers count them: each character followed by a CR or LF ends one; a last
// line without a line end does not count. So every run of line ends counts, but one that
// starts the text.
size_t count_lines(const char* text) {
    size_t n = 0;
    const char* p = text + std::strcspn(text, line_ends);
    while (*p != '\0') {
        if (p > text) ++n;
        p += std::strspn(p, line_ends);
        p += std::strcspn(p, line_ends);
    }
    return n;
}

struct token {
    const char* s = nullptr;
    size_t n = 0;
};

// The next blank-separated token from *p on; false at the end of the text.
bool next_token(const char** p, token* t) {
    const char* q = *p;
    while (is_blank(*q)) ++q;
    if (*q == '\0') return false;
    t->s = q;
    while (*q != '\0' && !is_blank(*q)) ++q;
    t->n = static_cast<size_t>(q - t->s);
    *p = q;
    return true;
}

// The month of a UNIX month token by its letters; 0 for anything that is no month.
int16_t month_of(const token& t) {
    char a = t.s[0];
    char b = t.n > 1 ? t.s[1] : '\0';
    char c = t.n > 2 ? t.s[2] : '\0';
    if (a == 'J' && b == 'a') return 1;
    if (a == 'F') return 2;
    if (a == 'M' && c == 'r') return 3;
    if (a == 'A' && b == 'p') return 4;
    if (a == 'M' && c == 'y') return 5;
    if (a == 'J' && b == 'u' && c == 'n') return 6;
    if (a == 'J' && b == 'u' && c == 'l') return 7;
    if (a == 'A' && b == 'u') return 8;
    if (a == 'S') return 9;
    if (a == 'O') return 10;
    if (a == 'N') return 11;
    if (a == 'D') return 12;
    return 0;
}

// A link's name text is "name -> target": the length of the name alone in the n
// characters of text (NUL-terminated there).
size_t link_name_length(const char* text, size_t n) {
    const char* arrow = std::strstr(text, " -> ");
    if (arrow == nullptr) arrow = std::strstr(text, "->");
    if (arrow == nullptr) return n;
    while (arrow > text && is_blank(arrow[-1])) --arrow;
    return static_cast<size_t>(arrow - text);
}

// Stores the name text; false when it is empty or longer than a name can be kept (a cut
// name could stand for another file in a command).
bool set_name(file_entry* e, const char* text, size_t n) {
    if (n == 0 || n > static_cast<size_t>(entry_name_max)) return false;
    copy_text(e->name, sizeof e->name, {text, n});
    return true;
}

// Parses the NUL-terminated line w of len characters into e.
bool parse_unix_line(const char* w, size_t len, file_entry* e, int cur_year, int cur_month) {
    switch (w[0]) {
    case '-': e->flags = entry_file; break;
    case 'd': e->flags = entry_dir; break;
    case 'l': e->flags = entry_link; break;
    default: return false;
    }
    if (len <= 10) return false;
    const char* p = w + 10;
    token links, owner, third, fourth, size, month, day, when;
    if (!next_token(&p, &links) || !next_token(&p, &owner) || !next_token(&p, &third) ||
        !next_token(&p, &fourth))
        return false;
    if (is_digit(fourth.s[0])) {
        size = fourth;
        if (!next_token(&p, &month)) return false;
    } else {
        size = third;
        month = fourth;
    }
    if (!next_token(&p, &day) || !next_token(&p, &when)) return false;
    while (is_blank(*p)) ++p;
    if (*p == '\0') return false;

    size_t name_len = len - static_cast<size_t>(p - w);
    if (e->flags == entry_link) name_len = link_name_length(p, name_len);
    if (!set_name(e, p, name_len)) return false;

    copy_text(e->rights, sizeof e->rights, {w, 10});
    e->size = leading_decimal(size.s, size.s + size.n);
    e->day = clamp16(leading_decimal(day.s, day.s + day.n));
    e->month = month_of(month);
    const char* colon = static_cast<const char*>(std::memchr(when.s, ':', when.n));
    if (colon != nullptr) {
        // hh:mm: this year, or last year for a month still to come.
        e->hour = clamp16(leading_decimal(when.s, colon));
        e->minute = clamp16(leading_decimal(colon + 1, when.s + when.n));
        e->year = clamp16(cur_year - 1900 - (e->month > cur_month ? 1 : 0));
    } else {
        e->year = clamp16(leading_decimal(when.s, when.s + when.n) - 1900);
        e->hour = 0;
        e->minute = 0;
    }
    return true;
}

// A numeric IBM field: blanks, then digits, within columns [from, to].
int64_t ibm_field(const char* w, int from, int to) {
    const char* s = w + from;
    const char* end = w + to + 1;
    while (s < end && *s == ' ') ++s;
    return leading_decimal(s, end);
}

bool parse_ibm_line(const char* w, file_entry* e) {
    e->size = ibm_field(w, 0, 17);
    e->flags = std::memcmp(w + 29, "DIR", 3) == 0 ? entry_dir : entry_file;
    e->month = clamp16(ibm_field(w, 35, 36));
    e->day = clamp16(ibm_field(w, 38, 39));
    int16_t year = clamp16(ibm_field(w, 41, 42));
    // Two digits below 80 are this century's years; the count stays years since 1900.
    e->year = static_cast<int16_t>(year < 80 ? year + 100 : year);
    e->hour = clamp16(ibm_field(w, 46, 47));
    e->minute = clamp16(ibm_field(w, 49, 50));
    copy_text(e->rights, sizeof e->rights, e->flags == entry_dir ? "drw-rw-rw-" : "-rw-rw-rw-");
    const char* name = w + 53;
    size_t n = std::strlen(name);
    if (n > static_cast<size_t>(entry_name_max)) return false;
    copy_text(e->name, sizeof e->name, {name, n});
    return true;
}

} // namespace

size_t listing_line_count(const char* text) {
    return count_lines(text);
}

int32_t parse_listing(char* text, listing_style style, const char* path, year_month today,
                      file_entry* entries) {
    const bool is_unix = style == listing_style::unix_long;
    const size_t lines = count_lines(text);
    // ".." is not offered in the root: "/" on UNIX, a drive root such as "C:\" on OS/2.
    const size_t root_len = is_unix ? 1 : 3;
    const bool at_root = path != nullptr && std::strlen(path) == root_len;

    size_t kept = 0;
    char* p = text;
    while (kept < lines) {
        char* end = p + std::strcspn(p, line_ends);
        if (*end == '\0') break; // a last line without a line end is not parsed
        *end = '\0';
        size_t len = static_cast<size_t>(end - p);

        // A line longer than the work buffer would be parsed cut, and the name ends it: a cut
        // name could stand for another file, so such a line is left out.
        if (len > 1 && len <= work_size && p[0] != '\x1a') {
            // Parsed in place: the array is zero-filled, and a line left out is zeroed again.
            file_entry& e = entries[kept];
            copy_text(e.line, sizeof e.line, {p, len});
            bool ok;
            if (is_unix) {
                ok = parse_unix_line(p, len, &e, today.year, today.month);
            } else {
                char work[work_size + 1] = {};
                std::memcpy(work, p, len);
                ok = parse_ibm_line(work, &e);
            }
            if (ok && std::strcmp(e.name, ".") != 0 &&
                !(at_root && std::strcmp(e.name, "..") == 0)) {
                e.index = static_cast<int32_t>(kept);
                e.ext_offset = extension_offset(e.name);
                ++kept;
            } else {
                e = file_entry{};
            }
        }
        p = end + 1;
        p += std::strspn(p, line_ends);
        if (*p == '\0') break;
    }

    if (!is_unix) {
        // Some servers write the day first: a "month" above 12 shows the whole listing is so.
        bool swapped = false;
        for (size_t i = 0; i < kept; ++i)
            if (entries[i].month > 12) swapped = true;
        if (swapped)
            for (size_t i = 0; i < kept; ++i) {
                int16_t d = entries[i].day;
                entries[i].day = entries[i].month;
                entries[i].month = d;
            }
    }
    return static_cast<int32_t>(kept);
}
