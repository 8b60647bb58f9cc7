// dawndusk-check: walks every topic file of every topic set and reports, in
// lines an author can act on, what the reader would stumble over. Topics are
// finally looked up with the reader itself, so what this tool calls present
// is what the program shows.
#include "collection_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "core/core.h"
#include "input/input.h"
#include "offscreen_machine.h"
#include "platform/unicode.h"
#include "platform/visible_text.h"
#include "topic/topic.h"

namespace {

constexpr int READ_SIZE = TOPIC_READ_MAX + 1;
constexpr int READINGS = 732;
// The screen every collection has to fit.
constexpr int PAGE_SCREEN_COLUMNS = 80;
// The reader stops once a stored line leaves this little room or less.
constexpr unsigned TOPIC_ROOM = TOPIC_BUFFER_MAX - BUFFER_RESERVE - 1;
// Findings of one kind in one place shown before the rest are counted.
constexpr int REPORTS_PER_KIND = 3;
constexpr size_t SCAN_CHUNK = 1 << 16;

// Where a reachable topic's header stands. The target means something only while redirects is
// true, and check_file fills both in when it meets the topic's first body line.
struct TopicInfo {
  std::string file;
  int line;
  bool redirects;
  TopicNumber target;
};

// A character that code page 437 lacks, where it first stood.
struct LostCharacter {
  std::string place;
  int line;
  // Counts the character through all sets, while place and line stay at its first find.
  int count;
};

// The findings of one kind in one place: how many, and the first left out.
struct KindCount {
  int count = 0;
  std::string first_left_out;
};

struct Checker {
  FILE* out;
  int problems;
  const CheckOptions* options;
  std::map<uint32_t, LostCharacter> lost;  // by code point
  // By place, then by the text with its digits left out.
  std::map<std::string, std::map<std::string, KindCount>> kinds;
  // Files and directories reported as unreadable, by host path.
  std::set<std::string> unreadable;
  bool output_failed = false;
};

// Writes one line of findings; a failed write is remembered.
void write_finding(Checker& check, const std::string& place, int line, const std::string& text) {
  int result;
  if (place.empty())
    result = message_printf(check.out, "%s\n", text.c_str());
  else if (line > 0)
    result = message_printf(check.out, "%s:%d: %s\n", place.c_str(), line, text.c_str());
  else
    result = message_printf(check.out, "%s: %s\n", place.c_str(), text.c_str());
  if (result != 0) check.output_failed = true;
}

// Reports one problem, prefixed with its place when there is one. Of one
// kind of finding (the same text but for its numbers) a place shows the
// first few; the rest are counted and summed up by report_left_out, so a
// file of a million faulty lines takes a few lines.
void report(Checker& check, const std::string& place, int line, const std::string& text) {
  ++check.problems;
  std::string kind;
  for (char c : text)
    if (c < '0' || c > '9') kind += c;
  KindCount& seen = check.kinds[place][kind];
  if (++seen.count <= REPORTS_PER_KIND) {
    write_finding(check, place, line, text);
  } else if (seen.count == REPORTS_PER_KIND + 1) {
    seen.first_left_out = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + text;
  }
}

// Writes one line for each kind of finding at place that had more than a
// few, with how many were left out, and forgets the place's counts.
void report_left_out(Checker& check, const std::string& place) {
  auto kinds = check.kinds.find(place);
  if (kinds == check.kinds.end()) return;
  for (auto& [kind, seen] : kinds->second)
    if (seen.count > REPORTS_PER_KIND)
      write_finding(check, place, 0,
                    std::to_string(seen.count - REPORTS_PER_KIND) + " more like this, not shown, from " +
                        seen.first_left_out);
  check.kinds.erase(kinds);
}

bool ends_with_separator(const std::string& path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Returns the name of a directory group as the reader builds it.
std::string group_suffix(unsigned group) {
  char name[GROUP_NAME_SIZE];
  group_name(group, name);
  return name;
}

// The names of the first six groups, as a message lists them, then "...".
std::string first_group_names() {
  constexpr TopicNumber LISTED = 6;
  std::string names;
  for (TopicNumber group = 0; group < LISTED * GROUP_STEP; group += GROUP_STEP) names += group_suffix(group) + ", ";
  return names + "...";
}

bool all_digits(const char* text) {
  // An empty text is refused, so a directory named just like the stem, or a file named only T, has
  // no number.
  if (*text == 0) return false;
  for (; *text; ++text)
    if (!std::isdigit((unsigned char)*text)) return false;
  return true;
}

// Returns true when a line toggles the highlight an odd number of times, as
// the markup writer counts pairs of backslashes.
bool markup_unbalanced(const char* line) {
  int toggles = 0;
  for (const char* p = line; *p && *p != '\n';) {
    // A pair is taken as a whole, so three backslashes are one toggle and a plain character, and
    // four are two toggles, which balance.
    if (p[0] == '\\' && p[1] == '\\') {
      ++toggles;
      p += 2;
    } else {
      ++p;
    }
  }
  return toggles % 2 != 0;
}

// Returns the first byte of a line that is no text in any code page, or -1.
int control_byte(const char* line) {
  for (const unsigned char* p = (const unsigned char*)line; *p && *p != '\n'; ++p)
    if ((*p < 0x20 && *p != '\t') || *p == 0x7F) return *p;
  return -1;
}

// Reports text that a Ctrl-Z hides: the reader ends a file at its first one.
// Reads the open descriptor to its end.
void check_ctrl_z(Checker& check, const std::string& host, int descriptor) {
  static char chunk[SCAN_CHUNK];
  long offset = 0;
  long ctrl_z = -1;
  ssize_t got;
  while ((got = read(descriptor, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    for (ssize_t i = 0; i < got; ++i, ++offset) {
      int c = (unsigned char)chunk[i];
      if (ctrl_z < 0 && c == 0x1A) {
        ctrl_z = offset;
      } else if (ctrl_z >= 0 && !std::isspace(c) && c != 0x1A) {
        report(check, host, 0,
               "a Ctrl-Z at byte " + std::to_string(ctrl_z) + " ends the file; the text after it is never read");
        return;
      }
    }
  }
}

// Returns the kind of a file that is no plain file, for messages.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no plain file";
}

// Opens a topic file as the tools open every file: without waiting on a
// FIFO, and only when it is a plain file within the tools' limit. Returns
// the descriptor, or -1 after reporting why the file is not checked.
int open_topic_file(Checker& check, const std::string& host) {
  int descriptor = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    check.unreadable.insert(host);
    report(check, host, 0,
           std::string("cannot be read (") + std::strerror(errno) + "): the program cannot show its topics");
    return -1;
  }
  struct stat info;
  const char* refusal = nullptr;
  std::string why;
  if (fstat(descriptor, &info) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
  } else if (!S_ISREG(info.st_mode)) {
    refusal = file_kind(info.st_mode);
    why = std::string("is ") + refusal + ", not a topic file: the program does not read it; remove it";
  } else if (info.st_size > TOOL_FILE_MAX) {
    why = "is " + std::to_string(info.st_size) + " bytes, more than the " + std::to_string(TOOL_FILE_MAX >> 20) +
          " MB the tools read: it is not checked";
  }
  if (why.empty()) return descriptor;
  close(descriptor);
  check.unreadable.insert(host);
  report(check, host, 0, why);
  return -1;
}
// What the text checks found in one file, reported once per file.
struct FileText {
  int tab_lines = 0;
  int first_tab = 0;
  int first_foreign = 0;  // first line of bytes that are no UTF-8
};

// Returns how many cells a line takes on the page: its characters in the
// reader's form, by the cells of the program's own width table, without
// the markup toggles, up to its end.
int shown_width(const char* line, int length) {
  char copy[2 * READ_SIZE];
  std::memcpy(copy, line, (size_t)length);
  copy[length] = 0;
  length = topic_line_form(copy, length, (int)sizeof copy);
  int width = 0;
  for (int i = 0; i < length && copy[i] != '\n' && copy[i] != 0;) {
    if (copy[i] == '\\' && copy[i + 1] == '\\') {
      i += 2;
      continue;
    }
    uint16_t entry;
    int cells;
    int cluster = copy[i] == TEXT_CLUSTER_ESCAPE ? text_cluster(copy + i + 1, &entry, &cells) : 0;
    width += cluster > 0 ? cells : 1;
    i += 1 + cluster;
  }
  return width;
}

// Checks what a body line shows: its width on the page, NUL bytes, tabs,
// bytes that are no UTF-8, and characters that code page 437 lacks.
void check_body_text(Checker& check, const std::string& host, int number, const char* line, int length,
                     FileText& text) {
  const auto* bytes = (const unsigned char*)line;
  const void* nul = std::memchr(line, 0, (size_t)length);
  if (nul)
    report(check, host, number,
           "NUL byte at column " + std::to_string((const char*)nul - line + 1) +
               ": the text after it is hidden; remove it");
  if (std::memchr(line, '\t', (size_t)length) && text.tab_lines++ == 0) text.first_tab = number;

  bool high = false, utf8 = true;
  for (int i = 0; i < length;) {
    uint32_t code_point;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    high = true;
    int step = utf8_sequence(bytes + i, length - i, &code_point);
    if (step == 0) {
      utf8 = false;
      break;
    }
    i += step;
  }
  if (high && !utf8 && !check.options->cp437 && text.first_foreign == 0) text.first_foreign = number;
  // A character the page never shows as itself (a control, a
  // bidirectional control) is always worth naming; the rest only to a
  // collection of code page 437 on purpose, asked whether it still fits
  // it: elsewhere the page shows them as written.
  if (high && utf8)
    for (int i = 0; i < length;) {
      uint32_t code_point;
      if (bytes[i] < 0x80) {
        ++i;
        continue;
      }
      i += utf8_sequence(bytes + i, length - i, &code_point);
      if (cp437_from_unicode(code_point) >= 0) continue;
      if (!check.options->cp437 && unicode_class(code_point) != UNICODE_HIDDEN) continue;
      auto [entry, added] = check.lost.try_emplace(code_point, LostCharacter{host, number, 0});
      ++entry->second.count;
    }

  int width = shown_width(line, length);
  int room = PAGE_SCREEN_COLUMNS - PAGE_COLUMN;
  if (width > room && !check.options->widths_told)
    report(check, host, number,
           "line is " + std::to_string(width) + " characters wide; an 80-column page shows " + std::to_string(room) +
               " from its second column and cuts off the rest: wrap it");
}

// Scans one topic file of a set, checking its lines and noting each topic
// that the reader can reach in `topics`.
void check_file(Checker& check, const std::string& host, unsigned group, unsigned block,
                std::map<TopicNumber, TopicInfo>& topics) {
  int descriptor = open_topic_file(check, host);
  if (descriptor < 0) return;
  check_ctrl_z(check, host, descriptor);
  close(descriptor);
  TextFile* file = text_open(host.c_str());
  if (!file) {
    check.unreadable.insert(host);
    report(check, host, 0, "cannot be read: the program cannot show its topics");
    return;
  }
  char line[READ_SIZE];
  FileText text;
  std::map<TopicNumber, int> seen;
  int number = 0;           // physical line number
  bool continues = false;   // the previous read stopped inside a long line
  bool in_topic = false;
  TopicNumber topic = 0;
  int topic_line = 0;
  long body_lines = 0;
  unsigned long body_bytes = 0;

  auto close_topic = [&]() {
    if (!in_topic) return;
    if (body_lines > LINE_TABLE_SIZE)
      report(check, host, topic_line,
             "topic " + std::to_string(topic) + " has " + std::to_string(body_lines) + " lines; only the first " +
                 std::to_string(LINE_TABLE_SIZE) + " are shown");
    if (body_bytes > TOPIC_ROOM)
      report(check, host, topic_line,
             "topic " + std::to_string(topic) + " holds " + std::to_string(body_bytes) +
                 " characters; the topic buffer holds " + std::to_string(TOPIC_ROOM) + ", so it is cut short");
    in_topic = false;
  };

  int length;
  while ((length = text_read_line(file, line, READ_SIZE)) > 0) {
    if (!continues) ++number;
    bool whole = line[length - 1] == '\n';
    if (!whole && length == TOPIC_READ_MAX && !continues)
      report(check, host, number,
             "line is longer than " + std::to_string(TOPIC_READ_MAX) +
                 " characters; its rest is read as a line of its own");
    bool fragment = continues;
    continues = !whole && length == TOPIC_READ_MAX;

    int control = control_byte(line);
    if (control >= 0) {
      char text[64];
      std::snprintf(text, sizeof text, "control byte 0x%02X in the text", control);
      report(check, host, number, text);
    }
    if (markup_unbalanced(line)) report(check, host, number, "unbalanced highlight markup (an odd number of \\\\)");

    bool body = line[0] == ' ' || line[0] == '\n';
    if (body && in_topic) {
      check_body_text(check, host, number, line, length, text);
      TopicNumber target;
      if (body_lines == 0 && redirect_target(line, &target)) {
        topics[topic].redirects = true;
        topics[topic].target = target;
      }
      ++body_lines;
      body_bytes += (unsigned long)length;
      continue;
    }
    if (body) {
      if (line[0] == '\n' && group == 0 && block == 0)
        report(check, host, number, "an empty line before any topic is taken as the header of topic 0");
      continue;
    }
    close_topic();
    if (fragment) {
      report(check, host, number, "the rest of a long line does not start with a blank, so it is taken as a header line");
    }
    int digits = 0;
    TopicNumber found = parse_topic_number(line, &digits);
    if (digits == 0) {
      if (line[0] == '\t')
        report(check, host, number, "line starts with a tab, which ends the topic's text (body lines start with a blank)");
      else
        report(check, host, number, "line does not start with a blank, so it is taken as the header of topic 0");
    }
    auto first = seen.find(found);
    if (first != seen.end()) {
      report(check, host, number,
             "topic " + std::to_string(found) + " appears again (first at line " + std::to_string(first->second) +
                 "); this one is never reached");
      continue;  // its body belongs to no reachable topic
    }
    seen[found] = number;
    unsigned want_group = topic_group(found);
    unsigned want_block = topic_block(found);
    if (digits > 0 && (want_group != group || want_block != block)) {
      char file[BLOCK_FILE_NAME_SIZE];
      block_file_name(want_block, file);
      std::string place = group_suffix(want_group) + "\\" + file;
      report(check, host, number,
             "topic " + std::to_string(found) + " is never found here: the reader looks for it in group " +
                 place);
      continue;
    }
    if (digits == 0) continue;
    in_topic = true;
    topic = found;
    topic_line = number;
    body_lines = 0;
    body_bytes = 0;
    topics[topic] = TopicInfo{host, number, false, 0};
  }
  close_topic();
  text_close(file);
  if (text.tab_lines > 0)
    report(check, host, text.first_tab,
           "tab character, shown as a circle: indent with blanks instead" +
               (text.tab_lines > 1 ? " (" + std::to_string(text.tab_lines) + " lines in this file)" : std::string()));
  if (text.first_foreign > 0)
    report(check, host, text.first_foreign,
           "bytes of 0x80 and above that are not UTF-8 are shown as code page 437 (is this file Latin-1 or "
           "Windows-1252?); save it as UTF-8, or check with --cp437 if it really is code page 437");
  report_left_out(check, host);
}

// Case is ignored as DOS does with file names, though the host's file system may tell the names
// apart.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return true;
}

std::string join_path(const std::string& folder, const std::string& name) {
  return folder + (ends_with_separator(folder) ? "" : "/") + name;
}

// Checks one set: its group directories and files, its redirections, and
// (for the default set) the readings of the year. Returns the topics found.
void check_set(Checker& check, int index, std::map<TopicNumber, TopicInfo>& topics) {
  const TopicSet& set = topic_sets[index];
  std::string parent, stem;
  if (!split_set_directory(set.directory, parent, stem)) {
    report(check, set.directory, 0, "directory name is too long");
    return;
  }
  DIR* folder = opendir(parent.c_str());
  if (!folder) {
    report(check, join_path(parent, stem), 0,
           "set " + std::string(set.name) + ": its folder " + parent + " cannot be opened");
    return;
  }
  std::vector<std::pair<unsigned, std::string>> groups;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.size() <= stem.size() || !same_name(name.substr(0, stem.size()), stem)) continue;
    std::string suffix = name.substr(stem.size());
    if (!all_digits(suffix.c_str())) continue;
    std::string path = join_path(parent, name);
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    unsigned group = (unsigned)std::strtoul(suffix.c_str(), nullptr, 10);
    if (group % GROUP_STEP != 0 || group_suffix(group) != suffix) {
      report(check, path, 0, "directory is never looked in: group directories end in " + first_group_names());
      continue;
    }
    groups.emplace_back(group, path);
  }
  closedir(folder);
  std::sort(groups.begin(), groups.end());

  for (auto& [group, path] : groups) {
    DIR* files = opendir(path.c_str());
    if (!files) {
      check.unreadable.insert(path);
      report(check, path, 0,
             std::string("cannot be read (") + std::strerror(errno) +
                 "): the program finds none of the topics in it");
      continue;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(files)) names.push_back(entry->d_name);
    closedir(files);
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
      if (name == "." || name == "..") continue;
      std::string file = path + "/" + name;
      if (name.size() != 6 || std::toupper((unsigned char)name[0]) != 'T' || !all_digits(name.c_str() + 1)) {
        report(check, file, 0,
               "not a topic file: the program reads only files named T and five digits here; move it elsewhere");
        continue;
      }
      unsigned block = (unsigned)std::strtoul(name.c_str() + 1, nullptr, 10);
      if (block % BLOCK_SPAN != 0) {
        report(check, file, 0, "file is never looked in: topic files are named T and a multiple of " + std::to_string(BLOCK_SPAN));
        continue;
      }
      unsigned home = topic_group(block);
      if (home != group) {
        report(check, file, 0,
               "file is never looked in: the program looks for " + name + " in " + stem + group_suffix(home) +
                   ", not in " + stem + group_suffix(group) + ": move it there");
        continue;
      }
      check_file(check, file, group, block, topics);
    }
  }

  for (auto& [number, info] : topics) {
    if (!info.redirects) continue;
    if (!topics.count(info.target)) {
      report(check, info.file, info.line,
             "topic " + std::to_string(number) + " redirects to " + std::to_string(info.target) +
                 ", which does not exist in set " + set.name);
      continue;
    }
    // Follow the chain; a circle is reported once, by its smallest member.
    std::vector<TopicNumber> chain{number};
    TopicNumber at = info.target;
    while (topics.count(at) && topics[at].redirects &&
           std::find(chain.begin(), chain.end(), at) == chain.end()) {
      chain.push_back(at);
      at = topics[at].target;
    }
    if (at == number && *std::min_element(chain.begin(), chain.end()) == number) {
      std::string text = "topic " + std::to_string(number) + " starts a circle of redirections:";
      for (TopicNumber step : chain) text += " " + std::to_string(step) + " ->";
      text += " " + std::to_string(number);
      report(check, info.file, info.line, text);
    }
  }
}

