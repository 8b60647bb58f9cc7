// The screen saver: a snake of letters bouncing over a black screen and a
// drifting window that scrolls a banner, until a key, a click or any mouse
// movement gives the screen back as it was.
#include <cstring>

#include "input/input.h"
#include "screen/screen.h"

uint32_t saver_timeout;
uint16_t saver_on;
uint32_t delay_ticks;
SaverLetter saver_letters[SAVER_LETTER_COUNT];
int16_t head_column_step, head_row_step;
char saver_banner[SAVER_BANNER_SIZE];
char banner_view[BANNER_VIEW_SIZE];
int16_t banner_column, banner_row, last_banner_column, last_banner_row;
int16_t banner_row_step, banner_column_step;
int16_t banner_step_countdown, banner_step_period;
int16_t saver_banner_length;

namespace {

// Where the banner's window starts the first run, and how it first moves;
// later runs carry on from where the last one left it.
constexpr int16_t BANNER_START_COLUMN = 20;
constexpr int16_t BANNER_START_ROW = 20;
constexpr int16_t BANNER_START_ROW_STEP = 1;
constexpr int16_t BANNER_START_COLUMN_STEP = 10;
// Frames per step of the window while it drifts slowly.
constexpr int16_t BANNER_SLOW_PERIOD = 5;

}  // namespace

void saver_reset() {
  saver_timeout = DEFAULT_SAVER_TIMEOUT;
  saver_on = 1;
  delay_ticks = 0;
  std::memset(saver_letters, 0, sizeof saver_letters);
  head_column_step = head_row_step = 0;
  std::memset(saver_banner, 0, sizeof saver_banner);
  std::memset(banner_view, 0, sizeof banner_view);
  saver_banner_length = 0;
  banner_column = last_banner_column = BANNER_START_COLUMN;
  banner_row = last_banner_row = BANNER_START_ROW;
  banner_row_step = BANNER_START_ROW_STEP;
  banner_column_step = BANNER_START_COLUMN_STEP;
  banner_step_countdown = 0;
  banner_step_period = BANNER_SLOW_PERIOD;
}

namespace {

const char LETTER_TEXT[] = "DAWNDUSK * press key  ";
static_assert(sizeof LETTER_TEXT - 1 == SAVER_LETTER_COUNT);

// The banner's parts; each letter of the name becomes a highlighted group.
constexpr int BANNER_LEAD_BLANKS = 24;
const char BANNER_NAME[] = "DAWNDUSK";
const char BANNER_VERSION[] = " " DAWNDUSK_VERSION;
const char BANNER_NOTICE[] = "  a reader for every morning and evening ";
const char BANNER_TAIL[] = " \\\\-\\\\ nice program huh? \\\\:\\\\\\\\-\\\\\\\\)\\\\  ";
constexpr int GROUP_BYTES = 5;  // toggle, character, toggle
static_assert(BANNER_LEAD_BLANKS + (sizeof BANNER_NAME - 1) * GROUP_BYTES + sizeof BANNER_VERSION - 1 +
                      sizeof BANNER_NOTICE - 1 + sizeof BANNER_TAIL - 1 <
                  SAVER_BANNER_SIZE,
              "the banner must fit its buffer");

constexpr char MARKUP = '\\';
constexpr uint8_t START_COLOUR = 3;
constexpr uint8_t NORMAL_ATTRIBUTE = 7;
constexpr uint8_t MAX_COLOUR = 15;
constexpr uint32_t FRAME_DELAY_TICKS = 3;
// The window's fixed track, whatever the screen's size.
constexpr int16_t BANNER_TOP = 0;
constexpr int16_t BANNER_BOTTOM = 24;
constexpr int16_t BANNER_LEFTMOST = 0;
constexpr int16_t BANNER_RIGHTMOST = 60;

// Returns whether (column, row) is a cell of the screen; the letters and
// the window may travel beyond a small screen, and nothing is drawn there.
bool on_screen(int16_t column, int16_t row) {
  return column >= 0 && column < screen_columns && row >= 0 && row < screen_rows;
}

// Stores one cell when it is on the screen; does nothing otherwise.
void put_visible_cell(int16_t column, int16_t row, uint8_t character, uint8_t attribute) {
  if (on_screen(column, row)) put_cell(column, row, character, attribute);
}

// Blanks the window's width in current_attribute, cells on the screen only.
void blank_window(int16_t column, int16_t row) {
  for (int16_t i = 0; i < BANNER_WIDTH; i++)
    put_visible_cell((int16_t)(column + i), row, ' ', (uint8_t)current_attribute);
}

// Writes a text with the highlight markup from (column, row) along the row,
// cells on the screen only.
void write_window(int16_t column, int16_t row, const char* text) {
  bool highlighted = false;
  for (const char* p = text; *p != 0 && *p != '\n';) {
    if (p[0] == MARKUP && p[1] == MARKUP) {
      highlighted = !highlighted;
      p += 2;
      continue;
    }
    uint8_t attribute = (uint8_t)(highlighted ? highlight_attribute : current_attribute);
    put_visible_cell(column, row, (uint8_t)*p, attribute);
    column++;
    p++;
  }
}

// Returns the bytes of the display character at text: a whole group when
// it starts with the markup.
int display_bytes(const char* text) { return text[0] == MARKUP ? GROUP_BYTES : 1; }

// Copies the first BANNER_WIDTH display characters of the banner into the
// view, groups whole, and terminates it.
void rebuild_view() {
  int from = 0;
  int to = 0;
  for (int shown = 0; shown < BANNER_WIDTH && from < saver_banner_length; shown++) {
    int bytes = display_bytes(saver_banner + from);
    if (to + bytes >= BANNER_VIEW_SIZE || from + bytes > saver_banner_length) break;
    memcpy(banner_view + to, saver_banner + from, (size_t)bytes);
    from += bytes;
    to += bytes;
  }
  banner_view[to] = 0;
}

// Moves the banner's first display character to its end.
void rotate_banner() {
  int bytes = display_bytes(saver_banner);
  if (bytes > saver_banner_length) return;
  char first[GROUP_BYTES];
  memcpy(first, saver_banner, (size_t)bytes);
  memmove(saver_banner, saver_banner + bytes, (size_t)(saver_banner_length - bytes));
  memcpy(saver_banner + saver_banner_length - bytes, first, (size_t)bytes);
}

uint8_t darker(uint8_t colour) { return colour == 1 ? MAX_COLOUR : (uint8_t)(colour - 1); }

// Waits for the mouse's release after a press; returns whether the mouse
// moved or was clicked, which ends the saver.
bool mouse_ends_saver() {
  if (button_count == 0) return false;
  read_mouse_motion();
  if (motion_y != 0 || motion_x != 0) return true;
  read_mouse_buttons();
  if (button_state == 0) return false;
  for (;;) {
    read_mouse_buttons();
    if (button_state == 0) return true;
    platform_idle();
  }
}

}  // namespace

