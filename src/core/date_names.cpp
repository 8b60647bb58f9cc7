// The names of the readings' days: the months and halves of day in
// English, and the dates in words that the command line and the
// collection's sources both read ("16 January", "jan 16", "03-16").
#include "core/core.h"

namespace {

constexpr int MONTH_ABBREVIATION = 3;
constexpr int16_t FEBRUARY = 2;
constexpr int32_t DIGITS_CEILING = 99999;  // no month, day or year comes near it
constexpr int YEAR_DIGITS = 4;


char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns nonzero when word is name in any case, or (length 3) its first
// three letters.
int names(const char* word, const char* name, int abbreviation) {
  int i = 0;
  for (; word[i] != '\0' && name[i] != '\0'; ++i)
    if (lower(word[i]) != lower(name[i])) return 0;
  return word[i] == '\0' && (name[i] == '\0' || (abbreviation && i == abbreviation));
}

// Returns the value of the digits from begin to end (all digits, at least
// one, leading zeros allowed), held at DIGITS_CEILING; else -1.
int32_t digits_value(const char* begin, const char* end) {
  if (begin == end) return -1;
  int32_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (!is_digit(*p)) return -1;
    value = value * 10 + (*p - '0');
    if (value > DIGITS_CEILING) value = DIGITS_CEILING;
  }
  return value;
}

int32_t word_value(const char* word) {
  const char* end = word;
  while (*end != '\0') ++end;
  return digits_value(word, end);
}

// Reads MM-DD or YYYY-MM-DD (the year of four digits). Returns false when
// the word has neither form.
bool numeric_date(const char* word, DateName* date) {
  const char* dash[3];
  int dashes = 0;
  const char* end = word;
  for (; *end != '\0'; ++end)
    if (*end == '-') {
      if (dashes == 2) return false;
      dash[dashes++] = end;
    }
  if (dashes == 0) return false;
  const char* first = word;
  date->year = -1;
  if (dashes == 2) {
    if (dash[0] - word != YEAR_DIGITS) return false;
    date->year = (int16_t)digits_value(word, dash[0]);
    first = dash[0] + 1;
  }
  int32_t month = digits_value(first, dash[dashes - 1]);
  int32_t day = digits_value(dash[dashes - 1] + 1, end);
  if (date->year == -1 && dashes == 2) return false;
  if (month < 0 || day < 0) return false;
  date->month = (int16_t)month;
  date->day = (int16_t)day;
  return true;
}

bool is_leap(int16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

int16_t month_of_name(const char* word) {
  for (int16_t m = 0; m < READING_MONTHS; ++m)
    if (names(word, month_name((int16_t)(m + 1)), MONTH_ABBREVIATION)) return (int16_t)(m + 1);
  return 0;
}

int16_t half_of_name(const char* word) {
  for (int16_t h = 0; h < 2; ++h)
    if (names(word, half_name(h), 0)) return h;
  return -1;
}

int16_t month_length(int16_t month, int16_t year) {
  if (month == FEBRUARY && year >= 0 && !is_leap(year)) return (int16_t)(days_in_month[month - 1] - 1);
  return days_in_month[month - 1];
}

// Reads a date from the first words: "16 January", "January 16" (the
// month in full or by three letters, in any case), "03-16" or
// "2026-03-16". Sets date->words to the words the date takes.
DateNameResult read_date_name(const char* const* words, int count, DateName* date) {
  *date = DateName{-1, 0, 0, 1};
  if (count < 1) return DATE_NAME_NONE;
  if (!numeric_date(words[0], date)) {
    int16_t month = month_of_name(words[0]);
    if (month != 0) {
      if (count < 2 || word_value(words[1]) < 0) return DATE_NAME_NO_DAY;
      date->month = month;
      date->day = (int16_t)word_value(words[1]);
    } else if (word_value(words[0]) >= 0 && count >= 2 && month_of_name(words[1]) != 0) {
      date->day = (int16_t)word_value(words[0]);
      date->month = month_of_name(words[1]);
    } else {
      return DATE_NAME_NONE;
    }
    date->words = 2;
  }
  // Without a year every day of the readings' year counts, 29 February
  // included.
  if (date->month < 1 || date->month > READING_MONTHS || date->day < 1 || date->day > month_length(date->month, date->year))
    return DATE_NAME_NOT_A_DATE;
  return DATE_NAME_DATE;
}
