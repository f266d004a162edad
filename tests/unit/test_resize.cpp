// Windows that take keys follow the screen's size: after a resize (scripted with push_resize,
// as the terminal's SIGWINCH) the base view and every open window are drawn again inside the
// new screen, keys go on working there, and a window that closes after a resize leaves the
// base view drawn for the new size. Also the smallest screens: nothing wraps, nothing of a
// box covers its frame, and an entry field keeps its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/memory_console.h"
#include "toolkit/dialog.h"
#include "toolkit/drive.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/viewer.h"

namespace {

using platform::Cell;

constexpr int k_tab = 9, k_enter = 13, k_esc = 27, k_f1 = 315, k_end = 335;
// No window colour below shares this attribute, so a cell left behind by a window differs from the
// base view even where it is blank.
constexpr uint8_t base_attr = 0x07;
constexpr char base_char = '%';
// The six window colours all differ from one another, so an attribute check tells which role a
// cell was painted in.
constexpr uint8_t box_colour = 0x1F;
constexpr uint8_t field_colour = 0x30;
constexpr uint8_t selected_colour = 0x2A;
constexpr uint8_t help_colour = 0x5E;
constexpr uint8_t viewer_colour = 0x1E;
constexpr uint8_t header_colour = 0x70;

// Counts the runs of draw_base. open_console sets it to 0 after its own first drawing, so the
// tests see only the redraws that the toolkit asks for.
int base_draws = 0;

// The program's base view: every cell the same, so that whatever a window leaves behind
// shows.
void draw_base() {
    ++base_draws;
    for (int r = 0; r < screen_rows; ++r)
        platform::write_n_cell(r, 0, Cell{base_char, base_attr}, screen_cols);
}

std::pair<int, int> cursor() {
    int row = -1, col = -1;
    platform::get_cursor_pos(&row, &col);
    return {row, col};
}

class Resize : public ::testing::Test {
  protected:
    void SetUp() override { open_console(25, 80); }
    // The redraw hook is global state; clearing it keeps a later test from drawing this base view.
    void TearDown() override { set_base_redraw(nullptr); }

    // Tests also call this in the middle to begin again on a fresh console. The screen size must
    // be taken over before draw_base, which loops over screen_rows and screen_cols, and options
    // must be reset before the colours are set, or the reset would wipe them.
    void open_console(int rows, int cols) {
        platform::use_memory_console(rows, cols);
        screen_size_from_console();
        options = options_record{};
        options.colour_attrs[clr_dialog_box_text] = box_colour;
        options.colour_attrs[clr_dialog_box_entryfield] = field_colour;
        options.colour_attrs[clr_dialog_box_selected] = selected_colour;
        options.colour_attrs[clr_help] = help_colour;
        options.colour_attrs[clr_viewer_text] = viewer_colour;
        options.colour_attrs[clr_viewer_header] = header_colour;
        set_base_redraw(draw_base);
        draw_base();
        base_draws = 0;
    }

