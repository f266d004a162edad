// Bookmarks: saved places on FTP sites (login, host, remote directory), one a line in the
// bookmarks file (option bookmarks-file). Appending the current place, the bookmark window
// in which the user picks, inserts and deletes bookmarks, and rewriting the file. A chosen
// bookmark fills the login fields of the session; the caller then logs in.
#pragma once

#include "toolkit/keyboard.h"

// Appends the current place (login, host, remote directory) unless the file holds that line
// already, letter case aside.
void save_bookmark();
// Reads the file into the window's table: 0 when at least one bookmark was read, 1 when
// there is none (after telling the user).
int load_bookmarks();
// Runs the bookmark window: 1 when a bookmark was chosen and the login fields are filled,
// 0 when there was nothing to choose or the user cancelled.
int select_bookmark();
// The window's list over rows first_row..last_row and columns first_col..last_col.
void draw_bookmark_list(int first_row, int last_row, int first_col, int last_col);
// The window's key handler.
void bookmark_key(key_code key);
// Rewrites the file from the window's table.
void write_bookmarks();
