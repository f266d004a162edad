// Stand-in for file viewing, which replaces this file whole. Until then nothing is shown.
// Everything client/view.h declares is defined here, so that a missing piece of the real
// module is a link error.
#include "client/view.h"

int ViewRemoteFile() {
    return 0;
}

int view_remote_external() {
    return 0;
}

void browse_buffer(char*, const char*) {}

int view_local_external() {
    return 0;
}

int view_local_internal() {
    return -1;
}
