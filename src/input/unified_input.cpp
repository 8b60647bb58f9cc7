// Unified input: the keyboard and the mouse merged into one stream of key
// codes, and the place where idleness starts the screen saver.
#include "input/input.h"

uint16_t escape_flag;
int16_t vertical_sensitivity, horizontal_sensitivity;
// Counted down by the timer handler; it runs only at the platform's poll
// points, so every access here sees the whole value.
uint32_t idle_countdown;
uint16_t resize_ends_wait;

void unified_input_reset() {
  escape_flag = 0;
  resize_ends_wait = 0;
  vertical_sensitivity = START_VERTICAL_SENSITIVITY;
  horizontal_sensitivity = START_HORIZONTAL_SENSITIVITY;
  idle_countdown = 0;
}

constexpr uint16_t RIGHT_BUTTON = 2;

// Waits for the next input and returns its code: a key (extended keys as
// scan code << 8), an arrow for mouse motion that reaches a sensitivity,
// Enter for the left button and Esc for the right one, both on release of
// every button held (a drag is a click).
// escape_flag is set exactly when Esc is returned. Every code returned
// restarts the idle countdown.
KeyCode wait_input() {
  escape_flag = 0;
  int16_t vertical_sum = 0;
  int16_t horizontal_sum = 0;
  for (;;) {
    if (resize_ends_wait && console_size_changed()) return KEY_RESIZED;
    if (button_count != 0) {
      read_mouse_motion();
      vertical_sum = (int16_t)(vertical_sum + motion_y);
      horizontal_sum = (int16_t)(horizontal_sum + motion_x);
      // Horizontal first: a diagonal move gives Left or Right and the
      // vertical part is forgotten with the return.
      if (horizontal_sum / horizontal_sensitivity != 0) {
        idle_countdown = saver_timeout;
        return horizontal_sum > 0 ? KEY_RIGHT : KEY_LEFT;
      }
      if (vertical_sum / vertical_sensitivity != 0) {
        idle_countdown = saver_timeout;
        return vertical_sum > 0 ? KEY_DOWN : KEY_UP;
      }
      read_mouse_buttons();
      if (button_state != 0) {
        uint16_t pressed = button_state;
        // The click counts on release, of every button held: a button
        // pressed while another is still down counts as pressed together,
        // however far apart the two presses came. A new size of the screen
        // does not wait for it: the button is still held at the next call.
        for (;;) {
          read_mouse_buttons();
          if (button_state == 0) break;
          pressed |= button_state;
          if (resize_ends_wait && console_size_changed()) return KEY_RESIZED;
          platform_idle();
        }
        // A drag is its click: the movement made with the button held must
        // not arrive afterwards as an arrow in whatever the click opened.
        read_mouse_motion();
        idle_countdown = saver_timeout;
        if (pressed & RIGHT_BUTTON) {
          escape_flag = 1;
          return KEY_ESC;
        }
        return KEY_ENTER;
      }
    }
    if (idle_countdown == 0) run_screen_saver();
    if (!console_key_waiting()) {
      // Nothing yet: sleep until input or the next tick instead of spinning.
      platform_idle();
      continue;
    }
    KeyCode code = console_read_key();
    if (code == 0) {
      code = (KeyCode)(console_read_key() << 8);
    } else if (code == KEY_ESC) {
      escape_flag = 1;
    }
    idle_countdown = saver_timeout;
    return code;
  }
}
