// Finding words in a topic's text: case is ignored for the letters of code
// page 437 that come in two cases. Pure: text and words come in as bytes.
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define FIND_SSE2 1
#endif
#if FIND_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define FIND_AVX2 1
#endif

#include "platform/platform.h"
#include "platform/unicode.h"
#include "screen/screen.h"
#include "topic/topic.h"

namespace {

// Capital and small letter pairs of code page 437 beyond ASCII.
constexpr uint8_t CAPITAL_PAIRS[][2] = {
    {0x80, 0x87},  // C cedilla
    {0x8E, 0x84},  // A diaeresis
    {0x8F, 0x86},  // A ring
    {0x90, 0x82},  // E acute
    {0x92, 0x91},  // AE
    {0x99, 0x94},  // O diaeresis
    {0x9A, 0x81},  // U diaeresis
    {0xA5, 0xA4},  // N tilde
    {0xE4, 0xE5},  // sigma
};

struct FoldTable {
  uint8_t small[256];
};

constexpr FoldTable make_fold_table() {
  FoldTable table{};
  for (int c = 0; c < 256; ++c) table.small[c] = (uint8_t)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& pair : CAPITAL_PAIRS) table.small[pair[0]] = pair[1];
  return table;
}

constexpr FoldTable FOLD = make_fold_table();

// How common a small letter is in English text, most common first; a
// word is looked for by its least common byte, which stops the scan less
// often. Bytes not listed count as rarer than every letter.
constexpr char LETTERS_BY_FREQUENCY[] = " etaoinshrdlcumwfgypbvkjxqz";

constexpr int commonness(uint8_t c) {
  for (int i = 0; LETTERS_BY_FREQUENCY[i] != '\0'; ++i)
    if ((uint8_t)LETTERS_BY_FREQUENCY[i] == c) return (int)sizeof LETTERS_BY_FREQUENCY - i;
  return 0;
}

// Returns true when the folded word occurs in the folded text: each place
// of its rarest byte is tried, found by memchr, which is faster on this
// machine than any skipping search written here.
bool occurs(const FindWords& words, int w, const char* text, int length) {
  const int n = words.length[w];
  const int at = words.rare_at[w];
  const char* word = words.folded[w];
  const char* end = text + length;
  const char* from = text + at;
  while (from < end) {
    const char* hit = static_cast<const char*>(std::memchr(from, word[at], (size_t)(end - from)));
    if (hit == nullptr) return false;
    const char* start = hit - at;
    if (start + n <= end && std::memcmp(start, word, (size_t)n) == 0) return true;
    from = hit + 1;
  }
  return false;
}

