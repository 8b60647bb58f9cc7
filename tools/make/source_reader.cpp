// The sources' headings: each starts a topic, named by a reading's date and
// half of day or by a number, with an optional title after the name.
#include <cctype>
#include <cstring>

#include "tool_common.h"
#include "core/core.h"
#include "make.h"

namespace {

constexpr TopicNumber TOPIC_NUMBER_MAX = 65535;  // the histories keep 16 bits
constexpr size_t HEADER_TITLE_MAX = 70;          // the header line stays one read

// The words of a name: letters and digits up to a blank or a comma.
struct Words {
  const std::string& text;
  size_t at = 0;
  // Returns the next word, and the position after it in `at`.
  std::string next() {
    while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '\t')) ++at;
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != ',' && text[at] != '\t') ++at;
    return text.substr(start, at - start);
  }
};

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The title after a name: a leading dash, colon or comma is the separator.
std::string title_after(const std::string& rest) {
  std::string title = trim(rest);
  for (const char* separator : {"\u2013", "\u2014", "-", ":", ","}) {
    size_t length = std::strlen(separator);
    if (title.compare(0, length, separator) == 0) return trim(title.substr(length));
  }
  return title;
}

// Returns text in double quotes. (Built by appending: GCC 12 warns
// falsely about a '+' chain beginning with a literal.)
std::string quoted(const std::string& text) {
  std::string out(1, '"');
  out.append(text);
  out.push_back('"');
  return out;
}

}  // namespace

std::string reading_name(const ReadingDate& date) { return reading_name(date.month, date.day, date.evening); }

bool reading_of_number(TopicNumber number, ReadingDate& date) {
  int16_t month, day, evening;
  if (!date_of_topic(number, &month, &day, &evening)) return false;
  date = ReadingDate{month, day, evening};
  return true;
}

// The date is read as on the command line, with two differences: a
// reading is the same day every year, so a date with a year is refused,
// and the half of day must follow.
size_t parse_reading_name(const std::string& text, ReadingDate& date, std::string* error) {
  // The first three words, each with the place after it: the date takes
  // one or two, the half of day follows.
  Words words{text};
  std::string word[3];
  size_t after[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    word[i] = words.next();
    after[i] = words.at;
    if (!word[i].empty() && count == i) ++count;
  }
  const char* pointers[3] = {word[0].c_str(), word[1].c_str(), word[2].c_str()};
  DateName read;
  DateNameResult result = read_date_name(pointers, count, &read);
  if (result == DATE_NAME_NONE) return 0;  // a topic number, or no name at all
  if (result == DATE_NAME_NO_DAY) {
    if (error) *error = quoted(trim(text.substr(0, after[1]))) + " has no day of the month";
    return 0;
  }
  std::string name = trim(text.substr(0, after[read.words - 1]));
  if (result == DATE_NAME_NOT_A_DATE) {
    if (error) *error = quoted(name) + " is not a date";
    return 0;
  }
  if (read.year >= 0) {
    if (error) *error = quoted(name) + " has a year: a reading's name has none";
    return 0;
  }
  int evening = half_of_name(pointers[read.words]);
  if (evening < 0) {
    if (error) *error = quoted(name) + " names no half of day: add Morning or Evening";
    return 0;
  }
  date = ReadingDate{read.month, read.day, evening};
  return after[read.words];
}

void parse_source(const std::string& file, const std::string& text, std::vector<SourceTopic>& topics,
                  Diagnostics& diag) {
  size_t at = 0;
  int number = 0;
  bool comment = false;
  bool warned_preamble = false;
  const size_t first_topic = topics.size();
  // A byte order mark at the start is no text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // <!-- comments --> on lines of their own are left out.
    if (comment || line.compare(0, 4, "<!--") == 0) {
      comment = line.find("-->") == std::string::npos;
      continue;
    }
    size_t hashes = line.find_first_not_of('#');
    bool heading = !line.empty() && line[0] == '#' && hashes != std::string::npos && line[hashes] == ' ';
    if (!heading) {
      if (topics.size() == first_topic) {
        if (!trim(line).empty() && !warned_preamble)
          diag_warning(diag, file, number, "text before the first heading belongs to no topic and is left out");
        warned_preamble = warned_preamble || !trim(line).empty();
        continue;
      }
      topics.back().body.push_back(SourceLine{line, number});
      continue;
    }
    std::string name = trim(line.substr(hashes));
    SourceTopic topic{0, false, ReadingDate{0, 0, 0}, std::string(), file, number, {}};
    std::string error;
    size_t taken = parse_reading_name(name, topic.date, &error);
    if (taken > 0) {
      topic.dated = true;
      topic.number = topic_for_date((int16_t)topic.date.month, (int16_t)topic.date.day, (int16_t)topic.date.evening);
      topic.title = title_after(name.substr(taken));
    } else if (!error.empty()) {
      diag_error(diag, file, number, error);
      topic.number = UINT32_MAX;  // its body is read but never written
    } else {
      size_t digits = name.find_first_not_of("0123456789");
      if (digits == 0 || name.empty()) {
        diag_error(diag, file, number,
                   quoted(name) + " names no topic: a heading starts with a date and Morning or Evening, or a number");
        topic.number = UINT32_MAX;
      } else {
        std::string value = name.substr(0, digits);
        if (value.size() > 5 || std::stoul(value) > TOPIC_NUMBER_MAX) {
          diag_error(diag, file, number, "topic " + value + " is beyond " + std::to_string(TOPIC_NUMBER_MAX) +
                                             ", the highest number the program's history keeps");
          topic.number = UINT32_MAX;
        } else {
          topic.number = (TopicNumber)std::stoul(value);
          topic.title = digits == std::string::npos ? std::string() : title_after(name.substr(digits));
        }
      }
    }
    if (topic.title.size() > HEADER_TITLE_MAX && topic.number != UINT32_MAX)
      diag_warning(diag, file, number, "the title is longer than " + std::to_string(HEADER_TITLE_MAX) +
                                           " characters; the page shows it in full, the header line only its start");
    topics.push_back(topic);
  }
  if (comment) diag_error(diag, file, number, "a comment (<!--) is not closed (-->)");
}
