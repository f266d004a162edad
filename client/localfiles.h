// The local panel's list of the current directory, the order of both panels' lists, and the
// wildcard filters of select-by-filter and deselect-by-filter.
#pragma once

#include "client/dir_cache.h"
#include "client/file_entry.h"
#include "client/session.h"

#include <cstdint>

// The local list: local_count entries followed by one all-zero spare entry (null before the
// first build); replaced whole at every build.
extern file_entry* local_files;
extern int32_t local_count;
extern int32_t local_cursor; // entry under the cursor
extern int32_t local_top;    // first entry shown
extern int32_t local_disk;   // current drive, 1 = A: (here always C:, the root)
// Current directory below '/', without the leading '/'; "" at the root.
constexpr int local_dir_size = 4096;
extern char local_dir[local_dir_size];

// The panels' sort settings (local_sort_mode, remote_sort_mode and their directions) are
// session state (client/session.h); these are their modes.
constexpr int sort_unsorted = 0;
constexpr int sort_by_name = 1;
constexpr int sort_by_extension = 2;
constexpr int sort_by_size = 3;
constexpr int sort_by_time = 4;

// Reads the current directory into local_files, sorts it and places cursor and top. prev is
// null or begins with local_dir as it is after the change; the rest of it (less one
// leading '/') names the entry to put the cursor on, letter case ignored.
void build_local_filelist(const char* prev);
// Sorts the local list under the local settings; cursor and top go to 0. Nothing when empty.
void sort_local_filelist();
// Sorts the current remote directory under the remote settings; its cursor and top go to 0.
// Nothing without a current directory or when it is empty.
void sort_remote_filelist();

// Three-way comparison for the sort under a panel's mode and direction: negative puts a
// first. In modes 1-4 directories come first in both directions; mode 0 is reading order.
int compare_dir_entries(const file_entry& a, const file_entry& b, int mode, int direction);

// 1 when text matches the wildcard pattern, else 0: '*' matches one or more characters,
// '?' exactly one, anything else itself (case counts); the pattern "*" alone matches every
// text, the empty one too. Time grows with pattern length times text length, never more.
int wildcard_match(const char* pattern, const char* text);
// 1 when the entry name matches the filter pattern, else 0.
int match_filter(const char* pattern, const char* name);

// Marks every file (entry_file) among entries[0..count) whose name the pattern matches;
// directories and links stay unmarked.
void select_by_filter(file_entry* entries, int32_t count, const char* pattern);
// Unmarks every marked entry among entries[0..count) whose name the pattern matches.
void deselect_by_filter(file_entry* entries, int32_t count, const char* pattern);
