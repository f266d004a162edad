// The client's check of a zelk.bin image over arbitrary bytes: it never reads past the
// image, and passes only an image whose header is the program's own and whose checksum is
// that of its record.
#include "config/optfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Most random images fail the header at once: the first byte may ask for the real one.
    std::vector<unsigned char> image(data, data + size);
    if (size > 0 && (data[0] & 1) != 0 && size >= options_header_size) {
        options_file_header(image.data());
        if ((data[0] & 2) != 0 && size >= options_file_size) {
            int32_t sum = options_checksum(image.data() + options_header_size);
            for (int i = 0; i < 4; ++i)
                image[options_checksum_offset + i] = static_cast<unsigned char>(sum >> (8 * i));
        }
    }
    options_record rec{};
    options_file_status st = check_options_image(image.data(), image.size(), &rec);
    if (st != options_file_status::ok) return 0;
    if (image.size() < options_file_size) std::abort();
    unsigned char header[options_header_size];
    options_file_header(header);
    if (std::memcmp(header, image.data(), options_header_size) != 0) std::abort();
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(image[options_checksum_offset + i]) << (8 * i);
    if (static_cast<int32_t>(stored) != options_checksum(image.data() + options_header_size))
        std::abort();
    return 0;
}
