// The PASV reply parser over arbitrary text against a reference reading of the same rule
// written another way (std::from_chars): both must accept the same lines and agree on all
// six numbers and the port, and the parser must never read past the line.
#include "client/pasv.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// From the fifth character on, the first digit starts six decimal numbers 0-255, each of the
// first five followed by exactly one character of any kind.
bool reference(const char* line, size_t n, unsigned value[6]) {
    if (n < 4) return false;
    const char* p = line + 4;
    const char* end = line + n;
    while (p < end && !(*p >= '0' && *p <= '9')) ++p;
    for (int i = 0; i < 6; ++i) {
        if (p == end || !(*p >= '0' && *p <= '9')) return false;
        const char* digits_end = p;
        while (digits_end < end && *digits_end >= '0' && *digits_end <= '9') ++digits_end;
        unsigned long v = 0;
        auto [stop, ec] = std::from_chars(p, digits_end, v);
        if (ec != std::errc() || stop != digits_end || v > 255) return false;
        value[i] = static_cast<unsigned>(v);
        p = digits_end;
        if (i < 5) {
            if (p == end) return false;
            ++p;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The line ends at its first NUL, as the reply reader hands it over.
    const size_t n = strnlen(reinterpret_cast<const char*>(data), size);
    char* line = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(line, data, n);
    line[n] = '\0';
    pasv_address a;
    std::memset(&a, 0xA5, sizeof a);
    const pasv_address untouched = a;
    unsigned want[6];
    const bool accepted = parse_pasv_reply(line, &a);
    if (accepted != reference(line, n, want)) std::abort();
    if (accepted) {
        for (int i = 0; i < 4; ++i)
            if (a.octets[i] != want[i]) std::abort();
        if (a.port_hi != want[4] || a.port_lo != want[5]) std::abort();
        if (a.port != want[4] * 256 + want[5]) std::abort();
    } else if (std::memcmp(&a, &untouched, sizeof a) != 0) {
        std::abort(); // a refused line leaves the result alone
    }
    std::free(line);
    return 0;
}
