#include "toolkit/dialog.h"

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

struct box {
    int h, w, r1, r2, c1, c2;
    uint8_t colour;
};

box place_box(int lines, int w, unsigned flags) {
    box b;
    b.h = lines < screen_rows - 4 ? lines : screen_rows - 4;
    if (b.h < 1) b.h = 1;
    b.w = w;
    b.r1 = (screen_rows - b.h - 4) / 2;
    b.r2 = b.r1 + b.h + 3;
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

// The frame, the separator above the button row and the text, each line on its own row
// inside the box; what the box cannot hold is not shown, so the frame stays whole.
void draw_box(canvas& cv, const char* text) {
    const box& b = cv.b;
    cv.put_run(b.r1, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
    cv.put_run(b.r2, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
    for (int r = b.r1 + 1; r <= b.r2 - 1; ++r) {
        cv.put_run(r, b.c1, glyph_vertical, 1);
        cv.put_run(r, b.c2, glyph_vertical, 1);
    }
    cv.put_run(b.r1, b.c1, glyph_top_left, 1);
    cv.put_run(b.r1, b.c2, glyph_top_right, 1);
    cv.put_run(b.r2, b.c1, glyph_bottom_left, 1);
    cv.put_run(b.r2, b.c2, glyph_bottom_right, 1);
    cv.put_run(b.r2 - 2, b.c1 + 1, glyph_horizontal, b.c2 - b.c1 - 1);
    cv.put_run(b.r2 - 2, b.c1, glyph_tee_left, 1);
    cv.put_run(b.r2 - 2, b.c2, glyph_tee_right, 1);
    const char* line = text;
    for (int i = 0; i < b.h; ++i) {
        const char* end = strchr(line, '\n');
        int n = end != nullptr ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
        cv.put_text(b.r1 + 1 + i, b.c1 + 1, line, n, b.colour);
        if (end == nullptr) break;
        line = end + 1;
    }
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
    text_shape shape = measure(text);
    int w = shape.longest < screen_cols - 2 ? shape.longest : screen_cols - 2;
    if (w < 20) w = 20;
    box b = place_box(shape.lines, w, flags);
    uint8_t selected = options.colour_attrs[clr_dialog_box_selected];

    screen_keeper saved;
    canvas cv(b);
    draw_box(cv, text);
    const int button_row = b.r2 - 1;
    const int yes_col = b.c1 + (b.c2 - b.c1 - 17) / 2 + 1;
    const int no_col = yes_col + 9;
    if ((flags & box_yes_no) != 0) {
        cv.put_text(button_row, yes_col, _("  Yes  "), 7, selected);
        cv.put_text(button_row, no_col, _("  No   "), 7, b.colour);
    } else if ((flags & box_ok) != 0) {
        int ok_col = b.c1 + (b.c2 - b.c1 - 9) / 2 + 1;
        cv.put_text(button_row, ok_col, _("   OK   "), 8, selected);
    }
    cv.show();

    bool yes = true;
    for (;;) {
        if ((flags & box_yes_no) != 0) {
            attr_run(button_row, yes_col, yes ? selected : b.colour, 7);
            attr_run(button_row, no_col, yes ? b.colour : selected, 7);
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
    text_shape shape = measure(text);
    int answers_len = static_cast<int>(strlen(answers));
    int w = shape.longest > answers_len + 4 ? shape.longest : answers_len + 4;
    debug_log("cols = %d\n", shape.longest);
    if (w < 20) w = 20;
    if (w > screen_cols - 2) w = screen_cols - 2;
    debug_log("cols = %d\n", w);
    box b = place_box(shape.lines, w, flags);
    debug_log("r1 = %d, r2 = %d, c1 = %d, c2 = %d\n", b.r1, b.r2, b.c1, b.c2);

    // Each answer sits one blank column after the one before it.
    int start[max_answers];
    int length[max_answers];
    int count = 0;
    int col = b.c1 + 2;
    for (const char* p = answers; count < max_answers;) {
        const char* end = strchr(p, '\n');
        int n = end != nullptr ? static_cast<int>(end - p) : static_cast<int>(strlen(p));
        start[count] = col;
        length[count] = n;
        ++count;
        col += n + 1;
        if (end == nullptr) break;
        p = end + 1;
    }
    debug_log("answers = [%s], numchoices = %d\n", answers, count);
    uint8_t selected = options.colour_attrs[clr_dialog_box_selected];

    screen_keeper saved;
    canvas cv(b);
    draw_box(cv, text);
    const int button_row = b.r2 - 1;
    const char* p = answers;
    for (int i = 0; i < count; ++i) {
        cv.put_text(button_row, start[i], p, length[i], i == 0 ? selected : b.colour);
        p += length[i] + 1;
    }
    cv.show();

    int choice = 0;
    for (;;) {
        for (int i = 0; i < count; ++i) {
            int n = length[i];
            if (n > b.c2 - start[i]) n = b.c2 - start[i];
            attr_run(button_row, start[i], i == choice ? selected : b.colour, n);
        }
        switch (get_key()) {
        case key_left: choice = choice > 0 ? choice - 1 : count - 1; break;
        case key_right: choice = choice < count - 1 ? choice + 1 : 0; break;
        case key_enter: return choice + 1;
        case key_esc: return 0;
        default: break;
        }
    }
}
