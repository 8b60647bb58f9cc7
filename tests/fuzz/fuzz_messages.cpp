// Any bytes as the text of messages: through the writer itself and through
// the builders of the tools' messages that echo what they were given
// (dawndusk-make's warnings about a source, the checker's findings about a
// configuration, the command line's refusal of a WHEN). Nothing that
// leaves may act on a terminal: no control but the newline that ends a
// line, no DEL, no byte that is no UTF-8, no C1 control and no
// bidirectional or invisible formatting character.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "collection_check.h"
#include "fuzz_common.h"
#include "make.h"
#include "platform/visible_text.h"

namespace {

constexpr int WHEN_WORDS_MAX = 8;

// Traps unless text is safe to show; newlines are allowed with lines.
void assert_visible(const char* text, size_t length, bool lines) {
  const auto* bytes = (const unsigned char*)text;
  for (size_t at = 0; at < length;) {
    uint8_t byte = bytes[at];
    if (byte == '\n' && lines) {
      ++at;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) __builtin_trap();
    if (byte < 0x80) {
      ++at;
      continue;
    }
    uint32_t code_point;
    size_t rest = length - at;
    int step = utf8_sequence(bytes + at, rest > 4 ? 4 : (int)rest, &code_point);
    if (step == 0 || visible_hidden_code_point(code_point)) __builtin_trap();
    at += (size_t)step;
  }
}

// A stream in memory that collects what a writer writes.
struct Capture {
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  ~Capture() {
    if (stream) std::fclose(stream);
    std::free(text);
  }
  // Closes the stream and checks everything written, line by line: each
  // ends in its newline.
  void check() {
    std::fclose(stream);
    stream = nullptr;
    assert_visible(text, length, true);
    if (length > 0 && text[length - 1] != '\n') __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input((const char*)data, size);

  // The writer into a buffer of any size: nothing unsafe, never past it.
  size_t capacity = size > 0 ? data[0] : 0;
  std::vector<char> out(capacity + 1, '\x55');
  size_t stored = visible_text(input.data(), input.size(), out.data(), capacity, 0);
  if (capacity > 0 && (stored >= capacity || out[stored] != '\0')) __builtin_trap();
  if (capacity == 0 && stored != 0) __builtin_trap();
  if (out[capacity] != '\x55') __builtin_trap();
  assert_visible(out.data(), stored, false);
  std::vector<char> whole(size * VISIBLE_ESCAPE_MAX + 1);
  stored = visible_text(input.data(), input.size(), whole.data(), whole.size(), 1);
  assert_visible(whole.data(), stored, true);

  {
    Capture capture;
    message_line(capture.stream, input.c_str());
    message_printf(capture.stream, "%s: %s\n", input.c_str(), input.c_str());
    visible_write(capture.stream, input.data(), input.size(), 0);
    std::fputc('\n', capture.stream);
    capture.check();
  }

  // dawndusk-make's messages about a source, its text converted.
  {
    Capture capture;
    Diagnostics diag;
    diag.out = capture.stream;
    std::vector<SourceTopic> topics;
    parse_source(input, input, topics, diag);
    MakeOptions options;
    options.missing_index = false;
    if (topics.size() <= 8) build_topics(topics, options, diag);
    diag_warning(diag, input, 1, input);
    capture.check();
  }

  // The checker's findings about a configuration, as it writes them.
  {
    Capture capture;
    for (const ConfigFinding& finding : check_configuration_lines(fuzz_file(data, size), nullptr))
      message_printf(capture.stream, "%s:%d: %s\n", FUZZ_FILE, finding.line, finding.text.c_str());
    capture.check();
  }

  // The command line's refusal of a WHEN, as the program writes it.
  {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i <= size && words.size() < WHEN_WORDS_MAX; ++i)
      if (i == size || data[i] == ' ' || data[i] == 0) {
        words.emplace_back(input.substr(start, i - start));
        start = i + 1;
      }
    const char* pointers[WHEN_WORDS_MAX];
    for (size_t i = 0; i < words.size(); ++i) pointers[i] = words[i].c_str();
    When when;
    char reason[WHEN_ERROR_SIZE];
    if (parse_when(pointers, (int)words.size(), &when, reason, (int)sizeof reason) != 0) {
      Capture capture;
      message_printf(capture.stream, "dawndusk: %s\n", reason);
      capture.check();
    }
  }
  return 0;
}
