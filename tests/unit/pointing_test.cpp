// Pointing at a number on the screen with the scripted headless mouse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

constexpr uint16_t TEXT_ATTR = 0x17;
constexpr uint16_t HIGH_ATTR = 0x1E;
constexpr int16_t COLUMNS = 80;
constexpr int16_t ROWS = 25;

class Pointing : public ::testing::Test {
 protected:
  void SetUp() override {
    take_test_screen(COLUMNS, ROWS);
    headless_set_mouse(2);
    current_attribute = TEXT_ATTR;
    highlight_attribute = HIGH_ATTR;
    idle_countdown = 1000000;  // no screen saver while pointing here
    escape_flag = 0;
    detect_mouse();
    hide_mouse_pointer();
  }
  void TearDown() override { headless_starved_hook = nullptr; }

  // A press and, one tick later, the release of buttons over a cell. The
  // pointer gets there a tick after pointing has placed it at its start.
  static void click(int16_t column, int16_t row, uint16_t buttons = 1) {
    headless_push_mouse_position(column, row, 1);
    headless_push_mouse_buttons(buttons);
    headless_push_mouse_buttons(0, 1);
  }
  static std::string row_text(int16_t column, int16_t row, int16_t width) {
    return std::string(headless_text(column, row, width), (size_t)width);
  }
};

