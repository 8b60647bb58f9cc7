// The status row's items of the topic text: the set name with the topic
// number, the percentage, the message field, and the five-character number
// field that several screens share.
#include "input/input.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "text.h"

namespace {

constexpr int SET_TOPIC_TEXT_SIZE = 18;  // markup, 6-character name, ": ", field, markup
constexpr int PERCENT_TEXT_SIZE = 24;
constexpr char FILL_BLANKS[] = "     ";
constexpr char FILL_ZEROS[] = "00000";

// Writes the signed value in decimal into dest (room for 12 bytes).
void write_signed(char* dest, int32_t value) {
  if (value < 0) *dest++ = '-';
  text_decimal(dest, value < 0 ? 0u - (uint32_t)value : (uint32_t)value);
}

}  // namespace

// Writes value right-aligned into a five-character field of blanks
// (fill_blanks nonzero) or zeros, then a NUL. A value of six or more digits
// shows its first five only. Returns dest.
char* format_number_field(char* dest, uint32_t value, int16_t width, int16_t fill_blanks) {
  if (width < 0) width = 0;
  if (width > NUMBER_FIELD) width = NUMBER_FIELD;  // the pattern holds five
  const char* fill = fill_blanks ? FILL_BLANKS : FILL_ZEROS;
  for (int16_t i = 0; i < width; ++i) dest[i] = fill[i];

  int offset = value > 9999 ? 0 : value > 999 ? 1 : value > 99 ? 2 : value > 9 ? 3 : 4;
  char digits[DECIMAL_SIZE_MAX];
  int count = text_decimal(digits, value);
  // Most significant first; digits beyond the field are not written.
  int at = offset;
  for (int i = 0; i < count && at < NUMBER_FIELD; ++i) dest[at++] = digits[i];
  dest[at] = '\0';
  dest[width] = '\0';
  return dest;
}

// Draws "name: number" in the highlight attribute at column 67 of the
// status row.
void draw_set_and_topic() {
  char text[SET_TOPIC_TEXT_SIZE];
  char field[NUMBER_FIELD + 1];
  int at = 0;
  text[0] = '\0';
  text_append(text, SET_TOPIC_TEXT_SIZE, &at, "\\\\");
  text_append(text, SET_TOPIC_TEXT_SIZE, &at, current_set->name, SET_NAME_MAX);
  text_append(text, SET_TOPIC_TEXT_SIZE, &at, ": ");
  text_append(text, SET_TOPIC_TEXT_SIZE, &at, format_number_field(field, current_topic, NUMBER_FIELD, 1));
  text_append(text, SET_TOPIC_TEXT_SIZE, &at, "\\\\");
  write_markup(SET_TOPIC_COLUMN, status_row, text);
}

// Draws how far into the topic the line last_shown lies, as a percentage in
// the highlight attribute followed by one normal blank, at column 61.
void draw_percentage(int16_t last_shown) {
  uint16_t divisor = (uint16_t)topic_text.last_line;
  if (divisor == 0) divisor = 1;
  int32_t value = (int32_t)last_shown * 100 / (int32_t)divisor;
  if (value == 0) value = 100;

  char number[12];
  write_signed(number, value);
  char text[PERCENT_TEXT_SIZE];
  int at = 0;
  text[0] = '\0';
  text_append(text, PERCENT_TEXT_SIZE, &at, "\\\\");
  text_append(text, PERCENT_TEXT_SIZE, &at, number);
  text_append(text, PERCENT_TEXT_SIZE, &at, "%\\\\ ");
  write_markup(PERCENT_COLUMN, status_row, text);
}

// Shows the text (its first 56 characters) on an ERRM bar in the message
// field, waits for one input, then blanks the field in TEXT.
void (*message_hook)(const char* text);

void show_message(const char* text) {
  if (message_hook != nullptr) {
    message_hook(text);
    return;
  }
  char cut[MESSAGE_MAX + 1];
  int at = 0;
  cut[0] = '\0';
  text_append(cut, MESSAGE_MAX + 1, &at, text, MESSAGE_MAX);
  write_bar(MESSAGE_COLUMN, status_row, MESSAGE_FIELD, cut, slot_attribute(ERRM));
  wait_input();
  current_attribute = slot_attribute(TEXT);
  blank_field(MESSAGE_COLUMN, status_row, MESSAGE_FIELD);
}
