#include "toolkit/options.h"

options_record options;
