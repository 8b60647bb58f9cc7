// The Date command: month menu, day grid and Morning/Evening menu, their
// starting selections, the grid's moves and stepping back with Esc.
#include "core_session.h"

namespace {

using namespace core_test;

// Drives pick_date() through a scripted user and checks the topic number it returns, the screens
// along the way and the state it leaves behind. A test sets the clock with today(), which decides
// where the menus and the grid start, then hands its keys to pick(). Each key answers one wait, so
// script.seen.at(i) is the screen as it stood before key i was taken. The script belongs to the
// fixture and is replaced by each pick(), so seen must be read before the next call.
class DatePicker : public ::testing::Test {
 protected:
  Script script;

  void SetUp() override { reset_reading_core("unused"); }
  // The hook works on a pointer to the fixture's script, so it must be gone before the fixture is,
  // even if a test leaves pick() midway.
  void TearDown() override { stop_script(); }

  void today(int16_t month, int16_t day, int16_t hour) {
    headless_set_date_time(DosDateTime{2024, month, day, hour, 0, 0, 0});
    todays_topic();
  }

  TopicNumber pick(const std::vector<uint16_t>& keys) {
    // A fresh Script puts next, seen and overrun back to zero, so indexes into seen count from
    // this pick's first wait.
    script = Script{};
    script.keys = keys;
    start_script(&script);
    TopicNumber topic = pick_date();
    stop_script();
    EXPECT_EQ(script.overrun, 0) << "the picker wanted more input";
    EXPECT_EQ(script.next, script.keys.size()) << "the picker ended early";
    // The grid changes this value while it is open, so every way out of the picker has to restore
    // 100.
    EXPECT_EQ(horizontal_sensitivity, 100);
    return topic;
  }
};

struct GridMove {
  int16_t month, day;
  KeyCode key;
  int16_t expected;
};

TEST_F(DatePicker, GridMoves) {
  // Days run down columns of seven. Left and Right move by 7 and stay put if that leaves the
  // month: 24 March goes to 31, 25 March stays. Up and Down move by 1 but never cross into another
  // column, so 7 and 8 hold at their ends.
  const GridMove moves[] = {
      {3, 24, KEY_RIGHT, 31}, {3, 25, KEY_RIGHT, 25}, {3, 29, KEY_LEFT, 22}, {3, 7, KEY_LEFT, 7},
      {3, 8, KEY_LEFT, 1},    {3, 7, KEY_DOWN, 7},    {3, 14, KEY_DOWN, 14}, {3, 21, KEY_DOWN, 21},
      {3, 28, KEY_DOWN, 28},  {3, 31, KEY_DOWN, 31},  {3, 30, KEY_DOWN, 31}, {3, 1, KEY_UP, 1},
      {3, 8, KEY_UP, 8},      {3, 15, KEY_UP, 15},    {3, 22, KEY_UP, 22},   {3, 29, KEY_UP, 29},
      {3, 2, KEY_UP, 1},      {3, 1, KEY_DOWN, 2},    {4, 30, KEY_DOWN, 30}, {4, 23, KEY_RIGHT, 30},
      {4, 24, KEY_RIGHT, 24}, {2, 22, KEY_RIGHT, 29}, {2, 23, KEY_RIGHT, 23}, {2, 29, KEY_DOWN, 29},
      {3, 10, KEY_HOME, 10},  {3, 10, 'x', 10},
  };
  for (const GridMove& m : moves) {
    SCOPED_TRACE(testing::Message() << m.day << "." << m.month << " key " << m.key);
    today(m.month, m.day, 9);
    // Today's month, the move, the day, Morning.
    EXPECT_EQ(pick({KEY_ENTER, m.key, KEY_ENTER, KEY_ENTER}), topic_for_date(m.month, m.expected, 0));
    EXPECT_EQ(escape_flag, 0);
  }
}

TEST_F(DatePicker, GridShowsTheMonthWithTheBarOnTheDigits) {
  today(3, 16, 9);
  // Unlike the usual 100, so the check below can tell that the open grid uses the vertical value
  // for horizontal moves.
  vertical_sensitivity = 45;
  pick({KEY_ENTER, KEY_ENTER, KEY_ENTER});
  const Snapshot& grid = script.seen.at(1);
  EXPECT_EQ(grid.text(2, 4, 16), " March          ");
  EXPECT_EQ(grid.attr(2, 4), slot_attribute(TITL));
  EXPECT_EQ(grid.attr(17, 4), slot_attribute(TITL));
  EXPECT_EQ(grid.text(3, 5, 1), "1");
  EXPECT_EQ(grid.text(3, 11, 1), "7");
  EXPECT_EQ(grid.text(6, 5, 1), "8");
  // Day d stands at column 3 + 3 * ((d - 1) / 7), row 5 + (d - 1) % 7; for 16 that is column 9,
  // row 6.
  EXPECT_EQ(grid.text(9, 6, 2), "16");
  EXPECT_EQ(grid.text(15, 5, 2), "29");
  EXPECT_EQ(grid.text(15, 7, 2), "31");
  EXPECT_EQ(grid.text(15, 8, 2), "  ");
  EXPECT_EQ(grid.attr(9, 6), slot_attribute(SCRB));
  EXPECT_EQ(grid.attr(10, 6), slot_attribute(SCRB));
  EXPECT_EQ(grid.attr(11, 6), slot_attribute(MENU));
  EXPECT_EQ(grid.attr(8, 6), slot_attribute(MENU));
  EXPECT_EQ(grid.attr(2, 11), slot_attribute(MENU));
  EXPECT_EQ(grid.attr(17, 11), slot_attribute(MENU));
  EXPECT_NE(grid.attr(18, 11), slot_attribute(MENU));
  EXPECT_NE(grid.attr(2, 12), slot_attribute(MENU));
  EXPECT_EQ(grid.horizontal_sensitivity, 45);
  EXPECT_EQ(script.seen.at(0).horizontal_sensitivity, 100) << "only while the grid is open";
  // The half-of-day menu is titled with the day and the month.
  EXPECT_EQ(script.seen.at(2).text(3, 4, 8), "16 March");
}

TEST_F(DatePicker, GridPutsTheScreenBack) {
  // Neighbouring cells differ in both character and attribute, so a restore that is off by one row
  // or one column shows up.
  for (int16_t row = 0; row < 24; ++row)
    for (int16_t column = 0; column < 80; ++column)
      put_cell(column, row, (uint8_t)('a' + (row + column) % 26), (uint8_t)(row + column));
  Snapshot before = take_snapshot();
  today(2, 10, 9);
  // Leaves the grid by both ways, Esc to the month menu and Enter to the half-of-day menu, and
  // reopens it from each before cancelling.
  pick({KEY_ENTER, KEY_ESC, KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC, KEY_ESC});
  Snapshot after = take_snapshot();
  EXPECT_EQ(after.rows, before.rows);
  EXPECT_EQ(after.attrs, before.attrs);
  EXPECT_NE(escape_flag, 0);
}

struct StartingDay {
  int16_t month, day;  // today
  KeyCode month_key;
  int16_t chosen_month, first_day;
};

TEST_F(DatePicker, GridStartsOnTodayWhenTheMonthHasIt) {
  // A day the chosen month lacks falls back to the 1st, not to the month's last day: 31 May then
  // June gives 1.
  const StartingDay cases[] = {
      {5, 31, 'u', 6, 1}, {5, 31, 'l', 7, 31}, {1, 29, 'F', 2, 29}, {1, 30, 'F', 2, 1}, {1, 31, 'A', 4, 1},
  };
  for (const StartingDay& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << "." << c.month << " then " << (char)c.month_key);
    today(c.month, c.day, 9);
    EXPECT_EQ(pick({c.month_key, KEY_ENTER, KEY_ENTER}), topic_for_date(c.chosen_month, c.first_day, 0));
  }
}

