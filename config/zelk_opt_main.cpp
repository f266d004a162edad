// zelk-opt: converts zelk.ini into the binary options file zelk.bin that the client loads.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/keydefs.h"
#include "config/optfile.h"
#include "config/options_load.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

namespace {

// Read and write, not shortening an existing file; created when missing, for the owner
// only. A symbolic link planted in its place is refused rather than written through.
FILE* open_output(const char* path) {
    return platform::open_update_private(path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        put_tty(_("zelk-opt : wrong number of parameters\n"));
        put_tty(_("\nzelk-opt : converts zelk.ini into zelk.bin\n"
                  "usage: zelk-opt <zelk.ini> <zelk.bin>\n"
                  "filenames must be fully qualified, no search is done\n\n"));
        return 1;
    }
    const char* ini_path = argv[1];
    const char* bin_path = argv[2];

    FILE* probe = fopen(ini_path, "rb");
    if (!probe) {
        print_tty(_("zelk-opt : file '%s' does not exist\n"), ini_path);
        return 2;
    }
    fclose(probe);

    // Without a terminal on standard input no key can come to end the wait.
    key_definitions_wait = platform::stdin_is_terminal();
    load_options(ini_path);

    FILE* out = open_output(bin_path);
    if (!out) {
        print_tty(_("zelk-opt : cannot open file '%s' for writing\n"), bin_path);
        return 3;
    }
    // Unbuffered, so that each write reports its own count.
    setvbuf(out, nullptr, _IONBF, 0);
    unsigned char image[options_file_size];
    options_file_image(options, image);
    const size_t parts[][2] = {
        {0, options_header_size},
        {options_header_size, options_record_bytes},
        {options_checksum_offset, 4},
    };
    for (const auto& part : parts) {
        if (fwrite(image + part[0], 1, part[1], out) != part[1])
            put_tty(_("zelk-opt : error writing output file\n"));
    }
    fclose(out);
    put_tty(_("\nzelk-opt : ok\n"));
    return 0;
}
