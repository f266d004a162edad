// Key dispatch over the display modes and the actions common to every view.
#pragma once

#include "toolkit/keyboard.h"

// Offers the key to the current view's handler, then to the common actions; a key neither
// takes sounds a short low beep.
void dispatch_key(key_code key);
// The actions of every view; 1 when the key's action is one of them (also when it needs a
// connection and there is none, which does nothing), else 0.
int do_key_common(key_code key);
