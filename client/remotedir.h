// Operations on the server's directory: finding out where the server stands and showing
// that directory (from the cache or a fresh listing), changing it, and setting the
// transfer type.
#pragma once

// ReadRemoteDirectory read types: show the cached copy when there is one / always fetch.
constexpr int read_cached = 1;
constexpr int read_fresh = 2;

// PWD, then the directory from the cache (read type 1) or a listing fetched over a data
// connection, parsed into the cache and sorted. 0 when the directory is shown, 7 when not
// (after a logoff when the server's answers make going on pointless).
int ReadRemoteDirectory(int readtype);
// CWD path, then ReadRemoteDirectory(1). 0, or 7 when CWD cannot be sent (or the path
// holds a line end).
int ChangeRemoteDirectory(const char* path);
// TYPE A or TYPE I for transfer_type_current. 0 when accepted; 1 when it cannot be sent or
// the server refuses it (the refusal shown in an error box).
int SetTransferMode();
