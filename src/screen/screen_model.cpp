// The screen model: geometry, the ten colour slots, the two drawing
// attributes and the writers that store text straight into video memory.
//
// Every writer addresses a cell by its 16-bit offset within the video
// segment, so a position off the screen lands somewhere inside the segment
// and never outside it.
#include "screen/screen.h"

#include <cstring>

#include "platform/platform.h"

// TEXT MENU HIGH TITL HKEY SCRB CLCK ERRM INPU INAC
const uint16_t default_colour_table[COLOUR_SLOT_COUNT] = {0x17, 0x70, 0x1E, 0x03, 0x74,
                                                          0x20, 0x1E, 0x4F, 0x20, 0x78};
uint16_t colour_table[COLOUR_SLOT_COUNT];

// Set by start-up, and again when the screen takes a new size; 0 and null
// until start-up, which start-up and shutdown test to know whether they are
// taken yet.
int16_t screen_columns;
int16_t screen_rows;
int16_t status_row;
uint8_t* screen_memory;

uint16_t current_attribute;
uint16_t highlight_attribute;

void screen_reset() {
  std::memcpy(colour_table, default_colour_table, sizeof colour_table);
  screen_columns = screen_rows = status_row = 0;
  screen_memory = nullptr;
  current_attribute = highlight_attribute = 0;
}

// Returns the byte offset of the cell at (column, row), wrapped to 16 bits
// as a real-mode offset wraps.
uint16_t cell_offset(int16_t column, int16_t row) { return video_offset(column, row, screen_columns); }

// Takes the size that the console reports for the screen.
void take_screen_size() {
  ScreenInfo info;
  console_screen_info(&info);
  screen_rows = info.screen_height;
  screen_columns = info.screen_width;
  status_row = (int16_t)(screen_rows - 1);
}

// Takes the display's new size, when it has one. Returns nonzero when it did.
int follow_screen_size() {
  if (!console_size_changed()) return 0;
  console_take_size();
  take_screen_size();
  return 1;
}

namespace {

// The bytes besides NUL that end a run of plain codes: the end of a line,
// the markup toggle and the start of a cluster.
constexpr char RUN_STOPS[] = {'\n', MARKUP_TOGGLE, TEXT_CLUSTER_ESCAPE, '\0'};

// Stores the text from (column, row) under the markup rule, at most cells
// of it (negative: no limit). A cluster beyond code page 437 takes its
// cells with the cluster's code and its entry beside them; a wide one with
// one cell left takes that one, which shows a blank. The plain codes
// between toggles and clusters go in as one run each.
void write_cells(int16_t column, int16_t row, const char* text, int32_t cells) {
  uint16_t offset = cell_offset(column, row);
  uint8_t attribute = (uint8_t)current_attribute;
  bool highlighted = false;
  uint32_t room = cells < 0 ? UINT32_MAX : (uint32_t)cells;
  const char* p = text;
  while (room != 0) {
    const char* run = p;
    size_t plain = std::strcspn(p, RUN_STOPS);
    uint32_t count = plain < room ? (uint32_t)plain : room;
    if (count > 0) {
      video_store_codes(screen_memory, offset, run, count, attribute);
      offset = (uint16_t)(offset + count * 2);
      if (cells >= 0) room -= count;
      p += count;
      continue;
    }
    if (*p == '\0' || *p == '\n') return;
    if (p[0] == MARKUP_TOGGLE && p[1] == MARKUP_TOGGLE) {
      highlighted = !highlighted;
      attribute = (uint8_t)(highlighted ? highlight_attribute : current_attribute);
      p += 2;
      continue;
    }
    uint16_t entry;
    int width;
    int length = *p == TEXT_CLUSTER_ESCAPE ? text_cluster(p + 1, &entry, &width) : 0;
    if (length > 0) {
      for (int half = 0; half < width && room != 0; ++half) {
        screen_memory[offset] = EXTRA_CELL_CODE;
        screen_memory[(uint16_t)(offset + 1)] = attribute;
        if (cell_extras_used) cell_extras(screen_memory)[offset >> 1] = half == 0 ? entry : EXTRA_WIDE_RIGHT;
        offset = (uint16_t)(offset + 2);
        if (cells >= 0) --room;
      }
      p += 1 + length;
      continue;
    }
    // A lone backslash, or an escape that starts no cluster: a code.
    video_store_codes(screen_memory, offset, p, 1, attribute);
    offset = (uint16_t)(offset + 2);
    if (cells >= 0) --room;
    ++p;
  }
}

}  // namespace

// Stores the text from (column, row); each pair of backslashes switches
// between current_attribute and highlight_attribute. Stops at newline or NUL.
void write_markup(int16_t column, int16_t row, const char* text) { write_cells(column, row, text, -1); }

// As write_markup, but stops at the right edge of the screen; a start
// beyond it writes nothing.
void write_markup_cut(int16_t column, int16_t row, const char* text) {
  int32_t room = (int32_t)screen_columns - column;
  if (room <= 0) return;
  write_cells(column, row, text, room);
}

// Writes min(width, screen_columns, BLANK_FIELD_MAX) blanks in
// current_attribute from (column, row); nothing for a width of 0 or less.
void blank_field(int16_t column, int16_t row, int16_t width) {
  if (width > screen_columns) width = screen_columns;
  if (width > BLANK_FIELD_MAX) width = BLANK_FIELD_MAX;
  if (width <= 0) return;
  char blanks[BLANK_FIELD_MAX + 1];
  for (int16_t i = 0; i < width; ++i) blanks[i] = ' ';
  blanks[width] = '\0';
  write_markup(column, row, blanks);
}

// Draws a bar: current_attribute becomes attribute (and stays so), the bar
// is blanked, and text starts one cell in from its left end, uncut.
void write_bar(int16_t column, int16_t row, int16_t width, const char* text, uint8_t attribute) {
  current_attribute = attribute;
  blank_field(column, row, width);
  write_markup((int16_t)(column + 1), row, text);
}

// Stores one character with its attribute.
void put_cell(int16_t column, int16_t row, uint8_t character, uint8_t attribute) {
  uint16_t offset = cell_offset(column, row);
  screen_memory[offset] = character;
  screen_memory[(uint16_t)(offset + 1)] = attribute;
  cell_extra_clear(screen_memory, offset);
}
