// The mouse driver services and unified input, driven by the scripted
// keyboard and mouse of the headless back end.
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

constexpr uint32_t QUIET = 1000000;  // an idle countdown that never runs out here

class MouseInput : public ::testing::Test {
 protected:
  void SetUp() override { start(2); }
  void TearDown() override {
    headless_starved_hook = nullptr;
    far_memory_limit = -1;
  }

  // A fresh 80 x 25 machine with a mouse of that many buttons (0: none).
  static void start(uint16_t buttons) {
    take_test_screen(80, 25);
    headless_set_mouse(buttons);
    vertical_sensitivity = 30;
    horizontal_sensitivity = 100;
    saver_timeout = QUIET;
    saver_on = 1;
    idle_countdown = QUIET;
    escape_flag = 0;
    button_count = 0;
    detect_mouse();
  }
};

// One scripted event: motion in mickeys, a button word or a key.
struct Event {
  enum Kind { MOTION, BUTTONS, KEY } kind;
  int16_t x, y;
  uint16_t value;
};
Event motion(int16_t x, int16_t y) { return {Event::MOTION, x, y, 0}; }
Event buttons(uint16_t held) { return {Event::BUTTONS, 0, 0, held}; }
Event key(uint16_t code) { return {Event::KEY, 0, 0, code}; }

// Scripts the events one idle tick apart, so each is its own poll.
void push(const std::vector<Event>& events) {
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::MOTION: headless_push_mouse_motion(e.x, e.y, 1); break;
      case Event::BUTTONS: headless_push_mouse_buttons(e.value, 1); break;
      case Event::KEY: headless_push_key(e.value, 1); break;
    }
  }
}

TEST_F(MouseInput, DetectionReportsTheButtonsAndOnlyAPresentMouseIsCalled) {
  EXPECT_EQ(button_count, 2);
  start(0);
  EXPECT_EQ(button_count, 0);
  uint32_t calls = headless_mouse_calls();
  show_mouse_pointer();
  hide_mouse_pointer();
  read_mouse_buttons();
  place_mouse_pointer(3, 4);
  read_mouse_motion();
  EXPECT_EQ(headless_mouse_calls(), calls);
}

TEST_F(MouseInput, PositionsAreEightPixelsACellAndOnlyTwoButtonsCount) {
  headless_push_mouse_position(10, 3);
  headless_push_mouse_buttons(0x7, 1);
  platform_idle();
  platform_idle();
  read_mouse_buttons();
  EXPECT_EQ(pointer_x, 80);
  EXPECT_EQ(pointer_y, 24);
  EXPECT_EQ(button_state, 3);

  place_mouse_pointer(70, 12);
  read_mouse_buttons();
  EXPECT_EQ(pointer_x, 560);
  EXPECT_EQ(pointer_y, 96);
}

TEST_F(MouseInput, MotionIsCountedSinceThePreviousRead) {
  headless_push_mouse_motion(5, -7, 1);
  platform_idle();
  EXPECT_EQ(read_mouse_motion(), -7);
  EXPECT_EQ(motion_x, 5);
  EXPECT_EQ(read_mouse_motion(), 0);
  EXPECT_EQ(motion_x, 0);
}

