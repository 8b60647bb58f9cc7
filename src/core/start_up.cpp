// The program's entry and its one way out.
#include <cstdio>
#include <cstring>
#include "config/config.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"
#include "platform/visible_text.h"
#include "text.h"

namespace {

// The closing screen.
constexpr uint8_t CLOSING_NORMAL = 0x07;
constexpr uint8_t CLOSING_RULE = 0x08;
constexpr uint8_t CLOSING_NAME = 0x03;
constexpr uint8_t CLOSING_PLEASE = 0x04;
constexpr uint8_t RULE_CHARACTER = 0xC4;
constexpr int RULE_LENGTH = 54;
constexpr int16_t CLOSING_CURSOR_ROW = 12;  // 1-based: row 11, below the closing screen

struct ClosingLine {
  int16_t column, row;
  const char* text;  // nullptr: a rule
  uint8_t normal, highlight;
};

constexpr ClosingLine CLOSING_LINES[] = {
    {2, 0, nullptr, CLOSING_RULE, CLOSING_RULE},
    {8, 1, "\\\\DAWNDUSK " DAWNDUSK_VERSION "\\\\ a reader of morning and evening readings", CLOSING_NORMAL,
     CLOSING_NAME},
    {2, 3, "Did you enjoy this program? \\\\Please tell everybody!\\\\", CLOSING_NORMAL,
     CLOSING_PLEASE},
    {2, 4, "Do you have any complaints or wishes?", CLOSING_NORMAL, CLOSING_NAME},
    {2, 5, "Please mail me\\\\:\\\\ no address is given; read instead", CLOSING_NORMAL, CLOSING_NAME},
    {16, 6, "\\\\man dawndusk\\\\ and the \\\\README.md\\\\, and try", CLOSING_NORMAL, CLOSING_NAME},
    {16, 7, "\\\\dawndusk --help\\\\ for the keys and the settings", CLOSING_NORMAL, CLOSING_NAME},
    {16, 8, "of the \\\\.cfg\\\\ file that it names as in use.", CLOSING_NORMAL, CLOSING_NAME},
    {2, 9, nullptr, CLOSING_RULE, CLOSING_RULE},
};

// Chooses the video memory by the video mode: mode 7 is monochrome.
void choose_video_memory() {
  screen_memory =
      video_segment(query_video_mode() == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
}

}  // namespace

StartTopic start_topic;

// Returns 0 when a topic buffer could be had, trying ever smaller blocks.
int allocate_topic_buffer() {
  for (uint32_t size = TOPIC_BUFFER_MAX; size > 0; size -= TOPIC_BUFFER_STEP) {
    void* block = far_alloc(size);
    if (block != nullptr) {
      topic_text.text_buffer = (char*)block;
      topic_text.buffer_size = (uint16_t)size;
      return 0;
    }
  }
  topic_text.text_buffer = nullptr;
  topic_text.buffer_size = 0;
  return -1;
}

// Gives every set that names no directory of its own the base directory.
void complete_set_directories() {
  for (int i = 0; i < topic_set_count; ++i) {
    TopicSet* set = &topic_sets[i];
    if (std::strcmp(set->directory, set->name) != 0) continue;
    char name[SET_NAME_SIZE];
    std::memcpy(name, set->name, sizeof name);
    name[SET_NAME_SIZE - 1] = '\0';
    int at = 0;
    text_append(set->directory, SET_DIRECTORY_SIZE, &at, bible_dir);
    text_append(set->directory, SET_DIRECTORY_SIZE, &at, name);
  }
}

void reset_rooms() {
  screen_reset();
  mouse_reset();
  unified_input_reset();
  clock_reset();
  saver_reset();
  reader_reset();
  viewer_reset();
  reset_topic_sets();
  configuration_reset();
  numbering_reset();
  main_loop_reset();
  start_topic = StartTopic{};  // nothing named on the command line
}

void take_screen() {
  choose_video_memory();
  take_screen_size();
}

// Prepares every global in its fixed order and runs the main loop. Returns
// the main loop's result, 0, once shut_down has run.
int start_up(const char* config_file) {
  console_set_break_handler(shut_down);
  choose_video_memory();

  if (allocate_topic_buffer() != 0) {
    // The screen size is not read yet: take it now so that the message
    // stands on the bottom row, and arm the countdown so that the wait
    // cannot start the screen saver (the clock does not run yet, so
    // nothing counts it down).
    take_screen_size();
    idle_countdown = saver_timeout;
    show_message("Not enough memory!");
    return shut_down();
  }

  current_topic = todays_topic();
  unified_input_reset();  // the start sensitivities
  take_screen_size();
  start_clock();

  // Set 0 before the configuration: its directory is its name until the
  // base directory is put in front below.
  reset_topic_sets();

  read_configuration(config_file);
  complete_set_directories();
  if (start_topic.given) {
    // Named on the command line: shown first and recorded first, as
    // today's reading would have been; M&E still means today.
    current_topic = start_topic.topic;
    current_set_index = start_topic.set_index;
  }

  main_loop_reset();  // before the mouse, which enables Point
  detect_mouse();
  if (button_count != 0) {
    main_menu_items[MENU_POINT_ITEM].enabled = 1;
    hide_mouse_pointer();  // detection leaves it visible; pointing shows it
  }

  idle_countdown = saver_timeout;
  console_set_cursor(CURSOR_HIDDEN);
  return run_main_loop();
}

// The directory of the topic file last looked for, as the host has it.
void report_nothing_shown(const char* config_file) {
  make_set_current();
  build_topic_path(current_topic);
  static char directory[TOPIC_PATH_SIZE];
  std::strcpy(directory, topic_path);
  if (char* separator = std::strrchr(directory, '\\')) *separator = '\0';
  static char host[HOST_PATH_MAX];
  if (dos_map_path(directory, host, sizeof host) != 0) std::strcpy(host, directory);
  char number[DECIMAL_SIZE_MAX];
  text_decimal(number, current_topic);
  const bool configured = config_file != nullptr && config_file[0] != '\0';
  message_printf(stderr, "dawndusk: nothing to show: topic %s of %s is not in %s (the set's directory %s, %s%s)\n",
               number, current_set->name, host, current_set->directory,
               configured ? "from the configuration " : "the default: no configuration file was found",
               configured ? config_file : "");
}

// Stops the clock, leaves the closing screen with the cursor below it and
// releases the topic buffer. Returns 0, the exit code; as the Ctrl-Break
// handler, 0 also ends the program.
int shut_down() {
  if (clock_running) stop_clock();  // first, so the clock no longer draws

  // A break can come before the video memory or the screen size was taken;
  // a display resized under a box gets the closing screen at its own size.
  if (screen_memory == nullptr) choose_video_memory();
  follow_screen_size();
  ScreenInfo info;
  console_screen_info(&info);
  if (screen_columns <= 0 || screen_rows <= 0) take_screen_size();

  console_set_window(1, 1, info.screen_width, info.screen_height);
  console_set_attribute(CLOSING_NORMAL);
  console_set_cursor(CURSOR_NORMAL);
  console_clear();

  char rule[RULE_LENGTH + 1];
  std::memset(rule, RULE_CHARACTER, RULE_LENGTH);
  rule[RULE_LENGTH] = '\0';
  // On a small screen the closing screen is cut at the right edge and to
  // the rows above the last one, where the prompt then follows.
  int16_t cursor_row = CLOSING_CURSOR_ROW < info.screen_height ? CLOSING_CURSOR_ROW : info.screen_height;
  for (const ClosingLine& line : CLOSING_LINES) {
    if (line.row + 1 >= cursor_row) continue;
    current_attribute = line.normal;
    highlight_attribute = line.highlight;
    write_markup_cut(line.column, line.row, line.text != nullptr ? line.text : rule);
  }
  console_goto(1, cursor_row);

  if (topic_text.text_buffer != nullptr) {
    far_free(topic_text.text_buffer);
    topic_text.text_buffer = nullptr;
  }
  return 0;
}
