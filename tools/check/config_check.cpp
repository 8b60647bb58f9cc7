// The configuration checker: reads the file line by line as the program's
// reader does and names, by line, what the reader would silently take in
// another way than its author meant.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "collection_check.h"
#include "config/config.h"
#include "platform/platform.h"
#include "topic/topic.h"

namespace {

constexpr int FOREGROUND_MAX = FOREGROUND_MASK;
constexpr int BACKGROUND_MAX = BACKGROUND_MASK;
constexpr int SUGGEST_DISTANCE = 2;  // edits between a typo and the key it suggests

// A TOPICS line, checked once the base directory is known.
struct SetLine {
  int line;
  std::string directory;
};

constexpr size_t KEY_LENGTH_MAX = 16;  // longer than any key

// Returns the edit distance between a word and a key, or a number above
// SUGGEST_DISTANCE as soon as it is certain to be above it.
int distance(const std::string& word, const char* key) {
  size_t length = std::strlen(key);
  if (length > KEY_LENGTH_MAX) return SUGGEST_DISTANCE + 1;
  int row[KEY_LENGTH_MAX + 1];
  for (size_t j = 0; j <= length; ++j) row[j] = (int)j;
  for (size_t i = 1; i <= word.size(); ++i) {
    int diagonal = row[0];
    row[0] = (int)i;
    int best = row[0];
    for (size_t j = 1; j <= length; ++j) {
      int above = row[j];
      row[j] = std::min(std::min(row[j] + 1, row[j - 1] + 1), diagonal + (word[i - 1] == key[j - 1] ? 0 : 1));
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > SUGGEST_DISTANCE) return SUGGEST_DISTANCE + 1;  // no cell of the row can come back down
  }
  return row[length];
}

// Returns the key a mistyped word most likely meant, or an empty string.
std::string suggest_key(const std::string& word) {
  std::string best;
  int best_distance = SUGGEST_DISTANCE + 1;
  for (int i = 0; const char* key = configuration_key_at(i); ++i) {
    // Words that differ in length by more are further apart anyway.
    int length_gap = (int)word.size() - (int)std::strlen(key);
    if (length_gap > SUGGEST_DISTANCE || -length_gap > SUGGEST_DISTANCE) continue;
    int d = distance(word, key);
    if (d < best_distance) best_distance = d, best = key;
  }
  return best;
}

// Returns the value at text: up to a blank, the newline or the end.
std::string value_at(const char* text) {
  size_t length = 0;
  while (text[length] && text[length] != ' ' && text[length] != '\n') ++length;
  return std::string(text, length);
}

// Returns a colour value's problem, or an empty string when it is fine.
std::string colour_problem(const std::string& value, int maximum, const char* which) {
  if (value.empty()) return std::string("no ") + which + " colour: it reads as 0 (black)";
  size_t digits = value[0] == '+' || value[0] == '-' ? 1 : 0;
  bool number = digits < value.size();
  for (size_t i = digits; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') number = false;
  std::string range = std::string(which) + " colours are numbers from 0 to " + std::to_string(maximum);
  if (!number) return "colour \"" + value + "\" is not a number and reads as 0 (black): " + range;
  long colour = std::strtol(value.c_str(), nullptr, 10);
  if (colour < 0 || colour > maximum) return "colour " + value + " is out of range: " + range;
  return std::string();
}

// How the program reads an unsigned number (SCREENSAVER, an index topic):
// the digits up to the first other character, '-' as 0, beyond 32 bits as
// 4294967295. Returns what of the text is not read as written, or an empty
// string; *value receives the number read.
std::string unsigned_problem(const std::string& text, uint64_t* value) {
  *value = 0;
  if (text.empty()) return std::string();
  if (text[0] == '-') {
    bool digits = text.size() > 1 && text.find_first_not_of("0123456789", 1) == std::string::npos;
    return digits ? text + " is below 0 and reads as 0" : "\"" + text + "\" is not a number and reads as 0";
  }
  size_t at = text[0] == '+' ? 1 : 0;
  size_t end = text.find_first_not_of("0123456789", at);
  if (end == at) return "\"" + text + "\" is not a number and reads as 0";
  for (size_t i = at; i < (end == std::string::npos ? text.size() : end) && *value <= UINT32_MAX; ++i)
    *value = *value * 10 + (uint64_t)(text[i] - '0');
  if (*value > UINT32_MAX) {
    *value = UINT32_MAX;
    return text + " is out of range and reads as 4294967295";
  }
  if (end != std::string::npos)
    return "\"" + text + "\" reads as " + std::to_string(*value) + ": only the digits before \"" + text.substr(end) +
           "\" count";
  return std::string();
}

// The seconds above which the screen saver's time in ticks wraps around.
constexpr uint64_t SAVER_SECONDS_MAX = UINT32_MAX / 182;

// Returns what SCREENSAVER's value does otherwise than it says, or an
// empty string.
std::string saver_problem(const std::string& text) {
  if (text.empty()) return "no number of seconds: it reads as 0, which switches the screen saver off";
  uint64_t seconds;
  std::string problem = unsigned_problem(text, &seconds);
  if (!problem.empty() && seconds == 0) return problem + ", which switches the screen saver off";
  if (!problem.empty()) return problem;
  if (seconds > SAVER_SECONDS_MAX)
    return text + " seconds is out of range: at most " + std::to_string(SAVER_SECONDS_MAX) +
           ", as larger numbers wrap around to a shorter time";
  return std::string();
}

// MOUSESENSI: a signed number of which the low 16 bits count, 0 or less
// giving 30.
std::string sensitivity_problem(const std::string& text) {
  const std::string range = "sensitivities are numbers from 1 to 32767";
  if (text.empty()) return "no number: it reads as 0, which gives the default 30";
  size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
  size_t end = text.find_first_not_of("0123456789", at);
  if (end == at) return "\"" + text + "\" is not a number and reads as 0, which gives the default 30";
  std::string digits = text.substr(0, end);
  long long value = digits.size() > 12 ? (text[0] == '-' ? -1 : 1LL << 40) : std::atoll(digits.c_str());
  if (value <= 0) return digits + " gives the default 30: " + range;
  if (value > 32767) return digits + " is out of range: " + range + "; larger numbers lose their high bits";
  if (end != std::string::npos)
    return "\"" + text + "\" reads as " + digits + ": only the digits before \"" + text.substr(end) + "\" count";
  return std::string();
}

// Returns what a directory the program would not find as meant holds: a
// '~' or a '$' that only a shell expands. Empty when there is none.
// written is the directory as the line has it, before upper case.
std::string unexpanded_problem(const std::string& directory, const std::string& written) {
  if (!directory.empty() && directory[0] == '~') {
    const char* home = std::getenv("HOME");
    std::string full = (home != nullptr && home[0] == '/' ? std::string(home) : std::string("/home/me"));
    bool own = written.size() == 1 || written[1] == '/';  // ~user has a home of its own
    if (own) full += written.substr(1);
    return "\"~\" is not expanded: the program looks for a directory named " + directory.substr(0, directory.find('/')) +
           "; write the full path" + (own ? ", for example " + full : std::string());
  }
  if (directory.find('$') != std::string::npos)
    return "\"$\" is not expanded: the program takes " + directory + " as it stands; write the full path";
  return std::string();
}

// Returns what keeps a TOPICS directory from holding a set, or an empty
// string when its folder holds at least one group directory of its name.
std::string set_directory_problem(const std::string& directory) {
  std::string parent, stem;
  if (!split_set_directory(directory.c_str(), parent, stem)) return "directory name is too long";
  DIR* folder = opendir(parent.c_str());
  if (!folder) return "directory " + parent + " does not exist";
  bool found = false;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name.size() > stem.size() && strncasecmp(name.c_str(), stem.c_str(), stem.size()) == 0 &&
        name.find_first_not_of("0123456789", stem.size()) == std::string::npos) {
      found = true;
      break;
    }
  }
  closedir(folder);
  if (found) return std::string();
  std::string base = parent + (parent.empty() || parent.back() == '/' ? "" : "/") + stem;
  return "no directory " + base + "00 (nor any other group " + base + "03, " + base + "06, ...) exists";
}

}  // namespace

