// A screen whose size follows the window: the fit to the video segment, the
// smallest screen the boxes allow, the page kept across a new size, lines
// cut at the right edge, and the roads of a resize through the main loop.
#include "core_session.h"

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "test_screen.h"

namespace {

using namespace core_test;

TEST(WindowSize, DisplaysAreFittedToTheSegmentColumnsFirst) {
  const struct {
    int columns, rows;
    int16_t fit_columns, fit_rows;
  } cases[] = {
      {80, 25, 80, 25},
      {300, 120, 273, 120},   // narrower, every row kept
      {100, 400, 81, 400},
      {300, 500, 80, 409},    // not below 80 columns: rows go after them
      {40, 2000, 40, 819},    // already narrow: only rows go
      {40000, 1, 32767, 1},   // a column count must fit 16 bits
      {0, -3, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    int16_t columns = 0, rows = 0;
    video_fit_size(c.columns, c.rows, &columns, &rows);
    EXPECT_EQ(columns, c.fit_columns);
    EXPECT_EQ(rows, c.fit_rows);
    EXPECT_LE((int32_t)columns * rows * 2, (int32_t)VIDEO_SEGMENT_BYTES);
  }
}

TEST(WindowSize, TheSmallestScreenHoldsTheStatusRowAndTheLongestBoxes) {
  // The set item ends in column 79; the history picker's fifteen entries end
  // on row 19, above the status row on row 20.
  EXPECT_EQ(SCREEN_COLUMNS_MIN, 80);
  EXPECT_EQ(SCREEN_ROWS_MIN, 21);
  EXPECT_TRUE(screen_size_fits(80, 21));
  EXPECT_TRUE(screen_size_fits(273, 120));
  EXPECT_FALSE(screen_size_fits(79, 25));
  EXPECT_FALSE(screen_size_fits(80, 20));
}

TEST(WindowSize, ThePageKeepsItsTopLineUnlessTheTopicEndsAbove) {
  const struct {
    int16_t top, last, step;
    int16_t kept_top, kept_bottom;
  } cases[] = {
      {2, 39, 22, 2, 24},   // 80 x 24
      {2, 39, 38, 1, 39},   // 120 x 40: clamped as End clamps
      {1, 39, 23, 1, 24},   // back at 80 x 25
      {0, 5, 23, 0, 5},     // a short topic
      {0, -1, 23, 0, -1},   // a topic without lines
      {30, 39, 8, 30, 38},  // a smaller screen keeps the top line too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " of " << c.last << " by " << c.step);
    top_line = c.top;
    keep_page(c.last, c.step);
    EXPECT_EQ(top_line, c.kept_top);
    EXPECT_EQ(bottom_line, c.kept_bottom);
  }
}

TEST(WindowSize, TheCutWriterStopsAtTheRightEdge) {
  take_test_screen(20, 3);
  current_attribute = 0x17;
  highlight_attribute = 0x1E;
  write_markup_cut(15, 0, "ab\\\\cdefgh\\\\ij");
  EXPECT_STREQ(headless_text(15, 0, 5), "abcde");
  EXPECT_EQ(headless_attr(17, 0), 0x1E);
  EXPECT_STREQ(headless_text(0, 1, 20), "                    ");  // nothing ran on
  write_markup_cut(20, 2, "xyz");
  EXPECT_STREQ(headless_text(0, 2, 20), "                    ");
}

// The main loop over a topic of 40 lines, with the window resized at given
// waits.
class Resize : public ::testing::Test {
 protected:
  Collection collection;
  Script script;
  static inline std::vector<std::pair<int, int>> sizes;  // by wait, {0, 0}: none

  void SetUp() override {
    std::string topic = "151\n";
    for (int i = 1; i <= 40; ++i) topic += " Line " + std::to_string(i) + "\n";
    collection.write("TOPICS00/T00150", topic);
    reset_reading_core(collection.directory("TOPICS").c_str());
    sizes.clear();
    script.on_wait = [](size_t wait) {
      if (wait < sizes.size() && sizes[wait].first != 0) headless_resize(sizes[wait].first, sizes[wait].second);
    };
  }
  void TearDown() override { stop_script(); }

  // Starts on a screen of another size than 80 x 25.
  void fresh_screen(int16_t columns, int16_t rows) {
    reset_reading_core(collection.directory("TOPICS").c_str(), columns, rows);
  }
  void run(TopicNumber start, const std::vector<uint16_t>& keys) {
    script.keys = keys;
    current_topic = start;
    start_script(&script);
    EXPECT_EQ(run_main_loop(), 0);
    stop_script();
    EXPECT_EQ(script.next, script.keys.size()) << "the program ended early";
  }
  const Snapshot& at(size_t wait) const { return script.seen.at(wait); }
  static std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // The set and topic item of the last row of a snapshot.
  std::string status(size_t wait) const {
    const Snapshot& s = at(wait);
    return s.text(SET_TOPIC_COLUMN, (int16_t)(s.rows.size() - 1), SET_TOPIC_WIDTH);
  }
  std::string row(size_t wait, int16_t r) const { return trimmed(at(wait).text(2, r, 30)); }
};

TEST_F(Resize, WhileReadingThePageFollowsFromTheSameTopLine) {
  // Waits: 0 and 1 Down; 2 resized to 80 x 24; 3 to 120 x 40; 4 to 80 x 25.
  sizes = {{0, 0}, {0, 0}, {80, 24}, {120, 40}, {80, 25}};
  run(151, std::vector<uint16_t>{KEY_DOWN, KEY_DOWN, 'x', 'x', 'x'} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  ASSERT_GE(script.seen.size(), 6u);
  EXPECT_EQ(row(2, 0), "Line 3");
  // 80 x 24: 23 text rows from line 3; the status row on row 23.
  EXPECT_EQ(at(3).rows.size(), 24u);
  EXPECT_EQ(row(3, 0), "Line 3");
  EXPECT_EQ(row(3, 22), "Line 25");
  EXPECT_EQ(status(3), "TOPICS:   151");
  EXPECT_EQ(trimmed(at(3).text(PERCENT_COLUMN, 23, 5)), "61%");
  // 120 x 40: the topic ends above the last row, so the page ends on it.
  EXPECT_EQ(at(4).rows[0].size(), 120u);
  EXPECT_EQ(row(4, 0), "Line 2");
  EXPECT_EQ(row(4, 38), "Line 40");
  EXPECT_EQ(status(4), "TOPICS:   151");
  EXPECT_EQ(trimmed(at(4).text(PERCENT_COLUMN, 39, 5)), "100%");
  // 80 x 25 again, from that line.
  EXPECT_EQ(row(5, 0), "Line 2");
  EXPECT_EQ(row(5, 23), "Line 25");
  EXPECT_EQ(trimmed(at(5).text(PERCENT_COLUMN, 24, 5)), "61%");
}

TEST_F(Resize, TheClockComesWithTheStatusRowOfANewSize) {
  // Waits: 0 the viewer, resized to 100 x 30; 1 the viewer at that size,
  // drawn with no tick between: the clock stands on its new status row.
  saver_on = 0;  // the ticks leave the idle countdown alone
  start_clock();
  headless_set_starved_idles(0);  // each wait seen at its first tick
  sizes = {{100, 30}};
  run(151, std::vector<uint16_t>{'x', 'x'} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  stop_clock();
  ASSERT_GE(script.seen.size(), 2u);
  EXPECT_EQ(at(1).rows.size(), 30u);
  std::string clock = at(1).text(0, 29, 10);
  EXPECT_TRUE(clock[0] == ' ' && clock[3] == ':' && clock[6] == ':' && clock[9] == ' ' && isdigit(clock[1]) &&
              isdigit(clock[8]))
      << clock;
}

TEST_F(Resize, UnderABoxTheScreenStaysUntilTheViewerIsBack) {
  // Waits: 0 the viewer (Esc); 1 the menu, resized, Down; 2 the menu (Esc);
  // 3 the viewer.
  sizes = {{0, 0}, {100, 30}};
  run(151, std::vector<uint16_t>{KEY_ESC, KEY_DOWN, KEY_ESC} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  ASSERT_GE(script.seen.size(), 4u);
  // The menu as drawn, the bar moved by the Down (to Index) and not by
  // the resize.
  EXPECT_EQ(at(2).rows.size(), 25u);
  EXPECT_EQ(at(2).text(3, 4, 8), "DAWNDUSK");
  EXPECT_EQ(at(2).attr(4, 10), slot_attribute(SCRB));  // Point is grey without a mouse
  EXPECT_EQ(status(2), "TOPICS:   151");
  // Back in the viewer: the new size, the same page.
  EXPECT_EQ(at(3).rows.size(), 30u);
  EXPECT_EQ(at(3).rows[0].size(), 100u);
  EXPECT_EQ(row(3, 0), "Line 1");
  EXPECT_EQ(row(3, 28), "Line 29");
  EXPECT_EQ(status(3), "TOPICS:   151");
}

TEST_F(Resize, AMessageStaysThroughAResizeUntilAnInput) {
  // Waits: 0 the viewer (Right to 152, missing); 1 the message, resized,
  // then a key; 2 the viewer on 151 at the new size.
  sizes = {{0, 0}, {90, 30}};
  run(151, std::vector<uint16_t>{KEY_RIGHT, 'x'} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  ASSERT_GE(script.seen.size(), 3u);
  EXPECT_NE(at(1).text(11, 24, 40).find("doesn't exist"), std::string::npos);
  EXPECT_EQ(at(2).rows.size(), 30u);
  EXPECT_EQ(status(2), "TOPICS:   151");
  EXPECT_EQ(trimmed(at(2).text(11, 29, 40)), "");
}

TEST_F(Resize, AButtonHeldDoesNotHoldBackANewSize) {
  headless_set_mouse(2);
  detect_mouse();
  hide_mouse_pointer();
  // Wait 0: the viewer; the left button goes down and stays. Wait 1: the
  // click waits for its release; the window is resized. Wait 2: the button
  // is let go.
  script.on_wait = [](size_t wait) {
    if (wait == 0) headless_push_mouse_buttons(1);
    if (wait == 1) headless_resize(90, 30);
    if (wait == 2) headless_push_mouse_buttons(0);
  };
  run(151, std::vector<uint16_t>{'x', 'x', 'x', KEY_ESC} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  ASSERT_GE(script.seen.size(), 3u);
  EXPECT_EQ(at(1).rows.size(), 25u);
  EXPECT_EQ(at(2).rows.size(), 30u);  // taken with the button still down
  EXPECT_EQ(status(2), "TOPICS:   151");
}

TEST_F(Resize, BelowTheSmallestSizeANoticeWaitsAndQLeaves) {
  // Waits: 0 the viewer, resized to 60 x 15; 1 the notice ('x' does
  // nothing); 2 the notice, resized to 70 x 18; 3 the notice (q).
  sizes = {{60, 15}, {0, 0}, {70, 18}};
  run(151, {'x', 'x', KEY_ENTER, 'q'});
  ASSERT_EQ(script.seen.size(), 4u);
  EXPECT_EQ(at(1).rows.size(), 15u);
  EXPECT_EQ(at(1).rows[7], std::string(13, ' ') + "It needs 80 x 21 and has 60 x 15." + std::string(14, ' '));
  EXPECT_EQ(trimmed(at(1).rows[6]), std::string(18, ' ') + "The window is too small.");
  EXPECT_NE(at(3).rows[8].find("has 70 x 18."), std::string::npos);
  // q leaves as Quit does: the closing screen, cut at 70 columns.
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
  EXPECT_EQ(headless_text(0, 2, 70), std::string(70, ' '));
  EXPECT_EQ(platform_cursor_row, 11);
}

TEST_F(Resize, TheNoticeFitsItsWordsToANarrowWindow) {
  // Each size in its own run: the notice's rows, blanks trimmed, from the
  // top; the status row is left to the clock.
  const struct {
    int16_t columns, rows;
    std::vector<std::string> expected;
  } cases[] = {
      {36, 5, {"", "The window is too small.", "It needs 80 x 21 and has 36 x 5.", "Make it larger, or press q to leave."}},
      {34, 5, {"The window is too small.", "It needs 80 x 21 and has 34 x 5.", "Make it larger, or press q to",
               "leave."}},
      {30, 5, {"", "Too small.", "Needs 80 x 21, has 30 x 5.", "Larger, or q."}},
      {20, 5, {"Too small.", "Needs 80 x 21, has", "20 x 5.", "Larger, or q."}},
      {20, 3, {"Needs 80 x 21, has", "20 x 3."}},
      {12, 4, {"Needs", "80 x 21, has", "12 x 4."}},  // a size is never broken
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    TearDown();
    script = Script{};
    SetUp();
    sizes = {{c.columns, c.rows}};
    run(151, {'x', 'q'});
    ASSERT_EQ(script.seen.size(), 2u);
    const Snapshot& notice = at(1);
    ASSERT_EQ(notice.rows.size(), (size_t)c.rows);
    std::vector<std::string> shown;
    for (int16_t r = 0; r < c.rows - 1; ++r) {
      std::string text = trimmed(notice.rows[r]);
      size_t first = text.find_first_not_of(' ');
      // Centred: the blanks on the left are those on the right or one fewer.
      if (first != std::string::npos) {
        EXPECT_EQ(first, (size_t)(c.columns - (int16_t)(text.size() - first)) / 2);
      }
      shown.push_back(first == std::string::npos ? "" : text.substr(first));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    EXPECT_EQ(shown, c.expected);
    EXPECT_EQ(trimmed(notice.rows[c.rows - 1]), "");  // the clock's row
  }
  // Smaller than 20 x 3 the shortest wording shows what fits, from the top.
  TearDown();
  script = Script{};
  SetUp();
  sizes = {{1, 1}};
  run(151, {'x', 'q'});
  EXPECT_EQ(at(1).rows.at(0), "N");
}

TEST_F(Resize, AWindowTooSmallFromTheStartShowsTheNoticeBeforeAnyMessage) {
  // Wait 0: the notice on a 60 x 15 screen, before topic 152 is found
  // missing; the window grows, and the key given then dismisses the
  // message at once. Wait 1: topic 0, where the loop fell back.
  sizes = {{80, 25}};
  collection.write("TOPICS00/T00000", "0\n Topic zero\n");  // the fallback
  fresh_screen(60, 15);
  run(152, std::vector<uint16_t>{'x'} + std::vector<uint16_t>{KEY_ESC, 'Q'});
  ASSERT_GE(script.seen.size(), 2u);
  EXPECT_NE(at(0).rows[7].find("has 60 x 15."), std::string::npos);
  EXPECT_EQ(at(1).rows.size(), 25u);
  EXPECT_EQ(row(1, 0), "Topic zero");
}

TEST(ClosingScreen, OnAScreenSmallerThanItIsCutAndThePromptFollowsOnTheLastRow) {
  take_test_screen(40, 10);
  EXPECT_EQ(shut_down(), 0);
  for (int16_t column = 2; column < 40; ++column) EXPECT_EQ(headless_char(column, 0), 0xC4);
  EXPECT_EQ(headless_text(0, 2, 40), std::string(40, ' '));  // nothing of row 1 ran on
  EXPECT_EQ(std::string(headless_text(0, 3, 40)), "  Did you enjoy this program? Please tel");
  EXPECT_EQ(headless_text(0, 9, 40), std::string(40, ' '));  // the rule of row 9 gives way to the prompt
  EXPECT_EQ(platform_cursor_row, 9);
  EXPECT_EQ(platform_cursor_column, 0);
}

}  // namespace
