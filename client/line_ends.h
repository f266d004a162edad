// The line ends of ASCII type: CR LF on the wire, LF in the local file. The conversions work
// block by block, as the data threads move the data.
#pragma once

#include <cstddef>

// Download: n bytes from the wire into out, every CR LF as LF. A CR that ends the block is
// held back in *pending_cr until the next block shows whether an LF follows it; out must
// hold n + 1 bytes (the held CR may come out in front). Returns the bytes written to out.
size_t crlf_to_lf(const char* in, size_t n, bool* pending_cr, char* out);
// The end of a download: a CR still held back was no line end. Returns the bytes written to
// out (0, or 1 for that CR).
size_t crlf_to_lf_end(bool* pending_cr, char* out);
// Upload: n bytes of the local file into out, every LF as CR LF; out must hold 2 * n bytes.
// Returns the bytes written to out.
size_t lf_to_crlf(const char* in, size_t n, char* out);