std::vector<ConfigFinding> check_configuration_lines(const char* path, const char* base_dir) {
  std::vector<ConfigFinding> findings;
  TextFile* file = text_open(path);
  if (!file) return findings;
  std::set<std::string> names{"TOPICS"};
  std::vector<SetLine> set_lines;
  std::string base = default_bible_dir;
  int base_line = 0;
  char line[CONFIG_LINE_SIZE];
  int number = 0;
  bool continues = false;
  int length;
  while ((length = text_read_line(file, line, CONFIG_LINE_SIZE)) > 0) {
    bool piece = continues;
    continues = line[length - 1] != '\n' && length == CONFIG_LINE_SIZE - 1;
    if (!piece) ++number;
    if (continues && !piece)
      findings.push_back({number, "line is longer than " + std::to_string(CONFIG_LINE_SIZE - 1) +
                                      " characters: the program reads the rest as a line of its own"});
    if (piece || line[0] == ';') continue;
    char* text = line;
    while (*text == ' ') ++text;
    if (*text == '\n' || *text == 0) continue;
    const std::string written = text;  // its case, for the messages that quote it
    for (char* c = text; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
    std::string word = value_at(text);
    const char* key = configuration_key(text);
    if (!key && word.find('\t') != std::string::npos) {
      // Tabs before or inside the first word: no key can match it.
      std::string bare = word.substr(word.find_first_not_of('\t') == std::string::npos ? word.size()
                                                                                         : word.find_first_not_of('\t'));
      bare = bare.substr(0, bare.find('\t'));
      const char* meant = configuration_key(bare.c_str());
      std::string hint = meant ? std::string(meant) : suggest_key(bare);
      findings.push_back({number, std::string("a tab is no separator here: only blanks lead a line and separate its "
                                              "words, so the line matches no key and does nothing") +
                                      (hint.empty() ? std::string() : "; write " + hint + " with blanks")});
      continue;
    }
    if (!key) {
      std::string shown = word.substr(0, word.find('\t'));
      std::string hint = suggest_key(shown);
      findings.push_back({number, "\"" + shown + "\" matches no key, so the line does nothing" +
                                      (hint.empty() ? std::string() : "; did you mean " + hint + "?")});
      continue;
    }
    if (std::strchr(text, '\t'))
      findings.push_back({number, "a tab is no separator here: only blanks separate the key and its values, so " +
                                      std::string(key) + " reads them wrongly"});
    char* first = skip_word(text);
    char* second = skip_word(first);
    std::string key_text = key;
    if (key_text.size() == 7 && key_text.compare(4, 3, "COL") == 0) {
      std::string problem = colour_problem(value_at(first), FOREGROUND_MAX, "foreground");
      if (problem.empty()) problem = colour_problem(value_at(second), BACKGROUND_MAX, "background");
      if (!problem.empty()) findings.push_back({number, key_text + ": " + problem});
    } else if (key_text == "TOPICS") {
      std::string directory = value_at(first);
      std::string name = directory.substr(directory.find_last_of("\\/") == std::string::npos
                                              ? 0
                                              : directory.find_last_of("\\/") + 1);
      name = name.substr(0, SET_NAME_MAX);
      if (!names.count(name) && names.size() >= (size_t)MAX_TOPIC_SETS) {
        findings.push_back({number, "more than " + std::to_string(MAX_TOPIC_SETS) +
                                        " topic sets: the program skips this one"});
        continue;
      }
      names.insert(name);
      uint64_t index;
      std::string index_problem = unsigned_problem(value_at(second), &index);
      if (!index_problem.empty())
        findings.push_back({number, "TOPICS " + directory + ": index topic " + index_problem});
      std::string unexpanded = unexpanded_problem(directory, written.substr((size_t)(first - text), directory.size()));
      if (!unexpanded.empty()) {
        findings.push_back({number, "TOPICS " + directory + ": " + unexpanded});
        continue;
      }
      set_lines.push_back({number, directory});
    } else if (key_text == "BIBLEDIR") {
      std::string directory = value_at(first);
      if (directory.empty()) continue;
      base = directory;
      base_line = number;
      std::string unexpanded = unexpanded_problem(directory, written.substr((size_t)(first - text), directory.size()));
      if (!unexpanded.empty()) {
        findings.push_back({number, "BIBLEDIR: " + unexpanded});
        base_line = 0;  // its directory is named for that already
      }
    } else if (key_text == "SCREENSAVER") {
      std::string problem = saver_problem(value_at(first));
      if (!problem.empty()) findings.push_back({number, "SCREENSAVER: " + problem});
    } else if (key_text == "MOUSESENSI") {
      std::string problem = sensitivity_problem(value_at(first));
      if (!problem.empty()) findings.push_back({number, "MOUSESENSI: " + problem});
    }
  }
  text_close(file);

  std::string host;
  if (base_line > 0 && !host_directory(base, host))
    findings.push_back({base_line, "BIBLEDIR: directory " + host + " does not exist"});
  if (base_dir) base = base_dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  for (const SetLine& set : set_lines) {
    bool bare = set.directory.find_first_of("\\/") == std::string::npos;
    std::string problem = set_directory_problem(bare ? base + set.directory : set.directory);
    if (!problem.empty()) findings.push_back({set.line, "TOPICS " + set.directory + ": " + problem});
  }
  std::stable_sort(findings.begin(), findings.end(),
            [](const ConfigFinding& a, const ConfigFinding& b) { return a.line < b.line; });
  return findings;
}
