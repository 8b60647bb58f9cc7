// A topic line as text for standard output: the glyphs of code page 437 in
// the locale's character set, and the highlight markup (or marked words)
// as the terminal's emphasis, or dropped. Pure: the terminal's strings come
// in with the style.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define PRINT_SSE2 1
#endif

#include "platform/platform.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "text.h"

namespace {

enum Emphasis : uint8_t { PLAIN, HIGHLIGHTED, MARKED };

// Printable ASCII other than the markup's backslash: its own glyph in
// every character set.
constexpr bool own_glyph(int c) { return c >= ' ' && c < 0x7F && c != MARKUP_TOGGLE; }

// The same by a table: a find prints thousands of lines.
struct GlyphTable {
  bool own[256];
};
constexpr GlyphTable make_glyph_table() {
  GlyphTable table{};
  for (int c = 0; c < 256; ++c) table.own[c] = own_glyph(c);
  return table;
}
constexpr GlyphTable GLYPHS = make_glyph_table();

bool is_own_glyph(char c) { return GLYPHS.own[(uint8_t)c]; }

// Returns true when every one of the length bytes is its own glyph, eight
// at a time: a byte below a blank borrows when a blank is taken from it, one
// above '~' has its top bit set once one is added, and a backslash is a
// zero byte once the backslashes are taken out.
bool all_own_glyphs(const char* text, int length) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGH = 0x8080808080808080ull;
  auto own8 = [&](int from) {
    uint64_t x;
    std::memcpy(&x, text + from, 8);
    const uint64_t below_blank = (x - ' ' * ONES) & ~x;
    const uint64_t above_tilde = (x + ONES) | x;
    const uint64_t toggle = x ^ (uint64_t)(uint8_t)MARKUP_TOGGLE * ONES;
    const uint64_t is_toggle = (toggle - ONES) & ~toggle;
    return ((below_blank | above_tilde | is_toggle) & HIGH) == 0;
  };
  int at = 0;
#if PRINT_SSE2
  // Sixteen at a time where there are as many: a byte from a blank to '~'
  // is a positive one above 0x1F and below 0x7F; the last sixteen end the
  // text, some looked at twice.
  if (length >= 16) {
    const __m128i below = _mm_set1_epi8(0x1F), above = _mm_set1_epi8(0x7F);
    const __m128i toggle = _mm_set1_epi8(MARKUP_TOGGLE);
    auto own16 = [&](int from) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
      const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
      return _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(x, toggle), printable)) == 0xFFFF;
    };
    for (; at + 16 <= length; at += 16)
      if (!own16(at)) return false;
    return at == length || own16(length - 16);
  }
#endif
  for (; at + 8 <= length; at += 8)
    if (!own8(at)) return false;
  // The last bytes as the eight that end the text, some looked at twice.
  if (at < length && length >= 8) return own8(length - 8);
  for (; at < length; ++at)
    if (!is_own_glyph(text[at])) return false;
  return true;
}

}  // namespace

// Sixteen at a time where as many may be read, as all_own_glyphs looks.
int own_glyph_run(const char* text, int limit) {
  int at = 0;
#if PRINT_SSE2
  const __m128i below = _mm_set1_epi8(0x1F), above = _mm_set1_epi8(0x7F);
  const __m128i toggle = _mm_set1_epi8(MARKUP_TOGGLE);
  for (; at + 16 <= limit; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
    const unsigned own = (unsigned)_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(x, toggle), printable));
    if (own != 0xFFFF) return at + __builtin_ctz(~own);
  }
#endif
  while (at < limit && is_own_glyph(text[at])) ++at;
  return at;
}

