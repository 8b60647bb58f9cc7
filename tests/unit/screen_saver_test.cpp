// The screen saver: its frames, its banner, its end and what it restores,
// on the manual clock of the headless back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

// The tests look for this value in idle_countdown: start() sets the countdown to 0, so finding
// 5000 there afterwards shows that the saver ran and reset it.
constexpr uint32_t TIMEOUT = 5000;
constexpr uint8_t FOUND_HIGHLIGHT = 0x0E;
// Twenty-two characters, one for each letter of the snake, head first. The two blanks at the end
// matter to the mirrored order: the last one stays at the tail whichever way the text runs.
const char LETTERS[] = "DAWNDUSK * press key  ";

class ScreenSaver : public ::testing::Test {
 protected:
  void SetUp() override { start(80, 25, 0); }
  // The memory test lowers far_memory_limit, and the limit is a global, so it is lifted here
  // before the next test.
  void TearDown() override {
    if (clock_running) stop_clock();
    far_memory_limit = -1;
  }

  // A fresh machine of that size, the clock running, the saver's window at
  // its first place, and a mouse of that many buttons (0: none).
  static void start(int16_t columns, int16_t rows, uint16_t buttons) {
    // Tests with several cases call start() again, so a clock may still be running from SetUp or
    // the case before. It has to stop before the screen and the tick counters are replaced beneath
    // it.
    if (clock_running) stop_clock();
    take_test_screen(columns, rows);
    headless_set_mouse(buttons);
    current_attribute = 0x30;
    highlight_attribute = FOUND_HIGHLIGHT;
    saver_on = 1;
    saver_timeout = TIMEOUT;
    idle_countdown = 0;
    show_clock = 1;
    banner_column = banner_row = last_banner_column = last_banner_row = 20;
    banner_row_step = 1;
    banner_column_step = 10;
    banner_step_countdown = 0;
    banner_step_period = 5;
    // Cleared before detection, so a count left by an earlier case with a mouse cannot stand in
    // for a mouse this case lacks.
    button_count = 0;
    detect_mouse();
    if (button_count != 0) hide_mouse_pointer();
    headless_set_bios_ticks(0);
    headless_set_date_time(DosDateTime{2026, 1, 1, 0, 0, 0, 0}, true);  // the same midnight, running
    tick_count = 0;
    extra_tick_taken = 0;
    start_clock();
  }

  // Starts the animation as the saver does, without saving the screen.
  static void begin_frames() {
    build_saver_banner();
    // Sets the letters on their starting diagonal, so a test that wants a letter elsewhere
    // overwrites saver_letters after begin_frames(), not before.
    start_saver_animation();
  }
  // Expects 0, the result for "go on", from each frame. A failed ASSERT leaves just this helper,
  // not the calling test, which carries on with its own checks.
  static void frames(int n) {
    for (int i = 0; i < n; i++) ASSERT_EQ(run_saver_frame(), 0);
  }

  // A screen with something on every cell and a console state of its own.
  static void draw_page() {
    // Character and attribute both depend on the position, so a copy put back one cell or one row
    // off would not compare equal. Row 1, column 2, for example, gets 'D' with attribute 0x11.
    for (int16_t row = 0; row < screen_rows; row++)
      for (int16_t column = 0; column < screen_columns; column++)
        put_cell(column, row, (uint8_t)('A' + (row + column) % 26), (uint8_t)(0x10 + row % 7));
    console_set_window(2, 3, (int16_t)(screen_columns - 1), (int16_t)(screen_rows - 2));
    console_set_attribute(0x17);
    console_goto(5, 4);
  }
  // Copies two bytes a cell, character and attribute, which makes 4000 bytes at 80 by 25. Being a
  // copy, it stays as it was while the saver draws.
  static std::vector<uint8_t> screen_bytes() {
    return std::vector<uint8_t>(screen_memory, screen_memory + screen_columns * screen_rows * 2);
  }
  static std::string text(int16_t column, int16_t row, int16_t width) {
    return std::string(headless_text(column, row, width), (size_t)width);
  }
  static bool same_info(const ScreenInfo& a, const ScreenInfo& b) {
    return a.window_left == b.window_left && a.window_top == b.window_top && a.window_right == b.window_right &&
           a.window_bottom == b.window_bottom && a.attribute == b.attribute && a.cursor_column == b.cursor_column &&
           a.cursor_row == b.cursor_row;
  }
};

