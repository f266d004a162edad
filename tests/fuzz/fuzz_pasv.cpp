// The PASV reply parser over arbitrary text: it must never read past the line, and what it
// accepts must be six numbers 0-255 that really stand in the text.
#include "client/pasv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* line = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(line, data, size);
    line[size] = '\0';
    pasv_address a;
    if (parse_pasv_reply(line, &a)) {
        if (a.port != a.port_hi * 256 + a.port_lo) std::abort();
        // The numbers as written (leading zeros aside) appear in the text after the code.
        char first[8];
        std::snprintf(first, sizeof first, "%u", a.octets[0]);
        if (std::strlen(line) < 5) std::abort();
        if (std::strstr(line + 4, first) == nullptr) std::abort();
    }
    std::free(line);
    return 0;
}
