// The options file zelk.bin: a 64-byte header (version and build-date texts), the
// options record little-endian, and a 32-bit checksum. Written by the converter, checked
// and loaded by the client.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/options.h"

constexpr size_t options_header_size = 64;
constexpr size_t options_record_bytes = 3668;
constexpr size_t options_checksum_offset = options_header_size + options_record_bytes;
constexpr size_t options_file_size = options_checksum_offset + 4;

// The 64 header bytes: "[%-10s][%-16s]" over the version stamp and its build date
// (toolkit/version.h), then NULs.
void options_file_header(unsigned char out[options_header_size]);
// The record as stored: every field little-endian at its offset, the rest zero.
void encode_options(const options_record& rec, unsigned char out[options_record_bytes]);
// The inverse of encode_options.
void decode_options(const unsigned char in[options_record_bytes], options_record& rec);
// The sum of the record bytes, each taken as a signed 8-bit value.
int32_t options_checksum(const unsigned char record[options_record_bytes]);
// The whole file for rec: header, record, checksum (least significant byte first).
void options_file_image(const options_record& rec, unsigned char out[options_file_size]);

// The client's checks of an options file, in their order; the first that fails is named.
enum class options_file_status {
    ok,
    cannot_open,    // the file does not open for reading
    bad_header,     // fewer than 64 bytes, or not the expected header
    short_record,   // the record is not there in full
    short_checksum, // the checksum is not there in full
    bad_checksum,   // the checksum does not match the record
};

// Checks n bytes of a file image; when they pass, the record goes into *out. Bytes after
// the checksum are not looked at.
options_file_status check_options_image(const unsigned char* data, size_t n, options_record* out);
// Opens path and checks it; the global options are replaced only when every check passes.
// Reads no more than the file's first options_file_size bytes.
options_file_status load_options_file(const char* path);
