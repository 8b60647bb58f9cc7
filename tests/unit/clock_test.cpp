// The clock on the status row and its timer handler, on the manual clock of
// the headless back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

constexpr uint32_t TICKS_PER_HOUR = 65543;
constexpr uint32_t TICKS_PER_MINUTE = 1092;
constexpr double TICK_RATE = 1193182.0 / 65536;  // ticks a second
// How far into a local second the kept one may still stand on the second
// before it.
constexpr int LATE_HUNDREDTHS = 3;

uint32_t bios_ticks(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  return hours * TICKS_PER_HOUR + minutes * TICKS_PER_MINUTE + seconds * 18;
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    take_test_screen(80, 25);
    tick_count = 0;
    extra_tick_taken = 0;
    draw_guard = 0;
    show_clock = 1;
    saver_on = 1;
    idle_countdown = 0;
    delay_ticks = 0;
  }
  void TearDown() override {
    if (clock_running) stop_clock();
  }

  // Starts the clock at a BIOS count, with the local time of day running
  // where the count puts it and a little ahead: so far ahead that each of
  // the next half minute's local seconds ends by the tick on which the
  // kept one ends (19 ticks for :x0 and :x5, else 18), and not so far
  // that it ends before the tick ahead of it. Held against the local time
  // on every tick, the kept time then keeps its own pattern.
  void start_at(uint32_t ticks) {
    headless_set_bios_ticks(ticks);
    start_clock();
    double low = -1e9, high = 1e9, at = 0;
    for (int k = 1; k <= 31; ++k) {
      at += (time_seconds + k - 1) % 5 == 0 ? 19 : 18;
      low = std::max(low, (k - at / TICK_RATE) * 100);
      high = std::min(high, (k - (at - 1) / TICK_RATE) * 100 + LATE_HUNDREDTHS);
    }
    // A hundredth more against the local time's rounding down.
    int16_t lead = (int16_t)std::ceil(low) + 1;
    EXPECT_LT(lead, high);
    headless_set_date_time(DosDateTime{2026, 1, 1, (int16_t)time_hours, (int16_t)time_minutes,
                                       (int16_t)time_seconds, lead},
                           true);
  }
  static std::string shown() { return std::string(headless_text(0, 24, 10), 10); }
  static std::string time_now() {
    char text[32];
    snprintf(text, sizeof text, "%02u:%02u:%02u", (unsigned)time_hours, (unsigned)time_minutes,
             (unsigned)time_seconds);
    return text;
  }
};

