// Any text as a dawndusk-make source: the reader and the builder either
// report errors or give topics whose every line the program reads as one
// body line: a leading blank, no line end inside, the highlight closed,
// well-formed UTF-8 of characters that code page 437 shows.
#include <cstdint>
#include <string>

#include "make.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Diagnostics quiet;
  quiet.out = nullptr;
  std::vector<SourceTopic> sources;
  parse_source("fuzz.md", std::string((const char*)data, size), sources, quiet);
  MakeOptions options;
  options.width = 20 + (int)(size % 59);
  auto topics = build_topics(sources, options, quiet);
  if (quiet.errors) return 0;
  for (auto& [number, topic] : topics)
    for (const std::string& line : topic.lines) {
      if (line.empty() || line[0] != ' ' || line.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
        __builtin_trap();
      int toggles = 0;
      for (size_t at = line.find("\\\\"); at != std::string::npos; at = line.find("\\\\", at + 2)) ++toggles;
      if (toggles % 2) __builtin_trap();
      const auto* bytes = (const unsigned char*)line.data();
      for (int i = 0; i < (int)line.size();) {
        uint32_t code_point = bytes[i];
        int step = code_point < 0x80 ? 1 : utf8_sequence(bytes + i, (int)line.size() - i, &code_point);
        if (step == 0 || cp437_from_unicode(code_point) < 0) __builtin_trap();
        i += step;
      }
    }
  return 0;
}
