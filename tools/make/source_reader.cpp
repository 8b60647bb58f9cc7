// The sources' headings: each starts a topic, named by a reading's date and
// half of day or by a number, with an optional title after the name.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tool_common.h"
#include "core/core.h"
#include "make.h"

namespace {

constexpr TopicNumber TOPIC_NUMBER_MAX = 65535;  // the histories keep 16 bits
constexpr size_t HEADER_TITLE_MAX = 70;          // the header line stays one read
constexpr char COMMENT_OPEN[] = "<!--";          // on a line of its own, to the line with -->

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

// The text without the blanks and tabs around it, in place.
std::string_view trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string_view();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string trim(std::string_view text) { return std::string(trimmed(text)); }

// The title after a name: a leading dash, colon or comma is the separator.
std::string title_after(std::string_view rest) {
  using namespace std::string_view_literals;
  std::string_view title = trimmed(rest);
  for (std::string_view separator : {"\u2013"sv, "\u2014"sv, "-"sv, ":"sv, ","sv})
    if (title.substr(0, separator.size()) == separator) return trim(title.substr(separator.size()));
  return std::string(title);
}

// Returns text in double quotes. (Built by appending: GCC 12 warns
// falsely about a '+' chain beginning with a literal.)
std::string quoted(const std::string& text) {
  std::string out(1, '"');
  out.append(text);
  out.push_back('"');
  return out;
}

// The letters of a word in lower-case ASCII, accents taken off ("März"
// gives "marz"); other characters are dropped.
std::string folded_letters(const std::string& word) {
  // Latin-1 letters U+00C0 to U+00FF without their accents.
  static const char LATIN1[] = "aaaaaaaceeeeiiiidnooooo?ouuuuyts" "aaaaaaaceeeeiiiidnooooo?ouuuuyty";
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    unsigned char c = (unsigned char)word[i];
    if (std::isalpha(c)) {
      out += (char)std::tolower(c);
    } else if (c == 0xC3 && i + 1 < word.size()) {
      unsigned char next = (unsigned char)word[++i];
      if (next >= 0x80 && next <= 0xBF && LATIN1[(next - 0x80) % 32] != '?') out += LATIN1[(next - 0x80) % 32];
    }
  }
  return out;
}

// True when at most limit edits (a letter changed, added, dropped, or two
// swapped) turn a into b.
bool within_edits(const std::string& a, std::string_view b, size_t limit) {
  // Each edit changes the length by one at most; most words are told by
  // that alone.
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return false;
  // Three rows of the table at a time, on the stack: b is a name of a
  // month or a half of day, a word of the heading may be of any length.
  constexpr size_t NAME_MAX = 15;
  if (b.size() > NAME_MAX) return std::max(a.size(), b.size()) <= limit;
  size_t rows[3][NAME_MAX + 1];
  size_t *before = rows[0], *last = rows[1], *row = rows[2];
  size_t last_least = 0;  // the least of the row before
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    size_t least = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
      least = std::min(least, row[j]);
    }
    // A row comes from the two before it, and never falls below them.
    if (least > limit && last_least > limit) return false;
    last_least = least;
    size_t* spent = before;
    before = last, last = row, row = spent;
  }
  return last[b.size()] <= limit;
}

// True when a word reads like a month's name cut short or misspelt
// ("Sept", "Mar.", "Marhc", "Febuary"): the start of a name, at least three
// letters of it, or with the same first letter within two edits of a long
// name (seven letters or more) and one of March, April and August. The
// short names take no edits, since too many words lie one letter from
// May, June and July; their forms in other languages are in the table
// below.
bool like_a_month(const std::string& word) {
  std::string letters = folded_letters(word);
  if (letters.size() < 3) return false;
  static const std::vector<std::string> names = [] {  // folded once
    std::vector<std::string> folded;
    for (int month = 1; month <= READING_MONTHS; ++month) folded.push_back(folded_letters(month_name((int16_t)month)));
    return folded;
  }();
  for (const std::string& name : names) {
    if (letters[0] != name[0]) continue;  // before the start is compared: most words go here
    if (name.compare(0, letters.size(), letters) == 0) return true;
    size_t allowed = name.size() >= 7 ? 2 : name.size() >= 5 ? 1 : 0;
    if (within_edits(letters, name, allowed)) return true;
  }
  return false;
}

