// Topic bodies from their sources: paragraphs wrapped to the page, kept
// lines, list items with a hanging indent, highlights, references by date
// or number, redirections; and the topics the sources leave to the tool:
// the index topic 0 and the days without a reading.
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "tool_common.h"
#include "core/core.h"
#include "make.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "topic/topic.h"

namespace {

constexpr char TOGGLE[] = "\\\\";       // the highlight markup of a topic file
constexpr char REDIRECT[] = "=>";
constexpr char REDIRECT_LINE[] = " next ";
constexpr int TAB_STOP = 8;
// Cells of an 80-column page from its second column, the blank included.
constexpr int PAGE_CELLS = 80 - PAGE_COLUMN;
constexpr char ESCAPABLE[] = "#-*=0123456789";  // after a backslash at the start of a line
constexpr char INDEX_TITLE[] = "Index";
constexpr char TITLE_SEPARATOR[] = "  -  ";  // between a highlighted name and its title
constexpr char GLUE = '\x01';  // a blank that holds two words together while they wrap
// The bytes of a page line without its newline: the reader takes a line in
// reads of TOPIC_READ_MAX bytes, the newline among them.
constexpr int LINE_BYTES_MAX = TOPIC_READ_MAX - 1;
// Bytes of a paragraph gathered before its lines are wrapped, all but the
// last, which waits for the words after it.
constexpr size_t WRAP_CHUNK = 16384;
// A body up to this size gives back the room it did not take.
constexpr size_t SHRINK_MAX = 1 << 16;

// A topic the sources name, by number: the first source of that number.
using Known = std::pair<TopicNumber, const SourceTopic*>;

bool known_before(const Known& entry, TopicNumber number) { return entry.first < number; }

struct Context {
  const std::vector<Known>& known;
  Diagnostics& diag;
  CharacterLog log;
  std::string_view line_text;  // the source line being read, for columns
  std::string text;            // inline_text's, one room for every line
};

// The column, in characters from 1, of position at of raw in the source
// line it was taken from.
int column_of(const Context& context, std::string_view raw, size_t at) {
  size_t base = 0;
  std::string_view line = context.line_text;
  bool within = line.data() && line.find(raw) != std::string_view::npos;
  if (within) base = line.find(raw);
  std::string_view text = within ? line : raw;
  int column = 1;
  for (size_t i = 0; i < base + at && i < text.size(); ++i)
    if (((unsigned char)text[i] & 0xC0) != 0x80) ++column;
  return column;
}

int toggles(std::string_view text) { return (int)highlight_switches(text); }

std::string trim(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// True when the sources hold a topic of that number.
bool knows(const Context& context, TopicNumber number) {
  auto at = std::lower_bound(context.known.begin(), context.known.end(), number, known_before);
  return at != context.known.end() && at->first == number;
}

// Returns the number a reference names, or reports why it names none.
bool resolve_reference(const std::string& inside, const std::string& file, int line, Context& context,
                       TopicNumber& number, bool redirection = false) {
  std::string name = trim(inside);
  std::string label = redirection ? "=> " + name : "[[" + name + "]]";
  if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 5) {
    number = (TopicNumber)std::stoul(name);
    if (knows(context, number) || number == 0) return true;
    diag_error(context.diag, file, line, label + ": there is no topic " + name);
    return false;
  }
  ReadingDate date;
  std::string error;
  size_t taken = parse_reading_name(name, date, &error);
  if (taken == 0 || !trim(name.substr(taken)).empty()) {
    if (error.empty()) error = "\"" + name + "\" is no date and no topic number";
    diag_error(context.diag, file, line, label + ": " + error);
    return false;
  }
  number = topic_for_date((int16_t)date.month, (int16_t)date.day, (int16_t)date.evening);
  if (knows(context, number)) return true;
  diag_error(context.diag, file, line, label + ": the sources hold no reading for " + reading_name(date));
  return false;
}

// Turns a source text into topic text: **highlights**, [[references]],
// the escapes \* and \[, and the characters code page 437 can show.
// The text is made in the context's room and stands there until the next
// call: a line costs no heap block of its own.
const std::string& inline_text(std::string_view raw, const std::string& file, int line, Context& context) {
  std::string& out = context.text;
  out.clear();
  // The page takes two backslashes in a row for the highlight switch, and
  // a backslash beside a switch stands after it: so a run of backslashes
  // and switches shows at most one backslash, and no page holds two side
  // by side.
  int run_backslashes = 0;
  size_t run_start = 0;  // the run's first backslash
  out.reserve(raw.size());
  auto pair_at = [&](size_t i, char c) { return i + 1 < raw.size() && raw[i] == c && raw[i + 1] == c; };
  for (size_t i = 0; i < raw.size();) {
    // Text without markup is taken in one piece.
    size_t plain_end = i + find_any(raw.substr(i), "\\*[");
    if (plain_end > i) {
      out.append(raw.data() + i, plain_end - i);
      i = plain_end;
      run_backslashes = 0;
      continue;
    }
    if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == '*' || raw[i + 1] == '[')) {
      out += raw[i + 1];
      i += 2;
      run_backslashes = 0;
    } else if (pair_at(i, '*')) {
      out += TOGGLE;
      i += 2;
    } else if (raw[i] == '\\') {
      if (run_backslashes == 0) run_start = i;
      if (++run_backslashes == 2) {
        diag_error(context.diag, file, line,
                   "two backslashes side by side cannot be shown: the page takes them for its highlight switch; "
                   "write them apart (\"\\ \\\") or write **text** for a highlight",
                   column_of(context, raw, run_start));
        out.clear();
        return out;
      }
      out += raw[i++];
    } else if (pair_at(i, '[')) {
      size_t close = raw.find("]]", i + 2);
      if (close == std::string::npos) {
        diag_error(context.diag, file, line, "[[ is not closed by ]] on its line");
        out.clear();
        return out;
      }
      TopicNumber number = 0;
      if (resolve_reference(std::string(raw.substr(i + 2, close - i - 2)), file, line, context, number))
        out += std::to_string(number);
      i = close + 2;
    } else {
      out += raw[i++];
      run_backslashes = 0;
    }
  }
  out = convert_text(std::move(out), file, line, context.diag, context.log);  // plain text keeps its room
  return out;
}