// Builds the banner anew and notes its length; the view starts as the
// banner's first BANNER_WIDTH bytes, all blanks.
void build_saver_banner() {
  memset(saver_banner, ' ', BANNER_LEAD_BLANKS);
  int length = BANNER_LEAD_BLANKS;
  for (const char* letter = BANNER_NAME; *letter != 0; letter++) {
    const char group[GROUP_BYTES] = {MARKUP, MARKUP, *letter, MARKUP, MARKUP};
    memcpy(saver_banner + length, group, GROUP_BYTES);
    length += GROUP_BYTES;
  }
  const char* const parts[] = {BANNER_VERSION, BANNER_NOTICE, BANNER_TAIL};
  for (const char* part : parts) {
    size_t bytes = strlen(part);
    memcpy(saver_banner + length, part, bytes);
    length += (int)bytes;
  }
  saver_banner[length] = 0;
  saver_banner_length = (int16_t)length;
  memcpy(banner_view, saver_banner, BANNER_WIDTH);
  banner_view[BANNER_WIDTH] = 0;
}

// Puts the letters on their start diagonal, head first, turned back at the
// bottom row, heading up and to the left; blacks out the whole screen.
void start_saver_animation() {
  for (int16_t i = 0; i < SAVER_LETTER_COUNT; i++) {
    SaverLetter& letter = saver_letters[i];
    letter.column = (int16_t)(screen_rows + i - 1);
    letter.row = i > screen_rows - 1 ? (int16_t)(2 * (screen_rows - 1) - i) : i;
    letter.character = (uint8_t)LETTER_TEXT[i];
    letter.colour = START_COLOUR;
  }
  head_column_step = -1;
  head_row_step = -1;
  console_set_attribute(0);
  console_set_window(1, 1, screen_columns, screen_rows);
  console_clear();
  current_attribute = NORMAL_ATTRIBUTE;
  // Drop what the mouse did before, so only new movement ends the saver.
  if (button_count != 0) read_mouse_motion();
}

