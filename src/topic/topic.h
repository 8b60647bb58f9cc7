// Topic text: the topic file reader, the viewer, the status row with its
// messages, and the topic sets with their histories.
#pragma once
#include <cstdint>
#include "rules/collection_rules.h"
#include "types.h"

// A read in the reader's form at its longest: an escape before each
// character beyond code page 437 makes it at most half as long again.
constexpr int TOPIC_FORM_MAX = 2 * TOPIC_READ_MAX;

// ---- Topic file reader ----------------------------------------------------

constexpr uint16_t LINE_TABLE_SIZE = 1696;
constexpr uint16_t BUFFER_RESERVE = 81;
constexpr uint16_t TOPIC_BUFFER_MAX = 57344;
constexpr uint16_t TOPIC_BUFFER_STEP = 4096;

struct TopicText {
  char* text_buffer;
  uint16_t buffer_size;
  char* lines[LINE_TABLE_SIZE];
  int16_t last_line;  // -1 when the topic has no body lines
};
extern TopicText topic_text;

// No topic loaded (last_line -1); the buffer is left as it is.
void reader_reset();

enum : uint16_t { TOPIC_LOADED = 0, TOPIC_FILE_MISSING = 1, TOPIC_NOT_FOUND = 2 };

// Loads the topic `wanted` from the file at path into topic_text. Returns
// TOPIC_LOADED, or TOPIC_FILE_MISSING / TOPIC_NOT_FOUND with the previous
// topic left intact.
uint16_t read_topic(const char* path, TopicNumber wanted);


// Turns a line of well-formed UTF-8 with at least one multi-byte character
// into code page 437 in place ('?' for characters it lacks); any other line
// is left as it is. Returns the new length; *lacking (when given) receives
// the number of characters that code page 437 lacks.
int utf8_to_cp437(char* line, int length, int* lacking = nullptr);
// Puts a line read from a topic file into the form the page shows, in
// place, within capacity bytes with its NUL. A line that is not UTF-8 is
// code page 437 and stays byte for byte; one whose characters code page
// 437 all has becomes those codes (utf8_to_cp437). Any other keeps its
// ASCII, and each further character, with the combining marks after it,
// follows a TEXT_CLUSTER_ESCAPE as written; controls, bidirectional
// controls and invisible formatting characters become one stand-in each.
// The line grows by its escapes; what does not fit is cut before a whole
// cluster, the newline kept. Returns the new length.
int topic_line_form(char* line, int length, int capacity);

// ---- A topic line as printed text ---------------------------------------

// How topic_line_text shows emphasis: each pair of strings goes around the
// emphasised glyphs; empty or null strings leave the emphasis out.
struct TextStyle {
  int utf8;  // glyphs in UTF-8, else ASCII stand-ins
  const char* highlight_on;
  const char* highlight_off;
  const char* mark_on;
  const char* mark_off;
};

// Room for one converted line: every glyph in UTF-8 with room for changes
// of emphasis.
constexpr int PRINT_LINE_SIZE = TOPIC_READ_MAX * 16;

// Converts a topic line (to its newline or NUL) into out: the highlight
// markup and the bytes marked nonzero in marked (may be null) shown with
// the style's strings. Returns the length; out is NUL-terminated.
int topic_line_text(const char* line, const uint8_t* marked, const TextStyle& style, char* out, int capacity);
// Returns how many bytes from text, at most limit (all of which may be
// read), are their own glyph in every character set: printable ASCII but
// the markup's backslash. A line of such bytes to its newline or NUL is
// what topic_line_text writes of it without marks.
int own_glyph_run(const char* text, int limit);

// ---- Finding words in topics ----------------------------------------------

constexpr int FIND_WORDS_MAX = 16;
constexpr int FIND_WORD_MAX = 63;
// Folding may make a text longer (the sharp s becomes "ss", a code of code
// page 437 its character in UTF-8 behind an escape), at most this many
// times.
constexpr int FOLD_GROWTH_MAX = 4;
constexpr int FOLDED_WORD_MAX = FOLD_GROWTH_MAX * FIND_WORD_MAX;
static_assert(FOLDED_WORD_MAX <= 255, "a folded word's length and places are bytes");

