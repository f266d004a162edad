#include "toolkit/entry.h"

#include <cstring>
#include <exception>

#include "platform/console.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr uint8_t empty_cell_char = 0xFA; // '·'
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

// The cells a field takes: screen_cols - 11, never more than the buffer holds, and at least
// one cell so a narrow screen never gives an empty capacity.
int field_capacity(size_t buffer_size) {
    long cap = screen_cols - 11L;
    if (cap < 1) cap = 1;
    if (static_cast<size_t>(cap) > buffer_size) cap = static_cast<long>(buffer_size);
    return static_cast<int>(cap);
}

void draw_field(const char* text, int len, int size, int row, int col, bool masked) {
    if (masked)
        char_run(row, col, mask_char, len);
    else
        put_clipped(text, len, row, col, col + size - 1);
    char_run(row, col + len, empty_cell_char, size - len);
}

} // namespace

int entry_field(char* buffer, int size, uint8_t attr, int row, int col, unsigned flags) {
    if (buffer == nullptr || size < 1) return entry_esc;
    attr_run(row, col, attr, size);
    // A valid string that has no NUL among its first size + 1 bytes goes on past them, so
    // reading up to index size stays inside it.
    if (strnlen(buffer, static_cast<size_t>(size) + 1) > static_cast<size_t>(size))
        buffer[0] = '\0';
    buffer[size - 1] = '\0';
    int pos = static_cast<int>(strlen(buffer));
    bool insert = true;
    bool first = true;
    bool changed = true;
    for (;;) {
        buffer[size - 1] = '\0';
        int len = static_cast<int>(strlen(buffer));
        if (changed) {
            draw_field(buffer, len, size, row, col, (flags & entry_mask) != 0);
            changed = false;
        }
        platform::set_cursor_pos(row, col + pos);
        key_code key = get_key();
        bool was_first = first;
        first = false;
        switch (key) {
        case key_enter: return entry_enter;
        case key_esc: return entry_esc;
        case key_tab:
            if ((flags & entry_tabs) != 0) return entry_tab;
            break;
        case key_shift_tab:
            if ((flags & entry_tabs) != 0) return entry_shift_tab;
            break;
        case key_home: pos = 0; break;
        case key_end: pos = len; break;
        case key_left:
            if (pos > 0) --pos;
            break;
        case key_right:
            if (pos < len) ++pos;
            break;
        case key_insert: insert = !insert; break;
        case key_backspace:
            if (was_first) {
                buffer[0] = '\0';
                pos = 0;
                changed = true;
            } else if (pos > 0) {
                memmove(buffer + pos - 1, buffer + pos, static_cast<size_t>(len - pos + 1));
                --pos;
                changed = true;
            }
            break;
        case key_delete:
            if (was_first) {
                buffer[0] = '\0';
                pos = 0;
                changed = true;
            } else if (pos < len) {
                memmove(buffer + pos, buffer + pos + 1, static_cast<size_t>(len - pos));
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
            if (key >= 32 && key <= 255 && pos != size - 1) {
                if (insert) {
                    // The text moves one place right; a character pushed past the field's
                    // last text position (size - 2) is lost.
                    int keep = len < size - 2 ? len : size - 2;
                    if (keep > pos) memmove(buffer + pos + 1, buffer + pos, keep - pos);
                    int new_len = len + 1 < size - 1 ? len + 1 : size - 1;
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

int prompt_line(const char* title, char* buffer, size_t buffer_size, unsigned flags) {
    box_keeper saved;
    const int top = screen_rows - 6;
    const int right = screen_cols - 4;
    fill_box(top, 4, screen_rows - 4, right, options.colour_attrs[clr_dialog_box_text]);
    draw_frame(top, 4, screen_rows - 4, right);
    if (title != nullptr) put_clipped(title, static_cast<int>(strlen(title)), top, 6, right - 1);
    show_cursor(1);
    return entry_field(buffer, field_capacity(buffer_size),
                       options.colour_attrs[clr_dialog_box_entryfield], screen_rows - 5, 6, flags);
}

int entry_form(int count, const char* const* labels, char* const* buffers, const size_t* sizes) {
    if (count < 1) return entry_esc;
    box_keeper saved;
    const int r2 = screen_rows - 4;
    const int r1 = r2 - 3 * count;
    const int right = screen_cols - 4;
    const uint8_t field_attr = options.colour_attrs[clr_dialog_box_entryfield];
    fill_box(r1, 4, r2, right, options.colour_attrs[clr_dialog_box_text]);
    draw_frame(r1, 4, r2, right);
    for (int i = 0; i < count; ++i) {
        const int r = r1 + 3 * i;
        if (i > 0) {
            char_run(r, 4, glyph_tee_left, 1);
            char_run(r, 5, glyph_horizontal, screen_cols - 9);
            char_run(r, right, glyph_tee_right, 1);
        }
        if (labels[i] != nullptr)
            put_clipped(labels[i], static_cast<int>(strlen(labels[i])), r + 1, 6, right - 1);
        attr_run(r + 2, 6, field_attr, screen_cols - 11);
        put_clipped(buffers[i], static_cast<int>(strnlen(buffers[i], sizes[i])), r + 2, 6,
                    screen_cols - 6);
    }
    const char* footer = _(" Use Tab/Shift-Tab to move between fields ");
    put_clipped(footer, static_cast<int>(strlen(footer)), r2, 6, right - 1);
    show_cursor(1);
    int i = 0;
    for (;;) {
        int result = entry_field(buffers[i], field_capacity(sizes[i]), field_attr, r1 + 3 * i + 2,
                                 6, entry_tabs);
        if (result == entry_tab)
            i = i + 1 < count ? i + 1 : 0;
        else if (result == entry_shift_tab)
            i = i > 0 ? i - 1 : count - 1;
        else
            return result;
    }
}
