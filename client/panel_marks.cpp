#include "client/panel_marks.h"

#include <algorithm>

#include "client/screen_update.h"
#include "client/session.h"
#include "client/view.h"
#include "toolkit/entry.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

const file_entry* cursor_entry(const file_entry* entries, int32_t count, int32_t cursor) {
    if (entries == nullptr || cursor < 0 || cursor >= count) return nullptr;
    return &entries[cursor];
}

bool any_marked(const file_entry* entries, int32_t count) {
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
        if (entries[i].flags & entry_marked) return true;
    return false;
}

void mark_all_files(file_entry* entries, int32_t count) {
    for (int32_t i = 0; entries != nullptr && i < count; ++i)
        if (entries[i].flags & entry_file) entries[i].flags |= entry_marked;
}

void unmark_all(file_entry* entries, int32_t count) {
    for (int32_t i = 0; entries != nullptr && i < count; ++i) entries[i].flags &= ~entry_marked;
}

void select_and_step(file_entry* entries, int32_t count, int32_t& cursor, int32_t& top) {
    if (entries != nullptr && cursor >= 0 && cursor < count && (entries[cursor].flags & entry_file))
        entries[cursor].flags ^= entry_marked;
    cursor = std::max(0, std::min(cursor + 1, count - 1));
    top = std::max(top, std::min(top + 1, cursor + 5 - screen_rows));
}

bool ask_filter(char (&filter)[filter_size]) {
    filter[0] = '*';
    filter[1] = '\0';
    return prompt_line(_(" Enter filter : "), filter, sizeof filter, 0) != entry_esc;
}

void transfer_bell_and_pause() {
    if (options.transfer_bell) beep(2);
    if (options.transfer_pause) {
        // It waits for a key, so it follows the screen to its new bottom row after a resize.
        auto draw = [] {
            put_string(_("  Transfer completed; press any key to continue "), screen_rows - 1, 0);
        };
        draw();
        window_redraw redraw(draw);
        get_key();
    }
}

void view_cursor_file(file_viewer viewer) {
    // A view may show the control-connection view or the status screen while it reads.
    const int32_t mode = display_mode;
    switch (viewer) {
    case file_viewer::remote_internal: ViewRemoteFile(); break;
    case file_viewer::remote_external: view_remote_external(); break;
    case file_viewer::local_internal: view_local_internal(); break;
    case file_viewer::local_external: view_local_external(); break;
    }
    display_mode = mode;
    update_screen(redraw_all);
}
