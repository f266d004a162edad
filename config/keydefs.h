// Key actions and key definitions: key_table[key_code] of the options record names the
// action of a key; the converter fills it with the default bindings and then with the
// user's bindings of the ini section keys.
#pragma once

#include <cstdint>

#include "toolkit/keyboard.h"

// The action bound to a key; -1 is none.
using key_action = int32_t;

// The action codes. Those with an ini name are spelled here with '_' for '-'; the
// others are reached only through the default bindings.
namespace action {
constexpr key_action nothing = -1;
constexpr key_action bookmarks = 10;
constexpr key_action login_anonymous = 11;
constexpr key_action login_named = 12;
constexpr key_action logoff = 13;
constexpr key_action exit = 14;
constexpr key_action autocontrol = 20;
constexpr key_action change_transfer_mode = 21;
constexpr key_action noop = 22;
constexpr key_action useflags = 23;
constexpr key_action quote = 24;
constexpr key_action switch_to_cc = 30;
constexpr key_action switch_local_remote = 31;
constexpr key_action directory_mode_raw = 32;
constexpr key_action directory_mode_parsed = 33;
constexpr key_action directory_mode_blank = 34;
constexpr key_action save_bookmark = 35;
constexpr key_action screen_redraw = 36;
constexpr key_action download = 40;
constexpr key_action upload = 41;
constexpr key_action view_int = 50;
constexpr key_action view_ext = 51;
constexpr key_action delete_files = 52; // ini name "delete"
constexpr key_action mkdir = 53;
constexpr key_action sort_name = 60;
constexpr key_action sort_ext = 61;
constexpr key_action sort_time = 62;
constexpr key_action sort_size = 63;
constexpr key_action sort_unsort = 64;
constexpr key_action sort_reverse = 65;
constexpr key_action reread = 70;
constexpr key_action enter_directory = 71;
constexpr key_action go_root = 72;
constexpr key_action go_up = 73;
constexpr key_action change_directory = 74;
constexpr key_action change_local_drive = 75;
constexpr key_action select_all = 80;
constexpr key_action deselect_all = 81;
constexpr key_action select = 82;
constexpr key_action select_by_filter = 83;
constexpr key_action deselect_by_filter = 84;
constexpr key_action context_help = 100;
constexpr key_action general_help = 101;
constexpr key_action cursor_up = 102;
constexpr key_action cursor_down = 103;
constexpr key_action cursor_right = 104;
constexpr key_action cursor_left = 105;
constexpr key_action page_up = 106;
constexpr key_action page_down = 107;
constexpr key_action cursor_home = 108;
constexpr key_action cursor_end = 109;
constexpr key_action escape = 110;
constexpr key_action confirm = 111;
constexpr key_action version_info = 120;
} // namespace action

struct action_name_row {
    key_action code;
    const char* name;
};

constexpr int action_name_count = 40;
// The actions usable in the ini, "nothing" first; read_key_definitions goes in this order.
extern const action_name_row action_name_table[action_name_count];

constexpr int default_binding_count = 53;
// The default bindings as (key code, action).
struct default_binding {
    int code;
    key_action act;
};
extern const default_binding default_bindings[default_binding_count];

// Most key names read for one action.
constexpr int max_keys_per_action = 64;

// Whether read_key_definitions waits for a key after reporting wrong names (the converter
// turns it off when standard input is no terminal, where no key can come).
extern bool key_definitions_wait;

// The action options.key_table binds to key; action::nothing for a code outside the table.
key_action key_action_of(key_code key);

// Fills options.key_table with -1, then stores the default bindings.
void set_default_keys();
// Applies the bindings of the section keys of the loaded ini text to options.key_table,
// prints each wrong key name and the error count, and then waits for one key (get_key)
// when there were errors. Returns the number of errors.
int read_key_definitions(const char* text);
