// The reading core: topic numbering and location, start-up and shutdown,
// the main loop with its menu, and the date picker.
#pragma once
#include <cstdint>
#include "platform/platform.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "types.h"

// ---- Topic numbering and file location ---------------------------------

extern int16_t today_day;
extern int16_t today_month;
extern int16_t today_evening;
// No date read yet: today_* 0.
void numbering_reset();

// Reads the date and time, stores today_*, returns today's reading.
TopicNumber todays_topic();
// Appends the group digits, "\T" and the block to the directory already in
// topic_path. Returns 0, or -1 with topic_path left as it was when the
// path does not fit.
int build_topic_path(TopicNumber topic);

// ---- The names of the readings' days --------------------------------------

// Returns the month 1..12 a word names in full or by its first three
// letters, in any case, else 0.
int16_t month_of_name(const char* word);
// Returns 0 for morning, 1 for evening (in any case), else -1.
int16_t half_of_name(const char* word);
// Returns the days of a month in the year, or in the readings' year (29
// February included) for a year below 0.
int16_t month_length(int16_t month, int16_t year);

enum DateNameResult : uint8_t {
  DATE_NAME_NONE,        // the words start with no date
  DATE_NAME_DATE,        // a day of the readings' year, or of the year given
  DATE_NAME_NOT_A_DATE,  // a date's form, but no such day: "32 March", "2026-02-29"
  DATE_NAME_NO_DAY,      // a month's name with no day after it
};

struct DateName {
  int16_t year;  // -1 when none was given
  int16_t month, day;
  int16_t words;  // how many of the words the date takes, 1 or 2
};

// Reads a date from the first of count words: "16 January", "January 16",
// "16 jan", "03-16", "2026-03-16".
DateNameResult read_date_name(const char* const* words, int count, DateName* date);

// ---- WHEN: a reading or topic named on the command line ------------------

constexpr int16_t HALF_NOW = -1;  // the half of day of the current time
constexpr int WHEN_ERROR_SIZE = 256;

enum WhenKind : uint8_t { WHEN_DATE, WHEN_TOPIC };

struct When {
  WhenKind kind;
  uint8_t relative;     // WHEN_DATE: day_offset days from today, else month and day
  int16_t day_offset;   // -1 yesterday, 0 today, 1 tomorrow
  int16_t month, day;   // WHEN_DATE, not relative
  int16_t half;         // WHEN_DATE: 0 Morning, 1 Evening, HALF_NOW
  TopicNumber topic;    // WHEN_TOPIC
  char set_name[SET_NAME_SIZE];  // WHEN_TOPIC: upper case; empty for the first set
};

// Reads a WHEN from all the words (none: today). Returns 0, or -1 with a
// one-line reason in error.
int parse_when(const char* const* words, int count, When* when, char* error, int capacity);
// Returns the reading of a WHEN_DATE at the time now.
TopicNumber when_reading(const When& when, const DosDateTime& now);

// ---- Finding topics by their words ------------------------------------------

// One topic that holds all the words. The texts are code page 437 and live
// only until the sink returns.
struct FindHit {
  int32_t set_index;
  TopicNumber topic;
  int16_t line;            // the first line that holds all the words, else any;
                           // -1 from find_in_set_unnumbered
  const char* title;       // what follows the number on the header line
  const char* line_text;   // that line, to its newline
  // Where known, the title's length and the line's to its newline, when
  // every byte of them is its own glyph (own_glyph_run); else -1.
  int16_t title_plain = -1;
  int16_t line_plain = -1;
};
using FindSink = void (*)(const FindHit& hit, void* context);

// Reports every topic of the set that the reader can find, that is no
// redirection and holds all the words, in the order of the topic files'
// numbers. Returns the number of hits; topic_path is to be built anew.
int find_in_set(int32_t set_index, const FindWords& words, FindSink found, void* context);
// The same, without the hits' line numbers: for a list that shows none.
int find_in_set_unnumbered(int32_t set_index, const FindWords& words, FindSink found, void* context);
// The same, every file read line by line as the reader reads it: slower,
// and the measure the search of whole files is held to.
int find_in_set_by_lines(int32_t set_index, const FindWords& words, FindSink found, void* context);