// Runs one frame: the mouse test, the letters and the window drawn, the
// banner turned on by one character, the frame delay, and the moves and
// bounces of the snake and the window. Returns nonzero, without drawing,
// when the mouse moved or was clicked.
int run_saver_frame() {
  if (mouse_ends_saver()) return 1;

  for (const SaverLetter& letter : saver_letters)
    put_visible_cell(letter.column, letter.row, letter.character, letter.colour);

  if (banner_step_countdown == 0) banner_step_countdown = banner_step_period;
  blank_window(last_banner_column, last_banner_row);
  last_banner_column = banner_column;
  write_window(banner_column, banner_row, banner_view);
  rotate_banner();
  rebuild_view();

  // The handler counts the delay only while the clock runs and the saver is
  // on; otherwise one idle pass paces the frame.
  delay_ticks = FRAME_DELAY_TICKS;
  do {
    platform_idle();
  } while (delay_ticks != 0 && clock_running && saver_on);

  for (int i = SAVER_LETTER_COUNT - 1; i >= 1; i--) {
    saver_letters[i].column = saver_letters[i - 1].column;
    saver_letters[i].row = saver_letters[i - 1].row;
    saver_letters[i].colour = saver_letters[i - 1].colour;
  }
  SaverLetter& head = saver_letters[0];
  head.column = (int16_t)(head.column + head_column_step);
  head.row = (int16_t)(head.row + head_row_step);

  // A bounce turns the head only when it is heading out, so a head that
  // starts beyond the right edge of a narrow screen comes back onto it.
  bool at_right = head.column >= screen_columns && head_column_step > 0;
  bool at_left = head.column < 0 && head_column_step < 0;
  if (at_right || at_left) {
    for (int i = 0; i < SAVER_LETTER_COUNT - 1; i++)
      saver_letters[i].character = (uint8_t)LETTER_TEXT[at_right ? i : SAVER_LETTER_COUNT - 2 - i];
    head_column_step = (int16_t)-head_column_step;
    head.column = (int16_t)(head.column + 2 * head_column_step);
    head.colour = darker(head.colour);
  }

  bool hits_window = head.row == banner_row && head.column >= banner_column &&
                     head.column <= banner_column + BANNER_WIDTH;
  bool at_bottom = head.row >= screen_rows && head_row_step > 0;
  bool at_top = head.row < 0 && head_row_step < 0;
  if (at_bottom || at_top || hits_window) {
    if (hits_window) {
      banner_row_step = head_row_step;
      banner_step_period = 1;
      banner_step_countdown = 1;
      highlight_attribute = current_attribute;
      current_attribute = head.colour;
    }
    head_row_step = (int16_t)-head_row_step;
    head.row = (int16_t)(head.row + 2 * head_row_step);
    head.colour = darker(head.colour);
  }

  banner_step_countdown--;
  if (banner_step_countdown == 0) {
    last_banner_row = banner_row;
    banner_row = (int16_t)(banner_row + banner_row_step);
    if (banner_row < BANNER_TOP || banner_row > BANNER_BOTTOM) {
      banner_row_step = (int16_t)-banner_row_step;
      banner_row = (int16_t)(banner_row + 2 * banner_row_step);
      if (banner_step_period == 1) {
        if (banner_column == BANNER_LEFTMOST || banner_column == BANNER_RIGHTMOST)
          banner_column_step = (int16_t)-banner_column_step;
        banner_column = (int16_t)(banner_column + banner_column_step);
      }
      banner_step_period = BANNER_SLOW_PERIOD;
    }
  }
  return 0;
}

// Saves the screen and the console state, animates until a key, a click or
// a mouse movement, then restores everything, consumes the key and restarts
// the idle countdown. Returns at once, touching nothing, when the screen
// copy cannot be had; the countdown then stays 0.
void run_screen_saver() {
  ScreenInfo noted;
  console_screen_info(&noted);
  build_saver_banner();

  uint32_t bytes = (uint32_t)screen_columns * (uint32_t)screen_rows * 2;
  // The screen under the saver, for this run only.
  uint8_t* saved_screen = (uint8_t*)far_alloc(bytes);
  if (saved_screen == nullptr) return;
  show_clock = 0;
  console_save_rect(1, 1, screen_columns, screen_rows, saved_screen);

  start_saver_animation();
  while (!console_key_waiting()) {
    if (run_saver_frame()) break;
  }

  console_restore_rect(1, 1, screen_columns, screen_rows, saved_screen);
  show_clock = 1;
  current_attribute = slot_attribute(TEXT);
  highlight_attribute = slot_attribute(HIGH);
  far_free(saved_screen);
  if (console_key_waiting()) {
    if (console_read_key() == 0) console_read_key();
  }
  idle_countdown = saver_timeout;
  console_set_window(noted.window_left, noted.window_top, noted.window_right, noted.window_bottom);
  console_set_attribute(noted.attribute);
  console_goto(noted.cursor_column, noted.cursor_row);
}
