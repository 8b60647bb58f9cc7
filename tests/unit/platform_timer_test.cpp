// Tick delivery and chaining, and the timing of the headless script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// One letter per handler run, so the string shows both how many ticks were delivered and in which
// order the handlers ran. The handlers take no arguments and share it as a global.
std::string trace;
// Must be taken from timer_get_handler before chained_handler is installed: chained_handler calls
// it unchecked, and taken afterwards it would be chained_handler itself, recursing without end.
TickHandler chained_previous;

void first_handler() { trace += 'a'; }
void chained_handler() {
  chained_previous();
  trace += 'b';
}
// A handler that reaches a poll point itself.
void reentrant_handler() {
  // Written before the poll, so a nested run would leave an extra letter in the trace.
  trace += 'r';
  console_key_waiting();
}

class PlatformTimer : public ::testing::Test {
 protected:
  // The handler, script and tick clock outlive a test, so each one starts from a reset.
  void SetUp() override {
    headless_reset();
    trace.clear();
  }
};

TEST_F(PlatformTimer, TicksRunTheHandlerOncePerTickInOrderAndChain) {
  TickHandler bios = timer_get_handler();
  ASSERT_NE(bios, nullptr);
  timer_set_handler(first_handler);
  headless_advance_ticks(2);
  EXPECT_EQ(trace, "aa");
  chained_previous = timer_get_handler();
  timer_set_handler(chained_handler);
  headless_advance_ticks(3);
  // Each chained tick adds "ab", the old handler first: "aa" and three times "ab".
  EXPECT_EQ(trace, "aaababab");
  // Putting the previous one back, as a clock stop does.
  timer_set_handler(chained_previous);
  headless_advance_ticks(1);
  EXPECT_EQ(trace, "aaababa" "ba");
  // Ticks are delivered, not lost, across many of them.
  trace.clear();
  headless_advance_ticks(1000);
  EXPECT_EQ(trace.size(), 1000u);
  // Nothing due: nothing runs.
  timer_run_due();
  console_clear();
  EXPECT_EQ(trace.size(), 1000u);

  // A reset also drops the installed handler and brings back the one found at the start.
  headless_reset();
  EXPECT_EQ(timer_get_handler(), bios);
}

TEST_F(PlatformTimer, IdleDeliversOneTickAndHandlersDoNotNest) {
  timer_set_handler(reentrant_handler);
  headless_push_key('x', 3);
  EXPECT_EQ(console_read_key(), 'x');
  // The key is due after three ticks, so the read idles three times and each idle runs the handler
  // once; its own poll adds no run.
  EXPECT_EQ(trace, "rrr");
  EXPECT_EQ(platform_tick_clock(), 3u);
}

TEST_F(PlatformTimer, ScriptedEventsCountTicksFromThePreviousOne) {
  headless_push_key('a', 2);
  headless_push_key('b');     // visible together with 'a'
  headless_push_key('c', 5);  // five idles after 'a'
  uint32_t start = headless_idle_count();
  EXPECT_EQ(console_read_key(), 'a');
  EXPECT_EQ(headless_idle_count() - start, 2u);
  EXPECT_TRUE(console_key_waiting());
  EXPECT_EQ(console_read_key(), 'b');
  EXPECT_EQ(console_read_key(), 'c');
  // 2 idles for 'a', 0 for 'b' and 5 for 'c'.
  EXPECT_EQ(headless_idle_count() - start, 7u);
  // Ticks advanced by hand do not move the script.
  headless_push_key('d', 1);
  headless_advance_ticks(10);
  EXPECT_FALSE(console_key_waiting());
  platform_idle();
  EXPECT_TRUE(console_key_waiting());
}

