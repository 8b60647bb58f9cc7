// Any text at any width through dawndusk-make's wrappers. At blanks (the
// code page 437 pages): every line fits the width unless it is one word
// too long for any line, and the words come out whole and in their order,
// the highlight toggles aside. By Unicode's rules: every line holds
// something and fits one read of the reader.
#include <cstdint>
#include <string>
#include <vector>

#include "make.h"
#include "rules/collection_rules.h"

namespace {

constexpr char TOGGLE[] = "\\\\";

// The words of a text split at blanks, with the toggles taken out; words
// that were toggles only are gone.
std::vector<std::string> plain_words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    for (size_t toggle; (toggle = word.find(TOGGLE)) != std::string::npos;) word.erase(toggle, 2);
    if (!word.empty()) words.push_back(word);
    at = end + 1;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int width = 1 + data[0] % 90;
  bool cp437 = (data[0] & 0x80) == 0;
  std::string text((const char*)data + 1, size - 1);
  constexpr int ROOM = TOPIC_READ_MAX - 2;  // the leading blank and the newline
  std::vector<std::string> lines = wrap_text(text, width, cp437, ROOM);
  if (!cp437) {
    for (const std::string& line : lines)
      if (line.empty() || (int)line.size() > ROOM) __builtin_trap();
    return 0;
  }
  std::vector<std::string> words_out;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == ' ' || line.back() == ' ') __builtin_trap();
    if (text_cells(line) > width && line.find(' ') != std::string::npos) __builtin_trap();
    for (std::string& word : plain_words(line)) words_out.push_back(word);
  }
  if (words_out != plain_words(text)) __builtin_trap();
  return 0;
}
