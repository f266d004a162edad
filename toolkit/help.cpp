/*
 * Holds the help texts as tables of lines and shows one of them in a framed, scrolling window over
 * the current screen. A topic number picks a table through help_topics; show_help checks the
 * number and hands the table to help_window, which can also be called directly with another table.
 * A table carries no length: its closing nullptr is the one mark of its end, and every loop over
 * it relies on that. help_window saves the screen, draws, scrolls until Esc and then puts the
 * screen and the cursor back. The drawing lambdas and the key loop share one scroll position,
 * which is fitted again to the screen's height at each draw.
 */
#include "toolkit/help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/version.h"

namespace {

// A text of the edition followed by a literal, joined at compile time.
template <size_t N> struct joined_text { char text[N]; };
// Counts the bytes before the NUL. It is constexpr so that the result can serve as a template
// argument below, which a plain strlen call is not guaranteed to allow.
constexpr size_t text_length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}
// N must be both lengths plus 1. The value-initialised array is all zeros, so the copy loops need
// not write the final NUL: "ab" and "1" with N = 4 fill places 0 to 2 and leave place 3 as the
// end. In a constexpr variable, an N too small for the text stops the compilation, but an N
// without room for the NUL would go unnoticed.
template <size_t N> constexpr joined_text<N> join_texts(const char* a, const char* b) {
    joined_text<N> j{};
    size_t n = 0;
    for (const char* p = a; *p != '\0'; ++p) j.text[n++] = *p;
    for (const char* p = b; *p != '\0'; ++p) j.text[n++] = *p;
    return j;
}
constexpr const char* version_label = _(" ZELK Version ");
// The joined text has static storage, so general_help can keep a pointer to version_line.text for
// the whole run.
constexpr auto version_line =
    join_texts<text_length(version_label) + text_length(ZELK_VERSION_NUMBER) + 1>(
        version_label, ZELK_VERSION_NUMBER);

// An empty string is a blank line on the screen, while nullptr ends the table, so a new line must
// go above the nullptr. Text starts in column 4 and is cut at screen_cols - 7 cells: on 80 columns
// a line has 73 characters, its leading blank included. Longer lines are not wrapped. Nothing ties
// these words to the code that handles the keys, so a changed key needs its line changed here too.
const char* const general_help[] = {
    "",
    version_line.text,
    _(" [press Ctrl-V to see exact date/time of build]"),
    "",
    _(" Read README.md for the full description of ZELK and its configuration."),
    "",
    _(" GENERAL KEYBOARD COMMANDS"),
    "",
    _(" Shift+F1 - this information. Note that help system is not hypertext"),
    _(" F1       - brings context sensitive help"),
    _(" F10      - logoff from site and quit ZELK"),
    _(" Ctrl-K   - logoff from site"),
    _(" F12      - ------ \" ------"),
    _(" Ctrl-B   - open bookmark list and log to site from it"),
    _(" Alt-F4   - ------ \" ------"),
    _(" Ctrl-L   - login as anonymous into new site"),
    _(" Ctrl-N   - login with userid/password into new site"),
    _(" Ctrl-V   - display version information"),
    _(" Ctrl-A   - toggle state of autocontrol flag"),
    _(" Ctrl-T   - toggle ASCII/BINARY mode"),
    _(" Ctrl-D   - redraw screen (do not re-read remote dir)"),
    _(" Alt-N    - send NO OPERATION command (verify connection aliveness)"),
    _(" Alt-F    - use/inhibit NLST with flags (default is on). Some servers"),
    _("            do not like NLST -lLa. Try if you see strange messages from"),
    _("            server when retrieving directory listing. NOT RECOMMENDED."),
    "",
    _(" These commands work almost everywhere, but many views have other keys"),
    _(" of their own as well. Press F1 in a view to read about the keys that"),
    _(" are active there."),
    "",
    nullptr,
};