// The names of months and halves of day in the other languages authors
// write in, in lower case, as a heading might give them by mistake.
const char* const FOREIGN_MONTHS[] = {
    "januar", "februar", "jänner", "märz", "mär", "mrz", "mai", "juni", "juli", "okt", "oktober", "dez",
    "dezember",  // German
    "janvier", "février", "mars", "avril", "juin", "juillet", "août", "septembre", "octobre", "novembre",
    "décembre",                                                                                        // French
    "enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
    "noviembre", "diciembre",                                                                          // Spanish
    "gennaio", "febbraio", "aprile", "maggio", "giugno", "luglio", "settembre", "ottobre", "dicembre",  // Italian
    "leden", "ledna", "únor", "února", "březen", "března", "duben", "dubna", "květen", "května", "červen",
    "června", "červenec", "července", "srpen", "srpna", "září", "říjen", "října", "listopad", "listopadu",
    "prosinec", "prosince",  // Czech
    "январь", "января", "февраль", "февраля", "март", "марта", "апрель", "апреля", "май", "мая", "июнь",
    "июня", "июль", "июля", "август", "августа", "сентябрь", "сентября", "октябрь", "октября", "ноябрь",
    "ноября", "декабрь", "декабря",  // Russian
    "януари", "февруари", "април", "юни", "юли", "септември", "октомври", "ноември", "декември",  // Bulgarian
};
const char* const FOREIGN_HALVES[] = {
    "morgen", "morgens", "abend", "abends", "matin", "soir", "mañana", "tarde", "noche", "mattina", "sera",
    "ráno", "večer", "утро", "утром", "вечер", "вечером", "сутрин", "сутринта", "вечерта",
};

// Lower case of ASCII, Latin-1 and Cyrillic letters, enough to match the
// names above however a heading capitalises them.
std::string lower_case(const std::string& word) {
  std::string out = word;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = (unsigned char)out[i];
    if (c >= 'A' && c <= 'Z') {
      out[i] = (char)(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size() && (unsigned char)out[i + 1] >= 0x80 && (unsigned char)out[i + 1] <= 0x9E &&
               (unsigned char)out[i + 1] != 0x97) {
      out[i + 1] = (char)(out[i + 1] + 0x20);  // U+00C0-00DE
    } else if (c == 0xD0 && i + 1 < out.size()) {
      unsigned char next = (unsigned char)out[i + 1];
      if (next >= 0x90 && next <= 0x9F) out[i + 1] = (char)(next + 0x20);                          // А-П
      else if (next >= 0xA0 && next <= 0xAF) out[i] = (char)0xD1, out[i + 1] = (char)(next - 0x20);  // Р-Я
    }
  }
  return out;
}

// The names of a table as a set, made once: a word is looked up by its
// hash rather than compared with each name.
using NameSet = std::unordered_set<std::string_view>;

// True when a word in lower case (as lower_case makes it) is one of names.
bool among(const std::string& lower, const NameSet& names) { return names.count(lower) > 0; }

const NameSet& foreign_months() {
  static const NameSet names(std::begin(FOREIGN_MONTHS), std::end(FOREIGN_MONTHS));
  return names;
}

const NameSet& foreign_halves() {
  static const NameSet names(std::begin(FOREIGN_HALVES), std::end(FOREIGN_HALVES));
  return names;
}

// True when a word reads like a half of day: "Morning", "evenign", "Abend".
bool like_a_half(const std::string& word, const std::string& lower) {
  if (among(lower, foreign_halves())) return true;
  std::string letters = folded_letters(word);
  return letters.size() >= 5 && (within_edits(letters, "morning", 2) || within_edits(letters, "evening", 2));
}