// The host path of a set's directory as messages name it.
std::string set_host_path(const TopicSet& set) {
  std::string parent, stem;
  if (!split_set_directory(set.directory, parent, stem)) return set.directory;
  return join_path(parent, stem);
}

// Confirms with the reader itself that the readings are where the program
// will look, and reports those it cannot find: as ranges in the order of
// the year, or one line each. Counts in own the readings with text of
// their own and in led the days that only lead to another topic (to_index
// false when one of them leads elsewhere than topic 0).
void check_readings(Checker& check, int index, const std::map<TopicNumber, TopicInfo>& topics, int& own, int& led,
                    bool& to_index) {
  struct Reading {
    std::string name;
    TopicNumber number;
    bool missing;
  };
  std::vector<Reading> year;
  int missing = 0;
  for (int month = 1; month <= READING_MONTHS; ++month)
    for (int day = 1; day <= days_in_month[month - 1]; ++day)
      for (int evening = 0; evening <= 1; ++evening) {
        TopicNumber reading = topic_for_date((int16_t)month, (int16_t)day, (int16_t)evening);
        bool found = topics.count(reading) && read_topic_of(topic_sets[index].directory, reading) == TOPIC_LOADED;
        year.push_back(Reading{reading_name(month, day, evening), reading, !found});
        missing += !found;
        if (!found) continue;
        const TopicInfo& info = topics.at(reading);
        if (!info.redirects) {
          ++own;
        } else {
          ++led;
          to_index = to_index && info.target == 0;
        }
      }
  std::string place = set_host_path(topic_sets[index]);
  if (missing == READINGS) {
    report(check, place, 0,
           "none of the " + std::to_string(READINGS) + " readings of the year exist: is the base directory right?");
    return;
  }
  if (missing == 0) return;
  if (check.options->all_missing) {
    // Asked for one line each, they are all shown.
    for (auto& reading : year)
      if (reading.missing) {
        ++check.problems;
        write_finding(check, place, 0, "reading " + reading.name + " (" + std::to_string(reading.number) + ") is missing");
      }
    return;
  }
  std::string ranges;
  for (size_t i = 0; i < year.size();) {
    if (!year[i].missing) {
      ++i;
      continue;
    }
    size_t last = i;
    while (last + 1 < year.size() && year[last + 1].missing) ++last;
    if (!ranges.empty()) ranges += "; ";
    ranges += year[i].name;
    if (last > i) ranges += " \u2013 " + year[last].name;
    i = last + 1;
  }
  report(check, place, 0,
         "readings missing: " + ranges + " (" + std::to_string(missing) + " of " + std::to_string(READINGS) +
             "; --all names each)");
}

