#include "client/panel_remote.h"

#include "client/dir_cache.h"
#include "client/localfiles.h"
#include "client/popup.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/screen.h"
#include "toolkit/viewer.h"

namespace {

// Moves the cursor of the current remote directory by a movement key; 1 (the action is
// the panel's) also when there is nothing to move.
int move_remote_cursor(key_code key) {
    remote_dir* dir = current_remote();
    if (dir == nullptr) return 1;
    int top = dir->top, cursor = dir->cursor;
    list_navigate(key, top, cursor, dir->count, screen_rows - 5);
    dir->top = top;
    dir->cursor = cursor;
    update_screen(redraw_list);
    return 1;
}

// A directory change of the remote panel: the popup, CWD and the new directory, redraw.
int change_remote(const char* popup, const char* path) {
    popup_message("%s", popup);
    ChangeRemoteDirectory(path);
    update_screen(redraw_list | redraw_status);
    return 1;
}

} // namespace

// Marking, sorting, transfers, views, deletes, mkdir and entering the directory under the
// cursor come with the panel's actions; until then their keys are taken and do nothing (a
// sort key only records the new sort for later listings).
int do_key_remote(key_code key) {
    const key_action act = key_action_of(key);
    switch (act) {
    case action::switch_to_cc: show_view(mode_control); return 1;
    case action::switch_local_remote: show_view(mode_local); return 1;
    case action::sort_name: remote_sort_mode = sort_by_name; return 1;
    case action::sort_ext: remote_sort_mode = sort_by_extension; return 1;
    case action::sort_time: remote_sort_mode = sort_by_time; return 1;
    case action::sort_size: remote_sort_mode = sort_by_size; return 1;
    case action::sort_unsort: remote_sort_mode = sort_unsorted; return 1;
    case action::sort_reverse: remote_sort_direction = -remote_sort_direction; return 1;
    case action::context_help: show_help(help_remote_panel); return 1;
    default: break;
    }

    switch (act) {
    case action::download:
    case action::view_int:
    case action::view_ext:
    case action::delete_files:
    case action::mkdir:
    case action::reread:
    case action::enter_directory:
    case action::confirm:
    case action::go_root:
    case action::go_up:
    case action::select_all:
    case action::deselect_all:
    case action::select:
    case action::select_by_filter:
    case action::deselect_by_filter:
    case action::cursor_up:
    case action::cursor_down:
    case action::page_up:
    case action::page_down:
    case action::cursor_home:
    case action::cursor_end: break;
    default: return 0;
    }
    if (!Connected) return 1; // the remote panel's own actions need a site

    switch (act) {
    case action::reread:
        ReadRemoteDirectory(read_fresh);
        update_screen(redraw_list | redraw_status);
        return 1;
    case action::go_root: return change_remote(_("   Going to root dir on remote...   "), "/");
    case action::go_up: return change_remote(_("   Going to upper dir on remote...   "), "..");
    case action::cursor_up:
    case action::cursor_down:
    case action::page_up:
    case action::page_down:
    case action::cursor_home:
    case action::cursor_end: return move_remote_cursor(key);
    default: return 1;
    }
}
