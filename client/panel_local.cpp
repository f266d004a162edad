#include "client/panel_local.h"

#include "client/localfiles.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "toolkit/help.h"
#include "toolkit/screen.h"
#include "toolkit/viewer.h"

int do_key_local(key_code key) {
    switch (key_action_of(key)) {
    case action::switch_to_cc: show_view(mode_control); return 1;
    case action::switch_local_remote: show_view(mode_remote); return 1;
    case action::context_help: show_help(help_local_panel); return 1;
    case action::cursor_up:
    case action::cursor_down:
    case action::page_up:
    case action::page_down:
    case action::cursor_home:
    case action::cursor_end: {
        int top = local_top, cursor = local_cursor;
        list_navigate(key, top, cursor, local_count, screen_rows - 5);
        local_top = top;
        local_cursor = cursor;
        update_screen(redraw_list | redraw_status);
        return 1;
    }
    default: return 0;
    }
}
