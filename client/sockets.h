// The socket calls the control and the data connections share: whole sends, receives that
// go on after a signal, and the dotted text of an address.
#pragma once

#include <cstddef>
#include <cstdint>

// Sends all len bytes, going on after partial writes and interrupted calls, with flags
// (MSG_OOB, say) added to MSG_NOSIGNAL: a closed peer is an error, never SIGPIPE. Returns
// len, or -1.
long send_all(int fd, const char* data, size_t len, int flags = 0);
// One receive of at most len bytes, retried when a signal interrupts it: the bytes
// received, 0 when the peer has closed its end, or -1.
long recv_some(int fd, char* data, size_t len);
// The address (network order) as "a.b.c.d" in out; "" when out is too small.
void dotted(uint32_t address, char* out, size_t size);
