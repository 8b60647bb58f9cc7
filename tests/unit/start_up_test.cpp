// Start-up in its order and the one way out: video memory by mode, the
// topic buffer's fallback sizes, the default and configured sets, the mouse,
// and the closing screen on every road out.
#include <csetjmp>
#include "core_session.h"

namespace {

using namespace core_test;

// Each test works on the machine that SetUp prepares and runs the program through start(). A test
// that needs another mode or a second run calls prepare() again, since start-up and shutdown leave
// their marks in globals.
class StartUp : public ::testing::Test {
 protected:
  Collection collection;
  Script script;
  // prepare() only names this path; a test that wants settings writes dawndusk.cfg into the
  // collection before start().
  std::string config_file;

  void SetUp() override { prepare(VIDEO_MODE_COLOUR); }
  void TearDown() override {
    stop_script();
    unsetenv("DAWNDUSK_DRIVE_C");
    // The jump buffer lives in a test's own stack frame, so the pointer must not outlast that
    // test.
    headless_exit_jump = nullptr;
  }

  // A machine whose drive C holds the default collection and a program
  // without a configuration file.
  void prepare(int16_t video_mode) {
    // Topic 27651 sits in the file T27650 under TOPICS27, so the file name is not the topic's
    // number.
    collection.write("BIBLE/TOPICS27/T27650", "27651\n Morning of 16 January\n");
    collection.write("BIBLE/TOPICS00/T00000", "0\n Topic zero\n");
    reset_reading_core("unused");
    headless_reset(80, 25, video_mode);
    headless_set_date_time(DosDateTime{2024, 1, 16, 9, 0, 0, 0});
    setenv("DAWNDUSK_DRIVE_C", collection.root.c_str(), 1);
    // Start-up takes the buffer and the geometry itself.
    far_free(topic_text.text_buffer);
    // Cleared values here and below let the tests prove that start-up itself set the buffer, its
    // size and the geometry.
    topic_text.text_buffer = nullptr;
    topic_text.buffer_size = 0;
    screen_memory = nullptr;
    screen_columns = screen_rows = status_row = 0;
    std::strcpy(bible_dir, default_bible_dir);
    // Differs from the 30 and 100 expected after a run, so a start-up that left them alone would
    // fail.
    vertical_sensitivity = horizontal_sensitivity = 1;
    // Each scripted wait lets many ticks pass; keep the saver out of it.
    saver_on = 0;
    idle_countdown = 0;  // as at program start
    config_file = collection.root + "/dawndusk.cfg";
  }

  // Runs the whole program on the scripted keys and returns its exit code. Only the keys are
  // replaced, so a test that starts twice assigns a fresh Script first. A Ctrl-Break exit jumps
  // past this function and cannot be tested through it.
  int start(const std::vector<uint16_t>& keys) {
    script.keys = keys;
    start_script(&script);
    int code = start_up(config_file.c_str());
    stop_script();
    EXPECT_EQ(script.overrun, 0) << "the script did not end the program";
    return code;
  }
};

const std::vector<uint16_t> QUIT = {KEY_ESC, 'Q'};

TEST_F(StartUp, ShowsTodaysReadingFromTheDefaultSet) {
  EXPECT_EQ(start(QUIT), 0);
  // The screen as it stood at the first wait for a key, before Esc was taken.
  const Snapshot& viewer = script.seen.at(0);
  EXPECT_EQ(viewer.text(2, 0, 21), "Morning of 16 January");
  // Thirteen characters from column 67 end at column 79, the last of the bottom row.
  EXPECT_EQ(viewer.text(67, 24, 13), "TOPICS: 27651");
  EXPECT_EQ(viewer.cursor_shape, CURSOR_HIDDEN);
  EXPECT_EQ(topic_set_count, 1);
  EXPECT_STREQ(topic_sets[0].name, "TOPICS");
  EXPECT_STREQ(topic_sets[0].directory, "C:\\BIBLE\\TOPICS");
  EXPECT_EQ(screen_memory, video_segment(COLOUR_SEGMENT));
  EXPECT_EQ(screen_columns, 80);
  EXPECT_EQ(status_row, 24);
  EXPECT_EQ(topic_text.buffer_size, TOPIC_BUFFER_MAX);
  EXPECT_EQ(vertical_sensitivity, 30);
  EXPECT_EQ(horizontal_sensitivity, 100);
  EXPECT_EQ(today_month, 1);
  EXPECT_EQ(today_day, 16);
  EXPECT_EQ(today_evening, 0);
  EXPECT_EQ(clock_running, 0) << "shut_down stops the clock";
}

TEST_F(StartUp, MonochromeModeUsesTheMonochromeSegment) {
  prepare(VIDEO_MODE_MONO);
  EXPECT_EQ(start(QUIT), 0);
  EXPECT_EQ(screen_memory, video_segment(MONO_SEGMENT));
  EXPECT_EQ(script.seen.at(0).text(2, 0, 21), "Morning of 16 January");
}

struct MemoryCase {
  int64_t limit;
  uint16_t buffer_size;
};

TEST_F(StartUp, TopicBufferTakesTheLargestBlockThatCanBeHad) {
  // -1 sets no limit. The expected sizes are multiples of 4096: 57343 is one byte short of 57344,
  // so 53248 is taken, and 20000 holds 16384 but not 20480.
  const MemoryCase cases[] = {{-1, 57344}, {57344, 57344}, {57343, 53248}, {20000, 16384}, {4096, 4096}};
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.limit);
    prepare(VIDEO_MODE_COLOUR);
    script = Script{};
    // Set after prepare(), so that only the program's own run is held to the limit.
    far_memory_limit = c.limit;
    EXPECT_EQ(start(QUIT), 0);
    EXPECT_EQ(topic_text.buffer_size, c.buffer_size);
    EXPECT_EQ(script.seen.at(0).text(2, 0, 21), "Morning of 16 January");
    EXPECT_EQ(topic_text.text_buffer, nullptr) << "released at shutdown";
  }
}

