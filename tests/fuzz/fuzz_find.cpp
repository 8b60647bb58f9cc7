// Any words over any topic file: every hit of the find is a topic the
// reader loads from that file, holding all the words, with its matching
// line among the loaded lines; the marks cover exactly the words, as the
// line is shown. The
// search of the file read whole reports exactly what the reader's line by
// line reading does.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "fuzz_common.h"

namespace {

FindWords words;
TopicNumber block;  // of the file written

// A hit as reported, its texts copied: they live only during the report.
struct Hit {
  TopicNumber topic;
  int16_t line;
  std::string title, text;
  bool operator==(const Hit&) const = default;
};

// The text as shown, folded by Unicode's full case folding: each pair of
// backslashes, taken from the left, switches the highlight and is no
// character; a code of code page 437 from 80h on and a cluster behind its
// escape are their characters' foldings behind an escape, without it
// where they are all ASCII. from[i] and to[i] are the first and the last offset in the
// text of the character that gave the shown byte i.
std::string shown(const char* text, size_t length, std::vector<size_t>* from, std::vector<size_t>* to) {
  std::string out;
  from->clear();
  to->clear();
  for (size_t i = 0; i < length;) {
    if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\\') {
      i += 2;
      continue;
    }
    std::string piece;
    size_t next = i + 1;
    uint16_t entry;
    int cells;
    int cluster = text[i] == TEXT_CLUSTER_ESCAPE ? text_cluster(text + i + 1, &entry, &cells) : 0;
    if (cluster > 0 && i + 1 + cluster <= length) {
      next = i + 1 + cluster;
      bool ascii = true;
      for (utf8proc_ssize_t k = (utf8proc_ssize_t)i + 1; k < (utf8proc_ssize_t)next;) {
        utf8proc_int32_t point;
        utf8proc_ssize_t step = utf8proc_iterate((const utf8proc_uint8_t*)text + k, (utf8proc_ssize_t)next - k, &point);
        if (step <= 0) __builtin_trap();  // text_cluster took well-formed UTF-8 only
        utf8proc_int32_t folded[8];
        int last_class = 0;
        utf8proc_ssize_t n = utf8proc_decompose_char(point, folded, 8, UTF8PROC_CASEFOLD, &last_class);
        for (utf8proc_ssize_t f = 0; f < n; ++f) {
          utf8proc_uint8_t bytes[4];
          piece.append((const char*)bytes, (size_t)utf8proc_encode_char(folded[f], bytes));
          ascii = ascii && folded[f] < 0x80;
        }
        k += step;
      }
      if (!ascii) piece.insert(piece.begin(), TEXT_CLUSTER_ESCAPE);
    } else if ((uint8_t)text[i] >= 0x80) {
      utf8proc_int32_t folded[8];
      int last_class = 0;
      utf8proc_ssize_t n = utf8proc_decompose_char(cp437_unicode[(uint8_t)text[i]], folded, 8, UTF8PROC_CASEFOLD,
                                                   &last_class);
      bool ascii = true;
      for (utf8proc_ssize_t f = 0; f < n; ++f) {
        utf8proc_uint8_t bytes[4];
        piece.append((const char*)bytes, (size_t)utf8proc_encode_char(folded[f], bytes));
        ascii = ascii && folded[f] < 0x80;
      }
      if (!ascii) piece.insert(piece.begin(), TEXT_CLUSTER_ESCAPE);
    } else {
      piece = (char)fold_case((uint8_t)text[i]);
    }
    out += piece;
    from->insert(from->end(), piece.size(), i);
    to->insert(to->end(), piece.size(), next - 1);
    i = next;
  }
  return out;
}

