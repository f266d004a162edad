#include "client/panel_remote.h"

#include <string>

#include "client/control.h"
#include "client/dir_cache.h"
#include "client/localfiles.h"
#include "client/panel_marks.h"
#include "client/popup.h"
#include "client/remote_delete.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/transfer_download.h"
#include "config/keydefs.h"
#include "toolkit/dialog.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/viewer.h"

namespace {

// What list actions redraw: the list and the status line.
constexpr uint32_t redraw_list_status = redraw_list | redraw_status;

// The entry under the cursor of the current remote directory, or null.
const file_entry* remote_cursor_entry() {
    const remote_dir* dir = current_remote();
    return dir != nullptr ? cursor_entry(dir->entries, dir->count, dir->cursor) : nullptr;
}

bool is_file(const file_entry* e) {
    return e != nullptr && (e->flags & entry_file) != 0;
}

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
    update_screen(redraw_list_status);
    return 1;
}

// The new sort applies to every later listing; the directory shown is sorted now.
int resort_remote() {
    if (current_remote() == nullptr) return 1;
    sort_remote_filelist();
    update_screen(redraw_all);
    return 1;
}

// The cursor file, or every marked one, downloaded; then the bell and pause rules and the
// local list read again, so that the new files show there.
void download() {
    const remote_dir* dir = current_remote();
    const bool marks = dir != nullptr && any_marked(dir->entries, dir->count);
    if (message_box(box_yes_no, _("    Transfer file(s) FROM remote ?    ")) != 1) return;
    int result;
    if (marks)
        result = GetMarkedFiles();
    else if (is_file(remote_cursor_entry()))
        result = GetCurrentFile();
    else
        return;
    // A single file skipped or failed rings no bell; a batch always does.
    if (result == 0) transfer_bell_and_pause();
    display_mode = mode_local;
    build_local_filelist(nullptr);
    display_mode = mode_remote;
    update_screen(redraw_all);
}

void delete_files() {
    if (message_box(box_warn | box_yes_no, _("    Delete file(s) ?    ")) != 1) return;
    const remote_dir* dir = current_remote();
    if (dir != nullptr && any_marked(dir->entries, dir->count))
        DeleteMarkedFiles();
    else if (is_file(remote_cursor_entry()))
        DeleteCurrentFile();
    else
        return;
    ReadRemoteDirectory(read_fresh);
    display_mode = mode_remote;
    update_screen(redraw_all);
}

void make_directory() {
    char name[entry_name_max + 1] = "";
    if (prompt_line(_(" Enter name of the directory to be created : "), name, sizeof name, 0) !=
            entry_esc &&
        name[0] != '\0') {
        popup_message(_("   Creating directory on remote...   "));
        SendCommand(("MKD " + std::string(name)).c_str());
    }
    // Read again even after Esc: the panel shows what the server holds now.
    ReadRemoteDirectory(read_fresh);
    update_screen(redraw_all);
}

void enter_directory() {
    const file_entry* e = remote_cursor_entry();
    if (e == nullptr || (e->flags & (entry_dir | entry_link)) == 0) return;
    // A copy: the change reads listings into the cache, which may reuse the entry's record.
    char name[entry_name_max + 1];
    copy_text(name, sizeof name, e->name);
    change_remote(_("   Changing directory on remote...   "), name);
}

// The marking actions on the current directory; the list and status line are redrawn.
void mark(key_action act) {
    remote_dir* dir = current_remote();
    if (dir == nullptr) return;
    char filter[filter_size];
    switch (act) {
    case action::select_all: mark_all_files(dir->entries, dir->count); break;
    case action::deselect_all: unmark_all(dir->entries, dir->count); break;
    case action::select: select_and_step(dir->entries, dir->count, dir->cursor, dir->top); break;
    case action::select_by_filter:
        if (!ask_filter(filter)) return;
        select_by_filter(dir->entries, dir->count, filter);
        break;
    case action::deselect_by_filter:
        if (!ask_filter(filter)) return;
        deselect_by_filter(dir->entries, dir->count, filter);
        break;
    default: return;
    }
    update_screen(redraw_list_status);
}

} // namespace

int do_key_remote(key_code key) {
    const key_action act = key_action_of(key);
    // The view switches, the sorts and help work without a site.
    switch (act) {
    case action::switch_to_cc: show_view(mode_control); return 1;
    case action::switch_local_remote: show_view(mode_local); return 1;
    case action::sort_name: remote_sort_mode = sort_by_name; return resort_remote();
    case action::sort_ext: remote_sort_mode = sort_by_extension; return resort_remote();
    case action::sort_time: remote_sort_mode = sort_by_time; return resort_remote();
    case action::sort_size: remote_sort_mode = sort_by_size; return resort_remote();
    case action::sort_unsort: remote_sort_mode = sort_unsorted; return resort_remote();
    case action::sort_reverse:
        remote_sort_direction = -remote_sort_direction;
        return resort_remote();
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
    case action::download: download(); return 1;
    case action::view_int:
        if (is_file(remote_cursor_entry())) view_cursor_file(file_viewer::remote_internal);
        return 1;
    case action::view_ext:
        if (is_file(remote_cursor_entry())) view_cursor_file(file_viewer::remote_external);
        return 1;
    case action::delete_files: delete_files(); return 1;
    case action::mkdir: make_directory(); return 1;
    case action::reread:
        ReadRemoteDirectory(read_fresh);
        update_screen(redraw_list_status);
        return 1;
    case action::enter_directory:
    case action::confirm: enter_directory(); return 1;
    case action::go_root: return change_remote(_("   Going to root dir on remote...   "), "/");
    case action::go_up: return change_remote(_("   Going to upper dir on remote...   "), "..");
    case action::cursor_up:
    case action::cursor_down:
    case action::page_up:
    case action::page_down:
    case action::cursor_home:
    case action::cursor_end: return move_remote_cursor(key);
    default: mark(act); return 1;
    }
}