    // Every cell outside rows r1..r2, columns c1..c2 shows the base view.
    static void expect_base_outside(int r1, int c1, int r2, int c2) {
        for (int r = 0; r < screen_rows; ++r)
            for (int c = 0; c < screen_cols; ++c) {
                if (r >= r1 && r <= r2 && c >= c1 && c <= c2) continue;
                // ASSERT leaves this helper at the first wrong cell, so a spoiled 25x80 screen
                // gives one message instead of up to 2000.
                ASSERT_EQ(platform::screen_cell(r, c), (Cell{base_char, base_attr}))
                    << "cell " << r << "," << c << " on " << screen_rows << "x" << screen_cols;
            }
    }
    // The rectangle ends before it starts, at -2 against -1, so no cell falls inside it and the
    // whole screen is compared.
    static void expect_all_base() { expect_base_outside(-1, -1, -2, -2); }
};

// A window kind: how it opens (the scripted keys run out inside it, so it stays drawn), and
// where it must be for the screen it is on now, as its rectangle; it checks its own parts.
struct WindowKind {
    const char* name;
    std::function<void()> open;
    // The four pointers are results: check works out the rectangle from the present screen_rows
    // and screen_cols, and the caller hands it to expect_base_outside.
    std::function<void(int* r1, int* c1, int* r2, int* c2)> check;
};

// help_window gets no count, so the null entry marks the end of the text.
const char* const help_text[] = {" first help line", " second help line", nullptr};
const char* const viewer_text[] = {"line zero", "line one", "line two"};
// These buffers live at file scope so that the lambdas below can reach them without a capture. The
// prompt and the form fill them again at each opening, whatever an earlier run left there.
char prompt_buffer[64];
char form_one[64], form_two[64];
const char* const form_labels[2] = {"Host:", "User:"};
char* const form_buffers[2] = {form_one, form_two};
const size_t form_sizes[2] = {sizeof form_one, sizeof form_two};

std::vector<WindowKind> window_kinds() {
    return {
        {"message box", [] { message_box(box_yes_no, "%s", "       Exit ZELK ?      "); },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = (screen_rows - 5) / 2, *r2 = *r1 + 4;
             *c1 = (screen_cols - 26) / 2, *c2 = *c1 + 25;
             // The 24 characters of text and two of frame make the box 26 wide. On 25x80 it covers
             // rows 10 to 14 and columns 27 to 52.
             EXPECT_EQ(platform::screen_text(*r1, *c1, 1), "\xDA");
             EXPECT_EQ(platform::screen_text(*r2, *c2, 1), "\xD9");
             EXPECT_EQ(platform::screen_text(*r1 + 1, *c1 + 1, 24), "       Exit ZELK ?      ");
             // The row of buttons is centred in the box. With columns 27 to 52 this is 27 + (25 -
             // 17) / 2 + 1 = 32.
             const int yes = *c1 + (*c2 - *c1 - 17) / 2 + 1;
             EXPECT_EQ(platform::screen_text(*r2 - 1, yes, 16), "  Yes      No   ");
             EXPECT_EQ(platform::screen_attr(*r2 - 1, yes), selected_colour);
         }},
        {"choice box", [] { ask_choice(0, "%s", " One \n Two ", " File exists "); },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = (screen_rows - 5) / 2, *r2 = *r1 + 4;
             *c1 = (screen_cols - 22) / 2, *c2 = *c1 + 21;
             EXPECT_EQ(platform::screen_text(*r1, *c1, 1), "\xDA");
             EXPECT_EQ(platform::screen_text(*r1 + 1, *c1 + 1, 13), " File exists ");
             // The newline in the argument separates the choices; on the screen they share one row
             // with a blank between them.
             EXPECT_EQ(platform::screen_text(*r2 - 1, *c1 + 2, 11), " One   Two ");
         }},
        {"prompt line",
         [] {
             snprintf(prompt_buffer, sizeof prompt_buffer, "ftp.example.org");
             prompt_line(" Host ", prompt_buffer, sizeof prompt_buffer, 0);
         },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = screen_rows - 6, *r2 = screen_rows - 4, *c1 = 4, *c2 = screen_cols - 4;
             EXPECT_EQ(platform::screen_text(*r1, 4, 9), "\xDA\xC4 Host \xC4");
             EXPECT_EQ(platform::screen_text(*r1, *c2, 1), "\xBF");
             // The cell right after the text shows 0xFA while a field is being edited. In the
             // entry form below, the field that is not being edited shows a blank there.
             EXPECT_EQ(platform::screen_text(*r1 + 1, 6, 16), "ftp.example.org\xFA");
             EXPECT_EQ(platform::screen_attr(*r1 + 1, 6), field_colour);
             // The text starts at column 6 and is 15 characters long, so the cursor stands at
             // column 21, on the cell behind the last character.
             EXPECT_EQ(cursor(), std::make_pair(*r1 + 1, 6 + 15));
             EXPECT_NE(platform::get_cursor_attr(), platform::cursor_hidden_attr);
         }},
        {"entry form",
         [] {
             snprintf(form_one, sizeof form_one, "one");
             snprintf(form_two, sizeof form_two, "two");
             entry_form(2, form_labels, form_buffers, form_sizes);
         },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r2 = screen_rows - 4, *r1 = *r2 - 6, *c1 = 4, *c2 = screen_cols - 4;
             // Two fields take seven rows: frame, label, field, dividing line, label, field,
             // frame. On 25 rows that is row 15 to row 21.
             EXPECT_EQ(platform::screen_text(*r1 + 1, 6, 5), "Host:");
             EXPECT_EQ(platform::screen_text(*r1 + 2, 6, 4), "one\xFA") << "the field edited";
             EXPECT_EQ(platform::screen_text(*r1 + 3, 4, 1), "\xC3");
             EXPECT_EQ(platform::screen_text(*r1 + 4, 6, 5), "User:");
             EXPECT_EQ(platform::screen_text(*r1 + 5, 6, 4), "two ");
             // Column 9 is the blank behind "two": the field's colour has to reach beyond its
             // text.
             EXPECT_EQ(platform::screen_attr(*r1 + 5, 9), field_colour);
             EXPECT_EQ(cursor(), std::make_pair(*r1 + 2, 9));
         }},
        {"line viewer", [] { browse_lines(viewer_text, 3, "notes.txt"); },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = 0, *c1 = 0, *r2 = screen_rows - 1, *c2 = screen_cols - 1;
             EXPECT_EQ(platform::screen_text(0, 0, 9), "notes.txt");
             EXPECT_EQ(platform::screen_attr(0, screen_cols - 1), header_colour);
             EXPECT_EQ(platform::screen_text(1, 0, 9), "line zero");
             // The position text takes columns 50 to 56, so it can be compared only on a screen at
             // least 57 wide. Of the sizes used here, the one with 40 columns skips this check.
             if (screen_cols >= 57) {
                 EXPECT_EQ(platform::screen_text(0, 50, 7), " \xB3 3/3 ");
             }
             EXPECT_EQ(platform::screen_attr(screen_rows - 1, screen_cols - 1), viewer_colour);
         }},
        {"help window", [] { help_window(help_text); },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = 1, *c1 = 3, *r2 = screen_rows - 2, *c2 = screen_cols - 3;
             EXPECT_EQ(platform::screen_text(1, 3, 1), "\xDA");
             EXPECT_EQ(platform::screen_text(*r2, *c2, 1), "\xD9");
             EXPECT_EQ(platform::screen_text(1, 7, 22), "\xB4 Help - Esc to exit \xC3");
             EXPECT_EQ(platform::screen_text(3, 4, 17), " second help line");
             EXPECT_EQ(platform::screen_attr(*r2 - 1, *c2 - 1), help_colour);
         }},
        {"drive chooser", [] { choose_drive_from(0x7, 2); },
         [](int* r1, int* c1, int* r2, int* c2) {
             *r1 = (screen_rows - 5) / 2, *r2 = *r1 + 5;
             *c1 = (screen_cols - 14) / 2, *c2 = *c1 + 13;
             EXPECT_EQ(platform::screen_text(*r1, *c1, 1), "\xDA");
             // The mask 0x7 has its three lowest bits set, and they appear as A, B and C.
             EXPECT_EQ(platform::screen_text(*r1 + 3, *c1 + 3, 7), "A  B  C");
             // The letters stand three columns apart, which puts B at c1 + 6. The cell checked is
             // the blank before it, so the highlight must be wider than the letter.
             EXPECT_EQ(platform::screen_attr(*r1 + 3, *c1 + 5), selected_colour) << "B chosen";
         }},
    };
}

