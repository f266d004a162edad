#include "client/screen_update.h"

#include <algorithm>

#include "client/control_view.h"
#include "client/dir_cache.h"
#include "client/history.h"
#include "client/localfiles.h"
#include "client/panels.h"
#include "client/session.h"
#include "client/status_screen.h"
#include "toolkit/screen.h"

void update_screen(uint32_t flags) {
    switch (display_mode.load()) {
    case mode_remote:
        if (flags & redraw_frame) draw_panel_frame();
        if (flags & redraw_list) {
            draw_remote_panel();
            draw_remote_status();
        }
        if (flags & redraw_status) draw_remote_status();
        break;
    case mode_control: draw_control_connection(); break;
    case mode_local:
        if (flags & redraw_frame) draw_panel_frame();
        draw_local_status();
        draw_local_panel();
        break;
    case mode_transfer: show_transfer_stats(); break;
    default: break;
    }
}

namespace {

// Moves top so that the cursor's row is among the page's rows.
void keep_on_page(int32_t& top, int32_t cursor, int rows) {
    top = std::max(std::min(top, cursor), std::max(0, cursor - rows + 1));
}

} // namespace

void redraw_current_view() {
    // The panel list has screen_rows - 4 rows.
    const int rows = std::max(1, screen_rows - 4);
    keep_on_page(local_top, local_cursor, rows);
    if (remote_dir* dir = current_remote()) keep_on_page(dir->top, dir->cursor, rows);
    // The status screen's redraws write its values only: the template comes first.
    if (display_mode == mode_transfer) init_transfer_stats();
    update_screen(redraw_all);
}

void show_view(int32_t mode) {
    display_mode = mode;
    if (mode == mode_control) cc_first_line = -1;
    update_screen(redraw_all);
}
