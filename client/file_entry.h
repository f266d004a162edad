// One listed file: the record the listing parsers and the local directory reader fill, and
// the panels, the sort, the transfers and the bookmarks read.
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

// Position of the first character after the last '.' of name, strlen(name) when the name
// has no '.' or its only '.' is the first character.
int32_t extension_offset(const char* name);
