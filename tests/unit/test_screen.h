// The screen as start-up leaves it, for tests that draw: a fresh headless
// colour machine of the given size, its geometry taken, the default colours.
#pragma once
#include <cstring>
#include <string>

#include "fresh_machine.h"
#include "screen/screen.h"

inline void take_test_screen(int16_t columns = 80, int16_t rows = 25) { fresh_machine(columns, rows); }

// Cell bytes of an 80-column colour screen, read without the writers' own
// addressing.
inline uint8_t char_at(int column, int row) { return video_colour[(row * 80 + column) * 2]; }
inline uint8_t attr_at(int column, int row) { return video_colour[(row * 80 + column) * 2 + 1]; }
inline std::string chars(int column, int row, int width) {
  std::string s;
  for (int i = 0; i < width; ++i) s += (char)char_at(column + i, row);
  return s;
}