// Expands tabs to stops of eight columns.
std::string expand_tabs(std::string_view text) {
  std::string out;
  int column = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') {
      do out += ' ';
      while (++column % TAB_STOP != 0);
      continue;
    }
    out += text[i];
    if (((unsigned char)text[i] & 0xC0) != 0x80) ++column;
  }
  return out;
}

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Greedy filling of lines of at most width cells, from words joined by
// single blanks. A highlighted span is kept on one line when it fits one;
// a longer one is broken, closed at the end of its line and opened again
// on the next, since every line starts in the normal colour. The words are
// taken in place, so a paragraph of any size costs little beyond its lines.
std::vector<std::string> wrap_joined(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string current;
  int cells = 0;
  auto place = [&](const std::string& piece, int piece_cells, bool highlighted) {
    if (current.empty()) {
      current = piece, cells = piece_cells;
    } else if (cells + 1 + piece_cells <= width) {
      current += " " + piece, cells += 1 + piece_cells;
    } else {
      lines.push_back(current + (highlighted ? TOGGLE : ""));
      current = (highlighted ? TOGGLE : "") + piece, cells = piece_cells;
    }
  };
  auto word_end = [&](size_t at) {
    size_t end = text.find(' ', at);
    return end == std::string::npos ? text.size() : end;
  };
  for (size_t at = 0; at < text.size();) {
    size_t end = word_end(at);
    if (end == at) {
      ++at;
      continue;
    }
    // A word that opens a highlight takes the words up to the one that
    // closes it.
    size_t unit_end = end;
    bool several = false;
    if (toggles(text.substr(at, end - at)) % 2)
      while (unit_end < text.size()) {
        size_t next = word_end(unit_end + 1);
        if (next == unit_end + 1) break;
        several = true;
        bool closes = toggles(text.substr(unit_end + 1, next - unit_end - 1)) % 2;
        unit_end = next;
        if (closes) break;
      }
    std::string unit = text.substr(at, unit_end - at);
    int unit_cells = text_cells(unit);
    if (unit_cells <= width || !several) {
      place(unit, unit_cells, false);
    } else {
      bool highlighted = false;
      for (size_t word = at; word < unit_end;) {
        size_t stop = word_end(word);
        std::string piece = text.substr(word, stop - word);
        place(piece, text_cells(piece), highlighted);
        if (toggles(piece) % 2) highlighted = !highlighted;
        word = stop + 1;
      }
    }
    at = unit_end + 1;
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::vector<std::string> wrap_words(const std::vector<std::string>& words, int width) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return wrap_joined(joined, width);
}

// Returns the bytes of the character at text[at] and the combining marks
// after it (a byte that starts no character counts as one).
size_t cluster_length(const std::string& text, size_t at) {
  const auto* bytes = (const unsigned char*)text.data();
  uint32_t code_point = 0;
  auto step = [&](size_t i) -> size_t {
    if (i >= text.size()) return 0;
    code_point = bytes[i];
    if (code_point < 0x80) return 1;
    int length = utf8_sequence(bytes + i, (int)(text.size() - i), &code_point);
    return length > 0 ? (size_t)length : 1;
  };
  size_t end = at + step(at);
  for (size_t next; (next = step(end)) > 1 && unicode_class(code_point) == UNICODE_COMBINING;) end += next;
  return end - at;
}

// Returns the cells of UTF-8 text by the program's table; ASCII, the
// common case, a cell a byte without asking it.
int cells_of(const char* text, size_t length) {
  size_t ascii = ascii_prefix(text, length);
  return (int)ascii + (ascii < length ? unicode_text_cells(text + ascii, (int)(length - ascii)) : 0);
}

// Room for the work of one wrap, kept from one paragraph to the next, so
// that a paragraph takes no heap blocks of its own but for its lines.
struct WrapRoom {
  std::string shown;
  std::vector<size_t> toggles_at, glued, all, ends;
  std::string line;   // the line made last, handed on when the next is made
  bool busy = false;  // a wrap is using it: one called from its lines takes room of its own
};
WrapRoom wrap_room;
// Room beyond this, grown by a large paragraph, is given back after it.
constexpr size_t WRAP_ROOM_KEPT = 1 << 16;

// Empties the room for the next wrap, giving back what a large one grew.
template <typename Room>
void clear_room(Room& room) {
  if (room.capacity() > WRAP_ROOM_KEPT) Room().swap(room);
  room.clear();
}

}  // namespace

void line_breaks(const std::string& text, std::vector<size_t>& out) {
  clear_room(out);
  out.reserve(text.size() / 4 + 2);  // about a word's length apart: room taken once
  // Made once: making one costs more than wrapping a paragraph.
  static std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  if (!breaks) {
    for (size_t at = 1; at < text.size(); ++at)
      if (text[at - 1] == ' ' && text[at] != ' ') out.push_back(at);
    out.push_back(text.size());
    return;
  }
  // ASCII, the common case, is read by ICU where it stands: its offsets
  // are the bytes', with no text made in UTF-16 and none to map back.
  if (ascii_prefix(text.data(), text.size()) == text.size()) {
    UText ascii = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&ascii, text.data(), (int64_t)text.size(), &status);
    breaks->setText(&ascii, status);
    utext_close(&ascii);  // the iterator holds its own view of the text
    if (U_SUCCESS(status)) {
      for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) out.push_back((size_t)at);
      if (out.empty() || out.back() != text.size()) out.push_back(text.size());
      return;
    }
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
  breaks->setText(wide);
  // UTF-16 offsets come in order, so one walk over both texts maps them.
  int32_t unit = 0;
  size_t byte = 0;
  for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
    while (unit < at && byte < text.size()) {
      UChar32 c = wide.char32At(unit);
      unit += U16_LENGTH(c);
      byte += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    out.push_back(std::min(byte, text.size()));
  }
  if (out.empty() || out.back() != text.size()) out.push_back(text.size());
}

