// The two file panels as their action tests meet them: a local directory of the test's own
// (the current directory while the test runs) and a scripted server whose directory /work
// holds the same entries, logged in and listed, on the memory console with the default keys.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/dir_cache.h"
#include "client/listing_date.h"
#include "client/localfiles.h"
#include "client/remotedir.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "config/keydefs.h"
#include "ftp_test_server.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"

namespace panels {

// The default keys of the panel actions.
namespace k {
constexpr int f1 = 315, f2 = 316, f3 = 317, f5 = 319, f7 = 321, f8 = 322, alt_f3 = 362,
              shift_f5 = 344, ctrl_f3 = 352, ctrl_f4 = 353, ctrl_f5 = 354, ctrl_f6 = 355,
              ctrl_f7 = 356, ctrl_f8 = 357, ctrl_r = 18, ctrl_pgdn = 374, ctrl_pgup = 388,
              ctrl_backslash = 28, ctrl_numplus = 400, ctrl_numminus = 398, insert = 338,
              plus = '+', minus = '-', up = 328, down = 336, pgup = 329, pgdn = 337, home = 327,
              end = 335, left = 331, right = 333, enter = 13, esc = 27, space = 32, tab = 9,
              del = 339, ctrl_d = 4;
} // namespace k

// One entry of both directories. Times are local dates at noon; a directory's is fixed too.
struct Entry {
    std::string name;
    bool dir;
    int size;
    int year, month, day;
};

// The entries, in the order the server lists them.
inline const std::vector<Entry>& entries() {
    static const std::vector<Entry> e = {
        {"zdir", true, 0, 1990, 1, 1},     {"c.txt", false, 200, 1995, 2, 1},
        {"a.txt", false, 300, 1995, 3, 3}, {"pub", true, 0, 1990, 1, 1},
        {"noext", false, 50, 1993, 6, 6},  {"b.zip", false, 100, 1994, 1, 1},
    };
    return e;
}

inline std::string listing_line(const Entry& e) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char line[160];
    std::snprintf(line, sizeof line, "%s   1 user     group    %8d %s %2d  %4d %s\r\n",
                  e.dir ? "drwxr-xr-x" : "-rw-r--r--", e.dir ? 512 : e.size, months[e.month - 1],
                  e.day, e.year, e.name.c_str());
    return line;
}

// The listing of /work: "..", then the entries, then the extra ones.
inline std::string work_listing(const std::vector<Entry>& extra) {
    std::string text = listing_line({"..", true, 0, 1990, 1, 1});
    for (const Entry& e : entries()) text += listing_line(e);
    for (const Entry& e : extra) text += listing_line(e);
    return text;
}

using unit::typed;