struct Size {
    int rows, cols;
};
// A smaller screen, a larger one, one with an odd width for the centring, and last the size the
// screen already has, which must still bring one redraw.
const Size sizes_after[] = {{12, 40}, {50, 132}, {30, 81}, {25, 80}};

TEST_F(Resize, EveryWindowIsDrawnAgainInsideTheNewScreen) {
    for (const WindowKind& kind : window_kinds()) {
        for (const Size& size : sizes_after) {
            SCOPED_TRACE(std::string(kind.name) + " on " + std::to_string(size.rows) + "x" +
                         std::to_string(size.cols));
            open_console(25, 80);
            // Queued before the window opens, so that the window starts at 25x80 and meets the new
            // size while it waits for a key.
            platform::push_resize(size.rows, size.cols);
            EXPECT_THROW(kind.open(), platform::NoMoreKeys);
            EXPECT_EQ(screen_rows, size.rows);
            EXPECT_EQ(screen_cols, size.cols);
            EXPECT_EQ(base_draws, 1) << "the base view drawn once for the new size";
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            kind.check(&r1, &c1, &r2, &c2);
            // The rectangle that check has just filled in is the only part of the screen allowed
            // to differ from the base view.
            expect_base_outside(r1, c1, r2, c2);
        }
    }
}

