// The emulated text video memory and the console operations over it.
//
// The console keeps a window, an attribute and a cursor, and works on the
// segment of the current video mode alone; the back end only presents what
// the cells hold. Every console operation is a poll point.
#include <cstring>

#include "platform/backend.h"
#include "platform/cell_extras.h"
#include "types.h"

uint8_t video_mono[VIDEO_SEGMENT_BYTES];
uint8_t video_colour[VIDEO_SEGMENT_BYTES];
int16_t platform_video_mode = VIDEO_MODE_COLOUR;
int16_t platform_columns = 80;
int16_t platform_rows = 25;
int16_t platform_display_columns = 80;
int16_t platform_display_rows = 25;
int platform_cursor_shape = CURSOR_NORMAL;
int16_t platform_cursor_column, platform_cursor_row;
volatile int platform_break_pending;

constexpr uint8_t BLANK = ' ';
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;

// The window in 0-based screen cells, inclusive.
static int16_t window_left, window_top, window_right, window_bottom;
static uint8_t console_attribute = NORMAL_ATTRIBUTE;
static int (*break_handler)();

// Returns the segment's byte array: video_mono for MONO_SEGMENT, else
// video_colour.
uint8_t* video_segment(uint16_t segment) { return segment == MONO_SEGMENT ? video_mono : video_colour; }

// Returns the mode the back end found.
int16_t query_video_mode() { return platform_video_mode; }

