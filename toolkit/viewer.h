// The full-screen line viewer and the cursor arithmetic of the file panels.
#pragma once

// Shows count NUL-terminated lines under the title (its first 50 characters) until Esc;
// the screen and the cursor state are given back as they were.
void browse_lines(const char* const* lines, int count, const char* title);

// Moves the caller's top and cursor of a list of count entries with page rows on the
// screen for one of the keys Home, Up, PgUp, End, Down, PgDn; other keys change nothing.
// On an empty list both are 0 after a moving key.
void list_navigate(int key, int& top, int& cursor, int count, int page);
