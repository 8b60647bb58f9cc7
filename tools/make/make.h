// dawndusk-make: builds a topic set from plain-text sources, and writes a
// topic set back as a source.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "types.h"

// ---- Diagnostics ----------------------------------------------------------

// Messages in the form of a compiler's, "file:line: text", counted.
struct Diagnostics {
  FILE* out = stderr;
  bool strict = false;        // a lost character is an error
  bool all_warnings = false;  // each changed character and word, not a summary by script
  // Messages wait for diag_flush, which writes them in the order of the
  // files as they were read and of their lines.
  bool hold = false;
  int errors = 0;
  int warnings = 0;
  struct Held {
    std::string file;
    int line, column;
    const char* kind;
    std::string text;
  };
  std::vector<Held> held;
  std::vector<std::string> files;  // in the order they were read
};

// The name of a source by its place in files; empty for none.
constexpr uint32_t NO_FILE = UINT32_MAX;
const std::string& file_name(const Diagnostics& diag, uint32_t file);

// A column above 0 (in characters, from 1) follows the line: "file:line:column: text".
void diag_error(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column = 0);
void diag_warning(Diagnostics& diag, const std::string& file, int line, const std::string& text, int column = 0);
// Writes the messages held so far, by file and line.
void diag_flush(Diagnostics& diag);

// ---- Characters -----------------------------------------------------------

// Turns source text into page text, in UTF-8. By default every character
// stays as written (a tab becomes a blank, a control character '?'). With
// cp437 the text is one that code page 437 can show: characters it has
// stay, common typography becomes its plain form, other letters are
// transliterated by the ICU transform `scheme`, combining marks it cannot
// show are dropped, and what cannot be rendered becomes '?'.
// The changes are summed up by kind and script (diag_characters); with
// all_warnings each character is told at its first place and each word
// that lost a character where it stands.
struct CharacterChanges {
  long characters = 0;
  long words = 0;
  std::string file;  // the first place
  int line = 0;
  std::vector<std::string> examples;  // words that gained a '?', as written
};
// The transform of --cp437 unless --transliterate names another: ICU's
// transliteration of every script into Latin, then into ASCII where code
// page 437 lacks the Latin letter. It knows no language, so it cannot take
// the Russian or the Bulgarian forms; those are schemes of their own.
extern const char DEFAULT_SCHEME[];
// Returns true when ICU has a transform of that ID ("Russian-Latin/BGN").
bool scheme_known(const std::string& scheme);
// Writes ICU's transform IDs, one a line.
void list_schemes(FILE* out);

struct CharacterLog {
  bool cp437 = false;
  std::string scheme = DEFAULT_SCHEME;
  std::map<uint32_t, bool> reported;                      // by code point
  std::map<std::string, CharacterChanges, std::less<>> transliterated;  // by script
  std::map<std::string, CharacterChanges, std::less<>> lost;            // by script
  CharacterChanges typography;
};
// Reports the summaries of the changes logged.
void diag_characters(Diagnostics& diag, const CharacterLog& log);
std::string convert_text(std::string text, const std::string& file, int line, Diagnostics& diag,
                         CharacterLog& log);
// Returns how many cells a converted text takes on the page, by the
// program's own width table, the highlight toggles not counted.
int text_cells(std::string_view text);
// Returns the length of the start of text that is ASCII (printable: blank
// to '~'), read eight bytes at a time: most text is, and a comparison for
// every byte would cost more than the work that follows.
size_t ascii_prefix(const char* text, size_t length);
size_t printable_prefix(const char* text, size_t length);
// Returns the place of the first byte of text that is one of bytes (a
// few), or text.size() when there is none; read as ascii_prefix reads.
size_t find_any(std::string_view text, std::string_view bytes);
// True when text holds prefix (not empty) at at. Its first byte is looked
// at before the rest is compared: most lines differ there, and a
// comparison of the library is a call of its own under the sanitizers.
inline bool holds_at(std::string_view text, size_t at, std::string_view prefix) {
  return at < text.size() && text[at] == prefix[0] && text.substr(at, prefix.size()) == prefix;
}
// Returns the highlight switches in text: its pairs of backslashes, taken
// from the left as the page takes them.
size_t highlight_switches(std::string_view text);

// ---- Names of readings ----------------------------------------------------

struct ReadingDate {
  int month, day, evening;  // month 1-12, day 1-31, evening 0 or 1
};

