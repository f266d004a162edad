// Drives the toolkit's dialogs on the real terminal for the end-to-end test and the byte
// count of the box benchmark.
//   dialog_demo <results-file>        Yes/No box, choice box, masked prompt, form, one after
//                                     the other; each result is appended to the file
//   dialog_demo <results-file> box    full screen, box open, box closed, unchanged redraw,
//                                     each step waiting for a key (bench/bench.py: box)
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "toolkit/dialog.h"
#include "toolkit/entry.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

FILE* results = nullptr;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(results, format, args);
    va_end(args);
    fflush(results);
}

// Every row different and no blanks, so a box restored wrongly shows in a capture.
void draw_background() {
    for (int r = 0; r < screen_rows; ++r) {
        char line[512];
        int n = 0;
        while (n < screen_cols && n < static_cast<int>(sizeof line) - 1) {
            int len = snprintf(line + n, sizeof line - n, "row%02d:", r);
            if (len <= 0) break;
            n += len;
        }
        put_string_attr(std::string(line, n > screen_cols ? screen_cols : n).c_str(), r, 0,
                        static_cast<uint8_t>(0x07 + (r % 2) * 0x10));
    }
}

int run_dialogs() {
    note("yesno=%d\n", message_box(2, "%s", "    Transfer file(s) FROM remote ?    "));
    note("choice=%d\n",
         ask_choice(0, "\n %s \n", " Continue \n Overwrite local file \n Rename local file ",
                    "Local file exists"));
    char password[32] = "";
    int r = prompt_line(" Password ", password, sizeof password, 2);
    note("prompt=%d [%s]\n", r, password);

    char host[64] = "ftp.example.org";
    char user[32] = "";
    char dir[256] = "/pub";
    const char* labels[] = {"Host:", "User:", "Directory:"};
    char* buffers[] = {host, user, dir};
    const size_t sizes[] = {sizeof host, sizeof user, sizeof dir};
    r = entry_form(3, labels, buffers, sizes);
    note("form=%d [%s] [%s] [%s]\n", r, host, user, dir);

    put_string("done - press a key", 0, 0);
    get_key();
    return 0;
}

int run_box_steps() {
    get_key(); // the full screen is up
    message_box(4, "%s", "\n  A message over a full screen  \n");
    get_key(); // the box is closed again
    // The same screen drawn again: nothing changed, so next to nothing should be sent.
    draw_background();
    get_key();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: dialog_demo <results-file> [box]\n");
        return 2;
    }
    results = fopen(argv[1], "w");
    if (results == nullptr) {
        perror(argv[1]);
        return 2;
    }
    platform::console_start_fullscreen();
    screen_size_from_console();
    options.colour_attrs[clr_dialog_box_text] = 0x70;
    options.colour_attrs[clr_dialog_box_text_warn] = 0x4F;
    options.colour_attrs[clr_dialog_box_selected] = 0x1F;
    options.colour_attrs[clr_dialog_box_entryfield] = 0x1E;
    clear_screen(0x0720);
    draw_background();
    int status = argc > 2 && strcmp(argv[2], "box") == 0 ? run_box_steps() : run_dialogs();
    platform::console_end();
    fclose(results);
    return status;
}
