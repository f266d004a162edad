#include "toolkit/screen.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"

int screen_rows = 0;
int screen_cols = 0;

struct saved_screen {
    int32_t rows;
    int32_t cols;
    // rows x cols cells in row order follow the header in the same block.
};

namespace {

// The cursor attribute from before show_cursor last hid it. The transfer watcher may clear
// the screen (and so hide the cursor) while the user-interface thread waits.
std::atomic<uint16_t> saved_cursor_attr{0};

platform::Cell* saved_cells(saved_screen* block) {
    return reinterpret_cast<platform::Cell*>(block + 1);
}

// The base view and the open windows' drawing functions, oldest first. A resize may be
// taken by the transfer watcher's key poll while the user-interface thread waits, hence the
// lock; windows open and close on the user-interface thread only. The drawing holds the
// console first, as the resize handler does, so the two locks are always taken in one order.
std::recursive_mutex windows_mutex;
void (*base_redraw)() = nullptr;
std::vector<const std::function<void()>*> open_windows;

// The console's resize handler: the new size, then everything drawn inside it.
void on_console_resized() {
    screen_size_from_console();
    redraw_windows();
}

} // namespace

void set_base_redraw(void (*fn)()) {
    std::lock_guard<std::recursive_mutex> lock(windows_mutex);
    base_redraw = fn;
}

window_redraw::window_redraw(std::function<void()> draw) : draw_(std::move(draw)) {
    std::lock_guard<std::recursive_mutex> lock(windows_mutex);
    open_windows.push_back(&draw_);
}

window_redraw::~window_redraw() {
    std::lock_guard<std::recursive_mutex> lock(windows_mutex);
    auto it = std::find(open_windows.begin(), open_windows.end(), &draw_);
    if (it != open_windows.end()) open_windows.erase(it);
}

void redraw_windows() {
    platform::ConsoleHold hold;
    std::lock_guard<std::recursive_mutex> lock(windows_mutex);
    if (base_redraw != nullptr) base_redraw();
    for (const std::function<void()>* draw : open_windows) (*draw)();
}

bool clip_run(int row, int* col, int* n) {
    // The program's screen, and never past the console even if the two differ.
    int rows = platform::console_rows();
    int cols = platform::console_cols();
    if (screen_rows > 0 && screen_rows < rows) rows = screen_rows;
    if (screen_cols > 0 && screen_cols < cols) cols = screen_cols;
    if (row < 0 || row >= rows || *n <= 0) return false;
    if (*col < 0) {
        *n += *col;
        *col = 0;
    }
    if (*col >= cols) return false;
    if (*n > cols - *col) *n = cols - *col;
    return *n > 0;
}

void put_char_run(int row, int col, uint8_t ch, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_char(row, col, ch, n);
}

void put_attr_run(int row, int col, uint8_t attr, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_attr(row, col, attr, n);
}

void put_cell_run(int row, int col, uint8_t ch, uint8_t attr, int n) {
    if (clip_run(row, &col, &n)) platform::write_n_cell(row, col, platform::Cell{ch, attr}, n);
}

void put_text_run(int row, int col, const char* text, int n) {
    int start = col;
    if (text != nullptr && clip_run(row, &start, &n))
        platform::write_chars(row, start, text + (start - col), n);
}

void put_text_run_attr(int row, int col, const char* text, int n, uint8_t attr) {
    int start = col;
    if (text != nullptr && clip_run(row, &start, &n))
        platform::write_chars_attr(row, start, text + (start - col), n, attr);
}

void screen_size_from_console() {
    int rows = platform::console_rows();
    int cols = platform::console_cols();
    screen_rows = rows > 0 ? rows : 25;
    screen_cols = cols > 0 ? cols : 80;
    platform::set_console_resize_handler(on_console_resized);
}

void start_full_screen() {
    if (!platform::console_can_fullscreen()) {
        // The type as text only: no byte of it may act on the terminal.
        char type[65];
        std::snprintf(type, sizeof type, "%s", platform::console_terminal_type());
        for (char* p = type; *p != '\0'; ++p) {
            const auto b = static_cast<unsigned char>(*p);
            if (b < 0x20 || b == 0x7F) *p = '?';
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      _("The terminal type \"%s\" cannot place the cursor, so the full-screen "
                        "display cannot start.\r\n"),
                      type);
        put_tty(line);
        std::exit(1);
    }
    platform::console_start_fullscreen();
    screen_size_from_console();
}

void repaint_screen() {
    platform::console_repaint();
}

void put_string(const char* text, int row, int col) {
    if (text == nullptr || *text == '\0') return;
    platform::write_chars(row, col, text, static_cast<int>(strlen(text)));
}

