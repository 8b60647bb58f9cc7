// STUB: replaced by the owner of this file.
#include "core/core.h"
MenuItem month_menu_items[12];
MenuItem half_menu_items[2];
const int16_t days_in_month[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
TopicNumber pick_date() { return 0; }