// Returns the segment the console writes: the one of the current mode.
static uint8_t* console_memory() {
  return video_segment(platform_video_mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
}

// Returns the byte offset of a 0-based screen cell.
static uint16_t offset_of(int column, int row) { return video_offset(column, row, platform_columns); }

static void store_cell(int column, int row, uint8_t character, uint8_t attribute) {
  uint8_t* memory = console_memory();
  uint16_t offset = offset_of(column, row);
  memory[offset] = character;
  memory[(uint16_t)(offset + 1)] = attribute;
  cell_extra_clear(memory, offset);
}

// Cells of a run up to the segment's end, from the byte offset on.
static uint32_t cells_before_end(uint16_t offset, uint32_t count) {
  uint32_t room = (VIDEO_SEGMENT_BYTES - offset) / 2;
  return count < room ? count : room;
}

// Clears the extras of count cells from the byte offset on, which do not
// pass the segment's end.
static void clear_extras(uint8_t* memory, uint16_t offset, uint32_t count) {
  if (cell_extras_used) std::memset(cell_extras(memory) + offset / 2, 0, count * sizeof(uint16_t));
}

void video_store_codes(uint8_t* memory, uint16_t offset, const char* text, uint32_t count, uint8_t attribute) {
  while (count > 0) {
    uint32_t cells = cells_before_end(offset, count);
    uint8_t* cell = memory + offset;
    for (uint32_t i = 0; i < cells; ++i) {
      cell[i * 2] = (uint8_t)text[i];
      cell[i * 2 + 1] = attribute;
    }
    clear_extras(memory, offset, cells);
    text += cells;
    count -= cells;
    offset = (uint16_t)(offset + cells * 2);
  }
}

void video_fill_cells(uint8_t* memory, uint16_t offset, uint8_t character, uint32_t count, uint8_t attribute) {
  uint16_t pair = (uint16_t)(character | attribute << 8);
  while (count > 0) {
    uint32_t cells = cells_before_end(offset, count);
    uint8_t* cell = memory + offset;
    for (uint32_t i = 0; i < cells; ++i) std::memcpy(cell + i * 2, &pair, sizeof pair);
    clear_extras(memory, offset, cells);
    count -= cells;
    offset = (uint16_t)(offset + cells * 2);
  }
}

// Returns the byte offset of the window's part of a row when it lies in
// the segment without wrapping past its end, else -1.
static int32_t window_row_offset(int row) {
  uint32_t first = offset_of(window_left, row);
  uint32_t bytes = (uint32_t)(window_right - window_left + 1) * 2;
  return first + bytes <= VIDEO_SEGMENT_BYTES ? (int32_t)first : -1;
}

// Blanks one row of the window in the console attribute.
static void blank_window_row(int row) {
  video_fill_cells(console_memory(), offset_of(window_left, row), BLANK, (uint32_t)(window_right - window_left + 1),
                   console_attribute);
}

// Copies the window's part of row from onto row to, with what the cells
// show beyond their codes.
static void copy_window_row(int from, int to) {
  uint8_t* memory = console_memory();
  uint16_t* extras = cell_extras_used ? cell_extras(memory) : nullptr;
  int32_t source = window_row_offset(from), target = window_row_offset(to);
  if (source >= 0 && target >= 0) {
    size_t cells = (size_t)(window_right - window_left + 1);
    std::memmove(memory + target, memory + source, cells * 2);
    if (extras != nullptr) std::memmove(extras + target / 2, extras + source / 2, cells * sizeof *extras);
    return;
  }
  for (int column = window_left; column <= window_right; column++) {
    uint16_t source = offset_of(column, from);
    uint16_t target = offset_of(column, to);
    memory[target] = memory[source];
    memory[(uint16_t)(target + 1)] = memory[(uint16_t)(source + 1)];
    if (extras != nullptr) extras[target >> 1] = extras[source >> 1];
  }
}

// Scrolls the window's rows from first down to its bottom up by one; the
// bottom row becomes blank.
static void scroll_window_up(int first) {
  for (int row = first; row < window_bottom; row++) copy_window_row(row + 1, row);
  blank_window_row(window_bottom);
  platform_rows_moved(window_left, (int16_t)first, window_right, window_bottom, 1);
}

void platform_poll_point() {
  platform_poll_input();
  timer_run_due();
}

// The start of every console operation: input, ticks, then a pending break.
static void console_poll() {
  platform_poll_point();
  platform_check_break();
}

void platform_check_break() {
  if (!platform_break_pending || break_handler == nullptr) return;
  // Cleared first: the handler itself makes console calls.
  platform_break_pending = 0;
  if (break_handler() == 0) platform_exit(0);
}

// Cuts a display to the segment: columns first, rows after them.
void video_fit_size(int columns, int rows, int16_t* fit_columns, int16_t* fit_rows) {
  constexpr int CELLS_MAX = (int)(VIDEO_SEGMENT_BYTES / 2);
  constexpr int COLUMNS_MAX = 32767;  // the widest a 16-bit column count holds
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  if (columns > COLUMNS_MAX) columns = COLUMNS_MAX;
  if ((int64_t)columns * rows > CELLS_MAX) {
    int narrower = CELLS_MAX / rows;
    if (narrower < VIDEO_COLUMNS_KEPT) narrower = VIDEO_COLUMNS_KEPT;
    if (narrower < columns) columns = narrower;
  }
  if ((int64_t)columns * rows > CELLS_MAX) rows = CELLS_MAX / columns;
  *fit_columns = (int16_t)columns;
  *fit_rows = (int16_t)rows;
}

// The window becomes the whole screen, the cursor its top-left cell.
static void window_on_whole_screen() {
  window_left = 0;
  window_top = 0;
  window_right = (int16_t)(platform_columns - 1);
  window_bottom = (int16_t)(platform_rows - 1);
  platform_cursor_column = 0;
  platform_cursor_row = 0;
}

void console_reset() {
  platform_display_columns = platform_columns;
  platform_display_rows = platform_rows;
  window_on_whole_screen();
  cell_extras_reset();
  console_attribute = NORMAL_ATTRIBUTE;
  platform_cursor_shape = CURSOR_NORMAL;
  break_handler = nullptr;
  platform_break_pending = 0;
  keyboard_buffer_clear();
}

// Sets the window (1-based screen cells); ignored unless it is a nonempty
// rectangle wholly on the screen.
void console_set_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  console_poll();
  if (left < 1 || top < 1 || left > right || top > bottom) return;
  if (right > platform_columns || bottom > platform_rows) return;
  window_left = (int16_t)(left - 1);
  window_top = (int16_t)(top - 1);
  window_right = (int16_t)(right - 1);
  window_bottom = (int16_t)(bottom - 1);
  platform_cursor_column = window_left;
  platform_cursor_row = window_top;
}

void console_set_attribute(uint8_t attribute) {
  console_poll();
  console_attribute = attribute;
}

void console_clear() {
  console_poll();
  for (int row = window_top; row <= window_bottom; row++) blank_window_row(row);
  platform_cursor_column = window_left;
  platform_cursor_row = window_top;
}

// Moves the cursor to a window-relative 1-based cell; ignored outside it.
void console_goto(int16_t column, int16_t row) {
  console_poll();
  if (column < 1 || row < 1) return;
  if (column > window_right - window_left + 1 || row > window_bottom - window_top + 1) return;
  platform_cursor_column = (int16_t)(window_left + column - 1);
  platform_cursor_row = (int16_t)(window_top + row - 1);
}

void console_set_cursor(int shape) {
  console_poll();
  platform_cursor_shape = shape;
}

// Returns nonzero when the 1-based screen cell lies on the screen.
static bool on_screen(int column, int row) {
  return column >= 1 && row >= 1 && column <= platform_columns && row <= platform_rows;
}