namespace {

// Greedy filling of lines of at most width cells and room bytes at the
// line-break opportunities of Unicode's rules, so that Chinese and
// Japanese break between characters, Thai between words, and no line
// starts with a closing mark. The highlight switches are taken out while
// the text wraps; a highlighted span that fits a line is kept on one, and
// each line closes the highlight it ends in and opens the one it starts
// in. A piece wider than the line stands alone, cut at a character only
// where it would pass room. With rest, the last line is not made: rest
// receives its text, to be wrapped with what follows.
// Each line is handed to sink as it is made, in room kept for it.
using LineSink = void (*)(std::string_view line, void* context);
void wrap_breaks_into(const std::string& text, int width, int room, int* cuts, std::string* rest, LineSink sink,
                      void* sink_context) {
  const bool nested = wrap_room.busy;
  WrapRoom own;
  WrapRoom& work = nested ? own : wrap_room;
  wrap_room.busy = true;
  std::string& shown = work.shown;
  std::vector<size_t>& toggles_at = work.toggles_at;  // each switch, by the offset in shown it stands before
  std::vector<size_t>& glued = work.glued;  // offsets in shown after a blank that must not end a line
  clear_room(shown), clear_room(toggles_at), clear_room(glued), clear_room(work.line);
  shown.reserve(text.size());
  static constexpr char MARKS[] = {'\\', GLUE, '\0'};
  for (size_t i = 0; i < text.size();) {
    // The text up to the next switch or glued blank in one piece.
    size_t mark = std::min(text.find_first_of(MARKS, i), text.size());
    shown.append(text, i, mark - i);
    if ((i = mark) == text.size()) break;
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      toggles_at.push_back(shown.size());
      i += 2;
    } else if (text[i] == GLUE) {
      shown += ' ';
      glued.push_back(shown.size());
      ++i;
    } else {
      shown += text[i++];
    }
  }
  auto before = [&](size_t at) {  // switches before offset at
    return (size_t)(std::lower_bound(toggles_at.begin(), toggles_at.end(), at) - toggles_at.begin());
  };
  auto up_to = [&](size_t at) {  // switches at or before offset at
    return (size_t)(std::upper_bound(toggles_at.begin(), toggles_at.end(), at) - toggles_at.begin());
  };
  // The line of shown[a, b) as the page holds it, and its bytes.
  auto line_bytes = [&](size_t a, size_t b) {
    size_t bytes = b - a + 2 * (before(b) - up_to(a));
    if (up_to(a) % 2) bytes += 2;
    if (before(b) % 2) bytes += 2;
    return bytes;
  };
  auto line_of = [&](size_t a, size_t b) -> const std::string& {
    std::string& line = work.line;
    line.clear();
    line.reserve(line_bytes(a, b));  // its size, known: taken once, not grown by the byte
    size_t next = up_to(a), i = a;
    if (next % 2) line += TOGGLE;
    // The text between the switches inside the line in pieces.
    for (; next < toggles_at.size() && toggles_at[next] < b; ++next) {
      line.append(shown, i, toggles_at[next] - i);
      line += TOGGLE;
      i = toggles_at[next];
    }
    line.append(shown, i, b - i);
    if (before(b) % 2) line += TOGGLE;
    return line;
  };
  auto content_end = [&](size_t a, size_t e) {
    while (e > a && shown[e - 1] == ' ') --e;
    return e;
  };

  // The opportunities a line may end at: none after a glued blank, none
  // inside a highlighted span that fits one line.
  std::vector<size_t>& all = work.all;
  std::vector<size_t>& ends = work.ends;
  line_breaks(shown, all);
  std::vector<std::pair<size_t, size_t>> kept;
  for (size_t k = 0; k + 1 < toggles_at.size(); k += 2) {
    size_t open = toggles_at[k], close = toggles_at[k + 1];
    if (cells_of(shown.data() + open, close - open) <= width && close - open + 4 <= (size_t)room)
      kept.emplace_back(open, close);
  }
  if (kept.empty() && glued.empty()) {
    ends.swap(all);  // every opportunity is one
  } else {
    clear_room(ends);
    ends.reserve(all.size());
    size_t span = 0;
    for (size_t at : all) {
      while (span < kept.size() && kept[span].second <= at) ++span;
      if (span < kept.size() && kept[span].first < at && at < kept[span].second) continue;
      if (std::binary_search(glued.begin(), glued.end(), at) && at < shown.size()) continue;
      ends.push_back(at);
    }
  }

  // A line is handed on when the next is made: with rest, the last is not.
  bool made = false;
  auto make_line = [&](size_t a, size_t b) {
    if (made) sink(work.line, sink_context);
    line_of(a, b);
    made = true;
  };
  size_t start = 0, k = 0, last_start = 0;
  auto skip_blanks = [&]() {
    while (start < shown.size() && shown[start] == ' ') ++start;
    while (k < ends.size() && ends[k] <= start) ++k;
  };
  skip_blanks();
  while (start < shown.size() && k < ends.size()) {
    size_t best = ends.size(), scanned = start;
    int cells = 0;
    for (size_t at = k; at < ends.size(); ++at) {
      cells += cells_of(shown.data() + scanned, ends[at] - scanned);
      scanned = ends[at];
      size_t end = content_end(start, ends[at]);
      int content_cells = cells - (int)(ends[at] - end);
      if (content_cells > width || line_bytes(start, end) > (size_t)room) break;
      best = at;
    }
    if (best == ends.size()) {
      size_t end = content_end(start, ends[k]);
      if (line_bytes(start, end) <= (size_t)room) {
        best = k;  // wider than the line, but the reader takes it whole
      } else {
        size_t cut = start + cluster_length(shown, start);
        for (size_t next; cut < end && line_bytes(start, (next = cut + cluster_length(shown, cut))) <= (size_t)room;)
          cut = next;
        last_start = start;
        make_line(start, cut);
        if (cuts) ++*cuts;
        start = cut;
        skip_blanks();
        continue;
      }
    }
    last_start = start;
    make_line(start, content_end(start, ends[best]));
    start = ends[best];
    skip_blanks();
  }
  if (made && !rest) sink(work.line, sink_context);
  if (rest && made) {
    // The last line's text as it came, its switches where they stood.
    rest->clear();
    if (up_to(last_start) % 2) *rest += TOGGLE;
    size_t next = up_to(last_start);
    for (size_t i = last_start; i <= shown.size(); ++i) {
      for (; next < toggles_at.size() && toggles_at[next] == i; ++next) *rest += TOGGLE;
      if (i < shown.size()) *rest += shown[i];
    }
  }
  if (!nested) wrap_room.busy = false;
}

