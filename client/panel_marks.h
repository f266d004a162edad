// What the remote and the local panel's actions share: the marks of a list, the cursor step
// of select, the filter prompt, the views, and the bell and pause after a transfer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/file_entry.h"

// The entry under the cursor, or null when the cursor is off the list (an empty list).
const file_entry* cursor_entry(const file_entry* entries, int32_t count, int32_t cursor);
// Whether any of entries[0..count) is marked.
bool any_marked(const file_entry* entries, int32_t count);
// Marks every file of entries[0..count); directories and links stay unmarked.
void mark_all_files(file_entry* entries, int32_t count);
// Unmarks every entry of entries[0..count).
void unmark_all(file_entry* entries, int32_t count);
// The select action: toggles the mark of the cursor entry when it is a file, then moves the
// cursor down one entry (it stays on the last, and at 0 on an empty list), scrolling the
// list by one line when the cursor passes the last list row.
void select_and_step(file_entry* entries, int32_t count, int32_t& cursor, int32_t& top);

// Size of the buffer the filter is typed into.
constexpr size_t filter_size = 256;
// Asks for a wildcard filter in a buffer prefilled with "*"; false when the user pressed
// Esc. The text may be empty.
bool ask_filter(char (&filter)[filter_size]);

// After a transfer: the transfer bell when the option transfer-bell is on, then, with the
// option transfer-pause, the pause line on the bottom row and one key.
void transfer_bell_and_pause();

// The four ways of viewing the cursor file of a panel.
enum class file_viewer { remote_internal, remote_external, local_internal, local_external };
// Shows the cursor file in the viewer; afterwards display_mode is as before and the view is
// drawn again whole.
void view_cursor_file(file_viewer viewer);
