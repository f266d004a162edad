// Screen primitives and beeps on the platform console.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/codepage.h"

// Line-drawing, shade and block characters in the edition's code page (CP437's bytes in
// the English edition; platform/codepage.h has them for every edition).
constexpr uint8_t glyph_horizontal = platform::graphic_byte(u'─');
constexpr uint8_t glyph_vertical = platform::graphic_byte(u'│');
constexpr uint8_t glyph_top_left = platform::graphic_byte(u'┌');
constexpr uint8_t glyph_top_right = platform::graphic_byte(u'┐');
constexpr uint8_t glyph_bottom_left = platform::graphic_byte(u'└');
constexpr uint8_t glyph_bottom_right = platform::graphic_byte(u'┘');
constexpr uint8_t glyph_tee_left = platform::graphic_byte(u'├');
constexpr uint8_t glyph_tee_right = platform::graphic_byte(u'┤');
constexpr uint8_t glyph_light_shade = platform::graphic_byte(u'░');
constexpr uint8_t glyph_full_block = platform::graphic_byte(u'█');
constexpr uint8_t glyph_middle_dot = platform::graphic_byte(u'·');
// The vertical line as a text, for formats.
constexpr char glyph_vertical_text[2] = {static_cast<char>(glyph_vertical), '\0'};

// Screen size in cells, set by the client's start-up (and by tests) from the console.
extern int screen_rows;
extern int screen_cols;
// Sets screen_rows and screen_cols from the console (25 x 80 when it reports 0); from then on
// they follow the console's size when it changes (see window_redraw).
void screen_size_from_console();
// Starts the full-screen display and takes its size. A terminal that cannot place the cursor
// (TERM=dumb and the like) ends the program here, with status 1 and a one-line message that
// names its type, before anything of the display is sent.
void start_full_screen();
// Sends every cell of the screen to the terminal again (a screen garbled by another program).
void repaint_screen();

// After the terminal's size changed, screen_rows and screen_cols take the new size and
// everything is drawn again inside it: the program's base view first (the client's current
// view), then every open window from the oldest to the newest, each by the drawing function
// it registered when it opened, which computes its place from the new size. A window that
// takes keys holds a window_redraw while it is open, so nothing that takes keys is ever left
// where the user cannot see it; a saved screen of another size is not written back as it was
// (restore_screen draws the windows below instead).
void set_base_redraw(void (*fn)());
class window_redraw {
  public:
    explicit window_redraw(std::function<void()> draw);
    ~window_redraw();
    window_redraw(const window_redraw&) = delete;
    window_redraw& operator=(const window_redraw&) = delete;

  private:
    std::function<void()> draw_;
};
// Draws the base view and every open window again.
void redraw_windows();

// Writes the text from (row, col) on, keeping the attributes; stops at the end of the row.
void put_string(const char* text, int row, int col);
// Writes the text with one attribute.
void put_string_attr(const char* text, int row, int col, uint8_t attr);
// Writes at most n characters of the text from (row, col), keeping the attributes, never
// past column last_col nor beyond its row (no wrap).
void put_clipped(const char* text, int n, int row, int col, int last_col);
// Narrows a run of n cells from (row, col) to the part on the screen's row; false when
// nothing of it is on the screen.
bool clip_run(int row, int* col, int* n);
// Runs of n cells from (row, col) on, clipped as clip_run says (nothing past either edge
// and nothing onto the next row): copies of a character keeping the attributes, of an
// attribute keeping the characters, of a whole cell; and the first n characters of a text,
// keeping the attributes or in one attribute.
void put_char_run(int row, int col, uint8_t ch, int n);
void put_attr_run(int row, int col, uint8_t attr, int n);
void put_cell_run(int row, int col, uint8_t ch, uint8_t attr, int n);
void put_text_run(int row, int col, const char* text, int n);
void put_text_run_attr(int row, int col, const char* text, int n, uint8_t attr);
// Teletype output at the cursor (plain lines on stdout before full-screen mode).
void put_tty(const char* text);
// The companion programs' lines on stdout: the format, a text in the edition's code page,
// goes to the terminal as UTF-8; the arguments (paths, names from a file) go as they are.
void print_tty(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Blanks in attr over rows r1..r2, columns c1..c2 (nothing when r2 < r1 or c2 < c1).
void fill_box(int r1, int c1, int r2, int c2, uint8_t attr);
// A single-line frame on the rectangle, keeping the attributes on the screen; nothing for a
// rectangle without an inside (r2 <= r1 or c2 <= c1), which a screen too small can give.
void draw_frame(int r1, int c1, int r2, int c2);
// Fills the screen with the cell (high byte attribute, low byte character), hides the cursor.
void clear_screen(uint16_t cell);
// Hides (on = 0) or shows the cursor; returns 1 when it was visible before, else 0.
int show_cursor(int on);

// A copy of the whole screen, to be given to restore_screen exactly once. When the screen
// has changed size since, restore_screen writes back what still fits and then draws the base
// view and the open windows again (redraw_windows), as what lay below has moved.
struct saved_screen;
saved_screen* save_screen();
void restore_screen(saved_screen* block);
// Frees a saved screen without writing it back.
void discard_screen(saved_screen* block);

// Beep patterns: 1 before asking about an existing file, 2 transfer bell (rising),
// 3 login bell (falling); any other kind is silent.
void beep(int kind);
