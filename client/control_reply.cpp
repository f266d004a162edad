/*
 * Splits the server's bytes into lines and tells where a reply ends, keeping its state in the
 * caller's reply_reader so that a line or a multi-line reply may span several calls.
 */
#include "client/control_reply.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A complete line: whether it ends the reply, and the state for the next line.
reply_step line_done(reply_reader& r) {
    r.line[r.length] = '\0';
    // Four characters are required because line[3] is tested below: a bare "226" ends a reply of
    // its own, but not a multi-line one.
    const bool coded =
        r.length >= 4 && is_digit(r.line[0]) && is_digit(r.line[1]) && is_digit(r.line[2]);
    r.length = 0;
    r.in_line = false;
    if (!r.multi) {
        if (coded && r.line[3] == '-') {
            r.multi = true;
            r.code[0] = r.line[0];
            r.code[1] = r.line[1];
            r.code[2] = r.line[2];
            return reply_step::line;
        }
        return reply_step::reply;
    }
    if (coded && r.line[3] == ' ' && r.line[0] == r.code[0] && r.line[1] == r.code[1] &&
        r.line[2] == r.code[2]) {
        r.multi = false;
        return reply_step::reply;
    }
    return reply_step::line;
}

} // namespace

reply_step reply_take(reply_reader& r, const char* data, size_t n, size_t* used) {
    size_t i = 0;
    while (i < n) {
        const char c = data[i++];
        if (c == '\r' || c == '\n') {
            if (!r.in_line) continue;
            *used = i;
            return line_done(r);
        }
        r.in_line = true;
        // One byte stays free for the NUL that line_done writes at line[length].
        if (r.length + 1 < r.size) r.line[r.length++] = c;
    }
    *used = i;
    return reply_step::more;
}

int reply_class(const char* line) {
    return line[0] - '0';
}
