#include "client/panel_local.h"

#include <string>

#include "client/localfiles.h"
#include "client/names.h"
#include "client/panel_marks.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "client/transfer_upload.h"
#include "config/keydefs.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/drive.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"
#include "toolkit/viewer.h"

namespace {

// What list actions redraw: the list and the status line.
constexpr uint32_t redraw_list_status = redraw_list | redraw_status;

const file_entry* local_cursor_entry() {
    return cursor_entry(local_files, local_count, local_cursor);
}

bool is_file(const file_entry* e) {
    return e != nullptr && (e->flags & entry_file) != 0;
}

// Only regular files are read or sent: a device or a pipe would never end.
bool is_regular_file(const file_entry* e) {
    return is_file(e) && (e->flags & entry_special) == 0;
}

void reread_local(const char* prev, uint32_t flags) {
    build_local_filelist(prev);
    update_screen(flags);
}

int resort_local() {
    sort_local_filelist();
    update_screen(redraw_all);
    return 1;
}

// The cursor file, or every marked one, uploaded; the bell and the pause follow when the
// upload went through (a batch: when any file did), never after a failed or skipped one,
// which would read as done. Neither list is read again.
void upload() {
    if (!Connected) return;
    const bool marks = any_marked(local_files, local_count);
    if (message_box(box_yes_no, _("    Transfer file(s) TO remote ?    ")) != 1) return;
    int result = -1;
    if (marks)
        result = PutMarkedFiles();
    else if (is_regular_file(local_cursor_entry()))
        result = PutCurrentFile();
    else
        return;
    if (result == 0) transfer_bell_and_pause();
    display_mode = mode_local;
    update_screen(redraw_all);
}

void delete_one(const char* name) {
    platform::delete_file(name); // a failure shows in the list read after
    debug_log("deleted %s\n", name);
}

void delete_files() {
    if (message_box(box_warn | box_yes_no, _("    Delete file(s) ?    ")) != 1) return;
    if (any_marked(local_files, local_count)) {
        for (int32_t i = 0; i < local_count; ++i)
            if (local_files[i].flags & entry_marked) delete_one(local_files[i].name);
    } else if (is_file(local_cursor_entry())) {
        delete_one(local_cursor_entry()->name);
    } else {
        return;
    }
    reread_local(nullptr, redraw_all);
}

// The new directory is made in the current one; the cursor lands on it.
void make_directory() {
    char name[entry_name_max + 1] = "";
    if (prompt_line(_(" Enter name of the directory to be created : "), name, sizeof name, 0) ==
        entry_esc)
        name[0] = '\0';
    // Only a name of this directory: "a/b" or ".." would make it elsewhere, or nowhere.
    if (name[0] != '\0' && !local_name_usable(name)) name[0] = '\0';
    if (name[0] != '\0') platform::make_dir(name); // a failure shows in the list read after
    std::string prev = std::string(local_dir) + name;
    reread_local(prev.c_str(), redraw_all);
}

// Enters a directory or goes up; the cursor lands on the directory left, when it shows.
void change_local(const char* path) {
    std::string prev = local_dir;
    platform::set_current_dir(path); // a failure leaves the directory as it was
    reread_local(prev.c_str(), redraw_all);
}

void mark(key_action act) {
    char filter[filter_size];
    uint32_t flags = redraw_list_status;
    switch (act) {
    case action::select_all: mark_all_files(local_files, local_count); break;
    case action::deselect_all: unmark_all(local_files, local_count); break;
    case action::select:
        select_and_step(local_files, local_count, local_cursor, local_top);
        flags = redraw_all;
        break;
    case action::select_by_filter:
        if (!ask_filter(filter)) return;
        select_by_filter(local_files, local_count, filter);
        break;
    case action::deselect_by_filter:
        if (!ask_filter(filter)) return;
        deselect_by_filter(local_files, local_count, filter);
        break;
    default: return;
    }
    update_screen(flags);
}

} // namespace

int do_key_local(key_code key) {
    const key_action act = key_action_of(key);
    switch (act) {
    case action::switch_to_cc: show_view(mode_control); return 1;
    case action::switch_local_remote: show_view(mode_remote); return 1;
    case action::upload: upload(); return 1;
    case action::view_int:
        if (is_regular_file(local_cursor_entry())) view_cursor_file(file_viewer::local_internal);
        return 1;
    case action::view_ext:
        if (is_regular_file(local_cursor_entry())) view_cursor_file(file_viewer::local_external);
        return 1;
    case action::delete_files: delete_files(); return 1;
    case action::mkdir: make_directory(); return 1;
    case action::sort_name: local_sort_mode = sort_by_name; return resort_local();
    case action::sort_ext: local_sort_mode = sort_by_extension; return resort_local();
    case action::sort_time: local_sort_mode = sort_by_time; return resort_local();
    case action::sort_size: local_sort_mode = sort_by_size; return resort_local();
    case action::sort_unsort: local_sort_mode = sort_unsorted; return resort_local();
    case action::sort_reverse: local_sort_direction = -local_sort_direction; return resort_local();
    case action::reread: reread_local(nullptr, redraw_list_status); return 1;
    case action::enter_directory:
    case action::confirm: {
        const file_entry* e = local_cursor_entry();
        if (e != nullptr && (e->flags & entry_dir)) {
            // A copy: the list the entry lives in is rebuilt.
            char name[entry_name_max + 1];
            copy_text(name, sizeof name, e->name);
            change_local(name);
        }
        return 1;
    }
    case action::go_root:
        platform::set_current_dir("/");
        reread_local(nullptr, redraw_list_status);
        return 1;
    case action::go_up: change_local(".."); return 1;
    case action::change_local_drive:
        choose_drive();
        reread_local(nullptr, redraw_all);
        return 1;
    case action::select_all:
    case action::deselect_all:
    case action::select:
    case action::select_by_filter:
    case action::deselect_by_filter: mark(act); return 1;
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
        update_screen(redraw_list_status);
        return 1;
    }
    default: return 0;
    }
}
