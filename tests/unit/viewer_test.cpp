// The topic viewer on the headless screen: line ranges, the percentage, line
// scrolling in place, empty topics and cancelled pointing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "test_screen.h"

namespace {

constexpr int16_t PAGE = 23;  // 25 rows: text rows 0 to 23
constexpr int16_t LINE_WIDTH = 8;
constexpr int16_t MARK_COLUMN = 70;
constexpr uint8_t MARK = '#';
constexpr size_t MAX_STEPS = 200;

char topic_store[TOPIC_BUFFER_MAX];

// What the screen shows while the viewer waits for its next input.
struct Seen {
  int16_t top, bottom;          // top_line, bottom_line
  std::string first_row, last_row;  // text rows 0 and PAGE from column 1
  std::string percent;          // the percentage item, blanks trimmed
  TopicNumber topic;            // current_topic
  uint8_t mark;                 // the cell where a test left a mark
  int16_t mark_row;
};

// The user's side of a viewer run: the keys to press, one per wait, and what
// the screen showed at each wait; Esc once the keys run out.
struct Script {
  std::vector<KeyCode> keys;
  std::vector<Seen> seen;
  size_t next = 0;
  int16_t mark_row = -1;  // a row to mark at the first wait, -1 for none
};
Script* script;

std::string row_text(int16_t column, int16_t row, int16_t width) { return headless_text(column, row, width); }

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void at_wait() {
  Script& s = *script;
  if (s.seen.empty() && s.mark_row >= 0) put_cell(MARK_COLUMN, s.mark_row, MARK, 0x17);
  Seen now{top_line,
           bottom_line,
           row_text(1, 0, LINE_WIDTH),
           row_text(1, PAGE, LINE_WIDTH),
           trimmed(row_text(PERCENT_COLUMN, status_row, 5)),
           current_topic,
           0,
           -1};
  for (int16_t row = 0; row <= PAGE; ++row)
    if (headless_char(MARK_COLUMN, row) == MARK) now.mark = MARK, now.mark_row = row;
  s.seen.push_back(now);
  bool more = s.next < s.keys.size() && s.seen.size() < MAX_STEPS;
  headless_push_key(more ? s.keys[s.next++] : KEY_ESC);
}

// "line 007" and its newline, as the viewer draws it from column 1.
std::string label(int k) {
  char text[24];  // room for any int
  std::snprintf(text, sizeof text, "line %03d", k);
  return text;
}

class Viewer : public ::testing::Test {
 protected:
  Script run;
  TopicText saved_topic{};  // what other tests find in the topic buffer

  void SetUp() override {
    saved_topic = topic_text;
    take_test_screen(80, 25);
    std::strcpy(topic_sets[0].name, "TOPICS");
    current_set = &topic_sets[0];
    current_topic = shown_topic = 150;
    idle_countdown = saver_timeout = 1000000;
    escape_flag = 0;
    headless_set_mouse(0);
    detect_mouse();
    script = &run;
    headless_starved_hook = at_wait;
    load_lines(0);
  }

  void TearDown() override {
    headless_starved_hook = nullptr;
    script = nullptr;
    topic_text = saved_topic;
  }

  // Fills the topic buffer with lines 0..last, as the reader leaves them.
  static void load_lines(int16_t last) {
    char* write = topic_store;
    for (int k = 0; k <= last; ++k) {
      topic_text.lines[k] = write;
      write += std::sprintf(write, "%s\n", label(k).c_str());
    }
    *write = '\0';
    topic_text.text_buffer = topic_store;
    topic_text.buffer_size = sizeof topic_store;
    topic_text.last_line = last;
  }

  uint8_t view(std::vector<KeyCode> keys, uint16_t keep = 0, int16_t mark_row = -1) {
    run = Script{};
    run.keys = std::move(keys);
    run.mark_row = mark_row;
    return view_topic(keep);
  }

  // What one wait should show: the line range and the percentage item.
  struct Shown {
    int16_t top, bottom;
    const char* percent;
  };