// Display characters of a banner text: a group of five bytes counts as one.
std::vector<std::string> display_characters(const char* text) {
  // A group is two backslashes, one character and two more backslashes. The text must hold whole
  // groups, because five bytes are taken at a backslash without looking for the NUL.
  std::vector<std::string> shown;
  for (const char* p = text; *p != 0;) {
    size_t bytes = *p == '\\' ? 5 : 1;
    shown.emplace_back(p, bytes);
    p += bytes;
  }
  return shown;
}

TEST_F(ScreenSaver, TheBannerIsBuiltAsItsPartsSayAndFitsItsView) {
  begin_frames();
  std::string banner = saver_banner;
  EXPECT_EQ((size_t)saver_banner_length, banner.size());
  EXPECT_LE(banner.size(), 239u);
  std::string name = std::string(24, ' ');
  // Each letter of the name is a group of its own, so eight display characters take 40 bytes. With
  // the 24 blanks and the version the beginning is 69 bytes long.
  for (const char* c = "DAWNDUSK"; *c != 0; c++) name += std::string("\\\\") + *c + "\\\\";
  name += " 0.41";
  EXPECT_EQ(banner.substr(0, name.size()), name);
  const std::string tail = " \\\\-\\\\ nice program huh? \\\\:\\\\\\\\-\\\\\\\\)\\\\  ";
  // Must hold before the subtraction below, which is unsigned and would wrap round for a shorter
  // banner. Strictly greater also means that something stands between the name and the tail.
  ASSERT_GT(banner.size(), name.size() + tail.size());
  EXPECT_EQ(banner.substr(banner.size() - tail.size()), tail);
  EXPECT_EQ(std::string(banner_view), std::string(20, ' '));

  // Every backslash begins a group, and no 20 display characters, counted
  // round the end, hold more than the view has room for.
  std::vector<std::string> shown = display_characters(saver_banner);
  for (const std::string& c : shown) {
    if (c[0] != '\\') continue;
    ASSERT_EQ(c.size(), 5u);
    EXPECT_TRUE(c[1] == '\\' && c[2] != '\\' && c[3] == '\\' && c[4] == '\\') << c;
  }
  // The banner runs in a circle, so windows that start near the end continue at the beginning.
  // Twelve groups among 20 display characters come to 12 * 5 + 8 = 68 bytes, the most that the
  // view may have to hold before its NUL.
  for (size_t start = 0; start < shown.size(); start++) {
    int groups = 0;
    for (size_t i = 0; i < 20; i++) groups += shown[(start + i) % shown.size()].size() == 5;
    EXPECT_LE(groups, 12) << "from display character " << start;
  }
}

TEST_F(ScreenSaver, TheLettersStartOnTheirDiagonalAndTheHeadBouncesOffTheTop) {
  begin_frames();
  for (int i = 0; i < SAVER_LETTER_COUNT; i++) {
    EXPECT_EQ(saver_letters[i].column, 24 + i);
    EXPECT_EQ(saver_letters[i].row, i);
    EXPECT_EQ(saver_letters[i].character, (uint8_t)LETTERS[i]);
    EXPECT_EQ(saver_letters[i].colour, 3);
  }
  EXPECT_EQ(headless_attr(0, 0), 0x00);  // black all over
  EXPECT_EQ(headless_attr(79, 24), 0x00);
  EXPECT_EQ(current_attribute, 7);
  EXPECT_EQ(highlight_attribute, FOUND_HIGHLIGHT);

  frames(1);
  // A frame draws first and moves afterwards: the screen shows the head at column 24, row 0, while
  // saver_letters[0] already holds its next place, column 23, row 1.
  EXPECT_EQ(headless_char(24, 0), 'D');
  EXPECT_EQ(headless_attr(24, 0), 3);
  EXPECT_EQ(headless_char(45, 21), ' ');
  EXPECT_EQ(saver_letters[0].column, 23);
  EXPECT_EQ(saver_letters[0].row, 1);
  EXPECT_EQ(saver_letters[1].column, 24);  // the others follow the track
  EXPECT_EQ(saver_letters[1].row, 0);
  frames(1);
  EXPECT_EQ(headless_char(23, 1), 'D');
  // The bounce off the top took the head's colour from 3 to 2. The letter behind it is still drawn
  // in 3.
  EXPECT_EQ(headless_attr(23, 1), 2);
  EXPECT_EQ(headless_char(24, 0), 'A');
  EXPECT_EQ(headless_attr(24, 0), 3);
}