TEST_F(MouseInput, MotionSumsYieldArrowsAtTheSensitivities) {
  const struct {
    const char* name;
    std::vector<Event> script;
    KeyCode expected;
  } cases[] = {
      {"100 right", {motion(100, 0)}, KEY_RIGHT},
      {"100 left in steps", {motion(-40, 0), motion(-60, 0)}, KEY_LEFT},
      {"99 right then a key", {motion(99, 0), key('a')}, 'a'},
      {"20 right, 30 left: nothing yet", {motion(20, 0), motion(-30, 0), key('b')}, 'b'},
      {"20 right, 30 left, 89 left: still nothing", {motion(20, 0), motion(-30, 0), motion(-89, 0), key('c')}, 'c'},
      {"20 right, 30 left, 90 left reach -100", {motion(20, 0), motion(-30, 0), motion(-90, 0)}, KEY_LEFT},
      {"exactly 30 up", {motion(0, -30)}, KEY_UP},
      {"30 down in steps", {motion(0, 10), motion(0, 20)}, KEY_DOWN},
      {"29 up then a key", {motion(0, -29), key('d')}, 'd'},
      {"both reached: horizontal wins", {motion(-100, 30)}, KEY_LEFT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(2);
    idle_countdown = 5;
    escape_flag = 1;
    push(c.script);
    EXPECT_EQ(wait_input(), c.expected);
    EXPECT_EQ(escape_flag, 0);
    EXPECT_EQ(idle_countdown, QUIET);
  }
}

TEST_F(MouseInput, SumsStartFromZeroOnEveryCall) {
  push({motion(99, 29), key('a'), motion(1, 1), key('b')});
  EXPECT_EQ(wait_input(), 'a');
  EXPECT_EQ(wait_input(), 'b');  // 1 + 1 mickeys reach nothing
}

TEST_F(MouseInput, ADiagonalMoveDropsItsVerticalPart) {
  push({motion(100, 30), key('z')});
  EXPECT_EQ(wait_input(), KEY_RIGHT);
  EXPECT_EQ(wait_input(), 'z');
}

TEST_F(MouseInput, ButtonsCountOnReleaseByEveryButtonHeld) {
  const struct {
    const char* name;
    std::vector<Event> script;
    KeyCode expected;
  } cases[] = {
      {"left", {buttons(1), buttons(0)}, KEY_ENTER},
      {"right", {buttons(2), buttons(0)}, KEY_ESC},
      {"both together", {buttons(3), buttons(0)}, KEY_ESC},
      {"left, then right added", {buttons(1), buttons(3), buttons(0)}, KEY_ESC},
      {"left, right added, left let go first", {buttons(1), buttons(3), buttons(2), buttons(0)}, KEY_ESC},
      {"right, then left added", {buttons(2), buttons(3), buttons(1), buttons(0)}, KEY_ESC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(2);
    idle_countdown = 5;
    push(c.script);
    EXPECT_EQ(wait_input(), c.expected);
    EXPECT_EQ(escape_flag, c.expected == KEY_ESC ? 1 : 0);
    EXPECT_EQ(idle_countdown, QUIET);
  }
}

TEST_F(MouseInput, ADragIsItsClickAndItsMovementIsForgotten) {
  // Three rows down and twenty columns right with the left button held:
  // the release is Enter, and the next code is the key, not an arrow.
  push({buttons(1), motion(0, 16), motion(160, 32), buttons(0), key('k')});
  EXPECT_EQ(wait_input(), KEY_ENTER);
  EXPECT_EQ(escape_flag, 0);
  EXPECT_EQ(wait_input(), 'k');
  // The same with the right button: Esc, then the key.
  push({buttons(2), motion(0, -48), buttons(0), key('m')});
  EXPECT_EQ(wait_input(), KEY_ESC);
  EXPECT_NE(escape_flag, 0);
  EXPECT_EQ(wait_input(), 'm');
}

TEST_F(MouseInput, NothingComesWhileAButtonIsHeld) {
  // The key arrives during the hold; the click still comes first, on release.
  headless_push_mouse_buttons(1, 1);
  headless_push_key('k', 1);
  headless_push_mouse_buttons(0, 5);
  EXPECT_EQ(wait_input(), KEY_ENTER);
  EXPECT_GE(platform_tick_clock(), 7u);
  EXPECT_EQ(wait_input(), 'k');
}

TEST_F(MouseInput, ABreakLetsGoOfAHeldButtonSoTheWaitEnds) {
  // The release of a held button may never come (the terminal went away);
  // a break must still reach the console call that takes it.
  start(2);
  headless_push_mouse_buttons(1, 1);
  headless_push_break(5);
  EXPECT_EQ(wait_input(), KEY_ENTER);
  EXPECT_NE(platform_break_pending, 0);  // left for the next console call
  platform_break_pending = 0;
}

TEST_F(MouseInput, KeysAndTheEscapeFlag) {
  const struct {
    uint16_t pushed;
    KeyCode expected;
    uint16_t flag;
  } cases[] = {
      {'a', 'a', 0},           {KEY_ENTER, KEY_ENTER, 0}, {KEY_ESC, KEY_ESC, 1},
      {KEY_HOME, 0x4700, 0},   {KEY_DOWN, KEY_DOWN, 0},   {KEY_PGDN, KEY_PGDN, 0},
      {0xE1, 0xE1, 0},  // a character above 127 is no extended key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pushed);
    start(2);
    escape_flag = 1;
    idle_countdown = 5;
    headless_push_key(c.pushed, 1);
    EXPECT_EQ(wait_input(), c.expected);
    EXPECT_EQ(escape_flag, c.flag);
    EXPECT_EQ(idle_countdown, QUIET);
    EXPECT_EQ(console_key_waiting(), 0);  // an extended key leaves no second code
  }
}

TEST_F(MouseInput, WithoutAMouseOnlyTheKeyboardIsServedAndTheDriverIsLeftAlone) {
  start(0);
  uint32_t calls = headless_mouse_calls();
  push({motion(200, 200), buttons(2), buttons(0), key('q')});
  EXPECT_EQ(wait_input(), 'q');
  EXPECT_EQ(headless_mouse_calls(), calls);
}

TEST_F(MouseInput, AnIdleCountdownOfZeroRunsTheSaverWhichConsumesTheWaitingKey) {
  screen_memory[0] = 'S';
  headless_push_key(KEY_HOME);   // waiting at once: ends the saver, consumed whole
  headless_push_key('n', 4);
  idle_countdown = 0;
  EXPECT_EQ(wait_input(), 'n');
  EXPECT_EQ(idle_countdown, QUIET);
  EXPECT_EQ(headless_char(0, 0), 'S');  // the screen came back
}

TEST_F(MouseInput, ASaverThatCannotSaveTheScreenIsTriedOnEveryPass) {
  idle_countdown = 0;
  far_memory_limit = 0;
  headless_push_key('x', 3);
  EXPECT_EQ(wait_input(), 'x');  // the key was not taken by a saver
  EXPECT_EQ(idle_countdown, QUIET);
}

}  // namespace
