// Shared set-up of the fuzz targets: one offscreen machine for the whole
// run, the tools' own, made before the first input, whose messages are
// answered at once. An input reaches the readers as a file in memory, so a
// run costs no file system and no reset beyond the state the target itself
// changes.
#pragma once
#include "core/core.h"
#include "input/input.h"
#include "offscreen_machine.h"
#include "platform/backend.h"
#include "screen/screen.h"

// The path under which an input is a file.
constexpr char FUZZ_FILE[] = "fuzz-input";

// Makes the machine; called from LLVMFuzzerInitialize.
inline void fuzz_make_machine() {
  offscreen_machine();
  current_attribute = colour_table[TEXT];
  highlight_attribute = colour_table[HIGH];
}

// Puts the bytes in memory as the file FUZZ_FILE and returns its path.
inline const char* fuzz_file(const uint8_t* data, size_t size) {
  if (text_memory_file(FUZZ_FILE, data, size) != 0) __builtin_trap();
  return FUZZ_FILE;
}
