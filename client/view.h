// Viewing a file from a panel: the remote file under the cursor fetched into memory for the
// internal line viewer, or downloaded in ASCII type for the external viewer; the local one
// read into memory, or opened in the external viewer; and the splitting of a text held in
// memory into the viewer's lines. The callers keep display_mode and redraw afterwards.
#pragma once

// The cursor entry of the current remote directory in the internal viewer. 0 after the
// viewer was closed, 7 when RETR could not be sent, -1 when the server refused the file.
int ViewRemoteFile();
// The same entry downloaded into the current directory, shown in the external viewer and
// its local copy removed again when the view created it; 0.
int view_remote_external();
// Shows a writable NUL-ended text (its line ends overwritten with NULs) in the line viewer
// under title.
void browse_buffer(char* text, const char* title);
// The local cursor entry in the external viewer; 0.
int view_local_external();
// The local cursor entry in the internal viewer. 0 after the viewer was closed, -1 when the
// file could not be opened or measured, or the user declined to view a big file.
int view_local_internal();
