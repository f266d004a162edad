#include "client/line_ends.h"

size_t crlf_to_lf(const char* in, size_t n, bool* pending_cr, char* out) {
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = in[i];
        if (*pending_cr) {
            *pending_cr = false;
            if (c != '\n') out[used++] = '\r';
        }
        if (c == '\r')
            *pending_cr = true;
        else
            out[used++] = c;
    }
    return used;
}

size_t crlf_to_lf_end(bool* pending_cr, char* out) {
    if (!*pending_cr) return 0;
    *pending_cr = false;
    out[0] = '\r';
    return 1;
}

size_t lf_to_crlf(const char* in, size_t n, char* out) {
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        if (in[i] == '\n') out[used++] = '\r';
        out[used++] = in[i];
    }
    return used;
}
