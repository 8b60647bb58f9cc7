// The Date command: a month menu, a grid of the month's days and a
// Morning/Evening menu, each cancelled back to the one before.
#include "config/config.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text.h"

namespace {

// The menu's own texts, each beside its hotkey: the picker spells the
// first two months "Januari" and "Februari", as it always has, where the
// names the program reads and the collection writes are English
// (month_name).
MenuItem month_menu_items[MONTH_COUNT] = {
    {"Januari", 1, 1}, {"Februari", 1, 1},  {"March", 1, 1},   {"April", 1, 1},
    {"May", 3, 1},     {"June", 2, 1},      {"July", 3, 1},    {"August", 3, 1},
    {"September", 1, 1}, {"October", 1, 1}, {"November", 1, 1}, {"December", 1, 1},
};

MenuItem half_menu_items[2] = {{"Morning", 1, 1}, {"Evening", 1, 1}};

}  // namespace

namespace {

constexpr const char MONTH_TITLE[] = "Select month";
constexpr int16_t UNSTEERED_SENSITIVITY = 100;  // sideways, outside the grid

// The day grid: 16 columns by 8 rows from column 2, row 4; seven days a
// column, three cells apart, from column 3, row 5.
constexpr int16_t GRID_LEFT = 2;
constexpr int16_t GRID_TOP = 4;
constexpr int16_t GRID_WIDTH = 16;
constexpr int16_t GRID_HEIGHT = 8;
constexpr int16_t DAY_COLUMN = 3;
constexpr int16_t DAY_ROW = 5;
constexpr int16_t DAY_SPACING = 3;
constexpr int16_t DAYS_PER_COLUMN = 7;

// Writes the number of day d (0-based) at its cell in the attribute.
void draw_day(int16_t d, uint8_t attribute) {
  char text[DECIMAL_SIZE_MAX];
  text_decimal(text, (uint32_t)(d + 1));
  current_attribute = attribute;
  write_markup((int16_t)(DAY_COLUMN + DAY_SPACING * (d / DAYS_PER_COLUMN)),
               (int16_t)(DAY_ROW + d % DAYS_PER_COLUMN), text);
}

// Shows the days of month m and moves the bar from day d until Enter or
// Esc. Returns the day under the bar; escape_flag tells whether it was
// cancelled. The screen under the grid is put back.
int16_t pick_day(int16_t m, int16_t d) {
  int16_t count = days_in_month[m];
  // 1-based console coordinates of the grid's cells.
  const int16_t left = GRID_LEFT + 1, top = GRID_TOP + 1;
  const int16_t right = GRID_LEFT + GRID_WIDTH, bottom = GRID_TOP + GRID_HEIGHT;
  uint8_t saved[GRID_WIDTH * GRID_HEIGHT * 2];

  console_set_window(left, top, right, bottom);
  console_save_rect(left, top, right, bottom, saved);
  console_set_attribute(slot_attribute(MENU));
  console_clear();
  write_bar(GRID_LEFT, GRID_TOP, GRID_WIDTH, month_menu_items[m].text, slot_attribute(TITL));
  for (int16_t i = 0; i < count; ++i) draw_day(i, slot_attribute(MENU));

  escape_flag = 0;
  KeyCode code = 0;
  do {
    draw_day(d, slot_attribute(SCRB));  // the bar covers the digits only
    code = wait_input();
    draw_day(d, slot_attribute(MENU));
    if ((code & 0xFF) != 0) continue;  // Enter and Esc end the loop below
    switch (code >> 8) {
      case SCAN_UP:
        if (d % DAYS_PER_COLUMN != 0) --d;
        break;
      case SCAN_DOWN:
        if ((d + 1) % DAYS_PER_COLUMN != 0 && d + 1 < count) ++d;
        break;
      case SCAN_LEFT:
        if (d >= DAYS_PER_COLUMN) d -= DAYS_PER_COLUMN;
        break;
      case SCAN_RIGHT:
        if (d + DAYS_PER_COLUMN < count) d += DAYS_PER_COLUMN;
        break;
      default:
        break;
    }
  } while (!escape_flag && code != KEY_ENTER);

  console_restore_rect(left, top, right, bottom, saved);
  return d;
}

}  // namespace

// Lets the user pick a day's Morning or Evening reading, starting from
// today. Returns its topic number; escape_flag is set (and the number
// means nothing) when the month menu was cancelled.
TopicNumber pick_date() {
  for (;;) {
    int16_t m = menu_box(month_menu_items, MONTH_TITLE, MONTH_COUNT, MENU_BOX_COLUMN, MENU_BOX_ROW,
                         (int16_t)(today_month - 1), hotkeys_on);
    if (escape_flag) {
      horizontal_sensitivity = UNSTEERED_SENSITIVITY;
      return 0;
    }
    for (;;) {
      // Sideways movement steps through the grid as readily as up and down.
      horizontal_sensitivity = vertical_sensitivity;
      int16_t d = days_in_month[m] >= today_day ? (int16_t)(today_day - 1) : (int16_t)0;
      d = pick_day(m, d);
      if (escape_flag) break;  // back to the month menu, on today's month

      char title[16];
      int at = text_decimal(title, (uint32_t)(d + 1));
      text_append(title, (int)sizeof title, &at, " ");
      text_append(title, (int)sizeof title, &at, month_menu_items[m].text);
      int16_t e = menu_box(half_menu_items, title, 2, MENU_BOX_COLUMN, MENU_BOX_ROW, today_evening,
                           hotkeys_on);
      if (escape_flag) continue;  // the grid again, starting from today's day
      horizontal_sensitivity = UNSTEERED_SENSITIVITY;
      return topic_for_date((int16_t)(m + 1), (int16_t)(d + 1), e != 0 ? 1 : 0);
    }
  }
}
