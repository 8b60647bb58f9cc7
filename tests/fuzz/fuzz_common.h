// Shared set-up of the fuzz targets: a headless screen of 80 x 25 whose
// messages are answered at once.
#pragma once
#include "core/core.h"
#include "input/input.h"
#include "fresh_machine.h"
#include "screen/screen.h"

inline void fuzz_answer_message() { headless_push_key(KEY_ENTER); }

inline void fuzz_reset_screen() {
  fresh_machine(80, 25);
  headless_starved_hook = fuzz_answer_message;
  current_attribute = colour_table[TEXT];
  highlight_attribute = colour_table[HIGH];
}

// Writes data to a file of this process's own and returns its path.
const char* fuzz_write_file(const char* stem, const uint8_t* data, size_t size);
