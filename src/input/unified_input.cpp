// STUB: replaced by the owner of this file.
#include "input/input.h"
uint16_t escape_flag;
int16_t vertical_sensitivity = 30, horizontal_sensitivity = 100;
uint32_t idle_countdown;
KeyCode wait_input() { return 27; }