// The same, the lines in a vector.
std::vector<std::string> wrap_breaks(const std::string& text, int width, int room) {
  std::vector<std::string> lines;
  lines.reserve(text.size() / (size_t)std::max(1, std::min(width, room)) + 1);  // about as many as it makes: no growing
  wrap_breaks_into(text, width, room, nullptr, nullptr,
                   [](std::string_view line, void* lines) { static_cast<std::vector<std::string>*>(lines)->emplace_back(line); },
                   &lines);
  return lines;
}

// The same filling as wrap_joined, a word at a time, each full line handed
// on as it is made, so that a paragraph of any length
// takes no more than its lines. A highlighted span is kept on one line
// when it fits one; a longer one is broken, closed at the end of its line
// and opened again on the next, since every line starts in the normal
// colour.
struct Wrapper {
  int width;
  void (*emit)(std::string_view line, void* context);
  void* context;
  std::string current;
  int cells = 0;
  // The highlighted span being gathered: its words joined by blanks.
  std::string unit;
  int unit_words = 0;
  bool inside = false;

  void place(std::string_view piece, int piece_cells, bool highlighted) {
    if (current.empty()) {
      current = piece, cells = piece_cells;
    } else if (cells + 1 + piece_cells <= width) {
      current += ' ';
      current += piece;
      cells += 1 + piece_cells;
    } else {
      if (highlighted) current += TOGGLE;
      emit(current, context);
      current.assign(highlighted ? TOGGLE : "");
      current += piece;
      cells = piece_cells;
    }
  }

  void place_unit() {
    int unit_cells = text_cells(unit);
    if (unit_cells <= width || unit_words == 1) {
      place(unit, unit_cells, false);
    } else {
      bool highlighted = false;
      for (const std::string& piece : split_words(unit)) {
        place(piece, text_cells(piece), highlighted);
        if (toggles(piece) % 2) highlighted = !highlighted;
      }
    }
    unit.clear();
    unit_words = 0;
  }

  // Places a word; without may_toggle it is known to hold no switch.
  void word(std::string_view piece, bool may_toggle = true) {
    bool toggling = may_toggle && toggles(piece) % 2 != 0;
    if (!inside && !toggling) {
      place(piece, text_cells(piece), false);
      return;
    }
    if (!unit.empty()) unit += ' ';
    unit += piece;
    ++unit_words;
    if (inside && toggling) place_unit();
    if (toggling) inside = !inside;
  }

  // Places what is left and hands on the last line.
  void finish() {
    if (unit_words > 0) place_unit();
    inside = false;
    if (!current.empty()) emit(current, context);
    current.clear();
    cells = 0;
  }
};

// Returns the length of a list item's marker ("- ", "* ", "12. ") at the
// start of text, or 0.
size_t list_marker(std::string_view text) {
  if (holds_at(text, 0, "- ") || holds_at(text, 0, "* ")) return 2;
  size_t digits = text.find_first_not_of("0123456789");
  if (digits > 0 && digits != std::string::npos && digits <= 3 && holds_at(text, digits, ". "))
    return digits + 2;
  return 0;
}

// True when the text's last (first) character takes two cells.
bool wide_at_end(const std::string& text) {
  if (text.empty()) return false;
  size_t at = text.size() - 1;
  while (at > 0 && ((unsigned char)text[at] & 0xC0) == 0x80) --at;
  uint32_t code_point;
  return utf8_sequence((const unsigned char*)text.data() + at, (int)(text.size() - at), &code_point) > 1 &&
         unicode_cells(code_point) == 2;
}
bool wide_at_start(const std::string& text) {
  uint32_t code_point;
  return !text.empty() && utf8_sequence((const unsigned char*)text.data(), (int)text.size(), &code_point) > 1 &&
         unicode_cells(code_point) == 2;
}

// The body being built: paragraphs and list items gather words until
// something ends them; their lines are made as the words come.
struct Body {
  std::string lines;  // each with its newline
  std::string marker;  // of the list item being gathered; empty for a paragraph
  int first_line = 0;  // source line of the words' start
  bool blank = false;  // an empty line came since the last text
  bool gap = false;    // an empty line came since the list item began
  const std::string* file;
  int width;
  Context* context;
  Wrapper wrapper{0, nullptr, nullptr, {}, 0, {}, 0, false};
  bool gathering = false;  // words have come since the last flush
  bool lined = false;      // the gathered words have made a line
  int toggle_parity = 0;   // of the gathered words
  bool cp437 = false;      // wrapped at blanks, as code page 437 pages always were
  std::string words;       // without cp437: gathered, joined by single blanks, wrapped at the end
  int cuts = 0;            // words cut over lines, of the gathered words
  std::string page;        // the wrapped line being made into a page line

  // Adds a page line from the source line at, which is told when the line
  // is wider than the page shows.
  void text_line(const std::string& line, int at) {
    if (blank && !lines.empty()) add_line(lines, " ");
    blank = false;
    page_line(line, at);
  }

  void page_line(const std::string& line, int at) {
    // The reader takes a line in reads of TOPIC_READ_MAX bytes with its
    // newline; the rest of a longer one would come back as a line of its
    // own and could pass for another topic's header.
    if (line.size() > (size_t)LINE_BYTES_MAX && !cp437) {
      // Cut at the last opportunity to break that leaves a full read, or
      // at a character; the rest goes on a line of its own.
      // Each piece keeps the line's indent.
      size_t indent = std::min(line.find_first_not_of(' '), (size_t)LINE_BYTES_MAX / 2);
      std::vector<std::string> pieces = wrap_breaks(line.substr(indent), 1 << 20, LINE_BYTES_MAX - (int)indent);
      diag_warning(context->diag, *file, at,
                   "a line of " + std::to_string(line.size()) + " bytes; the reader takes at most " +
                       std::to_string(LINE_BYTES_MAX) + ": written as " + std::to_string(pieces.size()) +
                       " lines (break the line yourself to choose where)");
      for (const std::string& piece : pieces) fitting_line(std::string(indent, ' ') + piece, at);
      return;
    }
    add_line(lines, line);
    if (line.size() > (size_t)LINE_BYTES_MAX) {
      diag_error(context->diag, *file, at,
                 "a line of " + std::to_string(line.size()) + " bytes; the reader takes at most " +
                     std::to_string(TOPIC_READ_MAX - 1) + " (break the line or the word)");
      return;
    }
    too_wide(line, at);
  }

  void fitting_line(const std::string& line, int at) {
    add_line(lines, line);
    too_wide(line, at);
  }