TEST_F(StartUp, NotEnoughMemoryShowsTheMessageThenTheClosingScreen) {
  saver_on = 1;  // the message's wait must not start the saver all the same
  // One byte below 4096, the smallest buffer the test above accepts.
  far_memory_limit = 4095;  // no topic buffer, but room for a screen copy
  EXPECT_EQ(start({' '}), 0);
  ASSERT_EQ(script.seen.size(), 1u);
  const Snapshot& message = script.seen[0];
  EXPECT_EQ(message.text(11, 24, 18), "Not enough memory!");
  EXPECT_EQ(message.attr(11, 24), slot_attribute(ERRM));
  // The snapshot above kept the message; these read the screen as it is after the program has
  // ended.
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
  EXPECT_EQ(platform_cursor_row, 11);
  EXPECT_EQ(topic_text.text_buffer, nullptr);
  EXPECT_EQ(clock_running, 0);
}

TEST_F(StartUp, ConfiguredSetsGetTheBaseDirectoryOnlyWhenNamedBare) {
  // BIBLEDIR stands last yet applies to NOTES before it and to the default set, which stays first.
  // The lower-case path comes out in capitals, and the set with its own drive and path keeps them.
  collection.write("dawndusk.cfg",
                   "HOTKEYS\nTOPICS NOTES 7\nTOPICS D:\\OTHER\\PLACE 3\nBIBLEDIR e:\\lib\n");
  EXPECT_EQ(start(QUIT), 0);
  ASSERT_EQ(topic_set_count, 3);
  EXPECT_STREQ(topic_sets[0].directory, "E:\\LIB\\TOPICS");
  EXPECT_STREQ(topic_sets[1].directory, "E:\\LIB\\NOTES");
  EXPECT_STREQ(topic_sets[2].directory, "D:\\OTHER\\PLACE");
}

TEST_F(StartUp, PointItemFollowsTheMouse) {
  EXPECT_EQ(start(QUIT), 0);
  EXPECT_EQ(main_menu_items[MENU_POINT_ITEM].enabled, 0);

  prepare(VIDEO_MODE_COLOUR);
  script = Script{};
  // Must follow prepare(), which resets the headless machine.
  headless_set_mouse(2);
  EXPECT_EQ(start(QUIT), 0);
  EXPECT_EQ(main_menu_items[MENU_POINT_ITEM].enabled, 1);
}

