// Draws the file panels in full-screen mode for the end-to-end test: the remote panel over
// a fixed UNIX listing (as if connected, with "now" fixed at March 2026 so that the parsed
// lines do not depend on the day of the run) and the local panel over the current
// directory, in the default colours.
//   panel_demo        the remote panel; Tab switches between the panels, q ends (status 0)
//   panel_demo FILE   the same two panels drawn on a 25x80 memory console, written to FILE:
//                     per panel its name, then each row's text (UTF-8), then each row's
//                     attributes (two hex digits a cell)
#include <cstdio>
#include <string>

#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "client/panels.h"
#include "client/session.h"
#include "config/options_load.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

char listing[] = "total 4\r\n"
                 "drwxr-xr-x   2 ftp      ftp           512 Jan  5 12:30 pub\r\n"
                 "-rw-r--r--   1 ftp      ftp       1234567 Mar  3  1995 readme.txt\r\n"
                 "-rw-r--r--   1 ftp      ftp    5368709120 Feb 28 17:45 big.iso\r\n"
                 "lrwxrwxrwx   1 ftp      ftp             7 Aug 31  2025 bin -> usr/bin\r\n"
                 "-rw-r--r--   1 ftp      ftp  107374182400 Feb 28 17:45 caf\xC3\xA9.img\r\n";

void draw() {
    draw_panel_frame();
    if (display_mode == mode_remote) {
        draw_remote_panel();
        draw_remote_status();
    } else {
        draw_local_status();
        draw_local_panel();
    }
    platform::console_flush();
}

void dump(std::FILE* out, const char* name) {
    std::fprintf(out, "%s\n", name);
    for (int r = 0; r < screen_rows; ++r) {
        std::string row;
        for (int c = 0; c < screen_cols; ++c)
            row += static_cast<char>(platform::screen_cell(r, c).ch);
        std::fputs(platform::edition_to_utf8(row).c_str(), out);
        std::fputc('\n', out);
    }
    for (int r = 0; r < screen_rows; ++r) {
        for (int c = 0; c < screen_cols; ++c)
            std::fprintf(out, "%02X", platform::screen_attr(r, c));
        std::fputc('\n', out);
    }
}

// Both panels' state; false when the listing does not parse.
bool set_up() {
    for (int i = 0; i < colour_count; ++i) options.colour_attrs[i] = default_colours[i];
    blank_cell = platform::Cell{' ', 0x07};
    show_cursor(0);

    listing_use_date(2026, 3);
    ParseUnixListing(listing, -1, "/pub/demo");
    remote_dir* dir = current_remote();
    if (dir == nullptr || dir->count != 5) return false;
    std::snprintf(dir->path, sizeof dir->path, "%s", "/pub/demo");
    dir->entries[2].flags |= entry_marked; // big.iso
    dir->cursor = 1;                       // readme.txt
    Connected = 1;
    std::snprintf(login_host, sizeof login_host, "%s", "demo.example.org");
    transfer_type_wanted = 1;
    dir_mode = 1;

    local_sort_mode = sort_by_name;
    local_sort_direction = 1;
    build_local_filelist(nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
        std::FILE* out = std::fopen(argv[1], "w");
        if (out == nullptr || !set_up()) return 1;
        for (int32_t mode : {mode_remote, mode_local}) {
            display_mode = mode;
            clear_screen(0x0720);
            draw();
            dump(out, mode == mode_remote ? "remote" : "local");
        }
        return std::fclose(out) == 0 ? 0 : 1;
    }

    platform::console_start_fullscreen();
    screen_size_from_console();
    if (!set_up()) {
        platform::console_end();
        std::fprintf(stderr, "panel_demo: the listing did not parse\n");
        return 1;
    }
    display_mode = mode_remote;
    clear_screen(0x0720);
    draw();
    for (;;) {
        key_code key = get_key();
        if (key == 'q') break;
        if (key == '\t') {
            display_mode = display_mode == mode_remote ? mode_local : mode_remote;
            draw();
        }
    }
    platform::console_end();
    return 0;
}
