// Characters of the sources as code page 437 can show them: what it has
// stays as written, typography becomes its plain form, other scripts are
// transliterated with ICU, and the rest becomes '?'.
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "tool_common.h"
#include "make.h"
#include "platform/platform.h"
#include "topic/topic.h"

namespace {

constexpr uint32_t REPLACEMENT = '?';
// The glyph of code 0x0A: as a byte in a line it would end the line.
constexpr uint32_t NEWLINE_GLYPH = 0x25D9;
constexpr char TRANSLITERATION[] = "Any-Latin; Latin-ASCII";

struct Typography {
  uint32_t code_point;
  const char* plain;
};

// Common typography, written plainly rather than by ICU: quotes, dashes,
// the ellipsis and the blanks of other widths. The non-breaking space is
// code page 437's 0xFF and stays.
const Typography typography[] = {
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},  {0x2032, "'"},   {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""}, {0x2010, "-"},   {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},  {0x2212, "-"},   {0x2026, "..."},
    {0x2002, " "},  {0x2003, " "},  {0x2004, " "},  {0x2005, " "},   {0x2006, " "},
    {0x2007, " "},  {0x2008, " "},  {0x2009, " "},  {0x200A, " "},  {0x202F, " "},   {0x200B, ""},
    {0xFEFF, ""},   {0x00AD, ""},
};

const char* plain_typography(uint32_t code_point) {
  for (const Typography& entry : typography)
    if (entry.code_point == code_point) return entry.plain;
  return nullptr;
}

// True when the character can stand in a topic file as it is.
bool shown_as_is(uint32_t code_point) {
  if (code_point < 0x80) return code_point >= 0x20 && code_point != 0x7F;
  return code_point != NEWLINE_GLYPH && cp437_from_unicode(code_point) >= 0;
}

icu::Transliterator* transliterator() {
  static std::unique_ptr<icu::Transliterator> instance;
  static bool tried = false;
  if (!tried) {
    tried = true;
    UErrorCode status = U_ZERO_ERROR;
    instance.reset(icu::Transliterator::createInstance(TRANSLITERATION, UTRANS_FORWARD, status));
    if (U_FAILURE(status)) instance.reset();
  }
  return instance.get();
}

// Transliterates a run of characters that code page 437 lacks and keeps
// of the result only what it can show; the rest becomes '?'.
std::string transliterate(const std::u32string& run) {
  std::string out;
  icu::Transliterator* latin = transliterator();
  if (latin) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF32((const UChar32*)run.data(), (int32_t)run.size());
    latin->transliterate(text);
    for (int32_t i = 0; i < text.length();) {
      UChar32 c = text.char32At(i);
      i += U16_LENGTH(c);
      append_utf8(out, shown_as_is((uint32_t)c) ? (uint32_t)c : REPLACEMENT);
    }
  }
  return out;
}

std::string quoted(uint32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", (unsigned)code_point);
  std::string text = "'";
  append_utf8(text, code_point);
  return text + "' (" + name + ")";
}

// Reports a changed character the first time it turns up (--warnings all).
void report_change(uint32_t code_point, const std::string& replacement, const std::string& file, int line,
                   Diagnostics& diag, CharacterLog& log) {
  if (log.reported.count(code_point)) return;
  log.reported[code_point] = true;
  bool lost = replacement.empty() || replacement.find_first_not_of('?') == std::string::npos;
  if (lost && !plain_typography(code_point)) {
    diag_warning(diag, file, line, quoted(code_point) + " cannot be shown in code page 437: written as ?");
    return;
  }
  diag_warning(diag, file, line,
               quoted(code_point) + " is not in code page 437: written as '" + replacement + "'");
}

// The name of the script a character belongs to ("Cyrillic", "Han").
std::string script_of(uint32_t code_point) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript((UChar32)code_point, &status);
  const char* name = U_FAILURE(status) ? nullptr : uscript_getName(script);
  if (!name || script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN)
    return code_point < 0x80 ? "control characters" : "symbols";
  return name;
}

constexpr size_t EXAMPLES_MAX = 8;  // words that gained a '?' named in a summary

// Counts one changed character of a word in the summary of its kind and
// script; seen holds the summaries the word has counted in already.
void count_change(std::map<std::string, CharacterChanges>& kind, const std::string& script, const std::string& file,
                  int line, std::vector<CharacterChanges*>& seen) {
  CharacterChanges& changes = kind[script];
  if (changes.characters++ == 0) changes.file = file, changes.line = line;
  if (std::find(seen.begin(), seen.end(), &changes) == seen.end()) {
    ++changes.words;
    seen.push_back(&changes);
  }
}