// Reads a reading's name at the start of text ("16 January, Morning",
// "January 16 evening", "16 Jan morning", "01-16 evening"). Returns the
// number of bytes it took (0 when text names no reading) and sets date;
// sets *error to a message when text starts like a date but is none.
size_t parse_reading_name(const std::string& text, ReadingDate& date, std::string* error);
// The reading's name as the collection shows it: "16 January, Morning";
// each made once, since a build names every day of the year.
const std::string& reading_name(const ReadingDate& date);
// The date of a reading's number, or false when the number is no reading.
bool reading_of_number(TopicNumber number, ReadingDate& date);
// A day of the year: its reading's number, date and name.
struct YearDay {
  TopicNumber number;
  ReadingDate date;
  const std::string* name;
};
// The days of the year in the order of their numbers, which rise with
// month, then half, then day: made once for the run, since every build of
// the readings' set walks all of them.
const std::vector<YearDay>& year_days();

// ---- Sources --------------------------------------------------------------

struct SourceLine {
  std::string_view text;  // in the source's text, without its newline
  int line;
};

// One topic as its source has it: the heading, and its body as it stands
// in the source's text (which outlives it): a topic costs its record, not
// a copy of its lines.
struct SourceTopic {
  TopicNumber number;
  bool dated;
  ReadingDate date;
  std::string title;  // as written, may be empty
  uint32_t file;  // in the files of the run's Diagnostics
  int line;
  const char* body;  // from the line after the heading to the next heading
  size_t body_size;
};

// The lines of a topic's body in order, as the builder takes them: the
// carriage return of each goes, and the comments on lines of their own are
// left out. Fills line and returns true while there is one.
struct SourceLines {
  const char* at;
  const char* end;
  int number;  // of the line last given
  bool comment = false;
  explicit SourceLines(const SourceTopic& topic)
      : at(topic.body), end(topic.body + topic.body_size), number(topic.line) {}
  bool next(SourceLine& line);
};

// Splits a source file's text into topics; reports what is no topic.
// The topics' bodies stay in text, which must outlast them.
void parse_source(const std::string& file, const std::string& text, std::vector<SourceTopic>& topics,
                  Diagnostics& diag);
void parse_source(const std::string& file, std::string&& text, std::vector<SourceTopic>& topics,
                  Diagnostics& diag) = delete;  // a text that would die before its topics

// ---- Topics ---------------------------------------------------------------

struct MakeOptions {
  std::string set = "TOPICS";
  int width = 77;  // characters after the leading blank
  bool titles = true;
  bool missing_index = true;  // days without a reading lead to topic 0
  bool dry_run = false;
  bool cp437 = false;                    // code page 437 pages, transliterated
  std::string scheme = DEFAULT_SCHEME;  // the ICU transform of cp437
};

// One topic as it goes into its topic file: its body lines in UTF-8, each
// starting with a blank and ended by its newline, in one piece of text.
struct Topic {
  TopicNumber number;
  std::string header;  // the header line's text after the number
  std::string body;
  uint32_t file;  // of the heading, in the files of the run's Diagnostics
  int line;
  // A day without a reading carries its name, which lives for the whole
  // run, in place of a header of its own: a year of days costs no copies.
  const std::string* day_name = nullptr;
};
// The header line's text after the number: the topic's own or its day's name.
inline std::string_view topic_header(const Topic& topic) {
  return topic.day_name ? std::string_view(*topic.day_name) : std::string_view(topic.header);
}
// The topics of a build by number, in one vector in the order of their
// numbers: a topic costs its record and its text, no node of its own.
// Looked up as a map is; a topic added out of order is put in its place.
struct TopicMap {
  using Entry = std::pair<TopicNumber, Topic>;
  std::vector<Entry> entries;

  std::vector<Entry>::iterator begin() { return entries.begin(); }
  std::vector<Entry>::iterator end() { return entries.end(); }
  std::vector<Entry>::const_iterator begin() const { return entries.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries.end(); }
  size_t size() const { return entries.size(); }
  void clear() { std::vector<Entry>().swap(entries); }
  // The first topic numbered number or higher.
  std::vector<Entry>::const_iterator lower_bound(TopicNumber number) const;
  std::vector<Entry>::iterator lower_bound(TopicNumber number);
  std::vector<Entry>::const_iterator find(TopicNumber number) const;
  std::vector<Entry>::iterator find(TopicNumber number);
  size_t count(TopicNumber number) const { return find(number) != end(); }
  // The topic of that number, which must be there.
  const Topic& at(TopicNumber number) const;
  // The topic of that number, an empty one put in its place when there is none.
  Topic& operator[](TopicNumber number);
  // Adds a topic whose number is not there yet, at its place.
  Topic& add(Topic&& topic);
};

