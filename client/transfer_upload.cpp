// Stand-in for the uploads, which replace this file whole. Until then nothing is uploaded.
// Everything client/transfer_upload.h declares is defined here, so that a missing piece of
// the real module is a link error.
#include "client/transfer_upload.h"

int PutFile(const file_entry&) {
    return -1;
}

int PutCurrentFile() {
    return -1;
}

int PutMarkedFiles() {
    return -1;
}
