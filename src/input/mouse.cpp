// Mouse driver services: thin calls into the platform's mouse driver that
// keep the last values read for unified input, pointing and the saver.
#include "input/input.h"

uint16_t button_count;  // 0: no mouse, and then no driver call is made
uint16_t pointer_x, pointer_y;
uint16_t button_state;
int16_t motion_x, motion_y;

void mouse_reset() {
  button_count = 0;
  pointer_x = pointer_y = 0;
  button_state = 0;
  motion_x = motion_y = 0;
}

// Bits of the driver's button word that the program uses: left and right.
constexpr uint16_t MOUSE_BUTTON_BITS = 3;

// Resets the driver and notes its button count; a count of 0 means there is
// no mouse. When one is found the pointer is left visible.
void detect_mouse() {
  button_count = mouse_driver_reset();
  if (button_count == 0) return;
  mouse_driver_show(1);
}

// Shows the mouse pointer; nothing without a mouse.
void show_mouse_pointer() {
  if (button_count == 0) return;
  mouse_driver_show(1);
}

// Hides the mouse pointer; nothing without a mouse.
void hide_mouse_pointer() {
  if (button_count == 0) return;
  mouse_driver_show(0);
}

// Reads the pointer position (pixels) and the left and right button bits
// into pointer_x, pointer_y and button_state.
void read_mouse_buttons() {
  if (button_count == 0) return;
  uint16_t buttons = 0;
  mouse_driver_state(&pointer_x, &pointer_y, &buttons);
  button_state = buttons & MOUSE_BUTTON_BITS;
}

// Moves the pointer to the 0-based cell (column, row).
void place_mouse_pointer(int16_t column, int16_t row) {
  if (button_count == 0) return;
  mouse_driver_place((uint16_t)(column * PIXELS_PER_CELL), (uint16_t)(row * PIXELS_PER_CELL));
}

// Reads the motion since the previous read into motion_x and motion_y.
// Returns motion_y.
int16_t read_mouse_motion() {
  if (button_count == 0) return motion_y;
  mouse_driver_motion(&motion_x, &motion_y);
  return motion_y;
}
