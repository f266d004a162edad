/*
 * Turns the options record into a fixed image of 3736 bytes and back: 64 header bytes, 3668 record
 * bytes and 4 checksum bytes. options_file_image builds it front to back, since the checksum is
 * summed from the encoded record. check_options_image tests header, lengths and checksum before
 * decode_options touches the caller's record; load_options_file feeds it bytes from disk, with the
 * global options as the target. Both directions take their offsets from offsetof, so the struct's
 * layout in memory is also the file's: moving a member changes the format.
 */
#include "config/optfile.h"

#include <cstdio>
#include <cstring>

#include "toolkit/version.h"

namespace {

// Shifts work on the value, not on its memory, so the host's byte order does not matter: -2 goes
// out as FE FF FF FF.
void put_i32(unsigned char* out, size_t offset, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

int32_t get_i32(const unsigned char* in, size_t offset) {
    uint32_t v = 0;
    // Each byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or more
    // shifted by 24 would run into the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[offset + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// N comes from the array itself, so the whole field is copied, including what lies behind its NUL.
// Those bytes count in the checksum too.
template <size_t N> void put_bytes(unsigned char* out, size_t offset, const char (&field)[N]) {
    memcpy(out + offset, field, N);
}

template <size_t N> void get_bytes(const unsigned char* in, size_t offset, char (&field)[N]) {
    memcpy(field, in + offset, N);
}

// Offsets of the 32-bit fields, in record order.
struct int_field {
    size_t offset;
    int32_t options_record::*member;
};
// One table drives both encode_options and decode_options. A 32-bit member without an entry here
// would be stored as zero and left unchanged on loading.
constexpr int_field int_fields[] = {
    {offsetof(options_record, debug), &options_record::debug},
    {offsetof(options_record, transfer_bell), &options_record::transfer_bell},
    {offsetof(options_record, login_bell), &options_record::login_bell},
    {offsetof(options_record, transfer_pause), &options_record::transfer_pause},
    {offsetof(options_record, log_transfers), &options_record::log_transfers},
    {offsetof(options_record, save_bookmark_at_logoff), &options_record::save_bookmark_at_logoff},
    {offsetof(options_record, auto_switch_to_control), &options_record::auto_switch_to_control},
    {offsetof(options_record, default_sort), &options_record::default_sort},
    {offsetof(options_record, default_dir_mode), &options_record::default_dir_mode},
    {offsetof(options_record, use_flags), &options_record::use_flags},
    {offsetof(options_record, default_port), &options_record::default_port},
    {offsetof(options_record, firewalling), &options_record::firewalling},
    {offsetof(options_record, use_pasv_mode), &options_record::use_pasv_mode},
};

} // namespace

void options_file_header(unsigned char out[options_header_size]) {
    char text[options_header_size] = {};
    // The widths pad but do not cut. With texts of at most 10 and 16 characters the header text
    // takes 12 + 18 = 30 bytes. A file from a build with another version or date text fails the
    // comparison as bad_header.
    snprintf(text, sizeof text, "[%-10s][%-16s]", zelk_version, zelk_build_date);
    // The rest stays NUL, the terminator included: all 64 bytes are compared.
    memcpy(out, text, options_header_size);
}

void encode_options(const options_record& rec, unsigned char out[options_record_bytes]) {
    // Gaps between fields get a fixed value here, so equal records give equal images and equal
    // checksums.
    memset(out, 0, options_record_bytes);
    for (const int_field& f : int_fields) put_i32(out, f.offset, rec.*f.member);
    put_bytes(out, offsetof(options_record, ls_flags), rec.ls_flags);
    memcpy(out + offsetof(options_record, reserved), rec.reserved, sizeof rec.reserved);
    put_bytes(out, offsetof(options_record, anonymous_name), rec.anonymous_name);
    put_bytes(out, offsetof(options_record, anonymous_password), rec.anonymous_password);
    put_bytes(out, offsetof(options_record, proxy_server), rec.proxy_server);
    put_bytes(out, offsetof(options_record, proxy_login), rec.proxy_login);
    put_bytes(out, offsetof(options_record, log_transfers_name), rec.log_transfers_name);
    put_bytes(out, offsetof(options_record, bookmarks_file), rec.bookmarks_file);
    put_bytes(out, offsetof(options_record, default_download_path), rec.default_download_path);
    put_bytes(out, offsetof(options_record, text_viewer), rec.text_viewer);
    memcpy(out + offsetof(options_record, colour_attrs), rec.colour_attrs, sizeof rec.colour_attrs);
    // Entries are written one by one to fix their byte order; entry 3 lies 12 bytes after the
    // start of the table.
    for (int i = 0; i < key_table_size; ++i)
        put_i32(out, offsetof(options_record, key_table) + 4 * static_cast<size_t>(i),
                rec.key_table[i]);
}

void decode_options(const unsigned char in[options_record_bytes], options_record& rec) {
    for (const int_field& f : int_fields) rec.*f.member = get_i32(in, f.offset);
    get_bytes(in, offsetof(options_record, ls_flags), rec.ls_flags);
    memcpy(rec.reserved, in + offsetof(options_record, reserved), sizeof rec.reserved);
    get_bytes(in, offsetof(options_record, anonymous_name), rec.anonymous_name);
    get_bytes(in, offsetof(options_record, anonymous_password), rec.anonymous_password);
    get_bytes(in, offsetof(options_record, proxy_server), rec.proxy_server);
    get_bytes(in, offsetof(options_record, proxy_login), rec.proxy_login);
    get_bytes(in, offsetof(options_record, log_transfers_name), rec.log_transfers_name);
    get_bytes(in, offsetof(options_record, bookmarks_file), rec.bookmarks_file);
    get_bytes(in, offsetof(options_record, default_download_path), rec.default_download_path);
    get_bytes(in, offsetof(options_record, text_viewer), rec.text_viewer);
    memcpy(rec.colour_attrs, in + offsetof(options_record, colour_attrs), sizeof rec.colour_attrs);
    for (int i = 0; i < key_table_size; ++i)
        rec.key_table[i] =
            get_i32(in, offsetof(options_record, key_table) + 4 * static_cast<size_t>(i));
}

// Bytes 01 and FF add up to 0, as FF counts as -1. The sum stays within 3668 * 128 = 469504 either
// way, so it cannot overflow.
int32_t options_checksum(const unsigned char record[options_record_bytes]) {
    int32_t sum = 0;
    for (size_t i = 0; i < options_record_bytes; ++i) sum += static_cast<int8_t>(record[i]);
    return sum;
}

void options_file_image(const options_record& rec, unsigned char out[options_file_size]) {
    options_file_header(out);
    encode_options(rec, out + options_header_size);
    // Must follow encode_options, because the sum is taken over the bytes in out and not over rec.
    put_i32(out, options_checksum_offset, options_checksum(out + options_header_size));
}

options_file_status check_options_image(const unsigned char* data, size_t n, options_record* out) {
    unsigned char header[options_header_size];
    options_file_header(header);
    // The length is tested first, so memcmp does not read beyond the n bytes given.
    if (n < options_header_size || memcmp(data, header, options_header_size) != 0)
        return options_file_status::bad_header;
    // From 64 to 3731 bytes the record is incomplete; from 3732 to 3735 only the checksum is.
    if (n < options_checksum_offset) return options_file_status::short_record;
    if (n < options_file_size) return options_file_status::short_checksum;
    const unsigned char* record = data + options_header_size;
    if (options_checksum(record) != get_i32(data, options_checksum_offset))
        return options_file_status::bad_checksum;
    // Reached only when all checks have passed; on any other status *out is unchanged.
    decode_options(record, *out);
    return options_file_status::ok;
}

options_file_status load_options_file(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return options_file_status::cannot_open;
    unsigned char image[options_file_size];
    size_t n = 0;
    // Header, record and checksum as three reads, each of exactly its own size.
    const size_t parts[] = {options_header_size, options_record_bytes, 4};
    // A short read ends the loop, and n then tells check_options_image how far the data goes: a
    // file of 100 bytes gives 64 + 36 and so short_record. A read error is reported in the same
    // way as a short file. The part of image behind n stays uninitialised and is not looked at.
    for (size_t part : parts) {
        size_t got = fread(image + n, 1, part, f);
        n += got;
        if (got != part) break;
    }
    fclose(f);
    return check_options_image(image, n, &options);
}