TEST_F(ScreenSaver, AFrameTakesThreeTicks) {
  begin_frames();
  uint32_t before = platform_tick_clock();
  frames(4);
  // Other tests time their input by this: a key pushed with a delay of 3 * 4 ticks arrives in the
  // fourth frame.
  EXPECT_EQ(platform_tick_clock() - before, 12u);
  EXPECT_EQ(delay_ticks, 0u);
}

TEST_F(ScreenSaver, TheWindowDriftsOneRowEveryFiveFramesAndTurnsAtRow24) {
  begin_frames();
  std::vector<int16_t> rows;
  for (int frame = 1; frame <= 25; frame++) {
    frames(1);
    rows.push_back(banner_row);
  }
  std::vector<int16_t> expected;
  // A step falls in each fifth frame, and the row is noted after the frame, so frame 5 already
  // counts as 21. Row 24 is reached in frame 20, and the next step, in frame 25, goes straight
  // back to 23.
  for (int frame = 1; frame <= 25; frame++)
    expected.push_back(frame < 5 ? 20 : frame < 10 ? 21 : frame < 15 ? 22 : frame < 20 ? 23 : frame < 25 ? 24 : 23);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(banner_column, 20);  // no sideways step without a push
}

TEST_F(ScreenSaver, TheBannerEntersAtTheRightEndInTheSixthFrameAndRunsLeft) {
  begin_frames();
  // The banner starts with 24 blanks and the view shows 20, so four more blanks pass before the
  // first letter can enter.
  frames(5);
  EXPECT_EQ(text(20, 20, 20), std::string(20, ' '));
  frames(1);  // drawn in row 21, where the fifth frame's step took it
  EXPECT_EQ(text(20, 21, 20), std::string(19, ' ') + "D");
  EXPECT_EQ(headless_attr(39, 21), FOUND_HIGHLIGHT);
  EXPECT_EQ(headless_attr(38, 21), 7);
  frames(1);
  EXPECT_EQ(text(20, 21, 20), std::string(18, ' ') + "DA");
  // The D entered at column 39 in frame 6 and moved one column a frame, so by frame 27 it and the
  // A have left the view and the W stands at column 20. The K, last letter of the name, is at
  // column 25, hence the two attribute checks below.
  frames(20);
  // Twenty-seven frames: the name and the version, in row 23 by now.
  EXPECT_EQ(text(20, 23, 11), "WNDUSK 0.41");
  EXPECT_EQ(headless_attr(25, 23), FOUND_HIGHLIGHT);
  EXPECT_EQ(headless_attr(26, 23), 7);
}

TEST_F(ScreenSaver, TheBannerComesRoundWhole) {
  begin_frames();
  // Kept as a copy because the frames turn saver_banner round in place.
  std::string first = saver_banner;
  size_t count = display_characters(saver_banner).size();
  for (size_t i = 0; i < count; i++) {
    frames(1);
    // A group has to move from front to end whole, in a single frame. The length in bytes must
    // therefore hold after each frame, not just after the full round.
    ASSERT_EQ(std::string(saver_banner).size(), first.size());
  }
  EXPECT_EQ(std::string(saver_banner), first);
}

