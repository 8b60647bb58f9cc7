// The screen as start-up leaves it, for tests that draw: a headless colour
// screen of the given size, its geometry taken, the default colours.
#pragma once
#include <cstring>

#include "platform/platform.h"
#include "screen/screen.h"

inline void take_test_screen(int16_t columns = 80, int16_t rows = 25) {
  headless_reset(columns, rows);
  screen_memory = video_segment(COLOUR_SEGMENT);
  screen_columns = columns;
  screen_rows = rows;
  status_row = (int16_t)(rows - 1);
  std::memcpy(colour_table, default_colour_table, sizeof colour_table);
}
