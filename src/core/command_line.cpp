// The command line: --help and --version, a reading named to open the
// reader on, and the commands that print and need no terminal (--print,
// --find). Everything here runs before the terminal is touched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "platform/visible_text.h"
#include "text.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_NOTHING = 1;  // the topic is missing, nothing was found
constexpr int EXIT_USAGE = 2;
constexpr int GO_ON = -1;        // run the reader
constexpr int STYLE_STRING_SIZE = 64;
constexpr int SET_LIST_SIZE = MAX_TOPIC_SETS * (SET_NAME_MAX + 2) + 1;

constexpr char VERSION_TEXT[] = "dawndusk " DAWNDUSK_VERSION;

constexpr char HELP_TEXT[] =
    "Usage: dawndusk [WHEN]               open the reader on WHEN (default: today)\n"
    "       dawndusk --print [WHEN]       write the reading to standard output\n"
    "       dawndusk --find WORDS... [--set NAME]\n"
    "                                     list the topics that hold all the words\n"
    "       dawndusk --help | --version\n"
    "\n"
    "Options:\n"
    "  -p, --print[=WHEN]   print the reading (today's, or WHEN) and exit\n"
    "  -f, --find[=WORD]    list the topics that hold all the words and exit\n"
    "  -s, --set=NAME       with --find: only the topic set NAME\n"
    "  -h, --help           print this help and exit\n"
    "  -V, --version        print the version and exit\n"
    "  --                   what follows is WHEN or WORDS, even when it begins\n"
    "                       with - (dawndusk --find -- -screen)\n"
    "Options and words may stand in any order; a long option may be shortened\n"
    "to any start that names it alone (--pr).\n"
    "\n"
    "A full-screen reader of numbered topics: it opens on the reading of the\n"
    "current day (the Evening reading from 14:00 on) and follows the topic\n"
    "numbers the readings refer to.\n"
    "\n"
    "WHEN names a reading or a topic:\n"
    "  today, morning, evening    today's reading, or today's of that half\n"
    "  16 January, January 16, 16 jan, 03-16, 2026-03-16\n"
    "                             that day's, optionally followed by morning or\n"
    "                             evening (default: the half of the current time)\n"
    "  tomorrow, yesterday        likewise, with an optional half\n"
    "  27651, 116, 0              a topic of the first topic set\n"
    "  NOTES:7                    a topic of the configured set NOTES\n"
    "A WHEN that cannot be read is refused with exit code 2.\n"
    "\n"
    "--print follows redirections as the reader does; the highlight is bold on\n"
    "a terminal (unless NO_COLOR is set) and dropped elsewhere.\n"
    "--find searches every topic set (or the set NAME), ignoring case; each hit\n"
    "is one line: SET:NUMBER (title): the first matching line.\n"
    "\n"
    "Exit status:\n"
    "  0  the reader ended (always 0, however it ended); --print printed the\n"
    "     reading; --find found something; --help, --version\n"
    "  1  the reader found no terminal it can drive (standard input or output\n"
    "     is no terminal, an unknown TERM or one without cursor addressing);\n"
    "     --print: the topic does not exist, or standard output failed;\n"
    "     --find: nothing was found\n"
    "  2  a usage error: an unknown or misplaced option, a WHEN that cannot be\n"
    "     read, a topic set that does not exist, --find without words, a\n"
    "     configuration file that exists but cannot be read, or a\n"
    "     DAWNDUSK_CONFIG that names no file\n"
    "\n"
    "Keys:\n"
    "  Up, Down            scroll by one line\n"
    "  PgUp, PgDn          scroll by one page\n"
    "  Home, End           the first or the last page\n"
    "  Right, Left         the next or the previous topic\n"
    "  Enter               point at a topic number on the screen\n"
    "  /, F3               find topics of the current set by their words\n"
    "  Esc                 the menu: Date, topic set, Topic#, M&E, Point,\n"
    "                      Index, History, Quit\n"
    "  Ctrl-L              repaint the screen\n"
    "  Ctrl-Z              suspend to the shell\n"
    "  Ctrl-C              leave the program\n"
    "Mouse: the left button is Enter, the right button (or both) Esc, on\n"
    "release; a drag is a click where it ends; the wheel scrolls.\n"
    "\n"
    "Environment:\n"
    "  DAWNDUSK_CONFIG     the configuration file to read (see below)\n"
    "  XDG_CONFIG_HOME     where your own configuration lies (default ~/.config)\n"
    "  DAWNDUSK_DRIVE_X    host directory for the DOS drive X: (C, D, ...);\n"
    "                      unset means /\n"
    "  NO_COLOR            when set and not empty, show the screen without\n"
    "                      colours, as on a monochrome display\n"
    "  DAWNDUSK_MOUSE      unset: the mouse is on (off under GNU screen) and\n"
    "                      moving it with no button held only moves the\n"
    "                      pointer while pointing; motion: every movement\n"
    "                      with no button held counts; 0: the mouse is off\n"
    "  ESCDELAY            milliseconds after which a lone Esc counts as\n"
    "                      the Esc key (default 25)\n"
    "\n"
    "Configuration: the first of these files that exists is read:\n"
    "  1. the file named by DAWNDUSK_CONFIG (it must exist);\n"
    "  2. $XDG_CONFIG_HOME/dawndusk/dawndusk.cfg (default ~/.config/dawndusk/);\n"
    "  3. %s;\n"
    "  4. the file beside the program with its name and the extension .cfg:\n"
    "     %s\n"
    "In use: %s\n";

