// STUB: replaced by the owner of this file.
#include "screen/screen.h"
const uint16_t default_colour_table[COLOUR_SLOT_COUNT] = {0x17, 0x70, 0x1E, 0x03, 0x74, 0x20, 0x1E, 0x4F, 0x20, 0x78};
uint16_t colour_table[COLOUR_SLOT_COUNT] = {0x17, 0x70, 0x1E, 0x03, 0x74, 0x20, 0x1E, 0x4F, 0x20, 0x78};
int16_t screen_columns, screen_rows, status_row;
uint8_t* screen_memory;
uint16_t current_attribute, highlight_attribute;
void write_markup(int16_t, int16_t, const char*) {}
void blank_field(int16_t, int16_t, int16_t) {}
void write_bar(int16_t, int16_t, int16_t, const char*, uint8_t) {}
void put_cell(int16_t, int16_t, uint8_t, uint8_t) {}
uint16_t cell_offset(int16_t, int16_t) { return 0; }
