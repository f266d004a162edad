#include "client/bookmarks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/dir_cache.h"
#include "client/screen_update.h"
#include "client/session.h"
#include "platform/data_files.h"
#include "toolkit/debuglog.h"
#include "toolkit/dialog.h"
#include "toolkit/entry.h"
#include "toolkit/help.h"
#include "toolkit/i18n.h"
#include "toolkit/memory.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"
#include "toolkit/text.h"

char* bookmark_text = nullptr;
char* bookmark_fill = nullptr;
char* bookmark_lines[bookmark_line_limit] = {};
int32_t bookmark_count = 0;
int32_t bookmark_top = 0;
int32_t bookmark_cursor = 0;
int32_t bookmark_page = 0;
int32_t bookmark_result = -1;
int32_t bookmark_modified = 0;

namespace {

// A bookmarks file is a short text: a bigger one is refused rather than read into memory.
constexpr int file_size_limit_mb = 16;
constexpr size_t file_size_limit = size_t(file_size_limit_mb) << 20;

// The buffers of a new bookmark's form, and of the line made from them.
constexpr size_t new_login_size = 128;
constexpr size_t new_host_size = 128;
constexpr size_t new_directory_size = 256;
constexpr size_t new_line_size = 512;

// What build_bookmark_table set aside: the file before its first table line, and every
// line after that one which the table does not hold, each with its own line end.
std::string kept_before;
std::string kept_after;
// The line end the table's lines are written with: the file's own, as its first table line
// had it.
std::string_view table_line_end = "\n";

// One line of a text: its characters, and its line end ("\n", "\r\n", or "" for a last line
// without one).
struct text_line {
    std::string_view content;
    std::string_view end;
};

// The line of text that starts at *pos; *pos moves past its line end.
text_line next_line(std::string_view text, size_t* pos) {
    const size_t start = *pos;
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
        *pos = text.size();
        return {text.substr(start), {}};
    }
    *pos = lf + 1;
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    return {text.substr(start, end - start), text.substr(end, lf + 1 - end)};
}

// Whether a line of the file is read as a bookmark. One that still holds a NUL or a CR
// is binary: it is kept as it stands, since a C string or a rewritten line end would
// change it.
bool usable_line(std::string_view line) {
    return !line.empty() && line.size() <= static_cast<size_t>(bookmark_line_length) &&
           line.find(" :") != std::string_view::npos &&
           line.find_first_of(std::string_view("\0\r", 2)) == std::string_view::npos;
}

std::string bookmarks_path() {
    return platform::path_from_start(std::string(option_text(options.bookmarks_file)));
}

// Why a file cannot be used, for the error box.
std::string reason_of(platform::FileResult r) {
    switch (r.status) {
    case platform::FileStatus::ok: return "";
    case platform::FileStatus::missing: return _("it does not exist");
    case platform::FileStatus::symlink: return _("it is a symbolic link, not a file");
    case platform::FileStatus::not_regular: return _("it is not a regular file");
    case platform::FileStatus::too_large: {
        char text[64];
        std::snprintf(text, sizeof text, _("it is larger than %d MB"), file_size_limit_mb);
        return text;
    }
    case platform::FileStatus::failed: return std::strerror(r.error);
    }
    return "";
}

// What was being done with a file that cannot be used.
enum class file_use { reading, appending, overwriting };

// The error box of a file that cannot be used: what was done, the file, and why not.
void tell_file_error(file_use use, const std::string& path, platform::FileResult r) {
    char first[1024];
    const char* name = path.c_str();
    switch (use) {
    case file_use::reading:
        std::snprintf(first, sizeof first, _("cannot open bookmarks file [%s] for reading"), name);
        break;
    case file_use::appending:
        std::snprintf(first, sizeof first, _("cannot open bookmarks file [%s] for appending"),
                      name);
        break;
    case file_use::overwriting:
        std::snprintf(first, sizeof first, _("cannot open bookmarks file [%s] for overwriting"),
                      name);
        break;
    }
    message_box(box_warn | box_ok, "  %s  \n  (%s)  ", first, reason_of(r).c_str());
}