// The words to find, their case folded.
struct FindWords {
  int count;
  uint8_t length[FIND_WORDS_MAX];
  uint8_t rare_at[FIND_WORDS_MAX];  // the place of the word's least common letter
  uint8_t beyond_ascii[FIND_WORDS_MAX];  // folded, the word holds more than ASCII
  // The word's longest run of ASCII letters and digits: bytes that a line
  // turned from UTF-8 into code page 437 keeps as they were, so the run
  // is in the file as it stands wherever the word is in the line shown.
  uint8_t key_at[FIND_WORDS_MAX];
  uint8_t key_length[FIND_WORDS_MAX];  // 0 when the word has no such byte
  // The key's two least common letters, by their places in it: looked for
  // together, they stop a search less often than any other pair.
  uint8_t pair_first[FIND_WORDS_MAX];
  uint8_t pair_second[FIND_WORDS_MAX];
  // Nonzero when a key holds a letter that a character beyond ASCII folds
  // into (the sharp s into "ss", the ligature fi, the Kelvin sign): in a
  // file with such bytes the key may be missing where the word is shown.
  int keys_fold_from_beyond;
  char folded[FIND_WORDS_MAX][FOLDED_WORD_MAX + 1];
};

// Returns the character with its case folded: A-Z and the capitals of code
// page 437 that have a small letter become that letter.
uint8_t fold_case(uint8_t c);
constexpr int FOLDED_FORM_MAX = FOLD_GROWTH_MAX * TOPIC_FORM_MAX + 1;
// Writes the text with its case folded into out, capacity bytes at most.
// from, when given, receives for each byte written the offset (plus base)
// of the byte its character began at. Returns the length written.
int fold_text(const char* text, int length, char* out, int capacity, int* from, int base);
// Takes the words (code page 437). Returns 0, or -1 for none, too many, or
// an empty or too long one, or one with a newline.
int find_words_prepare(const char* const* words, int count, FindWords* out);
// Returns the words (bit i for word i) that occur in the folded text.
uint32_t find_words_in(const FindWords& words, const char* folded, int length);
// Returns the mask of all the words.
uint32_t find_all(const FindWords& words);
// Writes the text as it is shown, every highlight switch (a pair of
// backslashes) left out, with its case folded, into out (capacity bytes at
// most). from, when given, receives for each byte written the offset of
// the byte it came from. Returns the length written.
int fold_shown(const char* text, int length, char* out, int capacity, int* from);
// Returns true when the text holds a highlight switch.
bool has_highlight_switch(const char* text, int length);
// Marks nonzero every byte of the line (to its newline or NUL, at most
// TOPIC_FORM_MAX bytes) that is part of a word; marked holds the line's
// length + 1 bytes. Returns the words that occur in the line.
uint32_t find_mark_line(const FindWords& words, const char* line, uint8_t* marked);

// Searching a topic file's text as it stands, read whole: the words'
// keys, and where its reads begin. The text is NUL-terminated at length.

// Returns the offset of the first place in the text where word w's key
// occurs, ASCII case ignored; -1 when it occurs nowhere, 0 for a word
// without a key.
int find_key(const FindWords& words, int w, const char* text, int length);
// As find_key; when the key occurs nowhere, *beyond_ascii (when given)
// says whether the text holds a byte of 0x80 or above.
int find_key_noting(const FindWords& words, int w, const char* text, int length, int* beyond_ascii);
// Returns true when the text may hold a character that folds into ASCII
// letters (the sharp s of code page 437, or of UTF-8 and the rest that
// keys_fold_from_beyond names): a word's key may then be missing from it
// where the word is shown.
bool text_may_fold_into_ascii(const char* text, int length);
// Returns the offset of the first place where word w occurs in the text
// with its case folded, or -1.
int find_word(const FindWords& words, int w, const char* text, int length);
// Returns the number of newlines in the first `at` bytes of the text, and
// sets *line_start to the offset behind the last of them (0 for none).
int text_lines_before(const char* text, int at, int* line_start);
// Returns true when the text holds no NUL and no byte of 0x80 or above:
// its lines are then loaded exactly as they stand.
bool text_is_ascii(const char* text, int length);

// What topic_file_scan finds besides the header reads.
struct FileScan {
  bool long_lines;  // a line comes in more than one read
  bool special;     // a NUL or a byte of 0x80 or above
};
// Stores in starts the offsets of the reads (as text_read_line takes
// them: to a newline, at most TOPIC_READ_MAX bytes) that begin with a byte
// other than a blank or a newline: header lines and the like. The pieces
// of a long line are not listed. Returns their count, or -1 when there are
// more than capacity.
int topic_file_scan(const char* text, int length, int* starts, int capacity, FileScan* scan);
// 0 keeps topic_file_scan and the search for a key to 16 bytes a step
// where the processor could take 32 (AVX2): the two ways are held to each
// other.
extern int find_wide_scan;

// ---- Viewer -------------------------------------------------------------

// The column from which the viewer draws each line; column 0 stays blank.
constexpr int16_t PAGE_COLUMN = 1;