std::string utf8_text_of(uint32_t code_point) {
  std::string text;
  append_utf8(text, code_point);
  return text;
}

// Reports each character that code page 437 lacks once, at its first place.
void report_lost_characters(Checker& check) {
  for (auto& [code_point, lost] : check.lost) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", (unsigned)code_point);
    report(check, lost.place, lost.line,
           std::string(name) + " (" + utf8_text_of(code_point) + ") has no code page 437 form: " +
               (unicode_class(code_point) == UNICODE_HIDDEN
                    ? std::string("it is never shown as itself, the page shows ?")
                    : std::string("shown as written where the terminal is UTF-8, as ? elsewhere")) +
               (lost.count > 1 ? " (" + std::to_string(lost.count) + " times in all)" : std::string()) +
               "; write it with letters code page 437 has (dawndusk-make transliterates it)");
  }
}

}  // namespace

// Splits at the last separator, of either kind: "DATA\TOPICS" gives the host path of "DATA\" and
// the stem "TOPICS". A bare name has the current directory as its parent. The parent is set only
// when true is returned.
bool split_set_directory(const char* directory, std::string& parent, std::string& stem) {
  std::string dos = directory;
  size_t cut = dos.find_last_of("\\/");
  std::string parent_dos = cut == std::string::npos ? "" : dos.substr(0, cut + 1);
  stem = cut == std::string::npos ? dos : dos.substr(cut + 1);
  if (parent_dos.empty()) parent_dos = ".";
  if (parent_dos.size() == 2 && parent_dos[1] == ':') parent_dos += "\\";
  char host[HOST_PATH_MAX];
  if (dos_map_path(parent_dos.c_str(), host, sizeof host) != 0) return false;
  parent = host;
  return true;
}