TEST_F(Resize, AWindowThatClosesAfterAResizeLeavesTheNewBaseView) {
    const std::vector<std::pair<const char*, std::function<void()>>> closers = {
        {"message box", [] { message_box(box_ok, "%s", " information "); }},
        {"prompt line", [] { prompt_line(" T ", prompt_buffer, sizeof prompt_buffer, 0); }},
        {"line viewer", [] { browse_lines(viewer_text, 3, "t"); }},
        {"help window", [] { help_window(help_text); }},
    };
    for (const auto& [name, open] : closers) {
        SCOPED_TRACE(name);
        open_console(25, 80);
        platform::push_resize(14, 50);
        // Esc comes after the resize in the queue, so the window is first drawn for 14x50 and then
        // closed there.
        platform::push_key(k_esc);
        open();
        // Cells saved at 25x80 do not fit a 14x50 screen, so closing draws the base view again
        // instead of putting them back.
        EXPECT_EQ(base_draws, 2) << "once at the resize, once for what lay below the window";
        expect_all_base();
    }
}

TEST_F(Resize, WithoutAResizeTheSavedScreenComesBackAsItWas) {
    platform::push_key(k_esc);
    message_box(box_ok, "%s", " information ");
    // Without a resize the cells under the box come back from the saved copy, and the redraw hook
    // is not called at all.
    EXPECT_EQ(base_draws, 0);
    expect_all_base();
}

TEST_F(Resize, KeysGoOnWorkingInTheResizedWindow) {
    // Yes/No: Tab moves to No on the new screen, Enter answers.
    platform::push_resize(15, 60);
    platform::push_keys({k_tab, k_enter});
    // 0 is the answer No. Yes is selected when the box opens, so a Tab lost to the resize would
    // make Enter answer Yes.
    EXPECT_EQ(message_box(box_yes_no, "%s", " Logoff ? "), 0);

    // A prompt: what was typed before the resize is kept and goes on after it.
    open_console(25, 80);
    char host[32] = "";
    for (char ch : std::string("ftp.exa")) platform::push_key(ch);
    // The resize falls between the seventh and the eighth of the 15 characters typed.
    platform::push_resize(10, 30);
    for (char ch : std::string("mple.org")) platform::push_key(ch);
    platform::push_key(k_enter);
    EXPECT_EQ(prompt_line(" Host ", host, sizeof host, 0), 2);
    EXPECT_STREQ(host, "ftp.example.org") << "a narrower screen cuts nothing typed";
}

TEST_F(Resize, AWindowOverAnotherGivesTheNewScreenToBoth) {
    // The viewer, its help over it, a resize while the help is open, the help closed: the
    // viewer stands alone, drawn for the new size.
    platform::push_keys({k_f1});
    platform::push_resize(20, 60);
    // Esc closes the help only. The viewer then asks for a key, finds none and stays on the screen
    // to be looked at.
    platform::push_key(k_esc);
    EXPECT_THROW(browse_lines(viewer_text, 3, "notes.txt"), platform::NoMoreKeys);
    EXPECT_EQ(platform::screen_text(0, 0, 9), "notes.txt");
    EXPECT_EQ(platform::screen_attr(0, 59), header_colour);
    // Nine characters of text and 51 blanks make up the 60 columns, so leftovers further along the
    // row would show.
    EXPECT_EQ(platform::screen_text(1, 0, 60), "line zero" + std::string(51, ' '));
    EXPECT_EQ(platform::screen_attr(19, 59), viewer_colour) << "no trace of the help window";
    // 0xB4 stands at the left of the help title, so looking for it on each row finds a title that
    // was left behind.
    for (int r = 0; r < 20; ++r)
        EXPECT_EQ(platform::screen_text(r).find('\xB4'), std::string::npos);
}

