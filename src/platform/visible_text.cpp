// Messages that cannot act on a terminal: see visible_text.h.
#include "platform/visible_text.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr uint8_t ESCAPE = 0x1B;
constexpr uint8_t DELETE = 0x7F;
constexpr uint32_t C1_FIRST = 0x80, C1_LAST = 0x9F;
constexpr size_t CHUNK_SIZE = 1024;
constexpr size_t MESSAGE_SIZE = 1024;

struct Range {
  uint32_t first, last;
};

// The characters of the Unicode categories Cf (format: the bidirectional
// controls, the zero-width ones, the tags), Zl and Zp, which change how
// the text around them shows or show as nothing at all.
constexpr Range HIDDEN[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

const char HEX[] = "0123456789abcdef";

// Writes the escape of one byte that is shown as a number: "\x9b".
int byte_escape(uint8_t byte, char* out) {
  out[0] = '\\';
  out[1] = 'x';
  out[2] = HEX[byte >> 4];
  out[3] = HEX[byte & 0xF];
  return 4;
}

// Writes the escape of a character: "\e", "\t", "\x9b" for a control (C1
// ones by their value), "U+202E" for a formatting character.
int escape(uint32_t code_point, char* out) {
  switch (code_point) {
    case ESCAPE: return (out[0] = '\\', out[1] = 'e', 2);
    case '\t': return (out[0] = '\\', out[1] = 't', 2);
    case '\n': return (out[0] = '\\', out[1] = 'n', 2);
    case '\r': return (out[0] = '\\', out[1] = 'r', 2);
    default: break;
  }
  if (code_point < 0x20 || code_point == DELETE || (code_point >= C1_FIRST && code_point <= C1_LAST))
    return byte_escape((uint8_t)code_point, out);
  return std::snprintf(out, VISIBLE_ESCAPE_MAX, "U+%04X", (unsigned)code_point);
}

// Takes the character at text[at] and writes what stands for it into out
// (at least VISIBLE_ESCAPE_MAX bytes). Returns the bytes taken; *written
// gets the bytes written.
size_t visible_character(const unsigned char* text, size_t length, size_t at, int keep_newlines, char* out,
                         int* written) {
  uint8_t byte = text[at];
  if (byte >= 0x20 && byte < DELETE) {
    out[0] = (char)byte;
    *written = 1;
    return 1;
  }
  if (byte == '\n' && keep_newlines) {
    out[0] = '\n';
    *written = 1;
    return 1;
  }
  if (byte < 0x80) {
    *written = escape(byte, out);
    return 1;
  }
  uint32_t code_point;
  size_t rest = length - at;
  int step = utf8_sequence(text + at, rest > 4 ? 4 : (int)rest, &code_point);
  if (step == 0) {  // no UTF-8: the byte is shown by its value
    *written = byte_escape(byte, out);
    return 1;
  }
  if (visible_hidden_code_point(code_point)) {
    *written = escape(code_point, out);
  } else {
    std::memcpy(out, text + at, (size_t)step);
    *written = step;
  }
  return (size_t)step;
}

}  // namespace

int visible_hidden_code_point(uint32_t code_point) {
  if (code_point < 0x20 || code_point == DELETE || (code_point >= C1_FIRST && code_point <= C1_LAST)) return 1;
  for (const Range& range : HIDDEN)
    if (code_point >= range.first && code_point <= range.last) return 1;
  return 0;
}

size_t visible_text(const char* text, size_t length, char* out, size_t capacity, int keep_newlines) {
  if (capacity == 0) return 0;
  const auto* bytes = (const unsigned char*)text;
  size_t stored = 0;
  for (size_t at = 0; at < length;) {
    char piece[VISIBLE_ESCAPE_MAX];
    int written;
    size_t taken = visible_character(bytes, length, at, keep_newlines, piece, &written);
    if (stored + (size_t)written >= capacity) break;
    std::memcpy(out + stored, piece, (size_t)written);
    stored += (size_t)written;
    at += taken;
  }
  out[stored] = '\0';
  return stored;
}

int visible_write(FILE* stream, const char* text, size_t length, int keep_newlines) {
  const auto* bytes = (const unsigned char*)text;
  char chunk[CHUNK_SIZE];
  size_t used = 0;
  int failed = 0;
  for (size_t at = 0; at < length;) {
    int written;
    at += visible_character(bytes, length, at, keep_newlines, chunk + used, &written);
    used += (size_t)written;
    if (used + VISIBLE_ESCAPE_MAX > sizeof chunk) {
      failed |= std::fwrite(chunk, 1, used, stream) != used;
      used = 0;
    }
  }
  if (used > 0) failed |= std::fwrite(chunk, 1, used, stream) != used;
  return failed ? -1 : 0;
}

int message_line(FILE* stream, const char* text) {
  int result = visible_write(stream, text, std::strlen(text), 0);
  if (std::fputc('\n', stream) == EOF) result = -1;
  return result;
}

int message_printf(FILE* stream, const char* format, ...) {
  char fixed[MESSAGE_SIZE];
  char* text = fixed;
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(fixed, sizeof fixed, format, arguments);
  va_end(arguments);
  if (length < 0) return -1;
  // A long message (a list of missing readings) is formatted again whole;
  // without the memory for it, its start still goes out.
  if ((size_t)length >= sizeof fixed) {
    char* large = static_cast<char*>(std::malloc((size_t)length + 1));
    if (large != nullptr) {
      va_start(arguments, format);
      std::vsnprintf(large, (size_t)length + 1, format, arguments);
      va_end(arguments);
      text = large;
    } else {
      length = (int)sizeof fixed - 1;
    }
  }
  bool own_newline = length > 0 && text[length - 1] == '\n';
  int result = visible_write(stream, text, (size_t)length - own_newline, 0);
  if (own_newline && std::fputc('\n', stream) == EOF) result = -1;
  if (text != fixed) std::free(text);
  return result;
}
