// A topic set written back as a source: each topic as the program's reader
// loads it, in UTF-8, in the form that builds it again line for line.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "core/core.h"
#include "make.h"
#include "offscreen_machine.h"
#include "platform/platform.h"
#include "tool_common.h"
#include "topic/topic.h"

namespace {

constexpr int READ_SIZE = TOPIC_READ_MAX + 1;
constexpr char TOGGLE[] = "\\\\";

std::string trim_end(const std::string& text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool same_lines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (trim_end(a[i]) != trim_end(b[i])) return false;
  return true;
}

// A line of the topic buffer, code page 437, as UTF-8.
std::string line_utf8(const char* line) {
  std::string text;
  for (const auto* c = (const unsigned char*)line; *c && *c != '\n'; ++c) append_utf8(text, cp437_unicode[*c]);
  return text;
}

// The numbers of the topics that the reader finds in one block file.
void topics_of_file(const std::string& path, unsigned block, std::vector<TopicNumber>& numbers) {
  TextFile* file = text_open(path.c_str());
  if (!file) return;
  char line[READ_SIZE];
  std::set<TopicNumber> seen;
  while (text_read_line(file, line, READ_SIZE) > 0) {
    if (line[0] == ' ' || line[0] == '\n') continue;
    int digits = 0;
    TopicNumber number = parse_topic_number(line, &digits);
    if (digits == 0 || topic_block(number) != block || !seen.insert(number).second) continue;
    numbers.push_back(number);
  }
  text_close(file);
}

// Writes topic text back as source text: highlights as **, and marks that
// would mean something else in a source escaped.
std::string source_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, TOGGLE) == 0) {
      out += "**";
      i += 2;
    } else if (text.compare(i, 2, "**") == 0 || text.compare(i, 2, "[[") == 0) {
      out += "\\";
      out += text[i];
      i += 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// True when a line's text, at the start of a source line, would be taken
// for a heading, a list item or a redirection.
bool needs_escape(const std::string& text) {
  if (text.empty()) return false;
  if (std::strchr("#=", text[0])) return true;
  if (text.compare(0, 2, "- ") == 0 || text.compare(0, 2, "* ") == 0) return true;
  size_t digits = text.find_first_not_of("0123456789");
  return digits > 0 && digits != std::string::npos && text.compare(digits, 2, ". ") == 0;
}

std::string escaped(const std::string& text) { return needs_escape(text) ? "\\" + text : text; }

// Writes an empty line: as an empty source line where it stands alone
// between two lines of text, else as a line of only a backslash, since the
// source reads a run of empty lines as one and drops them at the end.
void blank_line(const std::vector<std::string>& lines, size_t i, size_t from, std::string& out) {
  bool alone = i > from && i + 1 < lines.size() && !trim_end(lines[i - 1]).empty() && !trim_end(lines[i + 1]).empty();
  out += alone ? "\n" : "\\\n";
}

// Writes one line as it stands: a kept line (two blanks or more), or one
// that ends in a backslash, which is neither joined nor wrapped.
void exact_line(const std::string& line, std::string& out) {
  if (line.compare(0, 2, "  ") == 0)
    out += source_text(line) + "\n";
  else
    out += escaped(source_text(line.substr(1))) + "\\\n";
}

void exact_lines(const std::vector<std::string>& lines, size_t from, std::string& out) {
  for (size_t i = from; i < lines.size(); ++i) {
    if (trim_end(lines[i]).empty())
      blank_line(lines, i, from, out);
    else
      exact_line(lines[i], out);
  }
}

// True when the topic is a redirection to a topic of the set: it is written
// back as one.
bool redirects_within(const std::vector<std::string>& lines, const std::set<TopicNumber>& numbers) {
  if (lines.size() != 1 || lines[0].compare(0, 6, " next ") != 0 || lines[0].size() > 11 ||
      lines[0].find_first_not_of("0123456789", 6) != std::string::npos || lines[0].size() == 6)
    return false;
  TopicNumber target = (TopicNumber)std::stoul(lines[0].substr(6));
  return target == 0 || numbers.count(target);
}

std::string topic_source(TopicNumber number, const std::vector<std::string>& lines, bool exact, int width,
                         const std::set<TopicNumber>& numbers) {
  ReadingDate date;
  bool dated = reading_of_number(number, date);
  std::string heading = "# " + std::to_string(number);
  size_t from = 0;
  if (redirects_within(lines, numbers)) return heading + "\n=> " + lines[0].substr(6) + "\n";
  // A first line "\\Name\\" or "\\Name\\  -  Title" and an empty line after
  // it make the heading's title.
  if (!lines.empty() && lines[0].compare(0, 3, " \\\\") == 0 && (lines.size() == 1 || trim_end(lines[1]).empty())) {
    size_t close = lines[0].find(TOGGLE, 3);
    if (close != std::string::npos) {
      std::string name = lines[0].substr(3, close - 3);
      std::string rest = lines[0].substr(close + 2);
      std::string subtitle;
      bool fits = rest.empty();
      if (rest.compare(0, 5, "  -  ") == 0) subtitle = rest.substr(5), fits = !subtitle.empty();
      if (fits && dated && name == reading_name(date)) {
        heading = "# " + name + (subtitle.empty() ? "" : " - " + subtitle);
        from = 2;
      } else if (fits && !name.empty() && name.find(" - ") == std::string::npos && !std::isdigit((unsigned char)name[0])) {
        heading = "# " + std::to_string(number) + " " + name + (subtitle.empty() ? "" : " - " + subtitle);
        from = 2;
      }
    }
  }
  std::string out = heading + "\n";
  if (from < lines.size()) out += "\n";
  if (exact) {
    exact_lines(lines, from, out);
    return out;
  }
  // Runs of lines with one leading blank become paragraphs when wrapping
  // them again gives the same lines.
  for (size_t i = from; i < lines.size();) {
    const std::string& line = lines[i];
    bool plain = line.size() > 1 && line[0] == ' ' && line[1] != ' ';
    if (!plain) {
      if (trim_end(line).empty())
        blank_line(lines, i, from, out);
      else
        exact_line(line, out);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < lines.size() && lines[end].size() > 1 && lines[end][0] == ' ' && lines[end][1] != ' ') ++end;
    std::string paragraph;
    for (size_t k = i; k < end; ++k) paragraph += escaped(source_text(lines[k].substr(1))) + "\n";
    // A paragraph needs an empty line before and after it, as the source
    // reads them; without those it goes line by line.
    bool alone = (i == from || trim_end(lines[i - 1]).empty()) && (end == lines.size() || trim_end(lines[end]).empty());
    std::string joined;
    std::vector<std::string> run;
    for (size_t k = i; k < end; ++k) joined += lines[k].substr(1) + " ", run.push_back(lines[k].substr(1));
    if (alone && wrap_text(joined, width) == run)
      out += paragraph;
    else
      for (size_t k = i; k < end; ++k) exact_line(lines[k], out);
    i = end;
  }
  return out;
}

// Builds a topic's source again and tells whether it gives the lines back.
bool builds_back(const std::string& source, TopicNumber number, const std::vector<std::string>& lines, int width) {
  Diagnostics quiet;
  quiet.out = nullptr;
  std::vector<SourceTopic> parsed;
  parse_source("export", source, parsed, quiet);
  if (parsed.size() != 1 || quiet.errors) return false;
  MakeOptions options;
  options.width = width;
  options.missing_index = false;
  options.set = "EXPORT";
  auto built = build_topics(parsed, options, quiet);
  auto topic = built.find(number);
  return quiet.errors == 0 && topic != built.end() && same_lines(topic->second.lines, lines);
}

}  // namespace

