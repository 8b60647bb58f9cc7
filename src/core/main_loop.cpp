// The main loop: loads the topic asked for, falls back when it is missing,
// follows redirections, hands the screen to the viewer and runs the main
// menu's commands.
#include <cstring>
#include "config/config.h"
#include "core/core.h"
#include "input/input.h"
#include "platform/platform.h"
#include "text.h"

int32_t shown_set_index;
FirstShown first_shown;
uint16_t keep_position;
char set_item_text[SET_NAME_SIZE + 1];
MenuItem main_menu_items[MAIN_MENU_COUNT];

namespace {

uint16_t load_result;
int16_t menu_choice;  // the item the menu opens on: the one chosen last

constexpr int16_t MAIN_MENU_START_CHOICE = 3;  // M&E
// Point waits for a mouse and History for a topic in the set's history.
const MenuItem MAIN_MENU_START[MAIN_MENU_COUNT] = {
    {"Date", 1, 1},    {set_item_text, 1, 1}, {"Topic#", 1, 1}, {"M&E", 1, 1},
    {"Point", 1, 0},   {"Index", 1, 1},       {"History", 1, 0}, {"Quit", 1, 1},
};

}  // namespace

bool nothing_could_be_shown;

void main_loop_reset() {
  nothing_could_be_shown = false;
  shown_set_index = 0;
  first_shown = FirstShown{};
  load_result = 0;
  menu_choice = MAIN_MENU_START_CHOICE;
  keep_position = 0;
  set_item_text[0] = '*';
  std::memcpy(set_item_text + 1, DEFAULT_SET_NAME, sizeof DEFAULT_SET_NAME);
  std::memcpy(main_menu_items, MAIN_MENU_START, sizeof main_menu_items);
}

namespace {

// Fallbacks end after a few failed loads in a collection that stays as it
// is; files that vanish while the program runs could make them go round
// for ever, so this many failed loads in a row end the program.
constexpr int MAX_FAILED_LOADS = 8;

enum MenuCommand : int16_t {
  COMMAND_DATE = 0,
  COMMAND_NEXT_SET = 1,
  COMMAND_TOPIC_NUMBER = 2,
  COMMAND_TODAY = 3,
  COMMAND_POINT = 4,
  COMMAND_INDEX = 5,
  COMMAND_HISTORY = 6,
  COMMAND_QUIT = 7,
};

constexpr const char MENU_TITLE[] = "DAWNDUSK";

// The topic-number prompt on the status row.
constexpr int16_t PROMPT_CURSOR_COLUMN = 27;  // window column, behind the prompt
constexpr uint8_t PROMPT_CAPACITY = 6;        // five characters and the terminator
constexpr const char PROMPT_TEXT[] = " Enter new topic number: ";

// Shows " Topic NNNNN (SET)" followed by the ending on the status row and
// waits for one input.
void report_topic(const char* ending) {
  char message[TOPIC_REPORT_SIZE];
  topic_report_text(message, (int)sizeof message, ending);
  show_message(message);
}

// After a topic could not be shown: goes back to the shown topic, or to the
// first topic of the run. Returns nonzero when nothing is left to show.
int fall_back() {
  if (current_topic != shown_topic) {
    current_topic = shown_topic;  // read anew; topic 0 when nothing is shown
    shown_topic = 0;
    return 0;
  }
  if ((int32_t)first_shown.set_index == current_set_index && first_shown.number == shown_topic)
    return 1;
  current_topic = first_shown.number;
  current_set_index = first_shown.set_index;
  return 0;
}

}  // namespace

// Writes " Topic ", current_topic as a blank-filled five-character field,
// " (", the current set's name and the ending into message. A number of
// six digits or more is written whole, since the field would cut it to
// another topic's; without padding the number stands alone and the text
// begins at "Topic", as a line on standard error does.
void topic_report_text(char* message, int capacity, const char* ending, bool padded) {
  char field[DECIMAL_SIZE_MAX];
  if (padded && current_topic <= NUMBER_FIELD_LARGEST)
    format_number_field(field, current_topic, NUMBER_FIELD, 1);
  else
    text_decimal(field, current_topic);
  int at = 0;
  message[0] = '\0';
  text_append(message, capacity, &at, padded ? " Topic " : "Topic ");
  text_append(message, capacity, &at, field);
  text_append(message, capacity, &at, " (");
  text_append(message, capacity, &at, current_set->name);
  text_append(message, capacity, &at, ending);
}

