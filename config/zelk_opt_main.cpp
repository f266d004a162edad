// zelk-opt: converts zelk.ini into the binary options file zelk.bin that the client loads.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/keydefs.h"
#include "config/optfile.h"
#include "config/options_load.h"
#include "platform/keyboard.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

namespace {

// Why a file could not be used, for the message that names it.
const char* reason(int err) {
    return err == EINVAL ? _("it is not a regular file") : strerror(err);
}

// Exit 2 unless the ini is a regular file that can be read; a FIFO in its place is refused
// without waiting on it.
void check_input(const char* ini_path) {
    FILE* probe = platform::open_regular_for_reading(ini_path);
    if (probe != nullptr) {
        fclose(probe);
        return;
    }
    const int err = errno;
    const std::string shown = printable_text(ini_path);
    if (err == ENOENT)
        print_tty(_("zelk-opt : file '%s' does not exist\n"), shown.c_str());
    else
        print_tty(_("zelk-opt : file '%s' cannot be read: %s\n"), shown.c_str(), reason(err));
    exit(2);
}

// The output for reading and writing, not shortening an existing file; created when missing,
// for the owner only. Only a regular file, never through a symbolic link planted in its place
// and never the ini itself (by any path); otherwise the message and exit 3.
FILE* open_output(const char* bin_path, const char* ini_path) {
    const std::string shown = printable_text(bin_path);
    FILE* out = platform::open_update_private(bin_path);
    if (out == nullptr) {
        print_tty(_("zelk-opt : cannot open file '%s' for writing: %s\n"), shown.c_str(),
                  reason(errno));
        exit(3);
    }
    if (platform::same_file(bin_path, ini_path)) {
        fclose(out);
        print_tty(_("zelk-opt : cannot open file '%s' for writing: it is the input file\n"),
                  shown.c_str());
        exit(3);
    }
    return out;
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
    check_input(ini_path);

    // Without a terminal on standard input no key can come to end the wait.
    key_definitions_wait = platform::stdin_is_terminal();
    load_options(ini_path);

    FILE* out = open_output(bin_path, ini_path);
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
