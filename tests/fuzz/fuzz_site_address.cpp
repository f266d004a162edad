// The site-address parser over arbitrary text and buffer sizes: it never writes past the
// buffers it is given, and what it accepts is a host without ':' or '/', a directory that is
// empty or begins with '/', both taken from the text, and a port of 1-65535.
#include "client/history.h"
#include "client/login.h"
#include "client/session.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "toolkit/options.h"
#include "toolkit/screen.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        platform::use_memory_console(25, 80);
        screen_size_from_console();
        init_control_history(); // a refused address leaves a notice
        display_mode = mode_control;
        options.default_port = 21;
        ready = true;
    }
    if (size < 2) return 0;
    // Bytes 0 and 1: the sizes of the host and directory buffers (as small as 1).
    const size_t host_size = 1 + data[0] % 160;
    const size_t dir_size = 1 + data[1] % 160;
    std::string where(reinterpret_cast<const char*>(data + 2), size - 2);
    where = where.substr(0, where.find('\0'));
    // Exactly the buffers' sizes, so a write past them is caught.
    std::vector<char> host(host_size, '#'), dir(dir_size, '#');
    int port = -1;
    bool ok = ParseHostSpec(where.c_str(), host.data(), host.size(), dir.data(), dir.size(), &port);
    if (std::memchr(host.data(), '\0', host.size()) == nullptr) std::abort();
    if (std::memchr(dir.data(), '\0', dir.size()) == nullptr) std::abort();
    if (port < 1 || port > 65535) std::abort();
    const std::string h = host.data(), d = dir.data();
    if (!ok) {
        if (!h.empty() || !d.empty()) std::abort();
        return 0;
    }
    if (h.find_first_of(":/") != std::string::npos) std::abort();
    if (where.compare(0, h.size(), h) != 0) std::abort();
    if (!d.empty() && (d[0] != '/' || where.find(d) == std::string::npos)) std::abort();
    if (d.empty() && where.find('/') != std::string::npos) std::abort();
    return 0;
}