TEST_F(ScreenSaver, ALetterRunningIntoTheWindowPushesIt) {
  begin_frames();
  // The window covers columns 20 to 39 from row 20 down. From column 30, row 19 a step right and
  // down would lead into it, so the row step turns while the column step stays.
  saver_letters[0] = {30, 19, 'D', 9};
  head_column_step = 1;
  head_row_step = 1;
  frames(1);
  // The head bounced back up, the window took its downward step at once.
  EXPECT_EQ(saver_letters[0].column, 31);
  EXPECT_EQ(saver_letters[0].row, 18);
  EXPECT_EQ(head_row_step, -1);
  EXPECT_EQ(saver_letters[0].colour, 8);
  // The window's text takes the colour the letter had when it hit, 9, while the letter itself goes
  // on to 8.
  EXPECT_EQ(current_attribute, 9);
  EXPECT_EQ(highlight_attribute, 7);
  EXPECT_EQ(banner_row, 21);
  EXPECT_EQ(banner_row_step, 1);
  // The push shortens the period from 5 frames to 1, so the window now moves in each frame until
  // it turns at row 24. The turn brings the sideways step and sets the period back to 5.
  EXPECT_EQ(banner_step_period, 1);

  std::vector<int16_t> rows, columns;
  for (int i = 0; i < 4; i++) {
    frames(1);
    rows.push_back(banner_row);
    columns.push_back(banner_column);
  }
  // One row a frame to row 24, then the turn with a step sideways.
  EXPECT_EQ(rows, (std::vector<int16_t>{22, 23, 24, 23}));
  EXPECT_EQ(columns, (std::vector<int16_t>{20, 20, 20, 30}));
  EXPECT_EQ(banner_row_step, -1);
  EXPECT_EQ(banner_step_period, 5);
}

