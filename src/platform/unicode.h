// Characters beyond code page 437: how many cells each takes and which
// never reach a terminal as themselves, from one table (utf8proc's) that
// the reader, dawndusk-make, dawndusk-check, --print and --find share, so
// that they all agree whatever the locale or the C library says.
#pragma once
#include <cstdint>

// What a character is on a screen of cells.
enum UnicodeClass : uint8_t {
  UNICODE_SHOWN,      // takes one or two cells of its own
  UNICODE_COMBINING,  // a nonspacing or enclosing mark (Mn, Me): shown in the cell of
                      // the letter before it (a spacing mark, Mc, takes a cell)
  UNICODE_HIDDEN,     // a control, C1 control, bidirectional control, invisible
                      // formatting character, separator or unassigned code point:
                      // never sent as itself, a stand-in takes one cell
};

// Returns the class of a code point (any value; beyond U+10FFFF hidden).
UnicodeClass unicode_class(uint32_t code_point);
// Returns the cells a code point takes: 0 for a combining mark, 2 for a
// wide one (East Asian wide and full-width, emoji), else 1 (ambiguous
// width counts as narrow; a hidden character's stand-in takes 1).
int unicode_cells(uint32_t code_point);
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
