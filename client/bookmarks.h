// Bookmarks: saved places on FTP sites (login, host, remote directory), one a line in the
// bookmarks file (option bookmarks-file, relative to the directory current at start-up).
// Appending the current place, the bookmark window in which the user picks, inserts and
// deletes bookmarks, and rewriting the file. A chosen bookmark fills the login fields of the
// session; the caller then logs in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/keyboard.h"

// Limits of the window's table: lines, bytes of their text, and the longest line (in
// characters) that is read as a bookmark.
constexpr int bookmark_line_limit = 512;
constexpr int bookmark_text_size = 65536;
constexpr int bookmark_line_length = 1023;

// The window's table, alive while the window is open: the lines' text (each ended by a
// NUL) in a block of bookmark_text_size bytes, its first free byte, the lines in list order.
extern char* bookmark_text;
extern char* bookmark_fill;
extern char* bookmark_lines[bookmark_line_limit];
// Lines in the table, the first one shown, the one under the cursor (both 0 on an empty
// list), the lines the window shows.
extern int32_t bookmark_count;
extern int32_t bookmark_top;
extern int32_t bookmark_cursor;
extern int32_t bookmark_page;
// -2 while the window runs, -1 cancelled, else the chosen line.
extern int32_t bookmark_result;
// 1 after an insert or a delete.
extern int32_t bookmark_modified;

// The three fields of a bookmark line, as parts of it.
struct bookmark_fields {
    std::string_view login;
    std::string_view host;
    std::string_view directory;
};
// Takes a line apart: the login ends at the first blank, the host at the first " :" after
// it, the directory follows that " :" with its leading blanks skipped. False when no " :"
// follows the first blank.
bool split_bookmark_line(std::string_view line, bookmark_fields* out);

// Appends the current place (login, host, remote directory) unless the file holds that line
// already, letter case aside. A place that cannot be written as a line that reads back the
// same, or a file that cannot be used, is told in an error box and nothing is written.
void save_bookmark();
// Reads the file into the window's table: 0 when at least one bookmark was read, 1 when
// there is none or the file cannot be used (after telling the user).
int load_bookmarks();
// Builds the table from the file's text (the block must be allocated): the lines that are
// not empty, hold " :", have at most bookmark_line_length characters and neither a NUL
// nor a CR (a CR before the line feed is dropped first), until bookmark_line_limit lines
// are taken or one does not fit in the block. Every other line is set aside and written
// back as it stands.
void build_bookmark_table(std::string_view file_text);
// The file's text for the table as it stands: what build_bookmark_table set aside, the
// table's lines in list order where the first of them stood.
std::string bookmark_file_text();
// Frees the table (select_bookmark does it when it returns).
void free_bookmarks();
// Runs the bookmark window: 1 when a bookmark was chosen and the login fields are filled,
// 0 when there was nothing to choose or the user cancelled.
int select_bookmark();
// The window's list over rows first_row..last_row and columns first_col..last_col.
void draw_bookmark_list(int first_row, int last_row, int first_col, int last_col);
// The window's key handler.
void bookmark_key(key_code key);
// Rewrites the file from the window's table; a failure is told in an error box and leaves
// the file as it was.
void write_bookmarks();
