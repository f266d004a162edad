// The reply reader fed as a server would feed it: the input's first bytes choose where the
// pieces are cut, the rest is what the server sends. Whatever the bytes and the cuts, the
// reader stays within its line buffer, every line it gives is whole (no CR, no LF), and it
// gives exactly the lines and reply ends that one whole piece gives.
#include "client/control_reply.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct event {
    reply_step step;
    std::string line;
};

// Runs the reader over data in pieces whose sizes cycle through cuts (0 means one piece).
std::vector<event> read_all(const uint8_t* data, size_t size, const uint8_t* cuts, size_t ncuts,
                            size_t line_size) {
    std::vector<char> line(line_size);
    reply_reader r{line.data(), line.size()};
    std::vector<event> out;
    size_t at = 0, k = 0;
    while (at < size) {
        size_t piece = ncuts == 0 ? size : 1 + cuts[k++ % ncuts] % 64;
        if (piece > size - at) piece = size - at;
        // Exactly the piece in a buffer of its own, so a read past it is caught.
        std::vector<char> chunk(data + at, data + at + piece);
        size_t from = 0;
        while (from < piece) {
            size_t used = 0;
            reply_step step = reply_take(r, chunk.data() + from, piece - from, &used);
            if (used == 0 || used > piece - from) std::abort();
            from += used;
            if (step == reply_step::more) {
                if (from != piece) std::abort(); // more means every byte was taken
                continue;
            }
            size_t n = std::strlen(line.data());
            if (n >= line_size) std::abort();
            if (std::memchr(line.data(), '\r', n) != nullptr ||
                std::memchr(line.data(), '\n', n) != nullptr)
                std::abort();
            out.push_back({step, std::string(line.data(), n)});
            if (step == reply_step::reply) (void)reply_class(line.data());
        }
        at += piece;
    }
    return out;
}

bool same(const std::vector<event>& a, const std::vector<event>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].step != b[i].step || a[i].line != b[i].line) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: how many cut bytes follow (0-7) and the line buffer's size; then the cuts.
    const size_t ncuts = data[0] & 7;
    const size_t line_size = 1 + (data[0] >> 3) * 4; // 1..125: cut lines are met often
    if (size < 1 + ncuts) return 0;
    const uint8_t* cuts = data + 1;
    const uint8_t* text = data + 1 + ncuts;
    const size_t n = size - 1 - ncuts;
    if (!same(read_all(text, n, cuts, ncuts, line_size), read_all(text, n, nullptr, 0, line_size)))
        std::abort();
    return 0;
}
