// The text screen: geometry, colour slots, the markup writers that store
// straight into video memory, and the pop-up menu box.
#pragma once
#include <cstdint>

// ---- Colour slots -------------------------------------------------------

enum ColourSlot : uint8_t { TEXT, MENU, HIGH, TITL, HKEY, SCRB, CLCK, ERRM, INPU, INAC };
constexpr int COLOUR_SLOT_COUNT = 10;

// One attribute per slot, in the low byte. Defaults in screen_model.cpp.
extern uint16_t colour_table[COLOUR_SLOT_COUNT];
extern const uint16_t default_colour_table[COLOUR_SLOT_COUNT];

// Returns the attribute byte of a slot.
inline uint8_t slot_attribute(ColourSlot slot) { return (uint8_t)colour_table[slot]; }

// ---- Geometry and video memory -----------------------------------------

extern int16_t screen_columns;
extern int16_t screen_rows;
extern int16_t status_row;  // screen_rows - 1
extern uint8_t* screen_memory;  // first cell of the chosen segment

// The drawing attributes, attribute in the low byte.
extern uint16_t current_attribute;
extern uint16_t highlight_attribute;

// The screen model of a fresh start: the default colours, no screen taken
// yet (geometry 0, no video memory), both drawing attributes 0.
void screen_reset();
// Takes the screen's size from the console: screen_columns, screen_rows
// and status_row.
void take_screen_size();
// Takes the display's new size when it has one (a terminal window
// resized): the console and then the geometry. Returns nonzero when the
// size was taken; the screen is then blank and must be drawn anew.
int follow_screen_size();

// ---- Writers (0-based screen positions, no clipping) -------------------

constexpr int BLANK_FIELD_MAX = 81;

// Two of these in a row toggle the highlight.
constexpr char MARKUP_TOGGLE = '\\';

// Writes text from (column, row): a pair of backslashes toggles between
// current_attribute and highlight_attribute; the text ends at a newline or
// NUL.
void write_markup(int16_t column, int16_t row, const char* text);
// As write_markup, but cut at the right edge of the screen, for texts that
// may be wider than the screen (a topic's lines, the closing screen).
void write_markup_cut(int16_t column, int16_t row, const char* text);
// Writes min(width, screen_columns, BLANK_FIELD_MAX) blanks in
// current_attribute.
void blank_field(int16_t column, int16_t row, int16_t width);
// Sets current_attribute to attribute, blanks the bar and writes text one
// cell in from its left end.
void write_bar(int16_t column, int16_t row, int16_t width, const char* text, uint8_t attribute);
void put_cell(int16_t column, int16_t row, uint8_t character, uint8_t attribute);
// Returns the byte offset of (column, row) within the segment, wrapped to
// 16 bits.
uint16_t cell_offset(int16_t column, int16_t row);

// ---- Menu box ------------------------------------------------------------

struct MenuItem {
  const char* text;
  int16_t hotkey_position;  // 1-based index into text, 0 for none
  uint16_t enabled;
};

constexpr int BOX_SAVE_CELLS = 250;

// Shows the menu under its title with the first item's text at (column,
// row), 0-based. Returns the index of the item under the bar when it closed;
// escape_flag is nonzero when it was cancelled.
int16_t menu_box(MenuItem* items, const char* title, int16_t count, int16_t column, int16_t row,
                 int16_t selected, uint16_t hotkeys);
