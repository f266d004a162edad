#include "client/status_screen.h"

#include <cstring>

#include "client/dataconn.h"
#include "client/file_entry.h"
#include "client/session.h"
#include "platform/codepage.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/format.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

transfer_counters transfer_stats;

namespace {

constexpr int template_rows = 25;
constexpr int template_cols = 80;
constexpr int bar_cells_max = 70;
constexpr int name_cells = 60;
constexpr uint32_t redraw_interval_ms = 500;

// Rows and columns of the live values.
constexpr int row_files_total = 2, row_files_done = 3, row_files_left = 4;
constexpr int row_all_total = 8, row_all_done = 9, row_all_left = 10, row_all_bar = 11;
constexpr int row_name = 13;
constexpr int row_cur_total = 15, row_cur_done = 16, row_cur_left = 17, row_cur_bar = 18;
constexpr int row_speed = 20;
constexpr int col_number = 1, col_time = 62, col_name = 18, col_speed = 18, col_mode = 57;

// The template's text rows (the edition's texts keep the columns of the live values); rows 0
// and 24 are rules, the rows not named here stay blank.
struct template_row {
    int row;
    const char* text;
};
const template_row template_text[] = {
    {2, _(" 000,000,000 Files to transfer          Transfer mode is XXXXXX")},
    {3, _(" 000,000,000 Files transferred")},
    {4, _(" 000,000,000 Files left")},
    {6, _(" Total transfer statistics")},
    {8, _(" 000,000,000 bytes to transfer          Transfer time (est).  000:00:00")},
    {9, _(" 000,000,000 bytes transferred          Time spent            000:00:00")},
    {10, _(" 000,000,000 bytes left                 Time left (est)       000:00:00")},
    {13, _(" Current file is")},
    {15, _(" 000,000,000 bytes to transfer          Transfer time (est).  000:00:00")},
    {16, _(" 000,000,000 bytes transferred          Time spent            000:00:00")},
    {17, _(" 000,000,000 bytes left                 Time left (est)       000:00:00")},
    {20, _(" Average speed is 000,000,000 B/s")},
    {22, _(" Press Q to abort transfer, S to skip current file")},
};

// What is left of total once done bytes are there: never below 0, since a file that grew
// after it was listed has nothing "left" that a negative count could describe.
uint64_t left_of(int64_t total, int64_t done) {
    return done >= total ? 0 : static_cast<uint64_t>(total - done);
}

// Cells of a bar of bar_cells_max for done of total, without overflow, at most full.
int bar_cells(int64_t done, int64_t total) {
    if (total <= 0 || done <= 0) return 0;
    if (done >= total) return bar_cells_max;
    auto cells =
        static_cast<unsigned __int128>(done) * bar_cells_max / static_cast<uint64_t>(total);
    return static_cast<int>(cells);
}

uint64_t positive(int64_t v) {
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

} // namespace

void init_transfer_stats() {
    const int n = screen_rows < template_rows ? screen_rows : template_rows;
    const uint8_t attr = options.colour_attrs[clr_transfer_status];
    clear_screen(static_cast<uint16_t>(attr << 8 | ' '));
    for (int row = 0; row < n; ++row) {
        if (row == 0 || row == template_rows - 1) {
            put_char_run(row, 0, glyph_horizontal, template_cols);
        } else if (row == row_all_bar || row == row_cur_bar) {
            put_char_run(row, 1, glyph_light_shade, bar_cells_max);
        } else {
            for (const template_row& t : template_text)
                if (t.row == row)
                    put_text_run(row, 0, t.text, static_cast<int>(std::strlen(t.text)));
        }
    }
    display_mode = mode_transfer;
    transfer_stats.last_update_ms = 0;
    debug_log("init transfer stats done\n");
}

void show_transfer_stats() {
    transfer_counters& s = transfer_stats;
    const uint32_t now = platform::ms_count();
    const uint32_t last = s.last_update_ms;
    if (last != 0 && now - last < redraw_interval_ms) return;

    const uint32_t cur_secs = (now - TransferStartMs.load()) / 1000;
    const uint32_t all_secs = (now - s.start_ms.load()) / 1000;
    const int64_t moved = BytesTransferred;
    const int64_t offset = s.current_offset;
    const int64_t current_size = s.current_size;
    const int64_t bytes_total = s.bytes_total;
    const int64_t bytes_done = s.bytes_done;
    const uint32_t files_done = s.files_done;
    const uint32_t files_total = s.files_total;
    const int64_t cur_done = moved + offset;
    const int64_t all_done = bytes_done + s.bytes_skipped + moved + offset;

    // While the first file moves only its own bytes over its own connection's time count;
    // from then on the whole operation's.
    uint64_t speed = 0;
    if (all_secs != 0) {
        if (files_done == 0)
            speed = cur_secs == 0 ? 0 : positive(moved) / cur_secs;
        else
            speed = positive(bytes_done + moved) / all_secs;
    }
    const uint64_t cur_left_bytes = left_of(current_size, cur_done);
    const uint64_t all_left_bytes = left_of(bytes_total, all_done);
    const uint64_t cur_left = speed == 0 ? 0 : cur_left_bytes / speed;
    const uint64_t all_left = speed == 0 ? 0 : all_left_bytes / speed;

    // The name field holds this name (as the panels show it) and nothing of a longer one
    // before it.
    const char* raw = s.current_name;
    char name[entry_name_max + 1];
    platform::display_text(raw, raw != nullptr ? strnlen(raw, entry_name_max) : 0, name,
                           sizeof name);
    const int k = static_cast<int>(strnlen(name, name_cells));
    put_text_run(row_name, col_name, name, k);
    put_char_run(row_name, col_name + k, ' ', name_cells - k);

    const char* mode = transfer_type_current == type_binary ? "BINARY" : "ASCII ";
    put_text_run(2, col_mode, mode, 6);

    put_char_run(row_all_bar, 1, glyph_full_block, bar_cells(all_done, bytes_total));
    put_char_run(row_cur_bar, 1, glyph_full_block, bar_cells(cur_done, current_size));

    put_number(files_total, row_files_total, col_number);
    put_number(files_done, row_files_done, col_number);
    put_number(files_done >= files_total ? 0 : files_total - files_done, row_files_left,
               col_number);
    put_number(positive(bytes_total), row_all_total, col_number);
    put_number(positive(bytes_done + moved), row_all_done, col_number);
    put_number(all_left_bytes, row_all_left, col_number);
    put_number(positive(current_size), row_cur_total, col_number);
    put_number(positive(moved), row_cur_done, col_number);
    put_number(cur_left_bytes, row_cur_left, col_number);
    put_number(speed, row_speed, col_speed);

    put_duration(all_secs + all_left, row_all_total, col_time);
    put_duration(all_secs, row_all_done, col_time);
    put_duration(all_left, row_all_left, col_time);
    put_duration(cur_secs + cur_left, row_cur_total, col_time);
    put_duration(cur_secs, row_cur_done, col_time);
    put_duration(cur_left, row_cur_left, col_time);

    s.average_speed = static_cast<int64_t>(speed);
    // 0 means "draw next time"; a clock that reads 0 just now must not mean that.
    s.last_update_ms = now == 0 ? 1 : now;
}
