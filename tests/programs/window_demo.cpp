// One toolkit window over a base view that follows the terminal's size, for the resize tests:
//   window_demo <kind> <results-file>
// kind: message, choice, prompt, form, viewer, help, drive. The base view fills every row
// with "base RxC" (the size it was drawn for); the window opens over it, and when it closes
// its result goes to the results file as one line; a key then ends the program.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "toolkit/dialog.h"
#include "toolkit/drive.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/viewer.h"

namespace {

void draw_base() {
    char text[64];
    snprintf(text, sizeof text, "base %dx%d ", screen_rows, screen_cols);
    std::string row;
    while (static_cast<int>(row.size()) < screen_cols) row += text;
    row.resize(static_cast<size_t>(screen_cols));
    for (int r = 0; r < screen_rows; ++r)
        platform::write_chars_attr(r, 0, row.data(), screen_cols, 0x17);
}

std::string open_window(const std::string& kind) {
    char buf[256];
    if (kind == "message") {
        int r = message_box(box_yes_no, "%s", "\n   Transfer file(s) FROM remote ?   \n");
        return "message " + std::to_string(r);
    }
    if (kind == "choice") {
        int r = ask_choice(0, "\n %s \n", " Continue \n Overwrite local file \n Rename local file ",
                           "File exists");
        return "choice " + std::to_string(r);
    }
    if (kind == "prompt") {
        snprintf(buf, sizeof buf, "ftp.example.org");
        int r = prompt_line(" Enter hostname : ", buf, sizeof buf, 0);
        return "prompt " + std::to_string(r) + " " + buf;
    }
    if (kind == "form") {
        char host[128] = "host.example.org", user[64] = "someone", dir[128] = "/pub";
        const char* labels[] = {"Host:", "User:", "Directory:"};
        char* buffers[] = {host, user, dir};
        const size_t sizes[] = {sizeof host, sizeof user, sizeof dir};
        int r = entry_form(3, labels, buffers, sizes);
        return "form " + std::to_string(r) + " " + host + " " + user + " " + dir;
    }
    if (kind == "viewer") {
        static std::vector<std::string> store;
        std::vector<const char*> lines;
        for (int i = 0; i < 200; ++i) store.push_back("viewer line " + std::to_string(i));
        for (const std::string& s : store) lines.push_back(s.c_str());
        browse_lines(lines.data(), static_cast<int>(lines.size()), "notes.txt");
        return "viewer closed";
    }
    if (kind == "help") {
        show_help(0);
        return "help closed";
    }
    if (kind == "drive") {
        int r = choose_drive_from(0x7, 3);
        draw_base(); // the chooser leaves the redraw to its caller
        return "drive " + std::to_string(r);
    }
    return "unknown kind";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: window_demo <kind> <results-file>\n");
        return 2;
    }
    options.colour_attrs[clr_dialog_box_text] = 0x1F;
    options.colour_attrs[clr_dialog_box_text_warn] = 0x4E;
    options.colour_attrs[clr_dialog_box_selected] = 0x2F;
    options.colour_attrs[clr_dialog_box_entryfield] = 0x30;
    options.colour_attrs[clr_help] = 0x5E;
    options.colour_attrs[clr_viewer_text] = 0x1E;
    options.colour_attrs[clr_viewer_header] = 0x70;
    start_full_screen();
    set_base_redraw(draw_base);
    draw_base();
    const std::string result = open_window(argv[1]);
    if (FILE* f = fopen(argv[2], "a")) {
        fprintf(f, "%s\n", result.c_str());
        fclose(f);
    }
    get_key();
    platform::console_end();
    return 0;
}
