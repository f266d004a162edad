#include "toolkit/keyboard.h"

#include "platform/keyboard.h"

#include <cstddef>

// Row order is part of the contract: it decides which code a doubled name yields and the
// order in which a code's names are listed.
const key_name_row key_name_table[key_name_count] = {
    {"ctrl-a", 1},
    {"ctrl-b", 2},
    {"ctrl-c", 3},
    {"ctrl-d", 4},
    {"ctrl-e", 5},
    {"ctrl-f", 6},
    {"ctrl-g", 7},
    {"ctrl-h", 8},
    {"ctrl-i", 9},
    {"ctrl-j", 10},
    {"ctrl-k", 11},
    {"ctrl-l", 12},
    {"ctrl-m", 13},
    {"ctrl-n", 14},
    {"ctrl-o", 15},
    {"ctrl-p", 16},
    {"ctrl-q", 17},
    {"ctrl-r", 18},
    {"ctrl-s", 19},
    {"ctrl-t", 20},
    {"ctrl-u", 21},
    {"ctrl-v", 22},
    {"ctrl-w", 23},
    {"ctrl-x", 24},
    {"ctrl-y", 25},
    {"ctrl-z", 26},
    {"esc", 27},
    {"approx", 126},
    {"backapostrophe", 96},
    {"exclamation", 33},
    {"at", 64},
    {"grate", 35},
    {"dollar", 36},
    {"percentsign", 37},
    {"caret", 94},
    {"ampersand", 38},
    {"asterisk", 42},
    {"lparenth", 40},
    {"rparenth", 41},
    {"minus", 45},
    {"underline", 95},
    {"plus", 43},
    {"equalsign", 61},
    {"vertline", 124},
    {"backslash", 92},
    {"backspace", 8},
    {"tab", 9},
    {"enter", 13},
    {"space", 32},
    {"lrbracket", 91},
    {"rrbracket", 93},
    {"lcbracket", 123},
    {"rcbracket", 125},
    {"colon", 58},
    {"semicolon", 59},
    {"doublequote", 34},
    {"apostrophe", 39},
    {"lessthan", 60},
    {"comma", 44},
    {"greaterthan", 62},
    {"period", 46},
    {"questionmark", 63},
    {"slash", 47},
    {"ctrl-tab", 404},
    {"ctrl-enter", 10},
    {"ctrl-lrbracket", 27},
    {"ctrl-lcbracket", 27},
    {"ctrl-backslash", 28},
    {"ctrl-vertline", 28},
    {"ctrl-rrbracket", 29},
    {"ctrl-rcbracket", 29},
    {"ctrl-6", 30},
    {"ctrl-caret", 30},
    {"ctrl-minus", 31},
    {"ctrl-underline", 31},
    {"ctrl-backspace", 127},
    {"ctrl-2", 259},
    {"ctrl-at", 259},
    {"alt-a", 286},
    {"alt-b", 304},
    {"alt-c", 302},
    {"alt-d", 288},
    {"alt-e", 274},
    {"alt-f", 289},
    {"alt-g", 290},
    {"alt-h", 291},
    {"alt-i", 279},
    {"alt-j", 292},
    {"alt-k", 293},
    {"alt-l", 294},
    {"alt-m", 306},
    {"alt-n", 305},
    {"alt-o", 280},
    {"alt-p", 281},
    {"alt-q", 272},
    {"alt-r", 275},
    {"alt-s", 287},
    {"alt-t", 276},
    {"alt-u", 278},
    {"alt-v", 303},
    {"alt-w", 273},
    {"alt-x", 301},
    {"alt-y", 277},
    {"alt-z", 300},
    {"alt-1", 376},
    {"alt-exclamation", 376},
    {"alt-2", 377},
    {"alt-at", 377},
    {"alt-3", 378},
    {"alt-grate", 378},
    {"alt-4", 379},
    {"alt-dollar", 379},
    {"alt-5", 380},
    {"alt-percentsign", 380},
    {"alt-6", 381},
    {"alt-caret", 381},
    {"alt-7", 382},
    {"alt-ampersand", 382},
    {"alt-8", 383},
    {"alt-asterisk", 383},
    {"alt-9", 384},
    {"alt-lparenth", 384},
    {"alt-0", 385},
    {"alt-rparenth", 385},
    {"alt-esc", 257},
    {"alt-backapostrophe", 297},
    {"alt-approx", 297},
    {"alt-minus", 386},
    {"alt-underline", 386},
    {"alt-plus", 387},
    {"alt-numplus", 387},
    {"alt-backslash", 299},
    {"alt-vertline", 299},
    {"alt-lrbracket", 282},
    {"alt-lcbracket", 282},
    {"alt-rrbracket", 283},
    {"alt-rcbracket", 283},
    {"alt-semicolon", 295},
    {"alt-colon", 295},
    {"alt-apostrophe", 296},
    {"alt-doublequote", 296},
    {"alt-comma", 307},
    {"alt-lessthan", 307},
    {"alt-period", 308},
    {"alt-greaterthan", 308},
    {"alt-slash", 309},
    {"alt-questionmark", 309},
    {"alt-tab", 421},
    {"alt-backspace", 270},
    {"alt-enter", 284},
    {"shift+tab", 271},
    {"f1", 315},
    {"f2", 316},
    {"f3", 317},
    {"f4", 318},
    {"f5", 319},
    {"f6", 320},
    {"f7", 321},
    {"f8", 322},
    {"f9", 323},
    {"f10", 324},
    {"f11", 389},
    {"f12", 390},
    {"ctrl-f1", 350},
    {"ctrl-f2", 351},
    {"ctrl-f3", 352},
    {"ctrl-f4", 353},
    {"ctrl-f5", 354},
    {"ctrl-f6", 355},
    {"ctrl-f7", 356},
    {"ctrl-f8", 357},
    {"ctrl-f9", 358},
    {"ctrl-f10", 359},
    {"ctrl-f11", 393},
    {"ctrl-f12", 394},
    {"shift-f1", 340},
    {"shift-f2", 341},
    {"shift-f3", 342},
    {"shift-f4", 343},
    {"shift-f5", 344},
    {"shift-f6", 345},
    {"shift-f7", 346},
    {"shift-f8", 347},
    {"shift-f9", 348},
    {"shift-f10", 349},
    {"shift-f11", 391},
    {"shift-f12", 392},
    {"alt-f1", 360},
    {"alt-f2", 361},
    {"alt-f3", 362},
    {"alt-f4", 363},
    {"alt-f5", 364},
    {"alt-f6", 365},
    {"alt-f7", 366},
    {"alt-f8", 367},
    {"alt-f9", 368},
    {"alt-f10", 369},
    {"alt-f11", 395},
    {"alt-f12", 396},
    {"insert", 338},
    {"delete", 339},
    {"home", 327},
    {"end", 335},
    {"pgup", 329},
    {"pgdn", 337},
    {"left", 331},
    {"right", 333},
    {"up", 328},
    {"down", 336},
    {"alt-insert", 418},
    {"alt-delete", 419},
    {"alt-home", 407},
    {"alt-end", 415},
    {"alt-pgup", 409},
    {"alt-pgdn", 417},
    {"alt-left", 411},
    {"alt-right", 413},
    {"alt-up", 408},
    {"alt-down", 416},
    {"ctrl-insert", 402},
    {"ctrl-delete", 403},
    {"ctrl-home", 375},
    {"ctrl-end", 373},
    {"ctrl-pgup", 388},
    {"ctrl-pgdn", 374},
    {"ctrl-left", 371},
    {"ctrl-right", 372},
    {"ctrl-up", 397},
    {"ctrl-down", 401},
    {"gold", 332},
    {"numinsert", 338},
    {"numdelete", 339},
    {"numslash", 47},
    {"numasterisk", 42},
    {"numminus", 45},
    {"numplus", 43},
    {"numenter", 13},
    {"alt-numslash", 420},
    {"alt-numasterisk", 311},
    {"alt-numminus", 330},
    {"alt-numplus", 334},
    {"alt-numenter", 422},
    {"ctrl-numslash", 405},
    {"ctrl-numasterisk", 406},
    {"ctrl-numminus", 398},
    {"ctrl-numplus", 400},
    {"ctrl-numenter", 10},
    {"ctrl-gold", 399},
};

namespace {

constexpr int names_slots = 16;
const char* names_of_code[names_slots];

// The code of a stroke: the character byte, or 256 + the scan byte for an extended key
// (character byte 0 or 0xE0).
key_code code_of(const platform::KeyStroke& s) {
    if (s.ch != 0x00 && s.ch != 0xE0) return s.ch;
    return 256 + s.scan;
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    return *a == *b;
}

} // namespace

key_code get_key() {
    platform::KeyStroke s{};
    platform::read_key_stroke(&s, true);
    return code_of(s);
}

key_code poll_key() {
    platform::KeyStroke s{};
    if (!platform::read_key_stroke(&s, false)) return 0;
    return code_of(s);
}

key_code key_code_by_name(const char* name) {
    if (name == nullptr) return -1;
    for (const key_name_row& row : key_name_table) {
        if (same_name(row.name, name)) return row.code;
    }
    return -1;
}

const char** key_names_by_code(key_code code) {
    for (const char*& slot : names_of_code) slot = nullptr;
    int used = 0;
    for (const key_name_row& row : key_name_table) {
        // The last slot stays null so the list always ends.
        if (row.code == code && used < names_slots - 1) names_of_code[used++] = row.name;
    }
    return names_of_code;
}
