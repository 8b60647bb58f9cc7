// The topic sets: the set table, the current set, each set's history of
// visited topics and the history picker.
// The one upward dependency of the topic text: the sets keep the main
// menu's set item and its History item in step with the current set, since
// only they know when the set or its history changes.
#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "text.h"

namespace {

// The picker box, 0-based: title bar on row 4 from column 2, entries below,
// each field from column 3.
constexpr int16_t PICKER_COLUMN = 2;
constexpr int16_t PICKER_WIDTH = 8;
constexpr int16_t PICKER_FIELD_COLUMN = 3;

// Copies at most max_chars characters of src into dest and ends it with a
// NUL; dest must hold max_chars + 1 bytes.
void copy_bounded(char* dest, const char* src, int max_chars) {
  int at = 0;
  text_append(dest, max_chars + 1, &at, src);
}

}  // namespace

char topic_path[TOPIC_PATH_SIZE];
TopicSet topic_sets[MAX_TOPIC_SETS];
int16_t topic_set_count;
int32_t current_set_index;
TopicSet* current_set;

// Puts the set table back as it is before the configuration is read: only
// the default set, with its name, directory, index topic 0 and no history.
void reset_topic_sets() {
  for (TopicSet& set : topic_sets) set = TopicSet{};
  copy_bounded(topic_sets[0].name, DEFAULT_SET_NAME, SET_NAME_MAX);
  copy_bounded(topic_sets[0].directory, DEFAULT_SET_NAME, SET_DIRECTORY_SIZE - 1);
  topic_set_count = 1;
  current_set_index = 0;
  current_set = &topic_sets[0];
  topic_path[0] = '\0';
}

// Makes the set at current_set_index current: its directory starts the
// topic path, the menu's set item shows its name, and History is enabled
// while its history holds an entry. An index outside the sets in use falls
// back to the default set.
void make_set_current() {
  if (current_set_index < 0 || current_set_index >= topic_set_count || current_set_index >= MAX_TOPIC_SETS)
    current_set_index = 0;
  current_set = &topic_sets[current_set_index];
  copy_bounded(topic_path, current_set->directory, SET_DIRECTORY_SIZE - 1);
  // Upward, into the main loop's menu: see the include of core.h.
  copy_bounded(set_item_text + 1, current_set->name, SET_NAME_MAX);
  main_menu_items[MENU_HISTORY_ITEM].enabled = current_set->history_count > 0 ? 1 : 0;
}

// Records the topic as the newest entry of the current set's history,
// unless it already is the newest; the oldest entry goes at 100.
void push_history(TopicNumber topic) {
  TopicSet& set = *current_set;
  if (set.history_count != 0 && (TopicNumber)set.history[set.history_count - 1] == topic) return;
  if (set.history_count >= HISTORY_SIZE) {
    for (int i = 1; i < HISTORY_SIZE; ++i) set.history[i - 1] = set.history[i];
    set.history_count = HISTORY_SIZE;
  } else {
    ++set.history_count;
  }
  set.history[set.history_count - 1] = (uint16_t)topic;  // the history keeps 16 bits
  main_menu_items[MENU_HISTORY_ITEM].enabled = 1;  // upward, as in make_set_current
}

// Moves a picker's selection by Up and Down: within the visible rows, and
// at their ends the rows scroll by one (line insertion or deletion at the
// console cursor, which stands on the first entry row) while an entry lies
// beyond them.
void picker_move(KeyCode code, int16_t visible, int16_t count, int16_t* selected_row, int16_t* first_shown) {
  uint8_t scan = (uint8_t)(code >> 8);
  if (scan == SCAN_UP) {
    if (*selected_row > 0) {
      --*selected_row;
    } else if (*first_shown > 0) {
      --*first_shown;
      console_insert_line();
    }
  } else if (scan == SCAN_DOWN) {
    if (*selected_row + 1 < visible) {
      ++*selected_row;
    } else if (*first_shown + visible < count) {
      ++*first_shown;
      console_delete_line();
    }
  }
}

// Shows the current set's history, oldest first, in a box of at most 15
// rows that scrolls. Returns the entry under the bar when Enter closed it;
// escape_flag is set when it was cancelled (or the history is empty).
TopicNumber pick_from_history() {
  const TopicSet& set = *current_set;
  if (set.history_count <= 0) {
    escape_flag = 1;
    return 0;
  }
  const int16_t visible = set.history_count > HISTORY_ROWS ? (int16_t)HISTORY_ROWS : set.history_count;
  const int16_t first_entry_row = (int16_t)(HISTORY_TITLE_ROW + 1);

  // 1-based corners: screen columns 2..9, rows 4..visible + 4.
  const int16_t left = PICKER_COLUMN + 1, top = HISTORY_TITLE_ROW + 1;
  const int16_t right = PICKER_COLUMN + PICKER_WIDTH, bottom = (int16_t)(top + visible);
  uint8_t saved[PICKER_WIDTH * (HISTORY_ROWS + 1) * 2];
  console_set_window(left, top, right, bottom);
  console_save_rect(left, top, right, bottom, saved);

  char field[NUMBER_FIELD + 1];
  write_bar(PICKER_COLUMN, HISTORY_TITLE_ROW, PICKER_WIDTH, set_item_text + 1, slot_attribute(TITL));
  for (int16_t i = 0; i < visible; ++i)
    write_bar(PICKER_COLUMN, (int16_t)(first_entry_row + i), PICKER_WIDTH,
              format_number_field(field, set.history[i], NUMBER_FIELD, 1), slot_attribute(MENU));
  console_goto(1, 2);  // line insertion and deletion act from the first entry row

  int16_t selected_row = 0, first_shown_entry = 0;
  for (;;) {
    const int16_t entry = (int16_t)(first_shown_entry + selected_row);
    const int16_t screen_row = (int16_t)(first_entry_row + selected_row);
    format_number_field(field, set.history[entry], NUMBER_FIELD, 1);
    current_attribute = slot_attribute(SCRB);
    write_markup(PICKER_FIELD_COLUMN, screen_row, field);

    KeyCode code = wait_input();

    current_attribute = slot_attribute(MENU);
    write_markup(PICKER_FIELD_COLUMN, screen_row, field);

    picker_move(code, visible, set.history_count, &selected_row, &first_shown_entry);
    if (escape_flag || code == KEY_ENTER) break;
  }

  console_restore_rect(left, top, right, bottom, saved);
  return set.history[first_shown_entry + selected_row];
}
