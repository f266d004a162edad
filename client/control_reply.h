// The reply reader of the control connection, apart from the socket: bytes in, in whatever
// pieces they arrive, lines and the end of each reply out.
//
// A line ends at CR or LF; CR and LF before any character of a line are passed over, so CR
// LF pairs, lone line ends and blank lines make no lines. A line keeps at most size - 1
// characters; the rest of a longer line is dropped, so the next line starts in step. A
// reply whose first line begins with three digits and '-' goes on until the line that
// begins with the same three digits and a blank (RFC 959); the lines between may hold any
// text, other codes and lines of digits included. Any other first line is a reply of its
// own.
#pragma once

#include <cstddef>

struct reply_reader {
    char* line;           // where the line being read goes, NUL-terminated when complete
    size_t size;          // bytes of line (at least 1)
    size_t length = 0;    // characters of the line kept so far
    bool in_line = false; // a character of the line has been seen
    bool multi = false;   // inside a multi-line reply
    char code[3] = {0, 0, 0};
};

enum class reply_step {
    more,  // every byte taken; the line goes on in the next piece
    line,  // a line of a reply that goes on is complete in line
    reply, // the last line of a reply is complete in line
};

// Takes bytes from data[0..n) up to the end of the next line (*used says how many). With
// line or reply the complete line stands in r.line; the reply's class is then
// reply_class(r.line).
reply_step reply_take(reply_reader& r, const char* data, size_t n, size_t* used);
// The result of a reply whose last line is line: its first character minus '0' (1-5 for a
// real reply).
int reply_class(const char* line);
