#include "toolkit/entry.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr uint8_t empty_cell_char = glyph_middle_dot;
constexpr char mask_char = '*';

// Hides the cursor and gives the saved screen back when the box closes. When a key read
// throws (a test's scripted keys ran out) the box stays on the screen for the catcher.
struct box_keeper {
    saved_screen* block = save_screen();
    int unwinding = std::uncaught_exceptions();
    ~box_keeper() {
        if (std::uncaught_exceptions() > unwinding) {
            discard_screen(block);
            return;
        }
        show_cursor(0);
        restore_screen(block);
    }
    box_keeper() = default;
    box_keeper(const box_keeper&) = delete;
    box_keeper& operator=(const box_keeper&) = delete;
};

void char_run(int row, int col, uint8_t ch, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_char(row, col, ch, n);
}

void attr_run(int row, int col, uint8_t attr, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_attr(row, col, attr, n);
}

// The cells a field takes: screen_cols - 11, never more than the buffer holds. A screen too
// narrow for even one character (under 13 columns) does not limit the field: it takes the
// buffer's size and shows what fits, so the text it opens with is kept.
int field_capacity(size_t buffer_size) {
    long cap = screen_cols - 11L;
    if (cap < 2) cap = static_cast<long>(buffer_size > 0x7FFFFFFF ? 0x7FFFFFFF : buffer_size);
    if (static_cast<size_t>(cap) > buffer_size) cap = static_cast<long>(buffer_size);
    return cap < 1 ? 1 : static_cast<int>(cap);
}

// The capacity after a resize: as at the start for the new width, but never less than the
// text being edited holds, so a narrower screen cuts nothing the user typed.
int field_capacity_now(size_t buffer_size, const char* text, int size) {
    const int cap = field_capacity(buffer_size);
    const int need = static_cast<int>(strnlen(text, static_cast<size_t>(size))) + 1;
    return cap < need ? need : cap;
}

// An entry field being edited: its place, capacity and colour, and the cursor.
struct field {
    char* buffer;
    int size;
    uint8_t attr;
    int row, col;
    unsigned flags;
    int pos = 0;
};

void draw_text(const field& f, int len) {
    if ((f.flags & entry_mask) != 0)
        char_run(f.row, f.col, mask_char, len);
    else
        put_clipped(f.buffer, len, f.row, f.col, f.col + f.size - 1);
    char_run(f.row, f.col + len, empty_cell_char, f.size - len);
}

// The whole field: its colour, its text and the cursor in it (after a resize).
void draw_whole(const field& f) {
    attr_run(f.row, f.col, f.attr, f.size);
    draw_text(f, static_cast<int>(strlen(f.buffer)));
    platform::set_cursor_pos(f.row, f.col + f.pos);
}

// Where the character before pos starts, and how long the one at pos is: a double-byte
// character is passed, deleted and kept as a whole (one byte in single-byte editions).
int char_start_before(const char* text, int pos) {
    if (!platform::edition_double_byte) return pos - 1;
    int i = 0, start = 0;
    while (i < pos) {
        start = i;
        i +=
            static_cast<int>(platform::edition_char_length(text + i, static_cast<size_t>(pos - i)));
    }
    return start;
}

int char_length_at(const char* text, int pos, int len) {
    return static_cast<int>(
        platform::edition_char_length(text + pos, static_cast<size_t>(len - pos)));
}

// Whether the text ends in the lead byte of a double-byte character without its trail.
bool ends_in_half(const char* text, int len) {
    if (len == 0) return false;
    const int start = char_start_before(text, len);
    return len - start == 1 && platform::edition_lead_byte(static_cast<uint8_t>(text[start]));
}

