// The topic file reader: finds one topic in a topic file and loads its body
// lines into the one topic buffer, in a single sequential pass and without
// allocating.
#include <cstring>

#include "platform/platform.h"
#include "platform/unicode.h"
#include "topic/topic.h"

TopicText topic_text;

// No topic loaded. The buffer stays: start-up takes it and shutdown gives it
// back.
void reader_reset() {
  for (char*& line : topic_text.lines) line = nullptr;
  topic_text.last_line = -1;
}

namespace {

constexpr char BUFFER_FULL_MESSAGE[] = "Buffer is full, can't read complete topic!";
// A read of up to TOPIC_READ_MAX characters and its NUL.
constexpr int READ_SIZE = TOPIC_READ_MAX + 1;

// Returns true when a line read from a topic file continues a body: it
// starts with a space or is empty (starts with its newline).
bool is_body_line(const char* line) { return line[0] == ' ' || line[0] == '\n'; }

}  // namespace

// Turns a line saved as UTF-8 into code page 437 in place, when the line is
// well-formed UTF-8 and holds at least one multi-byte character; characters
// without a code page 437 glyph become '?'. Any other line is taken to be
// code page 437 already and left alone. Returns the line's new length; the
// text shrinks, so it is NUL-terminated again at that length. *lacking,
// when given, receives the number of characters that became '?'.
int utf8_to_cp437(char* line, int length, int* lacking) {
  if (lacking != nullptr) *lacking = 0;
  auto* text = reinterpret_cast<unsigned char*>(line);
  bool multi_byte = false;
  uint32_t code_point;
  for (int i = 0; i < length;) {
    if (text[i] < 0x80) {
      ++i;
      continue;
    }
    int step = utf8_sequence(text + i, length - i, &code_point);
    if (step == 0) return length;
    multi_byte = true;
    i += step;
  }
  if (!multi_byte) return length;

  int out = 0;
  for (int i = 0; i < length;) {
    if (text[i] < 0x80) {
      text[out++] = text[i++];
      continue;
    }
    i += utf8_sequence(text + i, length - i, &code_point);
    int code = cp437_from_unicode(code_point);
    if (code < 0 && lacking != nullptr) ++*lacking;
    text[out++] = code < 0 ? '?' : static_cast<unsigned char>(code);
  }
  text[out] = '\0';
  return out;
}

namespace {

// Returns the length of the UTF-8 character at text[i] (ASCII: 1) and
// stores it; 0 at the end.
inline int next_character(const unsigned char* text, int length, int i, uint32_t* code_point) {
  if (i >= length) return 0;
  *code_point = text[i];
  return text[i] < 0x80 ? 1 : utf8_next(text + i, length - i, code_point);
}

}  // namespace

