// The viewer's Find: words typed on the status row as a topic number is,
// then the current set's topics that hold them in a list box that looks
// and scrolls like the history picker.
#include <cstring>

#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text.h"

namespace {

constexpr char PROMPT_TEXT[] = " Find: ";
constexpr char NOTHING_FOUND[] = " Nothing found! ";
constexpr int16_t PROMPT_CURSOR_COLUMN = 9;  // window column, behind the prompt
// The words fill the window behind the prompt (screen columns 17 to 48),
// the cursor staying inside it; the capacity counts the terminator.
constexpr uint8_t PROMPT_CAPACITY = STATUS_PROMPT_RIGHT - STATUS_PROMPT_TEXT_COLUMN - (sizeof PROMPT_TEXT - 1);

constexpr int FIND_LIST_MAX = 500;  // hits kept for the list; the rest are left out
constexpr int TITLE_MAX = 72;
constexpr int16_t LIST_COLUMN = 2;  // where the history picker stands
constexpr int16_t LIST_WIDTH_MIN = 8;
constexpr int16_t LIST_WIDTH_MAX = 120;
constexpr int16_t RIGHT_MARGIN = 2;

struct ListEntry {
  TopicNumber topic;
  int16_t line;
  char title[TITLE_MAX + 1];
};

ListEntry entries[FIND_LIST_MAX];
int entry_count;

// Keeps a hit for the list.
void keep_hit(const FindHit& hit, void*) {
  if (entry_count == FIND_LIST_MAX) return;
  ListEntry& entry = entries[entry_count++];
  entry.topic = hit.topic;
  entry.line = hit.line;
  std::strncpy(entry.title, hit.title, TITLE_MAX);
  entry.title[TITLE_MAX] = '\0';
}

// Reads the words on the status row. Returns their count (0 when the line
// was empty or ended by Esc); the words point into the typed text.
int prompt_words(const char** words) {
  static uint8_t counted[2 + PROMPT_CAPACITY];
  counted[0] = PROMPT_CAPACITY;
  char* text = read_on_status_row(PROMPT_TEXT, PROMPT_CURSOR_COLUMN, counted, 1);
  if (std::strchr(text, KEY_ESC) != nullptr) return 0;
  int count = 0;
  for (char* p = text; *p != '\0' && count < FIND_WORDS_MAX;) {
    while (*p == ' ') *p++ = '\0';
    if (*p == '\0') break;
    words[count++] = p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  return count;
}

// Writes the entry's row text, cut to the box: the number as the history
// shows it, a blank and the title.
void entry_text(const ListEntry& entry, int16_t room, char* out) {
  // A number the field would cut to another topic's is written whole.
  int at = NUMBER_FIELD;
  if (entry.topic > NUMBER_FIELD_LARGEST)
    at = text_decimal(out, entry.topic);
  else
    format_number_field(out, entry.topic, NUMBER_FIELD, 1);
  out[at++] = ' ';
  for (const char* p = entry.title; *p != '\0' && at < room; ++p) out[at++] = *p;
  if (at > room) at = room;
  out[at] = '\0';
}

// Shows the list and lets the user choose, as the history picker does.
// Returns the index of the entry chosen; escape_flag is set when cancelled.
int pick_entry() {
  const int16_t visible = entry_count > HISTORY_ROWS ? (int16_t)HISTORY_ROWS : (int16_t)entry_count;
  // As wide as the longest title asks for and the screen permits.
  int16_t width = LIST_WIDTH_MIN;
  for (int i = 0; i < entry_count; ++i) {
    char digits[DECIMAL_SIZE_MAX];
    int number = text_decimal(digits, entries[i].topic);
    if (number < NUMBER_FIELD) number = NUMBER_FIELD;
    int16_t wanted = (int16_t)(1 + number + 1 + std::strlen(entries[i].title) + 1);
    if (wanted > width) width = wanted;
  }
  int16_t room_on_screen = (int16_t)(screen_columns - LIST_COLUMN - RIGHT_MARGIN);
  if (width > room_on_screen) width = room_on_screen;
  if (width > LIST_WIDTH_MAX) width = LIST_WIDTH_MAX;
  const int16_t text_room = (int16_t)(width - 2);

  const int16_t first_entry_row = (int16_t)(HISTORY_TITLE_ROW + 1);
  const int16_t left = LIST_COLUMN + 1, top = HISTORY_TITLE_ROW + 1;  // 1-based corners
  const int16_t right = (int16_t)(LIST_COLUMN + width), bottom = (int16_t)(top + visible);
  static uint8_t saved[LIST_WIDTH_MAX * (HISTORY_ROWS + 1) * 2];
  console_set_window(left, top, right, bottom);
  console_save_rect(left, top, right, bottom, saved);

  char text[LIST_WIDTH_MAX + 1];
  write_bar(LIST_COLUMN, HISTORY_TITLE_ROW, width, current_set->name, slot_attribute(TITL));
  for (int16_t i = 0; i < visible; ++i) {
    entry_text(entries[i], text_room, text);
    write_bar(LIST_COLUMN, (int16_t)(first_entry_row + i), width, text, slot_attribute(MENU));
  }
  console_goto(1, 2);  // line insertion and deletion act from the first entry row

  int16_t selected_row = 0, first_shown_entry = 0;
  for (;;) {
    const int16_t screen_row = (int16_t)(first_entry_row + selected_row);
    entry_text(entries[first_shown_entry + selected_row], text_room, text);
    current_attribute = slot_attribute(SCRB);
    write_markup(LIST_COLUMN + 1, screen_row, text);

    KeyCode code = wait_input();

    current_attribute = slot_attribute(MENU);
    write_markup(LIST_COLUMN + 1, screen_row, text);

    picker_move(code, visible, (int16_t)entry_count, &selected_row, &first_shown_entry);
    if (escape_flag || code == KEY_ENTER) break;
  }
  console_restore_rect(left, top, right, bottom, saved);
  return first_shown_entry + selected_row;
}

}  // namespace

// Asks for words, finds the current set's topics that hold them all and
// lets the user pick one. Returns its number and sets view_start_line to
// its first matching line. escape_flag is set when the prompt or the list
// was cancelled, or when nothing was found (after " Nothing found! ").
TopicNumber find_by_words() {
  const char* typed[FIND_WORDS_MAX];
  int count = prompt_words(typed);
  FindWords words;
  if (count == 0 || find_words_prepare(typed, count, &words) != 0) {
    escape_flag = 1;
    return 0;
  }
  entry_count = 0;
  find_in_set(current_set_index, words, keep_hit, nullptr);
  if (entry_count == 0) {
    show_message(NOTHING_FOUND);
    escape_flag = 1;
    return 0;
  }
  int chosen = pick_entry();
  if (escape_flag) return 0;
  view_start_line = entries[chosen].line;
  return entries[chosen].topic;
}
