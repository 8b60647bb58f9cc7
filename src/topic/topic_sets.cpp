// STUB: replaced by the owner of this file.
#include "topic/topic.h"
TopicSet topic_sets[MAX_TOPIC_SETS];
int16_t topic_set_count = 1;
int32_t current_set_index;
TopicSet* current_set = &topic_sets[0];
void reset_topic_sets() {}
void make_set_current() {}
void push_history(TopicNumber) {}
TopicNumber pick_from_history() { return 0; }
