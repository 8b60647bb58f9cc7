// Console operations over the emulated video memory, and the keyboard
// buffer behind console_read_key.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"

namespace {

// Writes a recognisable character and attribute into every cell.
void fill_pattern() {
  // The character tells the row and the attribute the zero-based column, so a moved cell shows
  // where it came from. Row 24 holds 'Y'. The cells go straight into colour memory, so the tests
  // using this need the colour mode.
  for (int16_t row = 0; row < platform_rows; row++) {
    for (int16_t column = 0; column < platform_columns; column++) {
      uint8_t* cell = video_colour + (row * platform_columns + column) * 2;
      cell[0] = (uint8_t)('A' + row);
      cell[1] = (uint8_t)column;
    }
  }
}

class PlatformConsole : public ::testing::Test {
 protected:
  void SetUp() override { headless_reset(); }
};

TEST_F(PlatformConsole, SaveRestoreRectangleRoundTripsAndSkipsOffScreenCells) {
  fill_pattern();
  uint8_t saved[4 * 3 * 2];
  // A filler that the pattern never produces, so bytes the save skips can be recognised
  // afterwards.
  std::memset(saved, 0xEE, sizeof saved);
  // Columns 79..82 of rows 25..27: only (79,25) and (80,25) are on screen.
  console_save_rect(79, 25, 82, 27, saved);
  // The console functions count from 1 while the pattern and the headless_ readers count from 0,
  // so column 79, row 25 is read back as attribute 78 and 'A' + 24.
  EXPECT_EQ(saved[0], 'A' + 24);
  EXPECT_EQ(saved[1], 78);
  EXPECT_EQ(saved[2], 'A' + 24);
  EXPECT_EQ(saved[3], 79);
  for (size_t i = 4; i < sizeof saved; i++) EXPECT_EQ(saved[i], 0xEE) << i;

  uint8_t box[3 * 2 * 2];
  console_save_rect(10, 5, 12, 6, box);
  EXPECT_EQ(box[0], 'A' + 4);
  EXPECT_EQ(box[1], 9);
  EXPECT_EQ(box[6], 'A' + 5);  // second row of the buffer starts at the box's second row
  EXPECT_EQ(box[7], 9);
  // Wipes the pattern, so what is found afterwards can only come from the restore.
  console_clear();
  console_restore_rect(10, 5, 12, 6, box);
  EXPECT_EQ(headless_char(9, 4), 'A' + 4);
  EXPECT_EQ(headless_attr(11, 5), 11);
  EXPECT_EQ(headless_char(12, 5), ' ');  // outside the rectangle stays cleared
  EXPECT_EQ(headless_char(8, 4), ' ');

  // Restoring off-screen cells writes nothing past the screen.
  console_restore_rect(79, 25, 82, 27, saved);
  EXPECT_EQ(headless_char(79, 24), 'A' + 24);
  EXPECT_EQ(headless_attr(79, 24), 79);
  // Column 81 of row 25 would land here if it were not skipped, and would bring the 0xEE filler
  // with it.
  EXPECT_EQ(video_colour[80 * 25 * 2], ' ');  // the first cell past the screen
}

TEST_F(PlatformConsole, InsertAndDeleteLineStayInsideTheWindow) {
  fill_pattern();
  console_set_window(5, 3, 10, 8);  // columns 4..9, rows 2..7 zero-based
  console_set_attribute(0x1F);
  // Positions are relative to the window: its third row, counted from screen row 3, is row 5, or 4
  // from zero.
  console_goto(1, 3);               // screen row 4
  // Rows 4 to 6 move down one, the old row 7 is lost, and the freed row is blanked in the current
  // attribute.
  console_insert_line();
  EXPECT_EQ(headless_char(4, 4), ' ');
  EXPECT_EQ(headless_attr(9, 4), 0x1F);
  EXPECT_EQ(headless_char(4, 5), 'A' + 4);  // the old cursor row moved down
  EXPECT_EQ(headless_char(9, 7), 'A' + 6);  // the window's last row took the one above
  EXPECT_EQ(headless_char(4, 3), 'A' + 3);  // rows above the cursor stay
  EXPECT_EQ(headless_char(3, 4), 'A' + 4);  // cells beside the window stay
  EXPECT_EQ(headless_char(10, 5), 'A' + 5);
  EXPECT_EQ(headless_char(4, 8), 'A' + 8);  // row below the window stays

  // Only the cells are refilled; the window, cursor and attribute set above still apply to the
  // deletion.
  fill_pattern();
  console_delete_line();
  EXPECT_EQ(headless_char(4, 4), 'A' + 5);
  EXPECT_EQ(headless_char(9, 6), 'A' + 7);
  EXPECT_EQ(headless_char(4, 7), ' ');
  EXPECT_EQ(headless_attr(4, 7), 0x1F);
  EXPECT_EQ(headless_char(4, 3), 'A' + 3);
  EXPECT_EQ(headless_char(3, 7), 'A' + 7);
  EXPECT_EQ(headless_char(4, 8), 'A' + 8);
}

TEST_F(PlatformConsole, WindowClearAndGotoIgnoreBadRectanglesAndPositions) {
  console_set_window(3, 2, 6, 4);
  ScreenInfo info;
  console_screen_info(&info);
  EXPECT_EQ(info.window_left, 3);
  EXPECT_EQ(info.window_bottom, 4);
  EXPECT_EQ(info.cursor_column, 1);
  EXPECT_EQ(info.cursor_row, 1);
  // The window's own cursor restarts at 1,1, while the platform cursor is the same place in
  // zero-based screen coordinates: column 3 - 1, row 2 - 1.
  EXPECT_EQ(platform_cursor_column, 2);
  EXPECT_EQ(platform_cursor_row, 1);

  // In order: left beyond right, top beyond bottom, column 0, row 0, column 81 and row 26. Each
  // must leave the earlier window in force.
  struct { int16_t left, top, right, bottom; } bad[] = {
      {5, 2, 4, 4}, {3, 4, 6, 3}, {0, 1, 5, 5}, {1, 0, 5, 5}, {1, 1, 81, 25}, {1, 1, 80, 26},
  };
  for (auto& r : bad) {
    console_set_window(r.left, r.top, r.right, r.bottom);
    console_screen_info(&info);
    EXPECT_EQ(info.window_left, 3) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(info.window_right, 6);
  }

  // The window is 4 columns by 3 rows, so this is its last cell and the furthest position
  // accepted.
  console_goto(4, 3);
  console_goto(5, 1);  // outside: ignored
  console_goto(0, 1);
  console_goto(1, 4);
  console_screen_info(&info);
  EXPECT_EQ(info.cursor_column, 4);
  EXPECT_EQ(info.cursor_row, 3);

  console_set_attribute(0x4E);
  console_clear();
  EXPECT_EQ(headless_attr(2, 1), 0x4E);
  EXPECT_EQ(headless_attr(5, 3), 0x4E);
  // This cell and the next two lie just outside the window and keep the attribute from the reset.
  EXPECT_EQ(headless_attr(6, 3), 0x07);
  EXPECT_EQ(headless_attr(2, 4), 0x07);
  EXPECT_EQ(headless_attr(1, 1), 0x07);
  console_screen_info(&info);
  EXPECT_EQ(info.cursor_column, 1);
  EXPECT_EQ(info.attribute, 0x4E);
  EXPECT_EQ(info.screen_width, 80);
  EXPECT_EQ(info.screen_height, 25);
  EXPECT_EQ(info.video_mode, VIDEO_MODE_COLOUR);
}

TEST_F(PlatformConsole, MonochromeModeUsesTheMonoSegment) {
  // Replaces the colour screen that SetUp prepared.
  headless_reset(80, 25, VIDEO_MODE_MONO);
  EXPECT_EQ(query_video_mode(), VIDEO_MODE_MONO);
  console_set_attribute(0x70);
  console_clear();
  EXPECT_EQ(video_mono[1], 0x70);
  EXPECT_EQ(video_colour[1], 0x07);
  EXPECT_EQ(video_segment(MONO_SEGMENT), video_mono);
  EXPECT_EQ(video_segment(COLOUR_SEGMENT), video_colour);
}

TEST_F(PlatformConsole, ReadKeyHandsOutExtendedKeysInTwoCalls) {
  headless_push_key('a');
  // An extended key has a zero low byte and its scan code in the high byte, so reading gives 0
  // first and then 0x48.
  headless_push_key(0x4800);
  // This key becomes available only after three idle calls, so it does not count as waiting until
  // then.
  headless_push_key(27, 3);
  EXPECT_EQ(console_read_key(), 'a');
  EXPECT_TRUE(console_key_waiting());
  EXPECT_EQ(console_read_key(), 0);
  EXPECT_EQ(console_read_key(), 0x48);
  EXPECT_FALSE(console_key_waiting());
  // Taken just before the read, so the difference counts only the idling done while waiting for
  // Esc.
  uint32_t idles = headless_idle_count();
  EXPECT_EQ(console_read_key(), 27);
  EXPECT_EQ(headless_idle_count() - idles, 3u);
}

TEST_F(PlatformConsole, KeyboardBufferRefusesWhatDoesNotFit) {
  int stored = 0;
  while (keyboard_buffer_push('x') == 0) stored++;
  EXPECT_GT(stored, 15);
  EXPECT_EQ(keyboard_buffer_count(), stored);
  keyboard_buffer_pop();
  // One byte free: an extended key needs two.
  EXPECT_EQ(keyboard_buffer_push(0x5000), -1);
  // Succeeds only if the refused extended key left nothing behind, since a stored half would have
  // used the last byte.
  EXPECT_EQ(keyboard_buffer_push('y'), 0);
  keyboard_buffer_clear();
  EXPECT_EQ(keyboard_buffer_count(), 0);
  EXPECT_EQ(keyboard_buffer_pop(), 0);
}

struct LineCase {
  const char* name;
  // Counts the terminator too, so 4 allows three characters.
  uint8_t capacity;
  const char* keys;  // '\x01' stands for Left, '\x02' for Up (extended)
  const char* expected;
  const char* shown;  // the echo, from the cursor's first cell
};

// Control characters such as '\r' and '\b' go in as plain keys; only the two markers turn into
// extended ones.
void push_keys(const char* keys) {
  for (const char* p = keys; *p; p++) {
    if (*p == '\x01')
      headless_push_key(0x4B00);
    else if (*p == '\x02')
      headless_push_key(0x4800);
    else
      headless_push_key((uint8_t)*p);
  }
}

TEST_F(PlatformConsole, ReadLineEditing) {
  // In the capacity case 4 and 5 are refused, the backspace removes 3, and 6 takes its place,
  // giving 126. Literals are split after a hex escape because a following hex digit would
  // otherwise join it.
  const LineCase cases[] = {
      {"plain", 10, "1234\r", "1234", "1234  "},
      {"backspace", 10, "12\b3\r", "13", "13    "},
      {"left removes", 10, "12\x01" "3\r", "13", "13    "},
      {"backspace at start", 10, "\b\b9\r", "9", "9     "},
      {"capacity", 4, "12345\b6\r", "126", "126   "},
      {"escape stored", 10, "1\x1b" "2\r", "1\x1b" "2", "1\x1b" "2   "},
      {"extended ignored", 10, "1\x02" "2\r", "12", "12    "},
      {"empty", 10, "\r", "", "      "},
  };
  for (const LineCase& c : cases) {
    // SetUp runs once per test, not per case, so each case needs its own fresh screen and key
    // queue.
    headless_reset();
    console_set_window(11, 6, 30, 6);
    console_set_attribute(0x20);
    push_keys(c.keys);
    // Byte 0 carries the capacity in, byte 1 the length out, and the text starts at byte 2. The
    // 0x55 fill shows that the length and terminator are really written.
    uint8_t counted[2 + 16];
    std::memset(counted, 0x55, sizeof counted);
    counted[0] = c.capacity;
    char* text = console_read_line(counted);
    EXPECT_EQ(text, (char*)counted + 2) << c.name;
    EXPECT_STREQ(text, c.expected) << c.name;
    EXPECT_EQ(counted[1], std::strlen(c.expected)) << c.name;
    EXPECT_EQ(std::string(headless_text(10, 5, 6)), c.shown) << c.name;
    // The echo uses the current attribute; an empty line writes no cell, so the reset's 0x07
    // remains.
    EXPECT_EQ(headless_attr(10, 5), std::strlen(c.expected) ? 0x20 : 0x07) << c.name;
    ScreenInfo info;
    console_screen_info(&info);
    EXPECT_EQ(info.cursor_column, 1 + (int)std::strlen(c.expected)) << c.name;
  }
}

TEST_F(PlatformConsole, LineInputCanEndOnEsc) {
  // With the second argument set, Esc ends the line and is stored but not echoed. Capacity 3 holds
  // two characters, so c is refused and Esc replaces b in the text, while b stays on the screen.
  const struct {
    uint8_t capacity;
    const char* keys;
    const char* expected;
    const char* shown;
  } cases[] = {
      {10, "ab\x1b" "cd\r", "ab\x1b", "ab    "},
      {3, "abc\x1b", "a\x1b", "ab    "},         // stored even when the line is full
      {10, "\x1b", "\x1b", "      "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    headless_reset();
    console_set_window(11, 6, 30, 6);
    push_keys(c.keys);
    uint8_t counted[2 + 16] = {c.capacity};
    EXPECT_STREQ(console_read_line(counted, 1), c.expected);
    EXPECT_EQ(std::string(headless_text(10, 5, 6)), c.shown);
  }
  // The keys after the Esc stay for the next reader.
  headless_reset();
  push_keys("a\x1b" "c");
  uint8_t counted[2 + 16] = {10};
  console_read_line(counted, 1);
  EXPECT_EQ(console_read_key(), 'c');
}

int break_calls;
// What the handler returns: 1 lets the program go on, 0 ends it.
int break_answer;
int count_break() {
  break_calls++;
  // The handler may use the console; the break must not come back.
  console_set_attribute(0x07);
  return break_answer;
}

TEST_F(PlatformConsole, BreakReachesTheHandlerAtTheNextConsoleCall) {
  // The counter is global and would otherwise carry over when the test is repeated.
  break_calls = 0;
  break_answer = 1;
  console_set_break_handler(count_break);
  headless_push_break();
  headless_push_key('k');
  EXPECT_EQ(console_read_key(), 'k');
  EXPECT_EQ(break_calls, 1);

  // Without a handler the break waits.
  headless_reset();
  platform_break_pending = 1;
  EXPECT_FALSE(console_key_waiting());
  EXPECT_EQ(platform_break_pending, 1);

  // The break left pending above now meets a handler that refuses to go on, so the next console
  // call ends the program.
  break_answer = 0;
  console_set_break_handler(count_break);
  std::jmp_buf jump;
  headless_exit_jump = &jump;
  // setjmp answers 0 on the direct pass and nonzero when the exit jumps back, so the failure line
  // is reached only if console_key_waiting returns.
  if (setjmp(jump) == 0) {
    console_key_waiting();
    ADD_FAILURE() << "a handler answering 0 must end the program";
  }
  // The jump buffer is local to this test, so the global pointer must not outlive it.
  headless_exit_jump = nullptr;
  EXPECT_EQ(headless_exit_code, 0);
  // One call from the first part and one from the exit; the wait without a handler added none.
  EXPECT_EQ(break_calls, 2);
}

}  // namespace
