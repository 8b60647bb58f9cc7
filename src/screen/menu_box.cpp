// The pop-up menu box: a title bar over a solid block of items, a selection
// bar moved by Up and Down, hotkeys, and the screen under the box put back.
#include <cstring>

// The one upward dependency of the text screen: the box waits through
// unified input (wait_input and escape_flag) like every other wait, so
// that the mouse works in it; input in turn draws on the screen.
#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "types.h"

namespace {

constexpr uint8_t HOTKEY_CASE_BIT = 0x20;
constexpr uint8_t FOREGROUND_BITS = 0x0F;
constexpr uint8_t BACKGROUND_BITS = 0x70;

// Returns the item's hotkey character, or 0 when it has none (a position
// outside its text counts as none, so nothing is read past the text).
uint8_t hotkey_of(const MenuItem& item) {
  if (item.hotkey_position <= 0) return 0;
  if ((size_t)item.hotkey_position > std::strlen(item.text)) return 0;
  return (uint8_t)item.text[item.hotkey_position - 1];
}

// Returns nonzero when the box fits its save buffer and lies on the screen.
bool box_fits(int16_t count, int16_t column, int16_t row, int16_t width, int16_t selected) {
  if (count < 1 || selected < 0 || selected >= count) return false;
  if ((int32_t)width * (count + 1) > BOX_SAVE_CELLS) return false;
  if (column < 1 || row < 1) return false;
  if (column - 1 + width > screen_columns || row + count > screen_rows) return false;
  return true;
}

}  // namespace

// Shows the menu and lets the user choose. Returns the index of the item
// under the bar when the box closed; escape_flag is nonzero when it was
// cancelled. A menu that would not fit its save buffer or the screen is
// not shown: the result is `selected` with escape_flag set.
int16_t menu_box(MenuItem* items, const char* title, int16_t count, int16_t column, int16_t row,
                 int16_t selected, uint16_t hotkeys) {
  const uint8_t menu_attr = slot_attribute(MENU);
  const uint8_t hotkey_attr = hotkeys ? slot_attribute(HKEY) : menu_attr;
  const uint8_t bar_hotkey_attr =
      (uint8_t)((slot_attribute(HKEY) & FOREGROUND_BITS) | (slot_attribute(SCRB) & BACKGROUND_BITS));

  size_t longest = std::strlen(title);
  for (int16_t i = 0; i < count; ++i) {
    size_t length = std::strlen(items[i].text);
    if (length > longest) longest = length;
  }
  if (longest + 2 > (size_t)BOX_SAVE_CELLS || !box_fits(count, column, row, (int16_t)(longest + 2), selected)) {
    escape_flag = 1;
    return selected;
  }
  const int16_t width = (int16_t)(longest + 2);

  // 1-based corners of the box: its top-left cell is (column - 1, row - 1)
  // counted from 0.
  const int16_t left = column, top = row;
  const int16_t right = (int16_t)(column + width - 1), bottom = (int16_t)(row + count);
  uint8_t saved[BOX_SAVE_CELLS * 2];
  console_set_window(left, top, right, bottom);
  console_save_rect(left, top, right, bottom, saved);
  console_set_attribute(menu_attr);
  console_clear();

  write_bar((int16_t)(column - 1), (int16_t)(row - 1), width, title, slot_attribute(TITL));
  for (int16_t i = 0; i < count; ++i) {
    current_attribute = items[i].enabled ? menu_attr : slot_attribute(INAC);
    write_markup(column, (int16_t)(row + i), items[i].text);
    uint8_t key = hotkey_of(items[i]);
    if (items[i].enabled && key)
      put_cell((int16_t)(column + items[i].hotkey_position - 1), (int16_t)(row + i), key, hotkey_attr);
  }

  escape_flag = 0;
  int16_t selection = selected;
  for (;;) {
    MenuItem& item = items[selection];
    const int16_t item_row = (int16_t)(row + selection);
    const int16_t hotkey_column = (int16_t)(column + item.hotkey_position - 1);
    const uint8_t item_key = item.enabled ? hotkey_of(item) : 0;

    write_bar((int16_t)(column - 1), item_row, width, item.text, slot_attribute(SCRB));
    if (hotkeys && item_key) put_cell(hotkey_column, item_row, item_key, bar_hotkey_attr);

    KeyCode code = wait_input();  // upward, into unified input

    write_bar((int16_t)(column - 1), item_row, width, item.text, menu_attr);
    if (item_key) put_cell(hotkey_column, item_row, item_key, hotkey_attr);

    if ((code & 0xFF) != 0) {
      if (hotkeys) {
        int16_t chosen = -1;
        for (int16_t i = 0; i < count && chosen < 0; ++i) {
          uint8_t key = items[i].enabled ? hotkey_of(items[i]) : 0;
          if (key && (uint16_t)(key | HOTKEY_CASE_BIT) == (uint16_t)(code | HOTKEY_CASE_BIT)) chosen = i;
        }
        if (chosen >= 0) {
          selection = chosen;
          escape_flag = 0;
          break;
        }
      }
    } else {
      uint8_t scan = (uint8_t)(code >> 8);
      if (scan == SCAN_UP && selection > 0) {
        --selection;
        while (selection > 0 && !items[selection].enabled) --selection;
      } else if (scan == SCAN_DOWN && selection < count - 1) {
        ++selection;
        while (selection < count - 1 && !items[selection].enabled) ++selection;
      }
    }
    if (escape_flag || code == KEY_ENTER) break;
  }

  console_restore_rect(left, top, right, bottom, saved);
  return selection;
}
