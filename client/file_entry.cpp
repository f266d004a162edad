#include "client/file_entry.h"

#include <cstring>

int32_t extension_offset(const char* name) {
    const char* dot = std::strrchr(name, '.');
    size_t len = std::strlen(name);
    if (dot == nullptr || dot == name) return static_cast<int32_t>(len);
    return static_cast<int32_t>(dot - name + 1);
}
