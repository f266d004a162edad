// keyprobe: prints the code and every name of each key pressed, so that the user can write
// key definitions for zelk.ini. Ends on Esc; arguments are ignored.
#include "platform/codepage.h"
#include "platform/keyboard.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/screen.h"

#include <cstdio>

namespace {

// Prints a key without names as one character: the low eight bits of its code. Raw
// control bytes and bare high bytes must not reach the terminal, so anything but
// printable ASCII goes out as its glyph in the edition's code page (a byte of a double-byte
// character alone shows a blank).
void print_key_char(key_code k) {
    const char b = static_cast<char>(k & 0xFF);
    char glyph[8];
    std::fputs(platform::edition_to_utf8(&b, 1, glyph, sizeof glyph) > 0 ? glyph : "", stdout);
}

} // namespace

int main(int, char**) {
    // Raw mode first, so that keys typed during the banner are neither echoed nor lost;
    // output processing stays on, so "\n" starts a new line.
    platform::keyboard_raw_mode();

    char rule[60];
    for (int i = 0; i < 59; ++i) rule[i] = '-';
    rule[59] = '\0';
    put_tty("\n");
    put_tty(_("keyprobe - shows the code and the names of each key you press"));
    std::printf("\n\n%s\n", rule);
    put_tty(_("Hit Esc to exit, other keys to see their names.\n"
              "If nothing appears, this key combination is either\n"
              "1) not generated at all (example: ctrl-8)\n"
              "2) intercepted by operating system (example: alt-home).\n"
              "\n"
              "Code :         :\n"));
    std::fflush(stdout);

    for (;;) {
        key_code k = get_key();
        if (k > 256) {
            std::printf("%4d : %3d+%3d : ", k, 256, k - 256);
        } else {
            std::printf("%4d :         : ", k);
        }
        const char** names = key_names_by_code(k);
        if (names[0] != nullptr) {
            for (int i = 0; names[i] != nullptr; ++i) std::printf("[%s] ", names[i]);
        } else {
            print_key_char(k);
        }
        std::printf("\n");
        std::fflush(stdout);
        if (k == 27) break;
    }
    return 0;
}
