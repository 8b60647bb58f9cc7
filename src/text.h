// Small text helpers that the rooms, the platform and the tools share:
// decimal digits and bounded appends. Like types.h it sits below every
// room and includes nothing of the program's own.
#pragma once
#include <cstdint>

// Room for the digits of any 32-bit value and the NUL.
constexpr int DECIMAL_SIZE_MAX = 11;

// Writes the decimal digits of value, most significant first, and a NUL
// (DECIMAL_SIZE_MAX bytes at the most). Returns the number of digits.
inline int text_decimal(char* dest, uint32_t value) {
  char digits[DECIMAL_SIZE_MAX - 1];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) dest[i] = digits[count - 1 - i];
  dest[count] = '\0';
  return count;
}

// Appends at most max_chars characters of src to dest at *at, cutting what
// does not fit in capacity bytes with the NUL; dest stays NUL-terminated.
// For text that is shown: a cut text is still worth showing.
inline void text_append(char* dest, int capacity, int* at, const char* src, int max_chars = INT32_MAX) {
  for (int n = 0; *src != '\0' && n < max_chars && *at < capacity - 1; ++n) dest[(*at)++] = *src++;
  dest[*at] = '\0';
}

// Appends all length bytes of text, or nothing when they do not fit in
// capacity bytes with the NUL. Returns 1 when appended, else 0. For bytes
// that go to a terminal, where half an escape sequence would be worse than
// none.
inline int text_append_whole(char* dest, int capacity, int* at, const char* text, int length) {
  if (*at + length >= capacity) return 0;
  for (int i = 0; i < length; ++i) dest[*at + i] = text[i];
  *at += length;
  dest[*at] = '\0';
  return 1;
}
