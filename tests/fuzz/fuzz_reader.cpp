// Any bytes as a topic file, any wanted number, any buffer size down to 4096:
// the reader must never write outside its buffer or its line table.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"

// One block of the largest size for the whole run. Each input's buffer is
// its last buffer_size bytes, so a write past the buffer's end leaves the
// block, and the bytes before the buffer are poisoned.
static char* block;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  block = (char*)std::malloc(TOPIC_BUFFER_MAX);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  TopicNumber wanted;
  std::memcpy(&wanted, data, 4);
  uint16_t room;
  std::memcpy(&room, data + 4, 2);
  uint16_t buffer_size = (uint16_t)(TOPIC_BUFFER_STEP + room % (TOPIC_BUFFER_MAX - TOPIC_BUFFER_STEP + 1));
  size_t before = TOPIC_BUFFER_MAX - buffer_size;
  char* buffer = block + before;
  ASAN_POISON_MEMORY_REGION(block, before);
  topic_text.text_buffer = buffer;
  topic_text.buffer_size = buffer_size;
  topic_text.last_line = -1;
  uint16_t result = read_topic(fuzz_file(data + 6, size - 6), wanted);
  if (result == TOPIC_LOADED) {
    if (topic_text.last_line >= (int16_t)LINE_TABLE_SIZE) __builtin_trap();
    for (int16_t i = 0; i <= topic_text.last_line; ++i) {
      const char* line = topic_text.lines[i];
      if (line < buffer || line >= buffer + buffer_size) __builtin_trap();
      if (i > 0 && line <= topic_text.lines[i - 1]) __builtin_trap();
      // Every line ends inside the buffer, at a newline or a NUL.
      const char* end = line;
      while (end < buffer + buffer_size && *end != '\n' && *end != 0) ++end;
      if (end == buffer + buffer_size) __builtin_trap();
    }
  } else if (result == TOPIC_NOT_FOUND) {
    if (topic_text.last_line != -1) __builtin_trap();  // the topic before stays
  } else {
    __builtin_trap();  // the file in memory always opens
  }
  ASAN_UNPOISON_MEMORY_REGION(block, before);
  topic_text.text_buffer = nullptr;
  return 0;
}
