// Characters of the sources on the page: kept as written, or, for pages
// of code page 437, as it can show them: what it has stays as written,
// typography becomes its plain form, other scripts are transliterated with
// ICU, and the rest becomes '?'.
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "tool_common.h"
#include "make.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "topic/topic.h"

namespace {

constexpr uint32_t REPLACEMENT = '?';
constexpr size_t TRANSLITERATED_MAX = 4096;  // runs remembered, a few hundred KB at most
// The glyph of code 0x0A: as a byte in a line it would end the line.
constexpr uint32_t NEWLINE_GLYPH = 0x25D9;
// What takes a Latin letter that code page 437 lacks after the scheme.

struct Typography {
  uint32_t code_point;
  const char* plain;
};

// Common typography, written plainly rather than by ICU: quotes, dashes,
// the ellipsis, the blanks of other widths, and the corner brackets that
// Chinese and Japanese quote with. The non-breaking space is
// code page 437's 0xFF and stays.
const Typography typography[] = {
    {0x2018, "'"},  {0x2019, "'"},  {0x201A, "'"},  {0x201B, "'"},  {0x2032, "'"},   {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2033, "\""}, {0x2010, "-"},   {0x2011, "-"},
    {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},  {0x2015, "-"},  {0x2212, "-"},   {0x2026, "..."},
    {0x2002, " "},  {0x2003, " "},  {0x2004, " "},  {0x2005, " "},   {0x2006, " "},
    {0x2007, " "},  {0x2008, " "},  {0x2009, " "},  {0x200A, " "},  {0x202F, " "},   {0x200B, ""},
    {0xFEFF, ""},   {0x00AD, ""},   {0x300C, "\""}, {0x300D, "\""}, {0x300E, "\""}, {0x300F, "\""},
};

const char* plain_typography(uint32_t code_point) {
  if (code_point < 0x80) return nullptr;  // the table holds no ASCII
  for (const Typography& entry : typography)
    if (entry.code_point == code_point) return entry.plain;
  return nullptr;
}

// True when the character can stand in a topic file as it is.
bool shown_as_is(uint32_t code_point) {
  if (code_point < 0x80) return code_point >= 0x20 && code_point != 0x7F;
  if (code_point == NEWLINE_GLYPH) return false;
  // The table is searched once for each character of the Basic
  // Multilingual Plane, the answer kept: 0 not asked yet, 1 shown, 2 not.
  static uint8_t known[0x10000];
  if (code_point >= std::size(known)) return cp437_from_unicode(code_point) >= 0;
  uint8_t& answer = known[code_point];
  if (answer == 0) answer = cp437_from_unicode(code_point) >= 0 ? 1 : 2;
  return answer == 1;
}

// Returns ICU's transform of that ID, made once; null when ICU has none.
icu::Transliterator* transliterator(const std::string& scheme) {
  static std::map<std::string, std::unique_ptr<icu::Transliterator>> made;
  auto found = made.find(scheme);
  if (found != made.end()) return found->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> instance(icu::Transliterator::createInstance(
      icu::UnicodeString::fromUTF8(scheme), UTRANS_FORWARD, status));
  if (U_FAILURE(status)) instance.reset();
  return (made[scheme] = std::move(instance)).get();
}

// The script of a letter, or USCRIPT_COMMON for what belongs to none.
UScriptCode script_code(uint32_t code_point) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript((UChar32)code_point, &status);
  return U_FAILURE(status) || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN ? USCRIPT_COMMON : script;
}

// True for a mark that combines with the letter before it.
bool combining(UChar32 c) { return c >= 0x80 && unicode_class((uint32_t)c) == UNICODE_COMBINING; }