int topic_line_form(char* line, int length, int capacity) {
  auto* text = reinterpret_cast<unsigned char*>(line);
  if (text_is_ascii(line, length)) return length;  // most lines: nothing to do

  // Every cluster but those of plain ASCII goes behind an escape; a
  // character that must not reach the terminal is a stand-in. Escapes make
  // the line longer, so the form is built aside as the line is read (each
  // character once) and cut, a cluster whole, at the room there is (its
  // newline kept); the line itself changes only once it is known to be
  // UTF-8 with a character beyond code page 437.
  char form[TOPIC_FORM_MAX];
  bool newline = text[length - 1] == '\n';
  int text_end = newline ? length - 1 : length;
  int room = capacity - 1 - (newline ? 1 : 0);
  if (room > (int)sizeof form) room = (int)sizeof form;
  int out = 0;
  bool multi_byte = false, beyond = false, full = false;
  uint32_t code_point = 0;
  int step = next_character(text, text_end, 0, &code_point);
  for (int i = 0; i < text_end;) {
    if (step == 0) return length;  // not UTF-8: code page 437 as it stands
    if (step > 1) {
      multi_byte = true;
      beyond = beyond || cp437_from_unicode(code_point) < 0;
    }
    // The marks of the character; the blank that makes a line a body line
    // stays a plain code.
    int end = i + step;
    uint32_t next_point = 0;
    int next_step = next_character(text, text_end, end, &next_point);
    while (i > 0 && next_step > 1 && unicode_class(next_point) == UNICODE_COMBINING) {
      multi_byte = true;
      beyond = beyond || cp437_from_unicode(next_point) < 0;
      end += next_step;
      next_step = next_character(text, text_end, end, &next_point);
    }
    if (step == 1 && end == i + 1) {
      full = full || out + 1 > room;
      if (!full) form[out++] = line[i];  // ASCII, a code of its own
    } else if (unicode_class(code_point) == UNICODE_HIDDEN) {
      full = full || out + 1 > room;
      if (!full) form[out++] = EXTRA_CELL_CODE;
      if (end != i + step) {  // its marks come as clusters of their own
        end = i + step;
        next_step = next_character(text, text_end, end, &next_point);
      }
    } else {
      full = full || out + 1 + (end - i) > room;
      if (!full) {
        form[out++] = TEXT_CLUSTER_ESCAPE;
        // Most clusters are one character of two or three bytes: copied
        // as such, without a call.
        form[out] = line[i];
        form[out + 1] = line[i + 1];
        if (end - i == 3) form[out + 2] = line[i + 2];
        if (end - i > 3) std::memcpy(form + out, line + i, (size_t)(end - i));
        out += end - i;
      }
    }
    i = end;
    code_point = next_point;
    step = next_step;
  }
  if (!multi_byte) return length;
  if (!beyond) return utf8_to_cp437(line, length);
  if (newline) form[out++] = '\n';
  std::memcpy(line, form, (size_t)out);
  line[out] = '\0';
  return out;
}

// Loads topic `wanted` from the topic file at path into topic_text. Returns
// TOPIC_LOADED when its header line was found (the body may be empty, or cut
// short by a full buffer or a full line table, after the buffer-full
// message), TOPIC_FILE_MISSING when the file cannot be opened and
// TOPIC_NOT_FOUND when no header line carries the number; on those two the
// topic loaded before is left as it was.
uint16_t read_topic(const char* path, TopicNumber wanted) {
  TextFile* file = text_open(path);
  if (!file) return TOPIC_FILE_MISSING;

  // Header search reads into a line of its own, so the loaded topic stays
  // whole until the wanted header turns up.
  char line[READ_SIZE];
  for (;;) {
    // Other topics' bodies: never a header, passed over unread.
    if (text_read_line_skipping(file, ' ', line, READ_SIZE) == 0) {
      text_close(file);
      return TOPIC_NOT_FOUND;
    }
    if (parse_topic_number(line) == wanted) break;
  }

  // Body lines are read straight into their place in the buffer.
  char* write = topic_text.text_buffer;
  uint32_t room = topic_text.buffer_size;
  int16_t count = 0;
  for (;;) {
    // Never let a read pass the end of the buffer: with less than a whole
    // read's room left a long line is cut at the buffer's end, NUL included.
    int size = room < static_cast<uint32_t>(READ_SIZE) ? static_cast<int>(room) : READ_SIZE;
    if (size < 2) break;
    int length = text_read_line(file, write, size);
    if (length == 0 || !is_body_line(write)) break;
    if (count == LINE_TABLE_SIZE) {
      // One body line more than the line table holds: the topic is cut
      // here, as at a full buffer.
      write[0] = '\0';
      show_message(BUFFER_FULL_MESSAGE);
      break;
    }
    length = topic_line_form(write, length, static_cast<int>(room));
    topic_text.lines[count++] = write;
    room -= static_cast<uint32_t>(length);
    write += length;
    if (room <= BUFFER_RESERVE) {
      show_message(BUFFER_FULL_MESSAGE);
      break;
    }
  }
  topic_text.last_line = static_cast<int16_t>(count - 1);
  text_close(file);
  return TOPIC_LOADED;
}
