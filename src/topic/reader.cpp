// STUB: replaced by the owner of this file.
#include "topic/topic.h"
TopicText topic_text;
uint16_t read_topic(const char*, TopicNumber) { return TOPIC_FILE_MISSING; }
uint32_t parse_topic_number(const char*, int*) { return 0; }
