#include "client/dir_cache.h"

#include <cstddef>
#include <cstring>

#include "client/listing_parse.h"
#include "toolkit/debuglog.h"
#include "toolkit/memory.h"

remote_dir* remote_dirs[remote_dir_slots];
int32_t remote_dir_count = 0;
int32_t current_remote_dir = 0;

namespace {

void release(remote_dir* rec) {
    if (rec == nullptr) return;
    DeAllocate(rec->entries);
    DeAllocate(rec);
}

// The record the parse fills: a new slot (the cache wraps after 256) or the current one.
// Its entry array is new, zero-filled, with room for lines + 1 entries.
remote_dir* take_slot(int slot, size_t lines, bool* is_new) {
    *is_new = slot == -1 || current_remote_dir < 0 || current_remote_dir >= remote_dir_slots;
    remote_dir* rec;
    if (*is_new) {
        if (remote_dir_count >= remote_dir_slots || remote_dir_count < 0) remote_dir_count = 0;
        // Only now, when its slot is reused, is an old record given back.
        release(remote_dirs[remote_dir_count]);
        rec = static_cast<remote_dir*>(Allocate(sizeof(remote_dir)));
        remote_dirs[remote_dir_count] = rec;
        current_remote_dir = remote_dir_count;
    } else {
        rec = remote_dirs[current_remote_dir];
        if (rec == nullptr) {
            rec = static_cast<remote_dir*>(Allocate(sizeof(remote_dir)));
            remote_dirs[current_remote_dir] = rec;
        }
        DeAllocate(rec->entries);
        rec->entries = nullptr;
    }
    rec->count = 0;
    rec->entries = static_cast<file_entry*>(AllocateBytes((lines + 1) * sizeof(file_entry)));
    return rec;
}

// Parses a listing of either style into the slot (see ParseUnixListing).
void parse_into_cache(char* text, int slot, const char* path, listing_style style) {
    const bool is_unix = style == listing_style::unix_long;
    if (is_unix) debug_log("[new unix parser] entered, dir_no = %d\n", slot);
    const size_t lines = listing_line_count(text);
    debug_log(is_unix ? "[unix parser] lines found %zu\n" : "[ibm parser] lines found %zu\n",
              lines);
    bool is_new;
    remote_dir* rec = take_slot(slot, lines, &is_new);
    rec->count = parse_listing(text, style, path, listing_today(), rec->entries);
    if (is_new) ++remote_dir_count;
    rec->cursor = 0;
    rec->top = 0;
    debug_log(is_unix ? "[unix parser finished]\n" : "[ibm parser finished]\n");
}

} // namespace

void ParseUnixListing(char* text, int slot, const char* path) {
    parse_into_cache(text, slot, path, listing_style::unix_long);
}

void ParseIbmListing(char* text, int slot, const char* path) {
    parse_into_cache(text, slot, path, listing_style::ibm_os2);
}

int find_remote_dir(const char* path) {
    if (path == nullptr) return -1;
    for (int i = 0; i < remote_dir_count && i < remote_dir_slots; ++i)
        if (remote_dirs[i] != nullptr && std::strcmp(remote_dirs[i]->path, path) == 0) return i;
    return -1;
}

remote_dir* current_remote() {
    if (current_remote_dir < 0 || current_remote_dir >= remote_dir_count ||
        current_remote_dir >= remote_dir_slots)
        return nullptr;
    return remote_dirs[current_remote_dir];
}

void reset_remote_dirs() {
    remote_dir_count = 0;
    current_remote_dir = 0;
}
