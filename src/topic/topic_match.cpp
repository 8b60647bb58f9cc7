// Finding words in a topic's text: case is ignored for the letters of code
// page 437 that come in two cases. Pure: text and words come in as bytes.
#include <cstring>
#include <string_view>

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

}  // namespace

uint8_t fold_case(uint8_t c) { return FOLD.small[c]; }

// Writes the text, length bytes, with its case folded into out. Returns
// nonzero when the text holds a byte of 0x80 or above. ASCII goes eight
// bytes at a time: every find reads whole collections.
int fold_text(const char* text, int length, char* out) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGH = 0x8080808080808080ull;
  uint64_t high = 0;
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text + i, 8);
    if (chunk & HIGH) {
      high |= chunk & HIGH;
      for (int k = 0; k < 8; ++k) out[i + k] = (char)FOLD.small[(uint8_t)text[i + k]];
      continue;
    }
    // A byte is a capital when it is at least 'A' and not above 'Z'; its
    // 0x20 bit is then set.
    uint64_t at_least_a = chunk + (0x80 - 'A') * ONES;
    uint64_t above_z = chunk + (0x80 - 'Z' - 1) * ONES;
    uint64_t capital = (at_least_a ^ above_z) & HIGH;
    chunk |= capital >> 2;
    std::memcpy(out + i, &chunk, 8);
  }
  for (; i < length; ++i) {
    high |= (uint8_t)text[i] & 0x80;
    out[i] = (char)FOLD.small[(uint8_t)text[i]];
  }
  return high != 0;
}

// Takes the words (code page 437) for matching. Returns 0, or -1 when there
// are none, more than FIND_WORDS_MAX, or one is empty, longer than
// FIND_WORD_MAX or holds a newline.
int find_words_prepare(const char* const* words, int count, FindWords* out) {
  out->count = 0;
  if (count <= 0 || count > FIND_WORDS_MAX) return -1;
  for (int i = 0; i < count; ++i) {
    int length = (int)std::strlen(words[i]);
    // Words are found within a line, never across its end.
    if (length == 0 || length > FIND_WORD_MAX || std::memchr(words[i], '\n', (size_t)length)) return -1;
    fold_text(words[i], length, out->folded[i]);
    out->folded[i][length] = '\0';
    out->length[i] = (uint8_t)length;
    out->rare_at[i] = 0;
    for (int k = 1; k < length; ++k)
      if (commonness((uint8_t)out->folded[i][k]) < commonness((uint8_t)out->folded[i][out->rare_at[i]]))
        out->rare_at[i] = (uint8_t)k;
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

// Marks (nonzero) every byte of the line, up to its newline or NUL, that
// belongs to an occurrence of a word. Returns the words that occur in it.
uint32_t find_mark_line(const FindWords& words, const char* line, uint8_t* marked) {
  int length = 0;
  while (line[length] != '\0' && line[length] != '\n') ++length;
  char folded[TOPIC_READ_MAX + 1];
  if (length > TOPIC_READ_MAX) length = TOPIC_READ_MAX;
  fold_text(line, length, folded);
  std::memset(marked, 0, (size_t)length + 1);
  std::string_view text(folded, (size_t)length);
  uint32_t found = 0;
  for (int i = 0; i < words.count; ++i) {
    std::string_view word(words.folded[i], words.length[i]);
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      found |= 1u << i;
      std::memset(marked + at, 1, word.size());
    }
  }
  return found;
}
