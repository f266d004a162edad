// The two file panels, remote and local: the frame rows, the status line, the scrolling list
// with its cursor and marked lines, and the info line. update_screen calls these by the
// display mode; nothing else does.
#pragma once

#include <cstddef>
#include <cstdint>

// The four frame rows (status row, two rules, info row) in the colour of the panel shown.
void draw_panel_frame();
// The local list and its info line ('/' and the local directory).
void draw_local_panel();
// The local status line: counts and sizes of all and of the marked files, the transfer type.
void draw_local_status();
// The remote list and its info line (host and path, or the version line when not connected).
void draw_remote_panel();
// The remote status line over the current remote directory (all zeros when not connected).
void draw_remote_status();

// Colour and text of list line i (0-based screen line of the list): the text is cut or
// padded with blanks to screen_cols characters (fewer when text_size is smaller, always
// NUL-terminated). A line outside the list is blank in the regular-file colour.
void format_local_line(int i, uint8_t* colour, char* text, size_t text_size);
void format_remote_line(int i, uint8_t* colour, char* text, size_t text_size);
