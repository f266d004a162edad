// The options file: the converter's output against the independently made goldens, and
// the client's checks when it reads a file back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/keydefs.h"
#include "config/optfile.h"
#include "config/options_load.h"
#include "platform/console.h"
#include "platform/memory_console.h"
#include "support.h"
#include "toolkit/options.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string fixtures = std::string(ZELK_SOURCE_DIR) + "/tests/fixtures/ini/";

// False means only that the file could not be opened. ConversionMatchesTheGoldens relies on this
// to tell whether a fixture has an .errors file, so a missing file must not be a test failure
// here.
bool read_file(const std::string& path, Bytes* out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    unsigned char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

// ASSERT returns from this helper alone, which is why it must be void; the calling test goes on
// after a failed write.
void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    fclose(f);
}

// The converter's file for an ini, made in process as zelk-opt makes it; what it printed
// goes to *printed.
Bytes convert(const std::string& ini_path, std::string* printed = nullptr) {
    ::testing::internal::CaptureStdout();
    // The load fills the global options record, which keeps these values after the return;
    // ReaderChecks copies them from there.
    load_options(ini_path.c_str());
    fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    Bytes image(options_file_size);
    options_file_image(options, image.data());
    return image;
}

// Where two images first differ, for a readable failure.
std::string first_difference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    // Both offsets are shown because the record starts after the 64 header bytes: file offset 1764
    // is record offset 1700. The cast to a signed type lets a header byte show as negative, so
    // offset 10 gives -54.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "file offset " + std::to_string(i) + " (record offset " +
                   std::to_string(static_cast<long>(i) - 64) + "): " + std::to_string(a[i]) +
                   " vs " + std::to_string(b[i]);
    return "";
}

class OptionsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::use_memory_console(25, 80);
        // With this set, a load that reports wrong keys is expected to wait for a key press, so a
        // test using such an ini must queue a key first.
        key_definitions_wait = true;
    }
    // A name in a directory of this test's own: ctest runs the tests of this file at once.
    std::string temp(const char* name) { return tmp / name; }
    unit::TempDir tmp{"zelk-optfile"};
};

TEST_F(OptionsFile, ConversionMatchesTheGoldens) {
    const char* names[] = {"empty",      "no_sections",   "all_options",
                           "bad_values", "colours_width", "keys_rebind",
                           "keys_wrong", "crlf",          "port_out_of_range"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Bytes errors;
        std::string expected_output;
        // An .errors file lists one wrong key name per line, and its presence decides whether any
        // output is expected. The text is rebuilt from it: "a\nb\n" ends its first name at index
        // 1, moves start to 2, ends the second at index 3, and so gives two messages and a count
        // of 2.
        if (read_file(fixtures + name + ".errors", &errors)) {
            int count = 0;
            size_t start = 0;
            for (size_t i = 0; i < errors.size(); ++i) {
                if (errors[i] != '\n') continue;
                expected_output += "wrong key name: [" +
                                   std::string(errors.begin() + start, errors.begin() + i) + "]\n";
                start = i + 1;
                ++count;
            }
            expected_output += std::to_string(count) +
                               " error(s) detected while processing key definitions.\n"
                               "Press any key...\n";
            // Answers "Press any key..."; the empty queue checked after the conversion shows that
            // the load did read it.
            platform::push_key('x');
        }
        std::string printed;
        Bytes image = convert(fixtures + name + ".ini", &printed);
        EXPECT_EQ(printed, expected_output);
        EXPECT_EQ(platform::queued_keys(), 0u);
        Bytes golden;
        ASSERT_TRUE(read_file(fixtures + name + ".bin", &golden));
        EXPECT_TRUE(image == golden) << first_difference(image, golden);
    }
}

TEST_F(OptionsFile, SampleIniConvertsToTheDefaults) {
    Bytes sample = convert(std::string(ZELK_SOURCE_DIR) + "/zelk.ini");
    Bytes defaults = convert(fixtures + "empty.ini");
    EXPECT_EQ(platform::queued_keys(), 0u); // the sample names no wrong key
    // The password field holds the placeholder; everything else but the checksum is the
    // defaults' byte for byte.
    const size_t pw = options_header_size + offsetof(options_record, anonymous_password);
    const size_t pw_size = sizeof options.anonymous_password;
    // The array is zero beyond the text, so the memcmp also requires the rest of the password
    // field to be zero.
    char expected_pw[sizeof options.anonymous_password] = "fill-in-own-contact";
    EXPECT_EQ(memcmp(sample.data() + pw, expected_pw, pw_size), 0);
    for (size_t i = 0; i < options_checksum_offset; ++i) {
        if (i >= pw && i < pw + pw_size) continue;
        ASSERT_EQ(sample[i], defaults[i]) << "file offset " << i;
    }
    options_record rec;
    EXPECT_EQ(check_options_image(sample.data(), sample.size(), &rec), options_file_status::ok);
}

TEST_F(OptionsFile, Header) {
    unsigned char header[options_header_size];
    options_file_header(header);
    std::string expected = "[ 0.70     ][Apr 30 1996     ]";
    // The text is 30 characters long and the remainder must be NUL. The comparison uses strings of
    // the full header size, so bytes behind the first NUL count too.
    expected.resize(options_header_size, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), sizeof header), expected);
}

