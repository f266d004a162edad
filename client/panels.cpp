#include "client/panels.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "client/session.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/format.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/version.h"

namespace {

constexpr int status_row = 0;
constexpr int first_list_row = 2;

// Every write below is a clipped run (toolkit/screen.h), so a screen size that does not
// match the console never wraps a row into the next one.

// The info line: the text (a path, made of names) through the code page as the list shows
// names, over the whole row, padded with blanks, keeping the attributes on the row.
void info_line(int row, const char* text) {
    const std::string shown = platform::display_text(text);
    int len = static_cast<int>(
        strnlen(shown.c_str(), static_cast<size_t>(screen_cols > 0 ? screen_cols : 0)));
    put_text_run(row, 0, shown.c_str(), len);
    put_char_run(row, len, ' ', screen_cols - len);
}

// Copies src into text cut or padded to the line width: screen_cols, or less when text_size
// holds fewer characters.
void fit_line(const char* src, char* text, size_t text_size) {
    if (text_size == 0) return;
    size_t width = screen_cols > 0 ? static_cast<size_t>(screen_cols) : 0;
    if (width > text_size - 1) width = text_size - 1;
    size_t n = strnlen(src, width);
    std::memcpy(text, src, n);
    std::memset(text + n, ' ', width - n);
    text[width] = '\0';
}

void blank_line(uint8_t* colour, char* text, size_t text_size) {
    *colour = options.colour_attrs[clr_regular_file];
    fit_line("", text, text_size);
}

// The colour of a list line by cursor, marked and directory (a link or anything else that
// is not a directory counts as a file).
uint8_t entry_colour(const file_entry& e, bool cursor) {
    static const colour_index by_case[2][2][2] = {
        // not the cursor line: [marked][dir]
        {{clr_regular_file, clr_dir}, {clr_marked, clr_marked_dir}},
        // the cursor line
        {{clr_pointer, clr_pointer_dir}, {clr_pointer_marked, clr_pointer_marked_dir}},
    };
    bool marked = (e.flags & entry_marked) != 0;
    bool dir = (e.flags & entry_dir) != 0;
    return options.colour_attrs[by_case[cursor][marked][dir]];
}

// The entry that list line i shows, or null past either end of the list.
const file_entry* entry_at(const file_entry* entries, int32_t count, int32_t top, int i,
                           int64_t* index) {
    if (entries == nullptr) return nullptr;
    int64_t n = static_cast<int64_t>(top) + i;
    if (i < 0 || n < 0 || n >= count) return nullptr;
    *index = n;
    return &entries[n];
}

// The parsed form of a remote entry: rights, date, time of day when the date lies at most
// six months back (or ahead), else the year, size, and the name as the screens show it.
void parsed_line(const file_entry& e, char* out, size_t out_size) {
    const year_month today = listing_today();
    int months = (today.year - 1900) * 12 + today.month - (e.year * 12 + e.month);
    // The size field keeps its width; a negative size cannot come from a listing.
    uint64_t size = e.size > 0 ? static_cast<uint64_t>(e.size) : 0;
    char name[entry_name_max + 1];
    platform::display_text(e.name, strnlen(e.name, sizeof e.name), name, sizeof name);
    if (months <= 6)
        std::snprintf(out, out_size, "%10.10s %3s %2d %2d:%02d %s %s %.*s", e.rights,
                      month_name(e.month), e.day, e.hour, e.minute, format_number(size),
                      glyph_vertical_text, entry_shown_name, name);
    else
        std::snprintf(out, out_size, "%10.10s %3s %2d %4d  %s %s %.*s", e.rights,
                      month_name(e.month), e.day, e.year + 1900, format_number(size),
                      glyph_vertical_text, entry_shown_name, name);
}

// A listing may claim sizes near 2^63: their sum stays at the top instead of wrapping.
uint64_t add_saturated(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The list rows from the formatter, each over the whole width in the line's colour.
void draw_list(void (*format)(int, uint8_t*, char*, size_t)) {
    if (screen_cols <= 0) return;
    std::vector<char> text(static_cast<size_t>(screen_cols) + 1);
    for (int i = 0; i <= screen_rows - 5; ++i) {
        uint8_t colour = 0;
        format(i, &colour, text.data(), text.size());
        put_text_run_attr(first_list_row + i, 0, text.data(), screen_cols, colour);
    }
}

// The status line over entries[0..count): files (not directories), their size, the marked
// ones and theirs, and the wanted transfer type; written over row 0 keeping its colour.
// Every count and sum keeps its five places by the number-field rule.
void write_status(const file_entry* entries, int32_t count) {
    uint64_t files = 0, marked = 0;
    uint64_t bytes = 0, marked_bytes = 0;
    for (int32_t i = 0; entries != nullptr && i < count; ++i) {
        const file_entry& e = entries[i];
        if (e.flags & entry_dir) continue;
        uint64_t size = e.size > 0 ? static_cast<uint64_t>(e.size) : 0;
        ++files;
        bytes = add_saturated(bytes, size);
        if (e.flags & entry_marked) {
            ++marked;
            marked_bytes = add_saturated(marked_bytes, size);
        }
    }
    char fields[4][6];
    const uint64_t values[4] = {files, bytes / 1024, marked, marked_bytes / 1024};
    for (int i = 0; i < 4; ++i)
        format_number_field(fields[i], sizeof fields[i], values[i], 5, false,
                            i % 2 == 1 ? field_unit::kbytes : field_unit::count);
    char text[200];
    std::snprintf(text, sizeof text,
                  _(" Total %5s file(s), %5s KBytes   [%3s]   Marked %5s file(s), %5s KBytes"),
                  fields[0], fields[1], transfer_type_wanted == type_binary ? "BIN" : "ASC",
                  fields[2], fields[3]);
    put_text_run(status_row, 0, text, static_cast<int>(std::strlen(text)));
}

} // namespace

void draw_panel_frame() {
    const uint8_t attr =
        options.colour_attrs[display_mode.load() == mode_remote ? clr_status : clr_status_local];
    const int info_row = screen_rows - 1;
    const int lower_rule = screen_rows - 2;
    for (int row : {status_row, 1, lower_rule, info_row}) put_attr_run(row, 0, attr, screen_cols);
    // Rules first: on a screen too low for all four rows the status and info rows win.
    put_char_run(1, 0, glyph_horizontal, screen_cols);
    put_char_run(lower_rule, 0, glyph_horizontal, screen_cols);
    put_char_run(status_row, 0, ' ', screen_cols);
    put_char_run(info_row, 0, ' ', screen_cols);
}

void format_local_line(int i, uint8_t* colour, char* text, size_t text_size) {
    int64_t index = 0;
    const file_entry* e = entry_at(local_files, local_count, local_top, i, &index);
    if (e == nullptr) return blank_line(colour, text, text_size);
    *colour = entry_colour(*e, index == local_cursor);
    fit_line(e->line, text, text_size);
}

void format_remote_line(int i, uint8_t* colour, char* text, size_t text_size) {
    const remote_dir* dir = Connected.load() ? current_remote() : nullptr;
    int64_t index = 0;
    const file_entry* e = dir ? entry_at(dir->entries, dir->count, dir->top, i, &index) : nullptr;
    if (e == nullptr) return blank_line(colour, text, text_size);
    *colour = entry_colour(*e, index == dir->cursor);
    switch (dir_mode) {
    case dir_mode_raw: {
        char line[entry_line_max + 1];
        platform::display_text(e->line, strnlen(e->line, sizeof e->line), line, sizeof line);
        fit_line(line, text, text_size);
        break;
    }
    case dir_mode_parsed: {
        char line[256];
        parsed_line(*e, line, sizeof line);
        fit_line(line, text, text_size);
        break;
    }
    default: fit_line("", text, text_size); break; // the colour still shows cursor and marks
    }
}

void draw_local_panel() {
    draw_list(format_local_line);
    char info[local_dir_size + 2];
    std::snprintf(info, sizeof info, "/%s", local_dir);
    info_line(screen_rows - 1, info);
}

void draw_local_status() {
    write_status(local_files, local_count);
}

void draw_remote_panel() {
    const bool connected = Connected.load() != 0;
    if (connected) {
        draw_list(format_remote_line);
    } else {
        for (int row = first_list_row; row <= screen_rows - 3; ++row)
            put_cell_run(row, 0, blank_cell.ch, blank_cell.attr, screen_cols);
    }
    char info[login_host_size + remote_path_size + 8];
    if (connected) {
        const remote_dir* dir = current_remote();
        std::snprintf(info, sizeof info, " %s:%s", login_host, dir ? dir->path : "");
        debug_log("info IS connected\n");
    } else {
        std::snprintf(info, sizeof info, _(" ZELK%s Press Shift+F1 for general information"),
                      zelk_version);
        debug_log("info ISN'T connected\n");
    }
    info_line(screen_rows - 1, info);
}

void draw_remote_status() {
    const remote_dir* dir = Connected.load() ? current_remote() : nullptr;
    if (dir == nullptr) return write_status(nullptr, 0);
    write_status(dir->entries, dir->count);
}