  // Tells a line that is wider than the page shows.
  void too_wide(const std::string& line, int at) {
    int cells = text_cells(line);
    if (cells > PAGE_CELLS)
      diag_warning(context->diag, *file, at,
                   "a line of " + std::to_string(cells) + " characters; the page shows " + std::to_string(PAGE_CELLS) +
                       " and cuts off the rest");
  }

  // A wrapped line of the words gathered: the first after an empty line
  // brings the empty page line, as a whole paragraph would at its end.
  static void wrapped(std::string_view line, void* self) {
    Body& body = *static_cast<Body*>(self);
    if (!body.lined && body.blank && !body.lines.empty()) add_line(body.lines, " ");
    // The page line is made in room kept for it: a paragraph has many.
    std::string& page = body.page;
    page.assign(1, ' ');
    if (body.lined)
      page.append(body.marker.size(), ' ');
    else
      page += body.marker;
    page += line;
    body.page_line(page, body.first_line);
    body.lined = true;
  }

  void flush() {
    if (!gathering) return;
    wrapper.finish();
    if (toggle_parity)
      diag_error(context->diag, *file, first_line, "** opens a highlight that its paragraph does not close");
    if (!cp437) {
      wrap_words_gathered(true);
      if (cuts > 0)
        diag_warning(context->diag, *file, first_line,
                     "a word longer than the reader takes in one read (" + std::to_string(LINE_BYTES_MAX) +
                         " bytes) is cut over lines");
      words.clear();
      cuts = 0;
    }
    if (lined) blank = false;
    gathering = lined = false;
    toggle_parity = 0;
    marker.clear();
  }

  void gather(const std::string& text, int line) {
    if (!gathering) first_line = line;
    // Where a source line ends between two wide characters (Chinese,
    // Japanese) the text goes on without a blank, as it was written.
    bool join = !cp437 && gathering && !text.empty() && text[0] != ' ' && wide_at_end(words) && wide_at_start(text);
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return;
    auto start = [&] {
      if (!gathering) {
        wrapper = Wrapper{width - (int)marker.size(), wrapped, this, {}, 0, {}, 0, false};
        gathering = true;
      }
    };
    // Words without a switch, a blank apart, that leave the gathered ones
    // short of a chunk go on them in one piece, as word by word they would.
    size_t last = text.find_last_not_of(' '), size = last + 1 - first;
    if (!cp437 && text.find("  ", first) > last && !std::memchr(text.data() + first, '\\', size) &&
        words.size() + 1 + size < WRAP_CHUNK) {
      start();
      words.append(words.empty() || join ? "" : " ").append(text, first, size);
      return;
    }
    // Word by word as split_words splits, without a list of them: a
    // source line may be a whole paragraph. Its words are asked for
    // switches only when it holds a backslash.
    bool switches = find_any(std::string_view(text).substr(first, size), "\\") < size;
    for (size_t at = first; at < text.size();) {
      while (at < text.size() && text[at] == ' ') ++at;
      size_t end = std::min(text.find(' ', at), text.size());
      if (end == at) break;
      std::string_view word(text.data() + at, end - at);
      at = end;
      start();
      if (switches) toggle_parity ^= toggles(word) % 2;
      if (cp437) {
        wrapper.word(word, switches);
      } else {
        words.append(words.empty() || join ? "" : " ").append(word);
        join = false;
        if (words.size() >= WRAP_CHUNK && !toggle_parity) wrap_words_gathered(false);
      }
    }
  }

  // Wraps the words gathered where Unicode's rules allow; until the last
  // words have come, the last line waits for them, so that a paragraph of
  // any length takes little beyond its lines.
  void wrap_words_gathered(bool last) {
    std::string rest;
    wrap_breaks_into(words, width - (int)marker.size(), LINE_BYTES_MAX - 1 - (int)marker.size(), &cuts,
                     last ? nullptr : &rest, wrapped, this);  // each line goes on the page as it is made
    words.swap(rest);
  }
};

