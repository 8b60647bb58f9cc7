// A topic set written back as a source: each topic as the program's reader
// loads it, in UTF-8, in the form that builds it again line for line.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "core/core.h"
#include "make.h"
#include "offscreen_machine.h"
#include "platform/cell_extras.h"
#include "platform/visible_text.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "tool_common.h"
#include "topic/topic.h"

namespace {

constexpr int READ_SIZE = TOPIC_READ_MAX + 1;
constexpr char TOGGLE[] = "\\\\";
constexpr int READINGS_OF_YEAR = 732;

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

// The sources are built as the set was: at blanks, into code page 437.
bool export_cp437 = false;

// Returns the bytes of the cluster that follows a TEXT_CLUSTER_ESCAPE, as
// the reader put it there: a character and the combining marks after it;
// 0 when no character follows.
int cluster_bytes(const unsigned char* text) {
  int length = (int)std::strlen((const char*)text);
  uint32_t code_point;
  int at = utf8_sequence(text, length, &code_point);
  if (at == 0) return 0;
  for (int next; (next = utf8_sequence(text + at, length - at, &code_point)) > 1 &&
                 unicode_class(code_point) == UNICODE_COMBINING;)
    at += next;
  return at;
}

// A line of the topic buffer as UTF-8: its code page 437 codes, and the
// clusters beyond it as written.
std::string line_utf8(const char* line) {
  std::string text;
  for (const auto* c = (const unsigned char*)line; *c && *c != '\n';) {
    int cluster = *c == (unsigned char)TEXT_CLUSTER_ESCAPE ? cluster_bytes(c + 1) : 0;
    if (cluster > 0) {
      text.append((const char*)c + 1, (size_t)cluster);
      c += 1 + cluster;
      continue;
    }
    append_utf8(text, cp437_unicode[*c++]);
  }
  return text;
}

// A header line as UTF-8: as written when it is UTF-8, else its code page
// 437 codes.
std::string header_utf8(char* line) {
  int length = (int)std::strlen(line);
  const auto* bytes = (const unsigned char*)line;
  uint32_t code_point;
  for (int i = 0; i < length;) {
    int step = bytes[i] < 0x80 ? 1 : utf8_sequence(bytes + i, length - i, &code_point);
    if (step == 0) return line_utf8(line);
    i += step;
  }
  return std::string(line, length > 0 && line[length - 1] == '\n' ? length - 1 : length);
}

// The numbers of the topics that the reader finds in one block file, the
// text of each one's header line after its number and blank, and the
// reads of its body as the file holds them, in UTF-8 (the reader shows a
// quote or a dash that code page 437 lacks in its plain form).
void topics_of_file(const std::string& path, unsigned block, std::vector<TopicNumber>& numbers,
                    std::map<TopicNumber, std::string>& headers,
                    std::map<TopicNumber, std::vector<std::string>>& bodies) {
  TextFile* file = text_open(path.c_str());
  if (!file) return;
  char line[READ_SIZE];
  std::set<TopicNumber> seen;
  std::vector<std::string>* body = nullptr;
  while (text_read_line(file, line, READ_SIZE) > 0) {
    if (line[0] == ' ' || line[0] == '\n') {
      if (body) body->push_back(header_utf8(line));
      continue;
    }
    body = nullptr;
    int digits = 0;
    TopicNumber number = parse_topic_number(line, &digits);
    if (digits == 0 || topic_block(number) != block || !seen.insert(number).second) continue;
    numbers.push_back(number);
    body = &bodies[number];
    std::string text = header_utf8(line);
    size_t after = 0;
    while (after < text.size() && (text[after] < '0' || text[after] > '9')) ++after;
    std::string header = text.substr(std::min(text.size(), after + (size_t)digits));
    headers[number] = header.compare(0, 1, " ") == 0 ? header.substr(1) : header;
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

// One way to write a topic's heading: the line, and the first page line
// that the body then writes (past a title line the heading makes again).
struct Heading {
  std::string line;
  size_t from;
};

// Every " - " of text as an en dash, which the source does not split a
// title at and which is written as " - " again.
std::string dashes_kept(const std::string& text) {
  std::string out = text;
  for (size_t at = out.find(" - "); at != std::string::npos; at = out.find(" - ", at + 5)) out.replace(at, 3, " \u2013 ");
  return out;
}

// A title at the top of a page: a highlighted name, "  -  " and the rest,
// wrapped over lines up to an empty line.
struct PageTitle {
  size_t lines = 0;  // 0: the page has none
  std::string name, subtitle;
};

PageTitle page_title(const std::vector<std::string>& lines) {
  PageTitle title;
  if (lines.empty() || lines[0].compare(0, 3, " \\\\") != 0) return title;
  size_t count = 0;
  while (count < lines.size() && !trim_end(lines[count]).empty()) ++count;
  if (count == 0 || (count < lines.size() && !trim_end(lines[count]).empty())) return title;
  // A switch that closes one line and opens the next was the wrapping's.
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    std::string piece = trim_end(lines[i]).substr(1);
    if (i > 0 && piece.compare(0, 2, TOGGLE) == 0 && text.size() >= 2 && text.compare(text.size() - 2, 2, TOGGLE) == 0) {
      text.resize(text.size() - 2);
      piece = piece.substr(2);
    }
    text += (i == 0 ? "" : " ") + piece;
  }
  size_t close = text.find(TOGGLE, 2);
  if (close == std::string::npos || close == 2) return title;
  std::string rest = text.substr(close + 2);
  if (!rest.empty() && (rest.compare(0, 5, "  -  ") != 0 || rest.size() == 5)) return title;
  title.lines = count;
  title.name = text.substr(2, close - 2);
  if (!rest.empty()) title.subtitle = rest.substr(5);
  return title;
}

// The headings that may build the topic again, the likeliest first: the
// header line's own title (the title as its source wrote it), then the
// title read off the page, then the bare name or number.
std::vector<Heading> headings(TopicNumber number, const std::vector<std::string>& lines, const std::string& header,
                              bool titles) {
  ReadingDate date;
  bool dated = reading_of_number(number, date);
  std::string name = dated ? "# " + reading_name(date) : "# " + std::to_string(number);
  std::vector<Heading> out;
  PageTitle title = titles ? page_title(lines) : PageTitle{};
  size_t from = title.lines ? std::min(title.lines + 1, lines.size()) : 0;
  if (!dated && !header.empty()) {
    out.push_back(Heading{name + " - " + header, from});
    out.push_back(Heading{name + " - " + dashes_kept(header), from});
  }
  if (title.lines) {
    std::string tail = title.subtitle.empty() ? "" : " - " + source_text(title.subtitle);
    if (dated && title.name == reading_name(date))
      out.push_back(Heading{name + tail, from});
    else if (!dated)
      out.push_back(Heading{name + " - " + dashes_kept(source_text(title.name)) + tail, from});
  }
  out.push_back(Heading{dated && !titles ? name : "# " + std::to_string(number), 0});
  return out;
}

// Writes a topic back as source text under the heading given.
std::string topic_source(const Heading& heading, const std::vector<std::string>& lines, bool exact, int width) {
  size_t from = heading.from;
  std::string out = heading.line + "\n";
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
    if (alone && wrap_text(joined, width, export_cp437, TOPIC_READ_MAX - 2) == run)
      out += paragraph;
    else
      for (size_t k = i; k < end; ++k) exact_line(lines[k], out);
    i = end;
  }
  return out;
}

// How well a topic's source builds it again.
enum Match { MATCH_NONE, MATCH_PAGE, MATCH_EXACT };  // the page's lines; those and the header line too

MakeOptions build_options(int width, bool titles) {
  MakeOptions options;
  options.width = width;
  options.titles = titles;
  options.missing_index = false;
  options.set = "EXPORT";
  options.cp437 = export_cp437;
  return options;
}

// Builds a topic's source again and tells whether it gives the lines, and
// the header line, back.
Match builds_back(const std::string& source, TopicNumber number, const std::vector<std::string>& lines,
                  const std::string& header, int width, bool titles) {
  Diagnostics quiet;
  quiet.out = nullptr;
  std::vector<SourceTopic> parsed;
  parse_source("export", source, parsed, quiet);
  if (parsed.size() != 1 || quiet.errors) return MATCH_NONE;
  // The references of a title, [[150]] in "# 151 - See [[150]]", lead to
  // topics that stand elsewhere in the set: headings of their own stand in.
  std::string heading = source.substr(0, source.find('\n'));
  std::string others;
  for (size_t at = heading.find("[["); at != std::string::npos; at = heading.find("[[", at + 2)) {
    size_t close = heading.find("]]", at);
    if (close == std::string::npos) break;
    others += "# " + heading.substr(at + 2, close - at - 2) + "\n";
  }
  if (!others.empty()) parse_source("export", others, parsed, quiet);
  auto built = build_topics(parsed, build_options(width, titles), quiet);
  auto topic = built.find(number);
  if (quiet.errors || topic == built.end() || !same_lines(topic_lines(topic->second), lines)) return MATCH_NONE;
  return topic_header(topic->second) == header ? MATCH_EXACT : MATCH_PAGE;
}

// The source of a redirection: the heading as the header line has it.
std::string redirection_source(TopicNumber number, const std::string& header, const std::string& target) {
  ReadingDate date;
  if (reading_of_number(number, date) && header == reading_name(date))
    return "# " + header + "\n=> " + target + "\n";
  return "# " + std::to_string(number) + (header.empty() ? "" : " - " + header) + "\n=> " + target + "\n";
}

// True for a day that leads to topic 0 as --missing index makes it.
bool missing_day(TopicNumber number, const std::vector<std::string>& lines, const std::string& header) {
  ReadingDate date;
  return reading_of_number(number, date) && header == reading_name(date) && lines.size() == 1 &&
         lines[0] == " next 0";
}

}  // namespace