// Says what is wrong when a heading's number is followed by what reads
// like the rest of a date ("16 Marhc, Morning", "16.03.", "1st January",
// "16 Evening"); empty when it is a topic's number. A dash or colon after
// the number means a numbered topic whatever follows.
std::string date_like_number(const std::string& name, size_t digits) {
  std::string number = name.substr(0, digits);
  std::string rest = name.substr(digits);
  if (rest.empty()) return std::string();
  // The advice for a topic's number, made only for a message.
  auto numbered = [&] {
    std::string title = rest[0] == '.' || rest[0] == '/' ? rest : title_after(rest[0] == ',' ? rest.substr(1) : rest);
    return "write " + quoted("# " + number + " - " + title) + " for a topic numbered " + number;
  };
  std::string start;  // the first three bytes after the number, in lower case
  for (size_t i = 0; i < rest.size() && i < 3; ++i) start += (char)std::tolower((unsigned char)rest[i]);
  for (const char* suffix : {"st", "nd", "rd", "th"})
    if (start.compare(0, 2, suffix) == 0 && (start.size() == 2 || !std::isalpha((unsigned char)start[2])))
      return quoted(name) + ": " + quoted(number + rest.substr(0, 2)) + " is no day: write the day as a number (" +
             quoted(number + " January") + ")";
  // 年 月 日: a date as Chinese and Japanese write it.
  bool cjk = rest.compare(0, 3, "\u5e74") == 0 || rest.compare(0, 3, "\u6708") == 0 || rest.compare(0, 3, "\u65e5") == 0;
  if (cjk)
    return quoted(name) + ": " + quoted(number + rest.substr(0, 3)) + " starts no date: a date is written " +
           quoted("16 March") + " or " + quoted("03-16") + "; " + numbered();
  if (rest[0] == '.' || rest[0] == '/')
    return quoted(name) + ": " + quoted(number + rest.substr(0, 1)) + " starts no date: a date is written " +
           quoted("16 March") + " or " + quoted("03-16") + "; " + numbered();
  std::string after = trim(rest);
  if (after != rest && after.empty()) return std::string();
  if (rest[0] != ' ' && rest[0] != '\t' && rest[0] != ',') return std::string();  // "150-Gardens"
  if (title_after(rest) != after && after[0] != ',') return std::string();     // "150 - ...", "150: ..."
  Words words{rest};
  std::string word = words.next();
  // "16 of March": the little word before a month.
  std::string lower = lower_case(word);
  for (const char* little : {"of", "de", "del", "du", "im", "am", "le"})
    if (lower == little) {
      Words ahead = words;
      std::string next = ahead.next();
      if (month_of_name(next.c_str()) != 0)
        return quoted(name) + ": a reading's name is written without " + quoted(word) + " (" +
               quoted(number + " " + next) + "); " + numbered();
      if (like_a_month(next) || among(lower_case(next), foreign_months())) word = next;
      lower = lower_case(word);
    }
  // The word's letters up to a mark: "Mar." is read as "Mar".
  size_t mark = 0;
  while (mark < word.size() && (std::isalpha((unsigned char)word[mark]) || (unsigned char)word[mark] >= 0x80)) ++mark;
  std::string shown = word;
  word = word.substr(0, mark);
  lower = lower_case(word);
  if (among(lower, foreign_months()))
    return quoted(name) + ": " + quoted(shown) + " is no month here: months are named in English (" +
           quoted(number + " March, Morning") + "); " + numbered();
  if (like_a_month(word))
    return quoted(name) + ": " + quoted(shown) + " is no month; " + numbered();
  if (like_a_half(word, lower))
    return quoted(name) + ": a reading's name needs its month (" + quoted(number + " March, " + word) + "); " +
           numbered();
  return std::string();
}

}  // namespace

bool SourceLines::next(SourceLine& line) {
  while (at < end) {
    const char* stop = (const char*)std::memchr(at, '\n', (size_t)(end - at));
    if (!stop) stop = end;
    line.text = std::string_view(at, (size_t)(stop - at));
    at = stop + (stop < end);
    line.line = ++number;
    if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    // As parse_source reads them: no heading comes inside a comment.
    if (comment || holds_at(line.text, 0, COMMENT_OPEN)) {
      comment = line.text.find("-->") == std::string::npos;
      continue;
    }
    return true;
  }
  return false;
}

const std::string& reading_name(const ReadingDate& date) {
  static std::string names[READING_MONTHS][31][2];  // by month, day and half, each filled when first asked
  static std::string other;                         // no day of the year: made each time
  if (date.month < 1 || date.month > READING_MONTHS || date.day < 1 || date.day > 31 || date.evening < 0 ||
      date.evening > 1)
    return other = reading_name(date.month, date.day, date.evening);
  std::string& name = names[date.month - 1][date.day - 1][date.evening];
  if (name.empty()) name = reading_name(date.month, date.day, date.evening);
  return name;
}

const std::vector<YearDay>& year_days() {
  static const std::vector<YearDay> days = [] {
    std::vector<YearDay> made;
    for (int month = 1; month <= READING_MONTHS; ++month)
      for (int evening = 0; evening <= 1; ++evening)
        for (int day = 1; day <= days_in_month[month - 1]; ++day) {
          ReadingDate date{month, day, evening};
          made.push_back(YearDay{topic_for_date((int16_t)month, (int16_t)day, (int16_t)evening), date, &reading_name(date)});
        }
    return made;
  }();
  return days;
}