// The error box of a bookmark field that does not fit its login field (a cut host or
// directory would name another place); 0, the result of a refused bookmark.
int too_long(const char* what, size_t size) {
    message_box(box_warn | box_ok, _("  The bookmark's %s is too long (at most %zu characters)  "),
                what, size - 1);
    return 0;
}

void clear_login() {
    login_host[0] = '\0';
    login_user[0] = '\0';
    login_password[0] = '\0';
}

// Fills the login fields from the chosen line, asking what the line does not hold; 1 when
// they are filled, 0 when the line cannot be used or the user pressed Esc (result -1).
int take_bookmark(const char* line) {
    bookmark_fields f;
    if (!split_bookmark_line(line, &f)) {
        std::string_view text(line);
        std::string_view login = text.substr(0, text.find(' '));
        message_box(box_warn | box_ok, _("  bad line in bookmarks file - [%.*s], no :  "),
                    static_cast<int>(login.size()), login.data());
        return 0;
    }
    const bool anonymous = f.login == "*";
    if (!anonymous && f.login.size() >= sizeof login_user)
        return too_long(_("login name"), sizeof login_user);
    if (f.host.size() >= sizeof login_host) return too_long(_("host name"), sizeof login_host);
    if (f.directory.size() >= sizeof login_directory)
        return too_long(_("directory"), sizeof login_directory);
    if (anonymous) {
        copy_text(login_user, sizeof login_user, option_text(options.anonymous_name));
        copy_text(login_password, sizeof login_password, option_text(options.anonymous_password));
    } else {
        copy_text(login_user, sizeof login_user, f.login);
        login_password[0] = '\0';
        if (prompt_line(_(" Enter your password : "), login_password, sizeof login_password,
                        entry_mask) == entry_esc) {
            clear_login();
            bookmark_result = -1;
            return 0;
        }
    }
    copy_text(login_directory, sizeof login_directory, f.directory);
    if (prompt_line(_(" Select starting directory (press ENTER to accept) : "), login_directory,
                    sizeof login_directory, 0) == entry_esc) {
        clear_login();
        bookmark_result = -1;
        return 0;
    }
    copy_text(login_host, sizeof login_host, f.host);
    login_account[0] = '\0';
    debug_log("bookmark selected - HOSTNAME = [%s], ", login_host);
    debug_log("USERID = [%s], ", login_user);
    debug_log("PASSWD = [%s], ", "*");
    debug_log("LOGINDIR = [%s]\n", login_directory);
    return 1;
}

void draw_list() {
    draw_bookmark_list(3, screen_rows - 4, 6, screen_cols - 7);
}

// The whole window from the screen's size, at the start and after every resize: its
// background, frame and title, and the list, the cursor line kept in view.
void draw_window() {
    bookmark_page = screen_rows - 6;
    const int32_t page = std::max<int32_t>(1, bookmark_page);
    bookmark_top = std::min(bookmark_top, bookmark_cursor);
    bookmark_top = std::max({0, bookmark_top, bookmark_cursor - page + 1});
    const int bottom = screen_rows - 3;
    const int right = screen_cols - 5;
    fill_box(2, 4, bottom, right, options.colour_attrs[clr_bookmark_background]);
    draw_frame(2, 4, bottom, right);
    const char* title = _(" Current bookmarks ");
    put_clipped(title, static_cast<int>(std::strlen(title)), 2, 5 + (screen_cols - 29) / 2,
                right - 1);
    draw_list();
}