void put_string_attr(const char* text, int row, int col, uint8_t attr) {
    if (text == nullptr || *text == '\0') return;
    platform::write_chars_attr(row, col, text, static_cast<int>(strlen(text)), attr);
}

void put_clipped(const char* text, int n, int row, int col, int last_col) {
    const int width = last_col - col + 1;
    if (n <= width || width <= 0) {
        put_text_run(row, col, text, std::max(0, std::min(n, width)));
        return;
    }
    // Cut at a character's end; a blank stands in for half a double-byte character.
    const int fit = static_cast<int>(
        platform::edition_fit(text, static_cast<size_t>(n), static_cast<size_t>(width)));
    put_text_run(row, col, text, fit);
    if (fit < width) put_char_run(row, col + fit, ' ', width - fit);
}

void put_tty(const char* text) {
    if (text == nullptr) return;
    platform::tty_write(text, strlen(text));
}

void print_tty(const char* format, ...) {
    const std::string utf8 = platform::edition_to_utf8(format, true);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stdout, utf8.c_str(), ap);
    va_end(ap);
}

void fill_box(int r1, int c1, int r2, int c2, uint8_t attr) {
    for (int r = r1; r <= r2; ++r) put_cell_run(r, c1, ' ', attr, c2 - c1 + 1);
}

void draw_frame(int r1, int c1, int r2, int c2) {
    if (r2 <= r1 || c2 <= c1) return;
    put_char_run(r1, c1 + 1, glyph_horizontal, c2 - c1 - 1);
    put_char_run(r2, c1 + 1, glyph_horizontal, c2 - c1 - 1);
    for (int r = r1 + 1; r <= r2 - 1; ++r) {
        put_char_run(r, c1, glyph_vertical, 1);
        put_char_run(r, c2, glyph_vertical, 1);
    }
    put_char_run(r1, c1, glyph_top_left, 1);
    put_char_run(r1, c2, glyph_top_right, 1);
    put_char_run(r2, c1, glyph_bottom_left, 1);
    put_char_run(r2, c2, glyph_bottom_right, 1);
}

void clear_screen(uint16_t cell) {
    platform::fill_screen(
        platform::Cell{static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8)});
    show_cursor(0);
}

int show_cursor(int on) {
    uint16_t attr = platform::get_cursor_attr();
    bool visible = attr != platform::cursor_hidden_attr;
    if (on == 0) {
        if (!visible) return 0;
        saved_cursor_attr.store(attr);
        platform::set_cursor_attr(platform::cursor_hidden_attr);
        platform::set_cursor_pos(0, 0);
        return 1;
    }
    if (visible) return 1;
    platform::set_cursor_attr(saved_cursor_attr.load());
    return 0;
}

saved_screen* save_screen() {
    int rows = screen_rows > 0 ? screen_rows : 0;
    int cols = screen_cols > 0 ? screen_cols : 0;
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // The header keeps the block non-null and its size known even for an empty screen.
    auto* block = static_cast<saved_screen*>(
        AllocateBytes(sizeof(saved_screen) + cells * sizeof(platform::Cell)));
    block->rows = rows;
    block->cols = cols;
    // Row by row, so a console wider than screen_cols cannot shift the rows.
    for (int r = 0; r < rows; ++r) platform::read_cells(r, 0, saved_cells(block) + r * cols, cols);
    return block;
}

void restore_screen(saved_screen* block) {
    if (block == nullptr) return;
    for (int r = 0; r < block->rows; ++r)
        platform::write_cells(r, 0, saved_cells(block) + r * block->cols, block->cols);
    const bool moved = block->rows != screen_rows || block->cols != screen_cols;
    DeAllocate(block);
    if (moved) redraw_windows();
}

void discard_screen(saved_screen* block) {
    if (block != nullptr) DeAllocate(block);
}

void beep(int kind) {
    struct tone {
        int hz;
        int ms;
    };
    static const tone warn[] = {{700, 100}, {800, 100}};
    static const tone rising[] = {{200, 50}, {400, 50}, {600, 50}, {800, 50}};
    static const tone falling[] = {{800, 30}, {600, 30}, {400, 30}, {200, 30}};
    const tone* tones = nullptr;
    int n = 0;
    switch (kind) {
    case 1: tones = warn, n = 2; break;
    case 2: tones = rising, n = 4; break;
    case 3: tones = falling, n = 4; break;
    default: return;
    }
    for (int i = 0; i < n; ++i) platform::beep_tone(tones[i].hz, tones[i].ms);
}
