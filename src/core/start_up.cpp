// STUB: replaced by the owner of this file.
#include "core/core.h"
int start_up(const char*) { return 0; }
int shut_down() { return 0; }
