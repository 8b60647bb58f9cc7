// The reading core: topic numbering and location, start-up and shutdown,
// the main loop with its menu, and the date picker.
#pragma once
#include <cstdint>
#include "screen/screen.h"
#include "topic/topic.h"
#include "types.h"

// ---- Topic numbering and file location ---------------------------------

extern int16_t today_day;
extern int16_t today_month;
extern int16_t today_evening;

// Returns the number of the reading of that day and half of day.
TopicNumber topic_for_date(int16_t month, int16_t day, int16_t evening);
// Reads the date and time, stores today_*, returns today's reading.
TopicNumber todays_topic();
// Appends the group digits, "\T" and the block to the directory already in
// topic_path.
void build_topic_path(TopicNumber topic);

// ---- Start-up and shutdown -----------------------------------------------

// The program's entry, reading the configuration file config_file (found
// by config_locate; null or empty for none). Returns 0, the exit code,
// after shut_down has run.
int start_up(const char* config_file);
// The one way out: stops the clock, draws the closing screen, releases the
// topic buffer. Returns 0.
int shut_down();

// ---- Main loop --------------------------------------------------------------

struct FirstShown {
  uint8_t set_index : 4;
  uint8_t recorded : 1;
  TopicNumber number;
};

extern int32_t shown_set_index;
extern FirstShown first_shown;
extern uint16_t load_result;
extern int16_t menu_choice;
extern uint16_t keep_position;

constexpr int MAIN_MENU_COUNT = 8;
constexpr int MENU_SET_ITEM = 1;
constexpr int MENU_POINT_ITEM = 4;
constexpr int MENU_HISTORY_ITEM = 6;
extern MenuItem main_menu_items[MAIN_MENU_COUNT];
extern char set_item_text[SET_NAME_SIZE + 1];  // "*" and the set's name

// Runs until Quit or the last fallback. Returns shut_down's result.
uint16_t run_main_loop();
// The Topic# command. Returns the typed number; escape_flag tells whether
// it counts as cancelled.
TopicNumber prompt_topic_number();

// ---- Date selection -------------------------------------------------------

extern MenuItem month_menu_items[12];
extern MenuItem half_menu_items[2];
extern const int16_t days_in_month[12];

// The Date command. Returns the picked reading; escape_flag is set when the
// month menu was cancelled.
TopicNumber pick_date();