char config_file[HOST_PATH_MAX];

// Flushes standard output. Returns the exit code, 1 when writing failed.
int finish_output(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    message_printf(stderr, "dawndusk: writing to standard output failed\n");
    return EXIT_NOTHING;
  }
  return code;
}

// Prints the help with the configuration files of this run.
int print_help(ConfigSource source) {
  static char beside[HOST_PATH_MAX], in_use[CONFIG_REFUSAL_SIZE + 8];
  if (configuration_path(platform_program_path(), beside, (int)sizeof beside) != 0) beside[0] = '\0';
  if (source == CONFIG_NONE)
    std::snprintf(in_use, sizeof in_use, "none (every default holds)");
  else if (source == CONFIG_REFUSED || source == CONFIG_UNREADABLE) {
    char reason[CONFIG_REFUSAL_SIZE];
    config_refusal_text(source, config_file, reason, (int)sizeof reason);
    std::snprintf(in_use, sizeof in_use, "none: %s", reason);
  }
  else
    std::snprintf(in_use, sizeof in_use, "%s", config_file);
  // The paths of the configuration are shown as text that cannot act on
  // the terminal; the help's own lines are kept.
  static char shown[3][HOST_PATH_MAX * VISIBLE_ESCAPE_MAX];
  const char* paths[3] = {system_config_file, beside, in_use};
  for (int i = 0; i < 3; ++i) visible_text(paths[i], std::strlen(paths[i]), shown[i], sizeof shown[i], 0);
  std::printf(HELP_TEXT, shown[0], shown[1], shown[2]);
  return finish_output(EXIT_OK);
}

int refuse(const char* reason) {
  message_printf(stderr, "dawndusk: %s\n", reason);
  return EXIT_USAGE;
}

// Refuses a command line whose options cannot be read, pointing at --help.
int refuse_options(const char* reason) {
  message_printf(stderr, "dawndusk: %s (see dawndusk --help)\n", reason);
  return EXIT_USAGE;
}

// Returns the index of the set in use of that (upper-case) name, or -1.
int32_t set_named(const char* name) {
  for (int32_t i = 0; i < topic_set_count; ++i)
    if (std::strcmp(topic_sets[i].name, name) == 0) return i;
  return -1;
}

// Writes the names of the sets in use, comma-separated.
void list_sets(char* out, int capacity) {
  int at = 0;
  out[0] = '\0';
  for (int i = 0; i < topic_set_count && at < capacity - 1; ++i)
    at += std::snprintf(out + at, (size_t)(capacity - at), i ? ", %s" : "%s", topic_sets[i].name);
}

