// STUB: replaced by the owner of this file.
#include "topic/topic.h"
int16_t top_line, bottom_line;
uint8_t view_topic(uint16_t) { return VIEW_MENU; }
void draw_page(int16_t, int16_t) {}
