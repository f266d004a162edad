// The client's options at start-up: finding zelk.ini, checking and loading zelk.bin, and
// running the options converter when zelk.bin is missing, stale or damaged (the converter
// itself fills the record from the ini: config/options_load).
#pragma once

#include <string>
#include <vector>

// Loads zelk.bin into the options: 0 when it was loaded, 1 when the converter was run
// instead (the caller then tries once more). Ends the program with status 1 when no
// zelk.ini can be found. program_path is argv[0], used when the running executable's own
// path cannot be read.
int read_options(const char* program_path);
// Runs the converter on the two paths and waits for it; always 1.
int run_converter(const std::string& ini_path, const std::string& bin_path);

// The ini file for the program at program_path: the program's path with ".ini" appended
// when that file is readable, else the first "zelk.ini" in the current directory and then
// along PATH that belongs to the user and that group and others cannot write; "" for none.
std::string find_ini_file(const std::string& program_path);
// The options file beside an ini path: its last three characters replaced by "bin".
std::string bin_path_for(const std::string& ini_path);
// Checks bin against ini in the loader's order and loads it when every check passes:
// 0 when loaded, else the number of the first check that failed (1 readable and writable,
// 2 both files found, 3 not older than the ini, 4 opens, 5 header, 6 record, 7 checksum).
// The options file must be a regular file; beside an ini that was found by searching it must
// also be the user's own and not writable by group or others, as the ini itself.
int check_options_files(const std::string& ini_path, const std::string& bin_path,
                        bool found_by_search = false);
// The converter's command: zelk-opt in program_dir when it is there, else "zelk-opt" to be
// found along PATH, followed by the two paths as two arguments.
std::vector<std::string> converter_argv(const std::string& program_dir, const std::string& ini_path,
                                        const std::string& bin_path);
