// What downloads, uploads and the external remote view share: the transfer type sent before
// a file, the watched part of a file transfer with its verdict, and the runs of one file and
// of a batch of marked files with their counters on the status screen.
#pragma once

#include <cstdint>

#include "client/dataconn.h"
#include "client/file_entry.h"

// Sends TYPE when the wanted type differs from the one last sent; false when the server
// refused it or the connection failed.
bool sync_transfer_type();

// After a data command whose preliminary reply was of class 1: the transfer watcher takes
// the control connection, the data thread ends, the watcher is joined and the final reply
// read (after an abort, the reply still owed). The final reply's class, 6 when lost.
int finish_watched_transfer(transfer_job* job);
// Whether the file went through whole: not skipped, no failure on the way, and a final
// reply of class 2.
bool transfer_went_through(const transfer_job& job, int final_reply);

// The counters of one file as the whole operation (the status screen's single-file case).
void start_single_file_stats(const file_entry& entry);
// The file is done: counted, and the status screen drawn once more with its last values.
void end_single_file_stats();

// One file as a whole operation: the control-connection view, the counters, the transfer
// (one of GetFile and PutFile), the last redraw and the "Transfer done" notice. Its result.
int transfer_single(const file_entry& entry, int (*transfer)(const file_entry&));
// Every marked entry among entries[0..count) in list order, each mark cleared after its
// transfer whatever came of it; stops after a Q, or when the connection is gone. The
// number of files that went through.
int transfer_marked(file_entry* entries, int32_t count, int (*transfer)(const file_entry&));
