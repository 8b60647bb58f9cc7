// STUB: replaced by the owner of this file.
#include "input/input.h"
uint16_t button_count, pointer_x, pointer_y, button_state;
int16_t motion_x, motion_y;
void detect_mouse() {}
void show_mouse_pointer() {}
void hide_mouse_pointer() {}
void read_mouse_buttons() {}
void place_mouse_pointer(int16_t, int16_t) {}
int16_t read_mouse_motion() { return 0; }
