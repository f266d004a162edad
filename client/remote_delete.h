// Remote deletes: the file under the cursor of the remote panel, or every marked one, each
// removed with DELE.
#pragma once

// DELE name; the reply is not examined. A name that holds a line end is refused with a
// notice and nothing is sent.
void DeleteRemoteFile(const char* name);
// DeleteRemoteFile of the cursor entry of the current remote directory.
void DeleteCurrentFile();
// A full redraw, then DeleteRemoteFile of every marked entry of the current remote
// directory in list order, until the connection is gone; the marks stay (the caller reads
// the directory again).
void DeleteMarkedFiles();