// Builds the lines of one topic.
std::string build_body(const SourceTopic& source, const MakeOptions& options, Context& context) {
  const std::string& file = file_name(context.diag, source.file);
  context.line_text = std::string_view();
  Body body{{}, {}, 0, false, false, &file, options.width, &context, {}, false, false, 0, options.cp437, {}, 0, {}};
  // The lines take about the source's bytes: room for them at once, so
  // that a body of many megabytes is never held twice while it grows.
  body.lines.reserve(source.body_size + source.body_size / 4 + 64);

  // A redirection is the body's only text.
  SourceLine redirect{{}, 0}, source_line{{}, 0};
  int texts = 0;
  for (SourceLines lines(source); lines.next(source_line);) {
    size_t start = source_line.text.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    ++texts;
    if (holds_at(source_line.text, start, REDIRECT) && !redirect.line) redirect = source_line;
  }
  if (redirect.line) {
    if (texts > 1) {
      diag_error(context.diag, file, redirect.line, "a redirection (=>) must be its topic's only text");
      return {};
    }
    std::string target = trim(trim(redirect.text).substr(2));
    TopicNumber number = 0;
    if (!resolve_reference(target, file, redirect.line, context, number, true)) return {};
    return REDIRECT_LINE + std::to_string(number) + "\n";
  }

  if (options.titles && (source.dated || !source.title.empty())) {
    std::string name = source.dated ? reading_name(source.date) : source.title;
    std::string subtitle = source.dated ? source.title : std::string();
    if (!source.dated) {
      size_t dash = name.find(" - ");
      if (dash != std::string::npos) subtitle = trim(name.substr(dash + 3)), name = trim(name.substr(0, dash));
    }
    // The name is highlighted as a whole, so a ** in it has nothing to do.
    std::string shown = inline_text(name, file, source.line, context);
    for (size_t at = shown.find(TOGGLE); at != std::string::npos; at = shown.find(TOGGLE, at)) shown.erase(at, 2);
    std::string line = std::string(TOGGLE) + shown + TOGGLE;
    std::string rest;
    if (!subtitle.empty()) {
      rest = inline_text(subtitle, file, source.line, context);
      if (toggles(rest) % 2) diag_error(context.diag, file, source.line, "** opens a highlight that the title does not close");
      line += TITLE_SEPARATOR + rest;
    }
    if (text_cells(line) <= options.width && line.size() < (size_t)LINE_BYTES_MAX) {
      body.text_line(" " + line, source.line);
    } else if (!options.cp437) {
      std::string separator = TITLE_SEPARATOR;
      std::replace(separator.begin(), separator.end(), ' ', GLUE);
      std::string joined = TOGGLE + shown + TOGGLE + (rest.empty() ? "" : separator + rest);
      for (const std::string& piece : wrap_breaks(joined, options.width, LINE_BYTES_MAX - 1))
        body.text_line(" " + piece, source.line);
    } else {
      // Wrapped like a paragraph, the highlight closed at the end of each
      // line and opened again; the separator stays with the name.
      // The separator's blanks stand in as GLUE while the words wrap.
      std::vector<std::string> words = split_words(TOGGLE + shown + TOGGLE);
      std::vector<std::string> more = split_words(rest);
      if (!more.empty() && !words.empty()) {
        std::string separator = TITLE_SEPARATOR;
        std::replace(separator.begin(), separator.end(), ' ', GLUE);
        words.back() += separator + more.front();
        words.insert(words.end(), more.begin() + 1, more.end());
      }
      for (std::string piece : wrap_words(words, options.width)) {
        std::replace(piece.begin(), piece.end(), GLUE, ' ');
        body.text_line(" " + piece, source.line);
      }
    }
    body.blank = true;
  }

  // The words and the page line are gathered in room kept from the body
  // before, so that a body takes no heap blocks for them.
  static struct {
    std::string words, page;
  } room;
  body.words.swap(room.words);
  body.page.swap(room.page);
  for (SourceLines lines(source); lines.next(source_line);) {
    std::string_view raw = source_line.text;
    int line = source_line.line;
    context.line_text = raw;
    if (raw.find_first_not_of(" \t") == std::string::npos) {
      body.flush();
      body.blank = body.gap = true;
      continue;
    }
    bool indented = raw[0] == '\t' || raw.compare(0, 2, "  ") == 0;
    if (indented && !body.marker.empty() && !body.gap) {
      body.gather(inline_text(trim(raw), file, line, context), line);  // the item goes on
      continue;
    }
    if (indented) {
      body.flush();
      const std::string& kept = inline_text(expand_tabs(raw), file, line, context);
      if (toggles(kept) % 2) diag_error(context.diag, file, line, "** opens a highlight that its line does not close");
      body.text_line(kept, line);
      continue;
    }
    // The line is taken in place: a line may be a whole paragraph.
    std::string_view text = raw;
    if (text[0] == ' ') text.remove_prefix(1);
    // A backslash before what would start a heading, a list item or a
    // redirection makes the line plain text.
    bool escaped = text.size() > 1 && text[0] == '\\' && std::strchr(ESCAPABLE, text[1]);
    if (escaped) text.remove_prefix(1);
    if (text.size() >= 1 && text.back() == '\\' && (text.size() < 2 || text[text.size() - 2] != '\\')) {
      // A line that ends in a backslash stands as written.
      body.flush();
      const std::string& kept = inline_text(text.substr(0, text.size() - 1), file, line, context);
      if (toggles(kept) % 2) diag_error(context.diag, file, line, "** opens a highlight that its line does not close");
      body.text_line(" " + kept, line);
      continue;
    }
    size_t marker = escaped ? 0 : list_marker(text);
    if (marker > 0) {
      body.flush();
      body.marker = std::string(text.substr(0, marker));
      body.gap = false;
      body.gather(inline_text(text.substr(marker), file, line, context), line);
      continue;
    }
    body.gather(inline_text(text, file, line, context), line);
  }
  body.flush();
  room.words.swap(body.words);
  room.page.swap(body.page);
  clear_room(room.words), clear_room(room.page);
  // The program takes a topic whose first line begins with "next" for a
  // redirection and never shows it.
  TopicNumber target;
  if (!body.lines.empty() && redirect_target(body.lines.c_str(), &target))
    diag_error(context.diag, file, source.line,
               "the topic's first line begins with \"next\", so the program takes it for a redirection to topic " +
                   std::to_string(target) + " and never shows it");
  // Room left over is given back where it is dear: a large body's room
  // beyond its text was never touched, and a copy of it would double it.
  if (body.lines.size() <= SHRINK_MAX) body.lines.shrink_to_fit();
  return std::move(body.lines);  // a topic may hold a whole source: never copied
}

// True when the program takes the topic for a redirection, as its main
// loop reads the first line; target is where it leads.
bool redirects(const Topic& topic, TopicNumber& target) {
  // The program reads the first line up to its newline, as here.
  return !topic.body.empty() && redirect_target(topic.body.c_str(), &target);
}

// Returns text cut, a character and its marks whole, so that it and "..."
// take at most width cells.
std::string fit(const std::string& text, int width) {
  if (text_cells(text) <= width) return text;
  std::string out;
  int cells = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = cluster_length(text, i);
    int more = text_cells(text.substr(i, length));
    if (cells + more > width - 3) break;
    out += text.substr(i, length), cells += more, i += length;
  }
  return out + "...";
}

// Topic 0 for sources that have none: the readings by month with their
// numbers, then the numbered topics with their titles.
Topic index_topic(const TopicMap& topics, const std::vector<std::pair<TopicNumber, std::string>>& titles,
                  const MakeOptions& options) {
  Topic index{0, INDEX_TITLE, {}, NO_FILE, 0};
  if (options.titles) add_line(index.body, " " + std::string(TOGGLE) + INDEX_TITLE + TOGGLE);
  int shown_month = 0;
  bool numbered = false;
  // The readings first, by month, then the other topics.
  std::vector<const Topic*> order;
  for (int pass = 0; pass < 2; ++pass)
    for (auto& [number, topic] : topics) {
      ReadingDate date;
      if (reading_of_number(number, date) == (pass == 0)) order.push_back(&topic);
    }
  std::string line;  // one room for every entry
  for (const Topic* entry_topic : order) {
    const Topic& topic = *entry_topic;
    TopicNumber number = topic.number;
    TopicNumber target;
    if (redirects(topic, target)) continue;
    ReadingDate date;
    bool dated = reading_of_number(number, date);
    std::string heading;
    if (dated && date.month != shown_month) heading = month_name(date.month), shown_month = date.month;
    if (!dated && !numbered) heading = "Topics", numbered = true;
    if (!heading.empty()) {
      if (!index.body.empty()) add_line(index.body, " ");
      add_line(index.body, " " + std::string(TOGGLE) + heading + TOGGLE);
    }
    char entry[16];
    std::snprintf(entry, sizeof entry, "   %5u  ", (unsigned)number);
    line.assign(entry);
    if (dated) line += reading_name(date);
    auto title = std::lower_bound(titles.begin(), titles.end(), number,
                                  [](const auto& title, TopicNumber number) { return title.first < number; });
    if (title != titles.end() && title->first == number && !title->second.empty()) {
      if (dated) line += TITLE_SEPARATOR;
      line += title->second;
    }
    if (text_cells(line) <= options.width + 1)
      add_line(index.body, line);  // fit would give it back as it is
    else
      add_line(index.body, fit(line, options.width + 1));
  }
  return index;
}