// Sets a local file's times to noon of the date.
inline void set_date(const std::string& path, int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class PanelTest : public ftptest::ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        set_default_keys();
        unit::distinct_colours();
        options.colour_attrs[clr_pointer] = 0x30;
        options.colour_attrs[clr_pointer_dir] = 0x31;
        options.colour_attrs[clr_pointer_marked] = 0x3E;
        options.colour_attrs[clr_marked] = 0x0E;
        blank_cell = platform::Cell{' ', 0x07};
        dir_mode = dir_mode_parsed;
        listing_use_date(1995, 4);
        local_sort_mode = sort_by_name;
        local_sort_direction = 1;

        // A test may run SetUp again for each case of a table: what the last run left goes.
        server.reset();
        tree.reset();
        if (saved_cwd_.empty()) {
            char cwd[PATH_MAX];
            saved_cwd_ = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        }
        local_ = std::make_unique<unit::TempDir>("panels");
        for (const std::vector<Entry>* list : {&entries(), &std::as_const(extra)})
            for (const Entry& e : *list) make_local(e);
        std::ofstream(*local_ / "pub/inner.txt") << "inner\n";
        ASSERT_EQ(::chdir(local_->path().c_str()), 0);
        build_local_filelist(nullptr);
    }
    // The entry as a local file or directory of the test's directory.
    void make_local(const Entry& e) {
        const std::string path = *local_ / e.name;
        if (e.dir)
            ::mkdir(path.c_str(), 0755);
        else
            std::ofstream(path, std::ios::binary) << std::string(static_cast<size_t>(e.size), 'x');
        set_date(path, e.year, e.month, e.day);
    }
    void TearDown() override {
        drop_control_connection();
        server.reset();
        tree.reset();
        if (::chdir(saved_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_cwd_;
        local_.reset();
        listing_use_clock();
        ClientTest::TearDown();
    }

    // Logs in to a server whose /work lists the entries (and the extra ones), reads /work
    // and shows the remote panel. Before the login a test may add replies and handlers to
    // tree->d through prepare.
    void connect(const std::function<void(ftptest::Tree&)>& prepare = nullptr,
                 bool passive = true) {
        tree = std::make_unique<ftptest::Tree>(std::map<std::string, std::string>{
            {"/", listing_line({"work", true, 0, 1990, 1, 1})},
            {"/work", work_listing(extra)},
            {"/work/pub", listing_line({"inner.txt", false, 6, 1995, 3, 3})},
            {"/work/empty", ""},
        });
        tree->cwd = "/work";
        // Transfers are refused: the tests of the panels look at what comes around them.
        tree->d.replies["RETR"] = "550 Not for this test";
        tree->d.replies["STOR"] = "553 Not for this test";
        if (prepare) prepare(*tree);
        ftptest::Tree* t = tree.get();
        server =
            std::make_unique<ftptest::Server>([t](ftptest::Peer& p) { ftptest::serve(p, t->d); });
        ASSERT_EQ(login(*server, passive), 2);
        ASSERT_EQ(ReadRemoteDirectory(read_fresh), 0);
        show(mode_remote);
    }

    // Makes mode the current view and draws it.
    static void show(int32_t mode) {
        display_mode = mode;
        update_screen(redraw_all);
    }

    // The commands the server got after the first listing of /work, in order.
    std::vector<std::string> later_commands() { return commands_after_listing(*server); }

    // The list of the current panel (by display_mode) and its cursor and top.
    static file_entry* list(int32_t* count) {
        if (display_mode == mode_local) {
            *count = local_count;
            return local_files;
        }
        remote_dir* dir = current_remote();
        *count = dir != nullptr ? dir->count : 0;
        return dir != nullptr ? dir->entries : nullptr;
    }
    static int32_t cursor() {
        if (display_mode == mode_local) return local_cursor;
        return current_remote() != nullptr ? current_remote()->cursor : -1;
    }
    static int32_t top() {
        if (display_mode == mode_local) return local_top;
        return current_remote() != nullptr ? current_remote()->top : -1;
    }
    // The names of the current panel's list, in list order.
    static std::vector<std::string> names() {
        int32_t n = 0;
        file_entry* e = list(&n);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i) out.emplace_back(e[i].name);
        return out;
    }
    // The names of the marked entries, in list order.
    static std::vector<std::string> marked() {
        int32_t n = 0;
        file_entry* e = list(&n);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i)
            if (e[i].flags & entry_marked) out.emplace_back(e[i].name);
        return out;
    }
    // The position of a name in the current panel's list, or -1.
    static int32_t index_of(const std::string& name) {
        std::vector<std::string> n = names();
        auto it = std::find(n.begin(), n.end(), name);
        return it == n.end() ? -1 : static_cast<int32_t>(it - n.begin());
    }
    // Puts the cursor of the current panel on the entry of that name (on the first page).
    static void put_cursor(const std::string& name) {
        int32_t i = index_of(name);
        ASSERT_GE(i, 0) << name;
        if (display_mode == mode_local) {
            local_cursor = i;
            local_top = 0;
        } else {
            current_remote()->cursor = i;
            current_remote()->top = 0;
        }
        update_screen(redraw_all);
    }
    // The list row that shows the entry of that name, or -1 when it is not on the screen.
    static int row_of(const std::string& name) {
        int32_t i = index_of(name);
        if (i < 0 || i < top() || i - top() > screen_rows - 5) return -1;
        return 2 + (i - top());
    }

    // Adds n entries named by format (with one %d, from 0) to extra.
    void add_numbered(const char* format, int n, bool dir) {
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, format, i);
            extra.push_back({name, dir, dir ? 0 : 1, 1995, 3, 3});
        }
    }

    // Entries both directories hold beyond entries(); set before SetUp.
    std::vector<Entry> extra;
    std::unique_ptr<ftptest::Tree> tree;
    std::unique_ptr<ftptest::Server> server;
    std::unique_ptr<unit::TempDir> local_;

  private:
    std::string saved_cwd_;
};

} // namespace panels