// Bytes that stand in a line converted from UTF-8 only where they stood
// in the file: every character of two or more bytes becomes a code of
// 0x80 or above, a control glyph, a punctuation mark or '?'.
constexpr bool is_key_byte(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The letters that a character beyond ASCII folds into with nothing
// beyond ASCII beside them: the sharp s's "ss", the long s, the Kelvin
// sign and the Latin ligatures ff, fi, fl, ffi, ffl and st.
constexpr char LETTERS_FOLDED_FROM_BEYOND[] = "fiklst";

// Those characters in UTF-8, by their bytes (a third within a range),
// beta (a line of code page 437's characters has it as the sharp s), and
// the sharp s of code page 437, whose byte E1 leads the capital sharp s of
// UTF-8 too.
constexpr uint8_t CP437_SHARP_S = 0xE1;
constexpr struct {
  uint8_t lead, second, third_min, third_max;
  int length;
} FOLDING_INTO_ASCII[] = {
    {0xC3, 0x9F, 0, 0, 2},        // sharp s
    {0xC5, 0xBF, 0, 0, 2},        // long s
    {0xCE, 0xB2, 0, 0, 2},        // beta, which code page 437 draws as its sharp s
    {0xE2, 0x84, 0xAA, 0xAA, 3},  // Kelvin sign
    {0xEF, 0xAC, 0x80, 0x86, 3},  // the ligatures ff to st
};

// Returns true when the text at the place holds the key, n folded bytes.
bool key_here(const char* text, const char* key, int n) {
  for (int i = 0; i < n; ++i)
    if (FOLD.small[(uint8_t)text[i]] != (uint8_t)key[i]) return false;
  return true;
}

int lowest_bit(unsigned bits) { return __builtin_ctz(bits); }

// A find reads whole collections: with SSE2 the text is looked at 16
// bytes at a time, elsewhere a byte at a time (and the last bytes of every
// text so). AVX2 was slower here: a find is over before the processor's
// wide units are up to speed.
constexpr int LANES = 16;
constexpr int SPAN = 4 * LANES;  // what a file's scan looks at in one step
// A line longer than a read holds at least this many whole spans without
// a newline (254 bytes, less a span but one at each end); where a file
// has that, its lines are measured one by one.
constexpr int SPANS_IN_LONG_LINE = (TOPIC_READ_MAX - 2 * (SPAN - 1)) / SPAN;
static_assert(SPANS_IN_LONG_LINE >= 1);

#if FIND_SSE2
__m128i load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Two bytes of the key (at one and two) at their distance, 64 places at a
// time (16 near the end), a letter matching in both cases with its 0x20
// bit set; each such place is then compared whole. Searches the places
// from *at up to last and leaves *at where it stopped, the bytes looked at
// from one on ORed into *seen. Returns the place found, or -1.
int find_key_blocks(const char* text, int last, const char* key, int n, int one, int two, int* at, __m128i* seen) {
  const __m128i first = _mm_set1_epi8(key[one]);
  const __m128i final = _mm_set1_epi8(key[two]);
  const __m128i first_case = _mm_set1_epi8(key[one] >= 'a' ? 0x20 : 0);
  const __m128i final_case = _mm_set1_epi8(key[two] >= 'a' ? 0x20 : 0);
  int place = *at;
  __m128i bytes = _mm_setzero_si128();
  // A span at a time, its four blocks' places tested together: most spans
  // hold none, and cost one test.
  auto places = [&](int from) {
    const __m128i at_one = load16(text + from + one);
    bytes = _mm_or_si128(bytes, at_one);
    const __m128i starts = _mm_cmpeq_epi8(_mm_or_si128(at_one, first_case), first);
    return _mm_and_si128(starts, _mm_cmpeq_epi8(_mm_or_si128(load16(text + from + two), final_case), final));
  };
  for (; place + SPAN - 1 <= last; place += SPAN) {
    const __m128i a = places(place), b = places(place + LANES);
    const __m128i c = places(place + 2 * LANES), d = places(place + 3 * LANES);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
    const uint64_t found = (uint64_t)(unsigned)_mm_movemask_epi8(a) | (uint64_t)(unsigned)_mm_movemask_epi8(b) << 16 |
                           (uint64_t)(unsigned)_mm_movemask_epi8(c) << 32 |
                           (uint64_t)(unsigned)_mm_movemask_epi8(d) << 48;
    for (uint64_t bits = found; bits != 0; bits &= bits - 1)
      if (key_here(text + place + __builtin_ctzll(bits), key, n)) return place + __builtin_ctzll(bits);
  }
  for (; place + LANES - 1 <= last; place += LANES) {
    const __m128i at_one = load16(text + place + one);
    bytes = _mm_or_si128(bytes, at_one);
    __m128i starts = _mm_cmpeq_epi8(_mm_or_si128(at_one, first_case), first);
    __m128i ends = _mm_cmpeq_epi8(_mm_or_si128(load16(text + place + two), final_case), final);
    for (unsigned bits = (unsigned)_mm_movemask_epi8(_mm_and_si128(starts, ends)); bits != 0; bits &= bits - 1)
      if (key_here(text + place + lowest_bit(bits), key, n)) return place + lowest_bit(bits);
  }
  *at = place;
  *seen = bytes;
  return -1;
}

// What topic_file_scan finds in blocks of 16 bytes from the start: the
// header reads, whether a byte is special, and whether a line may be
// longer than a read. Returns the offset it stopped at, or -1 when the
// starts overflow.
struct BlockScan {
  int count;
  bool special;
  bool maybe_long;
};
int scan_blocks(const char* text, int length, int* starts, int capacity, BlockScan* found) {
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  // The least and the greatest byte seen in each lane: a NUL, or a byte of
  // 0x80 or above, is special.
  __m128i least = _mm_set1_epi8((char)0xFF), greatest = zero;
  int without_newline = 0, longest = 0;
  int at = 0;
  // Four blocks at a time, their newlines a bit a byte; the byte after
  // each newline says whether it begins a header read. The byte after the
  // blocks may be read so: at most the terminating NUL.
  for (; at + SPAN <= length; at += SPAN) {
    uint64_t ends = 0;
    for (int b = 0; b < SPAN / LANES; ++b) {
      const __m128i chunk = load16(text + at + b * LANES);
      ends |= (uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, newline)) << (b * LANES);
      least = _mm_min_epu8(least, chunk);
      greatest = _mm_max_epu8(greatest, chunk);
    }
    without_newline = ends == 0 ? without_newline + 1 : 0;
    longest = without_newline > longest ? without_newline : longest;
    for (; ends != 0; ends &= ends - 1) {
      const int start = at + __builtin_ctzll(ends) + 1;
      if (text[start] == ' ' || text[start] == '\n' || start == length) continue;
      if (found->count == capacity) return -1;
      starts[found->count++] = start;
    }
  }
  found->special = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(least, zero), greatest)) != 0;
  found->maybe_long = longest >= SPANS_IN_LONG_LINE;
  return at;
}
#endif

