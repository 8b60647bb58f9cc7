// STUB: replaced by the owner of this file.
#include "input/input.h"
TickHandler previous_timer_handler;
uint16_t tick_count, extra_tick_taken, time_hours, time_minutes, time_seconds, show_clock = 1, draw_guard, clock_running;
void start_clock() {}
void stop_clock() {}
void timer_tick() {}
void draw_clock() {}
