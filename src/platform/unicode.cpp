// Unicode widths and classes from utf8proc.
#include "platform/unicode.h"

#include <utf8proc.h>

#include "platform/platform.h"

namespace {

// Returns true for the bidirectional controls: the marks and the
// embeddings, overrides and isolates that would reorder a terminal's line.
bool is_bidi_control(uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

UnicodeClass unicode_class(uint32_t code_point) {
  if (code_point > 0x10FFFF) return UNICODE_HIDDEN;
  if (is_bidi_control(code_point)) return UNICODE_HIDDEN;
  switch (utf8proc_category((utf8proc_int32_t)code_point)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return UNICODE_COMBINING;
    case UTF8PROC_CATEGORY_MC:
      // A spacing mark (the vowel signs of Devanagari and its kin): the
      // library gives it no width, but terminals give it a column of its
      // own, so it takes a cell beside its letter.
      return UNICODE_SHOWN;
    case UTF8PROC_CATEGORY_CC:  // C0, DEL and C1
    case UTF8PROC_CATEGORY_CF:  // invisible formatting
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CN:
      return UNICODE_HIDDEN;
    default:
      // What takes no cell and is no mark shows nothing a reader could see.
      return utf8proc_charwidth((utf8proc_int32_t)code_point) == 0 ? UNICODE_HIDDEN : UNICODE_SHOWN;
  }
}

int unicode_cells(uint32_t code_point) {
  switch (unicode_class(code_point)) {
    case UNICODE_COMBINING:
      return 0;
    case UNICODE_HIDDEN:
      return 1;
    default:
      return utf8proc_charwidth((utf8proc_int32_t)code_point) >= 2 ? 2 : 1;  // spacing marks: 1
  }
}

int unicode_text_cells(const char* text, int length) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  int cells = 0;
  for (int i = 0; i < length;) {
    uint32_t code_point = s[i];
    int step = s[i] < 0x80 ? 1 : utf8_sequence(s + i, length - i, &code_point);
    if (step == 0) {
      ++cells;
      ++i;
      continue;
    }
    cells += unicode_cells(code_point);
    i += step;
  }
  return cells;
}

uint32_t unicode_fold(uint32_t code_point) {
  if (code_point > 0x10FFFF) return code_point;
  utf8proc_int32_t folded[4];
  int last_class = 0;
  utf8proc_ssize_t count = utf8proc_decompose_char((utf8proc_int32_t)code_point, folded, 4,
                                                   UTF8PROC_CASEFOLD, &last_class);
  return count == 1 ? (uint32_t)folded[0] : code_point;
}

int unicode_fold_full(uint32_t code_point, uint32_t* out, int capacity) {
  constexpr int FOLD_POINTS_MAX = 4;  // no folding is longer than three
  utf8proc_int32_t folded[FOLD_POINTS_MAX];
  int last_class = 0;
  utf8proc_ssize_t count = code_point > 0x10FFFF ? 0
                           : utf8proc_decompose_char((utf8proc_int32_t)code_point, folded, FOLD_POINTS_MAX,
                                                     UTF8PROC_CASEFOLD, &last_class);
  if (count < 1 || count > capacity || count > FOLD_POINTS_MAX) {
    if (capacity >= 1) out[0] = code_point;
    return capacity >= 1 ? 1 : 0;
  }
  for (int i = 0; i < (int)count; ++i) out[i] = (uint32_t)folded[i];
  return (int)count;
}

const char* unicode_version() { return utf8proc_unicode_version(); }
