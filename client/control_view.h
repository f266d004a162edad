// The control-connection view: the history shown from cc_first_line on, and the actions of
// the view (quote, view switches, help, scrolling).
#pragma once

#include "toolkit/keyboard.h"

// Draws the whole control-connection view from cc_first_line.
void draw_control_connection();
// The actions of the control-connection view; 1 when the key's action is one of them.
int do_key(key_code key);