struct Hotkey {
  KeyCode month_key, half_key;
  // evening is 0 for Morning and 1 for Evening, as topic_for_date() takes it.
  int16_t month, evening;
};

TEST_F(DatePicker, HotkeysChooseMonthAndHalfOfDay) {
  const Hotkey cases[] = {{'y', 'M', 5, 0}, {'u', 'E', 6, 1}, {'l', 'e', 7, 1}, {'g', 'm', 8, 0},
                          {'J', 'E', 1, 1}, {'d', 'M', 12, 0}, {'S', 'E', 9, 1}};
  // Today is the 1st, so Enter in the grid takes day 1 in whichever month the hotkey opened.
  today(3, 1, 9);
  for (const Hotkey& c : cases) {
    SCOPED_TRACE((char)c.month_key);
    EXPECT_EQ(pick({c.month_key, KEY_ENTER, c.half_key}), topic_for_date(c.month, 1, c.evening));
  }
}

TEST_F(DatePicker, SixteenthOfMarchEvening) {
  today(1, 1, 9);
  // March, then from the 1st: Right twice to the 15th, Down to the 16th.
  EXPECT_EQ(pick({'M', KEY_RIGHT, KEY_RIGHT, KEY_DOWN, KEY_ENTER, 'E'}), 28151u);
  EXPECT_EQ(pick({'M', KEY_RIGHT, KEY_RIGHT, KEY_ENTER, 'M'}), 28015u);
}