// Refuses an unknown set name with the names there are.
int refuse_set(const char* name) {
  char sets[SET_LIST_SIZE], reason[WHEN_ERROR_SIZE];
  list_sets(sets, (int)sizeof sets);
  std::snprintf(reason, sizeof reason, "no topic set %s (the sets are %s)", name, sets);
  return refuse(reason);
}

// Reads the configuration in use as start-up does, sets completed.
void read_sets() {
  read_configuration(config_file);
  complete_set_directories();
}

// Turns the WHEN words into a set and a topic of the configured sets.
// Returns 0, or the exit code of the refusal.
int resolve_when(const char* const* words, int count, int32_t* set_index, TopicNumber* topic) {
  When when;
  char reason[WHEN_ERROR_SIZE];
  if (parse_when(words, count, &when, reason, (int)sizeof reason) != 0) return refuse(reason);
  *set_index = 0;
  if (when.kind == WHEN_TOPIC) {
    if (when.set_name[0] != '\0') {
      *set_index = set_named(when.set_name);
      if (*set_index < 0) return refuse_set(when.set_name);
    }
    *topic = when.topic;
    return 0;
  }
  DosDateTime now;
  dos_get_date_time(&now);
  *topic = when_reading(when, now);
  return 0;
}

// The text style of standard output: bold for the highlight (and red bold
// for marks) on a terminal, unless NO_COLOR asks for none.
TextStyle output_style(bool marks) {
  static char on[STYLE_STRING_SIZE], mark[2 * STYLE_STRING_SIZE], off[STYLE_STRING_SIZE];
  TextStyle style{platform_locale_utf8(), "", "", "", ""};
  const char* no_color = std::getenv("NO_COLOR");
  bool colour = no_color == nullptr || no_color[0] == '\0';
  if (!platform_stdout_is_terminal()) return style;
  int on_length = platform_terminal_string("bold", -1, on, (int)sizeof on);
  if (on_length == 0 || platform_terminal_string("sgr0", -1, off, (int)sizeof off) == 0) return style;
  if (marks) {
    // As grep --color shows a match: bold red, or bold alone without colour.
    std::memcpy(mark, on, (size_t)on_length + 1);
    if (colour) platform_terminal_string("setaf", 1, mark + on_length, (int)sizeof mark - on_length);
    style.mark_on = mark;
    style.mark_off = off;
  } else if (colour) {
    style.highlight_on = on;
    style.highlight_off = off;
  }
  return style;
}

// Writes a message of the reader (a full buffer) as one line on standard
// error, without its leading blank.
void message_to_stderr(const char* text) { message_printf(stderr, "dawndusk: %s\n", text); }

// --print [WHEN]: loads the topic as the main loop does, following
// redirections, and writes its lines.
int print_reading(const char* const* words, int count) {
  read_sets();
  int32_t set_index;
  TopicNumber topic;
  if (int refused = resolve_when(words, count, &set_index, &topic)) return refused;
  if (allocate_topic_buffer() != 0) {
    message_to_stderr("Not enough memory!");
    return EXIT_NOTHING;
  }
  message_hook = message_to_stderr;
  current_set_index = set_index;
  current_topic = topic;
  int redirects = 0;
  LoadOutcome outcome = load_topic_following(&redirects);
  if (outcome != LOAD_SHOWN) {
    char report[TOPIC_REPORT_SIZE];
    topic_report_text(report, (int)sizeof report,
                      outcome == LOAD_MISSING ? MISSING_TOPIC_ENDING : CIRCLE_ENDING, false);
    message_to_stderr(report);
    return EXIT_NOTHING;
  }
  TextStyle style = output_style(false);
  static char text[PRINT_LINE_SIZE];
  for (int16_t i = 0; i <= topic_text.last_line; ++i) {
    int length = topic_line_text(topic_text.lines[i], nullptr, style, text, (int)sizeof text);
    std::fwrite(text, 1, (size_t)length, stdout);
    std::fputc('\n', stdout);
  }
  return finish_output(EXIT_OK);
}

