#include "toolkit/dialog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/console.h"
#include "toolkit/debuglog.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr size_t text_size = 8192;
constexpr int max_answers = 16;

// Gives the saved screen back when the dialog closes. When a key read throws (a test's
// scripted keys ran out) the box stays on the screen for the catcher to look at.
struct screen_keeper {
    saved_screen* block = save_screen();
    int unwinding = std::uncaught_exceptions();
    ~screen_keeper() {
        if (std::uncaught_exceptions() > unwinding)
            discard_screen(block);
        else
            restore_screen(block);
    }
    screen_keeper() = default;
    screen_keeper(const screen_keeper&) = delete;
    screen_keeper& operator=(const screen_keeper&) = delete;
};

struct text_shape {
    int lines = 1;
    int longest = 0;
};

text_shape measure(const char* text) {
    text_shape shape;
    int run = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            ++shape.lines;
            run = 0;
        } else if (++run > shape.longest) {
            shape.longest = run;
        }
    }
    return shape;
}

// A box's rows: the frame, the text, the separator and the button row, as the screen holds
// them. A screen too low for the whole box keeps the buttons first, then a text line, then
// the frame rows (no separator), so what takes the keys is always in sight.
struct box {
    int h, w, r1, r2, c1, c2;
    int text_row; // the first text row; h rows of text from it
    int sep_row;  // -1: no room for the separator
    int button_row;
    bool top, bottom; // the frame's top and bottom rows are drawn
    uint8_t colour;
};

box place_box(int lines, int w, unsigned flags) {
    box b;
    b.h = lines < screen_rows - 4 ? lines : screen_rows - 4;
    if (b.h < 1) b.h = 1;
    b.w = w;
    if (screen_rows >= b.h + 4) {
        b.r1 = (screen_rows - b.h - 4) / 2;
        b.r2 = b.r1 + b.h + 3;
        b.text_row = b.r1 + 1;
        b.sep_row = b.r2 - 2;
        b.button_row = b.r2 - 1;
        b.top = b.bottom = true;
    } else {
        const int rows = screen_rows > 1 ? screen_rows : 1;
        b.r1 = 0;
        b.sep_row = -1;
        b.top = rows >= 3;
        b.bottom = rows >= 4;
        b.text_row = b.top ? 1 : 0;
        b.button_row = rows >= 2 ? b.text_row + 1 : 0;
        if (rows < 2) b.text_row = -1; // no row for the text at all
        b.r2 = b.button_row + (b.bottom ? 1 : 0);
    }
    b.c1 = (screen_cols - b.w - 2) / 2;
    b.c2 = b.c1 + b.w + 1;
    b.colour =
        options
            .colour_attrs[(flags & box_warn) != 0 ? clr_dialog_box_text_warn : clr_dialog_box_text];
    return b;
}

void attr_run(int row, int col, uint8_t attr, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_attr(row, col, attr, n);
}

// The box's cells, composed off the screen and then written a row at a time: the terminal
// gets each cell once instead of a fill, a frame and a text pass over it.
struct canvas {
    const box& b;
    int cols;
    std::vector<platform::Cell> cells;

    explicit canvas(const box& bx)
        : b(bx), cols(bx.c2 - bx.c1 + 1),
          cells(static_cast<size_t>(bx.r2 - bx.r1 + 1) * cols, platform::Cell{' ', bx.colour}) {}

    void put(int row, int col, uint8_t ch, uint8_t attr) {
        if (row < b.r1 || row > b.r2 || col < b.c1 || col > b.c2) return;
        cells[static_cast<size_t>(row - b.r1) * cols + (col - b.c1)] = platform::Cell{ch, attr};
    }
    void put_run(int row, int col, uint8_t ch, int n) {
        for (int i = 0; i < n; ++i) put(row, col + i, ch, b.colour);
    }
    // At most n characters of text from (row, col), none past the frame's inner edge.
    void put_text(int row, int col, const char* text, int n, uint8_t attr) {
        for (int i = 0; i < n && col + i < b.c2; ++i)
            put(row, col + i, static_cast<uint8_t>(text[i]), attr);
    }
    void show() const {
        for (int r = b.r1; r <= b.r2; ++r) {
            int col = b.c1;
            int n = cols;
            if (clip_run(r, &col, &n))
                platform::write_cells(
                    r, col, &cells[static_cast<size_t>(r - b.r1) * cols + (col - b.c1)], n);
        }
    }
};