// Loads current_topic of the current set into topic_text and follows its
// redirections: each target becomes current_topic (shown_topic 0, to be
// read anew). The shown topic is taken from the buffer as it stands.
LoadOutcome load_topic_following(int* redirects) {
  for (;;) {
    make_set_current();
    if (build_topic_path(current_topic) != 0)
      load_result = TOPIC_FILE_MISSING;  // no such path: no such file
    else if (current_topic == shown_topic && shown_topic != 0 && current_set_index == shown_set_index)
      load_result = TOPIC_LOADED;  // still in the buffer
    else
      load_result = read_topic(topic_path, current_topic);
    if (load_result != TOPIC_LOADED) return LOAD_MISSING;

    TopicNumber target = 0;
    if (topic_text.last_line < 0 || !redirect_target(topic_text.lines[0], &target)) return LOAD_SHOWN;
    if (++*redirects > MAX_REDIRECTS) return LOAD_CIRCLE;
    current_topic = target;
    shown_topic = 0;
  }
}

namespace {

enum Step : uint8_t { STEP_LOAD, STEP_VIEW, STEP_MENU, STEP_QUIT };

// What the loop counts since a topic was last shown.
struct LoadCounts {
  int redirects;     // redirections followed
  int failed_loads;  // loads that found no topic
};

// Loads the current topic for the viewer, or reports why it cannot be
// shown and falls back. Returns the next step.
Step load_step(LoadCounts* counts) {
  LoadOutcome outcome = load_topic_following(&counts->redirects);
  if (outcome == LOAD_MISSING) {
    view_start_line = -1;  // meant for the topic that failed
    report_topic(MISSING_TOPIC_ENDING);
    if (fall_back() != 0 || ++counts->failed_loads >= MAX_FAILED_LOADS) {
      nothing_could_be_shown = true;
      return STEP_QUIT;
    }
    return STEP_LOAD;
  }
  if (outcome == LOAD_CIRCLE) {
    report_topic(CIRCLE_ENDING);
    return fall_back() != 0 ? STEP_QUIT : STEP_LOAD;
  }
  counts->redirects = 0;
  counts->failed_loads = 0;

  if (!first_shown.recorded) {
    first_shown.recorded = 1;
    first_shown.number = current_topic;
    first_shown.set_index = (uint8_t)current_set_index;
  }
  shown_set_index = current_set_index;
  shown_topic = current_topic;
  push_history(current_topic);
  return STEP_VIEW;
}

// Shows the loaded topic until the viewer ends. Returns the next step:
// another topic to load, the viewer again, or the main menu.
Step view_step() {
  // A new size of the screen is taken here, between the boxes; on a
  // screen too small for them the notice waits for a larger one, and its q
  // leaves as Quit does.
  if (wait_for_room() != 0) return STEP_QUIT;
  uint8_t result = (uint8_t)view_topic(keep_position);
  if (result == VIEW_RESIZED) {
    keep_position = 1;  // the same first line on the new screen
    return STEP_VIEW;
  }
  if (result == VIEW_FIND) {
    // Like a menu command: cancelled, or nothing found, the viewer comes
    // back as it was, reading nothing.
    current_topic = find_by_words();
    if (escape_flag) {
      current_topic = shown_topic;
      keep_position = 1;
      return STEP_VIEW;
    }
    keep_position = 0;
    return STEP_LOAD;
  }
  keep_position = 0;
  if (result == VIEW_NEXT) {
    ++current_topic;
  } else if (result == VIEW_PREVIOUS) {
    if (current_topic != 0) --current_topic;
  } else if (result != VIEW_POINTED) {
    return STEP_MENU;
  }
  return STEP_LOAD;
}

// The main menu and its command. Returns the next step: the topic the
// command chose to load, the shown topic again when it was cancelled, the
// menu again after the set command, or the end.
Step menu_step() {
  menu_choice = menu_box(main_menu_items, MENU_TITLE, MAIN_MENU_COUNT, MENU_BOX_COLUMN, MENU_BOX_ROW,
                         menu_choice, hotkeys_on);
  if (!escape_flag) {
    switch (menu_choice) {
      case COMMAND_DATE:
        current_topic = pick_date();
        if (!escape_flag) current_set_index = 0;
        break;
      case COMMAND_NEXT_SET:
        if (++current_set_index >= topic_set_count) current_set_index = 0;
        make_set_current();
        break;
      case COMMAND_TOPIC_NUMBER:
        current_topic = prompt_topic_number();
        break;
      case COMMAND_TODAY:
        current_topic = todays_topic();
        current_set_index = 0;
        break;
      case COMMAND_POINT:
        current_topic = point_at_topic();
        break;
      case COMMAND_INDEX:
        current_topic = current_set->index_topic;
        break;
      case COMMAND_HISTORY:
        current_topic = pick_from_history();
        break;
      default:
        break;
    }
    // The set command only prepares the next command: the menu reopens on it.
    if (menu_choice == COMMAND_NEXT_SET && !escape_flag) return STEP_MENU;
  }
  if (escape_flag) {
    // Cancelled: the shown topic is still in the buffer; show it again
    // where it was left, reading nothing.
    current_topic = shown_topic;
    current_set_index = shown_set_index;
    make_set_current();
    keep_position = 1;
    return STEP_VIEW;
  }
  if (menu_choice == COMMAND_QUIT) return STEP_QUIT;
  return STEP_LOAD;
}

}  // namespace

