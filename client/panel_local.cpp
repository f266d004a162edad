#include "client/panel_local.h"

#include "client/localfiles.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/transfer_upload.h"
#include "client/view.h"
#include "config/keydefs.h"
#include "toolkit/dialog.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/viewer.h"

namespace {

bool cursor_on_file() {
    return local_files != nullptr && local_cursor >= 0 && local_cursor < local_count &&
           (local_files[local_cursor].flags & entry_file) != 0 &&
           (local_files[local_cursor].flags & entry_special) == 0;
}

bool has_marks() {
    for (int32_t i = 0; i < local_count; ++i)
        if ((local_files[i].flags & entry_marked) != 0) return true;
    return false;
}

int upload() {
    if (!Connected) return 1;
    const bool marks = has_marks();
    if (message_box(box_yes_no, "%s", _("    Transfer file(s) TO remote ?    ")) != 1) return 1;
    int result;
    if (marks)
        result = PutMarkedFiles();
    else if (cursor_on_file())
        result = PutCurrentFile();
    else
        return 1;
    // No bell and no "completed" for an upload that did not go through.
    if (options.transfer_bell != 0 && result == 0) beep(2);
    if (options.transfer_pause != 0 && result == 0) {
        put_string(_("  Transfer completed; press any key to continue "), screen_rows - 1, 0);
        get_key();
    }
    display_mode = mode_local;
    update_screen(redraw_all);
    return 1;
}

int view(int (*how)()) {
    if (!cursor_on_file()) return 1;
    const int32_t mode = display_mode;
    how();
    display_mode = mode;
    update_screen(redraw_all);
    return 1;
}

} // namespace

int do_key_local(key_code key) {
    switch (key_action_of(key)) {
    case action::switch_to_cc: show_view(mode_control); return 1;
    case action::switch_local_remote: show_view(mode_remote); return 1;
    case action::context_help: show_help(help_local_panel); return 1;
    case action::upload: return upload();
    case action::view_int: return view(view_local_internal);
    case action::view_ext: return view(view_local_external);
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