int edit(field& f) {
    char* buffer = f.buffer;
    attr_run(f.row, f.col, f.attr, f.size);
    // A valid string that has no NUL among its first size + 1 bytes goes on past them, so
    // reading up to index size stays inside it.
    if (strnlen(buffer, static_cast<size_t>(f.size) + 1) > static_cast<size_t>(f.size))
        buffer[0] = '\0';
    buffer[f.size - 1] = '\0';
    f.pos = static_cast<int>(strlen(buffer));
    bool insert = true;
    bool first = true;
    bool changed = true;
    for (;;) {
        // The size may have grown with the screen (a resize), never below the text.
        const int size = f.size;
        buffer[size - 1] = '\0';
        int len = static_cast<int>(strlen(buffer));
        if (changed) {
            draw_text(f, len);
            changed = false;
        }
        platform::set_cursor_pos(f.row, f.col + f.pos);
        key_code key = get_key();
        bool was_first = first;
        first = false;
        int& pos = f.pos;
        switch (key) {
        case key_enter: return entry_enter;
        case key_esc: return entry_esc;
        case key_tab:
            if ((f.flags & entry_tabs) != 0) return entry_tab;
            break;
        case key_shift_tab:
            if ((f.flags & entry_tabs) != 0) return entry_shift_tab;
            break;
        case key_home: pos = 0; break;
        case key_end: pos = len; break;
        case key_left:
            if (pos > 0) pos = char_start_before(buffer, pos);
            break;
        case key_right:
            if (pos < len) pos += char_length_at(buffer, pos, len);
            break;
        case key_insert: insert = !insert; break;
        case key_backspace:
            if (was_first) {
                buffer[0] = '\0';
                pos = 0;
                changed = true;
            } else if (pos > 0) {
                const int start = char_start_before(buffer, pos);
                memmove(buffer + start, buffer + pos, static_cast<size_t>(len - pos + 1));
                pos = start;
                changed = true;
            }
            break;
        case key_delete:
            if (was_first) {
                buffer[0] = '\0';
                pos = 0;
                changed = true;
            } else if (pos < len) {
                const int n = char_length_at(buffer, pos, len);
                memmove(buffer + pos, buffer + pos + n, static_cast<size_t>(len - pos - n + 1));
                changed = true;
            }
            break;
        default:
            if (was_first) {
                buffer[0] = '\0';
                len = 0;
                pos = 0;
                changed = true;
            }
            if (key >= 32 && key <= 255 && pos == size - 1 && platform::edition_double_byte &&
                ends_in_half(buffer, len)) {
                // The trail byte of a character whose lead took the last place: neither stays.
                buffer[--pos] = '\0';
                changed = true;
            } else if (key >= 32 && key <= 255 && pos != size - 1) {
                if (insert) {
                    // The text moves one place right; a character pushed past the field's
                    // last text position (size - 2) is lost, a double-byte one whole.
                    int keep = len < size - 2 ? len : size - 2;
                    if (keep < len)
                        keep = static_cast<int>(platform::edition_fit(
                            buffer, static_cast<size_t>(len), static_cast<size_t>(keep)));
                    if (keep > pos) memmove(buffer + pos + 1, buffer + pos, keep - pos);
                    int new_len = (keep > pos ? keep : pos) + 1;
                    buffer[new_len] = '\0';
                } else if (pos == len) {
                    buffer[len + 1] = '\0';
                }
                buffer[pos] = static_cast<char>(key);
                ++pos;
                changed = true;
            }
            break;
        }
    }
}

// Text over the cells of a row from col to last_col, cut there.
void put_text(const char* text, int row, int col, int last_col) {
    if (text != nullptr) put_clipped(text, static_cast<int>(strlen(text)), row, col, last_col);
}

} // namespace

int entry_field(char* buffer, int size, uint8_t attr, int row, int col, unsigned flags) {
    if (buffer == nullptr || size < 1) return entry_esc;
    field f{buffer, size, attr, row, col, flags};
    return edit(f);
}

