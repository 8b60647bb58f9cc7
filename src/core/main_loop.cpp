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

constexpr const char REDIRECT_WORD[] = "next";
constexpr int REDIRECT_WORD_AT = 1;    // line 0 from its second character
constexpr int REDIRECT_NUMBER_AT = 6;  // the number from its seventh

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

// Returns nonzero when the line is a redirection and stores its target.
int redirect_target(const char* line, TopicNumber* target) {
  if (line[0] == '\n' || line[0] == '\0') return 0;
  for (int i = 0; REDIRECT_WORD[i] != '\0'; ++i)
    if (line[REDIRECT_WORD_AT + i] != REDIRECT_WORD[i]) return 0;
  // The number is read from the line alone: a line that ends early names
  // topic 0 and never reaches into the text behind it.
  char number[TOPIC_READ_MAX + 1];
  int length = 0;
  for (int i = REDIRECT_WORD_AT + 4; line[i] != '\n' && line[i] != '\0'; ++i) {
    if (i >= REDIRECT_NUMBER_AT && length < TOPIC_READ_MAX) number[length++] = line[i];
  }
  number[length] = '\0';
  *target = parse_topic_number(number);
  return 1;
}

// Runs the reader until Quit or until no topic at all can be shown. Returns
// shut_down's result, 0.
uint16_t run_main_loop() {
  enum Step { LOAD, VIEW, MENU };
  Step step = LOAD;
  int redirects = 0;     // redirections since a topic was last shown
  int failed_loads = 0;  // failed loads since a topic was last shown

  // A window too small from the start shows the notice before any message.
  if (wait_for_room() != 0) return (uint16_t)shut_down();
  for (;;) {
    if (step == LOAD) {
      make_set_current();
      build_topic_path(current_topic);
      if (current_topic == shown_topic && shown_topic != 0 && current_set_index == shown_set_index)
        load_result = TOPIC_LOADED;  // still in the buffer
      else
        load_result = read_topic(topic_path, current_topic);

      if (load_result != TOPIC_LOADED) {
        view_start_line = -1;  // meant for the topic that failed
        report_topic(") doesn't exist!");
        if (fall_back() != 0 || ++failed_loads >= MAX_FAILED_LOADS) {
          nothing_could_be_shown = true;
          return (uint16_t)shut_down();
        }
        continue;
      }

      TopicNumber target = 0;
      if (topic_text.last_line >= 0 && redirect_target(topic_text.lines[0], &target)) {
        if (++redirects > MAX_REDIRECTS) {
          report_topic(") redirects in a circle!");
          if (fall_back() != 0) return (uint16_t)shut_down();
          continue;
        }
        current_topic = target;
        shown_topic = 0;
        continue;
      }
      redirects = 0;
      failed_loads = 0;

      if (!first_shown.recorded) {
        first_shown.recorded = 1;
        first_shown.number = current_topic;
        first_shown.set_index = (uint8_t)current_set_index;
      }
      shown_set_index = current_set_index;
      shown_topic = current_topic;
      push_history(current_topic);
      step = VIEW;
    }

    if (step == VIEW) {
      // A new size of the screen is taken here, between the boxes; on a
      // screen too small for them the notice waits for a larger one, and
      // its q leaves as Quit does.
      if (wait_for_room() != 0) return (uint16_t)shut_down();
      uint8_t result = (uint8_t)view_topic(keep_position);
      if (result == VIEW_RESIZED) {
        keep_position = 1;  // the same first line on the new screen
        continue;
      }
      if (result == VIEW_FIND) {
        // Like a menu command: cancelled, or nothing found, the viewer comes
        // back as it was, reading nothing.
        current_topic = find_by_words();
        if (escape_flag) {
          current_topic = shown_topic;
          keep_position = 1;
          continue;
        }
        keep_position = 0;
        step = LOAD;
        continue;
      }
      keep_position = 0;
      step = LOAD;
      if (result == VIEW_NEXT) {
        ++current_topic;
      } else if (result == VIEW_PREVIOUS) {
        if (current_topic != 0) --current_topic;
      } else if (result != VIEW_POINTED) {
        step = MENU;
      }
      if (step == LOAD) continue;
    }

    // The main menu.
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
      if (menu_choice == COMMAND_NEXT_SET && !escape_flag) {
        step = MENU;
        continue;
      }
    }
    if (escape_flag) {
      // Cancelled: the shown topic is still in the buffer; show it again
      // where it was left, reading nothing.
      current_topic = shown_topic;
      current_set_index = shown_set_index;
      make_set_current();
      keep_position = 1;
      step = VIEW;
      continue;
    }
    if (menu_choice == COMMAND_QUIT) return (uint16_t)shut_down();
    step = LOAD;
  }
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