void delete_line() {
    if (bookmark_count == 0) return;
    if (message_box(box_warn | box_yes_no, _("  Delete bookmark  \n  %s ?  "),
                    bookmark_lines[bookmark_cursor]) != 1)
        return;
    std::copy(bookmark_lines + bookmark_cursor + 1, bookmark_lines + bookmark_count,
              bookmark_lines + bookmark_cursor);
    --bookmark_count;
    bookmark_lines[bookmark_count] = nullptr;
    bookmark_cursor = std::max(0, std::min(bookmark_cursor, bookmark_count - 1));
    bookmark_top = std::max(0, std::min(bookmark_top, bookmark_count - 1));
    bookmark_modified = 1;
}

bool holds_blank(const char* text) {
    return std::strchr(text, ' ') != nullptr;
}

void insert_line() {
    if (bookmark_text == nullptr || bookmark_count >= bookmark_line_limit) return;
    char login[new_login_size] = "";
    char host[new_host_size] = "";
    char directory[new_directory_size] = "/";
    const char* const labels[] = {_(" Enter your login (leave blank for anonymous): "),
                                  _(" Enter ftp server name or IP address: "),
                                  _(" Enter directory: ")};
    char* const buffers[] = {login, host, directory};
    const size_t sizes[] = {sizeof login, sizeof host, sizeof directory};
    for (;;) {
        if (entry_form(3, labels, buffers, sizes) == entry_esc) return;
        if (host[0] == '\0') continue;
        // A blank would end the field early when the line is read back.
        if (!holds_blank(login) && !holds_blank(host)) break;
        message_box(box_warn | box_ok, "%s",
                    _("  The login and the host name may not hold blanks  "));
    }
    char line[new_line_size];
    int n = std::snprintf(line, sizeof line, "%s %s : %s", login[0] != '\0' ? login : "*", host,
                          directory);
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) {
        message_box(box_warn | box_ok, _("  The bookmark is too long (at most %zu characters)  "),
                    sizeof line - 1);
        return;
    }
    const size_t need = static_cast<size_t>(n) + 1;
    const size_t room = bookmark_text_size - static_cast<size_t>(bookmark_fill - bookmark_text);
    if (need > room) return;
    std::memcpy(bookmark_fill, line, need);
    std::copy_backward(bookmark_lines + bookmark_cursor, bookmark_lines + bookmark_count,
                       bookmark_lines + bookmark_count + 1);
    bookmark_lines[bookmark_cursor] = bookmark_fill;
    bookmark_fill += need;
    ++bookmark_count;
    bookmark_modified = 1;
}

// Frees the table when the window closes, also when a key read throws (the tests' scripted
// keyboard running dry).
struct table_keeper {
    ~table_keeper() { free_bookmarks(); }
};

} // namespace

bool split_bookmark_line(std::string_view line, bookmark_fields* out) {
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const size_t colon = line.find(" :", blank + 1);
    if (colon == std::string_view::npos) return false;
    size_t dir = colon + 2;
    while (dir < line.size() && line[dir] == ' ') ++dir;
    out->login = line.substr(0, blank);
    out->host = line.substr(blank + 1, colon - blank - 1);
    out->directory = line.substr(dir);
    return true;
}