// Transliterates a run of characters that code page 437 lacks and keeps
// of the result only what it can show: what the scheme leaves beyond it
// goes through the default scheme (another script, a Latin letter with a
// mark), a combining mark left over goes (its letter stays), the rest
// becomes '?'.
std::string transliterate_anew(const std::u32string& run, const std::string& scheme) {
  std::string out;
  icu::Transliterator* latin = transliterator(scheme);
  static const std::string default_scheme = DEFAULT_SCHEME;  // its name made once, not at each run
  icu::Transliterator* fallback = transliterator(default_scheme);
  if (!latin) return out;
  icu::UnicodeString text = icu::UnicodeString::fromUTF32((const UChar32*)run.data(), (int32_t)run.size());
  latin->transliterate(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) text = nfc->normalize(text, status);
  icu::UnicodeString rest;  // a run of what the scheme left beyond code page 437
  auto flush_rest = [&]() {
    if (rest.isEmpty()) return;
    if (fallback && latin != fallback) fallback->transliterate(rest);
    for (int32_t k = 0; k < rest.length();) {
      UChar32 c = rest.char32At(k);
      k += U16_LENGTH(c);
      if (const char* plain = plain_typography((uint32_t)c))
        out += plain;
      else if (shown_as_is((uint32_t)c))
        append_utf8(out, (uint32_t)c);
      else if (!combining(c))
        out += (char)REPLACEMENT;
    }
    rest.remove();
  };
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    UScriptCode script = script_code((uint32_t)c);
    if (const char* plain = plain_typography((uint32_t)c)) {
      flush_rest();
      out += plain;
    } else if (shown_as_is((uint32_t)c) && (script == USCRIPT_LATIN || script == USCRIPT_COMMON)) {
      flush_rest();
      append_utf8(out, (uint32_t)c);
    } else {
      rest.append(c);
    }
  }
  flush_rest();
  return out;
}

// The same, each run once: a text's runs come again and again (its
// words, and each of their letters alone for the log of changes).
std::string transliterate(const std::u32string& run, const std::string& scheme) {
  static std::string cached_scheme;
  static std::unordered_map<std::u32string, std::string> cache;
  if (scheme != cached_scheme || cache.size() >= TRANSLITERATED_MAX) {
    cache.clear();
    cached_scheme = scheme;
  }
  auto found = cache.find(run);
  if (found != cache.end()) return found->second;
  return cache.emplace(run, transliterate_anew(run, scheme)).first->second;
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
  bool lost = !combining((UChar32)code_point) &&
              (replacement.empty() || replacement.find_first_not_of('?') == std::string::npos);
  if (lost && !plain_typography(code_point)) {
    diag_warning(diag, file, line, quoted(code_point) + " cannot be shown in code page 437: written as ?");
    return;
  }
  diag_warning(diag, file, line,
               quoted(code_point) + " is not in code page 437: written as '" + replacement + "'");
}

// The name of the script a character belongs to ("Cyrillic", "Han").
const char* script_of(uint32_t code_point) {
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
void count_change(std::map<std::string, CharacterChanges, std::less<>>& kind, std::string_view script,
                  const std::string& file, int line, std::vector<CharacterChanges*>& seen) {
  auto known = kind.find(script);  // the script's name is made only for its first change
  if (known == kind.end()) known = kind.emplace(std::string(script), CharacterChanges()).first;
  CharacterChanges& changes = known->second;
  if (changes.characters++ == 0) changes.file = file, changes.line = line;
  if (std::find(seen.begin(), seen.end(), &changes) == seen.end()) {
    ++changes.words;
    seen.push_back(&changes);
  }
}

// Returns true for a character that tells only where a line may break or
// words join, and shows nothing: the page would show a stand-in for it.
bool break_hint(uint32_t code_point) {
  return code_point == 0x200B || code_point == 0x2060 || code_point == 0xFEFF || code_point == 0x00AD;
}

// Returns the word composed (NFC), so that a letter and its marks that
// code page 437 has as one character become that one; a word that is not
// UTF-8 stays as it is, to be told.
std::string composed(const std::string& word) {
  const auto* bytes = (const unsigned char*)word.data();
  uint32_t code_point;
  bool plain = true;
  for (int i = 0; i < (int)word.size();) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    int step = utf8_sequence(bytes + i, (int)word.size() - i, &code_point);
    if (step == 0) return word;
    plain = false;
    i += step;
  }
  if (plain) return word;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return word;
  icu::UnicodeString text = nfc->normalize(icu::UnicodeString::fromUTF8(word), status);
  std::string out;
  if (U_SUCCESS(status)) text.toUTF8String(out);
  return U_SUCCESS(status) ? out : word;
}

