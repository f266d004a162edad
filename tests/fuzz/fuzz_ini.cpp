// Fuzzes the ini reader over arbitrary file bytes: loading, section walks, every kind of
// look-up, and the whole options fill with the key definitions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "config/ini.h"
#include "config/keydefs.h"
#include "config/options_load.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Wrong key names are printed; no key is awaited.
    if (!freopen("/dev/null", "w", stdout)) return 0;
    platform::use_memory_console(25, 80);
    key_definitions_wait = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int n = size > 0 ? data[0] % 70 : 1;
    // Through a real file, as the converter reads it (chunked reads included); the text
    // from memory must be the same.
    static const std::string path = "/tmp/zelk-fuzz-ini." + std::to_string(getpid());
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    char* text = nullptr;
    if (load_ini_file(path.c_str(), &text) != 0) __builtin_trap();
    char* from_memory = load_ini_text(reinterpret_cast<const char*>(data), size);
    if (strcmp(text, from_memory) != 0) __builtin_trap();
    DeAllocate(from_memory);

    static const char* const sections[] = {"colours", "options", "network", "keys", "", "s"};
    static const char* const keys[] = {"debug", "default-port", "pointer", "download", "", "k"};
    char out[ini_value_size];
    char small[8];
    for (const char* section : sections) {
        for (const char* line = find_section(text, section); line; line = next_line(line)) {
            get_field(line, 0, out, sizeof out);
            get_field(line, n, out, sizeof out);
            get_field(line, n, small, sizeof small);
        }
        for (const char* key : keys) {
            int v = 0;
            unsigned char c = 0;
            get_raw_value(text, section, key, out, sizeof out);
            get_string(text, section, key, n, out, sizeof out);
            get_string(text, section, key, n, small, sizeof small);
            get_int(text, section, key, n, &v);
            get_bool(text, section, key, n, &v);
            get_colour(text, section, key, n, &c);
        }
    }
    // Section and key names taken from the input itself.
    char name[ini_value_size];
    size_t len = size < sizeof name - 1 ? size : sizeof name - 1;
    memcpy(name, data, len);
    name[len] = '\0';
    get_string(text, name, name, n, out, sizeof out);
    parse_hex(name);

    fill_options(text);
    DeAllocate(text);
    return 0;
}