void save_bookmark() {
    debug_log("bookmark appender entered\n");
    const std::string path = bookmarks_path();
    std::string text;
    platform::FileResult r = platform::read_regular_file(path, file_size_limit, &text);
    if (r.status != platform::FileStatus::ok && r.status != platform::FileStatus::missing) {
        tell_file_error(file_use::appending, path, r);
        return;
    }
    debug_log("bookmark file [%s] opened\n", path.c_str());

    const remote_dir* dir = current_remote();
    const std::string_view user = login_user;
    const std::string login = user == option_text(options.anonymous_name) ? "*" : login_user;
    const std::string host = login_host;
    const std::string line = login + " " + host + " : " + (dir != nullptr ? dir->path : "");
    // The line must read back as this place: the login and the host as single words, one
    // line, not longer than the reader takes.
    const char* refused = nullptr;
    if (login.empty() || login.find(' ') != std::string::npos)
        refused = _("the login name is empty or holds a blank");
    else if (host.empty() || host.find(' ') != std::string::npos)
        refused = _("the host name is empty or holds a blank");
    else if (line.find_first_of("\r\n") != std::string::npos)
        refused = _("the directory holds a line break");
    else if (line.size() > static_cast<size_t>(bookmark_line_length))
        refused = _("the line would be longer than 1023 characters");
    if (refused != nullptr) {
        message_box(box_warn | box_ok, _("  This place cannot be kept as a bookmark:  \n  %s  "),
                    refused);
        debug_log("exiting save bookmark\n");
        return;
    }

    // A new line takes the file's own line end.
    const size_t lf = text.find('\n');
    const std::string_view line_end = lf != std::string::npos && lf > 0 && text[lf - 1] == '\r'
                                          ? std::string_view("\r\n")
                                          : std::string_view("\n");
    bool present = false;
    for (size_t pos = 0; pos < text.size() && !present;)
        present = equal_nocase(next_line(text, &pos).content, line);
    if (!present) {
        debug_log("appending bookmark: [%s]\n", line.c_str());
        // A last line without its line end gets one, or the new line would join it.
        std::string add = !text.empty() && text.back() != '\n' ? std::string(line_end) : "";
        add += line;
        add += line_end;
        r = platform::append_regular_file(path, add);
        if (r.status != platform::FileStatus::ok) tell_file_error(file_use::appending, path, r);
    }
    debug_log("exiting save bookmark\n");
}

void build_bookmark_table(std::string_view file_text) {
    kept_before.clear();
    kept_after.clear();
    table_line_end = "\n";
    std::fill(std::begin(bookmark_lines), std::end(bookmark_lines), nullptr);
    bookmark_count = 0;
    bookmark_top = 0;
    bookmark_cursor = 0;
    bookmark_fill = bookmark_text;
    bool started = false;
    bool full = bookmark_text == nullptr;
    for (size_t pos = 0; pos < file_text.size();) {
        const size_t start = pos;
        const text_line l = next_line(file_text, &pos);
        if (!full && usable_line(l.content)) {
            const size_t need = l.content.size() + 1;
            const size_t room =
                bookmark_text_size - static_cast<size_t>(bookmark_fill - bookmark_text);
            if (bookmark_count < bookmark_line_limit && need <= room) {
                if (!started && l.end == "\r\n") table_line_end = "\r\n";
                started = true;
                std::memcpy(bookmark_fill, l.content.data(), l.content.size());
                bookmark_fill[l.content.size()] = '\0';
                bookmark_lines[bookmark_count++] = bookmark_fill;
                bookmark_fill += need;
                continue;
            }
            full = true; // reading stops here: the rest of the file is set aside
        }
        (started ? kept_after : kept_before).append(file_text.substr(start, pos - start));
    }
}

std::string bookmark_file_text() {
    std::string out = kept_before;
    if (bookmark_count > 0 && !out.empty() && out.back() != '\n') out += table_line_end;
    for (int i = 0; i < bookmark_count; ++i) {
        out += bookmark_lines[i];
        out += table_line_end;
    }
    out += kept_after;
    return out;
}

int load_bookmarks() {
    free_bookmarks();
    const std::string path = bookmarks_path();
    std::string text;
    platform::FileResult r = platform::read_regular_file(path, file_size_limit, &text);
    if (r.status == platform::FileStatus::missing) {
        message_box(box_warn | box_ok, "%s", _("  No bookmarks found "));
        return 1;
    }
    if (r.status != platform::FileStatus::ok) {
        tell_file_error(file_use::reading, path, r);
        return 1;
    }
    bookmark_text = static_cast<char*>(Allocate(bookmark_text_size));
    debug_log("restore bkmrk - building the table\n");
    build_bookmark_table(text);
    if (bookmark_count == 0) {
        message_box(box_warn | box_ok, "%s", _("  Bookmark list is empty "));
        return 1;
    }
    return 0;
}