  // Checks every wait against the expected line range, the rows that go
  // with it and the percentage.
  void expect_shown(const std::vector<Shown>& expected) {
    ASSERT_GE(run.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const Seen& s = run.seen[i];
      const Shown& e = expected[i];
      SCOPED_TRACE("wait " + std::to_string(i));
      EXPECT_EQ(s.top, e.top);
      EXPECT_EQ(s.bottom, e.bottom);
      EXPECT_EQ(s.first_row, label(e.top));
      EXPECT_EQ(s.last_row, e.bottom - e.top == PAGE ? label(e.bottom) : std::string(LINE_WIDTH, ' '));
      EXPECT_EQ(s.percent, e.percent);
    }
  }
};

TEST_F(Viewer, PagesAndLinesOfALongTopic) {
  load_lines(100);
  std::vector<KeyCode> keys = {KEY_PGDN, KEY_END, KEY_DOWN, KEY_PGUP, KEY_HOME, KEY_UP};
  for (int i = 0; i < 10; ++i) keys.push_back(KEY_DOWN);
  keys.push_back(KEY_PGUP);
  EXPECT_EQ(view(keys), VIEW_MENU);
  // Lines 0 to 100: the last line shown is that many percent of the way.
  const std::vector<Shown> shown = {
      {0, 23, "23%"},  {23, 46, "46%"}, {77, 100, "100%"}, {77, 100, "100%"}, {54, 77, "77%"},
      {0, 23, "23%"},  {0, 23, "23%"},  {1, 24, "24%"},    {2, 25, "25%"},    {3, 26, "26%"},
      {4, 27, "27%"},  {5, 28, "28%"},  {6, 29, "29%"},    {7, 30, "30%"},    {8, 31, "31%"},
      {9, 32, "32%"},  {10, 33, "33%"}, {0, 23, "23%"},
  };
  expect_shown(shown);
  EXPECT_EQ(run.seen.size(), shown.size());
}

TEST_F(Viewer, ShortTopicsStayOnOnePage) {
  const std::vector<KeyCode> keys = {KEY_HOME, KEY_UP, KEY_PGUP, KEY_END, KEY_DOWN, KEY_PGDN};
  for (int16_t last : {0, 5, 22}) {
    SCOPED_TRACE("last line " + std::to_string(last));
    load_lines(last);
    view(keys);
    // The whole topic is on the page: 100% throughout, a topic of one line
    // included.
    expect_shown(std::vector<Shown>(keys.size() + 1, Shown{0, last, "100%"}));
    EXPECT_EQ(row_text(1, last, LINE_WIDTH), label(last));
    EXPECT_EQ(row_text(0, (int16_t)(last + 1), 80), std::string(80, ' '));
  }
}

TEST_F(Viewer, LineScrollMovesRowsAndDrawsOnlyTheNewLine) {
  load_lines(100);
  // The mark left in row 5 survives a scroll only if the rows are moved
  // rather than drawn again.
  view({KEY_DOWN, KEY_DOWN, KEY_UP}, 0, 5);
  ASSERT_EQ(run.seen.size(), 4u);
  EXPECT_EQ(run.seen[1].mark_row, 4);
  EXPECT_EQ(run.seen[1].first_row, label(1));
  EXPECT_EQ(run.seen[1].last_row, label(24));
  EXPECT_EQ(run.seen[2].mark_row, 3);
  EXPECT_EQ(run.seen[3].mark_row, 4);
  EXPECT_EQ(run.seen[3].first_row, label(1));
  EXPECT_EQ(row_text(1, 22, LINE_WIDTH), label(23));
  // The line that came in at the top starts in TEXT, column 0 blank.
  EXPECT_EQ(headless_char(0, 0), ' ');
  EXPECT_EQ(headless_attr(1, 0), default_colour_table[TEXT]);
}

TEST_F(Viewer, PageDrawsMarkupAndTheStatusRow) {
  load_lines(1);
  std::strcpy(topic_text.lines[1], "a\\\\b\\\\c\n");
  view({});
  EXPECT_EQ(row_text(1, 1, 3), "abc");
  EXPECT_EQ(headless_attr(1, 1), default_colour_table[TEXT]);
  EXPECT_EQ(headless_attr(2, 1), default_colour_table[HIGH]);
  EXPECT_EQ(headless_attr(3, 1), default_colour_table[TEXT]);
  EXPECT_EQ(headless_attr(0, 1), default_colour_table[TEXT]);
  EXPECT_EQ(row_text(SET_TOPIC_COLUMN, status_row, 13), "TOPICS:   150");
  EXPECT_EQ(headless_attr(MESSAGE_COLUMN, status_row), default_colour_table[TEXT]);
  EXPECT_EQ(headless_attr(66, status_row), default_colour_table[TEXT]);
  EXPECT_EQ(headless_attr(5, status_row), default_colour_table[HIGH]);
}

TEST_F(Viewer, EmptyTopicAfterAFullOneShowsNoOldLine) {
  load_lines(100);
  view({KEY_PGDN});
  topic_text.last_line = -1;  // the old lines are still in the buffer
  view({KEY_END, KEY_DOWN, KEY_PGDN, KEY_UP, KEY_PGUP, KEY_HOME});
  ASSERT_EQ(run.seen.size(), 7u);
  for (const Seen& s : run.seen) {
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.bottom, -1);
    EXPECT_EQ(s.percent, "100%");
  }
  for (int16_t row = 0; row <= PAGE; ++row) EXPECT_EQ(row_text(0, row, 80), std::string(80, ' ')) << row;
}