TEST_F(Clock, StartDividesTheTicksSinceMidnight) {
  const struct {
    uint32_t ticks;
    const char* expected;
  } cases[] = {
      {0, "00:00:00"},
      {65543, "01:00:00"},
      {1092 * 5 + 18 * 7, "00:05:07"},
      {bios_ticks(13, 59, 59) + 17, "13:59:59"},  // the rest of 18 is dropped
      {bios_ticks(23, 59, 59), "23:59:59"},
      // The last ticks of a minute and of the day divide to second 60 and
      // minute 60; they are carried instead of shown.
      {1085, "00:01:00"},
      {24 * TICKS_PER_HOUR - 1, "00:00:01"},
      {24 * TICKS_PER_HOUR + 7, "00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ticks);
    SetUp();
    tick_count = 1234;
    start_at(c.ticks);
    EXPECT_EQ(time_now(), c.expected);
    EXPECT_EQ(tick_count, 1234);  // the count of ticks is not touched
    stop_clock();
  }
}

void counting_handler();
std::vector<uint16_t> seen_tick_counts;
void counting_handler() { seen_tick_counts.push_back(tick_count); }

TEST_F(Clock, TheHandlerChainsToThePreviousOneFirstAndStopPutsItBack) {
  timer_set_handler(counting_handler);
  start_at(0);
  EXPECT_EQ(clock_running, 1);
  EXPECT_EQ(timer_get_handler(), &timer_tick);
  EXPECT_EQ(previous_timer_handler, &counting_handler);
  seen_tick_counts.clear();
  headless_advance_ticks(3);
  // Called before tick_count moves on.
  EXPECT_EQ(seen_tick_counts, (std::vector<uint16_t>{0, 1, 2}));
  stop_clock();
  EXPECT_EQ(clock_running, 0);
  EXPECT_EQ(timer_get_handler(), &counting_handler);
  headless_advance_ticks(2);
  EXPECT_EQ(tick_count, 3);
  EXPECT_EQ(seen_tick_counts.size(), 5u);
}

TEST_F(Clock, EveryFifthSecondLastsNineteenTicks) {
  start_at(0);
  std::vector<int> lengths;  // ticks each second stood
  uint16_t second = time_seconds;
  int length = 0;
  while (lengths.size() < 31) {
    headless_advance_ticks(1);
    length++;
    if (time_seconds != second) {
      lengths.push_back(length);
      length = 0;
      second = time_seconds;
    }
  }
  for (size_t s = 0; s < lengths.size(); s++) {
    SCOPED_TRACE(s);
    EXPECT_EQ(lengths[s], s % 5 == 0 ? 19 : 18);
  }
  // So a minute is exactly the 1092 ticks that start_clock divides by.
  SetUp();
  start_at(bios_ticks(7, 30, 0));
  headless_advance_ticks(TICKS_PER_MINUTE - 1);
  EXPECT_EQ(time_now(), "07:30:59");
  headless_advance_ticks(1);
  EXPECT_EQ(time_now(), "07:31:00");
}

TEST_F(Clock, TheClockIsDrawnInClckOnceASecond) {
  colour_table[CLCK] = 0x4E;
  put_cell(0, 24, 'x', 0x07);
  start_at(bios_ticks(9, 8, 6));
  headless_advance_ticks(17);
  EXPECT_EQ(headless_char(0, 24), 'x');  // nothing before the first second
  headless_advance_ticks(1);
  EXPECT_EQ(shown(), " 09:08:07 ");
  for (int16_t column = 0; column < 10; column++) EXPECT_EQ(headless_attr(column, 24), 0x4E);
  EXPECT_EQ(headless_char(10, 24), ' ');
  EXPECT_EQ(headless_attr(10, 24), 0x07);  // the cell beside it is left alone
}

TEST_F(Clock, TheFirstDrawingWaitsForTheEndOfALocalSecond) {
  // The BIOS count divides to a second behind the local time: the local
  // time is taken on the first tick, but drawn only when its second ends.
  put_cell(0, 24, 'x', 0x07);
  headless_set_bios_ticks(bios_ticks(9, 0, 6));
  start_clock();
  headless_set_date_time(DosDateTime{2026, 1, 1, 9, 0, 7, 50}, true);
  headless_advance_ticks(1);
  EXPECT_EQ(time_now(), "09:00:07");
  int ticks = 1;
  while (headless_char(0, 24) == 'x' && ticks < 40) {
    headless_advance_ticks(1);
    ++ticks;
  }
  EXPECT_EQ(shown(), " 09:00:08 ");
  EXPECT_GE(ticks, 9);  // half a second of 18.2 ticks
  EXPECT_LE(ticks, 11);
}

TEST_F(Clock, MidnightWrapsToZero) {
  start_at(bios_ticks(23, 59, 59));
  headless_advance_ticks(17);
  EXPECT_EQ(time_now(), "23:59:59");
  headless_advance_ticks(1);
  EXPECT_EQ(time_now(), "00:00:00");
  EXPECT_EQ(shown(), " 00:00:00 ");
}

TEST_F(Clock, TheSecondOfTheTickCountWrapIsTwoTicksShort) {
  start_at(bios_ticks(0, 0, 1));
  tick_count = 65520;  // a second boundary, 16 ticks before the wrap
  // A local second that ends between the wrap's tick and the one before.
  headless_set_date_time(DosDateTime{2026, 1, 1, 0, 0, 1, 15}, true);
  headless_advance_ticks(15);
  EXPECT_EQ(time_seconds, 1);
  headless_advance_ticks(1);
  EXPECT_EQ(tick_count, 0);
  EXPECT_EQ(time_seconds, 2);
}

TEST_F(Clock, TheSaverCountersRunOnlyWhileTheSaverIsOn) {
  start_at(0);
  saver_on = 0;
  idle_countdown = 10;
  delay_ticks = 10;
  headless_advance_ticks(19);
  EXPECT_EQ(idle_countdown, 10u);
  EXPECT_EQ(delay_ticks, 10u);
  EXPECT_EQ(shown(), " 00:00:01 ");  // the clock itself goes on

  saver_on = 1;
  headless_advance_ticks(4);
  EXPECT_EQ(idle_countdown, 6u);
  EXPECT_EQ(delay_ticks, 6u);
  headless_advance_ticks(20);
  EXPECT_EQ(idle_countdown, 0u);  // stops at 0
  EXPECT_EQ(delay_ticks, 0u);
}

TEST_F(Clock, NothingIsDrawnWhileHiddenAndTheCurrentTimeComesBackAtTheNextSecond) {
  start_at(0);
  put_cell(3, 24, 'x', 0x07);
  show_clock = 0;
  headless_advance_ticks(19 + 18 * 4);  // to 00:00:05
  EXPECT_EQ(headless_char(3, 24), 'x');
  EXPECT_EQ(time_now(), "00:00:05");
  show_clock = 1;
  headless_advance_ticks(18);
  EXPECT_EQ(headless_char(3, 24), 'x');  // second 5 lasts one tick more
  headless_advance_ticks(1);
  EXPECT_EQ(shown(), " 00:00:06 ");
}

TEST_F(Clock, ASecondReachedWhileDrawingIsNotDrawn) {
  start_at(0);
  draw_guard = 1;
  headless_advance_ticks(19);
  EXPECT_EQ(time_seconds, 1);
  EXPECT_EQ(headless_char(1, 24), ' ');
  EXPECT_EQ(draw_guard, 1);
}

// The kept time against the local time of day: the local clock runs with
// the manual one at the PC's true rate of 18.2065 ticks a second.
TEST_F(Clock, AfterAStopTheLocalTimeIsTakenAtOnceWithItsPhase) {
  start_at(bios_ticks(9, 0, 0));
  // Stopped for 40 s and half a second: only ten seconds of ticks are
  // caught up, then the jump is noted and the next tick takes the time.
  headless_skip_ticks(40 * 182 / 10 + 9);
  timer_run_due();
  headless_advance_ticks(1);
  EXPECT_EQ(time_now(), "09:00:40");
  EXPECT_EQ(shown(), " 09:00:40 ");  // drawn at once
  // The local second ends about half a second later: so does the kept one.
  int ticks = 0;
  while (time_now() == "09:00:40") {
    headless_advance_ticks(1);
    ++ticks;
  }
  EXPECT_GE(ticks, 7);
  EXPECT_LE(ticks, 11);
  EXPECT_EQ(shown(), " 09:00:41 ");
}

TEST_F(Clock, OnEveryTickTheKeptTimeIsHeldAgainstTheLocalTime) {
  const struct {
    const char* what;
    uint32_t start;          // BIOS count at the start
    DosDateTime local;       // the local time then, running
    uint32_t ticks;          // ticks to run (a second :x0 or :x5 lasts 19)
    const char* expected;    // the clock's time after them
  } cases[] = {
      // A change of the zone's offset shows with the next second.
      {"spring forward", bios_ticks(1, 59, 59), {2026, 3, 29, 2, 59, 59, 0}, 19, "03:00:00"},
      {"fall back", bios_ticks(2, 59, 59), {2026, 10, 25, 1, 59, 59, 0}, 19, "02:00:00"},
      {"a minute off", bios_ticks(10, 20, 30), {2026, 1, 1, 10, 21, 30, 0}, 19, "10:21:31"},
      // Less than a second apart is taken too, also round midnight.
      {"under a second", bios_ticks(10, 0, 59), {2026, 1, 1, 10, 0, 59, 90}, 3, "10:01:00"},
      {"under a second at midnight", bios_ticks(23, 59, 59), {2026, 1, 1, 23, 59, 59, 90}, 3, "00:00:00"},
      // A minute's ticks run 59.98 s: an hour of them is 1.4 s short of
      // the hour, which the local time does not reach yet.
      {"an hour of ticks", bios_ticks(8, 0, 0), {2026, 1, 1, 8, 0, 0, 0}, 65543, "08:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    headless_set_bios_ticks(c.start);
    start_clock();
    headless_set_date_time(c.local, true);
    headless_advance_ticks(c.ticks);
    EXPECT_EQ(time_now(), c.expected);
    stop_clock();
  }
}

// A zone whose clocks go from 02:00 to 03:00 (spring) or from 03:00 back
// to 02:00 (autumn), over the headless local time.
int zone_change;  // +1 spring, -1 autumn
void (*headless_hook)(DosDateTime*);
bool autumn_changed;
void zone_hook(DosDateTime* now) {
  headless_hook(now);
  if (zone_change > 0 && now->hour >= 2) now->hour++;
  if (zone_change < 0 && now->hour >= 3) {
    autumn_changed = true;
  }
  if (zone_change < 0 && autumn_changed) now->hour = (int16_t)(now->hour - 1);
}

TEST_F(Clock, TheShownSecondFollowsTheLocalOneAndNeverComesEarly) {
  // Ticks 0.022 s a minute fast against the local time, from every phase
  // of the local second, over a quarter of an hour and across both changes
  // of the zone's offset: every drawn second is one the local clock shows
  // then, or the one before for less than a tick and LATE_HUNDREDTHS.
  struct {
    const char* what;
    int change;
    int16_t hour;
  } nights[] = {{"a plain night", 0, 1}, {"spring", 1, 1}, {"autumn", -1, 2}};
  for (const auto& night : nights) {
    for (int16_t phase : {0, 37, 73, 99}) {
      SCOPED_TRACE(night.what);
      SCOPED_TRACE(phase);
      SetUp();
      headless_set_bios_ticks(bios_ticks((uint32_t)night.hour, 45, 0));
      start_clock();
      headless_set_date_time(DosDateTime{2026, 3, 29, night.hour, 45, 0, phase}, true);
      headless_hook = platform_date_time_hook;
      zone_change = night.change;
      autumn_changed = false;
      platform_date_time_hook = zone_hook;
      int late = 0, wrong = 0;
      for (uint32_t tick = 0; tick < 15 * TICKS_PER_MINUTE + 500; ++tick) {
        headless_advance_ticks(1);
        DosDateTime local;
        dos_get_date_time(&local);
        if (shown() == "          ") continue;  // not drawn yet
        char drawn[16];
        snprintf(drawn, sizeof drawn, " %s ", time_now().c_str());
        if (shown() == drawn) {
          int32_t kept = (time_hours * 60 + time_minutes) * 60 + time_seconds;
          int32_t now = (local.hour * 60 + local.minute) * 60 + local.second;
          if (kept == now) continue;
          if (kept + 1 == now && local.hundredths < LATE_HUNDREDTHS + 6) {
            ++late;
            continue;
          }
        }
        ++wrong;
      }
      platform_date_time_hook = headless_hook;
      EXPECT_EQ(wrong, 0);
      EXPECT_LT(late, 15 * 60);  // most seconds change on their own tick
      stop_clock();
    }
  }
}

TEST_F(Clock, AScreenTooNarrowForTheClockIsLeftAlone) {
  headless_reset(8, 25);
  screen_columns = 8;
  std::vector<uint8_t> before(screen_memory, screen_memory + VIDEO_SEGMENT_BYTES);
  start_at(0);
  headless_advance_ticks(40);
  EXPECT_EQ(time_seconds, 2);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_memory));
}

}  // namespace
