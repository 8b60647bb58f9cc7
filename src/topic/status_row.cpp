// STUB: replaced by the owner of this file.
#include "topic/topic.h"
void draw_set_and_topic() {}
void draw_percentage(int16_t) {}
void show_message(const char*) {}
char* format_number_field(char* dest, uint32_t, int16_t, int16_t) { dest[0] = 0; return dest; }
