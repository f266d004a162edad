/*
 * Feeds FTP 227 reply lines to parse_pasv_reply and checks both outcomes: an accepted line must
 * give the same address and port in each form the result offers, and a refused one must leave the
 * caller's struct as it was. The cases sit in one table that a parameterised test runs row by row.
 * Two plain tests add the end of the string and null pointers.
 */
#include "client/pasv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>

namespace {

struct PasvCase {
    const char* what;
    std::string reply;
    bool ok;
    const char* address; // dotted, when ok
    int port;
};

// gtest prints a failing parameter through this operator, so a failure names the row instead of
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const PasvCase& c) {
    return os << c.what;
}

class PasvReply : public ::testing::TestWithParam<PasvCase> {};

TEST_P(PasvReply, ParsesOrRefuses) {
    const PasvCase& c = GetParam();
    pasv_address a;
    // The pattern lets the memcmp below notice a write into a refused result; with a zeroed struct
    // a stray zero would go unseen.
    std::memset(&a, 0xAB, sizeof a);
    pasv_address before = a;
    bool ok = parse_pasv_reply(c.reply.c_str(), &a);
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0) << "a refused reply changed the result";
        // Refused rows carry a null address, so the test has to leave before inet_addr uses it.
        return;
    }
    char dotted[32];
    std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", a.octets[0], a.octets[1], a.octets[2],
                  a.octets[3]);
    EXPECT_STREQ(dotted, c.address);
    EXPECT_EQ(a.port, c.port);
    // The port travels as two numbers, high byte first: 7,138 gives 7 * 256 + 138 = 1930.
    EXPECT_EQ(a.port_hi * 256 + a.port_lo, c.port);
    // The word is what a sockaddr_in wants: the system's own parse of the dotted text.
    EXPECT_EQ(pasv_address_network(a), inet_addr(c.address));
}

// Among the refused rows, 4294967297 is 2^32 + 1: kept in 32 bits it would wrap to 1 and pass for
// a valid octet.
const PasvCase pasv_cases[] = {
    {"the usual reply", "227 Entering Passive Mode (192,168,1,2,7,138)", true, "192.168.1.2", 1930},
    {"no brackets", "227 =127,0,0,1,255,255", true, "127.0.0.1", 65535},
    {"text after the numbers", "227 Entering Passive Mode (10,0,0,1,0,21). Ok", true, "10.0.0.1",
     21},
    {"numbers run to the line end", "227 10,1,2,3,4,5", true, "10.1.2.3", 1029},
    {"any single separator", "227 (1.2.3.4.5.6)", true, "1.2.3.4", 1286},
    {"leading zeros", "227 (001,002,003,004,000,0000000000000000000255)", true, "1.2.3.4", 255},
    {"a seventh number is ignored", "227 (1,2,3,4,5,6,7)", true, "1.2.3.4", 1286},
    {"the reply code's digits are not numbers", "227 x (9,8,7,6,5,4)", true, "9.8.7.6", 1284},

    {"five numbers", "227 Entering Passive Mode (192,168,1,2,7)", false, nullptr, 0},
    {"five numbers at the line end", "227 1,2,3,4,5", false, nullptr, 0},
    {"ends on a separator", "227 1,2,3,4,5,", false, nullptr, 0},
    {"no numbers at all", "227 Entering Passive Mode", false, nullptr, 0},
    {"empty line", "", false, nullptr, 0},
    {"shorter than the code", "227", false, nullptr, 0},
    {"only the code and blank", "227 ", false, nullptr, 0},
    {"an octet above 255", "227 (256,1,1,1,1,1)", false, nullptr, 0},
    {"a port number above 255", "227 (1,1,1,1,1,300)", false, nullptr, 0},
    {"a huge number", "227 (1,1,1,1,99999999999999999999999999,1)", false, nullptr, 0},
    {"a number past 2^32", "227 (4294967297,0,0,1,0,21)", false, nullptr, 0},
    {"a blank after a comma", "227 (192, 168, 1, 2, 7, 138)", false, nullptr, 0},
    {"two separators", "227 (1,,2,3,4,5,6)", false, nullptr, 0},
    {"text inside the numbers", "227 (1,2,x3,4,5,6)", false, nullptr, 0},
    {"a negative number", "227 (1,2,3,4,-5,6)", false, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PasvReply, ::testing::ValuesIn(pasv_cases));

// The parse stops at the NUL: the bytes behind it would complete the six numbers.
TEST(PasvReplyBounds, NeverReadsPastTheLine) {
    const char text[] = "227 (1,2,3,4,5\0,6)";
    pasv_address a{};
    EXPECT_FALSE(parse_pasv_reply(text, &a));
}

TEST(PasvReplyBounds, NullArgumentsAreRefused) {
    pasv_address a{};
    EXPECT_FALSE(parse_pasv_reply(nullptr, &a));
    EXPECT_FALSE(parse_pasv_reply("227 (1,2,3,4,5,6)", nullptr));
}

} // namespace
