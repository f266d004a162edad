#include "client/localfiles.h"

#include "platform/codepage.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/format.h"
#include "toolkit/memory.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

file_entry* local_files = nullptr;
int32_t local_count = 0;
int32_t local_cursor = 0;
int32_t local_top = 0;
int32_t local_disk = 0;
char local_dir[local_dir_size];

namespace {

// At most this many directory entries are read; the rest are left out without a message.
constexpr size_t local_entry_limit = 10241;
// Every name the file system can hold (NAME_MAX) is listed whole.
constexpr size_t local_name_limit = entry_name_max;
// The vertical box-drawing character of the code page.
constexpr const char* bar = glyph_vertical_text;

int sign(int64_t a, int64_t b) {
    return (a > b) - (a < b);
}

int compare_bytes(const char* a, const char* b) {
    int r = std::strcmp(a, b); // compares as unsigned bytes
    return (r > 0) - (r < 0);
}

const char* extension_of(const file_entry& e) {
    size_t len = strnlen(e.name, sizeof e.name);
    if (e.ext_offset < 0 || static_cast<size_t>(e.ext_offset) > len) return e.name + len;
    return e.name + e.ext_offset;
}

// Date and time compared field by field from the year down.
int compare_times(const file_entry& a, const file_entry& b) {
    int t = 10000 * sign(a.year, b.year) + 1000 * sign(a.month, b.month) +
            100 * sign(a.day, b.day) + 10 * sign(a.hour, b.hour) + sign(a.minute, b.minute);
    return (t > 0) - (t < 0);
}

// What the comparator looks at in one entry, kept together: the sort reads these small
// records and the names packed in one block, not the big entries, which are moved only
// once, to their places at the end.
struct sort_key {
    // The first bytes of the name and of the extension, big-endian and zero after the
    // text's end: they order as the bytes do, and decide most comparisons alone.
    uint64_t name_head[2];
    uint64_t extension_head[1];
    uint32_t name;      // the name's offset in the packed names
    uint32_t extension; // the extension's offset there
    int64_t value;      // size mode: the size (0 for a directory); unsorted: the index
    int16_t when[5];    // year, month, day, hour, minute
    bool dir;
    bool name_ends;      // the name ends within its head
    bool extension_ends; // the extension ends within its head
    int32_t entry;       // where the entry stands now
};

// The head of the text at p in words of eight bytes: true when the text ends within it.
template <size_t words> bool head_of(const char* p, uint64_t (&head)[words]) {
    bool ends = false;
    for (size_t w = 0; w < words; ++w) {
        uint64_t h = 0;
        for (size_t i = 0; i < 8; ++i) {
            const auto b = static_cast<unsigned char>(ends ? '\0' : *p++);
            if (b == '\0') ends = true;
            h = (h << 8) | b;
        }
        head[w] = h;
    }
    return ends;
}

// The byte-wise order of two texts from their heads, and from what follows them only when
// the heads are the same and the texts go on (equal heads end at the same place or not at
// all).
template <size_t words>
int compare_from_heads(const uint64_t (&ha)[words], const uint64_t (&hb)[words], bool ends,
                       const char* a, const char* b) {
    for (size_t w = 0; w < words; ++w)
        if (ha[w] != hb[w]) return ha[w] < hb[w] ? -1 : 1;
    return ends ? 0 : compare_bytes(a + 8 * words, b + 8 * words);
}

struct key_order {
    const char* names; // the packed names
    int mode;
    int direction;

    int names_of(const sort_key& a, const sort_key& b) const {
        return compare_from_heads(a.name_head, b.name_head, a.name_ends, names + a.name,
                                  names + b.name);
    }
    int extensions_of(const sort_key& a, const sort_key& b) const {
        return compare_from_heads(a.extension_head, b.extension_head, a.extension_ends,
                                  names + a.extension, names + b.extension);
    }
    static int times_of(const sort_key& a, const sort_key& b) {
        for (int i = 0; i < 5; ++i)
            if (a.when[i] != b.when[i]) return a.when[i] < b.when[i] ? -1 : 1;
        return 0;
    }