#if FIND_AVX2
__attribute__((target("avx2"))) __m256i load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// scan_blocks with a span in two loads of 32 bytes, where the processor
// has AVX2: the one pass that a find makes over every file holding a
// word. The bytes after the newlines are looked at 32 at a time too (the
// loads one byte on), so only a header read, not every newline, costs a
// step of its own.
__attribute__((target("avx2"))) int scan_wide_blocks(const char* text, int length, int* starts, int capacity,
                                                     BlockScan* found) {
  const __m256i newline = _mm256_set1_epi8('\n'), blank = _mm256_set1_epi8(' ');
  const __m256i zero = _mm256_setzero_si256();
  __m256i least = _mm256_set1_epi8((char)0xFF), greatest = zero;
  int without_newline = 0, longest = 0;
  int at = 0;
  for (; at + SPAN <= length; at += SPAN) {
    const __m256i low = load32(text + at);
    const __m256i high = load32(text + at + SPAN / 2);
    const __m256i low_next = load32(text + at + 1);
    const __m256i high_next = load32(text + at + SPAN / 2 + 1);
    least = _mm256_min_epu8(least, _mm256_min_epu8(low, high));
    greatest = _mm256_max_epu8(greatest, _mm256_max_epu8(low, high));
    const bool newlines = _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, newline),
                                                               _mm256_cmpeq_epi8(high, newline))) != 0;
    without_newline = newlines ? 0 : without_newline + 1;
    longest = without_newline > longest ? without_newline : longest;
    // Newlines whose next byte is neither a blank nor a newline.
    const __m256i low_ends = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(low_next, blank), _mm256_cmpeq_epi8(low_next, newline)),
        _mm256_cmpeq_epi8(low, newline));
    const __m256i high_ends = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(high_next, blank), _mm256_cmpeq_epi8(high_next, newline)),
        _mm256_cmpeq_epi8(high, newline));
    const __m256i ends_any = _mm256_or_si256(low_ends, high_ends);
    if (_mm256_testz_si256(ends_any, ends_any)) continue;
    uint64_t ends = (uint64_t)(unsigned)_mm256_movemask_epi8(low_ends) |
                    (uint64_t)(unsigned)_mm256_movemask_epi8(high_ends) << (SPAN / 2);
    for (; ends != 0; ends &= ends - 1) {
      const int start = at + __builtin_ctzll(ends) + 1;
      if (start == length) continue;
      if (found->count == capacity) {
        _mm256_zeroupper();
        return -1;
      }
      starts[found->count++] = start;
    }
  }
  found->special = _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(least, zero), greatest)) != 0;
  found->maybe_long = longest >= SPANS_IN_LONG_LINE;
  _mm256_zeroupper();
  return at;
}

// find_key_blocks over 64 places a step in loads of 32 bytes, where the
// processor has AVX2; it stops where fewer than 64 places are left.
__attribute__((target("avx2"))) int find_key_wide(const char* text, int last, const char* key, int n, int one,
                                                  int two, int* at, __m128i* seen) {
  const __m256i first = _mm256_set1_epi8(key[one]);
  const __m256i final = _mm256_set1_epi8(key[two]);
  const __m256i first_case = _mm256_set1_epi8(key[one] >= 'a' ? 0x20 : 0);
  const __m256i final_case = _mm256_set1_epi8(key[two] >= 'a' ? 0x20 : 0);
  __m256i bytes = _mm256_setzero_si256();
  int place = *at;
  for (; place + SPAN - 1 <= last; place += SPAN) {
    const __m256i low = load32(text + place + one), high = load32(text + place + one + SPAN / 2);
    const __m256i low_two = load32(text + place + two), high_two = load32(text + place + two + SPAN / 2);
    bytes = _mm256_or_si256(bytes, _mm256_or_si256(low, high));
    const __m256i a = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(low, first_case), first),
                                       _mm256_cmpeq_epi8(_mm256_or_si256(low_two, final_case), final));
    const __m256i b = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(high, first_case), first),
                                       _mm256_cmpeq_epi8(_mm256_or_si256(high_two, final_case), final));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) continue;
    const uint64_t found = (uint64_t)(unsigned)_mm256_movemask_epi8(a) |
                           (uint64_t)(unsigned)_mm256_movemask_epi8(b) << (SPAN / 2);
    for (uint64_t bits = found; bits != 0; bits &= bits - 1)
      if (key_here(text + place + __builtin_ctzll(bits), key, n)) {
        _mm256_zeroupper();
        return place + __builtin_ctzll(bits);
      }
  }
  *at = place;
  *seen = _mm_or_si128(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
  _mm256_zeroupper();
  return -1;
}

