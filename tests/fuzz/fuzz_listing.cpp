// Both listing parsers over arbitrary text, then both sorts over what they kept: no input
// may crash, read or write outside a buffer, or leave the cache inconsistent.
#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/screen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
        listing_use_date(2024, 6);
        ready = true;
    }
    if (size < 1) return 0;
    // The first byte picks the parser, new slot or re-read, the path and the sort.
    const uint8_t how = data[0];
    const char* paths[] = {"/", "/pub", "C:\\", "C:\\OS2"};
    const char* path = paths[(how >> 2) & 3];
    int slot = (how & 2) && remote_dir_count > 0 ? current_remote_dir : -1;

    // Exactly the text and its NUL, so a read past it is caught.
    char* text = static_cast<char*>(std::malloc(size));
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = '\0';
    if (how & 1)
        ParseIbmListing(text, slot, path);
    else
        ParseUnixListing(text, slot, path);
    std::free(text);

    remote_dir* rec = current_remote();
    if (rec == nullptr || rec->count < 0) std::abort();
    for (int32_t i = 0; i < rec->count; ++i) {
        const file_entry& e = rec->entries[i];
        if (strnlen(e.name, sizeof e.name) == sizeof e.name) std::abort();
        if (strnlen(e.line, sizeof e.line) == sizeof e.line) std::abort();
        if (e.ext_offset < 0 || static_cast<size_t>(e.ext_offset) > std::strlen(e.name))
            std::abort();
        if (std::strcmp(e.name, ".") == 0) std::abort();
        int kinds = ((e.flags & entry_dir) != 0) + ((e.flags & entry_link) != 0) +
                    ((e.flags & entry_file) != 0);
        if (kinds != 1) std::abort();
    }
    if (rec->entries[rec->count].name[0] != '\0' || rec->entries[rec->count].flags != 0)
        std::abort();

    remote_sort_mode = (how >> 4) % 6; // 5 is a mode outside the named ones
    remote_sort_direction = (how & 0x80) ? -1 : 1;
    sort_remote_filelist();
    for (int32_t i = 1; i < rec->count; ++i)
        if (compare_dir_entries(rec->entries[i - 1], rec->entries[i], remote_sort_mode,
                                remote_sort_direction) > 0)
            std::abort();
    if (how == 0xFF) reset_remote_dirs();
    return 0;
}
