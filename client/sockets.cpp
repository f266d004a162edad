/*
 * Wraps the socket calls so that an interrupting signal or a partial send does not reach the
 * caller as a failure.
 */
#include "client/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

long send_all(int fd, const char* data, size_t len, int flags) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::send(fd, data + done, len - done, flags | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // With len 10 and 4 bytes taken, the next call offers the 6 bytes from data + 4.
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

long recv_some(int fd, char* data, size_t len) {
    for (;;) {
        ssize_t n = ::recv(fd, data, len, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

void dotted(uint32_t address, char* out, size_t size) {
    in_addr a{};
    a.s_addr = address;
    // The longest address needs 16 bytes with its terminator; with size 0 not even the empty text
    // fits.
    if (inet_ntop(AF_INET, &a, out, static_cast<socklen_t>(size)) == nullptr && size > 0)
        out[0] = '\0';
}