TEST_F(PlatformTimer, MouseEventsArriveOnePerPollPoint) {
  headless_set_mouse(2);
  EXPECT_EQ(mouse_driver_reset(), 2);
  headless_push_mouse_position(10, 4);
  headless_push_mouse_buttons(1);
  headless_push_mouse_buttons(0);
  headless_push_mouse_motion(-24, 32, 2);
  uint16_t x, y, buttons;
  mouse_driver_state(&x, &y, &buttons);  // the position comes in
  // Positions are scripted in cells and read back in units of 8: column 10 gives 80, row 4 gives
  // 32.
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 32);
  EXPECT_EQ(buttons, 0);
  mouse_driver_state(&x, &y, &buttons);
  EXPECT_EQ(buttons, 1);
  mouse_driver_state(&x, &y, &buttons);
  EXPECT_EQ(buttons, 0);
  int16_t dx, dy;
  mouse_driver_motion(&dx, &dy);
  // The motion is due two ticks after the release, so this read finds none until both idles below
  // have passed.
  EXPECT_EQ(dx, 0);
  platform_idle();
  platform_idle();
  mouse_driver_motion(&dx, &dy);
  EXPECT_EQ(dx, -24);
  EXPECT_EQ(dy, 32);
  mouse_driver_motion(&dx, &dy);  // only the motion since the previous read
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  mouse_driver_place(8 * 3, 8 * 7);
  mouse_driver_state(&x, &y, &buttons);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 56);
  // One reset, four state reads, three motion reads and one placement; scripting events does not
  // count.
  EXPECT_EQ(headless_mouse_calls(), 9u);

  headless_reset();
  EXPECT_EQ(mouse_driver_reset(), 0);
  // The count restarts at a reset, and a driver reset that finds no mouse still counts.
  EXPECT_EQ(headless_mouse_calls(), 1u);
}

bool starved;
void feed_when_starved() {
  starved = true;
  headless_push_key('s');
}

TEST_F(PlatformTimer, StarvedWaitCallsTheHook) {
  starved = false;
  headless_starved_hook = feed_when_starved;
  EXPECT_EQ(console_read_key(), 's');
  EXPECT_TRUE(starved);
  // The hook has to go first, or it would feed another key and the read would return instead of
  // ending the process.
  headless_starved_hook = nullptr;
  EXPECT_DEATH(console_read_key(), "the script has run out");
}

std::vector<uint32_t> jumps_seen;
void jump_recording_handler() { jumps_seen.push_back(timer_time_jumps); }

TEST_F(PlatformTimer, ALongStopCatchesUpTenSecondsThenCountsAJump) {
  jumps_seen.clear();
  timer_set_handler(jump_recording_handler);
  headless_skip_ticks(100);
  timer_run_due();
  EXPECT_EQ(jumps_seen.size(), 100u);  // a short stop is caught up whole
  EXPECT_EQ(timer_time_jumps, 0u);
  jumps_seen.clear();
  // 40 seconds at 18.2 ticks a second are 728 ticks; the handler gets 182 of them, ten seconds'
  // worth, and the other 546 become a single jump.
  headless_skip_ticks(40 * 182 / 10);
  timer_run_due();
  ASSERT_EQ(jumps_seen.size(), 182u);
  // Every caught-up tick still saw the old count: the jump is noted after.
  EXPECT_EQ(jumps_seen.back(), 0u);
  EXPECT_EQ(timer_time_jumps, 1u);
  timer_note_time_jump();
  EXPECT_EQ(timer_time_jumps, 2u);
  headless_reset();
  EXPECT_EQ(timer_time_jumps, 0u);
}

TEST_F(PlatformTimer, ResetGivesAFreshMachine) {
  // Changes the script, window, attribute, cursor and screen first, so that the reset has
  // something to undo.
  headless_push_key('q');
  console_set_window(2, 2, 5, 5);
  console_set_attribute(0x4F);
  console_set_cursor(CURSOR_HIDDEN);
  console_clear();
  headless_reset(40, 2000, VIDEO_MODE_MONO);
  EXPECT_EQ(platform_columns, 40);
  // 40 columns by 2000 rows would take 160000 bytes; at 80 bytes a row no more than 819 rows fit
  // in 65536.
  EXPECT_LE(platform_rows * platform_columns * 2, 65536);
  EXPECT_EQ(query_video_mode(), VIDEO_MODE_MONO);
  EXPECT_FALSE(console_key_waiting());
  ScreenInfo info;
  console_screen_info(&info);
  EXPECT_EQ(info.window_left, 1);
  EXPECT_EQ(info.window_right, 40);
  EXPECT_EQ(info.window_bottom, platform_rows);
  EXPECT_EQ(info.attribute, 0x07);
  EXPECT_EQ(platform_cursor_shape, CURSOR_NORMAL);
  // Counted from 0, this cell lies inside the window cleared above under 4Fh.
  EXPECT_EQ(headless_attr(2, 2), 0x07);
  EXPECT_EQ(platform_tick_clock(), 0u);
  EXPECT_EQ(headless_exit_code, -1);
  EXPECT_STREQ(headless_text(0, 0, 3), "   ");
}

}  // namespace