// True when the program's reader holds the whole topic.
bool fits_buffer(const Topic& topic) {
  return topic_line_count(topic) < LINE_TABLE_SIZE && topic.body.size() < (size_t)(TOPIC_BUFFER_MAX - BUFFER_RESERVE - 1);
}

// Topic 0 for a collection too large to list with titles: the numbers of
// the readings by month, then the other topics as runs of numbers.
Topic compact_index(const TopicMap& topics, const MakeOptions& options) {
  Topic index{0, INDEX_TITLE, {}, NO_FILE, 0};
  if (options.titles) add_line(index.body, " " + std::string(TOGGLE) + INDEX_TITLE + TOGGLE);
  std::vector<std::string> items[13];  // by month, 0 for the other topics
  std::vector<TopicNumber> others;
  for (auto& [number, topic] : topics) {
    TopicNumber target;
    if (number == 0 || redirects(topic, target)) continue;
    ReadingDate date;
    if (reading_of_number(number, date))
      items[date.month].push_back(std::to_string(number));
    else
      others.push_back(number);
  }
  for (size_t i = 0; i < others.size();) {
    size_t last = i;
    while (last + 1 < others.size() && others[last + 1] == others[last] + 1) ++last;
    items[0].push_back(std::to_string(others[i]) + (last > i ? "-" + std::to_string(others[last]) : ""));
    i = last + 1;
  }
  for (int group = 1; group <= 12 + 1; ++group) {
    int at = group % 13;  // the months first, the other topics last
    if (items[at].empty()) continue;
    if (!index.body.empty()) add_line(index.body, " ");
    add_line(index.body, " " + std::string(TOGGLE) + (at ? month_name(at) : "Topics") + TOGGLE);
    std::string line;
    for (const std::string& item : items[at]) {
      if (!line.empty() && (int)(line.size() + 2 + item.size()) > options.width) {
        add_line(index.body, " " + line);
        line.clear();
      }
      line += (line.empty() ? "  " : "  ") + item;
    }
    if (!line.empty()) add_line(index.body, " " + line);
  }
  return index;
}

// The text of a header line after its number, cut at a character so that
// the line and its newline fit one read: the rest of a longer line would
// be read as a line of its own and end the topic's body.
std::string header_text(TopicNumber number, const std::string& text) {
  size_t room = (size_t)TOPIC_READ_MAX - std::to_string(number).size() - 2;  // the blank and the newline
  if (text.size() <= room) return text;
  size_t cut = room;
  while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Reports redirections that lead round in a circle.
void check_circles(const TopicMap& topics, Diagnostics& diag) {
  auto target_of = [&](TopicNumber number, TopicNumber& target) {
    auto topic = topics.find(number);
    return topic != topics.end() && redirects(topic->second, target);
  };
  for (auto& [number, topic] : topics) {
    std::vector<TopicNumber> chain{number};
    TopicNumber at;
    if (!target_of(number, at)) continue;
    while (std::find(chain.begin(), chain.end(), at) == chain.end()) {
      chain.push_back(at);
      if (!target_of(at, at)) break;
    }
    if (at != number || *std::min_element(chain.begin(), chain.end()) != number) continue;
    std::string text = "redirections go round in a circle:";
    for (TopicNumber step : chain) text += " " + std::to_string(step) + " =>";
    diag_error(diag, file_name(diag, topic.file), topic.line, text + " " + std::to_string(number));
  }
}

}  // namespace

namespace {
bool before(const TopicMap::Entry& entry, TopicNumber number) { return entry.first < number; }
}  // namespace

std::vector<TopicMap::Entry>::const_iterator TopicMap::lower_bound(TopicNumber number) const {
  return std::lower_bound(entries.begin(), entries.end(), number, before);
}

std::vector<TopicMap::Entry>::iterator TopicMap::lower_bound(TopicNumber number) {
  return std::lower_bound(entries.begin(), entries.end(), number, before);
}

std::vector<TopicMap::Entry>::const_iterator TopicMap::find(TopicNumber number) const {
  auto at = lower_bound(number);
  return at != end() && at->first == number ? at : end();
}

std::vector<TopicMap::Entry>::iterator TopicMap::find(TopicNumber number) {
  auto at = lower_bound(number);
  return at != end() && at->first == number ? at : end();
}

const Topic& TopicMap::at(TopicNumber number) const {
  auto found = find(number);
  if (found == end()) std::abort();  // a caller's mistake: it asked only for a topic it knows is there
  return found->second;
}

Topic& TopicMap::operator[](TopicNumber number) {
  auto at = lower_bound(number);
  if (at != end() && at->first == number) return at->second;
  return entries.insert(at, Entry(number, Topic{number, {}, {}, NO_FILE, 0}))->second;
}

Topic& TopicMap::add(Topic&& topic) {
  TopicNumber number = topic.number;
  if (entries.empty() || entries.back().first < number) return entries.emplace_back(number, std::move(topic)).second;
  return entries.insert(lower_bound(number), Entry(number, std::move(topic)))->second;
}

void add_line(std::string& body, const std::string& line) {
  body += line;
  body += '\n';
}

