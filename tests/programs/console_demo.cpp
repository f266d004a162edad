// Draws a framed, coloured box with CP437 glyphs in full-screen mode and waits for a key.
//   console_demo            one key ends it (status 0)
//   console_demo hang       raw keyboard, then waits for ever: for the signal tests
//   console_demo suspend F  a key leaves full-screen mode for a shell that writes `stty -g`
//                           to F and waits for a line; then the box is back until a key
//   console_demo scribble N F [raw]
//                           N random small writes (each pushed out on its own), then the
//                           screen as it must look written to F (UTF-8 lines; the file
//                           appears whole, under its name only once written); with raw the
//                           keyboard takes raw mode before full-screen mode starts
//   console_demo box        a full screen of text; a key opens a box over it as the dialogs
//                           draw one, the next key closes it (the cells saved before put
//                           back), the next ends: for counting the bytes each step sends.
//                           Each step's output ends with step_marker.
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/memory_console.h"
#include "platform/system.h"
#include "toolkit/debuglog.h"
#include "toolkit/memory.h"
#include "toolkit/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform::Cell;

constexpr uint8_t screen_attr = 0x17; // grey on blue
constexpr uint8_t box_attr = 0x3F;    // white on cyan
constexpr int top = 5, left = 20, bottom = 16, right = 59;

void text(int row, int col, const char* s, uint8_t attr) {
    platform::write_chars_attr(row, col, s, static_cast<int>(strlen(s)), attr);
}

void draw() {
    platform::set_cursor_attr(platform::cursor_hidden_attr);
    platform::fill_screen(Cell{' ', screen_attr});
    for (int r = top; r <= bottom; ++r)
        platform::write_n_cell(r, left, Cell{' ', box_attr}, right - left + 1);
    platform::write_n_char(top, left + 1, glyph_horizontal, right - left - 1);
    platform::write_n_char(bottom, left + 1, glyph_horizontal, right - left - 1);
    for (int r = top + 1; r < bottom; ++r) {
        platform::write_n_char(r, left, glyph_vertical, 1);
        platform::write_n_char(r, right, glyph_vertical, 1);
    }
    platform::write_n_char(top, left, glyph_top_left, 1);
    platform::write_n_char(top, right, glyph_top_right, 1);
    platform::write_n_char(bottom, left, glyph_bottom_left, 1);
    platform::write_n_char(bottom, right, glyph_bottom_right, 1);
    // Separator under the glyph line.
    platform::write_n_char(top + 3, left, glyph_tee_left, 1);
    platform::write_n_char(top + 3, left + 1, glyph_horizontal, right - left - 1);
    platform::write_n_char(top + 3, right, glyph_tee_right, 1);

    text(top + 1, left + 2, "Console demo", 0x3E);
    // Fill glyphs, then control-range bytes (BEL, BS, LF, CR, ESC among them): each must
    // show as its glyph and none may act on the terminal.
    const char glyphs[] = "\xB0\xB1\xB2\xDB\xFA\x01\x10\x1E\x07\x08\x0A\x0D\x1B\x7F";
    platform::write_chars(top + 2, left + 2, glyphs, static_cast<int>(sizeof glyphs - 1));
    text(top + 4, left + 2, " Yellow on blue ", 0x1E);
    text(top + 5, left + 2, " Red on grey ", 0x74);
    text(top + 6, left + 2, " White on red ", 0x4F);
    text(top + 7, left + 2, " Green on black ", 0x02);
    text(top + 8, left + 2, " Bright cyan on magenta ", 0x5B);
    text(bottom - 1, left + 2, "Press any key", box_attr);
}

// Random runs of random bytes and attributes, teletype text and cursor moves: whatever
// curses does to move about, the terminal must end up showing the grid.
void scribble(int writes, const char* path) {
    std::mt19937 rng(12345);
    const int rows = platform::console_rows(), cols = platform::console_cols();
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    platform::fill_screen(Cell{' ', 0x07});
    for (int i = 0; i < writes; ++i) {
        const int r = pick(rows), c = pick(cols), n = 1 + pick(i % 7 == 0 ? 200 : 12);
        std::vector<char> bytes(n);
        for (char& b : bytes) b = static_cast<char>(pick(256));
        const auto attr = static_cast<uint8_t>(pick(256));
        switch (pick(6)) {
        case 0: platform::write_chars(r, c, bytes.data(), n); break;
        case 1: platform::write_n_attr(r, c, attr, n); break;
        case 2: platform::write_n_cell(r, c, Cell{static_cast<uint8_t>(bytes[0]), attr}, n); break;
        case 3:
            platform::set_cursor_pos(r, c);
            platform::tty_write("ab\r\ncd\tx", 9);
            break;
        case 4: platform::set_cursor_attr(pick(2) ? platform::cursor_hidden_attr : 0); break;
        default: platform::write_chars_attr(r, c, bytes.data(), n, attr); break;
        }
    }
    // Written under a temporary name and renamed: whoever waits for the file reads it whole.
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "w");
    if (f == nullptr) exit(2);
    std::vector<Cell> row(cols);
    for (int r = 0; r < rows; ++r) {
        platform::read_cells(r, 0, row.data(), cols);
        std::string text;
        for (const Cell& cell : row) text += static_cast<char>(cell.ch);
        fputs(platform::edition_to_utf8(text).c_str(), f);
        fputc('\n', f);
    }
    if (fclose(f) != 0 || rename(tmp.c_str(), path) != 0) exit(2);
}

