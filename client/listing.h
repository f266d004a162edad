// Listed files and remote directories: the records the panels, the sort, the transfers and
// the bookmarks read, the two listing parsers that fill them, and the cache of every remote
// directory read since the last connection reset.
#pragma once

#include <cstdint>

// file_entry flags.
constexpr int32_t entry_marked = 1;   // marked by the user (files only)
constexpr int32_t entry_dir = 2;      // a directory
constexpr int32_t entry_link = 4;     // a symbolic link (remote entries only)
constexpr int32_t entry_file = 8;     // a file (every local entry that is no directory)
constexpr int32_t entry_special = 16; // local only, with entry_file: not a regular file,
                                      // never to be viewed or uploaded

// A name is kept whole up to this many bytes, as commands need it; the screens show at
// most entry_shown_name characters of it.
constexpr int entry_name_max = 255;
constexpr int entry_shown_name = 63;
// The raw listing line (remote) or the display line (local) keeps this many characters.
constexpr int entry_line_max = 256;

// One file of a remote listing or of the local directory.
struct file_entry {
    int32_t index;                 // position in reading order: the unsorted key
    char name[entry_name_max + 1]; // the whole name
    int32_t ext_offset;            // first character after the last '.' (strlen(name)
                                   // when there is none or it is the first character)
    char rights[11];               // permission text, 10 characters
    int64_t size;                  // bytes
    int16_t day;                   // 1-31
    int16_t month;                 // 1-12, 0 when unknown
    int16_t year;                  // remote: years since 1900; local: years since 1980
    int16_t hour, minute;          // 0 when a remote listing gives a year instead
    char line[entry_line_max + 1]; // remote: raw listing line; local: display line
    int32_t flags;                 // entry_* bits
};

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

// The parsers' "now" (year and month) for the six-month rule: the local clock, or a fixed
// date for tests.
void listing_use_date(int year, int month);
void listing_use_clock();

// Position of the first character after the last '.' of name, strlen(name) when the name
// has no '.' or its only '.' is the first character.
int32_t extension_offset(const char* name);
