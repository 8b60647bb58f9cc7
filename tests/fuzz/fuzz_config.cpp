// Any bytes as a configuration file: every topic set must stay within its
// fields and the limit of ten sets.
#include <cstdint>
#include <cstring>

#include "config/config.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The rooms whose settings the file changes start afresh.
  screen_reset();
  unified_input_reset();
  saver_reset();
  reset_topic_sets();
  configuration_reset();

  read_configuration(fuzz_file(data, size));
  complete_set_directories();
  if (topic_set_count < 1 || topic_set_count > MAX_TOPIC_SETS) __builtin_trap();
  for (int i = 0; i < topic_set_count; ++i) {
    if (!std::memchr(topic_sets[i].name, 0, SET_NAME_MAX + 1)) __builtin_trap();
    if (!std::memchr(topic_sets[i].directory, 0, SET_DIRECTORY_SIZE)) __builtin_trap();
  }
  if (!std::memchr(bible_dir, 0, BIBLE_DIR_SIZE)) __builtin_trap();
  if (vertical_sensitivity <= 0) __builtin_trap();
  if (saver_timeout == 0) __builtin_trap();  // the countdown would start the saver at once
  for (int i = 0; i < COLOUR_SLOT_COUNT; ++i)
    if (colour_table[i] & 0xFF80) __builtin_trap();  // never blink, nothing above the byte
  // The completed path of every set fits the topic path.
  for (int i = 0; i < topic_set_count; ++i) {
    current_set_index = i;
    make_set_current();
    build_topic_path(4294967295u);
    if (!std::memchr(topic_path, 0, TOPIC_PATH_SIZE)) __builtin_trap();
  }
  return 0;
}