enum : uint8_t {
  VIEW_MENU = 0,
  VIEW_RESIZED = 1,
  VIEW_POINTED = 13,
  VIEW_NEXT = 43,
  VIEW_PREVIOUS = 45,
  VIEW_FIND = 47,  // '/' or F3: find a topic of the current set by its words
};
// The viewer's find key beside F3.
constexpr KeyCode FIND_CHARACTER = '/';

// The topic to show next and the topic whose text is in the buffer and was
// shown last (0: none). The main loop keeps them; the viewer stores the
// number pointed at in current_topic, and the status row shows it.
extern TopicNumber current_topic;
extern TopicNumber shown_topic;

// Nothing shown or asked for yet (topic 0), the page at line 0.
void viewer_reset();

extern int16_t top_line;
extern int16_t bottom_line;
// -1, or the line at which the next topic shown from its start opens
// (what Find found); the viewer takes it once.
extern int16_t view_start_line;

// Shows the loaded topic and scrolls it until the user asks for something
// else. Returns one of the VIEW_ results.
uint8_t view_topic(uint16_t keep_position);
// Clears the text window, draws lines first..last and the status row items.
void draw_page(int16_t first, int16_t last);
// Keeps top_line and sets bottom_line for a page of step lines of a topic
// whose last line is last, clamped as End clamps.
void keep_page(int16_t last, int16_t step);

// ---- Status row and messages -------------------------------------------

constexpr int16_t MESSAGE_COLUMN = 10;
constexpr int16_t MESSAGE_FIELD = 57;
constexpr int16_t MESSAGE_MAX = 56;
constexpr int16_t PERCENT_COLUMN = 61;
constexpr int16_t SET_TOPIC_COLUMN = 67;
constexpr int16_t NUMBER_FIELD = 5;
constexpr uint32_t NUMBER_FIELD_LARGEST = 99999;  // the largest the field shows whole

void draw_set_and_topic();
void draw_percentage(int16_t last_shown);
// When set, messages go here instead (commands that need no screen).
extern void (*message_hook)(const char* text);
// Shows text in the message field in ERRM, waits for one input, blanks the
// field in TEXT.
void show_message(const char* text);
// Writes value right-aligned into a five-character field (blanks when
// fill_blanks is nonzero, else zeros) and a NUL. Returns dest.
char* format_number_field(char* dest, uint32_t value, int16_t width, int16_t fill_blanks);

// ---- Topic sets and history ----------------------------------------------

constexpr int MAX_TOPIC_SETS = 10;
constexpr int HISTORY_SIZE = 100;
constexpr int SET_NAME_SIZE = 8;       // 6 characters and the NUL, with room
constexpr int SET_NAME_MAX = 6;
constexpr int SET_DIRECTORY_SIZE = 256;
constexpr int HISTORY_ROWS = 15;
// The history picker's title row; its entries follow below it.
constexpr int16_t HISTORY_TITLE_ROW = 4;
// The set and topic item of the status row: a name, ": " and a number
// field. It is the row's last item: its end decides how narrow the screen
// may be.
constexpr int16_t SET_TOPIC_WIDTH = SET_NAME_MAX + 2 + NUMBER_FIELD;
// Set 0's name before the configuration; its directory is the same until
// start-up puts the base directory in front, as for every set that names
// none of its own.
constexpr char DEFAULT_SET_NAME[] = "TOPICS";

// The path of the topic file to load: make_set_current starts it with the
// set's directory, build_topic_path appends the group and the file.
constexpr int TOPIC_PATH_SIZE = SET_DIRECTORY_SIZE + (int)TOPIC_PATH_EXTRA;
extern char topic_path[TOPIC_PATH_SIZE];

struct TopicSet {
  char name[SET_NAME_SIZE];
  char directory[SET_DIRECTORY_SIZE];
  uint16_t history[HISTORY_SIZE];
  int16_t history_count;
  uint32_t index_topic;
};

extern TopicSet topic_sets[MAX_TOPIC_SETS];
extern int16_t topic_set_count;
extern int32_t current_set_index;
extern TopicSet* current_set;

// Puts set 0 back as it is before the configuration is read: "TOPICS",
// directory "TOPICS", empty history, index topic 0; one set in use; the
// topic path empty.
void reset_topic_sets();
void make_set_current();
void push_history(TopicNumber topic);
// Shows the history picker. Returns the chosen entry; escape_flag is set
// when it was cancelled.
TopicNumber pick_from_history();
// Moves a picker's selected row and first shown entry by Up and Down, as
// the history picker scrolls; other codes change nothing.
void picker_move(KeyCode code, int16_t visible, int16_t count, int16_t* selected_row, int16_t* first_shown);