// Whether the processor has AVX2: asked once.
int wide_blocks_known = -1;
bool wide_blocks() {
  if (wide_blocks_known < 0) wide_blocks_known = __builtin_cpu_supports("avx2") ? 1 : 0;
  return wide_blocks_known != 0 && find_wide_scan != 0;
}
#endif

// Returns true when a line of the text (to its newline) is longer than a
// read: TOPIC_READ_MAX bytes and its newline, or more without one.
bool has_long_line(const char* text, int length) {
  for (int at = 0; at < length;) {
    const void* newline = std::memchr(text + at, '\n', (size_t)(length - at));
    if (newline == nullptr) return length - at > TOPIC_READ_MAX;
    int end = (int)(static_cast<const char*>(newline) - text);
    if (end - at >= TOPIC_READ_MAX) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

int find_wide_scan = 1;

uint8_t fold_case(uint8_t c) { return FOLD.small[c]; }

namespace {

// Returns true when one of those characters begins at the byte i (80h or
// above) of the text.
bool folds_into_ascii_at(const unsigned char* s, int length, int i) {
  if (s[i] == CP437_SHARP_S) return true;
  for (const auto& c : FOLDING_INTO_ASCII)
    if (s[i] == c.lead && i + c.length <= length && s[i + 1] == c.second &&
        (c.length == 2 || (s[i + 2] >= c.third_min && s[i + 2] <= c.third_max)))
      return true;
  return false;
}

}  // namespace

// Only the bytes of 80h and above are looked at, found 16 at a time.
bool text_may_fold_into_ascii(const char* text, int length) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
#if FIND_SSE2
  for (; i + LANES <= length; i += LANES)
    for (unsigned bits = (unsigned)_mm_movemask_epi8(load16(text + i)); bits != 0; bits &= bits - 1)
      if (folds_into_ascii_at(s, length, i + lowest_bit(bits))) return true;
#endif
  for (; i < length; ++i)
    if (s[i] >= 0x80 && folds_into_ascii_at(s, length, i)) return true;
  return false;
}

namespace {

constexpr uint64_t ASCII_ONES = 0x0101010101010101ull;
constexpr uint64_t ASCII_HIGH = 0x8080808080808080ull;

// Returns eight ASCII bytes with their capitals small: a byte is a capital
// when it is at least 'A' and not above 'Z'; its 0x20 bit is then set.
uint64_t fold_ascii8(uint64_t chunk) {
  uint64_t at_least_a = chunk + (0x80 - 'A') * ASCII_ONES;
  uint64_t above_z = chunk + (0x80 - 'Z' - 1) * ASCII_ONES;
  uint64_t capital = (at_least_a ^ above_z) & ASCII_HIGH;
  return chunk | capital >> 2;
}

// No character folds into more than three.
constexpr int FOLD_POINTS_MAX = 3;
constexpr int UTF8_BYTES_MAX = 4;
constexpr int PIECE_MAX = 1 + FOLD_POINTS_MAX * UTF8_BYTES_MAX * CLUSTER_BYTES_MAX;

// Writes the folding of the code points (count of them) into piece as the
// folded text has it: behind an escape, or plain where it is all ASCII
// (so that "STRASSE" meets the sharp s). Returns its length.
int fold_piece(const uint32_t* points, int count, char* piece) {
  bool ascii = true;
  for (int p = 0; p < count; ++p) ascii = ascii && points[p] < 0x80;
  int length = 0;
  if (!ascii) piece[length++] = TEXT_CLUSTER_ESCAPE;
  for (int p = 0; p < count; ++p) length += utf8_encode(points[p], piece + length);
  return length;
}

// The foldings of the codes 80h to FFh of code page 437, as those of the
// characters they stand for: a letter of a line turned into code page 437
// meets the same letter kept behind its escape in a line that is not.
struct Cp437Folding {
  uint8_t length;
  char bytes[1 + FOLD_POINTS_MAX * UTF8_BYTES_MAX];
};
constexpr int CP437_HIGH_FIRST = 0x80;

const Cp437Folding* cp437_foldings() {
  static Cp437Folding table[256 - CP437_HIGH_FIRST];
  static bool made = false;
  if (!made) {
    for (int c = CP437_HIGH_FIRST; c < 256; ++c) {
      uint32_t points[FOLD_POINTS_MAX];
      int count = unicode_fold_full(cp437_unicode[c], points, FOLD_POINTS_MAX);
      table[c - CP437_HIGH_FIRST].length = (uint8_t)fold_piece(points, count, table[c - CP437_HIGH_FIRST].bytes);
    }
    made = true;
  }
  return table;
}

// Folds a text that holds bytes of 0x80 or above by full case folding:
// each code of code page 437 from 80h on and each cluster behind an
// escape become their characters' foldings behind an escape, or plain
// ASCII where that is all they fold into (the sharp s "ss"). The folded text
// may be longer; each byte written gets in from the offset (plus base) of
// the character it came from. Stops before a character that would not
// fit in capacity. Returns the length written.
int fold_beyond_ascii(const char* text, int length, char* out, int capacity, int* from, int base) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  int written = 0;
  for (int at = 0; at < length;) {
    // Eight bytes at a time where none is 80h or above or an escape.
    if (at + 8 <= length && written + 8 <= capacity) {
      uint64_t chunk;
      std::memcpy(&chunk, text + at, 8);
      const uint64_t escapes = chunk ^ (uint64_t)(uint8_t)TEXT_CLUSTER_ESCAPE * ASCII_ONES;
      if (((chunk | ((escapes - ASCII_ONES) & ~escapes)) & ASCII_HIGH) == 0) {
        chunk = fold_ascii8(chunk);
        std::memcpy(out + written, &chunk, 8);
        if (from != nullptr)
          for (int k = 0; k < 8; ++k) from[written + k] = base + at + k;
        at += 8;
        written += 8;
        continue;
      }
    }
    // A byte below 80h other than an escape is a byte of its own.
    if (s[at] < CP437_HIGH_FIRST && text[at] != TEXT_CLUSTER_ESCAPE) {
      if (written == capacity) break;
      out[written] = (char)FOLD.small[s[at]];
      if (from != nullptr) from[written] = base + at;
      ++written;
      ++at;
      continue;
    }
    const int start = at;
    char piece[PIECE_MAX];
    int piece_length = 0;
    uint16_t entry;
    int cells;
    const int cluster = text[at] == TEXT_CLUSTER_ESCAPE ? text_cluster(text + at + 1, &entry, &cells) : 0;
    if (cluster > 0 && at + 1 + cluster <= length) {
      uint32_t points[FOLD_POINTS_MAX * CLUSTER_BYTES_MAX];
      int count = 0;
      for (int k = at + 1; k < at + 1 + cluster;) {
        uint32_t code_point = s[k];
        int step = s[k] < 0x80 ? 1 : utf8_sequence(s + k, at + 1 + cluster - k, &code_point);
        if (step == 0) step = 1;
        count += unicode_fold_full(code_point, points + count, FOLD_POINTS_MAX);
        k += step;
      }
      piece_length = fold_piece(points, count, piece);
      at += 1 + cluster;
    } else if (s[at] >= CP437_HIGH_FIRST) {
      const Cp437Folding& folding = cp437_foldings()[s[at] - CP437_HIGH_FIRST];
      piece_length = folding.length;
      std::memcpy(piece, folding.bytes, (size_t)piece_length);
      ++at;
    } else {
      piece[piece_length++] = (char)FOLD.small[s[at]];
      ++at;
    }
    if (written + piece_length > capacity) break;
    std::memcpy(out + written, piece, (size_t)piece_length);
    if (from != nullptr)
      for (int k = 0; k < piece_length; ++k) from[written + k] = base + start;
    written += piece_length;
  }
  return written;
}

}  // namespace

