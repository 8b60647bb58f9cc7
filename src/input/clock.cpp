// The clock in the first ten cells of the status row, kept by counting
// timer ticks, and the timer handler that also counts the saver's ticks.
#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"

TickHandler previous_timer_handler;
uint16_t tick_count;
uint16_t extra_tick_taken;
uint16_t time_hours, time_minutes, time_seconds;
uint16_t show_clock;
uint16_t draw_guard;
uint16_t clock_running;

namespace {
uint32_t clock_jumps_seen;  // timer_time_jumps when last compared
// A second has ended since start_clock: before that, the local time taken
// on a tick waits for its second's end to be drawn.
uint16_t second_ended;
}  // namespace

void clock_reset() {
  previous_timer_handler = nullptr;
  tick_count = 0;
  extra_tick_taken = 0;
  time_hours = time_minutes = time_seconds = 0;
  show_clock = 1;
  draw_guard = 0;
  clock_running = 0;
  clock_jumps_seen = 0;
  second_ended = 0;
}

// Ticks per hour, per minute and per second as the count since midnight is
// divided; a second whose number is a multiple of EXTRA_TICK_EVERY lasts one
// tick more, which makes a minute 12 x 19 + 48 x 18 = 1092 ticks.
constexpr uint32_t TICKS_PER_HOUR = 65543;
constexpr uint32_t TICKS_PER_MINUTE = 1092;
constexpr uint16_t TICKS_PER_SECOND = 18;
constexpr uint16_t EXTRA_TICK_EVERY = 5;
constexpr int16_t CLOCK_WIDTH = 10;
constexpr int32_t HUNDREDTHS_PER_SECOND = 100;
constexpr int32_t SECONDS_PER_DAY = 24 * 3600;
// How far into a local second the kept one may still stand on the second
// before: the ticks' own boundary comes a little late in the seconds after
// each :x0 and :x5, and a tick later this is at most 0.09 s behind.
constexpr int16_t LATE_HUNDREDTHS_MAX = 3;
constexpr uint16_t TICK_COUNT_TOP = 65535;

namespace {

// Returns a time of day in seconds.
int32_t seconds_of_day(int32_t hours, int32_t minutes, int32_t seconds) { return (hours * 60 + minutes) * 60 + seconds; }

void draw_unless_drawing() {
  if (draw_guard) return;
  draw_guard = 1;
  draw_clock();
  draw_guard = 0;
}

// Takes the local time of day as the kept one, with the phase of its
// second: the next second is due when the local one ends.
void take_local_time(const DosDateTime& now) {
  uint16_t ticks_into_second = (uint16_t)(tick_count % TICKS_PER_SECOND);
  time_hours = (uint16_t)now.hour;
  time_minutes = (uint16_t)now.minute;
  time_seconds = (uint16_t)now.second;
  uint16_t phase = (uint16_t)(now.hundredths * TICKS_PER_SECOND / HUNDREDTHS_PER_SECOND);
  uint32_t start_of_second = (uint32_t)(tick_count - ticks_into_second);
  if (start_of_second + phase > TICK_COUNT_TOP) start_of_second -= TICKS_PER_SECOND;
  tick_count = (uint16_t)(start_of_second + phase);
  extra_tick_taken = 0;
}

}  // namespace

// Holds the time kept by counting ticks against the local time of day and,
// where they differ (a stop of the process, a sleep of the machine, a
// change of the zone's offset, or ticks that run 0.022 s a minute fast),
// takes the local time. The kept second may end up to LATE_HUNDREDTHS_MAX
// after the local one, where its own tick is about to come; it never ends
// before it, so no second is shown that the local clock does not reach.
// Returns nonzero when it set the time.
int resync_clock(int always) {
  clock_jumps_seen = timer_time_jumps;
  DosDateTime now;
  dos_get_date_time(&now);
  int32_t local = seconds_of_day(now.hour, now.minute, now.second);
  int32_t kept = seconds_of_day(time_hours, time_minutes, time_seconds);
  int32_t behind = ((local - kept) % SECONDS_PER_DAY + SECONDS_PER_DAY) % SECONDS_PER_DAY;
  if (!always && (behind == 0 || (behind == 1 && now.hundredths < LATE_HUNDREDTHS_MAX))) return 0;
  uint16_t shown_second = time_seconds, shown_minute = time_minutes, shown_hour = time_hours;
  take_local_time(now);
  return always || time_seconds != shown_second || time_minutes != shown_minute || time_hours != shown_hour;
}

