// The viewer's Find: words typed on the status row as a topic number is,
// then the current set's topics that hold them in a list box that looks
// and scrolls like the history picker.
#include <cstring>

#include "core/core.h"
#include "input/input.h"
#include "platform/cell_extras.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "text.h"

namespace {

constexpr char PROMPT_TEXT[] = " Find: ";
constexpr char NOTHING_FOUND[] = " Nothing found! ";
constexpr int16_t PROMPT_CURSOR_COLUMN = 9;  // window column, behind the prompt
// The words fill the window behind the prompt (screen columns 17 to 48),
// the cursor staying inside it; the capacity counts the terminator.
constexpr uint8_t PROMPT_CAPACITY = STATUS_PROMPT_RIGHT - STATUS_PROMPT_TEXT_COLUMN - (sizeof PROMPT_TEXT - 1);

// The typed words are kept in the reader's form, so that they meet the
// lines as the reader keeps them: codes of code page 437, and each
// character it lacks behind a TEXT_CLUSTER_ESCAPE as UTF-8. They fill the
// cells the old prompt's characters did.
constexpr int PROMPT_CELLS = PROMPT_CAPACITY - 1;
constexpr int UTF8_BYTES_MAX = 4;
constexpr int PROMPT_BYTES = PROMPT_CELLS * (1 + UTF8_BYTES_MAX);
constexpr int16_t WORDS_COLUMN = STATUS_PROMPT_TEXT_COLUMN + (int16_t)(sizeof PROMPT_TEXT - 1);

constexpr int FIND_LIST_MAX = 500;  // hits kept for the list; the rest are left out
constexpr int TITLE_MAX = 72;       // cells
// A title's bytes: a character beyond code page 437 takes several.
constexpr int TITLE_BYTES_MAX = 4 * TITLE_MAX;
// A row of the list: its cells, the characters beyond code page 437
// several bytes each.
constexpr int ROW_BYTES_MAX = 1 + CLUSTER_BYTES_MAX;
constexpr int16_t LIST_COLUMN = 2;  // where the history picker stands
constexpr int16_t LIST_WIDTH_MIN = 8;
constexpr int16_t LIST_WIDTH_MAX = 120;
constexpr int16_t RIGHT_MARGIN = 2;

struct ListEntry {
  TopicNumber topic;
  int16_t line;
  int16_t title_cells;
  char title[TITLE_BYTES_MAX + 1];
};

ListEntry entries[FIND_LIST_MAX];
int entry_count;

// Returns the bytes of the character at text in the reader's form (a code,
// or a cluster behind its escape: a character and its combining marks)
// and stores the cells it takes, as the page shows it.
int character_at(const char* text, int* cells) {
  *cells = 1;
  if (text[0] != TEXT_CLUSTER_ESCAPE) return 1;
  auto* s = reinterpret_cast<const unsigned char*>(text + 1);
  uint32_t code_point;
  int length = utf8_sequence(s, UTF8_BYTES_MAX, &code_point);
  if (length == 0) return 1;  // no character follows: the escape is a code of its own
  if (unicode_cells(code_point) == 2) *cells = 2;
  for (uint32_t mark; s[length] >= 0x80;) {
    int step = utf8_sequence(s + length, UTF8_BYTES_MAX, &mark);
    if (step == 0 || unicode_class(mark) != UNICODE_COMBINING) break;
    length += step;
  }
  return 1 + length;
}

// Keeps a hit for the list, its title cut before a whole character.
void keep_hit(const FindHit& hit, void*) {
  if (entry_count == FIND_LIST_MAX) return;
  ListEntry& entry = entries[entry_count++];
  entry.topic = hit.topic;
  entry.line = hit.line;
  size_t at = 0;
  int cells = 0;
  while (hit.title[at] != '\0') {
    int width;
    size_t length = (size_t)character_at(hit.title + at, &width);
    if (cells + width > TITLE_MAX || at + length > (size_t)TITLE_BYTES_MAX) break;
    std::memcpy(entry.title + at, hit.title + at, length);
    at += length;
    cells += width;
  }
  entry.title[at] = '\0';
  entry.title_cells = (int16_t)cells;
}

// The words as typed: the text, and each character's bytes and cells, so
// that Backspace takes a character back whole.
struct Typed {
  char text[PROMPT_BYTES + 1];
  int length, cells, count;
  uint8_t bytes[PROMPT_CELLS], widths[PROMPT_CELLS];
};

// Adds a character (length bytes at text, width cells) behind the others
// and shows it, when it fits.
void type_character(Typed* typed, const char* text, int length, int width) {
  if (typed->cells + width > PROMPT_CELLS || typed->length + length > PROMPT_BYTES) return;
  char* at = typed->text + typed->length;
  std::memcpy(at, text, (size_t)length);
  at[length] = '\0';
  const int16_t column = (int16_t)(WORDS_COLUMN + typed->cells);
  if (length == 1)
    put_cell(column, status_row, (uint8_t)*at, (uint8_t)current_attribute);
  else
    write_markup(column, status_row, at);
  typed->bytes[typed->count] = (uint8_t)length;
  typed->widths[typed->count++] = (uint8_t)width;
  typed->length += length;
  typed->cells += width;
}

// Takes the last character back and blanks its cells.
void take_back(Typed* typed) {
  if (typed->count == 0) return;
  --typed->count;
  typed->length -= typed->bytes[typed->count];
  typed->cells -= typed->widths[typed->count];
  typed->text[typed->length] = '\0';
  for (int i = 0; i < typed->widths[typed->count]; ++i)
    put_cell((int16_t)(WORDS_COLUMN + typed->cells + i), status_row, ' ', (uint8_t)current_attribute);
}

// Reads the words on the status row as Topic# reads its number, and any
// character the keyboard sends besides: Enter ends them, Esc cancels,
// Backspace and Left take back the last character. Returns the text, or
// null when cancelled.
const char* read_typed_words() {
  static Typed typed;
  typed = Typed{};
  console_set_window(STATUS_PROMPT_LEFT, screen_rows, STATUS_PROMPT_RIGHT, screen_rows);
  current_attribute = slot_attribute(INPU);
  console_set_attribute(slot_attribute(INPU));
  console_clear();
  write_markup(STATUS_PROMPT_TEXT_COLUMN, status_row, PROMPT_TEXT);
  console_set_cursor(CURSOR_NORMAL);
  console_take_characters(1);
  bool cancelled = false;
  for (;;) {
    console_goto((int16_t)(PROMPT_CURSOR_COLUMN + typed.cells), 1);
    uint8_t key = console_read_key();
    if (key == 0) {
      uint8_t scan = console_read_key();
      if (scan == SCAN_CHARACTER) {
        char utf8[1 + UTF8_BYTES_MAX] = {TEXT_CLUSTER_ESCAPE};
        const uint32_t code_point = console_typed_character();
        type_character(&typed, utf8, 1 + utf8_encode(code_point, utf8 + 1), unicode_cells(code_point));
        continue;
      }
      if (scan != SCAN_LEFT) continue;
      key = KEY_BACKSPACE;
    }
    if (key == KEY_ENTER) break;
    if (key == KEY_ESC) {
      cancelled = true;
      break;
    }
    if (key == KEY_BACKSPACE) {
      take_back(&typed);
      continue;
    }
    const char code = (char)key;
    type_character(&typed, &code, 1, 1);
  }
  console_take_characters(0);
  console_set_cursor(CURSOR_HIDDEN);
  return cancelled ? nullptr : typed.text;
}

// Reads the words on the status row. Returns their count (0 when the line
// was empty or ended by Esc); the words point into the typed text.
int prompt_words(const char** words) {
  static char text[PROMPT_BYTES + 1];
  const char* typed = read_typed_words();
  if (typed == nullptr) return 0;
  std::strcpy(text, typed);
  int count = 0;
  for (char* p = text; *p != '\0' && count < FIND_WORDS_MAX;) {
    while (*p == ' ') *p++ = '\0';
    if (*p == '\0') break;
    words[count++] = p;
    while (*p != ' ' && *p != '\0') ++p;
  }
  return count;
}

// Writes the entry's row text, cut to the box (room cells) before a whole
// character: the number as the history shows it, a blank and the title.
void entry_text(const ListEntry& entry, int16_t room, char* out) {
  // A number the field would cut to another topic's is written whole.
  int at = NUMBER_FIELD;
  if (entry.topic > NUMBER_FIELD_LARGEST)
    at = text_decimal(out, entry.topic);
  else
    format_number_field(out, entry.topic, NUMBER_FIELD, 1);
  out[at++] = ' ';
  int cells = at;
  for (const char* p = entry.title; *p != '\0';) {
    int width;
    int length = character_at(p, &width);
    if (cells + width > room) break;
    std::memcpy(out + at, p, (size_t)length);
    at += length;
    cells += width;
    p += length;
  }
  if (cells > room) at = room;  // the number alone is wider than the box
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
    int16_t wanted = (int16_t)(1 + number + 1 + entries[i].title_cells + 1);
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

  char text[LIST_WIDTH_MAX * ROW_BYTES_MAX + 1];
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
