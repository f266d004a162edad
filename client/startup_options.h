// The client's options at start-up: finding zelk.ini, placing, checking and loading
// zelk.bin, and running the options converter when zelk.bin is missing, stale or damaged
// (the converter itself fills the record from the ini: config/options_load).
#pragma once

#include <string>
#include <vector>

// Loads zelk.bin into the options: 0 when it was loaded, 1 when the converter was run
// instead (the caller then tries once more). The first call looks for zelk.ini, tells the
// user which one is read (and which were refused, and why), or ends the program with
// status 1 when none can be used. program_path is argv[0], used when the running
// executable's own path cannot be read.
int read_options(const char* program_path);
// Runs the converter on the two paths and waits for it; always 1.
int run_converter(const std::string& ini_path, const std::string& bin_path);
// "<zelk.bin path>: <why>" of the last options file that read_options could not load.
const std::string& options_problem();

// The outcome of the search for zelk.ini.
struct ini_search {
    std::string path;                  // the file to read, "" when none can be used
    std::vector<std::string> refusals; // one line per file that was found but refused
};
// Looks for zelk.ini in $XDG_CONFIG_HOME/zelk (default ~/.config/zelk), beside the program
// (its path with ".ini" appended), in the current directory and along PATH, and takes the
// first that is a regular file, readable, not writable by group or others and the user's
// own (beside the program and in the user's configuration directory root's will do too).
ini_search find_ini_file(const std::string& program_path);
// The options file beside an ini path: its last three characters replaced by "bin".
std::string bin_path_for(const std::string& ini_path);
// Where the options file of an ini goes: beside it when the ini's directory belongs to the
// user and is writable, else under the user's cache directory ($XDG_CACHE_HOME/zelk,
// default ~/.cache/zelk), which is made when missing.
std::string options_file_for(const std::string& ini_path);
// Checks bin against ini in the loader's order and loads it when every check passes:
// 0 when loaded, else the number of the first check that failed (1 usable: a regular file,
// the user's or root's, not writable by group or others, readable and writable; 2 both files
// found; 3 not older than the ini; 4 opens; 5 header; 6 record; 7 checksum), with why it
// failed in *why when given.
int check_options_files(const std::string& ini_path, const std::string& bin_path,
                        std::string* why = nullptr);
// The converter's command: zelk-opt in program_dir when it is there, else "zelk-opt" to be
// found along PATH, followed by the two paths as two arguments.
std::vector<std::string> converter_argv(const std::string& program_dir, const std::string& ini_path,
                                        const std::string& bin_path);
