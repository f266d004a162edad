// A full screen that hands the terminal to the external text viewer and takes it back:
// viewer_demo <text-viewer setting> <file name>. A key starts the viewer; after it the
// screen is redrawn and a second key ends the program.
#include <cstdio>

#include "platform/console.h"
#include "toolkit/drive.h"
#include "toolkit/keyboard.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

void draw(const char* text) {
    clear_screen(0x1720);
    fill_box(5, 10, 9, 50, 0x1E);
    draw_frame(5, 10, 9, 50);
    put_string(text, 7, 14);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: viewer_demo <text-viewer> <file name>\n");
        return 2;
    }
    snprintf(options.text_viewer, sizeof options.text_viewer, "%s", argv[1]);
    platform::console_start_fullscreen();
    screen_size_from_console();
    draw("DEMO SCREEN - press a key");
    get_key();
    run_external_viewer(argv[2]);
    draw("BACK AGAIN - press a key");
    get_key();
    platform::console_end();
    return 0;
}
