// The remote panel's actions: the keys of display mode 0 (marking, sorting, downloads, views,
// deletes, directories), each with its questions, prompts and transfers.
#pragma once

#include "toolkit/keyboard.h"

// Carries out the key's action in the remote panel; 1 when the action is the panel's (also
// when it does nothing because no site is connected), else 0: the common actions come next.
int do_key_remote(key_code key);
