// libFuzzer target for the terminal key decoder: arbitrary bytes in arbitrary pieces, with
// clock steps and delay ends in between. Every stroke must be a valid key code, and the
// same bytes fed in one piece must give the same strokes as when fed byte by byte.
#include "platform/keydecode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int code_of(const platform::KeyStroke& s) {
    return (s.ch != 0 && s.ch != 0xE0) ? s.ch : 256 + s.scan;
}

void drain(platform::KeyDecoder& d, std::vector<int>& out) {
    platform::KeyStroke s{};
    while (d.next(&s)) {
        int code = code_of(s);
        if (code <= 0 || code >= 512) std::abort();
        out.push_back(code);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Timed run: each control byte gives the length of the next piece (low 5 bits), a clock
    // step (bits 5-6: 0, 10, 24 or 40 ms) and whether to end the delay (bit 7).
    platform::KeyDecoder timed;
    std::vector<int> timed_out;
    uint32_t now = 0xFFFFFF00u; // near the wrap, so it is crossed
    size_t i = 0;
    while (i < size) {
        uint8_t ctl = data[i++];
        size_t len = ctl & 0x1F;
        if (len > size - i) len = size - i;
        static const uint32_t steps[4] = {0, 10, 24, 40};
        now += steps[(ctl >> 5) & 3];
        if ((ctl & 0x80) != 0 && timed.pending()) {
            if (timed.ms_left(now) > platform::key_escape_delay_ms) std::abort();
            timed.timeout();
        }
        timed.feed(data + i, len, now);
        i += len;
        drain(timed, timed_out);
    }
    timed.timeout();
    drain(timed, timed_out);
    if (timed.pending()) std::abort();

    // The same bytes at one moment: one piece and byte by byte must agree.
    platform::KeyDecoder whole, bytewise;
    std::vector<int> a, b;
    whole.feed(data, size, 7);
    for (size_t k = 0; k < size; ++k) bytewise.feed(data + k, 1, 7);
    whole.timeout();
    bytewise.timeout();
    drain(whole, a);
    drain(bytewise, b);
    if (a != b) std::abort();
    return 0;
}