int prompt_line(const char* title, char* buffer, size_t buffer_size, unsigned flags) {
    if (buffer == nullptr || buffer_size < 1) return entry_esc;
    box_keeper saved;
    field f{
        buffer, field_capacity(buffer_size), options.colour_attrs[clr_dialog_box_entryfield], 0, 6,
        flags};
    bool editing = false;
    // The box and the field from the screen's size: at the start and after every resize.
    auto draw = [&] {
        // The field on row screen_rows - 5, or on the top row of a screen lower than that.
        f.row = std::max(0, screen_rows - 5);
        const int top = f.row - 1;
        const int right = screen_cols - 4;
        fill_box(top, 4, f.row + 1, right, options.colour_attrs[clr_dialog_box_text]);
        draw_frame(top, 4, f.row + 1, right);
        put_text(title, top, 6, right - 1);
        if (editing) {
            f.size = field_capacity_now(buffer_size, buffer, f.size);
            draw_whole(f);
        }
    };
    draw();
    window_redraw redraw(draw);
    editing = true;
    show_cursor(1);
    return edit(f);
}

int entry_form(int count, const char* const* labels, char* const* buffers, const size_t* sizes) {
    if (count < 1) return entry_esc;
    box_keeper saved;
    const uint8_t field_attr = options.colour_attrs[clr_dialog_box_entryfield];
    int i = 0;
    field f{buffers[0], field_capacity(sizes[0]), field_attr, 0, 6, entry_tabs};
    bool editing = false;
    // Where the box starts for field i: r2 = screen_rows - 4 and r1 = r2 - 3 * count, moved
    // down or up on a screen too low for the whole form, so that field i is on the screen,
    // and its label above it where there is a row for it.
    auto first_row = [&] {
        const int r1 = screen_rows - 4 - 3 * count;
        const int row = r1 + 3 * i + 2;
        const int top = screen_rows >= 2 ? row - 1 : row;
        if (top < 0) return r1 - top;
        if (row > screen_rows - 1) return r1 - (row - (screen_rows - 1));
        return r1;
    };
    int shown_r1 = 0;
    auto draw = [&] {
        const int r1 = shown_r1 = first_row();
        const int r2 = r1 + 3 * count;
        const int right = screen_cols - 4;
        fill_box(r1, 4, r2, right, options.colour_attrs[clr_dialog_box_text]);
        draw_frame(r1, 4, r2, right);
        for (int k = 0; k < count; ++k) {
            const int r = r1 + 3 * k;
            if (k > 0) {
                char_run(r, 4, glyph_tee_left, 1);
                char_run(r, 5, glyph_horizontal, screen_cols - 9);
                char_run(r, right, glyph_tee_right, 1);
            }
            put_text(labels[k], r + 1, 6, right - 1);
            attr_run(r + 2, 6, field_attr, screen_cols - 11);
            put_clipped(buffers[k], static_cast<int>(strnlen(buffers[k], sizes[k])), r + 2, 6,
                        screen_cols - 6);
        }
        put_text(_(" Use Tab/Shift-Tab to move between fields "), r2, 6, right - 1);
        f.row = r1 + 3 * i + 2;
        if (editing) {
            f.size = field_capacity_now(sizes[i], buffers[i], f.size);
            draw_whole(f);
        }
    };
    draw();
    window_redraw redraw(draw);
    show_cursor(1);
    for (;;) {
        f.buffer = buffers[i];
        f.size = field_capacity(sizes[i]);
        // Moving to a field the low screen cannot show with the box where it is: the screen
        // again with the box moved (redraw_windows draws this form too).
        if (first_row() != shown_r1) redraw_windows();
        f.row = shown_r1 + 3 * i + 2;
        editing = true;
        int result = edit(f);
        editing = false;
        if (result == entry_tab)
            i = i + 1 < count ? i + 1 : 0;
        else if (result == entry_shift_tab)
            i = i > 0 ? i - 1 : count - 1;
        else
            return result;
    }
}
