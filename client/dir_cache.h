// The cache of remote directories: every directory read since the last connection reset,
// each as last listed, the one the remote panel shows among them, and the parse of a
// fresh listing into it.
#pragma once

#include <cstdint>

#include "client/file_entry.h"

constexpr int remote_path_size = 512;

// One remote directory as last listed.
struct remote_dir {
    char path[remote_path_size]; // the PWD path, stored by the reader after the parse
    int32_t count;               // entries kept
    file_entry* entries;         // count + 1 entries, the last one zero (owned)
    int32_t cursor;              // cursor entry of the remote panel
    int32_t top;                 // first visible entry
};

constexpr int remote_dir_slots = 256;

// The cache: owned records (null until first used), slots in use, slot shown.
extern remote_dir* remote_dirs[remote_dir_slots];
extern int32_t remote_dir_count;
extern int32_t current_remote_dir;

// Parse a NUL-terminated UNIX long listing (modified in place: line ends become NULs) into
// the cache. slot -1 takes a new slot; any other value re-reads current_remote_dir. path is
// used only to decide whether ".." is listed; the caller stores it into the record after.
// On return current_remote_dir holds the entries, cursor 0 and top 0.
void ParseUnixListing(char* text, int slot, const char* path);
// The same for the fixed columns of the IBM OS/2 FTP server.
void ParseIbmListing(char* text, int slot, const char* path);

// The first slot below remote_dir_count whose path equals path exactly, or -1.
int find_remote_dir(const char* path);
// The record of current_remote_dir, or null when there is no current directory.
remote_dir* current_remote();
// Empties the cache at a connection reset. Records stay allocated until their slot is
// reused, since batch loops may still hold pointers into them.
void reset_remote_dirs();
