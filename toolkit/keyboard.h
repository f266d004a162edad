// The keyboard unit: key codes and key names, shared by all three programs.
// A key code is the character byte 1..255 of a stroke, or 256 + the scan byte when the
// character byte is 0 or 0xE0. 0 is never a key code.
#pragma once

using key_code = int;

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