// A line of n characters without the blanks around it, for a box narrower than the line.
void trim_blanks(const char** text, int* n) {
    while (*n > 0 && **text == ' ') ++*text, --*n;
    while (*n > 0 && (*text)[*n - 1] == ' ') --*n;
}

// The frame, the separator above the button row and the text, each line on its own row
// inside the box; what the box cannot hold is not shown, so the frame stays whole. A line
// wider than the box loses its surrounding blanks first.
void draw_box(canvas& cv, const char* text) {
    const box& b = cv.b;
    if (b.top) cv.put_run(b.r1, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
    if (b.bottom) cv.put_run(b.r2, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
    for (int r = b.top ? b.r1 + 1 : b.r1; r <= (b.bottom ? b.r2 - 1 : b.r2); ++r) {
        cv.put_run(r, b.c1, glyph_vertical, 1);
        cv.put_run(r, b.c2, glyph_vertical, 1);
    }
    if (b.top) {
        cv.put_run(b.r1, b.c1, glyph_top_left, 1);
        cv.put_run(b.r1, b.c2, glyph_top_right, 1);
    }
    if (b.bottom) {
        cv.put_run(b.r2, b.c1, glyph_bottom_left, 1);
        cv.put_run(b.r2, b.c2, glyph_bottom_right, 1);
    }
    if (b.sep_row >= 0) {
        cv.put_run(b.sep_row, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
        cv.put_run(b.sep_row, b.c1, glyph_tee_left, 1);
        cv.put_run(b.sep_row, b.c2, glyph_tee_right, 1);
    }
    if (b.text_row < 0) return;
    const char* line = text;
    const int rows = b.sep_row >= 0 ? b.h : 1;
    for (int i = 0; i < rows; ++i) {
        const char* end = strchr(line, '\n');
        int n = end != nullptr ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        const char* shown = line;
        if (n > b.w) trim_blanks(&shown, &n);
        cv.put_text(b.text_row + i, b.c1 + 1, shown, n, b.colour);
        if (end == nullptr) break;
        line = end + 1;
    }
}

// A button: where it starts, how many cells it takes and its text.
struct button {
    int col;
    int n;
    const char* text;
};

// Buttons laid out in the box's width: as the full texts where they fit, else without
// their blanks, side by side from the middle, so no button ever covers the frame.
void place_buttons(const box& b, button* buttons, int count, const int* full_cols) {
    bool fits = true;
    for (int i = 0; i < count; ++i)
        if (full_cols[i] < b.c1 + 1 || full_cols[i] + buttons[i].n > b.c2) fits = false;
    if (fits) {
        for (int i = 0; i < count; ++i) buttons[i].col = full_cols[i];
        return;
    }
    int span = -2;
    for (int i = 0; i < count; ++i) {
        trim_blanks(&buttons[i].text, &buttons[i].n);
        span += buttons[i].n + 2;
    }
    int col = b.c1 + 1 + (b.w > span ? (b.w - span) / 2 : 0);
    for (int i = 0; i < count; ++i) {
        buttons[i].col = col;
        col += buttons[i].n + 2;
    }
}

// The cells of a button as the box shows them (cut at the frame); 0 when none.
int button_cells(const box& b, const button& k) {
    return std::max(0, std::min(k.n, b.c2 - k.col));
}

} // namespace

int message_box(unsigned flags, const char* format, ...) {
    char text[text_size];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return message_dialog(flags, text);
}

int ask_choice(unsigned flags, const char* format, const char* answers, ...) {
    char text[text_size];
    va_list args;
    va_start(args, answers);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return choice_dialog(flags, text, answers);
}

int message_dialog(unsigned flags, const char* text) {
    if (text == nullptr) text = "";
    const text_shape shape = measure(text);
    const uint8_t selected = options.colour_attrs[clr_dialog_box_selected];
    const bool yes_no = (flags & box_yes_no) != 0;
    const bool ok = !yes_no && (flags & box_ok) != 0;

    screen_keeper saved;
    box b{};
    button buttons[2];
    bool yes = true;
    // The whole box from the screen's size: at the start and after every resize.
    auto draw = [&] {
        int w = shape.longest < screen_cols - 2 ? shape.longest : screen_cols - 2;
        if (w < 20) w = 20;
        if (w > screen_cols - 2) w = std::max(1, screen_cols - 2); // a screen under 22 columns
        b = place_box(shape.lines, w, flags);
        canvas cv(b);
        draw_box(cv, text);
        if (yes_no) {
            buttons[0] = {0, 7, _("  Yes  ")};
            buttons[1] = {0, 7, _("  No   ")};
            const int yes_col = b.c1 + (b.c2 - b.c1 - 17) / 2 + 1;
            const int cols[2] = {yes_col, yes_col + 9};
            place_buttons(b, buttons, 2, cols);
            cv.put_text(b.button_row, buttons[0].col, buttons[0].text, buttons[0].n,
                        yes ? selected : b.colour);
            cv.put_text(b.button_row, buttons[1].col, buttons[1].text, buttons[1].n,
                        yes ? b.colour : selected);
        } else if (ok) {
            buttons[0] = {0, 8, _("   OK   ")};
            const int cols[1] = {b.c1 + (b.c2 - b.c1 - 9) / 2 + 1};
            place_buttons(b, buttons, 1, cols);
            cv.put_text(b.button_row, buttons[0].col, buttons[0].text, buttons[0].n, selected);
        }
        cv.show();
    };
    draw();
    window_redraw redraw(draw);

    for (;;) {
        if (yes_no) {
            attr_run(b.button_row, buttons[0].col, yes ? selected : b.colour,
                     button_cells(b, buttons[0]));
            attr_run(b.button_row, buttons[1].col, yes ? b.colour : selected,
                     button_cells(b, buttons[1]));
        }
        switch (get_key()) {
        case key_tab:
        case key_space:
        case key_left:
        case key_right: yes = !yes; break;
        case key_enter: return yes ? 1 : 0;
        case 'Y':
        case 'y': return 1;
        case key_esc:
        case 'N':
        case 'n': return 0;
        default: break;
        }
    }
}

int choice_dialog(unsigned flags, const char* text, const char* answers) {
    if (text == nullptr) text = "";
    if (answers == nullptr) answers = "";
    const text_shape shape = measure(text);
    const int answers_len = static_cast<int>(strlen(answers));

    // The answers: each sits one blank column after the one before it.
    button buttons[max_answers];
    int count = 0;
    for (const char* p = answers; count < max_answers;) {
        const char* end = strchr(p, '\n');
        int n = end != nullptr ? static_cast<int>(end - p) : static_cast<int>(strlen(p));
        buttons[count++] = {0, n, p};
        if (end == nullptr) break;
        p = end + 1;
    }
    const uint8_t selected = options.colour_attrs[clr_dialog_box_selected];

    screen_keeper saved;
    box b{};
    button shown[max_answers];
    int choice = 0;
    bool first = true;
    auto draw = [&] {
        int w = shape.longest > answers_len + 4 ? shape.longest : answers_len + 4;
        if (first) debug_log("cols = %d\n", shape.longest);
        if (w < 20) w = 20;
        if (w > screen_cols - 2) w = std::max(1, screen_cols - 2);
        if (first) debug_log("cols = %d\n", w);
        b = place_box(shape.lines, w, flags);
        if (first) {
            debug_log("r1 = %d, r2 = %d, c1 = %d, c2 = %d\n", b.r1, b.r2, b.c1, b.c2);
            debug_log("answers = [%s], numchoices = %d\n", answers, count);
        }
        first = false;
        int cols[max_answers];
        for (int i = 0, col = b.c1 + 2; i < count; col += buttons[i].n + 1, ++i) {
            shown[i] = buttons[i];
            cols[i] = col;
        }
        // Answers that do not fit the box lose their blanks, starting at its inner edge.
        if (count > 0 && cols[count - 1] + shown[count - 1].n > b.c2) {
            for (int i = 0, col = b.c1 + 1; i < count; ++i) {
                trim_blanks(&shown[i].text, &shown[i].n);
                shown[i].col = col;
                col += shown[i].n + 1;
            }
        } else {
            for (int i = 0; i < count; ++i) shown[i].col = cols[i];
        }
        canvas cv(b);
        draw_box(cv, text);
        for (int i = 0; i < count; ++i)
            cv.put_text(b.button_row, shown[i].col, shown[i].text, shown[i].n,
                        i == choice ? selected : b.colour);
        cv.show();
    };
    draw();
    window_redraw redraw(draw);

    for (;;) {
        for (int i = 0; i < count; ++i)
            attr_run(b.button_row, shown[i].col, i == choice ? selected : b.colour,
                     button_cells(b, shown[i]));
        switch (get_key()) {
        case key_left: choice = choice > 0 ? choice - 1 : count - 1; break;
        case key_right: choice = choice < count - 1 ? choice + 1 : 0; break;
        case key_enter: return choice + 1;
        case key_esc: return 0;
        default: break;
        }
    }
}