int check_collection(const CheckOptions& options, FILE* out) {
  offscreen_machine();

  Checker check{out, 0, &options, {}, {}, {}, false};
  if (options.only_set) {
    std::string name = options.only_set;
    std::string directory = std::string(options.base_dir ? options.base_dir : ".") + "/" + name;
    if (name.size() > (size_t)SET_NAME_MAX || directory.size() >= (size_t)SET_DIRECTORY_SIZE) {
      report(check, directory, 0, "directory name is too long");
      return check.problems;
    }
    std::strcpy(topic_sets[0].name, name.c_str());
    std::strcpy(topic_sets[0].directory, directory.c_str());
  } else if (options.config_path) {
    // The null device is an empty configuration, as for the program.
    int kind = text_file_kind(options.config_path);
    if (kind != TEXT_FILE_READABLE && kind != TEXT_FILE_EMPTY) return -1;
    read_configuration(options.config_path);
    for (auto& finding : check_configuration_lines(options.config_path, options.base_dir))
      report(check, options.config_path, finding.line, finding.text);
  }
  std::string base = options.base_dir ? options.base_dir : bible_dir;
  if (!ends_with_separator(base)) base += "/";

  // Sets named without a path live under the base directory, as at start-up.
  for (int i = 0; i < topic_set_count && !options.only_set; ++i) {
    TopicSet& set = topic_sets[i];
    if (std::strcmp(set.directory, set.name) == 0) {
      std::string directory = base + set.name;
      if (directory.size() >= sizeof set.directory) {
        report(check, directory, 0, "directory name is too long");
        continue;
      }
      std::strcpy(set.directory, directory.c_str());
    }
  }

  // The dated readings belong to the first set; dawndusk-make checks them
  // only for the default set's name.
  bool readings = !options.only_set || std::strcmp(options.only_set, "TOPICS") == 0;
  size_t topics_total = 0;
  int own = 0, led = 0;
  bool to_index = true;
  for (int i = 0; i < topic_set_count; ++i) {
    std::map<TopicNumber, TopicInfo> topics;
    check_set(check, i, topics);
    if (i == 0 && readings) {
      if (!topics.count(0)) {
        std::string path, host;
        topic_file_of(topic_sets[0].directory, 0, path);
        char mapped[HOST_PATH_MAX];
        host = dos_map_path(path.c_str(), mapped, sizeof mapped) == 0 ? mapped : path;
        // A file or group that could not be read is reported as such.
        bool unread = check.unreadable.count(host) || check.unreadable.count(host.substr(0, host.find_last_of('/')));
        if (!unread)
          report(check, host, 0,
               "topic 0 is missing: without topic 0 the program ends on a day without a reading; add an "
               "index there (dawndusk-make writes one)");
      }
      check_readings(check, i, topics, own, led, to_index);
    }
    topics_total += topics.size();
  }
  report_lost_characters(check);
  while (!check.kinds.empty()) report_left_out(check, check.kinds.begin()->first);

  // Days that only lead elsewhere are told apart from readings of their own.
  std::string year;
  if (readings && led == 0) year = "; all " + std::to_string(READINGS) + " readings present";
  if (readings && led > 0)
    year = "; " + std::to_string(own) + " reading" + (own == 1 ? "" : "s") + "; " + std::to_string(led) + " of " +
           std::to_string(READINGS) + " days lead to " + (to_index ? "the index" : "other topics");
  // Which configuration the findings come from: the summary names it.
  std::string read_from = options.only_set      ? std::string()
                          : options.config_path ? std::string(" (configuration ") + options.config_path + ")"
                                                : std::string(" (no configuration file: every default holds)");
  int result;
  if (check.problems == 0)
    result = message_printf(out, "clean: %zu topics in %d topic set%s%s%s\n", topics_total, (int)topic_set_count,
                            topic_set_count == 1 ? "" : "s", year.c_str(), read_from.c_str());
  else
    result = message_printf(out, "%d problem%s found%s\n", check.problems, check.problems == 1 ? "" : "s",
                            read_from.c_str());
  if (result != 0 || std::fflush(out) != 0 || check.output_failed) return CHECK_OUTPUT_FAILED;
  return check.problems;
}