// The closing screen as every road out leaves it.
void expect_closing_screen() {
  // The rule fills columns 2 to 55, which is why columns 1 and 56 are checked for blanks.
  const std::string rule(54, (char)0xC4);
  EXPECT_EQ(headless_text(2, 0, 54), rule);
  EXPECT_EQ(headless_text(2, 9, 54), rule);
  EXPECT_EQ(headless_char(1, 0), ' ');
  EXPECT_EQ(headless_char(56, 0), ' ');
  EXPECT_EQ(headless_attr(2, 0), 0x08);
  EXPECT_EQ(headless_attr(55, 9), 0x08);

  EXPECT_EQ(headless_text(8, 1, 14), std::string("DAWNDUSK 0.41 "));
  // The name and version take 13 cells, columns 8 to 20; column 21 is back in the normal colour.
  EXPECT_EQ(headless_attr(8, 1), 0x03);
  EXPECT_EQ(headless_attr(20, 1), 0x03);
  EXPECT_EQ(headless_attr(21, 1), 0x07);
  EXPECT_EQ(headless_char(7, 1), ' ');

  EXPECT_EQ(headless_text(2, 3, 50), std::string("Did you enjoy this program? Please tell everybody!"));
  EXPECT_EQ(headless_attr(29, 3), 0x07);
  // "Please" begins 28 characters into the text, at column 30, and the final exclamation mark is
  // at column 51.
  EXPECT_EQ(headless_attr(30, 3), 0x04);
  EXPECT_EQ(headless_attr(51, 3), 0x04);
  EXPECT_EQ(headless_text(2, 4, 37), std::string("Do you have any complaints or wishes?"));
  EXPECT_EQ(headless_attr(2, 4), 0x07);
  EXPECT_EQ(headless_text(2, 5, 16), std::string("Please mail me: "));
  EXPECT_EQ(headless_attr(15, 5), 0x07);
  // Only the colon, 14 characters after column 2, has this colour; its neighbours on both sides
  // are normal.
  EXPECT_EQ(headless_attr(16, 5), 0x03);
  EXPECT_EQ(headless_attr(17, 5), 0x07);
  // The contact lines point at what an installed program has: its manual,
  // its README and --help, which names the configuration in use.
  auto row_text = [](int16_t column, int16_t row) {
    std::string text = headless_text(column, row, 80 - column);
    // On a blank row find_last_not_of gives npos, and adding 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row_text(18, 5), "no address is given; read instead");
  EXPECT_EQ(row_text(16, 6), "man dawndusk and the README.md, and try");
  EXPECT_EQ(row_text(16, 7), "dawndusk --help for the keys and the settings");
  EXPECT_EQ(row_text(16, 8), "of the .cfg file that it names as in use.");
  EXPECT_EQ(headless_attr(16, 6), 0x03);  // the command, highlighted
  EXPECT_EQ(headless_attr(28, 6), 0x07);
  for (int16_t row = 6; row <= 8; ++row) {
    EXPECT_EQ(headless_char(15, row), ' ') << row;
    EXPECT_NE(headless_char(16, row), ' ') << row;
    // The high four bits hold the background, which must be black.
    EXPECT_EQ(headless_attr(16, row) & 0xF0, 0) << row;
  }
  EXPECT_EQ(headless_text(0, 2, 80), std::string(80, ' '));
  EXPECT_EQ(headless_text(0, 10, 80), std::string(80, ' '));
  EXPECT_EQ(headless_text(0, 24, 80), std::string(80, ' '));
  EXPECT_EQ(headless_attr(79, 24), 0x07);
  EXPECT_EQ(platform_cursor_column, 0);
  EXPECT_EQ(platform_cursor_row, 11);
  EXPECT_EQ(platform_cursor_shape, CURSOR_NORMAL);
}

TEST_F(StartUp, QuitLeavesTheClosingScreen) {
  EXPECT_EQ(start(QUIT), 0);
  expect_closing_screen();
}

TEST_F(StartUp, LastFallbackLeavesTheClosingScreen) {
  // Takes away topic zero as well as the day's reading, so neither can be shown; the run then
  // waits for two keys before it ends.
  std::filesystem::remove_all(collection.root + "/BIBLE");
  EXPECT_EQ(start({' ', ' '}), 0);
  EXPECT_EQ(script.seen.size(), 2u);
  expect_closing_screen();
}

TEST_F(StartUp, CtrlBreakLeavesTheClosingScreenWithExitCodeZero) {
  std::jmp_buf exited;
  headless_exit_jump = &exited;
  // Set directly instead of through start(), because the exit comes back by a jump to setjmp and
  // not by a return. The second arrival yields a non-zero value, skips the block and goes on to
  // stop_script().
  script.keys = {SCRIPT_BREAK};
  start_script(&script);
  if (setjmp(exited) == 0) {
    start_up(config_file.c_str());
    ADD_FAILURE() << "start_up returned after a Ctrl-Break";
  }
  stop_script();
  EXPECT_EQ(headless_exit_code, 0);
  EXPECT_EQ(clock_running, 0);
  EXPECT_EQ(topic_text.text_buffer, nullptr);
  expect_closing_screen();
}

}  // namespace