// Folds ASCII eight bytes at a time, in place of length: every find reads
// whole collections. A text with a byte of 0x80 or above is folded again
// by full case folding, which may change its length.
int fold_text(const char* text, int length, char* out, int capacity, int* from, int base) {
  if (length > capacity) length = capacity;
  uint64_t high = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text + i, 8);
    if (chunk & ASCII_HIGH) {
      high = 1;
      break;
    }
    chunk = fold_ascii8(chunk);
    std::memcpy(out + i, &chunk, 8);
  }
  for (; i < length && high == 0; ++i) {
    high |= (uint8_t)text[i] & 0x80;
    out[i] = (char)FOLD.small[(uint8_t)text[i]];
  }
  if (high != 0) return fold_beyond_ascii(text, length, out, capacity, from, base);
  if (from != nullptr)
    for (int k = 0; k < length; ++k) from[k] = base + k;
  return length;
}

// Returns true when the word is nothing but white space: it would be
// found on nearly every line, as an empty word would be everywhere.
static bool only_blanks(const char* word, int length) {
  for (int i = 0; i < length; ++i)
    if (word[i] != ' ' && (word[i] < '\t' || word[i] > '\r')) return false;
  return true;
}

// Takes the words (code page 437) for matching. Returns 0, or -1 when there
// are none, more than FIND_WORDS_MAX, or one is empty or only blanks,
// longer than FIND_WORD_MAX or holds a newline.
int find_words_prepare(const char* const* words, int count, FindWords* out) {
  out->count = 0;
  out->keys_fold_from_beyond = 0;
  if (count <= 0 || count > FIND_WORDS_MAX) return -1;
  for (int i = 0; i < count; ++i) {
    int length = (int)std::strlen(words[i]);
    // Words are found within a line, never across its end.
    if (only_blanks(words[i], length) || length > FIND_WORD_MAX || std::memchr(words[i], '\n', (size_t)length))
      return -1;
    length = fold_text(words[i], length, out->folded[i], FOLDED_WORD_MAX, nullptr, 0);
    out->folded[i][length] = '\0';
    out->length[i] = (uint8_t)length;
    out->beyond_ascii[i] = 0;
    for (int k = 0; k < length; ++k)
      if ((uint8_t)out->folded[i][k] >= 0x80 || out->folded[i][k] == TEXT_CLUSTER_ESCAPE) out->beyond_ascii[i] = 1;
    out->rare_at[i] = 0;
    for (int k = 1; k < length; ++k)
      if (commonness((uint8_t)out->folded[i][k]) < commonness((uint8_t)out->folded[i][out->rare_at[i]]))
        out->rare_at[i] = (uint8_t)k;
    out->key_at[i] = 0;
    out->key_length[i] = 0;
    for (int k = 0; k < length;) {
      int run = 0;
      while (k + run < length && is_key_byte((uint8_t)out->folded[i][k + run])) ++run;
      if (run > out->key_length[i]) {
        out->key_at[i] = (uint8_t)k;
        out->key_length[i] = (uint8_t)run;
      }
      k += run + 1;
    }
    // The two least common bytes of the key, in the order they stand.
    const char* key = out->folded[i] + out->key_at[i];
    for (int k = 0; k < out->key_length[i]; ++k)
      if (std::strchr(LETTERS_FOLDED_FROM_BEYOND, key[k]) != nullptr) out->keys_fold_from_beyond = 1;
    int rarest = 0, second = -1;
    for (int k = 1; k < out->key_length[i]; ++k)
      if (commonness((uint8_t)key[k]) < commonness((uint8_t)key[rarest])) rarest = k;
    for (int k = 0; k < out->key_length[i]; ++k)
      if (k != rarest && (second < 0 || commonness((uint8_t)key[k]) < commonness((uint8_t)key[second]))) second = k;
    if (second < 0) second = rarest;
    out->pair_first[i] = (uint8_t)(rarest < second ? rarest : second);
    out->pair_second[i] = (uint8_t)(rarest < second ? second : rarest);
  }
  out->count = count;
  return 0;
}

