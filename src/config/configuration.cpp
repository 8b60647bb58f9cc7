// The configuration file beside the program: colours, mouse sensitivity,
// hotkeys, the screen-saver time, further topic sets and the base directory.
// Read once at start-up; nothing is ever written back and nothing reported.
#include "config/config.h"

#include <cstring>

#include "input/input.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "topic/topic.h"

uint16_t hotkeys_on;
const char default_bible_dir[] = "C:\\BIBLE\\";
char bible_dir[BIBLE_DIR_SIZE];

void configuration_reset() {
  hotkeys_on = 0;
  std::strcpy(bible_dir, default_bible_dir);
}

namespace {

constexpr char COMMENT = ';';
constexpr char BLANK = ' ';
constexpr char BACKSLASH = '\\';
constexpr uint32_t TICKS_PER_TEN_SECONDS = 182;
constexpr uint32_t SECONDS_DIVISOR = 10;
constexpr char CONFIG_EXTENSION[] = "cfg";

enum Setting : uint8_t {
  SETTING_COLOUR,
  SETTING_MOUSESENSI,
  SETTING_HOTKEYS,
  SETTING_SCREENSAVER,
  SETTING_TOPICS,
  SETTING_BIBLEDIR,
};

struct ConfigKey {
  const char* text;
  int compared;  // a line matches when it begins with this many characters of text
  Setting setting;
  ColourSlot slot;  // SETTING_COLOUR only
};

// In the order they are tried: the colours in slot order, then the rest.
const ConfigKey config_keys[] = {
    {"TEXTCOL", 7, SETTING_COLOUR, TEXT},
    {"MENUCOL", 7, SETTING_COLOUR, MENU},
    {"HIGHCOL", 7, SETTING_COLOUR, HIGH},
    {"TITLCOL", 7, SETTING_COLOUR, TITL},
    {"HKEYCOL", 7, SETTING_COLOUR, HKEY},
    {"SCRBCOL", 7, SETTING_COLOUR, SCRB},
    {"CLCKCOL", 7, SETTING_COLOUR, CLCK},
    {"ERRMCOL", 7, SETTING_COLOUR, ERRM},
    {"INPUCOL", 7, SETTING_COLOUR, INPU},
    {"INACCOL", 7, SETTING_COLOUR, INAC},
    {"MOUSESENSI", 10, SETTING_MOUSESENSI, TEXT},
    {"HOTKEYS", 7, SETTING_HOTKEYS, TEXT},
    {"SCREENSAVER", 11, SETTING_SCREENSAVER, TEXT},
    {"TOPICS", 6, SETTING_TOPICS, TEXT},
    {"BIBLEDIR", 8, SETTING_BIBLEDIR, TEXT},
};

bool is_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Returns the low 16 bits of a signed decimal number: white space skipped,
// an optional sign, digits up to the first other character; no digits give
// 0. Wraps as 16-bit arithmetic would.
int16_t parse_signed(const char* text) {
  while (is_white_space(*text)) text++;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) value = (uint16_t)(value * 10u + (uint16_t)(*text - '0'));
  if (negative) value = (uint16_t)(0u - value);
  return (int16_t)value;
}

// Returns the length of the value at text: it ends at a blank, a newline
// or the end of the line.
size_t value_length(const char* text) {
  size_t length = 0;
  while (text[length] != 0 && text[length] != BLANK && text[length] != '\n') length++;
  return length;
}

// Sets a colour slot from its foreground and background values.
void set_colour(ColourSlot slot, const char* foreground, const char* background) {
  // The file never gives blink: the background keeps three bits.
  uint16_t fg = (uint16_t)parse_signed(foreground) & FOREGROUND_MASK;
  uint16_t bg = (uint16_t)parse_signed(background) & BACKGROUND_MASK;
  colour_table[slot] = (uint16_t)(fg | (bg << 4));
}

// Sets the vertical mouse sensitivity; 0 or less gives the default.
void set_mouse_sensitivity(const char* value) {
  int16_t sensitivity = parse_signed(value);
  // wait_input divides by it, so it must stay above 0.
  vertical_sensitivity = sensitivity > 0 ? sensitivity : START_VERTICAL_SENSITIVITY;
}

// Sets the idle time from seconds; 0 ticks switch the saver off.
void set_screen_saver(const char* value) {
  uint32_t seconds = parse_topic_number(value);
  uint32_t ticks = seconds * TICKS_PER_TEN_SECONDS / SECONDS_DIVISOR;  // wraps in 32 bits
  if (ticks == 0) {
    // An idle time of 0 switches the saver off for good; a later line
    // changes only the time.
    saver_timeout = 1;
    saver_on = 0;
  } else {
    saver_timeout = ticks;
  }
}