TEST_F(Viewer, KeepPositionShowsThePageWhereItWasLeft) {
  load_lines(100);
  view({KEY_PGDN, KEY_DOWN});
  view({}, 1);
  EXPECT_EQ(run.seen[0].top, 24);
  EXPECT_EQ(run.seen[0].first_row, label(24));
  EXPECT_EQ(run.seen[0].last_row, label(47));
  view({});
  EXPECT_EQ(run.seen[0].first_row, label(0));
}

TEST_F(Viewer, ResultsOfTheNavigationKeys) {
  struct Case {
    KeyCode key;
    uint8_t result;
  };
  load_lines(100);
  for (Case c : {Case{KEY_LEFT, VIEW_PREVIOUS}, Case{KEY_RIGHT, VIEW_NEXT}, Case{KEY_ESC, VIEW_MENU}}) {
    EXPECT_EQ(view({c.key}), c.result);
    EXPECT_EQ(run.seen.size(), 1u);
  }
  // Keys without a meaning here leave the viewer waiting on the same page.
  EXPECT_EQ(view({'a', 0x3B00, KEY_PGDN}), VIEW_MENU);
  ASSERT_EQ(run.seen.size(), 4u);
  EXPECT_EQ(run.seen[2].top, 0);
  EXPECT_EQ(run.seen[3].top, 23);
}

TEST_F(Viewer, EnterWithoutAMouseKeepsWaitingOnTheSamePage) {
  load_lines(100);
  view({KEY_DOWN, KEY_ENTER, KEY_DOWN}, 0, 5);
  ASSERT_EQ(run.seen.size(), 4u);
  EXPECT_EQ(run.seen[2].topic, 150u);
  EXPECT_EQ(run.seen[2].top, 1);
  EXPECT_EQ(run.seen[2].mark_row, 4);  // no redraw
  EXPECT_EQ(run.seen[3].top, 2);
  EXPECT_EQ(current_topic, 150u);
}

TEST_F(Viewer, EnterPointsAtANumberAndReturnsIt) {
  headless_set_mouse(2);
  detect_mouse();
  hide_mouse_pointer();
  load_lines(100);
  static int waits;
  waits = 0;
  // At the first wait: Enter, then a click on the 7 of "line 007" in row 7
  // once pointing has begun. Any later wait ends the run with Esc.
  headless_starved_hook = [] {
    if (waits++ > 0) {
      headless_push_key(KEY_ESC);
      return;
    }
    headless_push_key(KEY_ENTER);
    // The tick of this wait would count too: the pointer moves only after
    // pointing has placed it at its start.
    headless_push_mouse_position(8, 7, 2);
    headless_push_mouse_buttons(1);
    headless_push_mouse_buttons(0, 1);
  };
  EXPECT_EQ(view_topic(0), VIEW_POINTED);
  EXPECT_EQ(current_topic, 7u);
  EXPECT_EQ(escape_flag, 0);
}

}  // namespace