void check_hit(const FindHit& hit, void* context) {
  if (hit.topic < block || hit.topic >= block + 50) __builtin_trap();  // the file holds one block
  static_cast<std::vector<Hit>*>(context)->push_back(
      {hit.topic, hit.line, hit.title, std::string(hit.line_text, std::strcspn(hit.line_text, "\n"))});
  make_set_current();
  build_topic_path(hit.topic);
  if (read_topic(topic_path, hit.topic) != TOPIC_LOADED) __builtin_trap();
  if (hit.line < 0 || hit.line > topic_text.last_line) __builtin_trap();
  const char* line = topic_text.lines[hit.line];
  size_t length = std::strcspn(hit.line_text, "\n");
  if (std::strncmp(line, hit.line_text, length) != 0) __builtin_trap();
  // Each word is somewhere in the loaded lines; the matching line holds one.
  uint32_t anywhere = 0;
  std::vector<size_t> from, to;
  for (int16_t i = 0; i <= topic_text.last_line; ++i) {
    std::string text = shown(topic_text.lines[i], std::strcspn(topic_text.lines[i], "\n"), &from, &to);
    for (int w = 0; w < words.count; ++w)
      if (text.find(std::string(words.folded[w], words.length[w])) != std::string::npos) anywhere |= 1u << w;
  }
  if (anywhere != find_all(words)) __builtin_trap();
  uint8_t marked[TOPIC_FORM_MAX + 1];  // a line of clusters outgrows one read
  uint32_t in_line = find_mark_line(words, line, marked);
  if (in_line == 0) __builtin_trap();
  // A marked byte lies inside an occurrence of a word in the line as
  // shown, from the first byte of its first character to the last of its
  // last.
  // find_mark_line reads the loaded line to its own end, at most
  // TOPIC_FORM_MAX bytes (a piece of a long line has no newline of its own).
  const size_t line_length = std::min(std::strcspn(line, "\n"), (size_t)TOPIC_FORM_MAX);
  std::string text = shown(line, line_length, &from, &to);
  for (size_t i = 0; i < line_length; ++i) {
    if (!marked[i]) continue;
    bool covered = false;
    for (int w = 0; w < words.count && !covered; ++w) {
      size_t n = words.length[w];
      for (size_t start = 0; start + n <= text.size() && !covered; ++start)
        covered = from[start] <= i && i <= to[start + n - 1] && text.compare(start, n, words.folded[w], n) == 0;
    }
    if (!covered) __builtin_trap();
  }
}

// The set's two topic files of blocks 0 and 50: on disk, so that the walk
// lists them, with the input's bytes in memory under the path of one and
// none under the other's.
std::string root, block_files[2];
const uint8_t nothing[1] = {0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  root = "/tmp/dawndusk-fuzz-" + std::to_string(getpid()) + "-find";
  std::filesystem::create_directories(root + "/TOPICS00");
  block_files[0] = root + "/TOPICS00/T00000";
  block_files[1] = root + "/TOPICS00/T00050";
  for (const std::string& path : block_files) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    std::fclose(file);
  }
  std::atexit([] { std::filesystem::remove_all(root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The words: byte 0 says how many (1 to 4) and the block of the file
  // (0, whose topic 0 begins at an empty line, or 50); each ends at a NUL.
  int count = 1 + data[0] % 4;
  block = data[0] & 4 ? 50 : 0;
  static char text[4][FIND_WORD_MAX + 2];
  const char* list[4];
  size_t at = 1;
  for (int w = 0; w < count; ++w) {
    size_t used = 0;
    while (at < size && data[at] != 0 && used < FIND_WORD_MAX + 1) text[w][used++] = (char)data[at++];
    text[w][used] = '\0';
    list[w] = text[w];
    ++at;
  }
  if (find_words_prepare(list, count, &words) != 0) return 0;
  if (at > size) at = size;
  if (text_memory_file(block_files[block == 50].c_str(), data + at, size - at) != 0 ||
      text_memory_file(block_files[block != 50].c_str(), nothing, 0) != 0)
    __builtin_trap();
  reset_topic_sets();
  std::strcpy(topic_sets[0].directory, (root + "/TOPICS").c_str());
  topic_text.last_line = -1;
  std::vector<Hit> whole, by_lines;
  find_in_set(0, words, check_hit, &whole);
  find_in_set_by_lines(0, words, check_hit, &by_lines);
  if (whole != by_lines) __builtin_trap();
  return 0;
}
