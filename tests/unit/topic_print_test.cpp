// A topic line as printed text: glyphs in the locale's character set, the
// highlight as the terminal's emphasis or dropped, marked words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "topic/topic.h"

namespace {

const TextStyle UTF8_PLAIN{1, "", "", "", ""};
const TextStyle ASCII_PLAIN{0, "", "", "", ""};
const TextStyle UTF8_BOLD{1, "<b>", "</b>", "", ""};
const TextStyle MARKS{1, "<b>", "</b>", "[", "]"};

std::string convert(const char* line, const TextStyle& style, const uint8_t* marked = nullptr,
                    int capacity = PRINT_LINE_SIZE) {
  static char out[PRINT_LINE_SIZE];
  int length = topic_line_text(line, marked, style, out, capacity);
  EXPECT_EQ(length, (int)std::strlen(out));
  return out;
}

TEST(TopicLineText, GlyphsAndHighlight) {
  const struct {
    const char* line;
    const TextStyle* style;
    const char* expected;
  } cases[] = {
      {" plain text\n", &UTF8_PLAIN, " plain text"},
      {" a \\\\marked\\\\ word\n", &UTF8_PLAIN, " a marked word"},  // dropped in a pipe
      {" a \\\\marked\\\\ word\n", &UTF8_BOLD, " a <b>marked</b> word"},
      {" \\\\open to the end", &UTF8_BOLD, " <b>open to the end</b>"},  // closed at the line's end
      {" one \\ backslash", &UTF8_BOLD, " one \\ backslash"},
      {" \\\\\\\\ empty", &UTF8_BOLD, "  empty"},  // nothing to show between the toggles
      {" caf\x82 \xc4\xc4", &UTF8_PLAIN, " caf\xc3\xa9 \xe2\x94\x80\xe2\x94\x80"},
      {" caf\x82 \xc4\xc4", &ASCII_PLAIN, " cafe --"},
      {" tab\there", &ASCII_PLAIN, " tabohere"},  // as the screen shows it
      {" ends here\n and not here", &UTF8_PLAIN, " ends here"},
      // Clusters as the reader keeps them: as written, or a stand-in a cell.
      {" \r\xd0\x96\r\xe4\xb8\xad\re\xcc\x81 12", &UTF8_PLAIN, " \xd0\x96\xe4\xb8\xad" "e\xcc\x81 12"},
      {" \r\xd0\x96\r\xe4\xb8\xad\re\xcc\x81 12", &ASCII_PLAIN, " ???? 12"},
      {" \\\\\r\xe4\xb8\xad\\\\", &UTF8_BOLD, " <b>\xe4\xb8\xad</b>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(convert(c.line, *c.style), c.expected);
  }
}

TEST(TopicLineText, MarksComeBeforeTheHighlight) {
  const char line[] = " a \\\\bright\\\\ day";
  uint8_t marked[sizeof line] = {};
  for (int i = 7; i < 10; ++i) marked[i] = 1;  // "igh"
  marked[14] = 1;                              // the "d" of "day"
  EXPECT_EQ(convert(line, MARKS, marked), " a <b>br</b>[igh]<b>t</b> [d]ay");
}

TEST(TopicLineText, StopsBeforeWhatDoesNotFitAndStillCloses) {
  // Room for 12 bytes with the NUL: the closing string always fits.
  EXPECT_EQ(convert(" \\\\abcdefghij", UTF8_BOLD, nullptr, 12), " <b>abc</b>");
  EXPECT_EQ(convert(" \xc4\xc4\xc4\xc4", UTF8_PLAIN, nullptr, 8), " \xe2\x94\x80\xe2\x94\x80");
  char out[1] = {'x'};
  EXPECT_EQ(topic_line_text(" text", nullptr, UTF8_PLAIN, out, 1), 0);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace

namespace {

// A line of printable ASCII without marks is copied at once: over every
// byte (twice) at every place of an eight-byte step, and cut to the room, it gives
// what the glyph by glyph conversion gives (no marks set forces that one).
TEST(TopicLineText, PlainAsciiLinesAsTheGlyphsGive) {
  const uint8_t none[64] = {};
  for (const TextStyle* style : {&UTF8_PLAIN, &ASCII_PLAIN, &UTF8_BOLD}) {
    for (int odd = 0; odd < 256; ++odd) {
      if (odd == 0 || odd == '\n') continue;
      for (int at : {0, 5, 7, 8, 15, 20}) {
        std::string line = "A plain line of text, ~ at the end";
        line[(size_t)at] = line[(size_t)at + 1] = (char)odd;  // a pair: of backslashes, a switch
        SCOPED_TRACE(testing::Message() << "byte " << odd << " at " << at);
        EXPECT_EQ(convert(line.c_str(), *style), convert(line.c_str(), *style, none));
        for (int capacity : {1, 9, 33, 40})
          EXPECT_EQ(convert(line.c_str(), *style, nullptr, capacity), convert(line.c_str(), *style, none, capacity));
      }
    }
  }
  EXPECT_EQ(convert("ends at its newline\nnot here", UTF8_PLAIN), "ends at its newline");
}

}  // namespace