bool reading_of_number(TopicNumber number, ReadingDate& date) {
  // Looked up among the days rather than worked out month by month: an
  // index asks it of every topic.
  const std::vector<YearDay>& days = year_days();
  auto day = std::lower_bound(days.begin(), days.end(), number,
                              [](const YearDay& day, TopicNumber number) { return day.number < number; });
  if (day == days.end() || day->number != number) return false;
  date = day->date;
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
  std::string name = trim(std::string_view(text).substr(0, after[read.words - 1]));
  if (result == DATE_NAME_NOT_A_DATE) {
    if (error) *error = quoted(name) + " is not a date";
    return 0;
  }
  if (read.year >= 0) {
    if (error) *error = quoted(name) + " has a year: a reading's name has none";
    return 0;
  }
  int evening = half_of_name(pointers[read.words]);
  size_t end = after[read.words];
  if (evening < 0) {
    // "Evening: Title", "Evening-Title": a separator straight after the
    // half of day.
    const std::string& half = word[read.words];
    size_t letters = half.find_first_of(":-\xE2");
    if (letters != std::string::npos && letters > 0 && title_after(half.substr(letters)) != half.substr(letters)) {
      evening = half_of_name(half.substr(0, letters).c_str());
      end = after[read.words] - half.size() + letters;
    }
  }
  if (evening < 0) {
    if (error) *error = quoted(name) + " names no half of day: add Morning or Evening";
    return 0;
  }
  date = ReadingDate{read.month, read.day, evening};
  return end;
}

void parse_source(const std::string& file, const std::string& text, std::vector<SourceTopic>& topics,
                  Diagnostics& diag) {
  size_t at = 0;
  int number = 0;
  bool comment = false;
  bool warned_preamble = false;
  const size_t first_topic = topics.size();
  // Room for every topic at once: a source of many small topics takes no
  // more for its list than the list holds.
  size_t headings = text.compare(0, 1, "#") == 0;
  for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 2)) ++headings;
  topics.reserve(topics.size() + headings);
  auto known_file = std::find(diag.files.begin(), diag.files.end(), file);
  const uint32_t file_index = (uint32_t)(known_file - diag.files.begin());
  if (known_file == diag.files.end()) diag.files.push_back(file);
  int lookalike = 0;  // the first line that would be a heading with a blank after its #
  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    diag_error(diag, file, 1, "is UTF-16: save the source as UTF-8");
    return;
  }
  if (size_t nul = text.find('\0'); nul != std::string::npos) {
    diag_error(diag, file, 1 + (int)std::count(text.begin(), text.begin() + (long)nul, '\n'),
               "holds a NUL byte: it is no text file");
    return;
  }
  // A byte order mark at the start is no text.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  // The body of the topic being read ends where the next heading starts.
  auto end_body = [&](size_t heading_at) {
    SourceTopic& last = topics.back();
    last.body_size = (size_t)(text.data() + heading_at - last.body);
  };
  std::string line;  // one room for every line
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t line_at = at;
    line.assign(text, at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    // <!-- comments --> on lines of their own are left out.
    if (comment || holds_at(line, 0, COMMENT_OPEN)) {
      comment = line.find("-->") == std::string::npos;
      continue;
    }
    size_t hashes = line.find_first_not_of('#');
    bool heading = !line.empty() && line[0] == '#' && hashes != std::string::npos && line[hashes] == ' ';
    if (!heading) {
      if (topics.size() == first_topic) {
        if (!lookalike && line.size() > 1 && line[0] == '#' && hashes != std::string::npos && line[hashes] != '\t')
          lookalike = number;
        bool text_line = line.find_first_not_of(" \t") != std::string::npos;
        if (text_line && !warned_preamble)
          diag_warning(diag, file, number, "text before the first heading belongs to no topic and is left out");
        warned_preamble = warned_preamble || text_line;
        continue;
      }
      // "#16 March, Morning" or "#150 Gardens" in a body meant a heading.
      if (line.size() > 1 && line[0] == '#' && hashes != std::string::npos && std::isdigit((unsigned char)line[hashes]))
        diag_warning(diag, file, number,
                     quoted(line) + " is no heading, so it stays text of the topic before: a heading has a blank "
                                    "after its # (write \\# for text)");
      continue;
    }
    if (topics.size() > first_topic) end_body(line_at);
    std::string name = trim(std::string_view(line).substr(hashes));
    SourceTopic topic{0, false, ReadingDate{0, 0, 0}, std::string(), file_index, number,
                      text.data() + std::min(at, text.size()), 0};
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
        } else if (std::string wrong = date_like_number(name, digits == std::string::npos ? name.size() : digits);
                   !wrong.empty()) {
          diag_error(diag, file, number, wrong);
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
    topics.push_back(std::move(topic));
  }
  if (comment) diag_error(diag, file, number, "a comment (<!--) is not closed (-->)");
  if (topics.size() > first_topic) end_body(text.size());
  if (topics.size() == first_topic) {
    if (lookalike)
      diag_error(diag, file, lookalike, "holds no topic: a heading has a blank after its # (\"# 16 March, Morning\")");
    else
      diag_error(diag, file, 0,
                 "holds no topic: a topic starts with a heading line, \"# 16 March, Morning\" or \"# 150 Title\"");
  }
}
