// The smallest screen that the boxes fit, and the notice that stands in for
// the page on a smaller one until the window grows.
#include <cstdio>

#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"

namespace {

constexpr int NOTICE_LINES = 3;
constexpr int NOTICE_LINE_SIZE = 64;
constexpr uint8_t QUIT_LETTER = 'q';
constexpr uint8_t LETTER_CASE_BIT = 0x20;

// Returns the display length of a text with markup: the toggles take no cell.
int16_t shown_length(const char* text) {
  int16_t length = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == MARKUP_TOGGLE && p[1] == MARKUP_TOGGLE) {
      ++p;
      continue;
    }
    ++length;
  }
  return length;
}

// Clears the screen in TEXT and writes the notice's lines centred on it,
// the sizes in HIGH, as much of each as the screen holds.
void draw_size_notice() {
  char lines[NOTICE_LINES][NOTICE_LINE_SIZE];
  std::snprintf(lines[0], NOTICE_LINE_SIZE, "The window is too small.");
  std::snprintf(lines[1], NOTICE_LINE_SIZE, "It needs \\\\%d x %d\\\\ and has \\\\%d x %d\\\\.", SCREEN_COLUMNS_MIN,
                SCREEN_ROWS_MIN, screen_columns, screen_rows);
  std::snprintf(lines[2], NOTICE_LINE_SIZE, "Make it larger, or press q to leave.");
  console_set_window(1, 1, screen_columns, screen_rows);
  console_set_attribute(slot_attribute(TEXT));
  console_clear();
  current_attribute = slot_attribute(TEXT);
  highlight_attribute = slot_attribute(HIGH);
  int16_t top = (int16_t)((screen_rows - NOTICE_LINES) / 2);
  if (top < 0) top = 0;
  for (int i = 0; i < NOTICE_LINES && top + i < screen_rows; ++i) {
    int16_t column = (int16_t)((screen_columns - shown_length(lines[i])) / 2);
    write_markup_cut(column < 0 ? 0 : column, (int16_t)(top + i), lines[i]);
  }
}

}  // namespace

int screen_size_fits(int16_t columns, int16_t rows) {
  return columns >= SCREEN_COLUMNS_MIN && rows >= SCREEN_ROWS_MIN;
}

// Follows the display's size; on a screen too small for the boxes shows the
// notice and waits, on each new size drawing it again, until the screen is
// large enough (0) or q is pressed (1). Other input does nothing here.
int wait_for_room() {
  follow_screen_size();
  while (!screen_size_fits(screen_columns, screen_rows)) {
    draw_size_notice();
    resize_ends_wait = 1;
    KeyCode key = wait_input();
    resize_ends_wait = 0;
    if (key == KEY_RESIZED) {
      follow_screen_size();
      continue;
    }
    if ((key | LETTER_CASE_BIT) == QUIT_LETTER) return 1;
  }
  return 0;
}
