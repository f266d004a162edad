// The local panel's actions: the keys of display mode 2 (marking, sorting, uploads, views,
// local directories and drives), each with its questions, prompts and transfers.
#pragma once

#include "toolkit/keyboard.h"

// Carries out the key's action in the local panel; 1 when the action is the panel's, else 0:
// the common actions come next.
int do_key_local(key_code key);
