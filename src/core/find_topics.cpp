// Finding topics by their words: walks a set's directory groups and topic
// files in the order of their numbers and reads every topic as the reader
// would find it, so a hit is always a topic the reader shows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"

namespace {

constexpr int GROUPS_MAX = 1024;  // groups 0 to 3069: topics below 3,072,000
constexpr int BLOCKS_PER_GROUP = 60;
constexpr int GROUP_DIGITS_LISTED = 4;  // the groups below GROUPS_MAX
constexpr int READ_SIZE = TOPIC_READ_MAX + 1;

constexpr int ENTRY_NAME_SIZE = 64;

// A group directory or a topic file found by listing, by its number.
struct Entry {
  TopicNumber number;
  bool exact;  // named as the topic path writes it
  char name[ENTRY_NAME_SIZE];
};

// Where the walk is: the name the group digits follow, and the entries
// found so far.
struct Walk {
  const char* name;  // the set directory's last component, as written
  size_t name_length;
  Entry entries[GROUPS_MAX];
  int count;
  int capacity;
  TopicNumber group;  // while listing a group's files
};

// Directory names match regardless of ASCII case, as paths are mapped.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
bool same_letter(char a, char b) { return ascii_lower(a) == ascii_lower(b); }

// Returns the value of a run of 1 to max_digits digits that ends the text,
// or -1.
long trailing_number(const char* text, int max_digits) {
  long value = 0;
  int digits = 0;
  for (; *text >= '0' && *text <= '9'; ++text, ++digits) {
    if (digits == max_digits) return -1;
    value = value * 10 + (*text - '0');
  }
  return (*text == '\0' && digits > 0) ? value : -1;
}

// Keeps the entry the path mapping would take for the number: the one
// named exactly as written, else the first that matches ignoring case.
void add_entry(Walk* walk, TopicNumber number, const char* name, bool exact) {
  if (std::strlen(name) >= (size_t)ENTRY_NAME_SIZE) return;
  Entry* entry = nullptr;
  for (int i = 0; i < walk->count && entry == nullptr; ++i)
    if (walk->entries[i].number == number) entry = &walk->entries[i];
  if (entry != nullptr && (entry->exact || !exact)) return;
  if (entry == nullptr) {
    if (walk->count == walk->capacity) return;
    entry = &walk->entries[walk->count++];
  }
  entry->number = number;
  entry->exact = exact;
  std::strcpy(entry->name, name);
}

// A directory entry of the set's parent: the set's name followed by group
// digits, written as the topic path writes them.
void take_group(const char* entry, void* context) {
  Walk* walk = static_cast<Walk*>(context);
  for (size_t i = 0; i < walk->name_length; ++i)
    if (entry[i] == '\0' || !same_letter(entry[i], walk->name[i])) return;
  const char* digits = entry + walk->name_length;
  long group = trailing_number(digits, GROUP_DIGITS_LISTED);
  if (group < 0 || group % GROUP_STEP != 0) return;
  char canonical[GROUP_NAME_SIZE];
  group_name((TopicNumber)group, canonical);
  if (std::strcmp(canonical, digits) != 0) return;
  add_entry(walk, (TopicNumber)group, entry, std::strncmp(entry, walk->name, walk->name_length) == 0);
}

// An entry of a group's directory: T and the five digits of a block of that
// group.
void take_block(const char* entry, void* context) {
  Walk* walk = static_cast<Walk*>(context);
  if (entry[0] != 'T' && entry[0] != 't') return;
  if (std::strlen(entry + 1) != (size_t)BLOCK_DIGITS) return;
  long block = trailing_number(entry + 1, BLOCK_DIGITS);
  if (block < 0 || block % BLOCK_SPAN != 0 || topic_group((TopicNumber)block) != walk->group) return;
  add_entry(walk, (TopicNumber)block, entry, entry[0] == 'T');
}

bool by_number(const Entry& a, const Entry& b) { return a.number < b.number; }

// Whether the topic belongs to the block (a multiple of BLOCK_SPAN), as
// topic_block tells, without a division for each header of a file.
bool in_block(TopicNumber topic, TopicNumber block) { return topic - block < (TopicNumber)BLOCK_SPAN; }

// Whether hits carry the number of their line: counting the lines before
// each is much of a hit's cost where thousands are only printed.
bool numbering = true;

// The topic being read from a file: its lines as the reader loads them,
// and as they are shown, folded, the words looked for in those.
struct Reading {
  static char body[TOPIC_BUFFER_MAX];
  static char folded[FOLD_GROWTH_MAX * TOPIC_BUFFER_MAX];
  static int starts[LINE_TABLE_SIZE + 1];
  static int shown_starts[LINE_TABLE_SIZE + 1];
  static char title[READ_SIZE];
  // A line kept without a newline of its own (a read of a line longer than
  // a read) runs on, as the reader has it, into the text after it.
  static bool open_end[LINE_TABLE_SIZE + 1];
  static char run_on[TOPIC_BUFFER_MAX + READ_SIZE + 1];
  int lines;
  bool cut;  // a line was left out for the reader's limits: nothing runs on past them
  int length;
  int shown_length;
  bool collecting;
  TopicNumber topic;
  // The reader takes an empty line as a header of topic 0 too: inside
  // another topic's body, topic 0's body is the rest of it from here.
  int zero_from;
};
char Reading::body[TOPIC_BUFFER_MAX];
char Reading::folded[FOLD_GROWTH_MAX * TOPIC_BUFFER_MAX];
int Reading::starts[LINE_TABLE_SIZE + 1];
int Reading::shown_starts[LINE_TABLE_SIZE + 1];
char Reading::title[READ_SIZE];
bool Reading::open_end[LINE_TABLE_SIZE + 1];
char Reading::run_on[TOPIC_BUFFER_MAX + READ_SIZE + 1];

// Returns the text of line `line` of the reading as the reader's buffer
// shows it, to its newline: a line without one runs on into the lines
// after it and, past the last, into the read that ended the topic (tail).
const char* line_as_loaded(const Reading& r, int line, const char* tail) {
  const char* text = Reading::body + Reading::starts[line];
  if (!Reading::open_end[line]) return text;
  int length = 0;
  for (int i = line; i < r.lines; ++i) {
    const int kept = Reading::starts[i + 1] - Reading::starts[i] - (Reading::open_end[i] ? 1 : 0);
    std::memcpy(Reading::run_on + length, Reading::body + Reading::starts[i], (size_t)kept);
    length += kept;
    if (!Reading::open_end[i]) break;
    if (i + 1 == r.lines && !r.cut && tail != nullptr) {
      const int rest = (int)strnlen(tail, READ_SIZE);
      std::memcpy(Reading::run_on + length, tail, (size_t)rest);
      length += rest;
    }
  }
  Reading::run_on[length] = '\0';
  return Reading::run_on;
}

// Reports the topic whose body is lines first.. of the reading when it
// holds all the words and is no redirection.
int report_topic(const Reading& r, TopicNumber topic, int first, const char* title, int32_t set_index,
                 const FindWords& words, FindSink found, void* context, const char* tail) {
  uint32_t all = find_all(words);
  Reading::starts[r.lines] = r.length;
  Reading::shown_starts[r.lines] = r.shown_length;
  int from = Reading::shown_starts[first];
  if (first >= r.lines || find_words_in(words, Reading::folded + from, r.shown_length - from) != all) return 0;
  TopicNumber target;
  if (redirect_target(Reading::body + Reading::starts[first], &target)) return 0;
  int first_any = -1, first_all = -1;
  for (int i = first; i < r.lines && first_all < 0; ++i) {
    uint32_t in_line = find_words_in(words, Reading::folded + Reading::shown_starts[i],
                                     Reading::shown_starts[i + 1] - Reading::shown_starts[i]);
    if (in_line == all) first_all = i;
    if (in_line != 0 && first_any < 0) first_any = i;
  }
  int line = first_all >= 0 ? first_all : first_any;
  FindHit hit{set_index, topic, (int16_t)(numbering ? line - first : -1), title, line_as_loaded(r, line, tail)};
  if (found) found(hit, context);
  return 1;
}

// Reports the topic read, and topic 0 when it began inside it; tail is the
// read that ended it (null at the end of the file).
int finish_topic(Reading* r, int32_t set_index, const FindWords& words, FindSink found, void* context,
                 const char* tail = nullptr) {
  if (!r->collecting) return 0;
  r->collecting = false;
  int hits = report_topic(*r, r->topic, 0, Reading::title, set_index, words, found, context, tail);
  if (r->zero_from >= 0) hits += report_topic(*r, 0, r->zero_from, "", set_index, words, found, context, tail);
  return hits;
}

// Starts a topic at its header line: its title is what follows the number.
// `readable` bytes from the header lie in its buffer (-1: up to a NUL at
// most a read on), the line's newline among them.
void start_topic_at(Reading* r, TopicNumber topic, const char* header, int readable = -1) {
  r->collecting = true;
  r->topic = topic;
  r->lines = 0;
  r->length = 0;
  r->shown_length = 0;
  r->zero_from = -1;
  r->cut = false;
  const char* p = header;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  // Up to the newline or a NUL, at most a read; every hit takes its title,
  // so the line is measured at once and plain ASCII kept as it stands.
  // A header read in place is measured to its own end, not to the NUL
  // that ends the file.
  int room = READ_SIZE - 1;
  if (readable >= 0 && readable - (int)(p - header) < room) room = readable - (int)(p - header);
  if (room < 0) room = 0;
  int length = (int)strnlen(p, (size_t)room);
  if (const void* newline = std::memchr(p, '\n', (size_t)length); newline != nullptr)
    length = (int)(static_cast<const char*>(newline) - p);
  std::memcpy(Reading::title, p, (size_t)length);
  Reading::title[length] = '\0';
  topic_line_form(Reading::title, length, READ_SIZE);
}

// Keeps a body line (length bytes in a buffer of READ_SIZE + 1) as the
// reader keeps it: as much as its line table and its buffer hold, up to a
// NUL, in the reader's form, one line per read even where a long line goes
// on in the next.
void take_body_line(Reading* r, char* read, int length) {
  if (r->lines == LINE_TABLE_SIZE || r->length + READ_SIZE + BUFFER_RESERVE > TOPIC_BUFFER_MAX) {
    r->cut = true;
    return;
  }
  // The reader's form may be longer than the read: it is built aside, with
  // room for its newline and the NUL behind it, as in the reader.
  static char line[TOPIC_FORM_MAX + 2];
  std::memcpy(line, read, (size_t)length + 1);
  int room = TOPIC_BUFFER_MAX - r->length - 2;
  length = topic_line_form(line, length, room < TOPIC_FORM_MAX + 1 ? room : TOPIC_FORM_MAX + 1);
  const int formed = length;
  length = (int)strnlen(line, (size_t)length);
  // A NUL ends the line for every reader of it: nothing runs on past one.
  Reading::open_end[r->lines] = length == formed && (length == 0 || line[length - 1] != '\n');
  if (length == 0 || line[length - 1] != '\n') line[length++] = '\n';
  Reading::starts[r->lines] = r->length;
  Reading::shown_starts[r->lines] = r->shown_length;
  ++r->lines;
  std::memcpy(Reading::body + r->length, line, (size_t)length);
  r->length += length;
  Reading::body[r->length] = '\0';
  r->shown_length += fold_shown(line, length, Reading::folded + r->shown_length,
                               (int)sizeof Reading::folded - r->shown_length, nullptr);
}

// Reads one topic file line by line; the first header of each number of
// the block counts, as for the reader. Returns the number of hits.
int find_in_file(const char* path, int32_t set_index, TopicNumber block, const FindWords& words, FindSink found,
                 void* context) {
  TextFile* file = text_open_host(path);
  if (file == nullptr) return 0;
  bool seen[BLOCK_SPAN] = {};
  Reading r{};
  int hits = 0;
  char line[READ_SIZE + 1];
  for (;;) {
    int length = text_read_line(file, line, READ_SIZE);
    if (length == 0) break;
    bool body_line = line[0] == ' ' || (line[0] == '\n' && r.collecting);
    if (body_line) {
      if (!r.collecting) continue;
      if (line[0] == '\n' && block == 0 && !seen[0]) {
        seen[0] = true;
        r.zero_from = r.lines + 1;
      }
      take_body_line(&r, line, length);
      continue;
    }
    hits += finish_topic(&r, set_index, words, found, context, line);
    TopicNumber topic = parse_topic_number(line);
    if (!in_block(topic, block) || seen[topic - block]) continue;
    seen[topic - block] = true;
    start_topic_at(&r, topic, line);
  }
  hits += finish_topic(&r, set_index, words, found, context);
  text_close(file);
  return hits;
}

// ---- The same, over the file read whole -------------------------------------
//
// The file is searched as it stands for the words' keys (see FindWords);
// only a topic whose body holds them all is looked at line by line, so a
// topic without the words costs nothing. A body of plain ASCII is loaded
// exactly as it stands, so its lines are looked at where they lie.

constexpr int FILE_TEXT_MAX = 1 << 20;  // larger files are read line by line
constexpr int HEADERS_MAX = 4096;

char file_text[FILE_TEXT_MAX + 1];
char shown_text[FOLD_GROWTH_MAX * FILE_TEXT_MAX + 1];  // the file as shown, folded
int header_starts[HEADERS_MAX];

// A topic of the file: its header read, and its body up to the next header
// read (or the end).
struct FileTopic {
  TopicNumber topic;
  int header, body, end;
};
FileTopic file_topics[BLOCK_SPAN];

// Returns the offset of the newline that ends the line at the offset, or
// the length.
int line_end(const char* text, int at, int length) {
  const void* newline = std::memchr(text + at, '\n', (size_t)(length - at));
  return newline != nullptr ? (int)(static_cast<const char*>(newline) - text) : length;
}

// Returns the header read at the offset as the reader has it, ended by a
// NUL: white space before a number would go on into the next line. One
// that begins with a digit is read where it lies.
const char* header_line(const char* text, int at, int length) {
  if (text[at] >= '0' && text[at] <= '9') return text + at;
  static char line[READ_SIZE + 1];
  int end = line_end(text, at, length);
  int size = (end < length ? end + 1 : end) - at;
  std::memcpy(line, text + at, (size_t)size);
  line[size] = '\0';
  return line;
}

// Returns the number of the header read at the offset, as
// parse_topic_number reads it. A header of a few digits, as nearly all
// are, is read where it lies.
TopicNumber header_number(const char* text, int at, int length) {
  constexpr int DIGITS_WITHOUT_OVERFLOW = 9;
  TopicNumber value = 0;
  int i = 0;
  for (; i <= DIGITS_WITHOUT_OVERFLOW && at + i < length && text[at + i] >= '0' && text[at + i] <= '9'; ++i)
    value = value * 10 + (TopicNumber)(text[at + i] - '0');
  if (i > 0 && i <= DIGITS_WITHOUT_OVERFLOW && at + i < length) return value;
  return parse_topic_number(header_line(text, at, length));
}

// The topics the reader finds in the file: the first header of each number
// of the block. Every header read ends the body before it.
int file_topics_of(const char* text, int length, const int* headers, int count, TopicNumber block) {
  bool seen[BLOCK_SPAN] = {};
  int topics = 0;
  for (int h = 0; h < count; ++h) {
    if (topics > 0 && file_topics[topics - 1].end < 0) file_topics[topics - 1].end = headers[h];
    TopicNumber topic = header_number(text, headers[h], length);
    if (!in_block(topic, block) || seen[topic - block]) continue;
    seen[topic - block] = true;
    int body = line_end(text, headers[h], length);
    file_topics[topics++] = {topic, headers[h], body < length ? body + 1 : length, -1};
  }
  if (topics > 0 && file_topics[topics - 1].end < 0) file_topics[topics - 1].end = length;
  return topics;
}

// Looks at a topic whose body may hold the words through the reader's own
// handling of each line. Returns the number of hits.
int check_by_lines(const FileTopic& t, int32_t set_index, const FindWords& words, FindSink found, void* context) {
  Reading r{};
  start_topic_at(&r, t.topic, header_line(file_text, t.header, t.body));
  char line[READ_SIZE + 1];
  for (int at = t.body; at < t.end;) {
    int end = line_end(file_text, at, t.end);
    int length = (end < t.end ? end + 1 : end) - at;
    std::memcpy(line, file_text + at, (size_t)length);
    line[length] = '\0';
    take_body_line(&r, line, length);
    at += length;
  }
  return finish_topic(&r, set_index, words, found, context);
}

// Returns true when every word occurs in the line at the offset.
bool line_holds_all(const FindWords& words, int at, int end) {
  for (int w = 0; w < words.count; ++w)
    if (find_word(words, w, file_text + at, end - at) < 0) return false;
  return true;
}

// Takes the title of a topic whose header begins with a digit, where it
// lies, as start_topic_at takes it: what follows the number and its
// blanks, to the line's end, at most a read. Returns false, taking
// nothing, for a title that is not plain ASCII (or holds a NUL).
int title_plain;  // the title's length where it prints as it stands, else -1
bool title_in_place(const FileTopic& t) {
  const char* header = file_text + t.header;
  if (header[0] < '0' || header[0] > '9') return false;
  const char* p = header;
  while (*p >= '0' && *p <= '9') ++p;
  while (*p == ' ' || *p == '\t') ++p;
  const int after = (int)(p - header);
  // The body begins after the header's newline, or the file ends.
  const int line = t.body - t.header - (file_text[t.body - 1] == '\n' ? 1 : 0);
  int length = line - after < READ_SIZE - 1 ? line - after : READ_SIZE - 1;
  if (length < 0) length = 0;
  if (!text_is_ascii(p, length)) return false;
  std::memcpy(Reading::title, p, (size_t)length);
  Reading::title[length] = '\0';
  title_plain = own_glyph_run(p, length) == length ? length : -1;
  return true;
}

// Looks at a topic of plain ASCII whose body holds the key of word `keyed`
// at the offset. Returns 1 for a hit.
int check_as_it_stands(const FileTopic& t, int keyed, int key_at, int32_t set_index, const FindWords& words,
                       FindSink found, void* context) {
  const char* body = file_text + t.body;
  const int length = t.end - t.body;
  int first_any = length, first_all_from = 0;
  for (int w = 0; w < words.count; ++w) {
    int at = w == keyed && words.key_length[w] == words.length[w] ? key_at - t.body : find_word(words, w, body, length);
    if (at < 0) return 0;
    if (at < first_any) first_any = at;
    if (at > first_all_from) first_all_from = at;
  }
  TopicNumber target;
  if (redirect_target(body, &target)) return 0;
  // The first line that holds every word, else the first that holds one;
  // none before the line of the word that comes last holds them all.
  int line = first_any;
  if (words.count > 1) {
    for (int at = t.body + first_all_from; at < t.end;) {
      while (at > t.body && file_text[at - 1] != '\n') --at;
      int end = line_end(file_text, at, t.end);
      if (line_holds_all(words, at, end)) {
        line = at - t.body;
        break;
      }
      at = end + 1;
    }
  }
  int number = -1;
  if (numbering) {
    number = text_lines_before(body, line, &line);
  } else {
    const void* newline = line > 0 ? memrchr(body, '\n', (size_t)line) : nullptr;
    line = newline != nullptr ? (int)(static_cast<const char*>(newline) - body) + 1 : 0;
  }
  if (!title_in_place(t)) {
    Reading r{};
    const char* header = header_line(file_text, t.header, t.body);
    start_topic_at(&r, t.topic, header, header == file_text + t.header ? t.body - t.header : -1);
    title_plain = -1;
  }
  FindHit hit{set_index, t.topic, (int16_t)number, Reading::title, body + line};
  hit.title_plain = (int16_t)title_plain;
  // The line to its newline, or to the NUL that ends the file; the buffer
  // beyond may be read.
  const int readable = (int)(file_text + sizeof file_text - hit.line_text) - 1;
  const int run = own_glyph_run(hit.line_text, readable < TOPIC_READ_MAX ? readable : TOPIC_READ_MAX);
  if (hit.line_text[run] == '\n' || hit.line_text[run] == '\0') hit.line_plain = (int16_t)run;
  if (found) found(hit, context);
  return 1;
}

// Loads as much of a body as the reader does: everything, when the
// buffer and the line table hold it.
bool fits_whole(const FileTopic& t) {
  const int length = t.end - t.body;
  if (length + 1 + READ_SIZE + BUFFER_RESERVE > TOPIC_BUFFER_MAX) return false;
  int start;
  return length < LINE_TABLE_SIZE || text_lines_before(file_text + t.body, length, &start) < LINE_TABLE_SIZE;
}

// Returns the word whose key is the longest: the rarest, as a rule, and the
// quickest to look for.
int leading_word(const FindWords& words) {
  int best = 0;
  for (int w = 1; w < words.count; ++w)
    if (words.key_length[w] > words.key_length[best]) best = w;
  return best;
}

// Looks at every topic of the file read whole (length bytes) through the
// reader's handling of its lines. Returns the number of hits.
int check_every_topic(const char* path, int32_t set_index, TopicNumber block, int length, const FindWords& words,
                      FindSink found, void* context) {
  FileScan scan;
  int headers = topic_file_scan(file_text, length, header_starts, HEADERS_MAX, &scan);
  if (headers < 0 || scan.long_lines) return find_in_file(path, set_index, block, words, found, context);
  const int topics = file_topics_of(file_text, length, header_starts, headers, block);
  int hits = 0;
  for (int t = 0; t < topics; ++t) hits += check_by_lines(file_topics[t], set_index, words, found, context);
  return hits;
}

// Reads one topic file whole and reports the topics that hold the words,
// exactly as find_in_file does. Block 0, whose topic 0 may begin at an
// empty line inside another topic, a file with lines longer than a read
// and one too large are read line by line.
int find_in_whole_file(const char* path, int32_t set_index, TopicNumber block, const FindWords& words,
                       FindSink found, void* context) {
  const int lead = leading_word(words);
  if (block == 0 || words.key_length[lead] == 0) return find_in_file(path, set_index, block, words, found, context);
  const int length = text_read_whole(path, file_text, (int)sizeof file_text);
  if (length == TEXT_TOO_LONG) return find_in_file(path, set_index, block, words, found, context);
  if (length < 0) return 0;
  // A key may be missing from a file where a character beyond ASCII folds
  // into its letters (a sharp s meets "ss"): such a file is looked at
  // topic by topic as the reader loads it.
  const bool keys_may_be_missing = words.keys_fold_from_beyond != 0;
  // Words are found as shown, across highlight switches: such a file is
  // looked for the words' keys without its switches (every key of a line
  // as shown is one of the file so), then each topic through the reader's
  // handling of its lines.
  if (has_highlight_switch(file_text, length)) {
    if (!keys_may_be_missing || !text_may_fold_into_ascii(file_text, length)) {
      const int shown = fold_shown(file_text, length, shown_text, (int)sizeof shown_text, nullptr);
      for (int w = 0; w < words.count; ++w)
        if (find_key(words, w, shown_text, shown) < 0) return 0;
    }
    return check_every_topic(path, set_index, block, length, words, found, context);
  }
  // A file without a word holds no hit, unless the word may stand there in
  // other letters.
  int beyond_ascii = 0;
  int next = find_key_noting(words, lead, file_text, length, &beyond_ascii);
  for (int w = 0; w < words.count && next >= 0; ++w)
    if (w != lead && find_key_noting(words, w, file_text, length, &beyond_ascii) < 0) next = -1;
  if (next < 0) {
    if (keys_may_be_missing && beyond_ascii && text_may_fold_into_ascii(file_text, length))
      return check_every_topic(path, set_index, block, length, words, found, context);
    return 0;
  }
  FileScan scan;
  int headers = topic_file_scan(file_text, length, header_starts, HEADERS_MAX, &scan);
  if (headers < 0 || scan.long_lines) return find_in_file(path, set_index, block, words, found, context);
  if (keys_may_be_missing && scan.special && text_may_fold_into_ascii(file_text, length))
    return check_every_topic(path, set_index, block, length, words, found, context);
  const int topics = file_topics_of(file_text, length, header_starts, headers, block);
  int hits = 0;
  for (int t = 0; t < topics && next >= 0;) {
    const FileTopic& topic = file_topics[t];
    if (next >= topic.end) {
      ++t;
      continue;
    }
    if (next >= topic.body) {
      bool plain = (!scan.special || text_is_ascii(file_text + topic.body, topic.end - topic.body)) && fits_whole(topic);
      hits += plain ? check_as_it_stands(topic, lead, next, set_index, words, found, context)
                    : check_by_lines(topic, set_index, words, found, context);
      ++t;
      if (t == topics) break;
    }
    // On at the next topic's body: what lies between is no topic's.
    int from = file_topics[t].body;
    int at = find_key(words, lead, file_text + from, length - from);
    next = at < 0 ? -1 : from + at;
  }
  return hits;
}

// Walks the set's groups and topic files in the order of their numbers and
// reports every topic the reader can find there that is no redirection
// and holds all the words. Returns the number of hits. The directories are
// mapped to the host's once, as the reader's path mapping would find them.
int walk_set(int32_t set_index, const FindWords& words, FindSink found, void* context, bool by_lines,
             bool numbered = true) {
  numbering = numbered;
  const TopicSet& set = topic_sets[set_index];
  static char parent[SET_DIRECTORY_SIZE];
  std::strcpy(parent, set.directory);
  // The groups lie beside the set's directory name: TOPICS00, TOPICS27 ...
  char* separator = std::strrchr(parent, '\\');
  if (char* slash = std::strrchr(parent, '/'); slash > separator) separator = slash;
  static Walk walk;
  walk.count = 0;
  walk.capacity = GROUPS_MAX;
  if (separator != nullptr) {
    walk.name = set.directory + (separator - parent) + 1;
    separator[separator == parent ? 1 : 0] = '\0';  // "/TOPICS" lies in "/"
  } else if (parent[0] != '\0' && parent[1] == ':') {
    walk.name = set.directory + 2;
    parent[2] = '\0';
  } else {
    walk.name = set.directory;
    std::strcpy(parent, ".");
  }
  walk.name_length = std::strlen(walk.name);
  static char host_parent[HOST_PATH_MAX];
  if (dos_map_path(parent, host_parent, sizeof host_parent) != 0) return 0;
  if (dos_list_directory(host_parent, take_group, &walk) != 0) return 0;
  static Entry groups[GROUPS_MAX];
  int group_count = walk.count;
  std::copy(walk.entries, walk.entries + group_count, groups);
  std::sort(groups, groups + group_count, by_number);

  int hits = 0;
  static char path[HOST_PATH_MAX];
  for (int g = 0; g < group_count; ++g) {
    int group_length = std::snprintf(path, sizeof path, "%s/%s", host_parent, groups[g].name);
    if (group_length <= 0 || group_length >= (int)sizeof path - ENTRY_NAME_SIZE - 1) continue;
    walk.count = 0;
    walk.capacity = BLOCKS_PER_GROUP;
    walk.group = groups[g].number;
    if (dos_list_directory(path, take_block, &walk) != 0) continue;
    std::sort(walk.entries, walk.entries + walk.count, by_number);
    for (int b = 0; b < walk.count; ++b) {
      std::snprintf(path + group_length, sizeof path - (size_t)group_length, "/%s", walk.entries[b].name);
      hits += by_lines ? find_in_file(path, set_index, walk.entries[b].number, words, found, context)
                       : find_in_whole_file(path, set_index, walk.entries[b].number, words, found, context);
    }
  }
  return hits;
}

}  // namespace

int find_in_set(int32_t set_index, const FindWords& words, FindSink found, void* context) {
  return walk_set(set_index, words, found, context, false);
}

int find_in_set_unnumbered(int32_t set_index, const FindWords& words, FindSink found, void* context) {
  int hits = walk_set(set_index, words, found, context, false, false);
  numbering = true;
  return hits;
}

int find_in_set_by_lines(int32_t set_index, const FindWords& words, FindSink found, void* context) {
  return walk_set(set_index, words, found, context, true);
}