// The Find command of the viewer: words typed on the status row, then a
// list of the current set's topics that hold them. Returns the topic
// chosen and sets view_start_line to its matching line; escape_flag is set
// when it was cancelled or nothing was found (after the message).
TopicNumber find_by_words();

// ---- The command line ------------------------------------------------------

// What the command line asks for: the mode, and the words that follow it
// (the WHEN, or the words to find), options and operands in any order as
// GNU programs take them.
enum CommandMode : uint8_t { MODE_READ, MODE_PRINT, MODE_FIND, MODE_HELP, MODE_VERSION };
constexpr int COMMAND_WORDS_MAX = 256;
struct CommandOptions {
  CommandMode mode;
  const char* words[COMMAND_WORDS_MAX];
  int word_count;
  const char* set_name;  // --set, or nullptr
};

// Reads the options: long ones by their name or a unique start of it,
// with their value after '=' or as the next argument, short ones with
// theirs attached or next, and "--" ending the options wherever it stands.
// --help and --version win over everything else before "--". Returns 0,
// or -1 with a one-line reason (no program name, no newline) in error.
int parse_options(int argc, const char* const* argv, CommandOptions* options, char* error, int capacity);

// Runs what the command line asks for that needs no terminal (--help,
// --version, --print, --find, the refusal of a bad WHEN or DAWNDUSK_CONFIG)
// and returns its exit code; or returns -1 for the reader to run, with
// start_topic set when the command line named a reading.
int run_command_line(int argc, char** argv);
// The configuration file the command line found ("" for none).
const char* command_config_file();

// ---- Start-up and shutdown -----------------------------------------------

// Every room's state at its start values, lowest room first. The program
// calls it once at its entry, and so does every fresh machine of the tests
// and the checker; start_up itself puts back only what its own order names,
// so that a test can set the rest beforehand.
void reset_rooms();
// Takes the screen for the writers: the video memory by the video mode,
// the size and the status row from the console.
void take_screen();

// A reading or topic named on the command line, opened instead of today's.
struct StartTopic {
  uint8_t given;
  int32_t set_index;
  TopicNumber topic;
};
extern StartTopic start_topic;

// Takes the topic buffer, trying ever smaller blocks. Returns 0, or -1
// when none could be had.
int allocate_topic_buffer();
// Gives every set that names no directory of its own the base directory.
void complete_set_directories();

// The program's entry, reading the configuration file config_file (found
// by config_locate; null or empty for none). Returns 0, the exit code,
// after shut_down has run.
int start_up(const char* config_file);
// The one way out: stops the clock, draws the closing screen, releases the
// topic buffer. Returns 0.
int shut_down();
// Writes the line that follows the closing screen on standard error when
// nothing could be shown: where the topic was looked for, and the
// configuration file (config_file, empty for none) that led there.
void report_nothing_shown(const char* config_file);

// ---- Menus and the smallest screen ------------------------------------------

// Where every menu box stands: its first item's text at this 0-based cell.
constexpr int16_t MENU_BOX_COLUMN = 3;
constexpr int16_t MENU_BOX_ROW = 5;
constexpr int16_t MONTH_COUNT = 12;

// The smallest screen on which the status row and every box stand whole,
// each box above the status row: the status row's last item decides the
// width, the longest boxes (the month menu, the history picker at its
// fifteen rows) the height. 80 x 21.
constexpr int16_t SCREEN_COLUMNS_MIN = SET_TOPIC_COLUMN + SET_TOPIC_WIDTH;
constexpr int16_t MONTH_MENU_LAST_ROW = MENU_BOX_ROW + MONTH_COUNT - 1;
constexpr int16_t HISTORY_PICKER_LAST_ROW = HISTORY_TITLE_ROW + HISTORY_ROWS;
constexpr int16_t SCREEN_ROWS_MIN =
    (MONTH_MENU_LAST_ROW > HISTORY_PICKER_LAST_ROW ? MONTH_MENU_LAST_ROW : HISTORY_PICKER_LAST_ROW) + 2;

