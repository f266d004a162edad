#include "client/names.h"

#include "client/control.h"
#include "client/history.h"
#include "toolkit/i18n.h"
#include "toolkit/text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The name as a notice can show it: control bytes and NULs as '?', cut at 200 characters,
// so a refused name cannot break the history line it is reported in.
void shown_name(std::string_view name, char* out, size_t out_size) {
    size_t n = 0;
    for (char c : name) {
        if (n + 1 >= out_size || n >= 200) break;
        unsigned char u = static_cast<unsigned char>(c);
        out[n++] = (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    out[n] = '\0';
}

void clear(char* out, size_t out_size) {
    if (out_size > 0) out[0] = '\0';
}

enum class name_use { local_file, command };

// Tells of a refused name in the history; always false.
bool refuse(name_use use, std::string_view name, name_refusal why) {
    char shown[256];
    shown_name(name, shown, sizeof shown);
    if (use == name_use::local_file)
        ControlHistoryPrintf(_("[-]Refused as a local file name: '%s' (%s)"), shown,
                             name_refusal_text(why));
    else
        ControlHistoryPrintf(_("[-]Refused in a command: '%s' (%s)"), shown,
                             name_refusal_text(why));
    return false;
}

} // namespace

name_refusal check_command_name(std::string_view name) {
    for (char c : name) {
        if (c == '\0') return name_refusal::nul;
        if (c == '\r' || c == '\n') return name_refusal::line_end;
    }
    return name_refusal::none;
}

name_refusal check_local_name(std::string_view name) {
    if (name.empty()) return name_refusal::empty;
    if (name == "." || name == "..") return name_refusal::dot;
    name_refusal r = check_command_name(name);
    if (r != name_refusal::none) return r;
    if (name.find('/') != std::string_view::npos) return name_refusal::slash;
    return name_refusal::none;
}

const char* name_refusal_text(name_refusal why) {
    switch (why) {
    case name_refusal::none: return _("usable");
    case name_refusal::empty: return _("the name is empty");
    case name_refusal::dot: return _("the name is a directory reference");
    case name_refusal::slash: return _("the name holds '/'");
    case name_refusal::line_end: return _("the name holds a line end");
    case name_refusal::nul: return _("the name holds a NUL byte");
    case name_refusal::too_long: return _("the name is too long");
    }
    return "";
}

bool local_name_usable(std::string_view name) {
    name_refusal why = check_local_name(name);
    return why == name_refusal::none || refuse(name_use::local_file, name, why);
}

bool command_name_usable(std::string_view name) {
    name_refusal why = check_command_name(name);
    return why == name_refusal::none || refuse(name_use::command, name, why);
}

bool local_path_for(std::string_view name, char* out, size_t out_size) {
    clear(out, out_size);
    if (!local_name_usable(name)) return false;
    if (name.size() + 1 > out_size)
        return refuse(name_use::local_file, name, name_refusal::too_long);
    copy_text(out, out_size, name);
    return true;
}

bool command_with_name(const char* verb, std::string_view name, char* out, size_t out_size) {
    clear(out, out_size);
    if (!command_name_usable(name)) return false;
    std::string text = std::string(verb) + ' ';
    text.append(name);
    if (build_command_line(text, out, out_size) != command_fault::none)
        return refuse(name_use::command, name, name_refusal::too_long);
    return true;
}
