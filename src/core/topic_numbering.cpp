// Topic numbering: today's reading, and the topic file that holds a topic
// number, by the collection's rules.
#include <cstring>
#include "core/core.h"
#include "platform/platform.h"

int16_t today_day, today_month, today_evening;

void numbering_reset() { today_day = today_month = today_evening = 0; }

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
// that make_set_current left in topic_path. Returns 0, or -1 with the
// directory left as it was when the whole path does not fit topic_path.
int build_topic_path(TopicNumber topic) {
  char directory[TOPIC_PATH_SIZE];
  std::memcpy(directory, topic_path, sizeof directory);
  if (topic_file_path(directory, topic, topic_path, sizeof topic_path) < 0) {
    std::memcpy(topic_path, directory, sizeof topic_path);
    return -1;
  }
  return 0;
}
