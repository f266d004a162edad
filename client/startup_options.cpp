#include "client/startup_options.h"

#include <cstdio>
#include <cstdlib>

#include "config/optfile.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/screen.h"

namespace {

bool readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Opens for reading and writing without creating or truncating anything.
bool readable_and_writable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

// Last-write time in whole seconds; false when the file cannot be examined.
bool modification_time(const std::string& path, int64_t* seconds) {
    platform::FileInfo info;
    if (!platform::file_info(path, &info)) return false;
    *seconds = info.mtime;
    return true;
}

// An ini found by searching could have been put there by someone else: take only a regular
// file of the user's own that group and others cannot write.
bool trusted_ini(const std::string& path) {
    platform::FileInfo info;
    return platform::file_info(path, &info) && info.is_regular && info.owned_by_user &&
           !info.writable_by_others && readable(path);
}

std::string join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string program_file(const char* program_path) {
    std::string self = platform::executable_path();
    if (!self.empty()) return self;
    return program_path != nullptr ? program_path : "";
}

// The program whose options are loaded; the converter beside it is preferred.
std::string running_program;

} // namespace

std::string find_ini_file(const std::string& program_path) {
    if (!program_path.empty()) {
        std::string beside = program_path + ".ini";
        if (readable(beside)) return beside;
    }
    return platform::search_path("zelk.ini", trusted_ini);
}

std::string bin_path_for(const std::string& ini_path) {
    if (ini_path.size() < 3) return ini_path + "bin";
    return ini_path.substr(0, ini_path.size() - 3) + "bin";
}

int check_options_files(const std::string& ini_path, const std::string& bin_path,
                        bool found_by_search) {
    // Only a regular file: opening a FIFO for reading would wait for ever.
    platform::FileInfo bin_info;
    if (!platform::file_info(bin_path, &bin_info) || !bin_info.is_regular) return 1;
    if (found_by_search && (!bin_info.owned_by_user || bin_info.writable_by_others)) return 1;
    if (!readable_and_writable(bin_path)) return 1;
    int64_t bin_time = 0, ini_time = 0;
    if (!modification_time(bin_path, &bin_time) || !modification_time(ini_path, &ini_time))
        return 2;
    // Compared as the unsigned 32-bit values the file format was made with.
    if (static_cast<uint32_t>(ini_time) > static_cast<uint32_t>(bin_time)) return 3;
    switch (load_options_file(bin_path.c_str())) {
    case options_file_status::ok: return 0;
    case options_file_status::cannot_open: return 4;
    case options_file_status::bad_header: return 5;
    case options_file_status::short_record: return 6;
    case options_file_status::short_checksum:
    case options_file_status::bad_checksum: return 7;
    }
    return 7;
}

std::vector<std::string> converter_argv(const std::string& program_dir, const std::string& ini_path,
                                        const std::string& bin_path) {
    // Never the current directory: only the program's own directory, else PATH.
    if (!program_dir.empty()) {
        std::string beside = join(program_dir, "zelk-opt");
        if (readable(beside)) return {beside, ini_path, bin_path};
    }
    return {"zelk-opt", ini_path, bin_path};
}

int run_converter(const std::string& ini_path, const std::string& bin_path) {
    if (running_program.empty()) running_program = program_file(nullptr);
    std::string dir;
    if (running_program.find('/') != std::string::npos) dir = directory_of(running_program);
    std::vector<std::string> argv = converter_argv(dir, ini_path, bin_path);
    // The converter writes to the same terminal: what we wrote must come first, and a
    // full screen has to make way for it.
    platform::console_flush();
    std::fflush(stdout);
    bool full_screen = platform::console_is_fullscreen();
    if (full_screen) platform::console_suspend();
    if (platform::run_program(argv) < 0) put_tty(_("\r\nzelk-opt could not be started\r\n"));
    if (full_screen) platform::console_resume();
    return 1;
}

int read_options(const char* program_path) {
    running_program = program_file(program_path);
    std::string ini = find_ini_file(running_program);
    if (ini.empty()) {
        put_tty(_("\r\nCannot find zelk.ini; terminating\r\n"));
        std::exit(1);
    }
    std::string bin = bin_path_for(ini);
    const bool found_by_search = ini != running_program + ".ini";
    if (check_options_files(ini, bin, found_by_search) == 0) return 0;
    return run_converter(ini, bin);
}