// Returns the words (bit i for word i) that occur in the folded text.
uint32_t find_words_in(const FindWords& words, const char* folded, int length) {
  uint32_t found = 0;
  for (int i = 0; i < words.count; ++i)
    if (occurs(words, i, folded, length)) found |= 1u << i;
  return found;
}

// Returns the mask of all the words.
uint32_t find_all(const FindWords& words) { return words.count >= 32 ? ~0u : (1u << words.count) - 1; }

// Pairs are taken from the left, as the markup writer takes them; the
// runs between switches are folded whole.
int fold_shown(const char* text, int length, char* out, int capacity, int* from) {
  int shown = 0;
  for (int at = 0; at < length;) {
    int end = at;  // the run up to the next switch
    for (;;) {
      const void* backslash = std::memchr(text + end, MARKUP_TOGGLE, (size_t)(length - end));
      if (backslash == nullptr) {
        end = length;
        break;
      }
      end = (int)(static_cast<const char*>(backslash) - text);
      if (end + 1 < length && text[end + 1] == MARKUP_TOGGLE) break;
      ++end;  // a lone backslash is shown
    }
    shown += fold_text(text + at, end - at, out + shown, capacity - shown, from == nullptr ? nullptr : from + shown, at);
    at = end + 2;  // past the switch
  }
  return shown;
}