// The advice about Del matches edit in entry.cpp, where Del or Backspace as the very first key
// empties the buffer. Tab and Shift-Tab leave a field just when it was opened with entry_tabs,
// hence the "(if any)".
const char* const entry_field_help[] = {
    " ",
    _(" Keys available while editing entry field :"),
    "",
    _(" Esc/Enter               - abandon/confirm"),
    _(" Left, Right, Home, End  - move cursor around"),
    _(" Tab, Shift-Tab          - move to next/previous field (if any)"),
    _(" Del, Backspace          - delete characters"),
    "",
    _(" Press Del just after appearing of entry field to clear it;"),
    _(" If you're entering a password, it will be masked."),
    "",
    nullptr,
};

const char* const control_help[] = {
    "",
    _(" Keyboard commands available in Control Connection window :"),
    "",
    _(" arrow keys  - move viewpoint"),
    _(" Esc         - bring you back to the end of history (same as End)"),
    _(" Space       - switches to directory view"),
    _(" Alt-Q       - send any string to server verbatim (quote)"),
    _(" Alt-C       - change to arbitrary directory"),
    "",
    _(" Server's responces are grey; issued commands are highlighted green"),
    _(" and information messages from zelk are bright-red. Of course, the"),
    _(" above colours are only valid if you haven't changed them in 'zelk.ini'."),
    "",
    _(" ZELK keeps the history of the whole control connection, so you can"),
    _(" come back here at any time to see what client and server have said."),
    _(" Set 'auto-switch-to-control' to 1 in 'zelk.ini' if you like to watch"),
    _(" the client-server dialogue all the time."),
    nullptr,
};

const char* const bookmark_help[] = {
    "",
    _(" Keyboard commands available in Bookmark window :"),
    "",
    _(" Up, Down, Home, End, PgUp, PgDn move cursor"),
    _(" Enter selects bookmark, Esc aborts, Del deletes bookmark."),
    _(" Ins creates new bookmark."),
    "",
    _(" This is current bookmark list. First field is login name (* for "),
    _(" anonymous), second is server's hostname, then directory on the remote"),
    _(" machine. You can delete records from list and add new items."),
    "",
    _(" When you're modifying the list, changed will be recorded (or abandoned)"),
    _(" when leaving this window. You will be asked whether you like to save"),
    _(" modified version or discard changes."),
    nullptr,
};

const char* const transfer_help[] = {
    "",
    _(" transfer help "),
    "",
    nullptr,
};

// With 40 lines this is more than a 25-row screen can show at once: 21 rows hold text there, so
// the greatest scroll position is 40 - 21 = 19.
const char* const remote_help[] = {
    "",
    _(" This is remote directory. If you're not connected, you see just a black"),
    _(" field. Read General help (Shift+F1) for information how to connect to"),
    _(" site."),
    " ",
    _(" F3         - view file under cursor, use fast internal viewer"),
    _(" Alt-F3     - view file under cursor, use external viewer"),
    "",
    _(" F5         - download file under cursor or marked files (if any)"),
    _(" F7         - make directory (you have to have permissions on remote)"),
    _(" F8         - delete file or directory under cursor"),
    _(" Ctrl-R     - re-read directory (refresh file list)"),
    "",
    _(" Ctrl-num+  - mark all files in current directory"),
    _(" Ctrl-num-  - unmark all files in current directory"),
    _(" Insert     - mark/unmark file under cursor. Directory cannot be marked"),
    _(" Plus/Minus - mark/unmark files by filter (e.g. \"*.zip\")"),
    "",
    _(" arrow keys - move cursor around"),
    _(" Ctrl-\\     - change to root directory"),
    _(" Ctrl-PgUp  - goto the directory level higher (\"cd ..\")"),
    _(" Ctrl-PgDn  - chdir to directory under cursor"),
    _(" Enter      - ------ \" ------"),
    _(" Alt-C      - change to arbitrary directory"),
    "",
    _(" Ctrl-F3    - sort directory by name, dirs first"),
    _(" Ctrl-F4    - sort directory by extension, dirs first"),
    _(" Ctrl-F5    - sort directory by time, then name, dirs first"),
    _(" Ctrl-F6    - sort directory by size, then name, dirs first"),
    _(" Ctrl-F7    - remove sorting, return to original state"),
    _(" Ctrl-F8    - reverse current sort order"),
    "",
    _(" F4         - save this place as a bookmark"),
    _(" Space      - switch to control connection"),
    _(" Tab        - switch to local directory view"),
    "",
    _(" Other available keystrokes are described in General help (Shift+F1)."),
    _(" Note that you cannot mark directories. However, marks are kept while"),
    _(" changing directories. "),
    "",
    nullptr,
};