// The scripts other than Latin with a letter in the word that code page
// 437 lacks: their letters that it has (the Greek of "Ellada") are
// transliterated with them, so that a word does not mix two scripts.
std::vector<UScriptCode> foreign_scripts(const std::string& word) {
  std::vector<UScriptCode> scripts;
  const auto* bytes = (const unsigned char*)word.data();
  for (int i = 0; i < (int)word.size();) {
    uint32_t code_point = bytes[i];
    int step = code_point < 0x80 ? 1 : utf8_sequence(bytes + i, (int)word.size() - i, &code_point);
    if (step == 0) return scripts;
    i += step;
    if (code_point < 0x80 || shown_as_is(code_point) || plain_typography(code_point)) continue;
    UScriptCode script = script_code(code_point);
    if (script != USCRIPT_COMMON && script != USCRIPT_LATIN &&
        std::find(scripts.begin(), scripts.end(), script) == scripts.end())
      scripts.push_back(script);
  }
  return scripts;
}

// Converts one word (text without blanks) and logs what it changed.
std::string convert_word(const std::string& written, const std::string& file, int line, Diagnostics& diag,
                         CharacterLog& log, bool& broken) {
  std::string word = log.cp437 ? composed(written) : written;
  std::vector<UScriptCode> foreign = log.cp437 ? foreign_scripts(word) : std::vector<UScriptCode>();
  auto mixed = [&](uint32_t code_point) {
    return code_point >= 0x80 && !foreign.empty() &&
           std::find(foreign.begin(), foreign.end(), script_code(code_point)) != foreign.end();
  };
  std::string out;
  const auto* bytes = (const unsigned char*)word.data();
  int length = (int)word.size();
  std::u32string run;  // characters that code page 437 lacks, in a row
  std::vector<CharacterChanges*> seen;
  bool typography = false, lost = false;
  auto flush = [&]() {
    if (run.empty()) return;
    out += transliterate(run, log.scheme);
    for (uint32_t code_point : run) {
      std::string alone = transliterate(std::u32string(1, code_point), log.scheme);
      // A mark goes with its letter, or is left out where it cannot.
      bool gone = !combining((UChar32)code_point) &&
                  (alone.empty() || alone.find_first_not_of('?') == std::string::npos);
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
    if (!log.cp437 && code_point >= 0x80) {
      // Every character stays as written but the newline's glyph, which
      // the reader would take for the code that ends a line.
      if (break_hint(code_point)) continue;
      if (code_point != NEWLINE_GLYPH) {
        append_utf8(out, code_point);
        continue;
      }
      out += (char)REPLACEMENT;
      lost = true;
      count_change(log.lost, script_of(code_point), file, line, seen);
      if (diag.all_warnings) report_change(code_point, "?", file, line, diag, log);
    } else if (const char* replacement = plain_typography(code_point)) {
      flush();
      out += replacement;
      if (log.typography.characters++ == 0) log.typography.file = file, log.typography.line = line;
      if (!typography) ++log.typography.words, typography = true;
      if (diag.all_warnings) report_change(code_point, replacement, file, line, diag, log);
    } else if (shown_as_is(code_point) && !mixed(code_point)) {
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

const char DEFAULT_SCHEME[] = "Any-Latin; Latin-ASCII";

bool scheme_known(const std::string& scheme) { return transliterator(scheme) != nullptr; }

void list_schemes(FILE* out) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::Transliterator::getAvailableIDs(status));
  if (U_FAILURE(status) || !ids) return;
  std::vector<std::string> names;
  while (const icu::UnicodeString* id = ids->snext(status)) {
    std::string name;
    id->toUTF8String(name);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) std::fprintf(out, "%s\n", name.c_str());
}

namespace {

constexpr uint64_t EVERY_BYTE = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

}  // namespace


namespace {

// The first byte of text[0, length) that mark flags (its high bit set in
// a word read from there), or length when none: the words' bytes are told
// apart without a comparison each.
static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
template <typename Mark>
size_t first_marked(const char* text, size_t length, Mark mark) {
  uint64_t word;
  size_t at = 0;
  for (; at + sizeof word <= length; at += sizeof word) {
    std::memcpy(&word, text + at, sizeof word);
    if (uint64_t marked = mark(word)) return at + (size_t)__builtin_ctzll(marked) / 8;
  }
  size_t bytes = length - at;
  if (bytes == 0) return length;
  // The last bytes in the low end of a word, read in pieces of known
  // sizes that overlap (a copy of a length not known beforehand would be
  // a call of its own under the sanitizer, a byte at a time a comparison
  // each).
  const auto* rest = (const unsigned char*)text + at;
  if (bytes >= 4) {
    uint32_t low, high;
    std::memcpy(&low, rest, sizeof low);
    std::memcpy(&high, rest + bytes - sizeof high, sizeof high);
    word = low | (uint64_t)high << (8 * (bytes - sizeof high));
  } else {
    word = rest[0] | (uint64_t)rest[bytes / 2] << (8 * (bytes / 2)) | (uint64_t)rest[bytes - 1] << (8 * (bytes - 1));
  }
  uint64_t marked = mark(word) & ((uint64_t(1) << (8 * bytes)) - 1);  // not the bytes past the end
  return marked ? at + (size_t)__builtin_ctzll(marked) / 8 : length;
}

}  // namespace

size_t find_any(std::string_view text, std::string_view bytes) {
  return first_marked(text.data(), text.size(), [bytes](uint64_t word) {
    uint64_t marked = 0;
    for (char byte : bytes) {
      uint64_t same = word ^ (EVERY_BYTE * (unsigned char)byte);  // 0 where the byte is
      marked |= (same - EVERY_BYTE) & ~same;
    }
    return marked & HIGH_BITS;
  });
}

size_t highlight_switches(std::string_view text) {
  size_t count = 0;
  auto backslash = [](std::string_view text) {
    return first_marked(text.data(), text.size(), [](uint64_t word) {
      uint64_t backslashes = word ^ (EVERY_BYTE * '\\');
      return (backslashes - EVERY_BYTE) & ~backslashes & HIGH_BITS;
    });
  };
  for (size_t at = backslash(text); at < text.size(); at += backslash(text.substr(at))) {
    size_t run = at;
    while (at < text.size() && text[at] == '\\') ++at;
    count += (at - run) / 2;
  }
  return count;
}

size_t ascii_prefix(const char* text, size_t length) {
  return first_marked(text, length, [](uint64_t word) { return word & HIGH_BITS; });
}

size_t printable_prefix(const char* text, size_t length) {
  // A byte at 0x80 or above, below a blank, or DEL. Each test flags its
  // first such byte exactly: a borrow only runs on past a flagged one.
  return first_marked(text, length, [](uint64_t word) {
    uint64_t del = word ^ (EVERY_BYTE * 0x7F);
    return (word | ((word - EVERY_BYTE * ' ') & ~word) | ((del - EVERY_BYTE) & ~del)) & HIGH_BITS;
  });
}

int text_cells(std::string_view text) {
  int cells = 0;
  const auto* bytes = (const unsigned char*)text.data();
  size_t length = text.size();
  for (size_t i = 0; i < length;) {
    // ASCII up to a backslash is a cell a byte.
    size_t plain = first_marked(text.data() + i, length - i, [](uint64_t word) {
      uint64_t backslashes = word ^ (EVERY_BYTE * '\\');
      return (word | ((backslashes - EVERY_BYTE) & ~backslashes)) & HIGH_BITS;
    });
    cells += (int)plain;
    if ((i += plain) == length) break;
    if (bytes[i] == '\\') {  // each pair a switch, taking no cell
      size_t run = i;
      while (i < length && bytes[i] == '\\') ++i;
      cells += (int)((i - run) % 2);
      continue;
    }
    uint32_t code_point;
    int step = utf8_sequence(bytes + i, (int)(length - i), &code_point);
    cells += step == 0 ? 1 : unicode_cells(code_point);
    i += step == 0 ? 1 : (size_t)step;
  }
  return cells;
}

std::string convert_text(std::string text, const std::string& file, int line, Diagnostics& diag,
                         CharacterLog& log) {
  // Plain ASCII, the common case, needs no work.
  if (printable_prefix(text.data(), text.size()) == text.size()) return text;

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
    // A word of printable ASCII stays as it is, whatever the pages.
    if (printable_prefix(text.data() + at, end - at) == end - at) {  // no blank within a word
      out.append(text, at, end - at);
      at = end;
      continue;
    }
    bool broken = false;
    out += convert_word(text.substr(at, end - at), file, line, diag, log, broken);
    if (broken) return out;
    at = end;
  }
  return out;
}

void diag_characters(Diagnostics& diag, const CharacterLog& log) {
  const std::string tool = "dawndusk-make";
  const char* each = diag.all_warnings ? "" : "; --warnings all lists each";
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
