#include "toolkit/drive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

constexpr int open_attempts = 5;
constexpr uint32_t open_retry_ms = 100;

// A blank in grey on black: what the screen is cleared to before the viewer runs.
constexpr uint16_t viewer_blank_cell = 0x0720;

// The one drive of this system: C:, the file-system root.
constexpr int system_drive = 3;

uint32_t system_drive_map() {
    return 1u << (system_drive - 1);
}

void paint_selection(int row, int c1, int place, uint8_t attr) {
    platform::write_n_attr(row, c1 + 3 * place + 2, attr, 3);
}

} // namespace

int choose_drive_from(uint32_t drive_map, int current) {
    std::vector<int> drives;
    for (int d = 1; d <= 26; ++d)
        if (drive_map & (1u << (d - 1))) drives.push_back(d);
    if (drives.empty()) return current;
    const int n = static_cast<int>(drives.size());
    int selected = 0;
    for (int k = 0; k < n; ++k)
        if (drives[k] == current) selected = k;

    // Never narrower than the title, so that with few drives it stays inside the frame.
    const int a = std::max(3 * n + 3, 12);
    const uint8_t text_attr = options.colour_attrs[clr_dialog_box_text];
    const uint8_t selected_attr = options.colour_attrs[clr_dialog_box_selected];
    int r1 = 0, c1 = 0, letters_row = 0;
    // The whole box from the screen's size: at the start and after every resize.
    auto draw = [&] {
        // The letters row (r1 + 3) stays on a screen too low for the whole box.
        r1 = std::min((screen_rows - 5) / 2, screen_rows - 4);
        const int r2 = r1 + 5;
        c1 = (screen_cols - a - 2) / 2;
        const int c2 = c1 + a + 1;
        fill_box(r1, c1, r2, c2, text_attr);
        draw_frame(r1, c1, r2, c2);
        put_string(_("Choose drive"), r1 + 1, c1 + std::max(1, (c2 - c1 - 12) / 2));
        letters_row = r1 + 3;
        for (int k = 0; k < n; ++k) {
            char letter[2] = {static_cast<char>('A' + drives[k] - 1), '\0'};
            put_string(letter, letters_row, c1 + 3 * k + 3);
        }
        paint_selection(letters_row, c1, selected, selected_attr);
    };
    draw();
    window_redraw redraw(draw);

    int chosen = 0;
    while (chosen == 0) {
        paint_selection(letters_row, c1, selected, selected_attr);
        const int key = get_key();
        int moved_to = selected;
        if (key == key_enter) {
            chosen = drives[selected];
        } else if (key == key_esc) {
            chosen = current;
        } else if (key == key_home) {
            moved_to = 0;
        } else if (key == key_end) {
            moved_to = n - 1;
        } else if (key == key_left) {
            moved_to = selected == 0 ? n - 1 : selected - 1;
        } else if (key == key_right) {
            moved_to = selected == n - 1 ? 0 : selected + 1;
        } else if ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z')) {
            const int d = (key | 0x20) - 'a' + 1;
            if (drive_map & (1u << (d - 1))) chosen = d;
        }
        if (moved_to != selected) {
            paint_selection(letters_row, c1, selected, text_attr);
            selected = moved_to;
        }
    }
    // A drive that cannot be made current leaves the current one as it was.
    platform::set_drive(chosen);
    return chosen;
}

int choose_drive() {
    return choose_drive_from(system_drive_map(), platform::current_drive());
}

FILE* fopen_retry(const char* name, const char* mode) {
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        if (FILE* f = platform::open_stream(name, mode)) return f;
        platform::sleep_ms(open_retry_ms);
    }
    return nullptr;
}

void run_external_viewer(const char* name) {
    clear_screen(viewer_blank_cell);
    const std::string viewer(option_text(options.text_viewer));
    // An empty setting would make the shell run the file itself.
    if (viewer.find_first_not_of(" \t") == std::string::npos) return;

    // The option is the user's own shell text; the name is only ever "$1", so no character
    // in it can change the command. A leading '-' would be read as an option.
    std::string file = name != nullptr ? name : "";
    if (!file.empty() && file[0] == '-') file.insert(0, "./");
    show_cursor(1);
    platform::console_suspend();
    platform::run_program({"/bin/sh", "-c", viewer + " \"$1\"", "sh", file});
    platform::console_resume();
    show_cursor(0);
}
