// The smallest screen that the boxes fit, and the notice that stands in for
// the page on a smaller one until the window grows.
#include <cstdio>

#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"

namespace {

constexpr int NOTICE_LINES_MAX = 8;
constexpr int NOTICE_LINE_SIZE = 96;
constexpr int NOTICE_TEXT_SIZE = 160;
constexpr uint8_t QUIT_LETTER = 'q';
constexpr uint8_t LETTER_CASE_BIT = 0x20;
// Stands for a blank that no line may break at (inside a size).
constexpr char FIXED_BLANK = '\x01';

// Returns the display length of a text with markup: the toggles take no cell.
int16_t shown_length(const char* text, int length) {
  int16_t shown = 0;
  for (int i = 0; i < length && text[i] != '\0'; ++i) {
    if (text[i] == MARKUP_TOGGLE && i + 1 < length && text[i + 1] == MARKUP_TOGGLE) {
      ++i;
      continue;
    }
    ++shown;
  }
  return shown;
}

// The notice's wordings, longest first; '|' ends a line of its own. The
// shortest keeps only the two sizes, down to a screen of 20 x 3.
const char* const NOTICE_WORDINGS[] = {
    "The window is too small.|It needs %s and has %s.|Make it larger, or press q to leave.",
    "Too small.|Needs %s, has %s.|Larger, or q.",
    "Needs %s, has %s.",
};

struct Notice {
  char lines[NOTICE_LINES_MAX][NOTICE_LINE_SIZE];
  int count;
};

// Breaks a wording into lines of at most width cells at its blanks (a word
// longer than the width stands alone, to be cut). Returns 0 when it needs
// more than the lines allowed.
int fit_wording(const char* text, int16_t width, int allowed, Notice* notice) {
  notice->count = 0;
  const char* at = text;
  while (*at != '\0') {
    if (notice->count == allowed || notice->count == NOTICE_LINES_MAX) return 0;
    int end = 0;     // length of the line taken so far
    int length = 0;  // of the line up to the last word that fits
    for (;;) {
      int word = end;
      while (at[word] == ' ') ++word;
      while (at[word] != '\0' && at[word] != ' ' && at[word] != '|') ++word;
      if (length > 0 && shown_length(at, word) > width) break;
      end = length = word;
      if (at[end] != ' ') break;
    }
    if (length >= NOTICE_LINE_SIZE) length = NOTICE_LINE_SIZE - 1;
    char* line = notice->lines[notice->count++];
    for (int i = 0; i < length; ++i) line[i] = at[i] == FIXED_BLANK ? ' ' : at[i];
    line[length] = '\0';
    at += length;
    while (*at == ' ') ++at;
    if (*at == '|') ++at;
  }
  return 1;
}

// Clears the screen in TEXT and writes the notice centred on it, the sizes
// in HIGH, in the longest wording whose lines fit the width and leave the
// status row, where the clock runs, to it; on a screen smaller still, as
// much of the shortest as the screen holds.
void draw_size_notice() {
  char needed[24], current[24], text[NOTICE_TEXT_SIZE];
  std::snprintf(needed, sizeof needed, "\\\\%d%cx%c%d\\\\", SCREEN_COLUMNS_MIN, FIXED_BLANK, FIXED_BLANK,
                SCREEN_ROWS_MIN);
  std::snprintf(current, sizeof current, "\\\\%d%cx%c%d\\\\", screen_columns, FIXED_BLANK, FIXED_BLANK,
                screen_rows);
  Notice notice;
  int wordings = (int)(sizeof NOTICE_WORDINGS / sizeof NOTICE_WORDINGS[0]);
  int allowed = screen_rows > 1 ? screen_rows - 1 : 1;
  for (int i = 0; i < wordings; ++i) {
    std::snprintf(text, sizeof text, NOTICE_WORDINGS[i], needed, current);
    if (fit_wording(text, screen_columns, allowed, &notice)) break;
    if (i == wordings - 1) fit_wording(text, screen_columns, NOTICE_LINES_MAX, &notice);
  }
  console_set_window(1, 1, screen_columns, screen_rows);
  console_set_attribute(slot_attribute(TEXT));
  console_clear();
  current_attribute = slot_attribute(TEXT);
  highlight_attribute = slot_attribute(HIGH);
  int16_t top = (int16_t)((screen_rows - notice.count) / 2);
  if (top < 0) top = 0;
  for (int i = 0; i < notice.count && top + i < screen_rows; ++i) {
    int16_t column = (int16_t)((screen_columns - shown_length(notice.lines[i], NOTICE_LINE_SIZE)) / 2);
    write_markup_cut(column < 0 ? 0 : column, (int16_t)(top + i), notice.lines[i]);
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