// Stands at two places in help_topics, 6 and 7, so a change here shows under both topics. Giving
// one of them its own text means replacing that entry, not editing this table.
const char* const not_implemented_help[] = {
    "",
    _(" This part isn't implemented yet "),
    "",
    nullptr,
};

const char* const viewer_help[] = {
    "",
    _(" Keystrokes available in built-in text viewer : "),
    "",
    _(" arrow keys      - scroll (note that you can scroll horizontally also)"),
    _(" Ctrl-Left/Right - scroll by 10 symbols horizontally"),
    _(" Esc             - exit viewer"),
    "",
    _(" Note that the viewer does not expand tabs: they are shown as raw"),
    _(" symbols. There is no text search, and the text cannot be saved to a"),
    _(" file. The viewer reads the whole file into memory, so better do not"),
    _(" view large files with it."),
    "",
    nullptr,
};

// Many lines repeat remote_help word for word, so a change to a shared key belongs in both tables.
// The differences are deliberate to keep: upload instead of download, F2 for the drive letter, and
// marks that are lost on changing directories.
const char* const local_help[] = {
    "",
    _(" This is local directory."),
    " ",
    _(" F3         - view file under cursor, use fast internal viewer"),
    _(" Alt-F3     - view file under cursor, use external viewer"),
    "",
    _(" Shift-F5   - upload file under cursor or marked files (if any)"),
    _(" F7         - make directory"),
    _(" F8         - delete file or directory under cursor"),
    _(" Ctrl-R     - re-read directory (refresh file list)"),
    "",
    _(" Ctrl-num+  - mark all files in current directory"),
    _(" Ctrl-num-  - unmark all files in current directory"),
    _(" Insert     - mark/unmark file under cursor. Directory cannot be marked"),
    _(" Plus/Minus - mark/unmark files by filter (e.g. \"*.zip\")"),
    "",
    _(" arrow keys - move cursor around"),
    _(" Ctrl-\\     - change to root directory"),
    _(" Ctrl-PgUp  - goto the directory level higher (\"cd ..\")"),
    _(" Ctrl-PgDn  - chdir to directory under cursor"),
    _(" Enter      - ------ \" ------"),
    _(" Alt-C      - change to arbitrary directory"),
    _(" F2         - select drive letter"),
    "",
    _(" Ctrl-F3    - sort directory by name, dirs first"),
    _(" Ctrl-F4    - sort directory by extension, dirs first"),
    _(" Ctrl-F5    - sort directory by time, then name, dirs first"),
    _(" Ctrl-F6    - sort directory by size, then name, dirs first"),
    _(" Ctrl-F7    - remove sorting, return to original state"),
    _(" Ctrl-F8    - reverse current sort order"),
    "",
    _(" Space      - switch to control connection"),
    _(" Tab        - switch to remote directory view"),
    "",
    _(" Other available keystrokes are described in General help (Shift+F1)."),
    _(" Note that you cannot mark directories. Local marks aren't kept while"),
    _(" changing directories. "),
    "",
    nullptr,
};

// Writes the line over width cells from col on, cut at the width and padded with blanks,
// keeping the attributes.
void put_cut(const char* line, int row, int col, int width) {
    // On a screen of 7 columns or fewer the caller's screen_cols - 7 is zero or negative, and a
    // negative width would become a huge size for the vector.
    if (width <= 0) return;
    std::vector<char> cells(width, ' ');
    // A null line leaves all cells blank, which wipes what an earlier scroll position had left on
    // the row.
    if (line != nullptr) {
        // Looking one byte past the width is enough to tell edition_fit that the text goes on,
        // without measuring the rest of a long line. The cut then falls between characters, so a
        // double-byte one is not split at the edge; a cell left over stays blank.
        const size_t n = strnlen(line, static_cast<size_t>(width) + 1);
        memcpy(cells.data(), line, platform::edition_fit(line, n, static_cast<size_t>(width)));
    }
    platform::write_chars(row, col, cells.data(), width);
}