// Returns nonzero when a screen of columns x rows holds every box.
int screen_size_fits(int16_t columns, int16_t rows);
// Takes the display's new size, if it has one, and while the screen is
// too small shows a notice of the size needed and the size it has, until
// the display grows. Returns nonzero when the user pressed q there to
// leave; Ctrl-C ends the program through the break handler as ever.
int wait_for_room();

// ---- Main loop --------------------------------------------------------------

struct FirstShown {
  uint8_t set_index : 4;
  uint8_t recorded : 1;
  TopicNumber number;
};

extern int32_t shown_set_index;
extern FirstShown first_shown;
extern uint16_t keep_position;

constexpr int MAIN_MENU_COUNT = 8;
constexpr int MENU_SET_ITEM = 1;
constexpr int MENU_POINT_ITEM = 4;
constexpr int MENU_HISTORY_ITEM = 6;
extern MenuItem main_menu_items[MAIN_MENU_COUNT];
extern char set_item_text[SET_NAME_SIZE + 1];  // "*" and the set's name

// A chain of this many redirections with no topic shown is taken as a
// circle in the collection and ends like a missing topic.
constexpr int MAX_REDIRECTS = 16;
constexpr int TOPIC_REPORT_SIZE = 64;

enum LoadOutcome : uint8_t {
  LOAD_SHOWN,    // a topic to show is in topic_text
  LOAD_MISSING,  // current_topic names no topic the reader finds
  LOAD_CIRCLE,   // more than MAX_REDIRECTS redirections in a row
};

// How the topic report ends for a load that showed nothing.
constexpr char MISSING_TOPIC_ENDING[] = ") doesn't exist!";
constexpr char CIRCLE_ENDING[] = ") redirects in a circle!";

// Loads current_topic of the current set into topic_text, as the main loop
// does before it shows a topic, and follows its redirections: current_topic
// ends as the topic loaded or the one that failed. *redirects counts the
// redirections followed since a topic was last shown.
LoadOutcome load_topic_following(int* redirects);
// Writes " Topic NNNNN (SET" and the ending, for current_topic in
// current_set, into message; the number whole where it has more than five
// digits. Unpadded: "Topic N (SET" and the ending, for standard error.
void topic_report_text(char* message, int capacity, const char* ending, bool padded = true);
// The loop before its first pass: nothing shown, M&E chosen in the menu,
// the set item on "*TOPICS", Point and History disabled.
void main_loop_reset();

// The prompts on the status row: a console window of 1-based columns 10
// to 50 in INPU, the prompt's text from screen column 10.
constexpr int16_t STATUS_PROMPT_LEFT = 10;
constexpr int16_t STATUS_PROMPT_RIGHT = 50;
constexpr int16_t STATUS_PROMPT_TEXT_COLUMN = 10;

// Shows the prompt on the status row, as Topic# does, and reads a line
// behind it (window column cursor_column). Returns the text.
char* read_on_status_row(const char* prompt, int16_t cursor_column, uint8_t* counted, int end_on_escape);

// Runs until Quit or the last fallback. Returns shut_down's result.
uint16_t run_main_loop();
// The last run ended because no topic could be loaded, not even the one
// to fall back on.
extern bool nothing_could_be_shown;
// The Topic# command. Returns the typed number; escape_flag tells whether
// it counts as cancelled.
TopicNumber prompt_topic_number();

// ---- Date selection -------------------------------------------------------

// The Date command. Returns the picked reading; escape_flag is set when the
// month menu was cancelled.
TopicNumber pick_date();
