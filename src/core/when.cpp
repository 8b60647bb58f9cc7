// WHEN: a reading or a topic named on the command line, in one grammar for
// every option that takes one. Pure: the time of day comes in as a value.
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {

constexpr int TOKENS_MAX = 4;  // a date, a month name, a half of day and one too many
constexpr int TOKEN_SIZE = 24;
constexpr int MONTH_ABBREVIATION = 3;
constexpr int16_t MONTHS = 12;
constexpr int16_t FEBRUARY = 2;
constexpr int16_t LEAP_DAY = 29;
constexpr char SET_SEPARATOR = ':';

const char* const MONTH_NAMES[MONTHS] = {"january", "february", "march",     "april",   "may",      "june",
                                         "july",    "august",   "september", "october", "november", "december"};

constexpr char EXAMPLES[] = "today, evening, 16 January, 03-16 evening, tomorrow, 150 or NOTES:7";

struct Tokens {
  char text[TOKENS_MAX][TOKEN_SIZE];
  int count;
  bool too_many;  // more tokens, or a longer one, than any form has
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool separates(char c) { return (unsigned char)c <= ' ' || c == ','; }

// Splits the words at white space and commas ("16 January, Morning") into
// lower case tokens.
void split(const char* const* words, int count, Tokens* tokens) {
  tokens->count = 0;
  tokens->too_many = false;
  for (int w = 0; w < count; ++w) {
    for (const char* p = words[w]; *p != '\0';) {
      while (*p != '\0' && separates(*p)) ++p;
      if (*p == '\0') break;
      if (tokens->count == TOKENS_MAX) {
        tokens->too_many = true;
        return;
      }
      char* out = tokens->text[tokens->count++];
      int length = 0;
      for (; *p != '\0' && !separates(*p); ++p) {
        if (length == TOKEN_SIZE - 1) {
          tokens->too_many = true;
          return;
        }
        out[length++] = lower(*p);
      }
      out[length] = '\0';
    }
  }
}

// Returns the value of a token of only digits, at most max_digits of them,
// or -1.
long digits_value(const char* text, int max_digits) {
  long value = 0;
  int count = 0;
  for (; is_digit(*text); ++text, ++count) {
    if (count == max_digits) return -1;
    value = value * 10 + (*text - '0');
  }
  return (*text == '\0' && count > 0) ? value : -1;
}

// Returns the month 1..12 of a full English name or its first three
// letters, or 0.
int16_t month_of(const char* text) {
  size_t length = std::strlen(text);
  for (int16_t m = 0; m < MONTHS; ++m) {
    if (std::strcmp(text, MONTH_NAMES[m]) == 0) return (int16_t)(m + 1);
    if (length == (size_t)MONTH_ABBREVIATION && std::strncmp(text, MONTH_NAMES[m], length) == 0)
      return (int16_t)(m + 1);
  }
  return 0;
}

// Returns 0 or 1 for "morning" and "evening", else -1.
int16_t half_of(const char* text) {
  if (std::strcmp(text, "morning") == 0) return 0;
  if (std::strcmp(text, "evening") == 0) return 1;
  return -1;
}

bool is_leap(int16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int16_t month_length(int16_t month, int16_t year) {
  if (month == FEBRUARY && !is_leap(year)) return LEAP_DAY - 1;
  return days_in_month[month - 1];
}

// Reads MM-DD or YYYY-MM-DD. Returns false when the token has neither
// form; *year is 0 when none was given.
bool numeric_date(const char* text, int16_t* year, int16_t* month, int16_t* day) {
  char parts[3][6];
  int count = 0, length = 0;
  for (const char* p = text;; ++p) {
    if (*p == '-' || *p == '\0') {
      if (count == 3 || length == 0) return false;
      parts[count++][length] = '\0';
      length = 0;
      if (*p == '\0') break;
      continue;
    }
    if (!is_digit(*p) || length == 5 || count == 3) return false;
    parts[count][length++] = *p;
  }
  if (count < 2) return false;
  int first = count == 3 ? 1 : 0;
  if (count == 3 && std::strlen(parts[0]) != 4) return false;
  if (std::strlen(parts[first]) > 2 || std::strlen(parts[first + 1]) > 2) return false;
  *year = count == 3 ? (int16_t)digits_value(parts[0], 4) : 0;
  *month = (int16_t)digits_value(parts[first], 2);
  *day = (int16_t)digits_value(parts[first + 1], 2);
  return true;
}

// Writes the words as given, blank-separated, for a message of one line:
// control characters become '?'.
void quote(const char* const* words, int count, char* out, int capacity) {
  int at = 0;
  for (int w = 0; w < count; ++w) {
    if (w > 0 && at < capacity - 1) out[at++] = ' ';
    for (const char* p = words[w]; *p != '\0' && at < capacity - 1; ++p)
      out[at++] = (unsigned char)*p < ' ' || *p == 0x7F ? '?' : *p;
  }
  out[at] = '\0';
}

// The reasons a WHEN is refused, each with the words as given.
void not_understood(const char* given, char* error, int capacity) {
  std::snprintf(error, (size_t)capacity, "\"%s\" is not a day or a topic number (try %s)", given, EXAMPLES);
}

// A topic: NUMBER in the first set or SET:NUMBER. Returns 0, or -1 with
// the reason.
int topic_form(const char* token, const char* given, When* when, char* error, int capacity) {
  const char* number = token;
  if (const char* colon = std::strchr(token, SET_SEPARATOR)) {
    size_t name_length = (size_t)(colon - token);
    if (name_length == 0 || name_length > (size_t)SET_NAME_MAX) {
      std::snprintf(error, (size_t)capacity, "\"%s\" names no topic set (a set's name has 1 to %d characters)",
                    given, SET_NAME_MAX);
      return -1;
    }
    // The configuration gives set names in upper case.
    for (size_t i = 0; i < name_length; ++i)
      when->set_name[i] = token[i] >= 'a' && token[i] <= 'z' ? (char)(token[i] - 'a' + 'A') : token[i];
    when->set_name[name_length] = '\0';
    number = colon + 1;
  }
  uint64_t value = 0;
  const char* p = number;
  for (; is_digit(*p); ++p) {
    value = value * 10 + (uint64_t)(*p - '0');
    if (value > 0xFFFFFFFFull) {
      std::snprintf(error, (size_t)capacity, "\"%s\": a topic number is at most 4294967295", given);
      return -1;
    }
  }
  if (*p != '\0' || p == number) {
    not_understood(given, error, capacity);
    return -1;
  }
  when->kind = WHEN_TOPIC;
  when->topic = (TopicNumber)value;
  return 0;
}

// A day: today, tomorrow, yesterday or a date, then an optional half of
// day; or a half of day alone. Returns 0, or -1 with the reason.
int day_form(const Tokens& t, const char* given, When* when, char* error, int capacity) {
  int at = 1;
  int16_t year = 0, month = 0, day = 0;
  const char* first = t.text[0];
  if (std::strcmp(first, "today") == 0) {
    when->day_offset = 0;
  } else if (std::strcmp(first, "tomorrow") == 0) {
    when->day_offset = 1;
  } else if (std::strcmp(first, "yesterday") == 0) {
    when->day_offset = -1;
  } else if (half_of(first) >= 0) {
    at = 0;  // today's reading of that half
  } else if (numeric_date(first, &year, &month, &day)) {
    when->relative = 0;
  } else if (t.count >= 2 && digits_value(first, 2) >= 0 && month_of(t.text[1])) {
    day = (int16_t)digits_value(first, 2);
    month = month_of(t.text[1]);
    when->relative = 0;
    at = 2;
  } else if (t.count >= 2 && month_of(first) && digits_value(t.text[1], 2) >= 0) {
    month = month_of(first);
    day = (int16_t)digits_value(t.text[1], 2);
    when->relative = 0;
    at = 2;
  } else {
    not_understood(given, error, capacity);
    return -1;
  }
  if (!when->relative) {
    // Without a year every day of the readings' year counts, 29 February
    // included.
    if (month < 1 || month > MONTHS || day < 1 ||
        day > (year != 0 ? month_length(month, year) : days_in_month[month - 1])) {
      std::snprintf(error, (size_t)capacity, "\"%s\" is not a date", given);
      return -1;
    }
    when->month = month;
    when->day = day;
  }
  if (at < t.count) {
    when->half = half_of(t.text[at]);
    if (when->half == HALF_NOW) {
      if (at + 1 == t.count)
        std::snprintf(error, (size_t)capacity, "\"%s\": \"%s\" is neither morning nor evening", given, t.text[at]);
      else
        not_understood(given, error, capacity);
      return -1;
    }
    ++at;
  }
  if (at < t.count) {
    not_understood(given, error, capacity);
    return -1;
  }
  return 0;
}

}  // namespace

// Reads a WHEN from the words (all of them). Returns 0 with *when filled,
// or -1 with a one-line reason, without a newline, in error.
int parse_when(const char* const* words, int count, When* when, char* error, int capacity) {
  *when = When{};
  when->kind = WHEN_DATE;
  when->relative = 1;
  when->half = HALF_NOW;
  if (capacity > 0) error[0] = '\0';
  char given[96];
  quote(words, count, given, (int)sizeof given);
  Tokens t;
  split(words, count, &t);
  if (t.too_many) {
    not_understood(given, error, capacity);
    return -1;
  }
  if (t.count == 0) return 0;  // today
  int16_t year, month, day;
  bool topic = t.count == 1 && (std::strchr(t.text[0], SET_SEPARATOR) != nullptr ||
                                (is_digit(t.text[0][0]) && !numeric_date(t.text[0], &year, &month, &day)));
  if (topic) return topic_form(t.text[0], given, when, error, capacity);
  return day_form(t, given, when, error, capacity);
}

// Returns the reading a date WHEN names at the time now: the half of day
// is now's unless the WHEN gives one; tomorrow and yesterday count from
// now's date in now's calendar.
TopicNumber when_reading(const When& when, const DosDateTime& now) {
  int16_t half = when.half != HALF_NOW ? when.half : half_of_day(now.hour);
  if (!when.relative) return topic_for_date(when.month, when.day, half);
  int16_t year = now.year, month = now.month, day = (int16_t)(now.day + when.day_offset);
  if (day < 1) {
    month = (int16_t)(month == 1 ? MONTHS : month - 1);
    if (month == MONTHS) --year;
    day = month_length(month, year);
  } else if (day > month_length(month, year)) {
    day = 1;
    month = (int16_t)(month == MONTHS ? 1 : month + 1);
  }
  return topic_for_date(month, day, half);
}