TEST_F(OptionsFile, RecordIsLittleEndianAndRoundTrips) {
    options_record rec;
    // The final memcmp covers the whole struct, so bytes that are not set below need a known value
    // as well.
    memset(&rec, 0, sizeof rec);
    rec.default_port = -2;
    rec.key_table[1] = 0x01020304;
    rec.text_viewer[299] = 'z';
    rec.colour_attrs[23] = 0xAB;
    unsigned char bytes[options_record_bytes];
    encode_options(rec, bytes);
    const unsigned char port[] = {0xFE, 0xFF, 0xFF, 0xFF};
    // -2 is 0xFFFFFFFE, stored lowest byte first. The fixed offsets pin the layout of the file:
    // byte 299 of text_viewer lands at 1595, the colours start at 1596, colour 23 lands at 1619
    // and the key table starts at 1620, with entry 1 four bytes further.
    EXPECT_EQ(memcmp(bytes + 56, port, 4), 0);
    const unsigned char key[] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(memcmp(bytes + 1620 + 4, key, 4), 0);
    EXPECT_EQ(bytes[1296 + 299], 'z');
    EXPECT_EQ(bytes[1596 + 23], 0xAB);
    options_record back;
    // Filled with another value, so that a field decode_options leaves alone shows up in the
    // comparison.
    memset(&back, 0x77, sizeof back);
    decode_options(bytes, back);
    EXPECT_EQ(memcmp(&back, &rec, sizeof rec), 0);
}

TEST_F(OptionsFile, ChecksumCountsBytesAsSigned) {
    unsigned char record[options_record_bytes] = {};
    record[0] = 5;
    record[100] = 0x7F;
    EXPECT_EQ(options_checksum(record), 5 + 127);
    record[200] = 0xFF; // -1
    EXPECT_EQ(options_checksum(record), 5 + 127 - 1);
    record[300] = 0x80; // -128
    EXPECT_EQ(options_checksum(record), 5 + 127 - 1 - 128);
    memset(record, 0xFF, sizeof record);
    // Each byte counts as -1, so the sum is minus the number of bytes. The cast comes before the
    // minus sign to keep the negation signed.
    EXPECT_EQ(options_checksum(record), -static_cast<int32_t>(options_record_bytes));
}

TEST_F(OptionsFile, ReaderChecks) {
    Bytes good = convert(fixtures + "all_options.ini");
    // Copied now, because the loop overwrites the global record before each load.
    options_record expected = options;
    struct Case {
        const char* what;
        size_t length; // bytes of the good image kept (more: 0xAA bytes appended)
        size_t flip;   // a byte turned over, or none
        options_file_status status;
    };
    // Zero is a real offset, so it cannot stand for "no flip".
    const size_t none = SIZE_MAX;
    const Case cases[] = {
        {"intact", options_file_size, none, options_file_status::ok},
        {"extra bytes after the checksum", options_file_size + 100, none, options_file_status::ok},
        {"empty file", 0, none, options_file_status::bad_header},
        {"shorter than the header", 63, none, options_file_status::bad_header},
        {"header text changed", options_file_size, 2, options_file_status::bad_header},
        {"a NUL of the header changed", options_file_size, 63, options_file_status::bad_header},
        {"header only", 64, none, options_file_status::short_record},
        {"record cut short", 3000, none, options_file_status::short_record},
        {"no checksum", options_checksum_offset, none, options_file_status::short_checksum},
        {"half a checksum", options_checksum_offset + 2, none, options_file_status::short_checksum},
        {"a record byte changed", options_file_size, 64 + 1700, options_file_status::bad_checksum},
        {"a checksum byte changed", options_file_size, options_checksum_offset + 3,
         options_file_status::bad_checksum},
        // A header fault is found before a record fault.
        {"short and a wrong header", 100, 5, options_file_status::bad_header},
    };
    const std::string path = temp("zelk_test_options.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A short case keeps only the first bytes of the good image; a longer one keeps them all
        // and the resize appends the filler. Length 63 leaves 63 bytes, and options_file_size +
        // 100 adds 100 bytes of 0xAA.
        Bytes image(good.begin(), good.begin() + std::min(c.length, good.size()));
        image.resize(c.length, 0xAA);
        // Inverting all eight bits guarantees a different value, whatever the byte was.
        if (c.flip != none) image[c.flip] ^= 0xFF;
        write_file(path, image);
        // The record gets a known pattern so that a failed load can be shown to have changed no
        // byte of it, not even with a record that was read in full but failed its checksum.
        memset(&options, 0x5A, sizeof options);
        options_record sentinel = options;
        EXPECT_EQ(load_options_file(path.c_str()), c.status);
        if (c.status == options_file_status::ok) {
            EXPECT_EQ(memcmp(&options, &expected, sizeof options), 0);
        } else {
            EXPECT_EQ(memcmp(&options, &sentinel, sizeof options), 0) << "options changed";
        }
    }
    EXPECT_EQ(load_options_file(temp("zelk_no_such_file.bin").c_str()),
              options_file_status::cannot_open);
}

} // namespace