TEST_F(Pointing, ClickOnAnyDigitReturnsTheWholeNumber) {
  const struct {
    const char* text;  // written at column 10 of row 5
    int16_t column;    // clicked
    TopicNumber expected;
  } cases[] = {
      {"see 1234 here", 14, 1234},  // first digit
      {"see 1234 here", 17, 1234},  // last digit
      {"(0042)", 12, 42},
      {"12:34", 11, 12},            // a colon bounds it
      {"12345678901", 20, 123456789},  // only the first nine digits of a longer run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    write_markup(10, 5, c.text);
    click(c.column, 5);
    TopicNumber got = point_at_topic();
    EXPECT_EQ(escape_flag, 0);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(Pointing, NonDigitClicksAreIgnoredUntilADigit) {
  write_markup(0, 3, "Topic 777, page.");
  click(0, 3);   // letter
  click(5, 3);   // blank
  click(9, 3);   // comma
  click(40, 9);  // empty cell
  click(7, 3);
  EXPECT_EQ(point_at_topic(), 777u);
  EXPECT_EQ(escape_flag, 0);
}

TEST_F(Pointing, RightButtonCancelsEvenOnADigit) {
  for (uint16_t buttons : {2, 3}) {
    SCOPED_TRACE(buttons);
    SetUp();
    write_markup(10, 5, "555");
    click(11, 5, buttons);
    EXPECT_EQ(point_at_topic(), 27u);
    EXPECT_NE(escape_flag, 0);
  }
}

TEST_F(Pointing, ARightButtonAddedWhileTheLeftIsHeldCancels) {
  // The two presses in reads of their own, the left let go first.
  write_markup(10, 5, "555");
  headless_push_mouse_position(11, 5, 1);
  headless_push_mouse_buttons(1, 1);
  headless_push_mouse_buttons(3, 2);
  headless_push_mouse_buttons(2, 2);
  headless_push_mouse_buttons(0, 2);
  EXPECT_EQ(point_at_topic(), 27u);
  EXPECT_NE(escape_flag, 0);
}

TEST_F(Pointing, KeysOtherThanEscAreDropped) {
  write_markup(10, 5, "321");
  headless_push_mouse_position(11, 5, 1);  // pointer over a digit, no click
  headless_push_key('x', 1);
  headless_push_key(KEY_ENTER, 1);      // does not pick the number under the pointer
  headless_push_key(KEY_DOWN, 1);
  click(12, 5);
  EXPECT_EQ(point_at_topic(), 321u);
  EXPECT_EQ(escape_flag, 0);
}

TEST_F(Pointing, EscCancels) {
  write_markup(10, 5, "321");
  headless_push_mouse_position(11, 5, 1);
  headless_push_key(KEY_ENTER, 1);
  headless_push_key(KEY_ESC, 1);
  EXPECT_EQ(point_at_topic(), 27u);
  EXPECT_NE(escape_flag, 0);
}

TEST_F(Pointing, RunsFollowMemoryOrderAcrossRowEnds) {
  const struct {
    int16_t column, row;
  } clicks[] = {{78, 3}, {79, 3}, {0, 4}, {1, 4}};
  for (const auto& at : clicks) {
    SCOPED_TRACE(at.column);
    SetUp();
    write_markup(77, 3, " 1234 ");  // "12" ends row 3, "34" starts row 4
    click(at.column, at.row);
    EXPECT_EQ(point_at_topic(), 1234u);
  }
}

TEST_F(Pointing, ScansStopAtTheScreensBounds) {
  // Digits in the segment right after the last cell must not be taken.
  uint8_t* after = screen_memory + COLUMNS * ROWS * 2;
  after[0] = '9';
  after[2] = '9';
  write_markup(0, 0, "56 x");
  put_cell(77, ROWS - 1, ' ', TEXT_ATTR);
  put_cell(78, ROWS - 1, '7', TEXT_ATTR);
  put_cell(79, ROWS - 1, '8', TEXT_ATTR);
  click(1, 0);
  EXPECT_EQ(point_at_topic(), 56u);
  click(79, ROWS - 1);
  EXPECT_EQ(point_at_topic(), 78u);
  after[0] = after[2] = 0;
}

TEST_F(Pointing, ScreenSaverThatCannotStartDoesNotStopPointing) {
  // The saver cannot get its screen copy, so the countdown stays at 0 on
  // every pass; pointing must still wait for ticks and take the click.
  far_memory_limit = 0;
  idle_countdown = 0;
  alarm(10);  // a spinning loop never reaches the click: end the run
  write_markup(10, 5, "88");
  headless_push_mouse_position(10, 5, 5);
  headless_push_mouse_buttons(1);
  headless_push_mouse_buttons(0, 1);
  EXPECT_EQ(point_at_topic(), 88u);
  alarm(0);
  EXPECT_EQ(idle_countdown, 0u);
  EXPECT_GE(headless_idle_count(), 6u);
  far_memory_limit = -1;
}

TEST_F(Pointing, WithoutAMouseNothingIsShown) {
  headless_set_mouse(0);
  detect_mouse();
  write_markup(0, ROWS - 1, std::string(COLUMNS, 'x').c_str());
  uint32_t calls = headless_mouse_calls();
  EXPECT_EQ(point_at_topic(), 27u);
  EXPECT_NE(escape_flag, 0);
  EXPECT_EQ(headless_mouse_calls(), calls);
  EXPECT_EQ(row_text(0, ROWS - 1, COLUMNS), std::string(COLUMNS, 'x'));
}

struct PromptSeen {
  std::string text;
  uint8_t attr_first, attr_last, attr_before, attr_after;
  uint16_t highlight;
  bool seen;
};
PromptSeen prompt_seen;
bool prompt_cancel;

// Runs once pointing waits with nothing scripted: looks at the status row,
// then ends pointing with a click (right button when prompt_cancel).
void look_at_prompt() {
  if (prompt_seen.seen) return;
  prompt_seen.seen = true;
  prompt_seen.text = std::string(headless_text(19, ROWS - 1, 16), 16);
  prompt_seen.attr_before = headless_attr(18, ROWS - 1);
  prompt_seen.attr_first = headless_attr(19, ROWS - 1);
  prompt_seen.attr_last = headless_attr(34, ROWS - 1);
  prompt_seen.attr_after = headless_attr(35, ROWS - 1);
  prompt_seen.highlight = highlight_attribute;
  headless_push_mouse_position(prompt_cancel ? 0 : 10, prompt_cancel ? 0 : 5, 1);
  headless_push_mouse_buttons(prompt_cancel ? 2 : 1);
  headless_push_mouse_buttons(0, 1);
}

TEST_F(Pointing, PromptBlinksWhilePointingAndIsBlankedAfter) {
  const std::string filler(COLUMNS, 'x');
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    SetUp();
    write_markup(0, ROWS - 1, filler.c_str());
    write_markup(10, 5, "42");
    prompt_seen = PromptSeen{};
    prompt_cancel = cancel;
    headless_starved_hook = look_at_prompt;
    TopicNumber got = point_at_topic();
    ASSERT_TRUE(prompt_seen.seen);
    EXPECT_EQ(prompt_seen.text, "Select new topic");
    EXPECT_EQ(prompt_seen.attr_first, HIGH_ATTR | 0x80);
    EXPECT_EQ(prompt_seen.attr_last, HIGH_ATTR | 0x80);
    EXPECT_EQ(prompt_seen.attr_before, TEXT_ATTR);  // the toggles take no cells
    EXPECT_EQ(prompt_seen.attr_after, TEXT_ATTR);
    EXPECT_EQ(prompt_seen.highlight, HIGH_ATTR);    // blink only for the prompt
    EXPECT_EQ(highlight_attribute, HIGH_ATTR);
    EXPECT_EQ(got, cancel ? 27u : 42u);
    EXPECT_EQ(escape_flag != 0, cancel);
    // Columns 15 to 41 blanked in the current attribute; the rest untouched.
    EXPECT_EQ(row_text(0, ROWS - 1, 15), filler.substr(0, 15));
    EXPECT_EQ(row_text(15, ROWS - 1, 27), std::string(27, ' '));
    EXPECT_EQ(row_text(42, ROWS - 1, COLUMNS - 42), filler.substr(42));
    EXPECT_EQ(headless_attr(15, ROWS - 1), TEXT_ATTR);
    EXPECT_EQ(headless_attr(41, ROWS - 1), TEXT_ATTR);
  }
}

}  // namespace
