// STUB: replaced by the owner of this file.
#include "screen/screen.h"
int16_t menu_box(MenuItem*, const char*, int16_t, int16_t, int16_t, int16_t selected, uint16_t) { return selected; }
