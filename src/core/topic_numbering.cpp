// STUB: replaced by the owner of this file.
#include "core/core.h"
int16_t today_day, today_month, today_evening;
char topic_path[TOPIC_PATH_SIZE];
TopicNumber topic_for_date(int16_t, int16_t, int16_t) { return 0; }
TopicNumber todays_topic() { return 0; }
void build_topic_path(TopicNumber) {}