// Frees a saved screen without writing it back: the path of an exception out of the key
// loop (the scripted keyboard of the tests running dry), which leaves the screen as it is.
struct screen_block_free {
    void operator()(saved_screen* block) const { DeAllocate(block); }
};

} // namespace

// The position in this list is the topic number, so reordering entries changes which help a caller
// gets. Too many entries for help_topic_count fail to compile; too few leave null pointers at the
// end, which show_help skips.
const char* const* const help_topics[help_topic_count] = {
    general_help, entry_field_help,     control_help,         bookmark_help, transfer_help,
    remote_help,  not_implemented_help, not_implemented_help, viewer_help,   local_help,
};

void show_help(int topic) {
    // An unknown topic returns at once, with the screen untouched and no key read.
    if (topic < 0 || topic >= help_topic_count || help_topics[topic] == nullptr) return;
    help_window(help_topics[topic]);
}

// The table must not be null and must end in nullptr, since the lines are counted before anything
// is drawn. The call returns after Esc; every other key either scrolls or is ignored.
void help_window(const char* const* lines) {
    int n = 0;
    while (lines[n] != nullptr) ++n;
    // The screen has to be saved before the first draw. From here on the pointer owns the block,
    // so an exception from get_key still frees it.
    std::unique_ptr<saved_screen, screen_block_free> before(save_screen());
    const int cursor_was = show_cursor(0);
    const uint8_t attr = options.colour_attrs[clr_help];
    int top = 0;
    {
        // The text rows from top, which stays within the text for the screen's height.
        auto draw_text = [&] {
            // Fits top to the present height, as a resize may have made the old value too large.
            // With 40 lines and top at 19 on 25 rows, growing to 45 rows gives room for 41 lines,
            // so top becomes 0. The inner max keeps a text shorter than the window at 0 instead of
            // a negative position.
            top = std::min(top, std::max(0, n - (screen_rows - 4)));
            for (int row = 2; row <= screen_rows - 3; ++row) {
                // Row 1 is the frame's top edge, so row 2 shows lines[top]. Rows past the end of
                // the text get a null line and are blanked.
                const int index = top + row - 2;
                put_cut(index < n ? lines[index] : nullptr, row, 4, screen_cols - 7);
            }
        };
        // The whole window from the screen's size: at the start and after every resize.
        auto draw = [&] {
            const int bottom = screen_rows - 2;
            const int right = screen_cols - 3;
            // The colour goes on first because put_cut writes characters alone. The run of right -
            // 2 cells from column 3 ends exactly at right: on 80 columns that is 75 cells, columns
            // 3 to 77.
            for (int row = 1; row <= bottom; ++row) platform::write_n_attr(row, 3, attr, right - 2);
            draw_frame(1, 3, bottom, right);
            // The title lies over the top edge, between two tee glyphs that join it to the line,
            // so it must be written after the frame. snprintf bounds a long translation to the
            // array, and put_clipped stops it before the right corner.
            char title[100];
            std::snprintf(title, sizeof title, "%c%s%c", glyph_tee_right, _(" Help - Esc to exit "),
                          glyph_tee_left);
            put_clipped(title, static_cast<int>(strlen(title)), 1, 7, right - 1);
            draw_text();
        };
        draw();
        // Declared after draw, and so destroyed before it. The enclosing block ends both before
        // the old screen is restored.
        window_redraw redraw(draw);
        for (;;) {
            draw_text();
            const int key = get_key();
            if (key == key_esc) break;
            const int page_step = screen_rows - 3;
            // Worked out after get_key returns, because the screen may have changed size during
            // the wait.
            const int greatest = std::max(0, n - (screen_rows - 4));
            switch (key) {
            case key_up: top = std::max(0, top - 1); break;
            case key_down: top = std::min(greatest, top + 1); break;
            case key_home: top = 0; break;
            case key_end: top = greatest; break;
            case key_pgup: top = std::max(0, top - page_step); break;
            case key_pgdn:
            case key_space: top = std::min(greatest, top + page_step); break;
            default: break;
            }
        }
    }
    // release gives up the ownership, so the deleter does not run on a block that restore_screen
    // has been handed. The cursor comes last, returning to the state it had before the window
    // opened, shown or hidden.
    restore_screen(before.release());
    show_cursor(cursor_was);
}
