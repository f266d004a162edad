// The keyboard unit: key codes and key names, shared by all three programs.
// A key code is the character byte 1..255 of a stroke, or 256 + the scan byte when the
// character byte is 0 or 0xE0. 0 is never a key code.
#pragma once

using key_code = int;

// The keys the toolkit's own dialogs and viewers act on.
constexpr key_code key_backspace = 8;
constexpr key_code key_tab = 9;
constexpr key_code key_enter = 13;
constexpr key_code key_esc = 27;
constexpr key_code key_space = 32;
constexpr key_code key_shift_tab = 271;
constexpr key_code key_f1 = 315;
constexpr key_code key_home = 327;
constexpr key_code key_up = 328;
constexpr key_code key_pgup = 329;
constexpr key_code key_left = 331;
constexpr key_code key_right = 333;
constexpr key_code key_end = 335;
constexpr key_code key_down = 336;
constexpr key_code key_pgdn = 337;
constexpr key_code key_insert = 338;
constexpr key_code key_delete = 339;
constexpr key_code key_ctrl_left = 371;
constexpr key_code key_ctrl_right = 372;

struct key_name_row {
    const char* name;
    key_code code;
};

constexpr int key_name_count = 248;
// The 248 named keys in their fixed row order (row order decides doubled names).
extern const key_name_row key_name_table[key_name_count];

// Waits for a key stroke and returns its code.
key_code get_key();
// Returns the code of a waiting key (taking it), or 0 when none waits.
key_code poll_key();

// The code of the first row whose name equals name (ASCII case-insensitive), or -1.
key_code key_code_by_name(const char* name);
// Every name of code in row order, then null slots; the array is overwritten by each call.
const char** key_names_by_code(key_code code);