std::vector<std::string> topic_lines(const Topic& topic) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < topic.body.size();) {
    size_t end = topic.body.find('\n', at);
    lines.push_back(topic.body.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

size_t topic_line_count(const Topic& topic) { return (size_t)std::count(topic.body.begin(), topic.body.end(), '\n'); }

std::vector<std::string> wrap_text(const std::string& text, int width, bool cp437, int room) {
  if (cp437) return wrap_words(split_words(text), width);
  std::string joined;
  for (const std::string& word : split_words(text)) joined += (joined.empty() ? "" : " ") + word;
  return wrap_breaks(joined, width, room);
}

TopicMap build_topics(const std::vector<SourceTopic>& sources, const MakeOptions& options,
                                          Diagnostics& diag) {
  return build_topics(sources, options, diag, nullptr);
}

TopicMap build_topics(std::vector<SourceTopic>&& sources, const MakeOptions& options,
                                          Diagnostics& diag) {
  return build_topics(sources, options, diag, &sources);
}

TopicMap build_topics(const std::vector<SourceTopic>& sources, const MakeOptions& options,
                                          Diagnostics& diag, std::vector<SourceTopic>* spent) {
  // The sources by number in one vector, each number's first source
  // first (the sort keeps their order); a later one is told and left out.
  std::vector<Known> known;
  known.reserve(sources.size());
  for (const SourceTopic& source : sources)
    if (source.number != UINT32_MAX) known.emplace_back(source.number, &source);
  auto by_number = [](const Known& a, const Known& b) { return a.first < b.first; };
  if (!std::is_sorted(known.begin(), known.end(), by_number))  // sources in order need no room to sort in
    std::stable_sort(known.begin(), known.end(), by_number);
  for (const SourceTopic& source : sources) {
    if (source.number == UINT32_MAX) continue;
    const Known& first = *std::lower_bound(known.begin(), known.end(), source.number, known_before);
    if (first.second != &source)
      diag_error(diag, file_name(diag, source.file), source.line,
                 "topic " + std::to_string(source.number) + " is written twice (first at " +
                     file_name(diag, first.second->file) + ":" + std::to_string(first.second->line) + ")");
  }
  known.erase(std::unique(known.begin(), known.end(), [](const Known& a, const Known& b) { return a.first == b.first; }),
              known.end());
  Context context{known, diag, {}, {}, {}};
  static std::string line_room;  // the context's room for a line, kept from the build before
  context.text.swap(line_room);
  context.log.cp437 = options.cp437;
  context.log.scheme = options.scheme;
  TopicMap topics;
  // Room for every topic at once: the sources', the index and the days.
  // Only the readings' set gets the days without a reading.
  const bool add_days = options.missing_index && options.set == "TOPICS";
  topics.entries.reserve(known.size() + 1 + (add_days ? year_days().size() : 0));
  std::vector<std::pair<TopicNumber, std::string>> titles;  // in the order of their numbers
  titles.reserve(known.size());
  for (auto& [number, source] : known) {
    const int errors_before = diag.errors;
    Topic topic{number, "", build_body(*source, options, context), source->file, source->line};
    // The index shows the title as written, so a pair of backslashes there
    // is a highlight switch even where the title line read it as a
    // backslash before an escaped "\[" or "\*"; the title line has told
    // its own pairs already.
    if (source->title.find(TOGGLE) != std::string::npos && (!options.titles || diag.errors == errors_before))
      diag_error(diag, file_name(diag, source->file), source->line,
                 "a double backslash cannot be shown, not even in the index");
    std::string title = convert_text(source->title, file_name(diag, source->file), source->line, diag, context.log);
    // A reading's header carries its date, a numbered topic's its title.
    topic.header = header_text(number, source->dated ? reading_name(source->date) : title);
    if (!title.empty()) titles.emplace_back(number, std::move(title));  // the index shows no empty one
    topics.add(std::move(topic));  // known is in order: each goes at the end
    // Each source's title is let go once built: it is in the topic.
    if (spent) std::string().swap((*spent)[(size_t)(source - sources.data())].title);
  }
  if (spent) {
    std::vector<Known>().swap(known);  // it points into the sources, which are done with
    std::vector<SourceTopic>().swap(*spent);
  }
  line_room.swap(context.text);
  clear_room(line_room);
  check_circles(topics, diag);
  diag_characters(diag, context.log);
  if (!topics.count(0)) {
    // An index of more topics than the reader holds lines cannot fit: it
    // is not made only to be thrown away.
    size_t listed = 0;
    TopicNumber target;
    for (auto& [number, topic] : topics) listed += !redirects(topic, target);
    bool fits = listed < LINE_TABLE_SIZE;
    if (fits) topics[0] = index_topic(topics, titles, options);
    if (!fits || !fits_buffer(topics[0])) {
      topics[0] = compact_index(topics, options);
      diag_warning(diag, "topic 0", 0,
                   "the index lists numbers only: with titles it would not fit the program's topic buffer");
    }
  }
  if (add_days) {
    // Counted first, then merged in from the back in the room the topics
    // were given at the start: no second vector, nothing sorted. The work
    // goes by the sources' topics, which are few beside the year's days.
    const std::vector<YearDay>& days = year_days();
    static const std::string day_body = REDIRECT_LINE + std::string("0\n");  // each leads to the index
    auto& entries = topics.entries;
    auto day_before = [](const YearDay& day, TopicNumber number) { return day.number < number; };
    auto days_above = [&](TopicNumber number) {  // the place in days of the first day numbered above number
      auto at = std::lower_bound(days.begin(), days.end(), number, day_before);
      return (size_t)(at - days.begin()) + (at != days.end() && at->number == number);
    };
    size_t built = entries.size(), missing = days.size();
    for (auto at = topics.lower_bound(days.front().number); at != entries.end() && at->first <= days.back().number; ++at) {
      auto day = std::lower_bound(days.begin(), days.end(), at->first, day_before);
      missing -= day != days.end() && day->number == at->first;
    }
    entries.resize(built + missing);
    // The next topic to move is from - 1, the next day d - 1; each goes to to - 1.
    size_t from = built, to = built + missing, d = days.size();
    while (to != from) {  // the rest stand in place
      size_t above = from > 0 ? days_above(entries[from - 1].first) : 0;
      for (; d > above; --d) {
        // Filled in place, with no Topic made only to be moved.
        TopicMap::Entry& entry = entries[--to];
        entry.first = days[d - 1].number;
        Topic& topic = entry.second;
        topic.number = entry.first;
        topic.header.clear();
        topic.body = day_body;
        topic.file = NO_FILE;
        topic.line = 0;
        topic.day_name = days[d - 1].name;
      }
      if (to == from) break;
      if (d > 0 && days[d - 1].number == entries[from - 1].first) --d;  // the sources' own
      entries[--to] = std::move(entries[--from]);
    }
  }
  return topics;
}