TEST_F(Resize, ScreensFromOneCellUpNeverCrashOrDrawOutside) {
    // Every window on every small screen, and a storm of sizes while one is open.
    for (const WindowKind& kind : window_kinds()) {
        // On these sizes the test asks only that the window opens and waits for a key. Its place
        // is not checked, because the rectangles in window_kinds assume a screen with room for the
        // window.
        for (int rows = 1; rows <= 6; ++rows) {
            for (int cols : {1, 2, 5, 11, 12, 13, 21, 23}) {
                SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(rows) + "x" +
                             std::to_string(cols));
                open_console(rows, cols);
                EXPECT_THROW(kind.open(), platform::NoMoreKeys);
            }
        }
        open_console(25, 80);
        // The remainders scatter the sizes over 1 to 200 rows and 1 to 500 columns without random
        // numbers, so a failure can be repeated. For i = 6 the size is 1 + 222 % 200 = 23 rows and
        // 1 + 546 % 500 = 47 columns.
        for (int i = 0; i < 200; ++i) platform::push_resize(1 + (i * 37) % 200, 1 + (i * 91) % 500);
        // Ends the storm on a known size with room for each window, so that the place and the
        // surroundings can be checked again.
        platform::push_resize(24, 80);
        EXPECT_THROW(kind.open(), platform::NoMoreKeys);
        EXPECT_EQ(platform::console_rows(), 24);
        EXPECT_EQ(platform::console_cols(), 80);
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        kind.check(&r1, &c1, &r2, &c2);
        expect_base_outside(r1, c1, r2, c2);
    }
}

// ---------------------------------------------------------------- the smallest screens

TEST_F(Resize, TheExitBoxOnTwelveByFour) {
    open_console(4, 12);
    platform::push_keys({});
    EXPECT_THROW(message_box(box_yes_no, "%s", "       Exit ZELK ?      "), platform::NoMoreKeys);
    // The frame whole, the question without its blanks, the buttons inside the frame.
    EXPECT_EQ(platform::screen_text(0), "\xDA" + std::string(10, '\xC4') + "\xBF");
    // Inside the frame ten columns are left, so "Exit ZELK " fits and the question mark is cut.
    // The literal is in two pieces because E is a hex digit and would otherwise be read as part of
    // the \xB3 escape.
    EXPECT_EQ(platform::screen_text(1), "\xB3"
                                        "Exit ZELK \xB3");
    EXPECT_EQ(platform::screen_text(2), "\xB3 Yes  No  \xB3");
    EXPECT_EQ(platform::screen_text(3), "\xC0" + std::string(10, '\xC4') + "\xD9");
    EXPECT_EQ(platform::screen_attr(2, 2), selected_colour);
    // Column 2 is the Y of the selected Yes; column 6 is the blank before No, which must keep the
    // colour of the box.
    EXPECT_EQ(platform::screen_attr(2, 6), box_colour);
    platform::push_keys({k_tab, k_enter});
    EXPECT_EQ(message_box(box_yes_no, "%s", "       Exit ZELK ?      "), 0);
}

