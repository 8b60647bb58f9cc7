// Pointing at a topic number: the user clicks any digit of a number shown
// on the screen, and the number is read back from video memory.
#include <cstdint>

#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

constexpr TopicNumber POINT_CANCELLED = KEY_ESC;
constexpr uint16_t BLINK_BIT = 0x80;
constexpr uint16_t RIGHT_BUTTON = 0x02;
constexpr int16_t PROMPT_COLUMN = 19;
constexpr int16_t PROMPT_FIELD_COLUMN = 15;
constexpr int16_t PROMPT_FIELD_WIDTH = 27;
constexpr int16_t POINTER_START_COLUMN = 70;
const char PROMPT[] = "\\\\Select new topic\\\\";

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Returns the character of the cell with the given index in memory order.
uint8_t cell_character(int32_t cell) { return screen_memory[cell * 2]; }

int32_t screen_cells() { return (int32_t)screen_columns * screen_rows; }

// Removes the prompt, sets escape_flag and returns the meaningless result.
TopicNumber cancel_pointing() {
  hide_mouse_pointer();
  blank_field(PROMPT_FIELD_COLUMN, status_row, PROMPT_FIELD_WIDTH);
  escape_flag = 1;
  return POINT_CANCELLED;
}

// Waits for the held buttons to be let go, adding every button seen held
// to pressed. The pointer position then is the one at the release.
void wait_for_release(uint16_t* pressed) {
  for (;;) {
    read_mouse_buttons();
    if (button_state == 0) return;
    *pressed |= button_state;
    platform_idle();
  }
}

// Returns the number whose digits run through the given cell. The run is
// followed in memory order across row ends, never beyond the screen; of a
// longer run only the first POINT_DIGITS_MAX digits count.
TopicNumber number_at_cell(int32_t cell) {
  int32_t start = cell;
  while (start > 0 && is_digit(cell_character(start - 1))) start--;
  char digits[POINT_DIGITS_MAX + 1];
  int count = 0;
  int32_t end = screen_cells();
  for (int32_t i = start; i < end && count < POINT_DIGITS_MAX && is_digit(cell_character(i)); i++)
    digits[count++] = (char)cell_character(i);
  digits[count] = 0;
  TopicNumber number = 0;  // nine digits always fit 32 bits
  for (int i = 0; i < count; i++) number = number * 10 + (TopicNumber)(digits[i] - '0');
  return number;
}

}  // namespace

// Asks the user to click a number on the screen. Returns the number; when
// the user cancels (Esc, right button) or there is no mouse, returns 27
// with escape_flag set. escape_flag is left as found on success.
TopicNumber point_at_topic() {
  if (button_count == 0) {
    escape_flag = 1;
    return POINT_CANCELLED;
  }
  // The prompt blinks; the highlight goes back to steady for everything else.
  highlight_attribute |= BLINK_BIT;
  write_markup(PROMPT_COLUMN, status_row, PROMPT);
  highlight_attribute &= (uint16_t)~BLINK_BIT;

  place_mouse_pointer(POINTER_START_COLUMN, (int16_t)(screen_rows / 2));
  show_mouse_pointer();

  for (;;) {
    bool busy = false;
    if (console_key_waiting()) {
      busy = true;
      // Only Esc counts; Enter must not pick what lies under the pointer.
      if (wait_input() == KEY_ESC) return cancel_pointing();
    }
    // The saver leaves the countdown at 0 when it could not run, so its
    // pass still counts as idle: the loop must not spin on it.
    if (idle_countdown == 0) {
      hide_mouse_pointer();
      run_screen_saver();
      show_mouse_pointer();
    }
    read_mouse_buttons();
    if (button_state == 0) {
      if (!busy) platform_idle();
      continue;
    }
    uint16_t pressed = button_state;
    wait_for_release(&pressed);
    // Movement made while pointing must not arrive later as arrow codes.
    read_mouse_motion();
    if (pressed & RIGHT_BUTTON) return cancel_pointing();

    uint16_t column = (uint16_t)(pointer_x / PIXELS_PER_CELL);
    uint16_t row = (uint16_t)(pointer_y / PIXELS_PER_CELL);
    if (column >= screen_columns || row >= screen_rows) continue;
    int32_t cell = (int32_t)row * screen_columns + column;
    if (!is_digit(cell_character(cell))) continue;

    hide_mouse_pointer();
    TopicNumber number = number_at_cell(cell);
    blank_field(PROMPT_FIELD_COLUMN, status_row, PROMPT_FIELD_WIDTH);
    return number;
  }
}
