// Any text at any position: the writers stay inside the video segment.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // What the writers read besides their arguments; the cells they leave
  // behind change nothing they do.
  current_attribute = colour_table[TEXT];
  highlight_attribute = colour_table[HIGH];
  int16_t column, row, width;
  std::memcpy(&column, data, 2);
  std::memcpy(&row, data + 2, 2);
  std::memcpy(&width, data + 4, 2);
  char text[512];
  size_t length = size - 6 < sizeof text - 1 ? size - 6 : sizeof text - 1;
  std::memcpy(text, data + 6, length);
  text[length] = 0;
  write_markup(column, row, text);
  blank_field(column, row, width);
  write_bar(column, row, width, text, 0x70);
  put_cell(column, row, (uint8_t)(length & 0xFF), 0x1E);
  return 0;
}
