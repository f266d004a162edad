#include "client/screen_update.h"

#include "client/control_view.h"
#include "client/history.h"
#include "client/panels.h"
#include "client/session.h"
#include "client/status_screen.h"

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

void show_view(int32_t mode) {
    display_mode = mode;
    if (mode == mode_control) cc_first_line = -1;
    update_screen(redraw_all);
}
