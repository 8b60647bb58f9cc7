// Any words as a WHEN: the parser either names a reading of the year or a
// topic, or gives one line of reason; nothing is read or written outside.
#include <cstdint>
#include <cstring>

#include "core/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The words: the input split at NUL bytes, as the shell hands them over.
  static char text[1024];
  if (size >= sizeof text) return 0;
  std::memcpy(text, data, size);
  text[size] = '\0';
  const char* words[64];
  int count = 0;
  for (size_t at = 0; at <= size && count < 64;) {
    words[count++] = text + at;
    at += std::strlen(text + at) + 1;
  }
  When when;
  char error[WHEN_ERROR_SIZE];
  std::memset(error, 'x', sizeof error);
  if (parse_when(words, count, &when, error, (int)sizeof error) != 0) {
    if (!std::memchr(error, 0, sizeof error) || error[0] == '\0' || std::strchr(error, '\n')) __builtin_trap();
    return 0;
  }
  if (when.kind == WHEN_TOPIC) {
    size_t name = strnlen(when.set_name, sizeof when.set_name);
    if (name > (size_t)SET_NAME_MAX) __builtin_trap();
    return 0;
  }
  // Every date names one of the year's 732 readings, whatever the day.
  const DosDateTime nows[] = {{2026, 1, 1, 0, 0, 0}, {2025, 12, 31, 23, 59, 59}, {2024, 2, 29, 14, 0, 0},
                              {2024, 3, 1, 13, 59, 0}, {2100, 3, 1, 9, 0, 0}};
  for (const DosDateTime& now : nows) {
    TopicNumber reading = when_reading(when, now);
    TopicNumber offset = reading - 27600;
    TopicNumber month_offset = offset % 200;
    if (reading < 27601 || reading > 29966 || month_offset == 0 || (month_offset > 15 && month_offset < 51) ||
        (month_offset > 66 && month_offset < 101) || (month_offset > 115 && month_offset < 151) ||
        month_offset > 166)
      __builtin_trap();
  }
  return 0;
}