void free_bookmarks() {
    DeAllocate(bookmark_text);
    bookmark_text = nullptr;
    bookmark_fill = nullptr;
    std::fill(std::begin(bookmark_lines), std::end(bookmark_lines), nullptr);
    bookmark_count = 0;
    bookmark_top = 0;
    bookmark_cursor = 0;
    kept_before = std::string();
    kept_after = std::string();
}

int select_bookmark() {
    table_keeper keeper;
    if (load_bookmarks() != 0) return 0;
    bookmark_top = 0;
    bookmark_cursor = 0;
    draw_window();
    bookmark_result = -2;
    bookmark_modified = 0;
    {
        window_redraw redraw(draw_window);
        while (bookmark_result == -2) {
            draw_list();
            bookmark_key(get_key());
        }
    }
    update_screen(redraw_all);
    debug_log("selected bookmark #%d\n", bookmark_result);
    if (bookmark_modified != 0 &&
        message_box(box_yes_no,
                    _("  Bookmark information has been changed.  \n  Save new bookmark list?  ")) ==
            1)
        write_bookmarks();
    if (bookmark_result == -1) {
        login_directory[0] = '\0';
        return 0;
    }
    return take_bookmark(bookmark_lines[bookmark_result]);
}

void draw_bookmark_list(int first_row, int last_row, int first_col, int last_col) {
    const int width = last_col - first_col + 1;
    if (width <= 0) return;
    const uint8_t background = options.colour_attrs[clr_bookmark_background];
    const uint8_t pointer = options.colour_attrs[clr_bookmark_pointer];
    std::string cells(static_cast<size_t>(width), ' ');
    for (int row = first_row; row <= last_row; ++row) {
        const int index = bookmark_top + (row - first_row);
        uint8_t attr = background;
        std::fill(cells.begin(), cells.end(), ' ');
        if (index >= 0 && index < bookmark_count && bookmark_lines[index] != nullptr) {
            const char* line = bookmark_lines[index];
            std::memcpy(cells.data(), line, strnlen(line, static_cast<size_t>(width)));
            if (index == bookmark_cursor) attr = pointer;
        }
        put_text_run_attr(row, first_col, cells.data(), width, attr);
    }
}

void bookmark_key(key_code key) {
    const int32_t page = std::max<int32_t>(1, bookmark_page);
    const int32_t count = bookmark_count;
    int32_t& cursor = bookmark_cursor;
    int32_t& top = bookmark_top;
    switch (key) {
    case key_f1: show_help(help_bookmarks); break;
    case key_up:
        cursor = std::max(0, cursor - 1);
        top = std::min(top, cursor);
        break;
    case key_down:
        if (count == 0) break;
        cursor = std::min(count - 1, cursor + 1);
        top = std::max(top, std::min(top + 1, cursor - page + 1));
        break;
    case key_pgup:
        cursor = std::max(0, cursor - (page - 1));
        top = std::min(top, cursor);
        break;
    case key_pgdn:
        if (count == 0) break;
        cursor = std::min(count - 1, cursor + page - 1);
        top = std::max(top, std::min(count - page, cursor - page + 1));
        break;
    case key_home:
        top = 0;
        cursor = 0;
        break;
    case key_end:
        top = std::max(0, count - page);
        cursor = std::max(0, count - 1);
        break;
    case key_enter: bookmark_result = count > 0 ? cursor : -1; break;
    case key_esc: bookmark_result = -1; break;
    case key_delete: delete_line(); break;
    case key_insert: insert_line(); break;
    default: break;
    }
}

void write_bookmarks() {
    const std::string path = bookmarks_path();
    platform::FileResult r = platform::replace_regular_file(path, bookmark_file_text());
    if (r.status != platform::FileStatus::ok) tell_file_error(file_use::overwriting, path, r);
}