    // compare_dir_entries over keys: the same order, its terms taken one after the other
    // (the weights of its sum only ever let the first term that is not 0 decide).
    int compare(const sort_key& a, const sort_key& b) const {
        if (mode == sort_unsorted) return sign(a.value, b.value);
        if (a.dir != b.dir) return a.dir ? -1 : 1;
        int first = 0;
        switch (mode) {
        case sort_by_name:
            first = names_of(a, b);
            if (first == 0) first = extensions_of(a, b);
            break;
        case sort_by_extension:
            first = extensions_of(a, b);
            if (first == 0) first = names_of(a, b);
            break;
        case sort_by_size:
            first = -sign(a.value, b.value);
            if (first == 0) first = names_of(a, b);
            break;
        case sort_by_time:
            first = times_of(a, b);
            if (first == 0) first = names_of(a, b);
            break;
        default: return 0; // only directories before files
        }
        return direction * first;
    }
    bool operator()(const sort_key& a, const sort_key& b) const { return compare(a, b) < 0; }
};

// The longest head, so that reading one never passes the packed names' end.
constexpr size_t head_bytes = 16;

// Sorts entries[0..count) in place by compare_dir_entries: the keys first (a listing that
// comes in order, as servers mostly send it, is only checked), then the entries moved once
// along the permutation's cycles.
void sort_entries(file_entry* entries, int32_t count, int mode, int direction) {
    if (entries == nullptr || count <= 1) return;
    const size_t n = static_cast<size_t>(count);
    std::vector<sort_key> keys(n);
    std::string names;
    names.reserve(n * 16 + head_bytes);
    for (size_t i = 0; i < n; ++i) {
        const file_entry& e = entries[i];
        sort_key& k = keys[i];
        k.entry = static_cast<int32_t>(i);
        k.dir = (e.flags & entry_dir) != 0;
        k.name = static_cast<uint32_t>(names.size());
        k.extension = static_cast<uint32_t>(k.name + (extension_of(e) - e.name));
        names.append(e.name, strnlen(e.name, sizeof e.name));
        names.push_back('\0');
        k.value = mode == sort_unsorted ? e.index : (k.dir ? 0 : e.size);
        const int16_t when[5] = {e.year, e.month, e.day, e.hour, e.minute};
        std::copy(when, when + 5, k.when);
    }
    names.append(head_bytes, '\0');
    const key_order order{names.data(), mode, direction};
    for (sort_key& k : keys) {
        k.name_ends = head_of(order.names + k.name, k.name_head);
        k.extension_ends = head_of(order.names + k.extension, k.extension_head);
    }
    if (std::is_sorted(keys.begin(), keys.end(), order)) return;
    std::sort(keys.begin(), keys.end(), order);
    // Position i must receive entries[keys[i].entry].
    std::vector<bool> done(n, false);
    for (size_t start = 0; start < n; ++start) {
        if (done[start] || keys[start].entry == static_cast<int32_t>(start)) {
            done[start] = true;
            continue;
        }
        file_entry held = entries[start];
        size_t i = start;
        while (true) {
            done[i] = true;
            const size_t from = static_cast<size_t>(keys[i].entry);
            if (from == start) {
                entries[i] = held;
                break;
            }
            entries[i] = entries[from];
            i = from;
        }
    }
}

void fill_local_entry(const platform::DirEntry& d, int32_t index, file_entry* e) {
    e->index = index;
    copy_text(e->name, sizeof e->name, d.name);
    e->ext_offset = extension_offset(e->name);
    std::memcpy(e->rights, d.is_dir ? "drw-rw-rw-" : "-rw-rw-rw-", 11);
    e->size = d.is_dir ? 0 : d.size;
    const platform::DateTime when = platform::local_date_time_of(d.mtime);
    e->day = static_cast<int16_t>(when.day);
    e->month = static_cast<int16_t>(when.month);
    e->year = static_cast<int16_t>(std::clamp(when.year - 1980, -32768, 32767));
    e->hour = static_cast<int16_t>(when.hour);
    e->minute = static_cast<int16_t>(when.minute);
    // The size column keeps its nine places by the number-field rule.
    char size[10];
    format_number_field(size, sizeof size, static_cast<uint64_t>(e->size), 9, false);
    // The line is what the panel shows: the name through the code page, cut as remote
    // names are; the entry keeps the name's own bytes.
    char shown[entry_name_max + 1];
    platform::display_text(e->name, strnlen(e->name, sizeof e->name), shown, sizeof shown);
    std::snprintf(e->line, sizeof e->line, " %s %s %2d %3s %4d %s %02d:%02d %s %.*s", size, bar,
                  e->day, month_name(e->month), e->year + 1980, bar, e->hour, e->minute, bar,
                  entry_shown_name, shown);
    // Directories show no size.
    if (d.is_dir) std::memset(e->line, ' ', 11);
    e->flags = d.is_dir ? entry_dir : (d.is_regular ? entry_file : entry_file | entry_special);
}

} // namespace

