// Opening and closing the connection to an FTP server: login (directly or through a
// firewall host), server-type detection, logoff, the two login wrappers, the site-address
// parser and the network set-up at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

// Logs in to login_host at port with the login fields already filled: 7 when it cannot be
// done, 6 when the server refuses the user, password or account, else the class of the
// final NOOP (2 = logged in).
int Login(int port);
// Offers to keep the place as a bookmark, sends QUIT and closes; always 2.
int Logoff();
// Once at start-up: the bounds of the waits for the server, the firewall password
// emptied, the data semaphores reset; a closed peer never raises SIGPIPE.
void InitNetwork();
// Fills the login fields for an anonymous login and logs in; Login's result, or 7 when a
// field does not fit its buffer.
int LoginAnonymous(const char* host, const char* directory, int port);
// Fills the login fields for user, asks the password (masked) and logs in; 7 on Esc or
// when a field does not fit.
int LoginNamed(const char* host, const char* user, const char* directory, int port);
// Splits host[:[port]][/directory] into host and directory (the '/' included). A missing,
// zero or out-of-range (1-65535) port gives the option default-port. False, with host and
// directory empty and a notice, when a part does not fit its buffer.
bool ParseHostSpec(const char* hostspec, char* host, size_t host_size, char* directory,
                   size_t directory_size, int* port);
// The server type (server_*) for a SYST reply line.
int32_t server_type_of(const char* syst_line);