// Takes the time of day from the BIOS tick count and installs timer_tick,
// chained in front of the handler found.
void start_clock() {
  previous_timer_handler = timer_get_handler();
  timer_set_handler(timer_tick);
  uint32_t count = bios_ticks_since_midnight();
  uint32_t rest = count % TICKS_PER_HOUR;
  time_hours = (uint16_t)(count / TICKS_PER_HOUR);
  time_minutes = (uint16_t)(rest / TICKS_PER_MINUTE);
  time_seconds = (uint16_t)((rest % TICKS_PER_MINUTE) / TICKS_PER_SECOND);
  // The last ticks of a minute, an hour and the day divide to 60 seconds,
  // 60 minutes or hour 24; carry them so the clock never shows such a time.
  if (time_seconds >= 60) {
    time_seconds -= 60;
    time_minutes++;
  }
  if (time_minutes >= 60) {
    time_minutes -= 60;
    time_hours++;
  }
  time_hours %= 24;
  clock_jumps_seen = timer_time_jumps;
  second_ended = 0;
  clock_running = 1;
}

// Puts the handler found by start_clock back.
void stop_clock() {
  timer_set_handler(previous_timer_handler);
  clock_running = 0;
}

// Runs on every timer tick: chains to the previous handler, counts the
// saver's ticks, and advances and draws the time once a second.
void timer_tick() {
  if (previous_timer_handler != nullptr) previous_timer_handler();
  tick_count++;
  if (saver_on) {
    if (idle_countdown != 0) idle_countdown--;
    if (delay_ticks != 0) delay_ticks--;
  }
  if (time_seconds % EXTRA_TICK_EVERY == 0 && tick_count % TICKS_PER_SECOND == 0 && !extra_tick_taken) {
    extra_tick_taken = 1;
    tick_count--;
  } else {
    extra_tick_taken = 0;
  }
  // After a jump of the tick clock the local time is taken at once, with
  // its phase, and drawn now; its next second comes by that phase.
  if (clock_jumps_seen != timer_time_jumps) {
    resync_clock(1);
    draw_unless_drawing();
    return;
  }
  int changed = tick_count % TICKS_PER_SECOND == 0;
  if (changed) {
    time_seconds++;
    if (time_seconds >= 60) {
      time_seconds %= 60;
      time_minutes++;
      if (time_minutes >= 60) {
        time_minutes %= 60;
        time_hours++;
        if (time_hours >= 24) time_hours %= 24;
      }
    }
  }
  // On every tick the kept time is held against the local time of day, so
  // that the second shown changes with the local one, a change of the
  // zone's offset included, and never before it.
  if (changed) second_ended = 1;
  if (resync_clock(0) && second_ended) changed = 1;
  // A tick that arrives while the clock is being drawn skips its drawing.
  if (changed) draw_unless_drawing();
}

// Draws the clock at once, as its next second would: the screen has just
// been drawn anew at a new size, and the cells must not stay blank until
// then. Nothing while the clock is not running.
void draw_clock_now() {
  if (!clock_running) return;
  resync_clock(0);
  draw_unless_drawing();
}

// Stores " hh:mm:ss " in CLCK straight into the first ten cells of the
// status row, unless show_clock is clear or the screen cannot hold it.
void draw_clock() {
  if (!show_clock) return;
  if (screen_memory == nullptr || screen_columns < CLOCK_WIDTH || screen_rows < 1 ||
      status_row != screen_rows - 1)
    return;
  static const char digits[] = "0123456789";
  const char cells[CLOCK_WIDTH] = {
      ' ',
      digits[time_hours / 10 % 10],
      digits[time_hours % 10],
      ':',
      digits[time_minutes / 10 % 10],
      digits[time_minutes % 10],
      ':',
      digits[time_seconds / 10 % 10],
      digits[time_seconds % 10],
      ' ',
  };
  uint8_t attribute = slot_attribute(CLCK);
  for (int16_t column = 0; column < CLOCK_WIDTH; column++) {
    uint16_t offset = cell_offset(column, status_row);
    screen_memory[offset] = (uint8_t)cells[column];
    screen_memory[(uint16_t)(offset + 1)] = attribute;
    cell_extra_clear(screen_memory, offset);
  }
}
