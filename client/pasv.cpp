#include "client/pasv.h"

#include <cstring>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool parse_pasv_reply(const char* reply, pasv_address* out) {
    if (reply == nullptr || out == nullptr) return false;
    // The numbers start after the reply code and its blank or dash.
    const char* p = reply;
    for (int i = 0; i < 4; ++i, ++p)
        if (*p == '\0') return false;
    while (*p != '\0' && !is_digit(*p)) ++p;

    unsigned value[6];
    for (int n = 0; n < 6; ++n) {
        if (!is_digit(*p)) return false; // an empty number, or the line ended too soon
        unsigned v = 0;
        while (is_digit(*p)) {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            if (v > 255) return false; // checked at each digit, so it never overflows
            ++p;
        }
        value[n] = v;
        if (n < 5) {
            if (*p == '\0') return false;
            ++p; // exactly one separator
        }
    }
    for (int i = 0; i < 4; ++i) out->octets[i] = static_cast<uint8_t>(value[i]);
    out->port_hi = static_cast<uint8_t>(value[4]);
    out->port_lo = static_cast<uint8_t>(value[5]);
    out->port = static_cast<uint16_t>(value[4] * 256 + value[5]);
    return true;
}

uint32_t pasv_address_network(const pasv_address& a) {
    uint32_t word;
    std::memcpy(&word, a.octets, sizeof word);
    return word;
}
