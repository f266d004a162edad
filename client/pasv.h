// The address and port of a PASV reply.
#pragma once

#include <cstdint>

struct pasv_address {
    uint8_t octets[4];        // the IPv4 address in the order written (network order)
    uint16_t port;            // host order
    uint8_t port_hi, port_lo; // the two port numbers as written
};

// Parses the reply line of PASV: from its fifth character on, the first digit starts six
// decimal numbers 0-255, each followed by one separator character (the sixth by anything).
// Returns false, leaving out untouched, for anything else: fewer numbers, an empty number,
// a number above 255, a line shorter than five characters. Reads nothing past the NUL.
bool parse_pasv_reply(const char* reply, pasv_address* out);

// The address as a 32-bit word in network byte order (the octets in memory order).
uint32_t pasv_address_network(const pasv_address& a);