bool has_highlight_switch(const char* text, int length) {
  constexpr char SWITCH[] = {MARKUP_TOGGLE, MARKUP_TOGGLE, '\0'};
  return std::string_view(text, (size_t)length).find(SWITCH) != std::string_view::npos;
}

// Marks (nonzero) every byte of the line, up to its newline or NUL, that
// belongs to an occurrence of a word in the line as shown; the highlight
// switches inside an occurrence are marked with it. Returns the words that
// occur in it.
uint32_t find_mark_line(const FindWords& words, const char* line, uint8_t* marked) {
  int length = 0;
  while (line[length] != '\0' && line[length] != '\n') ++length;
  static char folded[FOLDED_FORM_MAX];
  static int from[FOLDED_FORM_MAX];
  if (length > TOPIC_FORM_MAX) length = TOPIC_FORM_MAX;
  const int shown = fold_shown(line, length, folded, FOLDED_FORM_MAX, from);
  std::memset(marked, 0, (size_t)length + 1);
  std::string_view text(folded, (size_t)shown);
  uint32_t found = 0;
  for (int i = 0; i < words.count; ++i) {
    std::string_view word(words.folded[i], words.length[i]);
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      found |= 1u << i;
      const int first = from[at];
      int last = from[at + word.size() - 1];
      // A character that folds into several bytes is marked whole.
      uint16_t entry;
      int cells;
      if (line[last] == TEXT_CLUSTER_ESCAPE) last += text_cluster(line + last + 1, &entry, &cells);
      if (last > length - 1) last = length - 1;
      std::memset(marked + first, 1, (size_t)(last - first + 1));
    }
  }
  return found;
}


int find_key(const FindWords& words, int w, const char* text, int length) {
  return find_key_noting(words, w, text, length, nullptr);
}

// The blocks note the bytes they load; the few before and after them are
// looked at one by one.
int find_key_noting(const FindWords& words, int w, const char* text, int length, int* beyond_ascii) {
  const int n = words.key_length[w];
  if (n == 0) return 0;
  const char* key = words.folded[w] + words.key_at[w];
  const int last = length - n;  // the last place the key can start
  int at = 0;
  int seen_from = 0, seen_to = 0;  // the bytes the blocks looked at
  int high = 0;
#if FIND_SSE2
  __m128i seen = _mm_setzero_si128(), seen_wide = _mm_setzero_si128();
  int found = -1;
#if FIND_AVX2
  if (wide_blocks())
    found = find_key_wide(text, last, key, n, words.pair_first[w], words.pair_second[w], &at, &seen_wide);
  if (found >= 0) return found;
#endif
  found = find_key_blocks(text, last, key, n, words.pair_first[w], words.pair_second[w], &at, &seen);
  if (found >= 0) return found;
  high = _mm_movemask_epi8(_mm_or_si128(seen, seen_wide));
  seen_from = words.pair_first[w];
  seen_to = at + seen_from;
#endif
  for (; at <= last; ++at)
    if (FOLD.small[(uint8_t)text[at]] == (uint8_t)key[0] && key_here(text + at, key, n)) return at;
  if (beyond_ascii != nullptr) {
    for (int i = 0; i < seen_from && i < length; ++i) high |= (uint8_t)text[i] & 0x80;
    for (int i = seen_to > seen_from ? seen_to : seen_from; i < length; ++i) high |= (uint8_t)text[i] & 0x80;
    *beyond_ascii = high != 0;
  }
  return -1;
}

// Returns true when word w, folded beyond ASCII, is at the place of the
// text (length bytes): the text there is folded to compare. A byte of it
// folds into one at least, a cluster into one for each of its bytes at
// worst (the Kelvin sign's three and escape into "k").
static bool folded_word_here(const FindWords& words, int w, const char* text, int at, int length) {
  const int n = words.length[w];
  constexpr int WINDOW_MAX = (1 + UTF8_BYTES_MAX) * FOLDED_WORD_MAX;
  char folded[FOLD_GROWTH_MAX * WINDOW_MAX];
  const int window = length - at < WINDOW_MAX ? length - at : WINDOW_MAX;
  const int got = fold_text(text + at, window, folded, (int)sizeof folded, nullptr, 0);
  return got >= n && std::memcmp(folded, words.folded[w], (size_t)n) == 0;
}

