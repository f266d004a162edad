#include "client/listing.h"

#include "client/screen_update.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/text.h"

#include <cstddef>
#include <cstring>
#include <limits>

remote_dir* remote_dirs[remote_dir_slots];
int32_t remote_dir_count = 0;
int32_t current_remote_dir = 0;

namespace {

bool fixed_date = false;
int fixed_year = 0;
int fixed_month = 0;

// The longest line parsed. An IBM line is parsed in a zero-padded copy of this size, so
// that its fixed columns can be read past a short line's end.
constexpr size_t work_size = 1024;

void today(int* year, int* month) {
    if (fixed_date) {
        *year = fixed_year;
        *month = fixed_month;
        return;
    }
    platform::DateTime now = platform::local_date_time();
    *year = now.year;
    *month = now.month;
}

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

void release(remote_dir* rec) {
    if (rec == nullptr) return;
    DeAllocate(rec->entries);
    DeAllocate(rec);
}

// The record the parse fills: a new slot (the cache wraps after 256) or the current one.
// Its entry array is new, zero-filled, with room for lines + 1 entries.
remote_dir* take_slot(int slot, size_t lines, bool* is_new) {
    *is_new = slot == -1 || current_remote_dir < 0 || current_remote_dir >= remote_dir_slots;
    remote_dir* rec;
    if (*is_new) {
        if (remote_dir_count >= remote_dir_slots || remote_dir_count < 0) remote_dir_count = 0;
        // Only now, when its slot is reused, is an old record given back.
        release(remote_dirs[remote_dir_count]);
        rec = static_cast<remote_dir*>(Allocate(sizeof(remote_dir)));
        remote_dirs[remote_dir_count] = rec;
        current_remote_dir = remote_dir_count;
    } else {
        rec = remote_dirs[current_remote_dir];
        if (rec == nullptr) {
            rec = static_cast<remote_dir*>(Allocate(sizeof(remote_dir)));
            remote_dirs[current_remote_dir] = rec;
        }
        DeAllocate(rec->entries);
        rec->entries = nullptr;
    }
    rec->count = 0;
    rec->entries = static_cast<file_entry*>(AllocateBytes((lines + 1) * sizeof(file_entry)));
    return rec;
}

enum class listing_kind { unix_style, ibm_style };

void parse_listing(char* text, int slot, const char* path, listing_kind kind) {
    const bool is_unix = kind == listing_kind::unix_style;
    popup_message(is_unix ? _("   Parsing UNIX-type directory listing...   ")
                          : _("   Parsing IBM OS/2 FTPD directory listing...   "));
    if (is_unix) debug_log("[new unix parser] entered, dir_no = %d\n", slot);
    int cur_year, cur_month;
    today(&cur_year, &cur_month);

    size_t lines = count_lines(text);
    debug_log(is_unix ? "[unix parser] lines found %zu\n" : "[ibm parser] lines found %zu\n",
              lines);

    bool is_new;
    remote_dir* rec = take_slot(slot, lines, &is_new);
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
            file_entry& e = rec->entries[kept];
            copy_text(e.line, sizeof e.line, {p, len});
            bool ok;
            if (is_unix) {
                ok = parse_unix_line(p, len, &e, cur_year, cur_month);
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
            if (rec->entries[i].month > 12) swapped = true;
        if (swapped)
            for (size_t i = 0; i < kept; ++i) {
                int16_t d = rec->entries[i].day;
                rec->entries[i].day = rec->entries[i].month;
                rec->entries[i].month = d;
            }
    }

    rec->count = static_cast<int32_t>(kept);
    if (is_new) ++remote_dir_count;
    rec->cursor = 0;
    rec->top = 0;
    debug_log(is_unix ? "[unix parser finished]\n" : "[ibm parser finished]\n");
}

} // namespace

void ParseUnixListing(char* text, int slot, const char* path) {
    parse_listing(text, slot, path, listing_kind::unix_style);
}

void ParseIbmListing(char* text, int slot, const char* path) {
    parse_listing(text, slot, path, listing_kind::ibm_style);
}

int find_remote_dir(const char* path) {
    if (path == nullptr) return -1;
    for (int i = 0; i < remote_dir_count && i < remote_dir_slots; ++i)
        if (remote_dirs[i] != nullptr && std::strcmp(remote_dirs[i]->path, path) == 0) return i;
    return -1;
}

remote_dir* current_remote() {
    if (current_remote_dir < 0 || current_remote_dir >= remote_dir_count ||
        current_remote_dir >= remote_dir_slots)
        return nullptr;
    return remote_dirs[current_remote_dir];
}

void reset_remote_dirs() {
    remote_dir_count = 0;
    current_remote_dir = 0;
}

void listing_use_date(int year, int month) {
    fixed_date = true;
    fixed_year = year;
    fixed_month = month;
}

void listing_use_clock() {
    fixed_date = false;
}

int32_t extension_offset(const char* name) {
    const char* dot = std::strrchr(name, '.');
    size_t len = std::strlen(name);
    if (dot == nullptr || dot == name) return static_cast<int32_t>(len);
    return static_cast<int32_t>(dot - name + 1);
}