// What --find prints with: the style of standard output and the words.
struct FindOutput {
  TextStyle style;
  const FindWords* words;
  bool each_line;    // written as it comes (a terminal)
  int32_t name_set;  // the set whose name is escaped in name (-1: none yet)
  int off_room;      // the longest closing string, as topic_line_text leaves room for it
  int name_length;
  char name[SET_NAME_SIZE * VISIBLE_ESCAPE_MAX];
};

// The longest a hit's output line can be: the set's name, its number, the
// title and the line at their longest, and what goes between.
constexpr int HIT_TEXT_MAX = SET_NAME_SIZE * VISIBLE_ESCAPE_MAX + DECIMAL_SIZE_MAX + 2 * PRINT_LINE_SIZE + 8;
// Hits are gathered and written this many bytes at a time where standard
// output is no terminal: thousands of them go out in a few writes.
constexpr int GATHERED_MAX = 1 << 16;
char gathered[GATHERED_MAX + HIT_TEXT_MAX];
int gathered_length;

// Writes the hits gathered so far.
void write_gathered() {
  std::fwrite(gathered, 1, (size_t)gathered_length, stdout);
  gathered_length = 0;
}

// Prints one hit: SET:NUMBER (title): the matching line, its words marked.
// Each piece is written where it goes in the output line.
void print_hit(const FindHit& hit, void* context) {
  FindOutput& output = *static_cast<FindOutput*>(context);
  TextStyle plain = output.style;
  plain.mark_on = plain.mark_off = "";
  char* out = gathered + gathered_length;
  int at = 0;
  auto put = [&](const char* bytes, int length) {
    std::memcpy(out + at, bytes, (size_t)length);
    at += length;
  };
  // The set's name comes from the configuration: shown, never acted on;
  // escaped once for the hits of its set.
  if (hit.set_index != output.name_set) {
    const char* set_name = topic_sets[hit.set_index].name;
    output.name_length = (int)visible_text(set_name, std::strlen(set_name), output.name, sizeof output.name, 0);
    output.name_set = hit.set_index;
  }
  put(output.name, output.name_length);
  out[at++] = ':';
  at += text_decimal(out + at, hit.topic);
  put(" (", 2);
  // A title or a line that the finder found to print as it stands is
  // copied, as topic_line_text would copy it.
  if (hit.title_plain >= 0 && hit.title_plain <= PRINT_LINE_SIZE - 1 - output.off_room)
    put(hit.title, hit.title_plain);
  else
    at += topic_line_text(hit.title, nullptr, plain, out + at, PRINT_LINE_SIZE);
  put("): ", 3);
  const char* text = hit.line_text;
  while (*text == ' ') ++text;
  // Without emphasis to show, the marks would change nothing.
  const bool marking = output.style.mark_on[0] != '\0' || output.style.highlight_on[0] != '\0';
  const int plain_length = hit.line_plain - (int)(text - hit.line_text);
  if (!marking && hit.line_plain >= 0 && plain_length <= PRINT_LINE_SIZE - 1 - output.off_room) {
    put(text, plain_length);
  } else {
    uint8_t marked[TOPIC_FORM_MAX + 1];
    const uint8_t* marks = nullptr;
    if (marking) {
      find_mark_line(*output.words, text, marked);
      marks = marked;
    }
    at += topic_line_text(text, marks, output.style, out + at, PRINT_LINE_SIZE);
  }
  out[at++] = '\n';
  gathered_length += at;
  // A terminal sees each line as it comes.
  if (output.each_line || gathered_length > GATHERED_MAX) write_gathered();
}