namespace {

// Returns the length of an emphasis string; most are empty.
int text_length(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  return (int)std::strlen(text);
}

// The room the longest closing string takes.
int off_room_of(const TextStyle& style) {
  const int highlight = text_length(style.highlight_off), mark = text_length(style.mark_off);
  return highlight > mark ? highlight : mark;
}

// topic_line_text for a line that is not a plain copy: glyph by glyph.
__attribute__((noinline)) int styled_line_text(const char* line, const uint8_t* marked, const TextStyle& style,
                                                char* out, int capacity) {
  out[0] = '\0';
  const int off_length[] = {0, text_length(style.highlight_off), text_length(style.mark_off)};
  const int off_room = off_length[1] > off_length[2] ? off_length[1] : off_length[2];
  const char* on[] = {nullptr, style.highlight_on, style.mark_on};
  const char* off[] = {nullptr, style.highlight_off, style.mark_off};
  const int on_length[] = {0, text_length(on[1]), text_length(on[2])};
  int length = 0;
  bool highlighted = false;
  Emphasis shown = PLAIN;
  for (int i = 0; line[i] != '\0' && line[i] != '\n';) {
    if (line[i] == MARKUP_TOGGLE && line[i + 1] == MARKUP_TOGGLE) {
      highlighted = !highlighted;
      i += 2;
      continue;
    }
    Emphasis wanted = (marked != nullptr && marked[i]) ? MARKED : highlighted ? HIGHLIGHTED : PLAIN;
    if (on_length[wanted] == 0) wanted = PLAIN;
    if (wanted == shown && is_own_glyph(line[i])) {
      // A run of printable ASCII in the emphasis shown goes at once: a
      // find prints thousands of lines.
      int run = 1;
      if (marked == nullptr)
        while (is_own_glyph(line[i + run])) ++run;
      else
        while (is_own_glyph(line[i + run]) && (marked[i + run] != 0) == (marked[i] != 0)) ++run;
      const int room = capacity - 1 - off_room - length;
      const bool cut = run > room;
      if (cut) run = room > 0 ? room : 0;
      std::memcpy(out + length, line + i, (size_t)run);
      length += run;
      out[length] = '\0';
      if (cut) break;
      i += run;
      continue;
    }
    char glyph[4];
    const char* glyph_text = glyph;
    uint8_t code = (uint8_t)line[i];
    // Printable ASCII is its own glyph in every character set.
    int glyph_length = code >= ' ' && code < 0x7F ? (glyph[0] = (char)code, 1) : cp437_glyph_text(code, style.utf8, glyph);
    int taken = 1;
    uint16_t entry;
    int cells;
    int cluster = line[i] == TEXT_CLUSTER_ESCAPE ? text_cluster(line + i + 1, &entry, &cells) : 0;
    if (cluster > 0) {
      // As written where the locale is UTF-8; else a stand-in a cell, as
      // the screen shows it.
      taken = 1 + cluster;
      if (style.utf8 && entry != EXTRA_NONE) {
        glyph_text = line + i + 1;
        glyph_length = cluster;
      } else {
        glyph[0] = glyph[1] = (char)EXTRA_CELL_CODE;
        glyph_length = cells;
      }
    }
    // The change of emphasis, the glyph and the closing string must fit.
    int change = wanted != shown ? off_length[shown] + on_length[wanted] : 0;
    if (length + change + glyph_length + off_room >= capacity) break;
    if (wanted != shown) {
      if (shown != PLAIN) text_append_whole(out, capacity, &length, off[shown], off_length[shown]);
      if (wanted != PLAIN) text_append_whole(out, capacity, &length, on[wanted], on_length[wanted]);
      shown = wanted;
    }
    text_append_whole(out, capacity, &length, glyph_text, glyph_length);
    i += taken;
  }
  if (shown != PLAIN) text_append_whole(out, capacity, &length, off[shown], off_length[shown]);
  return length;
}

}  // namespace

// Converts the line, up to its newline or NUL, into out. A pair of
// backslashes toggles the highlight, shown between style.highlight_on and
// style.highlight_off (nothing when those are empty); bytes whose entry in
// marked is nonzero are shown between style.mark_on and style.mark_off,
// before the highlight. Each line starts and ends plain. Stops before the
// first glyph that does not fit with the closing string. Returns the
// length; out is NUL-terminated.
int topic_line_text(const char* line, const uint8_t* marked, const TextStyle& style, char* out, int capacity) {
  if (capacity <= 0) return 0;
  // A line of printable ASCII without marks is itself: a find prints
  // thousands of them, so this road is kept short.
  if (marked == nullptr) {
    const int whole = (int)(strchrnul(line, '\n') - line);
    if (whole <= capacity - 1 - off_room_of(style) && all_own_glyphs(line, whole)) {
      std::memcpy(out, line, (size_t)whole);
      out[whole] = '\0';
      return whole;
    }
  }
  return styled_line_text(line, marked, style, out, capacity);
}
