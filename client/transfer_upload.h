// Uploads. An upload copies the local file under the cursor, or every marked one, into the
// server's current directory under its local name, with the watcher, the flags and the
// transfer log of the downloads (client/transfer_download.h). Remote deletes are
// client/remote_delete.h.
#pragma once

#include "client/file_entry.h"

// Uploads one local entry; 0, or -1 when it could not be opened, a command could not be
// sent or it was skipped.
int PutFile(const file_entry& entry);
// The entry at local_cursor; PutFile's result.
int PutCurrentFile();
// Every marked local entry; 0 when at least one PutFile gave 0, else -1.
int PutMarkedFiles();
