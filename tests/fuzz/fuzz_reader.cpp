// Any bytes as a topic file, any wanted number, any buffer size down to 4096:
// the reader must never write outside its buffer or its line table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  TopicNumber wanted;
  std::memcpy(&wanted, data, 4);
  wanted %= 64;  // small numbers meet the headers the fuzzer writes
  uint16_t room;
  std::memcpy(&room, data + 4, 2);
  uint16_t buffer_size = (uint16_t)(TOPIC_BUFFER_STEP + room % (TOPIC_BUFFER_MAX - TOPIC_BUFFER_STEP + 1));
  fuzz_reset_screen();
  const char* path = fuzz_write_file("topic", data + 6, size - 6);
  // An exact-size block, so any write past its end is caught.
  char* buffer = (char*)std::malloc(buffer_size);
  topic_text.text_buffer = buffer;
  topic_text.buffer_size = buffer_size;
  topic_text.last_line = -1;
  uint16_t result = read_topic(path, wanted);
  if (result == TOPIC_LOADED) {
    if (topic_text.last_line >= (int16_t)LINE_TABLE_SIZE) __builtin_trap();
    for (int16_t i = 0; i <= topic_text.last_line; ++i) {
      const char* line = topic_text.lines[i];
      if (line < buffer || line >= buffer + buffer_size) __builtin_trap();
      // Every line ends inside the buffer, at a newline or a NUL.
      const char* end = line;
      while (end < buffer + buffer_size && *end != '\n' && *end != 0) ++end;
      if (end == buffer + buffer_size) __builtin_trap();
    }
  } else if (result != TOPIC_NOT_FOUND && result != TOPIC_FILE_MISSING) {
    __builtin_trap();
  }
  std::free(buffer);
  topic_text.text_buffer = nullptr;
  return 0;
}