// Found by its key, then compared whole around it. A word folded beyond
// ASCII is in no text of plain ASCII, and is compared place by place
// elsewhere.
int find_word(const FindWords& words, int w, const char* text, int length) {
  const int n = words.length[w];
  const int key_at = words.key_at[w];
  if (words.beyond_ascii[w]) {
    if (text_is_ascii(text, length)) return -1;
    for (int at = 0; at < length; ++at)
      if (folded_word_here(words, w, text, at, length)) return at;
    return -1;
  }
  if (words.key_length[w] == 0) {
    for (int at = 0; at + n <= length; ++at)
      if (key_here(text + at, words.folded[w], n)) return at;
    return -1;
  }
  // Keys that begin at key_at + 0 .. length - n + key_at.
  const int span = length - n + words.key_length[w];
  for (int from = 0; from <= length - n;) {
    int found = find_key(words, w, text + key_at + from, span - from);
    if (found < 0) return -1;
    int start = from + found;
    if (key_here(text + start, words.folded[w], n)) return start;
    from = start + 1;
  }
  return -1;
}

// The newlines are counted 64 bytes at a time, each lane's count a byte
// added up every 63 steps, before it could wrap; the last bytes are
// counted from the bits of the 16 that end the text, and the last newline
// is looked for backwards.
int text_lines_before(const char* text, int at, int* line_start) {
  int count = 0, i = 0;
#if FIND_SSE2
  constexpr int STEPS_PER_SUM = 63;  // four newlines a lane each step
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (i + SPAN <= at) {
    __m128i lanes = zero;
    for (int steps = 0; steps < STEPS_PER_SUM && i + SPAN <= at; ++steps, i += SPAN) {
      const __m128i a = _mm_cmpeq_epi8(load16(text + i), newline);
      const __m128i b = _mm_cmpeq_epi8(load16(text + i + LANES), newline);
      const __m128i c = _mm_cmpeq_epi8(load16(text + i + 2 * LANES), newline);
      const __m128i d = _mm_cmpeq_epi8(load16(text + i + 3 * LANES), newline);
      lanes = _mm_sub_epi8(lanes, _mm_add_epi8(_mm_add_epi8(a, b), _mm_add_epi8(c, d)));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  }
  for (; i + LANES <= at; i += LANES)
    for (unsigned bits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(load16(text + i), newline)); bits != 0;
         bits &= bits - 1)
      ++count;
  if (i < at && at >= LANES) {
    // The bits of the bytes not yet counted, of the 16 that end the text.
    unsigned bits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(load16(text + at - LANES), newline));
    for (bits >>= LANES - (at - i); bits != 0; bits &= bits - 1) ++count;
    i = at;
  }
#endif
  for (; i < at; ++i) count += text[i] == '\n';
  const void* last = at > 0 ? memrchr(text, '\n', (size_t)at) : nullptr;
  *line_start = last != nullptr ? (int)(static_cast<const char*>(last) - text) + 1 : 0;
  return count;
}

bool text_is_ascii(const char* text, int length) {
  // Eight bytes at a time: a byte is NUL or 0x80 and above when its top
  // bit is set in it or in it less one.
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGH = 0x8080808080808080ull;
  auto plain8 = [&](int at) {
    uint64_t chunk;
    std::memcpy(&chunk, text + at, 8);
    return (((chunk - ONES) | chunk) & HIGH) == 0;
  };
  int at = 0;
  for (; at + 8 <= length; at += 8)
    if (!plain8(at)) return false;
  // The last bytes as the eight that end the text, some looked at twice.
  if (at < length && length >= 8) return plain8(length - 8);
  for (; at < length; ++at)
    if (text[at] == '\0' || (uint8_t)text[at] >= 0x80) return false;
  return true;
}

// A newline whose next byte is neither a blank nor a newline begins a
// header read. Lines are measured only in a file that may hold a long one.
int topic_file_scan(const char* text, int length, int* starts, int capacity, FileScan* scan) {
  BlockScan found{0, false, true};
  auto begins_header = [](char c) { return c != ' ' && c != '\n'; };
  if (length > 0 && begins_header(text[0])) {
    if (capacity == 0) return -1;
    starts[found.count++] = 0;
  }
  int at = 0;
#if FIND_SSE2
#if FIND_AVX2
  if (wide_blocks())
    at = scan_wide_blocks(text, length, starts, capacity, &found);
  else
#endif
    at = scan_blocks(text, length, starts, capacity, &found);
  if (at < 0) return -1;
#endif
  for (; at < length; ++at) {
    const char c = text[at];
    if (c == '\0' || (uint8_t)c >= 0x80) found.special = true;
    if (c != '\n' || at + 1 == length || !begins_header(text[at + 1])) continue;
    if (found.count == capacity) return -1;
    starts[found.count++] = at + 1;
  }
  scan->special = found.special;
  scan->long_lines = found.maybe_long && has_long_line(text, length);
  return found.count;
}