TEST_F(DatePicker, EscStepsBackThroughTheThreeSteps) {
  today(1, 16, 15);  // Evening
  const TopicNumber topic = pick({
      'M',        // March
      KEY_DOWN,   // the 17th
      KEY_ESC,    // back to the month menu, on January again
      'M',        // March: the grid starts on the 16th again
      KEY_DOWN,   // the 17th
      KEY_ENTER,  // to the half-of-day menu, on Evening
      KEY_ESC,    // back to the grid, on the 16th
      KEY_ENTER,  // the 16th
      KEY_ENTER,  // Evening
  });
  EXPECT_EQ(topic, 28151u);
  // Esc inside the later steps must not leave the flag set, or a finished choice would look
  // cancelled.
  EXPECT_EQ(escape_flag, 0);
  // The month menu opened again on January, the grid twice on the 16th.
  EXPECT_EQ(script.seen.at(3).attr(4, 5), slot_attribute(SCRB));
  EXPECT_EQ(script.seen.at(1).attr(9, 6), slot_attribute(SCRB));
  EXPECT_EQ(script.seen.at(4).attr(9, 6), slot_attribute(SCRB));
  EXPECT_EQ(script.seen.at(7).attr(9, 6), slot_attribute(SCRB));
  EXPECT_EQ(script.seen.at(6).attr(4, 6), slot_attribute(SCRB)) << "Evening preselected";

  // Esc in the month menu cancels the command.
  pick({KEY_ESC});
  EXPECT_NE(escape_flag, 0);
}

TEST_F(DatePicker, NextDateOffersTodayAgain) {
  today(1, 16, 9);
  EXPECT_EQ(pick({'M', KEY_ENTER, 'E'}), 28151u);
  pick({KEY_ENTER, KEY_ENTER, KEY_ENTER});
  EXPECT_EQ(script.seen.at(0).attr(4, 5), slot_attribute(SCRB)) << "January";
  EXPECT_EQ(script.seen.at(1).text(2, 4, 8), " Januari");
  EXPECT_EQ(script.seen.at(1).attr(9, 6), slot_attribute(SCRB)) << "the 16th";
  EXPECT_EQ(script.seen.at(2).attr(4, 5), slot_attribute(SCRB)) << "Morning";
  // Choosing 16 March must leave today's date alone, since the next pick starts from it.
  EXPECT_EQ(today_month, 1);
  EXPECT_EQ(today_day, 16);
}

}  // namespace