int export_collection(const std::string& directory, const std::string& set, int width, FILE* out,
                      Diagnostics& diag, const std::string& out_name, bool cp437) {
  offscreen_machine();
  export_cp437 = cp437;

  std::vector<TopicNumber> numbers;
  std::map<TopicNumber, std::string> headers;
  std::map<TopicNumber, std::vector<std::string>> bodies;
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
      topics_of_file(directory + "/" + group + "/" + name, block, numbers, headers, bodies);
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
  // Every topic as the program's reader loads it.
  std::map<TopicNumber, std::vector<std::string>> pages;
  for (TopicNumber number : numbers) {
    std::string path = directory + "/" + set;
    int loaded = read_topic_of(path, number);
    if (loaded < 0) {
      diag_error(diag, path, 0, "the path of topic " + std::to_string(number) + "'s file is too long");
      return 1;
    }
    if (loaded != TOPIC_LOADED) continue;
    std::vector<std::string>& lines = pages[number];
    // The lines the reader loads, each as its file holds it.
    const std::vector<std::string>& body = bodies[number];
    for (int i = 0; i <= topic_text.last_line; ++i)
      lines.push_back((size_t)i < body.size() ? body[(size_t)i] : line_utf8(topic_text.lines[i]));
  }

  // The options the set was made with, where its topics show them: no
  // title on any page, and every day of the year there, those without a
  // reading of their own leading to topic 0.
  bool titles = false, any_named = false;
  for (auto& [number, lines] : pages) {
    TopicNumber target;
    if (!lines.empty() && redirect_target(lines[0].c_str(), &target)) continue;
    ReadingDate date;
    any_named = any_named || reading_of_number(number, date) || !headers[number].empty();
    titles = titles || page_title(lines).lines > 0;
  }
  if (!any_named) titles = true;
  int days = 0;
  for (auto& [number, lines] : pages) {
    ReadingDate date;
    days += reading_of_number(number, date);
  }
  bool missing_index = set == "TOPICS" && days == READINGS_OF_YEAR;

  std::map<TopicNumber, std::string> sources;
  TextFile* marker = text_open((directory + "/" + MARKER_NAME).c_str());
  bool made = marker != nullptr;  // by dawndusk-make
  if (marker) text_close(marker);
  for (auto& [number, lines] : pages) {
    const std::string& header = headers[number];
    std::string path = directory + "/" + set;
    if (missing_index && missing_day(number, lines, header)) continue;
    if (redirects_within(lines, known)) {
      sources[number] = redirection_source(number, header, lines[0].substr(6));
      continue;
    }
    // The first source that gives the page and the header line back, else
    // the first that gives the page back.
    std::string best;
    Match best_match = MATCH_NONE;
    for (const Heading& heading : headings(number, lines, header, titles)) {
      for (bool exact : {false, true}) {
        std::string source = topic_source(heading, lines, exact, width);
        Match match = builds_back(source, number, lines, header, width, titles);
        if (match > best_match) best = source, best_match = match;
        if (best_match == MATCH_EXACT) break;
      }
      if (best_match == MATCH_EXACT) break;
    }
    if (best_match == MATCH_NONE) {
      best = topic_source(Heading{"# " + std::to_string(number), 0}, lines, true, width);
      diag_warning(diag, path, 0,
                   "topic " + std::to_string(number) + " cannot be written back exactly; compare it after building");
    } else if (best_match == MATCH_PAGE && made) {
      // A set this tool made comes back byte for byte at the width it was
      // made with; a wrapped title tells another one.
      diag_warning(diag, path, 0,
                   "topic " + std::to_string(number) + " comes back with another header line; export with the --width "
                   "the set was made with");
    }
    sources[number] = best;
  }

  // Topic 0 that is the index dawndusk-make makes is left to it again, so
  // that it follows later edits.
  bool index_made = false;
  if (sources.count(0)) {
    std::string rest;
    for (auto& [number, source] : sources)
      if (number != 0) rest += source + "\n";
    Diagnostics quiet;
    quiet.out = nullptr;
    std::vector<SourceTopic> parsed;
    parse_source("export", rest, parsed, quiet);
    MakeOptions options = build_options(width, titles);
    options.set = set;
    auto built = build_topics(parsed, options, quiet);
    index_made = quiet.errors == 0 && built.count(0) && topic_header(built[0]) == headers[0] && topic_lines(built[0]) == pages[0];
    if (index_made) sources.erase(0);
  }

  std::string command = "dawndusk-make THIS-FILE -o DIRECTORY --set " + set + " --width " + std::to_string(width);
  if (!titles) command += " --no-titles";
  if (set == "TOPICS" && !missing_index) command += " --missing none";
  if (export_cp437) command += " --cp437";
  std::string note;
  if (index_made && missing_index)
    note = "\n     (topic 0, the index, and the days without a reading, which lead to it, are made again)";
  else if (index_made)
    note = "\n     (topic 0, the index, is made again)";
  else if (missing_index)
    note = "\n     (the days without a reading, which lead to topic 0, are made again)";
  // The directory's name goes into the source as text that shows.
  std::string shown(directory.size() * VISIBLE_ESCAPE_MAX + 1, '\0');
  shown.resize(visible_text(directory.data(), directory.size(), shown.data(), shown.size(), 0));
  std::fprintf(out,
               "<!-- Topic set %s, written back from %s by dawndusk-make --export.\n"
               "     Build it again with: %s%s -->\n",
               set.c_str(), shown.c_str(), command.c_str(), note.c_str());
  int exported = 0;
  for (auto& [number, source] : sources) {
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
    message_printf(diag.out, "dawndusk-make: %d topics of %s written back\n", exported, (directory + "/" + set).c_str());
  return 0;
}