// Adds the set named by the last component of the directory, or replaces
// the set of that name when the new directory is longer.
void add_topic_set(const char* directory_value, const char* index_value) {
  if (topic_set_count >= MAX_TOPIC_SETS) return;
  size_t length = value_length(directory_value);
  if (length >= (size_t)SET_DIRECTORY_SIZE) return;  // would not fit the record

  char directory[SET_DIRECTORY_SIZE];
  memcpy(directory, directory_value, length);
  directory[length] = 0;
  // Paths on this system may also be written with slashes, so the name
  // starts after the last separator of either kind.
  const char* full_name = directory;
  for (const char* at = directory; *at; at++)
    if (*at == BACKSLASH || *at == '/') full_name = at + 1;

  // The menu item and the status row hold six characters of a name.
  char name[SET_NAME_SIZE];
  size_t name_length = strlen(full_name);
  if (name_length > (size_t)SET_NAME_MAX) name_length = SET_NAME_MAX;
  memcpy(name, full_name, name_length);
  name[name_length] = 0;

  TopicSet* target = &topic_sets[topic_set_count];
  for (int i = 0; i < topic_set_count; i++) {
    if (strcmp(topic_sets[i].name, name) != 0) continue;
    if (length <= strlen(topic_sets[i].directory)) return;  // the earlier set stays
    target = &topic_sets[i];
    break;
  }
  if (target == &topic_sets[topic_set_count]) topic_set_count++;

  memcpy(target->name, name, name_length + 1);
  memcpy(target->directory, directory, length + 1);
  target->history_count = 0;
  target->index_topic = parse_topic_number(index_value);
}

// Sets the base directory, ending in one backslash. A missing or too long
// value leaves it as it was.
void set_bible_dir(const char* value) {
  size_t length = value_length(value);
  if (length == 0) return;  // nothing given: the base directory stays
  bool has_backslash = value[length - 1] == BACKSLASH;
  size_t needed = length + (has_backslash ? 0 : 1);
  if (needed >= (size_t)BIBLE_DIR_SIZE) return;
  memcpy(bible_dir, value, length);
  if (!has_backslash) bible_dir[length] = BACKSLASH;
  bible_dir[needed] = 0;
}

// Acts on one line as read from the file, newline included.
void apply_line(char* line) {
  if (line[0] == COMMENT) return;
  while (*line == BLANK) line++;
  if (*line == '\n') return;
  for (char* c = line; *c != 0; c++)
    if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');

  for (const ConfigKey& key : config_keys) {
    if (strncmp(line, key.text, (size_t)key.compared) != 0) continue;
    char* first = skip_word(line);
    char* second = skip_word(first);
    switch (key.setting) {
      case SETTING_COLOUR: set_colour(key.slot, first, second); break;
      case SETTING_MOUSESENSI: set_mouse_sensitivity(first); break;
      case SETTING_HOTKEYS: hotkeys_on = 1; break;
      case SETTING_SCREENSAVER: set_screen_saver(first); break;
      case SETTING_TOPICS: add_topic_set(first, second); break;
      case SETTING_BIBLEDIR: set_bible_dir(first); break;
    }
    return;
  }
}

// A bare directory longer than a set name no longer equals its shortened
// name, so start-up would not put it under bible_dir as it does for every
// other bare directory; do it here, once bible_dir is final.
void complete_long_bare_directories() {
  for (int i = 0; i < topic_set_count; i++) {
    TopicSet* set = &topic_sets[i];
    size_t length = strlen(set->directory);
    if (length <= (size_t)SET_NAME_MAX || strpbrk(set->directory, "\\/")) continue;
    size_t base = strlen(bible_dir);
    if (base + length >= (size_t)SET_DIRECTORY_SIZE) continue;
    memmove(set->directory + base, set->directory, length + 1);
    memcpy(set->directory, bible_dir, base);
  }
}

}  // namespace

// Returns the key that an upper-case line begins with, as the reader
// takes it, or null when the line matches no key.
const char* configuration_key(const char* line) {
  for (const ConfigKey& key : config_keys)
    if (strncmp(line, key.text, (size_t)key.compared) == 0) return key.text;
  return nullptr;
}

// Returns the index-th key in the order they are tried, or null past the
// last one.
const char* configuration_key_at(int index) {
  constexpr int count = (int)(sizeof config_keys / sizeof config_keys[0]);
  return index >= 0 && index < count ? config_keys[index].text : nullptr;
}

// Returns the position after the word at text and the blanks that follow
// it. Only the space is a blank; a tab belongs to the word.
char* skip_word(char* text) {
  while (*text != BLANK && *text != 0) text++;
  while (*text == BLANK) text++;
  return text;
}

// Writes program_path with the extension of its last component replaced by
// "cfg" (or ".cfg" appended when it has none) into out. Returns 0, or -1
// when the result does not fit capacity bytes.
int configuration_path(const char* program_path, char* out, int capacity) {
  if (capacity <= 0) return -1;
  size_t length = strlen(program_path);
  size_t component = 0;  // start of the last path component
  for (size_t i = 0; i < length; i++)
    if (program_path[i] == '/' || program_path[i] == BACKSLASH) component = i + 1;
  const char* dot = strrchr(program_path + component, '.');
  size_t stem = dot ? (size_t)(dot - program_path) : length;
  size_t total = stem + 1 + strlen(CONFIG_EXTENSION);
  if (total >= (size_t)capacity) {
    out[0] = 0;
    return -1;
  }
  memcpy(out, program_path, stem);
  out[stem] = '.';
  strcpy(out + stem + 1, CONFIG_EXTENSION);
  return 0;
}

// Reads the configuration file at path and applies its lines in order. A
// file that cannot be opened changes nothing.
void read_configuration(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  TextFile* file = text_open(path);
  if (!file) return;
  // A longer line arrives in pieces of CONFIG_LINE_SIZE - 1 characters,
  // each taken as a line of its own.
  char line[CONFIG_LINE_SIZE];
  while (text_read_line(file, line, CONFIG_LINE_SIZE) > 0) apply_line(line);
  text_close(file);
  complete_long_bare_directories();
}