// --find WORDS... [--set NAME]: every topic of the sets (or of one) that
// holds all the words.
int find_topics(const char* const* given, int given_count, const char* set_name) {
  static char texts[FIND_WORDS_MAX][FIND_WORD_MAX + 1];
  const char* words[FIND_WORDS_MAX];
  int count = 0;
  // A character the pages show only as a stand-in (a control, a
  // bidirectional control) is in no topic: its '?' would match every
  // question mark.
  bool unmatchable = false;
  for (int i = 0; i < given_count; ++i) {
    const char* argument = given[i];
    size_t length = std::strlen(argument);
    if (count == FIND_WORDS_MAX || length > (size_t)FIND_WORD_MAX) {
      char reason[WHEN_ERROR_SIZE];
      std::snprintf(reason, sizeof reason, "--find takes at most %d words of at most %d characters",
                    FIND_WORDS_MAX, FIND_WORD_MAX);
      return refuse(reason);
    }
    // Typed in the locale's UTF-8, compared in the form the reader turns
    // such lines into.
    std::memcpy(texts[count], argument, length + 1);
    int marks_before = (int)std::count(argument, argument + length, '?');
    int form_length = topic_line_form(texts[count], (int)length, FIND_WORD_MAX + 1);
    if (std::count(texts[count], texts[count] + form_length, '?') != marks_before) unmatchable = true;
    words[count] = texts[count];
    ++count;
  }
  FindWords prepared;
  if (count == 0 || find_words_prepare(words, count, &prepared) != 0)
    return refuse_options("--find needs words to find");
  read_sets();
  int32_t only = -1;
  if (set_name != nullptr) {
    char upper[SET_NAME_SIZE] = "";
    size_t length = std::strlen(set_name);
    if (length > (size_t)SET_NAME_MAX) return refuse_set(set_name);
    for (size_t i = 0; i <= length; ++i)
      upper[i] = set_name[i] >= 'a' && set_name[i] <= 'z' ? (char)(set_name[i] - 'a' + 'A') : set_name[i];
    only = set_named(upper);
    if (only < 0) return refuse_set(set_name);
  }
  static FindOutput output;
  output = FindOutput{output_style(true), &prepared, platform_stdout_is_terminal() != 0, -1, 0, 0, {}};
  auto length_of = [](const char* text) { return text != nullptr ? (int)std::strlen(text) : 0; };
  output.off_room = std::max(length_of(output.style.highlight_off), length_of(output.style.mark_off));
  gathered_length = 0;
  // What is gathered goes out in one write each.
  if (!output.each_line) std::setvbuf(stdout, nullptr, _IONBF, 0);
  int hits = 0;
  for (int32_t set = 0; set < topic_set_count && !unmatchable; ++set)
    if (only < 0 || set == only) hits += find_in_set_unnumbered(set, prepared, print_hit, &output);
  write_gathered();
  return finish_output(hits > 0 ? EXIT_OK : EXIT_NOTHING);
}

}  // namespace

const char* command_config_file() { return config_file; }

// Runs the command line. Returns the exit code of a command that is done
// (help, version, print, find, a refusal), or -1 when the reader is to
// run, with start_topic set when a WHEN was given.
int run_command_line(int argc, char** argv) {
  static CommandOptions options;
  char reason[WHEN_ERROR_SIZE];
  if (parse_options(argc, argv, &options, reason, (int)sizeof reason) != 0) return refuse_options(reason);
  if (options.mode == MODE_VERSION) {
    // The width table is the library's: its Unicode version says which
    // characters take two cells.
    std::printf("%s (Unicode %s)\n", VERSION_TEXT, unicode_version());
    return finish_output(EXIT_OK);
  }
  ConfigSource source = config_locate(platform_program_path(), config_file, (int)sizeof config_file);
  if (options.mode == MODE_HELP) return print_help(source);
  if (source == CONFIG_REFUSED || source == CONFIG_UNREADABLE) {
    char refused[CONFIG_REFUSAL_SIZE];
    config_refusal_text(source, config_file, refused, (int)sizeof refused);
    return refuse(refused);
  }
  if (options.mode == MODE_PRINT) return print_reading(options.words, options.word_count);
  if (options.mode == MODE_FIND) return find_topics(options.words, options.word_count, options.set_name);
  const char* const* words = options.words;
  int count = options.word_count;
  if (count == 0) return GO_ON;  // today, as always

  // A reading to open on: checked now, while the terminal is the shell's.
  read_sets();
  int32_t set_index;
  TopicNumber topic;
  if (int refused = resolve_when(words, count, &set_index, &topic)) return refused;
  start_topic = StartTopic{1, set_index, topic};
  // Start-up reads the configuration again from the defaults.
  reset_topic_sets();
  configuration_reset();
  return GO_ON;
}
