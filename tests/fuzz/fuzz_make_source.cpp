// Any bytes as a source of dawndusk-make, with any options: the headings
// and bodies it takes stay inside the source, and a build without errors
// gives lines that the program reads as body lines, in topic files that
// its reader loads line for line as built wherever the checker has
// nothing to say about a topic.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "make.h"

namespace {

constexpr int WIDTH_MIN = 20;
constexpr int WIDTH_SPAN = 59;  // widths 20 to 78, as --width takes them
constexpr size_t READ_ROOM = TOPIC_READ_MAX;  // a line and its newline in one read

char* buffer;
std::string form;       // one room for every line's reader form
std::string file_text;  // one room for every block's file

// Calls each(line) for each body line of a topic, without its newline.
template <typename Each>
void each_line(const Topic& topic, Each each) {
  std::string_view body = topic.body;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) __builtin_trap();  // every line has its newline
    each(body.substr(at, end - at));
    at = end + 1;
  }
}

// A line in the form the reader keeps it: as topic_line_form makes it of
// the line and its newline.
const std::string& reader_form(std::string_view line) {
  form.assign(line.data(), line.size());
  form += '\n';
  form.resize(form.size() * 2 + 8);  // an escape at most before each byte
  form.resize((size_t)topic_line_form(form.data(), (int)line.size() + 1, (int)form.size()));
  return form;
}

// True when the checker passes the topic: every line in one read, no more
// lines than the line table holds and no more bytes than the buffer.
bool checker_passes(const Topic& topic) {
  size_t bytes = 0, lines = 0;
  bool one_read = true;
  each_line(topic, [&](std::string_view line) {
    one_read = one_read && line.size() + 1 <= READ_ROOM;
    bytes += reader_form(line).size();
    ++lines;
  });
  return one_read && lines < LINE_TABLE_SIZE && bytes < (size_t)(TOPIC_BUFFER_MAX - BUFFER_RESERVE - 1);
}

// Reads the topic from the text of its block's file and compares each line
// the reader loads with the built line, converted as the reader converts it.
void check_read_back(const Topic& topic, const std::string& file_text) {
  if (text_memory_file(FUZZ_FILE, (const uint8_t*)file_text.data(), file_text.size()) != 0) __builtin_trap();
  topic_text.text_buffer = buffer;
  topic_text.buffer_size = TOPIC_BUFFER_MAX;
  topic_text.last_line = -1;
  if (read_topic(FUZZ_FILE, topic.number) != TOPIC_LOADED) __builtin_trap();
  int i = 0;
  each_line(topic, [&](std::string_view line) {
    if (i > topic_text.last_line) __builtin_trap();
    const std::string& expected = reader_form(line);
    if (std::memcmp(topic_text.lines[i++], expected.data(), expected.size()) != 0) __builtin_trap();
  });
  if (topic_text.last_line + 1 != i) __builtin_trap();
}

// A line the program reads as one body line: a leading blank, no line end
// inside, the highlight closed, well-formed UTF-8, and on code page 437
// pages only characters that code page 437 shows.
void check_body_line(std::string_view line, bool cp437) {
  if (line.empty() || line[0] != ' ') __builtin_trap();
  // A word at a time: a comparison traced for every byte of every line
  // would cost the run more than the builder.
  if (find_any(line, std::string_view("\n\r\0\x1a", 4)) != line.size()) __builtin_trap();
  int toggles = 0;
  for (size_t at = line.find("\\\\"); at != std::string_view::npos; at = line.find("\\\\", at + 2)) ++toggles;
  if (toggles % 2) __builtin_trap();
  const auto* bytes = (const unsigned char*)line.data();
  for (int i = 0; i < (int)line.size();) {
    // ASCII is well-formed, and code page 437 shows all of it.
    i += (int)ascii_prefix(line.data() + i, line.size() - (size_t)i);
    if (i == (int)line.size()) break;
    uint32_t code_point = bytes[i];
    int step = code_point < 0x80 ? 1 : utf8_sequence(bytes + i, (int)line.size() - i, &code_point);
    if (step == 0 || (cp437 && cp437_from_unicode(code_point) < 0)) __builtin_trap();
    i += step;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  buffer = (char*)std::malloc(TOPIC_BUFFER_MAX);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Byte 0: the options; byte 1: the width; the rest is the source. The
  // days without a reading, which only the readings' set gets, cost ten
  // times the rest of a run, so one input in 128 asks for them.
  MakeOptions options;
  options.titles = (data[0] & 1) != 0;
  options.cp437 = (data[0] & 2) != 0;
  options.set = data[0] >= 0xFE ? "TOPICS" : "NOTES";
  options.width = WIDTH_MIN + data[1] % WIDTH_SPAN;
  std::string text((const char*)data + 2, size - 2);
  Diagnostics diag;
  diag.out = nullptr;

  std::vector<SourceTopic> sources;
  parse_source("source.txt", text, sources, diag);
  int lines = 0;
  for (const char* at = text.data(); (at = (const char*)std::memchr(at, '\n', text.data() + text.size() - at)); ++at)
    ++lines;
  for (const SourceTopic& source : sources) {
    if (source.line < 1 || source.line > lines + 1) __builtin_trap();
    if (source.dated && topic_for_date((int16_t)source.date.month, (int16_t)source.date.day,
                                       (int16_t)source.date.evening) != source.number)
      __builtin_trap();
    SourceLine line{{}, 0};
    for (SourceLines walk(source); walk.next(line);)
      if (line.line <= source.line || line.line > lines + 1 || line.text.find('\n') != std::string::npos)
        __builtin_trap();
  }

  auto topics = build_topics(sources, options, diag);
  if (!topics.count(0)) __builtin_trap();  // the index is always there
  if (diag.errors > 0) return 0;  // nothing would be written

  for (auto& [number, topic] : topics) {
    if (topic.number != number) __builtin_trap();
    // The header line is read in one piece, so its rest is never taken
    // for a line of its own.
    if (std::to_string(number).size() + 1 + topic_header(topic).size() + 1 > READ_ROOM) __builtin_trap();
    each_line(topic, [&](std::string_view line) { check_body_line(line, options.cp437); });
  }
  // The topics of the sources and the index, read back from their files.
  std::vector<TopicNumber> read_back{0};
  for (const SourceTopic& source : sources)
    if (source.number != UINT32_MAX) read_back.push_back(source.number);
  for (TopicNumber number : read_back) {
    const Topic& topic = topics.at(number);
    if (!checker_passes(topic)) continue;
    // The rest of a longer line elsewhere in the file would be read as a
    // header line, perhaps of this topic: the checker tells that at the
    // line.
    TopicNumber block = number / 50 * 50;
    file_text.clear();
    bool lines_in_one_read = true;
    for (auto at = topics.lower_bound(block); at != topics.end() && at->first < block + 50; ++at) {
      append_topic_entry(file_text, at->second);
      each_line(at->second,
                [&](std::string_view line) { lines_in_one_read = lines_in_one_read && line.size() + 1 <= READ_ROOM; });
    }
    if (lines_in_one_read) check_read_back(topic, file_text);
  }
  return 0;
}
