// The directory listings servers send, parsed into file entries: the long listing of UNIX
// servers and the fixed columns of the IBM OS/2 FTP server. Pure: a text in, entries out,
// with no screen, no cache and no clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/file_entry.h"
#include "client/listing_date.h"

enum class listing_style { unix_long, ibm_os2 };

// The lines as the parsers count them, the most entries a parse can keep: each character
// followed by a CR or LF ends one; a last line without a line end does not count.
size_t listing_line_count(const char* text);

// Parses the NUL-terminated text (modified in place: line ends become NULs) into entries,
// a zero-filled array of at least listing_line_count(text) records, and returns how many
// it kept, numbered in reading order. Lines that are no entry, "." and, when path is a
// root ("/" or "C:\"), ".." are left out. today is the "now" of the six-month rule that
// dates a UNIX "hh:mm" entry in this year or the last.
int32_t parse_listing(char* text, listing_style style, const char* path, year_month today,
                      file_entry* entries);