// Appends a body line (without its newline) to a topic's body.
void add_line(std::string& body, const std::string& line);
// The body's lines, without their newlines.
std::vector<std::string> topic_lines(const Topic& topic);
size_t topic_line_count(const Topic& topic);

// Builds the topics of the sources: bodies wrapped, markup and references
// resolved, text converted; then topic 0 and the days without a reading
// when the options ask for them. Returns them by number.
TopicMap build_topics(const std::vector<SourceTopic>& sources, const MakeOptions& options,
                                          Diagnostics& diag);
// The same, letting each source's lines go once its topic is built, so
// that the text is held once (the sources keep their headings).
TopicMap build_topics(std::vector<SourceTopic>&& sources, const MakeOptions& options,
                                          Diagnostics& diag);
// Builds as above; with spent (the same vector as sources) the lines go.
TopicMap build_topics(const std::vector<SourceTopic>& sources, const MakeOptions& options,
                                          Diagnostics& diag, std::vector<SourceTopic>* spent);

// Sets out to the line-break opportunities of Unicode's rules in text
// (UTF-8), as byte offsets after 0, the end among them.
void line_breaks(const std::string& text, std::vector<size_t>& out);
// Wraps topic text (highlight toggles counted as nothing) into lines of at
// most width cells, as paragraphs are wrapped: at blanks with cp437, else
// at the line-break opportunities of Unicode's rules, each line within
// room bytes.
std::vector<std::string> wrap_text(const std::string& text, int width, bool cp437, int room);

// ---- Writing ------------------------------------------------------------

// Reads a whole file into text: only a plain file (a FIFO or a device is
// refused without waiting on it) of at most TOOL_FILE_MAX bytes. Returns
// false, with why set (when given) to the reason, when it cannot be read.
bool read_whole_file(const std::string& path, std::string& text, std::string* why = nullptr);

// The file that marks a directory as made by dawndusk-make and lists what
// it wrote.
extern const char MARKER_NAME[];
// In the name of every file and directory that a run keeps beside what it
// writes while it works (".NAME.dawndusk-make-..."); a later run takes away
// what a killed one left.
extern const char SIDE_TAG[];

// The lines a topic takes in its topic file: its header line, then its
// body lines, each with its newline. A topic file is the entries of its
// block's topics in the order of their numbers.
std::string topic_entry(const Topic& topic);
// Appends the entry of a topic to the text of its topic file.
void append_topic_entry(std::string& text, const Topic& topic);

// The lock a build holds on its collection: a file beside it, locked from
// before the run writes until its checks have read what it wrote, so that
// a second run never replaces the collection under them.
struct CollectionLock {
  int fd = -1;       // -1 when none is held
  std::string path;  // the lock file, removed when the lock is let go
};

// Lets the lock go and removes its file when no other run holds it;
// nothing when none is held. Makes no allocation, so that the
// out-of-memory road may call it.
void release_collection_lock(CollectionLock& lock);

// Takes the lock of the collection at directory shared, for a run that
// only reads it, waiting (and saying so) while a build holds it. Returns
// false, with no lock held, when there is no such directory or the lock
// file cannot be made beside it (a directory this user may not write):
// the reading then goes without it.
bool share_collection_lock(const std::string& directory, CollectionLock& lock, Diagnostics& diag);

// Writes the topics into their topic files under directory, as the program
// looks for them in the set options.set: builds the new collection beside
// the old one, syncs it and puts it in place in one step, under a lock
// that a second run waits for. Replaces only files it made before and
// writes nothing when the directory holds anything else. With dry_run it
// lists what it would write. Returns 0 with the lock still held in held
// (the caller lets it go after its checks; a dry run holds none), or 1
// after reporting why it wrote nothing (the old collection then stands as
// it was, and no lock is held).
int write_collection(const TopicMap& topics, const std::string& directory,
                     const MakeOptions& options, FILE* out, Diagnostics& diag, CollectionLock& held);

// ---- Export ---------------------------------------------------------------

// Writes the topic set `set` under directory back as one source, in UTF-8,
// so that building it again gives the same topics. width is the width the
// source will be built with, cp437 whether it is built with --cp437.
// Returns 0, or 1 when nothing could be read or out, named out_name in the
// message, could not be written.
int export_collection(const std::string& directory, const std::string& set, int width, FILE* out,
                      Diagnostics& diag, const std::string& out_name = "standard output", bool cp437 = false);
