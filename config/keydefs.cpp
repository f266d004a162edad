#include "config/keydefs.h"

#include "platform/codepage.h"

#include <cstdio>
#include <cstring>

#include "config/ini.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

const action_name_row action_name_table[action_name_count] = {
    {action::nothing, "nothing"},
    {action::bookmarks, "bookmarks"},
    {action::login_anonymous, "login-anonymous"},
    {action::login_named, "login_named"},
    {action::logoff, "logoff"},
    {action::exit, "exit"},
    {action::autocontrol, "autocontrol"},
    {action::change_transfer_mode, "change-transfer-mode"},
    {action::noop, "noop"},
    {action::useflags, "useflags"},
    {action::quote, "quote"},
    {action::switch_to_cc, "switch-to-cc"},
    {action::switch_local_remote, "switch-local-remote"},
    {action::directory_mode_raw, "directory-mode-raw"},
    {action::directory_mode_parsed, "directory-mode-parsed"},
    {action::save_bookmark, "save-bookmark"},
    {action::screen_redraw, "screen-redraw"},
    {action::download, "download"},
    {action::upload, "upload"},
    {action::view_int, "view-int"},
    {action::view_ext, "view-ext"},
    {action::delete_files, "delete"},
    {action::mkdir, "mkdir"},
    {action::sort_name, "sort-name"},
    {action::sort_ext, "sort-ext"},
    {action::sort_time, "sort-time"},
    {action::sort_size, "sort-size"},
    {action::sort_unsort, "sort-unsort"},
    {action::sort_reverse, "sort-reverse"},
    {action::reread, "reread"},
    {action::enter_directory, "enter-directory"},
    {action::go_root, "go-root"},
    {action::go_up, "go-up"},
    {action::change_directory, "change-directory"},
    {action::change_local_drive, "change-local-drive"},
    {action::select_all, "select-all"},
    {action::deselect_all, "deselect-all"},
    {action::select, "select"},
    {action::select_by_filter, "select-by-filter"},
    {action::deselect_by_filter, "deselect-by-filter"},
};

const default_binding default_bindings[default_binding_count] = {
    {2, action::bookmarks},              // ctrl-b
    {12, action::login_anonymous},       // ctrl-l
    {14, action::login_named},           // ctrl-n
    {11, action::logoff},                // ctrl-k
    {324, action::exit},                 // f10
    {1, action::autocontrol},            // ctrl-a
    {20, action::change_transfer_mode},  // ctrl-t
    {305, action::noop},                 // alt-n
    {289, action::useflags},             // alt-f
    {272, action::quote},                // alt-q
    {32, action::switch_to_cc},          // space
    {9, action::switch_local_remote},    // tab
    {23, action::directory_mode_raw},    // ctrl-w
    {16, action::directory_mode_parsed}, // ctrl-p
    {15, action::directory_mode_blank},  // ctrl-o
    {318, action::save_bookmark},        // f4
    {4, action::screen_redraw},          // ctrl-d
    {319, action::download},             // f5
    {344, action::upload},               // shift-f5
    {317, action::view_int},             // f3
    {362, action::view_ext},             // alt-f3
    {322, action::delete_files},         // f8
    {321, action::mkdir},                // f7
    {352, action::sort_name},            // ctrl-f3
    {353, action::sort_ext},             // ctrl-f4
    {354, action::sort_time},            // ctrl-f5
    {355, action::sort_size},            // ctrl-f6
    {356, action::sort_unsort},          // ctrl-f7
    {357, action::sort_reverse},         // ctrl-f8
    {18, action::reread},                // ctrl-r
    {374, action::enter_directory},      // ctrl-pgdn
    {28, action::go_root},               // ctrl-backslash
    {388, action::go_up},                // ctrl-pgup
    {302, action::change_directory},     // alt-c
    {316, action::change_local_drive},   // f2
    {400, action::select_all},           // ctrl-numplus
    {398, action::deselect_all},         // ctrl-numminus
    {338, action::select},               // insert
    {43, action::select_by_filter},      // plus
    {45, action::deselect_by_filter},    // minus
    {315, action::context_help},         // f1
    {340, action::general_help},         // shift-f1
    {328, action::cursor_up},            // up
    {336, action::cursor_down},          // down
    {333, action::cursor_right},         // right
    {331, action::cursor_left},          // left
    {329, action::page_up},              // pgup
    {337, action::page_down},            // pgdn
    {327, action::cursor_home},          // home
    {335, action::cursor_end},           // end
    {27, action::escape},                // esc
    {13, action::confirm},               // enter
    {22, action::version_info},          // ctrl-v
};

bool key_definitions_wait = true;

namespace {

// A wrong name goes to the user's terminal: its control bytes (the reader keeps tab, bell
// and escape) are shown as '?' and the bytes from 0x80 up as the code page shows them, so
// that the file cannot drive the terminal.
void print_wrong_name(const char* name) {
    char text[ini_value_size];
    size_t n = strnlen(name, ini_value_size - 1);
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        text[i] = (c < 0x20 || c == 0x7F) ? '?' : name[i];
    }
    char shown[ini_value_size * 3];
    platform::edition_to_utf8(text, n, shown, sizeof shown);
    print_tty(_("wrong key name: [%s]\n"), shown);
}

} // namespace

key_action key_action_of(key_code key) {
    return (key >= 0 && key < key_table_size) ? options.key_table[key] : action::nothing;
}

void set_default_keys() {
    for (int i = 0; i < key_table_size; ++i) options.key_table[i] = action::nothing;
    for (const default_binding& b : default_bindings) options.key_table[b.code] = b.act;
}

int read_key_definitions(const char* text) {
    int errors = 0;
    char name[ini_value_size];
    for (const action_name_row& row : action_name_table) {
        // The value is read whole where it stands: 64 names do not fit the 255 characters of
        // a field, and a value cut short could end in a piece of a name that is another key's
        // name (f1 of f10). Field k is what get_string would give for each k.
        const char* raw = find_raw_value(text, "keys", row.name);
        if (raw == nullptr) continue;
        for (int k = 1; k <= max_keys_per_action; ++k) {
            if (!get_field(raw, k, name, sizeof name)) break;
            key_code code = key_code_by_name(name);
            if (code < 0 || code >= key_table_size) {
                print_wrong_name(name);
                ++errors;
            } else {
                options.key_table[code] = row.code;
            }
        }
    }
    if (errors != 0) {
        print_tty(_("%d error(s) detected while processing key definitions.\nPress any key...\n"),
                  errors);
        fflush(stdout);
        if (key_definitions_wait) get_key();
    }
    return errors;
}