void build_local_filelist(const char* prev) {
    local_disk = platform::current_drive();
    copy_text(local_dir, sizeof local_dir, platform::current_dir());

    std::vector<platform::DirEntry> found;
    platform::list_directory(".", found); // an unreadable directory gives an empty list
    if (found.size() > local_entry_limit) found.resize(local_entry_limit);

    file_entry* list =
        static_cast<file_entry*>(AllocateBytes((found.size() + 1) * sizeof(file_entry)));
    int32_t kept = 0;
    for (const platform::DirEntry& d : found) {
        if (d.name == ".") continue;
        if (d.name == ".." && local_dir[0] == '\0') continue;
        if (d.name.empty() || d.name.size() > local_name_limit) continue;
        fill_local_entry(d, kept, &list[kept]);
        ++kept;
    }
    DeAllocate(local_files);
    local_files = list;
    local_count = kept;
    local_cursor = 0;

    debug_log("going to sort local files; mode = %d, direction = %d\n", local_sort_mode,
              local_sort_direction);
    sort_local_filelist();

    size_t dir_len = std::strlen(local_dir);
    if (prev != nullptr && std::strncmp(prev, local_dir, dir_len) == 0 &&
        std::strlen(prev) >= dir_len) {
        debug_log("build_local_filelist : current [%s], prev [%s]\n", local_dir, prev);
        const char* p = prev + dir_len;
        if (*p == '/') ++p;
        debug_log("p = %s\n", p);
        for (int32_t i = 0; i < local_count; ++i) {
            debug_log("comparing [%s] and [%s]\n", local_files[i].name, p);
            if (equal_nocase(local_files[i].name, p)) {
                local_cursor = i;
                break;
            }
        }
    }
    // A cursor beyond the first page is shown on the last list row.
    local_top = std::max(0, local_cursor + 5 - screen_rows);
}

void sort_local_filelist() {
    if (local_count <= 0 || local_files == nullptr) return;
    sort_entries(local_files, local_count, local_sort_mode, local_sort_direction);
    local_top = 0;
    local_cursor = 0;
}

void sort_remote_filelist() {
    remote_dir* rec = current_remote();
    if (rec == nullptr || rec->count <= 0 || rec->entries == nullptr) return;
    sort_entries(rec->entries, rec->count, remote_sort_mode, remote_sort_direction);
    rec->cursor = 0;
    rec->top = 0;
}

int compare_dir_entries(const file_entry& a, const file_entry& b, int mode, int direction) {
    if (mode == sort_unsorted) return sign(a.index, b.index);
    bool a_dir = (a.flags & entry_dir) != 0;
    bool b_dir = (b.flags & entry_dir) != 0;
    int d = a_dir == b_dir ? 0 : (a_dir ? 1 : -1);

    int wn = 0, we = 0, ws = 0, wt = 0;
    switch (mode) {
    case sort_by_name: wn = 100, we = 10; break;
    case sort_by_extension: wn = 10, we = 100; break;
    case sort_by_size: wn = 10, ws = -100; break;
    case sort_by_time: wn = 10, wt = 100; break;
    default: break; // only directories before files
    }
    int sum = 0;
    if (wn != 0) sum += wn * compare_bytes(a.name, b.name);
    if (we != 0) sum += we * compare_bytes(extension_of(a), extension_of(b));
    if (ws != 0) sum += ws * sign(a_dir ? 0 : a.size, b_dir ? 0 : b.size);
    if (wt != 0) sum += wt * compare_times(a, b);
    return -1000 * d + direction * sum;
}

int wildcard_match(const char* pattern, const char* text) {
    if (std::strcmp(pattern, "*") == 0) return 1;
    // '*' is one character followed by any run of characters; with that, the walk only
    // ever goes back to the latest '*', which keeps it to pattern x text steps.
    constexpr int any_one = 256;
    constexpr int any_run = 257;
    std::vector<int> tok;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '*' && p > pattern && p[-1] == '*' && p[1] == '\0') {
            // The last '*' of a pattern ending in "**": the '*' before it tries the rest,
            // the pattern "*", against every remainder, and "*" alone matches even the empty
            // one; so this '*' may match nothing.
            tok.push_back(any_run);
        } else if (*p == '*') {
            tok.push_back(any_one);
            tok.push_back(any_run);
        } else if (*p == '?') {
            tok.push_back(any_one);
        } else {
            tok.push_back(static_cast<unsigned char>(*p));
        }
    }
    const size_t np = tok.size();
    const size_t nt = std::strlen(text);
    size_t p = 0, t = 0;
    size_t star = np; // none yet
    size_t star_text = 0;
    while (t < nt) {
        if (p < np && (tok[p] == any_one || tok[p] == static_cast<unsigned char>(text[t]))) {
            ++p;
            ++t;
        } else if (p < np && tok[p] == any_run) {
            star = p++;
            star_text = t;
        } else if (star != np) {
            p = star + 1;
            t = ++star_text;
        } else {
            return 0;
        }
    }
    while (p < np && tok[p] == any_run) ++p;
    return p == np ? 1 : 0;
}

int match_filter(const char* pattern, const char* name) {
    return wildcard_match(pattern, name);
}

void select_by_filter(file_entry* entries, int32_t count, const char* pattern) {
    if (entries == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        if ((entries[i].flags & entry_file) && match_filter(pattern, entries[i].name))
            entries[i].flags |= entry_marked;
}

void deselect_by_filter(file_entry* entries, int32_t count, const char* pattern) {
    if (entries == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        if ((entries[i].flags & entry_marked) && match_filter(pattern, entries[i].name))
            entries[i].flags &= ~entry_marked;
}
