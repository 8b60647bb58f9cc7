// The one table of cells and classes that the reader and the tools share.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/unicode.h"

namespace {

struct CharacterCase {
  uint32_t code_point;
  UnicodeClass kind;
  int cells;
  const char* what;
};

const CharacterCase CHARACTERS[] = {
    {'A', UNICODE_SHOWN, 1, "ASCII letter"},
    {0x00E9, UNICODE_SHOWN, 1, "precomposed e acute"},
    {0x0416, UNICODE_SHOWN, 1, "Cyrillic Zhe"},
    {0x03A9, UNICODE_SHOWN, 1, "Greek Omega (ambiguous width: narrow)"},
    {0x00B7, UNICODE_SHOWN, 1, "middle dot (ambiguous width: narrow)"},
    {0x05D0, UNICODE_SHOWN, 1, "Hebrew Alef"},
    {0x0915, UNICODE_SHOWN, 1, "Devanagari Ka"},
    {0x4E2D, UNICODE_SHOWN, 2, "CJK ideograph"},
    {0x3042, UNICODE_SHOWN, 2, "Hiragana A"},
    {0xAC00, UNICODE_SHOWN, 2, "Hangul syllable"},
    {0xFF01, UNICODE_SHOWN, 2, "full-width exclamation mark"},
    {0x3000, UNICODE_SHOWN, 2, "ideographic space"},
    {0x1F600, UNICODE_SHOWN, 2, "emoji"},
    {0x0301, UNICODE_COMBINING, 0, "combining acute accent"},
    {0x093F, UNICODE_SHOWN, 1, "Devanagari vowel sign I (spacing mark: a cell, as terminals give it)"},
    {0x094D, UNICODE_COMBINING, 0, "Devanagari virama"},
    {0x20E3, UNICODE_COMBINING, 0, "enclosing keycap"},
    {0x0009, UNICODE_HIDDEN, 1, "tab"},
    {0x007F, UNICODE_HIDDEN, 1, "delete"},
    {0x0085, UNICODE_HIDDEN, 1, "C1 next line"},
    {0x009B, UNICODE_HIDDEN, 1, "C1 control sequence introducer"},
    {0x202E, UNICODE_HIDDEN, 1, "right-to-left override"},
    {0x2067, UNICODE_HIDDEN, 1, "right-to-left isolate"},
    {0x200F, UNICODE_HIDDEN, 1, "right-to-left mark"},
    {0x061C, UNICODE_HIDDEN, 1, "Arabic letter mark"},
    {0x200B, UNICODE_HIDDEN, 1, "zero width space"},
    {0x200D, UNICODE_HIDDEN, 1, "zero width joiner"},
    {0xFEFF, UNICODE_HIDDEN, 1, "byte order mark"},
    {0x00AD, UNICODE_HIDDEN, 1, "soft hyphen"},
    {0x2028, UNICODE_HIDDEN, 1, "line separator"},
    {0x0378, UNICODE_HIDDEN, 1, "unassigned"},
    {0x110000, UNICODE_HIDDEN, 1, "beyond Unicode"},
};

TEST(UnicodeTest, EveryKindOfCharacterHasItsClassAndCells) {
  for (const CharacterCase& c : CHARACTERS) {
    EXPECT_EQ(unicode_class(c.code_point), c.kind) << c.what;
    EXPECT_EQ(unicode_cells(c.code_point), c.cells) << c.what;
  }
}

TEST(UnicodeTest, TextCellsCountWideMarksAndBrokenBytes) {
  struct TextCase {
    const char* text;
    int cells;
  };
  const TextCase texts[] = {
      {"abc", 3},
      {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 6},  // Москва
      {"\xE4\xB8\xAD\xE6\x96\x87", 4},                            // 中文
      {"e\xCC\x81", 1},                                           // e + combining acute
      {"\xE0\xA4\x95\xE0\xA4\xBF", 2},                            // कि: the sign spaces
      {"\xE0\xA4\xA8\xE0\xA5\x8D", 1},                            // न्: the virama does not
      {"\xFF" "a", 2},                                            // a stray byte: one cell
      {"\xE4\xB8", 2},                                            // cut short: a cell a byte
  };
  for (const TextCase& t : texts)
    EXPECT_EQ(unicode_text_cells(t.text, (int)std::strlen(t.text)), t.cells) << t.text;
}

// Returns a page's row of the quick table as the library gives it, in the
// table's own form, to be put in its place when the library has changed.
std::string library_row(uint32_t page) {
  std::string row = "{";
  for (int quad = 0; quad < 64; ++quad) {
    int byte = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t code_point = page * 256 + (uint32_t)quad * 4 + (uint32_t)k;
      UnicodeClass kind = library_unicode_class(code_point);
      int bits = kind == UNICODE_COMBINING ? 2 : kind == UNICODE_HIDDEN ? 3 : library_unicode_cells(code_point) == 2;
      byte |= bits << (k * 2);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X,", byte);
    row += hex;
  }
  return row + "}";
}

// The quick table in front of the library answers as the library does,
// for every code point there is and a few beyond.
TEST(UnicodeTest, QuickAnswersAreTheLibrarysForEveryCodePoint) {
  int pages_wrong = 0;
  for (uint32_t page = 0; page <= 0x1100 && pages_wrong < 4; ++page) {
    for (uint32_t code_point = page * 256; code_point < (page + 1) * 256; ++code_point) {
      if (unicode_class(code_point) == library_unicode_class(code_point) &&
          unicode_cells(code_point) == library_unicode_cells(code_point))
        continue;
      ADD_FAILURE() << "U+" << std::hex << code_point << ": the row of page " << page << " is now "
                    << library_row(page);
      ++pages_wrong;
      break;
    }
  }
}

// The quick reading of a character takes and refuses what utf8_sequence
// does: every lead and second byte, with third bytes of each kind, cut
// short or whole.
TEST(UnicodeTest, QuickUtf8ReadingIsUtf8Sequences) {
  const unsigned char thirds[] = {0x00, 0x41, 0x7F, 0x80, 0xA5, 0xBF, 0xC0, 0xE4, 0xFF};
  for (int lead = 0; lead < 256; ++lead)
    for (int second = 0; second < 256; ++second)
      for (unsigned char third : thirds)
        for (int n = 1; n <= 4; ++n) {
          const unsigned char s[4] = {(unsigned char)lead, (unsigned char)second, third, 0x80};
          uint32_t quick = 0xFFFFFFFF, slow = 0xFFFFFFFF;
          int quick_length = utf8_next(s, n, &quick), slow_length = utf8_sequence(s, n, &slow);
          ASSERT_EQ(quick_length, slow_length) << lead << " " << second << " " << (int)third << " n " << n;
          if (slow_length > 0) {
            ASSERT_EQ(quick, slow) << lead << " " << second << " " << (int)third;
          }
        }
}

TEST(UnicodeTest, VersionIsTheTablesOwn) {
  const char* version = unicode_version();
  ASSERT_NE(version, nullptr);
  EXPECT_GE(std::strlen(version), 5u);
  EXPECT_EQ(std::strchr(version, '.') - version, 2) << version;
}

}  // namespace
