// Shared set-up of the fuzz targets: one headless machine of 80 x 25 for
// the whole run, made before the first input, whose messages are answered
// at once. An input reaches the readers as a file in memory, so a run costs
// no file system and no reset beyond the state the target itself changes.
#pragma once
#include "core/core.h"
#include "fresh_machine.h"
#include "input/input.h"
#include "screen/screen.h"

// The path under which an input is a file.
constexpr char FUZZ_FILE[] = "fuzz-input";

inline void fuzz_answer_message() { headless_push_key(KEY_ENTER); }

// Makes the machine; called from LLVMFuzzerInitialize.
inline void fuzz_make_machine() {
  fresh_machine(80, 25);
  headless_starved_hook = fuzz_answer_message;
  headless_set_starved_idles(0);
  current_attribute = colour_table[TEXT];
  highlight_attribute = colour_table[HIGH];
}

// Puts the bytes in memory as the file FUZZ_FILE and returns its path.
inline const char* fuzz_file(const uint8_t* data, size_t size) {
  if (text_memory_file(FUZZ_FILE, data, size) != 0) __builtin_trap();
  return FUZZ_FILE;
}
