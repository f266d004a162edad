// Options loading: fills the options record from the sections colours, options, network
// and keys of an ini file, starting from the defaults. Malformed values keep their default
// silently; only wrong key names are reported.
#pragma once

#include "toolkit/options.h"

// Names of the 24 colour keys, by colour index.
extern const char* const colour_key_names[colour_count];
// The default colour attributes, by colour index.
extern const unsigned char default_colours[colour_count];

// Loads the ini file at path into options (every option, then the key table). When the
// file cannot be loaded it prints the fatal message and ends the program with status 1.
void load_options(const char* ini_path);
// Fills options from an ini text already loaded (load_ini_file / load_ini_text); the text
// stays the caller's.
void fill_options(const char* text);