TEST_F(ScreenSaver, TheWindowTurnsSidewaysAtColumns0And60) {
  const struct {
    // The window is 20 columns wide, so at column 60 it touches the right edge of an 80-column
    // screen. The third case lies between the edges and keeps its direction.
    int16_t column, step, expected_column, expected_step;
  } cases[] = {{60, 10, 50, -10}, {0, -10, 10, 10}, {40, -10, 30, -10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    start(80, 25, 0);
    begin_frames();
    banner_column = last_banner_column = c.column;
    banner_column_step = c.step;
    banner_row = 0;
    banner_row_step = -1;
    // Period 1 is the state after a push, which the sideways step needs, and countdown 1 makes the
    // step fall in the very next frame. With row 0 and an upward step that frame also has to turn.
    banner_step_period = banner_step_countdown = 1;
    saver_letters[0] = {70, 10, 'D', 5};  // well away from the window
    frames(1);
    EXPECT_EQ(banner_row, 1);
    EXPECT_EQ(banner_column, c.expected_column);
    EXPECT_EQ(banner_column_step, c.expected_step);
  }
}

TEST_F(ScreenSaver, TheHeadBouncesOffTheSidesAndTheLettersReadOnward) {
  const struct {
    const char* name;
    SaverLetter head;
    int16_t column_step, row_step;
    int16_t column, row;
    uint8_t colour;
    // These say which order of the text to expect afterwards. With both false the order is not
    // checked.
    bool right_edge, left_edge;
  } cases[] = {
      {"right", {79, 10, 'D', 5}, 1, 1, 78, 11, 4, true, false},
      {"left", {0, 10, 'D', 1}, -1, 1, 1, 11, 15, false, true},
      {"corner", {79, 24, 'D', 5}, 1, 1, 78, 23, 3, true, false},
      {"top", {40, 0, 'D', 5}, 1, -1, 41, 1, 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(80, 25, 0);
    begin_frames();
    banner_row = 3;  // out of the way
    saver_letters[0] = c.head;
    head_column_step = c.column_step;
    head_row_step = c.row_step;
    frames(1);
    EXPECT_EQ(saver_letters[0].column, c.column);
    EXPECT_EQ(saver_letters[0].row, c.row);
    // Each bounce lowers the colour by one, so the corner, which turns both steps, goes from 5 to
    // 3. Below 1 it wraps to 15, because 0 would be black on black.
    EXPECT_EQ(saver_letters[0].colour, c.colour);
    // After the right edge the head leads to the left and the text reads onward from it. After the
    // left edge the head is at the right end, so the characters are mirrored: letter 0 gets
    // LETTERS[20] and letter 20 the 'D'. The last letter stays out of the exchange and is checked
    // below.
    for (int i = 0; i < SAVER_LETTER_COUNT - 1; i++) {
      if (c.right_edge) {
        EXPECT_EQ(saver_letters[i].character, (uint8_t)LETTERS[i]);
      }
      if (c.left_edge) {
        EXPECT_EQ(saver_letters[i].character, (uint8_t)LETTERS[20 - i]);
      }
    }
    EXPECT_EQ(saver_letters[21].character, ' ');
  }
}

TEST_F(ScreenSaver, AKeyEndsItAndEverythingComesBack) {
  // One plain key and one extended key, since an extended key has to be taken from the input
  // completely.
  const uint16_t keys[] = {'a', KEY_HOME};
  for (uint16_t key : keys) {
    SCOPED_TRACE(key);
    start(80, 25, 0);
    draw_page();
    current_attribute = 0x30;
    highlight_attribute = 0x31;
    std::vector<uint8_t> before = screen_bytes();
    ScreenInfo info_before;
    console_screen_info(&info_before);
    headless_push_key(key, 3 * 4);  // arrives during the fourth frame

    run_screen_saver();
    EXPECT_EQ(saver_letters[0].row, 4);  // four frames ran
    EXPECT_EQ(screen_bytes(), before);
    ScreenInfo info_after;
    console_screen_info(&info_after);
    EXPECT_TRUE(same_info(info_before, info_after));
    // The two attributes do not return to the 0x30 and 0x31 set above. The current one is that of
    // the restored console, 0x17, and the highlight has the same background.
    EXPECT_EQ(current_attribute, 0x17);
    EXPECT_EQ(highlight_attribute, 0x1E);
    EXPECT_EQ(show_clock, 1);
    EXPECT_EQ(idle_countdown, TIMEOUT);
    EXPECT_EQ(console_key_waiting(), 0);  // consumed, an extended key wholly
  }
}

TEST_F(ScreenSaver, AWaitingKeyEndsItBeforeTheFirstFrame) {
  draw_page();
  std::vector<uint8_t> before = screen_bytes();
  headless_push_key('a');
  uint32_t ticks = platform_tick_clock();
  run_screen_saver();
  // No tick has passed, and as a frame takes three, no frame was run.
  EXPECT_EQ(platform_tick_clock(), ticks);
  EXPECT_EQ(screen_bytes(), before);
  EXPECT_EQ(console_key_waiting(), 0);
}

// Chained in front of the clock: notes whether the clock stood on the
// screen at any tick.
bool clock_was_drawn;
void watch_clock() {
  // The clock's text begins with a blank at column 0 of row 24, which puts its first colon at
  // column 3. The attribute is compared too, since the banner also contains a colon.
  if (headless_char(3, 24) == ':' && headless_attr(3, 24) == 0x1E) clock_was_drawn = true;
}

TEST_F(ScreenSaver, TheClockIsHiddenWhileItRunsAndBackAfterwards) {
  // SetUp has already started the clock. It is stopped and started again so that it finds
  // watch_clock installed and chains to it.
  stop_clock();
  timer_set_handler(watch_clock);
  start_clock();
  clock_was_drawn = false;
  headless_push_key('a', 3 * 14);  // over two seconds of frames
  run_screen_saver();
  EXPECT_FALSE(clock_was_drawn);
  EXPECT_EQ(show_clock, 1);
  // Just over a second, enough for the clock to draw itself again. The 42 ticks of the saver and
  // these 19 make 61, and at about 18.2 ticks a second that is a little over three seconds: the
  // time went on while the clock was hidden.
  headless_advance_ticks(19);
  EXPECT_EQ(text(0, 24, 10), " 00:00:03 ");
}

TEST_F(ScreenSaver, MouseMovementAndClicksEndIt) {
  const struct {
    const char* name;
    bool move;
  } cases[] = {{"one mickey", true}, {"click", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(80, 25, 2);
    headless_push_mouse_motion(40, 40);  // before the start: forgotten
    draw_page();
    std::vector<uint8_t> before = screen_bytes();
    if (c.move) {
      headless_push_mouse_motion(1, 0, 3 * 3);
    } else {
      headless_push_mouse_buttons(1, 3 * 3);
      // The delay counts from the press before it, so the button comes up at 9 + 10 = 19 ticks.
      // The saver must not return earlier, which the tick check below verifies.
      headless_push_mouse_buttons(0, 10);  // the picture stands still meanwhile
    }
    run_screen_saver();
    EXPECT_GE(saver_letters[0].row, 1);  // it did start
    EXPECT_LE(saver_letters[0].row, 4);
    if (!c.move) {
      EXPECT_GE(platform_tick_clock(), 3u * 3 + 10);
    }
    EXPECT_EQ(screen_bytes(), before);
    EXPECT_EQ(idle_countdown, TIMEOUT);
  }
}

TEST_F(ScreenSaver, WithoutAMouseTheDriverIsLeftAlone) {
  // Read after start() has done its detection, so that any difference comes from the saver itself.
  uint32_t calls = headless_mouse_calls();
  headless_push_mouse_motion(5, 5, 3);
  // Due 3 * 3 ticks after the motion, at tick 12. That makes four frames and puts the head in row
  // 4; had the motion counted, the saver would have ended sooner.
  headless_push_key('a', 3 * 3);
  run_screen_saver();
  EXPECT_EQ(headless_mouse_calls(), calls);
  EXPECT_EQ(saver_letters[0].row, 4);  // the motion did not end it
}

TEST_F(ScreenSaver, NoMemoryForTheScreenCopyLeavesEverythingAlone) {
  draw_page();
  std::vector<uint8_t> before = screen_bytes();
  ScreenInfo info_before;
  console_screen_info(&info_before);
  // One byte less than the 4000 that the copy of an 80 by 25 screen takes.
  far_memory_limit = 80 * 25 * 2 - 1;
  headless_push_key('a');
  run_screen_saver();
  EXPECT_EQ(screen_bytes(), before);
  EXPECT_EQ(idle_countdown, 0u);
  EXPECT_EQ(show_clock, 1);
  EXPECT_EQ(current_attribute, 0x30);
  EXPECT_NE(console_key_waiting(), 0);  // the key is still there
  ScreenInfo info_after;
  console_screen_info(&info_after);
  EXPECT_TRUE(same_info(info_before, info_after));

  far_memory_limit = 80 * 25 * 2;  // exactly enough
  // The key that the first run left waiting ends this one, and the reset countdown shows that the
  // saver did start this time.
  run_screen_saver();
  EXPECT_EQ(idle_countdown, TIMEOUT);
  EXPECT_EQ(console_key_waiting(), 0);
}

TEST_F(ScreenSaver, ASmallScreenIsNeverDrawnBeyond) {
  start(40, 12, 0);
  begin_frames();
  const size_t screen_end = 40 * 12 * 2;
  // Everything in the video segment behind the 960 bytes of a 40 by 12 screen, kept for comparison
  // after the long run.
  std::vector<uint8_t> beyond(screen_memory + screen_end, screen_memory + VIDEO_SEGMENT_BYTES);

  // Cells off the right edge must not spill into the next row.
  banner_column = last_banner_column = 30;
  banner_row = last_banner_row = 5;
  strcpy(banner_view, "ABCDEFGHIJKLMNOPQRST");
  // In a row of 40 cells, column 45 of row 3 is the same memory as column 5 of row 4, which is
  // checked below.
  saver_letters[21] = {45, 3, 'Z', 4};
  frames(1);
  EXPECT_EQ(text(30, 5, 10), "ABCDEFGHIJ");
  EXPECT_EQ(text(0, 6, 10), std::string(10, ' '));
  EXPECT_EQ(headless_char(5, 4), ' ');

  banner_column = last_banner_column = 20;
  banner_row = last_banner_row = 20;
  frames(600);  // the window travels rows 0 to 24 and the snake bounces about
  EXPECT_TRUE(std::equal(beyond.begin(), beyond.end(), screen_memory + screen_end));
  for (const SaverLetter& letter : saver_letters) {
    EXPECT_TRUE(letter.column >= 0 && letter.column < 40 && letter.row >= 0 && letter.row < 12)
        << letter.column << "," << letter.row;
  }
}

TEST_F(ScreenSaver, AHeadStartingBeyondANarrowScreenComesBackOntoIt) {
  start(16, 25, 0);
  begin_frames();
  EXPECT_EQ(saver_letters[0].column, 24);
  // At one column a frame the head needs nine frames from column 24 to column 15, the last one
  // here. The rest leave time to cross the screen and bounce off its sides.
  frames(60);
  EXPECT_GE(saver_letters[0].column, 0);
  EXPECT_LT(saver_letters[0].column, 16);
}

}  // namespace
