// Characters beyond code page 437: how many cells each takes and which
// never reach a terminal as themselves, from one table (utf8proc's) that
// the reader, dawndusk-make, dawndusk-check, --print and --find share, so
// that they all agree whatever the locale or the C library says.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// What a character is on a screen of cells.
enum UnicodeClass : uint8_t {
  UNICODE_SHOWN,      // takes one or two cells of its own
  UNICODE_COMBINING,  // a nonspacing or enclosing mark (Mn, Me): shown in the cell of
                      // the letter before it (a spacing mark, Mc, takes a cell)
  UNICODE_HIDDEN,     // a control, C1 control, bidirectional control, invisible
                      // formatting character, separator or unassigned code point:
                      // never sent as itself, a stand-in takes one cell
};

// The library's own answers, which unicode_class and unicode_cells give
// without asking it for the blocks most text is written in; they must
// agree for every code point (the unit tests check).
UnicodeClass library_unicode_class(uint32_t code_point);
int library_unicode_cells(uint32_t code_point);

// The quick table in front of the library (unicode.cpp): for each page of
// 256 code points of the first plane, its row or UNICODE_QUICK_NONE; a row
// holds two bits a code point, a UnicodeQuick.
enum UnicodeQuick : uint8_t { UNICODE_QUICK_NARROW, UNICODE_QUICK_WIDE, UNICODE_QUICK_COMBINING, UNICODE_QUICK_HIDDEN };
constexpr int UNICODE_QUICK_PAGES = 256;
constexpr int UNICODE_QUICK_ROW_BYTES = 64;
constexpr uint8_t UNICODE_QUICK_NONE = 0xFF;
extern const uint8_t unicode_quick_row[UNICODE_QUICK_PAGES];
extern const uint8_t unicode_quick_rows[][UNICODE_QUICK_ROW_BYTES];

// Returns the quick table's kind of a code point, or -1 where the library
// has to answer.
inline int unicode_quick(uint32_t code_point) {
  if (code_point >= (uint32_t)UNICODE_QUICK_PAGES * 256) return -1;
  uint8_t row = unicode_quick_row[code_point >> 8];
  if (row == UNICODE_QUICK_NONE) return -1;
  return (unicode_quick_rows[row][(code_point & 0xFF) >> 2] >> ((code_point & 3) * 2)) & 3;
}

// Returns the class of a code point (any value; beyond U+10FFFF hidden).
inline UnicodeClass unicode_class(uint32_t code_point) {
  constexpr UnicodeClass CLASS_OF[] = {UNICODE_SHOWN, UNICODE_SHOWN, UNICODE_COMBINING, UNICODE_HIDDEN};
  int quick = unicode_quick(code_point);
  return quick >= 0 ? CLASS_OF[quick] : library_unicode_class(code_point);
}
// Returns the cells a code point takes: 0 for a combining mark, 2 for a
// wide one (East Asian wide and full-width, emoji), else 1 (ambiguous
// width counts as narrow; a hidden character's stand-in takes 1).
inline int unicode_cells(uint32_t code_point) {
  constexpr int CELLS_OF[] = {1, 2, 0, 1};
  int quick = unicode_quick(code_point);
  return quick >= 0 ? CELLS_OF[quick] : library_unicode_cells(code_point);
}
// Returns the cells of a UTF-8 text of length bytes by unicode_cells; a
// byte that starts no well-formed sequence counts as one cell.
int unicode_text_cells(const char* text, int length);
// Returns the character that Unicode's case folding gives a code point
// when it gives one character (Cyrillic, Greek, Armenian and the rest), else
// the code point itself (a folding into several, as of the sharp s, is
// left out).
uint32_t unicode_fold(uint32_t code_point);
// Writes the full case folding of a code point (one character or several,
// as the sharp s gives "ss") into out, capacity code points at most.
// Returns how many it wrote: 1 with the code point itself where it has no
// folding or it does not fit.
int unicode_fold_full(uint32_t code_point, uint32_t* out, int capacity);
// The Unicode version of the table, as "15.0.0".
const char* unicode_version();

// Returns the length of the well-formed UTF-8 character at s (n bytes at
// most) and stores it, exactly as utf8_sequence does; the two- and
// three-byte characters of most scripts are read here without a call.
inline int utf8_next(const unsigned char* s, int n, uint32_t* code_point) {
  if (n >= 2 && s[0] >= 0xC2 && s[0] <= 0xDF && (s[1] & 0xC0) == 0x80) {
    *code_point = (uint32_t)(s[0] & 0x1F) << 6 | (uint32_t)(s[1] & 0x3F);
    return 2;
  }
  if (n >= 3 && (s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
    uint32_t value = (uint32_t)(s[0] & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (uint32_t)(s[2] & 0x3F);
    if (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF)) return 0;  // overlong, surrogate
    *code_point = value;
    return 3;
  }
  return utf8_sequence(s, n, code_point);
}