// Converts one word (text without blanks) and logs what it changed.
std::string convert_word(const std::string& word, const std::string& file, int line, Diagnostics& diag,
                         CharacterLog& log, bool& broken) {
  std::string out;
  const auto* bytes = (const unsigned char*)word.data();
  int length = (int)word.size();
  std::u32string run;  // characters that code page 437 lacks, in a row
  std::vector<CharacterChanges*> seen;
  bool typography = false, lost = false;
  auto flush = [&]() {
    if (run.empty()) return;
    out += transliterate(run);
    for (uint32_t code_point : run) {
      std::string alone = transliterate(std::u32string(1, code_point));
      bool gone = alone.empty() || alone.find_first_not_of('?') == std::string::npos;
      lost = lost || gone;
      count_change(gone ? log.lost : log.transliterated, script_of(code_point), file, line, seen);
      if (diag.all_warnings) report_change(code_point, alone, file, line, diag, log);
    }
    run.clear();
  };
  for (int i = 0; i < length;) {
    uint32_t code_point = bytes[i];
    int step = 1;
    if (code_point >= 0x80) {
      step = utf8_sequence(bytes + i, length - i, &code_point);
      if (step == 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", bytes[i]);
        diag_error(diag, file, line, std::string("byte ") + hex + " is not UTF-8: save the source as UTF-8");
        broken = true;
        return out;
      }
    }
    i += step;
    if (const char* replacement = plain_typography(code_point)) {
      flush();
      out += replacement;
      if (log.typography.characters++ == 0) log.typography.file = file, log.typography.line = line;
      if (!typography) ++log.typography.words, typography = true;
      if (diag.all_warnings) report_change(code_point, replacement, file, line, diag, log);
    } else if (shown_as_is(code_point)) {
      flush();
      append_utf8(out, code_point);
    } else if (code_point == '\t') {
      flush();
      out += ' ';
    } else if (code_point < 0x80) {
      flush();
      out += (char)REPLACEMENT;
      lost = true;
      count_change(log.lost, script_of(code_point), file, line, seen);
      if (diag.all_warnings) report_change(code_point, "?", file, line, diag, log);
    } else {
      run += (char32_t)code_point;
    }
  }
  flush();
  if (lost) {
    if (diag.all_warnings) {
      std::string text = "\"" + word + "\" is written \"" + out + "\": code page 437 cannot show all of it";
      if (diag.strict)
        diag_error(diag, file, line, text);
      else
        diag_warning(diag, file, line, text);
    }
    for (auto& [script, changes] : log.lost)
      if (std::find(seen.begin(), seen.end(), &changes) != seen.end() && changes.examples.size() < EXAMPLES_MAX &&
          std::find(changes.examples.begin(), changes.examples.end(), word) == changes.examples.end())
        changes.examples.push_back(word);
  }
  return out;
}

// A count with a comma between thousands: "1,204".
std::string thousands(long count) {
  std::string digits = std::to_string(count), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string plural(long count, const char* one, const char* many) {
  return thousands(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int text_cells(const std::string& text) {
  int cells = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      ++i;
      continue;
    }
    if ((c & 0xC0) != 0x80) ++cells;
  }
  return cells;
}

std::string convert_text(const std::string& text, const std::string& file, int line, Diagnostics& diag,
                         CharacterLog& log) {
  // Plain ASCII, the common case, needs no work.
  bool plain = true;
  for (unsigned char c : text)
    if (c >= 0x80 || c < 0x20 || c == 0x7F) plain = false;
  if (plain) return text;

  // Word by word: a blank ends every run that is transliterated together.
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ' ') {
      out += text[at++];
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    bool broken = false;
    out += convert_word(text.substr(at, end - at), file, line, diag, log, broken);
    if (broken) return out;
    at = end;
  }
  return out;
}

void diag_characters(Diagnostics& diag, const CharacterLog& log) {
  const std::string tool = "dawndusk-make";
  const std::string each = diag.all_warnings ? "" : "; --warnings all lists each";
  auto place = [](const CharacterChanges& changes) { return changes.file + ":" + std::to_string(changes.line); };
  if (log.typography.characters > 0)
    diag_warning(diag, tool, 0,
                 "typography: " + plural(log.typography.characters, "character", "characters") + " in " +
                     plural(log.typography.words, "word", "words") + " written plainly (quotes, dashes, ...), first at " +
                     place(log.typography) + each);
  for (auto& [script, changes] : log.transliterated)
    diag_warning(diag, tool, 0,
                 script + ": " + plural(changes.characters, "letter", "letters") + " in " +
                     plural(changes.words, "word", "words") + " transliterated, first at " + place(changes) + each);
  for (auto& [script, changes] : log.lost) {
    std::string words;
    for (const std::string& word : changes.examples) words += (words.empty() ? "" : ", ") + ("\"" + word + "\"");
    if (changes.words > (long)changes.examples.size()) words += ", ...";
    std::string text = script + ": " + plural(changes.characters, "character", "characters") + " in " +
                       plural(changes.words, "word", "words") +
                       " cannot be shown in code page 437 and became ?, first at " + place(changes) + " (" + words +
                       ")" + each;
    if (diag.strict)
      diag_error(diag, tool, 0, text);
    else
      diag_warning(diag, tool, 0, text + " (--strict makes this an error)");
  }
}