TEST_F(Resize, ABoxLowerThanItsFrameKeepsItsButtons) {
    struct Case {
        int rows;
        int button_row;
        int text_row; // -1: no room
    };
    // What is dropped first is the frame, then the text, never the buttons: three rows lose the
    // lower frame, two rows hold just the text and the buttons, and a single row keeps the buttons
    // alone.
    const Case cases[] = {{4, 2, 1}, {3, 2, 1}, {2, 1, 0}, {1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        open_console(c.rows, 40);
        EXPECT_THROW(message_box(box_ok, "%s", " Connection lost. "), platform::NoMoreKeys);
        EXPECT_NE(platform::screen_text(c.button_row).find("   OK   "), std::string::npos);
        if (c.text_row >= 0) {
            EXPECT_NE(platform::screen_text(c.text_row).find(" Connection lost. "),
                      std::string::npos);
        }
    }
}

TEST_F(Resize, WhatTakesKeysStaysOnAScreenTooLowForItsBox) {
    // A prompt: the field (and the cursor in it) on the screen whatever its height.
    for (int rows = 1; rows <= 7; ++rows) {
        SCOPED_TRACE(rows);
        open_console(rows, 40);
        char host[32] = "ftp.example.org";
        EXPECT_THROW(prompt_line(" Host ", host, sizeof host, 0), platform::NoMoreKeys);
        // The field normally lies one row below the box's top at rows - 6. With 7 rows that is row
        // 2, and from 5 rows down it stays on row 0.
        const int row = std::max(0, rows - 5);
        EXPECT_EQ(platform::screen_text(row, 6, 15), "ftp.example.org");
        EXPECT_EQ(cursor(), std::make_pair(row, 21));
    }
    // A form of three fields on eight rows: each field, as Tab reaches it, is on the screen
    // with the cursor in it, and what is typed goes into its own buffer.
    open_console(8, 40);
    // The texts are set once for the three runs below, which is enough because those runs press
    // only Tab and change nothing.
    snprintf(form_one, sizeof form_one, "one");
    snprintf(form_two, sizeof form_two, "two");
    char three[64] = "three";
    const char* labels[3] = {"Host:", "User:", "Dir:"};
    char* buffers[3] = {form_one, form_two, three};
    const size_t sizes[3] = {sizeof form_one, sizeof form_two, sizeof three};
    // With a label, a field and a line for each entry and one more line on top, three entries need
    // 3 * 3 + 1 = 10 rows. The screen has 8, so the form has to move to keep the edited field in
    // view.
    for (int field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        // As many Tabs as the field's index lead to it from the first one: none for 0, two for 2.
        std::vector<int> keys(static_cast<size_t>(field), k_tab);
        platform::push_keys(keys);
        EXPECT_THROW(entry_form(3, labels, buffers, sizes), platform::NoMoreKeys);
        const auto [row, col] = cursor();
        // The row is used in the screen reads that follow, so a row off the screen has to stop the
        // test here.
        ASSERT_TRUE(row >= 0 && row < 8) << row;
        EXPECT_EQ(col, 6 + static_cast<int>(strlen(buffers[field])));
        EXPECT_EQ(platform::screen_text(row, 6, static_cast<int>(strlen(buffers[field]))),
                  buffers[field]);
        EXPECT_EQ(platform::screen_text(row - 1, 6, static_cast<int>(strlen(labels[field]))),
                  labels[field]);
    }
    // Two Tabs reach the third field, and End puts the cursor behind its text so that '!' is added
    // there. Enter then accepts the whole form, which returns 2.
    platform::push_keys({k_tab, k_tab, k_end, '!', k_enter});
    EXPECT_EQ(entry_form(3, labels, buffers, sizes), 2);
    EXPECT_STREQ(three, "three!");
    EXPECT_STREQ(form_one, "one");
    // The drive chooser: the letters on the screen.
    for (int rows = 1; rows <= 5; ++rows) {
        SCOPED_TRACE(rows);
        open_console(rows, 40);
        EXPECT_THROW(choose_drive_from(0x7, 2), platform::NoMoreKeys);
        // The row of the letters depends on how much of the box fits, so finding them on some row
        // is enough.
        bool seen = false;
        for (int r = 0; r < rows; ++r)
            seen = seen || platform::screen_text(r).find("A  B  C") != std::string::npos;
        EXPECT_TRUE(seen);
    }
}

TEST_F(Resize, TheHelpTitleIsCutAtTheFrameOnANarrowScreen) {
    open_console(25, 25);
    EXPECT_THROW(help_window(help_text), platform::NoMoreKeys);
    // The frame from column 3 to 22; the title from column 7 stops before the corner.
    EXPECT_EQ(platform::screen_text(1, 3), "\xDA\xC4\xC4\xC4\xB4 Help - Esc to\xBF%%");
    // Columns 0 to 2 lie outside the window and keep the base view, followed by the left frame in
    // column 3. A title running past column 24 would have landed here.
    EXPECT_EQ(platform::screen_text(2, 0, 4), "%%%\xB3") << "nothing wrapped onto row 2";
}

TEST_F(Resize, EntryFieldsOnScreensTooNarrowForACharacterKeepTheirText) {
    // On a wide screen the text begins at column 6 and the right frame stands at cols - 4. With 12
    // columns that frame would be at 8, and with 5 at column 1, left of the text itself.
    for (int cols : {1, 5, 11, 12}) {
        SCOPED_TRACE(cols);
        open_console(25, cols);
        char buffer[32] = "ftp.example.org";
        // Enter alone accepts what the buffer holds, and it must come back whole, not cut to the
        // width on the screen.
        platform::push_keys({k_enter});
        EXPECT_EQ(prompt_line(" Host ", buffer, sizeof buffer, 0), 2);
        EXPECT_STREQ(buffer, "ftp.example.org");

        snprintf(form_one, sizeof form_one, "one");
        snprintf(form_two, sizeof form_two, "two");
        // Here a field is edited that has little or no room on the screen: End and '!' must still
        // change form_one, and the Tab into the second field must leave form_two as it was.
        platform::push_keys({k_end, '!', k_tab, k_enter});
        EXPECT_EQ(entry_form(2, form_labels, form_buffers, form_sizes), 2);
        EXPECT_STREQ(form_one, "one!");
        EXPECT_STREQ(form_two, "two");
    }
}

} // namespace
