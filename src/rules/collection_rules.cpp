// The collection's rules: the date rule and its inverse, the directory
// group and topic file of a number, the numbers of header and redirection
// lines, and the readings' names.
#include "rules/collection_rules.h"

const int16_t days_in_month[READING_MONTHS] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

constexpr TopicNumber FIRST_READING_BASE = 27600;  // the year's readings start here
constexpr TopicNumber MONTH_STEP = 200;
constexpr TopicNumber EVENING_STEP = 100;
constexpr int16_t FIRST_HALF_DAYS = 15;
constexpr TopicNumber SECOND_HALF_SKIP = 35;  // days 16-31 open the next block of 50
constexpr int16_t EVENING_FROM_HOUR = 14;
constexpr uint32_t NUMBER_OVERFLOW = 4294967295u;
constexpr int DECIMAL_DIGITS_MAX = 10;  // of a 32-bit number

constexpr const char REDIRECT_WORD[] = "next";
constexpr int REDIRECT_WORD_AT = 1;    // line 0 from its second character
constexpr int REDIRECT_NUMBER_AT = 6;  // the number from its seventh

const char* const MONTH_NAMES[READING_MONTHS] = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};
const char* const HALF_NAMES[2] = {"Morning", "Evening"};

// Returns true for the white space a number may be preceded by: tab,
// newline, vertical tab, form feed, carriage return and space.
bool is_number_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes value's decimal digits, most significant first, with no NUL.
// Returns their count.
int decimal_digits(uint32_t value, char* out) {
  char reversed[DECIMAL_DIGITS_MAX];
  int count = 0;
  do {
    reversed[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// Appends text to out at *at while it fits capacity with its NUL. Returns
// false when it does not.
bool append(char* out, size_t capacity, size_t* at, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*at + 1 >= capacity) return false;
    out[(*at)++] = *text;
  }
  out[*at] = '\0';
  return true;
}

}  // namespace

TopicNumber topic_for_date(int16_t month, int16_t day, int16_t evening) {
  TopicNumber topic = FIRST_READING_BASE;
  topic += MONTH_STEP * (TopicNumber)(month - 1);
  if (evening) topic += EVENING_STEP;
  topic += (TopicNumber)day;
  if (day > FIRST_HALF_DAYS) topic += SECOND_HALF_SKIP;
  return topic;
}

int16_t half_of_day(int16_t hour) { return hour >= EVENING_FROM_HOUR ? 1 : 0; }

int date_of_topic(TopicNumber topic, int16_t* month, int16_t* day, int16_t* evening) {
  for (int16_t m = 1; m <= READING_MONTHS; ++m)
    for (int16_t e = 0; e <= 1; ++e) {
      int64_t d = (int64_t)topic - (int64_t)topic_for_date(m, 1, e) + 1;
      if (d > FIRST_HALF_DAYS) d -= SECOND_HALF_SKIP;
      if (d < 1 || d > days_in_month[m - 1]) continue;
      if (topic_for_date(m, (int16_t)d, e) != topic) continue;
      *month = m;
      *day = (int16_t)d;
      *evening = e;
      return 1;
    }
  return 0;
}

const char* month_name(int16_t month) { return MONTH_NAMES[month - 1]; }

const char* half_name(int16_t evening) { return HALF_NAMES[evening ? 1 : 0]; }

int reading_name_text(int16_t month, int16_t day, int16_t evening, char* out, size_t capacity) {
  if (capacity == 0) return -1;
  char digits[DECIMAL_DIGITS_MAX + 1];
  digits[decimal_digits((uint32_t)day, digits)] = '\0';
  size_t at = 0;
  out[0] = '\0';
  if (!append(out, capacity, &at, digits) || !append(out, capacity, &at, " ") ||
      !append(out, capacity, &at, month_name(month)) || !append(out, capacity, &at, ", ") ||
      !append(out, capacity, &at, half_name(evening))) {
    out[0] = '\0';
    return -1;
  }
  return (int)at;
}

TopicNumber topic_group(TopicNumber topic) { return topic / GROUP_SPAN * GROUP_STEP; }

TopicNumber topic_block(TopicNumber topic) { return topic / BLOCK_SPAN * BLOCK_SPAN; }

int group_name(TopicNumber group, char out[GROUP_NAME_SIZE]) {
  char digits[DECIMAL_DIGITS_MAX];
  int count = decimal_digits(group, digits);
  if (count > GROUP_DIGITS_MAX) count = GROUP_DIGITS_MAX;
  int at = 0;
  // Groups 0, 3, 6 and 9 stand behind a zero; from 12 on the digits alone.
  if (count == 1) out[at++] = '0';
  for (int i = 0; i < count; ++i) out[at++] = digits[i];
  out[at] = '\0';
  return at;
}

int block_file_name(TopicNumber block, char out[BLOCK_FILE_NAME_SIZE]) {
  char digits[DECIMAL_DIGITS_MAX];
  int count = decimal_digits(block, digits);
  int at = 0;
  out[at++] = 'T';
  for (int i = count; i < BLOCK_DIGITS; ++i) out[at++] = '0';
  for (int i = 0; i < count && i < BLOCK_DIGITS; ++i) out[at++] = digits[i];
  out[at] = '\0';
  return at;
}

int topic_file_path(const char* directory, TopicNumber topic, char* out, size_t capacity) {
  char group[GROUP_NAME_SIZE];
  char file[BLOCK_FILE_NAME_SIZE];
  group_name(topic_group(topic), group);
  block_file_name(topic_block(topic), file);
  size_t at = 0;
  if (capacity > 0) out[0] = '\0';
  if (capacity == 0 || !append(out, capacity, &at, directory) || !append(out, capacity, &at, group) ||
      !append(out, capacity, &at, "\\") || !append(out, capacity, &at, file)) {
    if (capacity > 0) out[0] = '\0';
    return -1;
  }
  return (int)at;
}

uint32_t parse_topic_number(const char* text, int* digits) {
  auto* p = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  uint32_t value = 0;
  bool overflow = false;
  while (is_number_space(*p)) ++p;
  if (*p != '-') {
    if (*p == '+') ++p;
    for (; *p >= '0' && *p <= '9'; ++p, ++count) {
      uint32_t digit = *p - '0';
      if (value > (NUMBER_OVERFLOW - digit) / 10) overflow = true;
      if (!overflow) value = value * 10 + digit;
    }
  }
  if (digits) *digits = count;
  return overflow ? NUMBER_OVERFLOW : value;
}

int redirect_target(const char* line, TopicNumber* target) {
  if (line[0] == '\n' || line[0] == '\0') return 0;
  for (int i = 0; REDIRECT_WORD[i] != '\0'; ++i)
    if (line[REDIRECT_WORD_AT + i] != REDIRECT_WORD[i]) return 0;
  // The number is read from the line alone: a line that ends early names
  // topic 0 and never reaches into the text behind it.
  char number[TOPIC_READ_MAX + 1];
  int length = 0;
  for (int i = REDIRECT_WORD_AT + 4; line[i] != '\n' && line[i] != '\0'; ++i) {
    if (i >= REDIRECT_NUMBER_AT && length < TOPIC_READ_MAX) number[length++] = line[i];
  }
  number[length] = '\0';
  *target = parse_topic_number(number);
  return 1;
}
