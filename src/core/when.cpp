// WHEN: a reading or a topic named on the command line, in one grammar for
// every option that takes one. Pure: the time of day comes in as a value.
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {

constexpr int TOKENS_MAX = 4;  // a date, a month name, a half of day and one too many
constexpr int TOKEN_SIZE = 24;
constexpr int16_t MONTHS = 12;
constexpr char SET_SEPARATOR = ':';

constexpr char EXAMPLES[] = "today, evening, 16 January, 03-16 evening, tomorrow, 116 or NOTES:7";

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
// day; or a half of day alone. Returns 0, or -1 with the reason. The date
// is read as the collection's headings are, but may have a year, and the
// half of day may be left out.
int day_form(const Tokens& t, const char* given, When* when, char* error, int capacity) {
  int at = 1;
  const char* first = t.text[0];
  const char* words[TOKENS_MAX];
  for (int i = 0; i < t.count; ++i) words[i] = t.text[i];
  DateName date;
  DateNameResult read = read_date_name(words, t.count, &date);
  if (std::strcmp(first, "today") == 0) {
    when->day_offset = 0;
  } else if (std::strcmp(first, "tomorrow") == 0) {
    when->day_offset = 1;
  } else if (std::strcmp(first, "yesterday") == 0) {
    when->day_offset = -1;
  } else if (half_of_name(first) >= 0) {
    at = 0;  // today's reading of that half
  } else if (read == DATE_NAME_DATE) {
    when->relative = 0;
    when->month = date.month;
    when->day = date.day;
    at = date.words;
  } else if (read == DATE_NAME_NOT_A_DATE) {
    std::snprintf(error, (size_t)capacity, "\"%s\" is not a date", given);
    return -1;
  } else {
    not_understood(given, error, capacity);
    return -1;
  }
  if (at < t.count) {
    when->half = half_of_name(t.text[at]);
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
  const char* first = t.text[0];
  DateName date;
  bool topic = t.count == 1 && (std::strchr(first, SET_SEPARATOR) != nullptr ||
                                (is_digit(first[0]) && read_date_name(&first, 1, &date) == DATE_NAME_NONE));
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