// Runs the reader until Quit or until no topic at all can be shown: load,
// view, menu, each step choosing the next. Returns shut_down's result, 0.
uint16_t run_main_loop() {
  LoadCounts counts{0, 0};
  // A window too small from the start shows the notice before any message.
  if (wait_for_room() != 0) return (uint16_t)shut_down();
  Step step = STEP_LOAD;
  while (step != STEP_QUIT) {
    if (step == STEP_LOAD)
      step = load_step(&counts);
    else if (step == STEP_VIEW)
      step = view_step();
    else
      step = menu_step();
  }
  return (uint16_t)shut_down();
}

// The Topic# command: reads up to five characters on the status row.
// Returns their number; escape_flag is set when it is 0 and the text does
// not begin with the digit 0 (empty, a letter, a sign, Esc).
TopicNumber prompt_topic_number() {
  uint8_t counted[2 + PROMPT_CAPACITY] = {PROMPT_CAPACITY, 0};
  const char* text = read_on_status_row(PROMPT_TEXT, PROMPT_CURSOR_COLUMN, counted, 0);
  TopicNumber topic = parse_topic_number(text);
  escape_flag = (topic == 0 && text[0] != '0') ? 1 : 0;
  return topic;
}

// Shows the prompt on the status row in INPU, as Topic# does, and reads a
// line behind it (the cursor at the window's column cursor_column) into
// the counted buffer; end_on_escape as for console_read_line. Returns the
// text; the cursor is hidden again.
char* read_on_status_row(const char* prompt, int16_t cursor_column, uint8_t* counted, int end_on_escape) {
  console_set_window(STATUS_PROMPT_LEFT, screen_rows, STATUS_PROMPT_RIGHT, screen_rows);
  current_attribute = slot_attribute(INPU);
  console_set_attribute(slot_attribute(INPU));
  console_clear();
  write_markup(STATUS_PROMPT_TEXT_COLUMN, status_row, prompt);
  console_goto(cursor_column, 1);
  console_set_cursor(CURSOR_NORMAL);
  char* text = console_read_line(counted, end_on_escape);
  console_set_cursor(CURSOR_HIDDEN);
  return text;
}
