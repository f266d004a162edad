#include "client/startup_options.h"

#include <cstdio>
#include <cstdlib>

#include "config/optfile.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/i18n.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

namespace {

bool readable(const std::string& path) {
    std::FILE* f = platform::open_regular_for_reading(path);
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

// Why a zelk.ini or zelk.bin that is there is not to be used, or null when it may be: only a
// regular file (a FIFO would keep the open waiting), the user's own (or root's, where
// root_will_do), that group and others cannot write, since anyone who can change it decides
// what the client does.
const char* refusal(const platform::FileInfo& info, bool root_will_do) {
    if (!info.is_regular) return _("it is not a regular file");
    if (!info.owned_by_user && !(root_will_do && info.owned_by_root))
        return _("it belongs to another user");
    if (info.writable_by_others) return _("group or others may write to it");
    return nullptr;
}

std::string join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string program_file(const char* program_path) {
    std::string self = platform::executable_path();
    if (!self.empty()) return self;
    return program_path != nullptr ? program_path : "";
}

// A line for the user's terminal that names a file: the format's one %s replaced by the
// path (of any length, its control bytes shown as '?').
std::string line_about(const char* format, const std::string& path) {
    const std::string f = format;
    const size_t at = f.find("%s");
    if (at == std::string::npos) return f;
    // The path as the screen shows names: UTF-8 through the edition's code page.
    return f.substr(0, at) + platform::display_text(printable_text(path)) + f.substr(at + 2);
}

// The program whose options are loaded; the converter beside it is preferred.
std::string running_program;
// The files found by the first call of read_options.
std::string ini_file, bin_file;
std::string last_problem;

} // namespace

ini_search find_ini_file(const std::string& program_path) {
    struct candidate {
        std::string path;
        bool root_will_do;
    };
    std::vector<candidate> candidates;
    const std::string config = platform::user_config_dir();
    if (!config.empty()) candidates.push_back({join(join(config, "zelk"), "zelk.ini"), true});
    if (!program_path.empty()) candidates.push_back({program_path + ".ini", true});
    // Found by searching, a file is taken only when it is the user's own.
    for (const std::string& p : platform::search_candidates("zelk.ini"))
        candidates.push_back({p, false});

    ini_search result;
    std::vector<std::string> refused;
    for (const candidate& c : candidates) {
        platform::FileInfo info;
        if (!platform::file_info(c.path, &info)) continue; // not there
        const char* why = refusal(info, c.root_will_do);
        if (why == nullptr && !(info.readable && readable(c.path))) why = _("it cannot be read");
        if (why == nullptr) {
            result.path = c.path;
            break;
        }
        bool told = false;
        for (const std::string& r : refused) told = told || r == c.path;
        if (told) continue;
        refused.push_back(c.path);
        result.refusals.push_back(line_about(_("%s is not used: "), c.path) + why);
    }
    return result;
}

std::string bin_path_for(const std::string& ini_path) {
    if (ini_path.size() < 3) return ini_path + "bin";
    return ini_path.substr(0, ini_path.size() - 3) + "bin";
}

std::string options_file_for(const std::string& ini_path) {
    const std::string beside = bin_path_for(ini_path);
    if (platform::own_writable_dir(directory_of(ini_path))) return beside;
    // A shared installation: every user gets an options file of their own.
    const std::string cache = platform::user_cache_dir();
    if (cache.empty()) return beside;
    const std::string dir = join(cache, "zelk");
    platform::make_private_dirs(dir); // a failure shows when the converter cannot write
    size_t slash = beside.rfind('/');
    return join(dir, (slash == std::string::npos ? beside : beside.substr(slash + 1)).c_str());
}

int check_options_files(const std::string& ini_path, const std::string& bin_path,
                        std::string* why) {
    auto failed = [why](int check, const char* text) {
        if (why != nullptr) *why = text;
        return check;
    };
    platform::FileInfo bin_info;
    if (!platform::file_info(bin_path, &bin_info)) return failed(1, _("it does not exist"));
    if (const char* refused = refusal(bin_info, true)) return failed(1, refused);
    if (!readable_and_writable(bin_path)) return failed(1, _("it cannot be read and written"));
    int64_t bin_time = 0, ini_time = 0;
    if (!modification_time(bin_path, &bin_time) || !modification_time(ini_path, &ini_time))
        return failed(2, _("it cannot be examined"));
    // Compared as the unsigned 32-bit values the file format was made with.
    if (static_cast<uint32_t>(ini_time) > static_cast<uint32_t>(bin_time))
        return failed(3, _("it is older than the ini file"));
    switch (load_options_file(bin_path.c_str())) {
    case options_file_status::ok: return 0;
    case options_file_status::cannot_open: return failed(4, _("it cannot be opened"));
    case options_file_status::bad_header:
        return failed(5, _("it is not an options file of this version"));
    case options_file_status::short_record: return failed(6, _("it is cut short"));
    case options_file_status::short_checksum: return failed(7, _("it is cut short"));
    case options_file_status::bad_checksum: return failed(7, _("its checksum does not match"));
    }
    return failed(7, _("its checksum does not match"));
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

const std::string& options_problem() {
    return last_problem;
}

int read_options(const char* program_path) {
    if (ini_file.empty()) {
        running_program = program_file(program_path);
        ini_search found = find_ini_file(running_program);
        for (const std::string& line : found.refusals) put_tty((line + "\r\n").c_str());
        if (found.path.empty()) {
            put_tty(_("\r\nCannot find zelk.ini; terminating\r\n"));
            std::exit(1);
        }
        ini_file = found.path;
        bin_file = options_file_for(ini_file);
        put_tty((line_about(_("Options from %s"), ini_file) + "\r\n").c_str());
    }
    std::string why;
    if (check_options_files(ini_file, bin_file, &why) == 0) return 0;
    last_problem = printable_text(bin_file) + ": " + why;
    put_tty((line_about(_("Converting it into %s"), bin_file) + "\r\n").c_str());
    return run_converter(ini_file, bin_file);
}