void full_text_screen() {
    platform::set_cursor_attr(platform::cursor_hidden_attr);
    char line[81];
    for (int r = 0; r < 25; ++r) {
        snprintf(line, sizeof line, "%-80.80s",
                 "  readme.txt      1,234  Jan 12 2024  drwxr-xr-x  some/directory/name  x");
        line[0] = static_cast<char>('A' + r);
        platform::write_chars_attr(r, 0, line, 80, r % 2 ? 0x1F : 0x30);
    }
}

// A one-line Yes/No question box, as the message box draws it.
void open_box() {
    const int r1 = 10, r2 = 14, c1 = 20, c2 = 59;
    for (int r = r1; r <= r2; ++r) platform::write_n_cell(r, c1, Cell{' ', 0x4F}, c2 - c1 + 1);
    platform::write_n_char(r1, c1 + 1, glyph_horizontal, c2 - c1 - 1);
    platform::write_n_char(r2, c1 + 1, glyph_horizontal, c2 - c1 - 1);
    for (int r = r1 + 1; r < r2; ++r) {
        platform::write_n_char(r, c1, glyph_vertical, 1);
        platform::write_n_char(r, c2, glyph_vertical, 1);
    }
    platform::write_n_char(r1, c1, glyph_top_left, 1);
    platform::write_n_char(r1, c2, glyph_top_right, 1);
    platform::write_n_char(r2, c1, glyph_bottom_left, 1);
    platform::write_n_char(r2, c2, glyph_bottom_right, 1);
    platform::write_n_char(r2 - 2, c1 + 1, glyph_horizontal, c2 - c1 - 1);
    platform::write_n_char(r2 - 2, c1, glyph_tee_left, 1);
    platform::write_n_char(r2 - 2, c2, glyph_tee_right, 1);
    platform::write_chars(r1 + 1, c1 + 1, "    Transfer file(s) FROM remote ?    ", 38);
    platform::write_chars(r2 - 1, 32, "  Yes  ", 7);
    platform::write_chars(r2 - 1, 41, "  No   ", 7);
    platform::write_n_attr(r2 - 1, 32, 0x70, 7);
    platform::write_n_attr(r2 - 1, 41, 0x4F, 7);
}

void wait_key() {
    platform::KeyStroke k{};
    platform::read_key_stroke(&k, true);
}

// An APC string, which terminals ignore: it follows a step's own output on the terminal, so a
// reader of the bytes knows where one step ends without waiting for the output to go quiet.
constexpr char step_marker[] = "\x1b_zelk-step\x1b\\";

void end_step() {
    platform::console_flush();
    if (write(STDOUT_FILENO, step_marker, sizeof step_marker - 1) < 0) exit(2);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scribble" && argc > 3) {
        if (argc > 4 && strcmp(argv[4], "raw") == 0) platform::keyboard_raw_mode();
        platform::console_start_fullscreen();
        scribble(atoi(argv[2]), argv[3]);
        wait_key();
        platform::console_end();
        return 0;
    }
    platform::console_start_fullscreen();
    if (mode == "box") {
        full_text_screen();
        end_step();
        wait_key();
        std::vector<Cell> saved(25 * 80);
        for (int r = 0; r < 25; ++r) platform::read_cells(r, 0, saved.data() + r * 80, 80);
        open_box();
        end_step();
        wait_key();
        for (int r = 0; r < 25; ++r) platform::write_cells(r, 0, saved.data() + r * 80, 80);
        end_step();
        wait_key();
        platform::console_end();
        return 0;
    }
    draw();
    platform::set_console_resize_handler(draw); // the box again inside a resized screen
    if (mode == "refuse") {
        // The memory unit's refusal: its message must reach the user's own screen.
        platform::keyboard_raw_mode();
        memory_refuse_next_for_tests(8);
        Allocate(300);
        return 0;
    }
    if (mode == "fatal") {
        platform::keyboard_raw_mode();
        screen_size_from_console();
        fatal_error("%s", "Fatal error: 100%s done");
    }
    if (mode == "hang") {
        platform::keyboard_raw_mode();
        text(bottom - 1, left + 2, "Waiting for a signal", box_attr);
        for (;;) pause();
    }
    wait_key();
    if (mode == "suspend" && argc > 2) {
        platform::console_suspend();
        platform::run_program(
            {"/bin/sh", "-c", "stty -g > \"$1\"; echo outside; read line", "sh", argv[2]});
        platform::console_resume();
        const char back[] = "Back; press a key";
        text(bottom - 1, left + 2, back, box_attr);
        // A visible cursor just behind the text, as an entry field shows it.
        platform::set_cursor_pos(bottom - 1, left + 2 + static_cast<int>(sizeof back - 1));
        platform::set_cursor_attr(0);
        wait_key();
    }
    platform::console_end();
    const char done[] = "console_demo: done \xFB\n"; // 0xFB shows as its glyph
    platform::tty_write(done, sizeof done - 1);
    return 0;
}
