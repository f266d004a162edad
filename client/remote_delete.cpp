#include "client/remote_delete.h"

#include <string>

#include "client/control.h"
#include "client/dir_cache.h"
#include "client/names.h"
#include "client/panel_marks.h"
#include "client/screen_update.h"
#include "client/session.h"

void DeleteRemoteFile(const char* name) {
    if (!command_name_usable(name)) return;
    SendCommand(("DELE " + std::string(name)).c_str());
}

void DeleteCurrentFile() {
    const remote_dir* dir = current_remote();
    if (dir == nullptr) return;
    if (const file_entry* e = cursor_entry(dir->entries, dir->count, dir->cursor))
        DeleteRemoteFile(e->name);
}

void DeleteMarkedFiles() {
    update_screen(redraw_all);
    const remote_dir* dir = current_remote();
    if (dir == nullptr) return;
    // A lost connection resets the cache, but the record stays until its slot is reused,
    // which takes a listing: the walk may go on reading it, and stops.
    for (int32_t i = 0; i < dir->count && Connected; ++i)
        if (dir->entries[i].flags & entry_marked) DeleteRemoteFile(dir->entries[i].name);
}
