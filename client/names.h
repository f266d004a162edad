// Remote names leave the listing in two ways: as local file names (downloads, views) and as
// arguments of commands (RETR, STOR, DELE, CWD). A name a server made up must not reach a
// path outside the current directory, nor smuggle a second command onto the control line.
#pragma once

#include <cstddef>
#include <string_view>

enum class name_refusal {
    none,     // usable
    empty,    // no name at all
    dot,      // "." or ".."
    slash,    // holds '/'
    line_end, // holds CR or LF
    nul,      // holds a NUL byte
    too_long, // does not fit the buffer it is meant for
};

// Why name cannot be a file name in the current local directory, or none.
name_refusal check_local_name(std::string_view name);
// Why name cannot be the argument of a command on the control connection, or none.
name_refusal check_command_name(std::string_view name);
// A short English text for a refusal, for notices.
const char* name_refusal_text(name_refusal why);

// Whether name may be a local file name; a refusal goes into the control-connection
// history as a "[-]" notice.
bool local_name_usable(std::string_view name);
// Whether name may go into a command; a refusal goes into the history as a "[-]" notice.
bool command_name_usable(std::string_view name);

// Copies name into out as the path of a file in the current local directory. Returns false
// (out holds "" when out_size > 0) when local_name_usable refuses it or it does not fit.
bool local_path_for(std::string_view name, char* out, size_t out_size);
// Formats "<verb> <name>\r\n" into out, as the control connection sends it. Returns false
// (out holds "" when out_size > 0) when command_name_usable refuses the name or the line
// does not fit.
bool command_with_name(const char* verb, std::string_view name, char* out, size_t out_size);
