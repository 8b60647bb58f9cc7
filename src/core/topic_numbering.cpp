// Topic numbering: which reading belongs to a day, and which topic file
// holds a topic number.
#include <cstring>
#include "core/core.h"
#include "platform/platform.h"
#include "text.h"

int16_t today_day, today_month, today_evening;

void numbering_reset() { today_day = today_month = today_evening = 0; }

namespace {

constexpr TopicNumber FIRST_READING_BASE = 27600;  // the year's readings start here
constexpr TopicNumber MONTH_STEP = 200;
constexpr TopicNumber EVENING_STEP = 100;
constexpr int16_t FIRST_HALF_DAYS = 15;
constexpr TopicNumber SECOND_HALF_SKIP = 35;  // days 16-31 open the next block of 50
constexpr int16_t EVENING_FROM_HOUR = 14;
constexpr TopicNumber GROUP_SPAN = 3000;  // topics per directory group
constexpr TopicNumber GROUP_STEP = 3;
constexpr TopicNumber BLOCK_SPAN = 50;  // topics per topic file
constexpr int GROUP_DIGITS_MAX = 5;  // as many as a block; the path buffer holds no more

}  // namespace

// Returns the number of the reading of that day and half of day.
TopicNumber topic_for_date(int16_t month, int16_t day, int16_t evening) {
  TopicNumber topic = FIRST_READING_BASE;
  topic += MONTH_STEP * (TopicNumber)(month - 1);
  if (evening) topic += EVENING_STEP;
  topic += (TopicNumber)day;
  if (day > FIRST_HALF_DAYS) topic += SECOND_HALF_SKIP;
  return topic;
}

// Returns 1 (Evening) from 14:00 on, else 0 (Morning).
int16_t half_of_day(int16_t hour) { return hour >= EVENING_FROM_HOUR ? 1 : 0; }

// Reads the date and time, stores today_day, today_month and today_evening,
// and returns the reading of today's half of day (Evening from 14:00).
TopicNumber todays_topic() {
  DosDateTime now;
  dos_get_date_time(&now);
  today_day = now.day;
  today_month = now.month;
  today_evening = half_of_day(now.hour);
  return topic_for_date(today_month, today_day, today_evening);
}

// Appends the group digits, "\T" and the five-digit block to the directory
// that make_set_current left in topic_path. A group of more than five digits
// (topics from 100,002,000 on, which name no real file) keeps its first five,
// as the block does, so the path never outgrows topic_path.
void build_topic_path(TopicNumber topic) {
  TopicNumber group = topic / GROUP_SPAN * GROUP_STEP;
  char digits[DECIMAL_SIZE_MAX];
  int count = text_decimal(digits, group);
  int keep = count < GROUP_DIGITS_MAX ? count : GROUP_DIGITS_MAX;  // leading digits kept

  size_t end = std::strlen(topic_path);
  // The group, "\T", the block and the NUL must fit behind the directory.
  if (end + GROUP_DIGITS_MAX + 2 + NUMBER_FIELD + 1 > sizeof topic_path) return;
  topic_path[end] = '0';
  topic_path[end + 1] = '0';
  // A one-digit group (0, 3, 6, 9) stands behind the first zero; longer ones
  // overwrite both zeros and may run on.
  size_t at = topic / GROUP_SPAN * GROUP_STEP > 10 ? end : end + 1;
  for (int i = 0; i < keep; ++i) topic_path[at++] = digits[i];
  topic_path[at++] = '\\';
  topic_path[at++] = 'T';
  format_number_field(topic_path + at, topic / BLOCK_SPAN * BLOCK_SPAN, NUMBER_FIELD, 0);
}
