// Stand-in for the bookmarks module, which replaces this file whole. Until then there is
// no bookmark: the chooser offers no site (as when the user cancels it) and saving keeps
// nothing. Every function of client/bookmarks.h is defined here, so that a missing one in
// the real module is a link error.
#include "client/bookmarks.h"

void save_bookmark() {}

int load_bookmarks() {
    return 1;
}

int select_bookmark() {
    return 0;
}

void draw_bookmark_list(int, int, int, int) {}

void bookmark_key(key_code) {}

void write_bookmarks() {}