int export_collection(const std::string& directory, const std::string& set, int width, FILE* out,
                      Diagnostics& diag, const std::string& out_name) {
  offscreen_machine();

  std::vector<TopicNumber> numbers;
  DIR* folder = opendir(directory.c_str());
  if (!folder) {
    diag_error(diag, directory, 0, "cannot be opened");
    return 1;
  }
  std::vector<std::string> groups;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.size() > set.size() && strncasecmp(name.c_str(), set.c_str(), set.size()) == 0 &&
        name.find_first_not_of("0123456789", set.size()) == std::string::npos)
      groups.push_back(name);
  }
  closedir(folder);
  for (const std::string& group : groups) {
    DIR* files = opendir((directory + "/" + group).c_str());
    if (!files) continue;
    while (dirent* entry = readdir(files)) {
      std::string name = entry->d_name;
      if (name.size() != 6 || (name[0] != 'T' && name[0] != 't') ||
          name.find_first_not_of("0123456789", 1) != std::string::npos)
        continue;
      unsigned block = (unsigned)std::stoul(name.substr(1));
      char digits[GROUP_NAME_SIZE];
      group_name(topic_group(block), digits);
      if (block % BLOCK_SPAN != 0 || group.substr(set.size()) != digits) continue;
      topics_of_file(directory + "/" + group + "/" + name, block, numbers);
    }
    closedir(files);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.empty()) {
    diag_error(diag, directory + "/" + set, 0, "holds no topics");
    return 1;
  }

  std::set<TopicNumber> known(numbers.begin(), numbers.end());
  std::fprintf(out,
               "<!-- Topic set %s, written back from %s by dawndusk-make --export.\n"
               "     Build it again with: dawndusk-make THIS-FILE -o DIRECTORY --set %s --width %d -->\n",
               set.c_str(), directory.c_str(), set.c_str(), width);
  int exported = 0;
  for (TopicNumber number : numbers) {
    std::string path = directory + "/" + set;
    int loaded = read_topic_of(path, number);
    if (loaded < 0) {
      diag_error(diag, path, 0, "the path of topic " + std::to_string(number) + "'s file is too long");
      return 1;
    }
    if (loaded != TOPIC_LOADED) continue;
    std::vector<std::string> lines;
    for (int i = 0; i <= topic_text.last_line; ++i) lines.push_back(line_utf8(topic_text.lines[i]));
    std::string source = topic_source(number, lines, false, width, known);
    if (redirects_within(lines, known)) {
      std::fprintf(out, "\n%s", source.c_str());
      ++exported;
      continue;
    }
    if (!builds_back(source, number, lines, width)) source = topic_source(number, lines, true, width, known);
    if (!builds_back(source, number, lines, width))
      diag_warning(diag, path, 0,
                   "topic " + std::to_string(number) + " cannot be written back exactly; compare it after building");
    std::fprintf(out, "\n%s", source.c_str());
    ++exported;
  }
  // Every write counts: a full disk is an error, and a file is on disk
  // before the export says it is done.
  struct stat info;
  int fd = fileno(out);
  if (std::fflush(out) != 0 || std::ferror(out) ||
      (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fsync(fd) != 0)) {
    diag_error(diag, out_name, 0, std::string("cannot be written: ") + std::strerror(errno ? errno : EIO));
    return 1;
  }
  if (diag.out)
    std::fprintf(diag.out, "dawndusk-make: %d topics of %s written back\n", exported, (directory + "/" + set).c_str());
  return 0;
}