void console_save_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer) {
  console_poll();
  const uint8_t* memory = console_memory();
  size_t index = 0;
  for (int row = top; row <= bottom; row++) {
    for (int column = left; column <= right; column++, index += 2) {
      if (!on_screen(column, row)) continue;
      uint16_t offset = offset_of(column - 1, row - 1);
      buffer[index] = memory[offset];
      buffer[index + 1] = memory[(uint16_t)(offset + 1)];
    }
  }
  cell_extras_save(buffer, left, top, right, bottom, memory, platform_columns, platform_rows);
}

void console_restore_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, const uint8_t* buffer) {
  console_poll();
  size_t index = 0;
  for (int row = top; row <= bottom; row++) {
    for (int column = left; column <= right; column++, index += 2) {
      if (on_screen(column, row)) store_cell(column - 1, row - 1, buffer[index], buffer[index + 1]);
    }
  }
  cell_extras_restore(buffer, left, top, right, bottom, console_memory(), platform_columns, platform_rows);
}

void console_insert_line() {
  console_poll();
  for (int row = window_bottom; row > platform_cursor_row; row--) copy_window_row(row - 1, row);
  blank_window_row(platform_cursor_row);
  platform_rows_moved(window_left, platform_cursor_row, window_right, window_bottom, -1);
}

void console_delete_line() {
  console_poll();
  scroll_window_up(platform_cursor_row);
}

int console_size_changed() {
  console_poll();
  return platform_display_columns != platform_columns || platform_display_rows != platform_rows;
}

void console_take_size() {
  console_poll();
  platform_columns = platform_display_columns;
  platform_rows = platform_display_rows;
  window_on_whole_screen();
  for (int row = 0; row < platform_rows; row++)
    for (int column = 0; column < platform_columns; column++) store_cell(column, row, BLANK, NORMAL_ATTRIBUTE);
}

void console_screen_info(ScreenInfo* info) {
  console_poll();
  info->window_left = (int16_t)(window_left + 1);
  info->window_top = (int16_t)(window_top + 1);
  info->window_right = (int16_t)(window_right + 1);
  info->window_bottom = (int16_t)(window_bottom + 1);
  info->attribute = console_attribute;
  info->video_mode = query_video_mode();
  info->screen_height = platform_rows;
  info->screen_width = platform_columns;
  info->cursor_column = (int16_t)(platform_cursor_column - window_left + 1);
  info->cursor_row = (int16_t)(platform_cursor_row - window_top + 1);
}

// Waits for a key: the back end's idle pause between poll points.
uint8_t console_read_key() {
  for (;;) {
    console_poll();
    if (keyboard_buffer_count() > 0) return keyboard_buffer_pop();
    platform_idle();
  }
}

int console_key_waiting() {
  console_poll();
  return keyboard_buffer_count() > 0;
}

// Echoes one character at the cursor and moves on as a teletype does: to
// the next row at the window's right edge, scrolling at its bottom.
static void echo_character(uint8_t character) {
  store_cell(platform_cursor_column, platform_cursor_row, character, console_attribute);
  if (platform_cursor_column < window_right) {
    platform_cursor_column++;
    return;
  }
  platform_cursor_column = window_left;
  if (platform_cursor_row < window_bottom)
    platform_cursor_row++;
  else
    scroll_window_up(window_top);
}

// Moves the cursor one cell back, to the end of the previous row at the
// window's left edge.
static void echo_backspace() {
  if (platform_cursor_column > window_left) {
    platform_cursor_column--;
  } else if (platform_cursor_row > window_top) {
    platform_cursor_row--;
    platform_cursor_column = window_right;
  }
}

char* console_read_line(uint8_t* counted, int end_on_escape) {
  static char no_room[1];
  int capacity = counted[0];
  counted[1] = 0;
  // Without room for the terminator the buffer has no text bytes at all.
  if (capacity == 0) return no_room;
  char* text = (char*)counted + 2;
  int count = 0;
  for (;;) {
    uint8_t key = console_read_key();
    if (key == 0) {
      uint8_t scan = console_read_key();
      if (scan != SCAN_LEFT) continue;
      key = KEY_BACKSPACE;
    }
    if (key == KEY_ENTER) break;
    if (key == KEY_BACKSPACE) {
      if (count == 0) continue;
      count--;
      echo_backspace();
      store_cell(platform_cursor_column, platform_cursor_row, BLANK, console_attribute);
      continue;
    }
    if (end_on_escape && key == KEY_ESC) {
      // Stored whatever the room, so the caller always sees it.
      if (count >= capacity - 1) count = capacity - 2 >= 0 ? capacity - 2 : 0;
      if (capacity >= 2) text[count++] = (char)key;
      break;
    }
    if (count >= capacity - 1) continue;
    text[count++] = (char)key;
    echo_character(key);
  }
  counted[1] = (uint8_t)count;
  text[count] = '\0';
  return text;
}

void console_set_break_handler(int (*handler)()) {
  console_poll();
  break_handler = handler;
}
