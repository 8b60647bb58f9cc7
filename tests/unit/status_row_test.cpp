// The status row items: the five-character number field, the percentage,
// the set name with the topic number, and messages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/core.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "test_screen.h"

namespace {

constexpr uint8_t UNTOUCHED_CHAR = '#';
constexpr uint8_t UNTOUCHED_ATTR = 0x01;
constexpr uint8_t NORMAL = 0x1E;
constexpr uint8_t HIGHLIGHT = 0x1F;

std::function<void()> on_starved;
int starved_calls;
// Runs when the code under test waits with no input queued. The test's callback comes before the
// key, so it sees the screen while the message still stands; the key then ends the wait.
void starved() {
  ++starved_calls;
  if (on_starved) on_starved();
  headless_push_key('k');
}

// An 80 x 25 colour screen with '#' in 01h everywhere.
void fresh_screen() {
  take_test_screen(80, 25);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    video_colour[cell * 2] = UNTOUCHED_CHAR;
    video_colour[cell * 2 + 1] = UNTOUCHED_ATTR;
  }
  current_attribute = NORMAL;
  highlight_attribute = HIGHLIGHT;
  idle_countdown = DEFAULT_SAVER_TIMEOUT;
  // Clears the previous test's callback, which held references to that test's locals. A test must
  // therefore set its own callback after this call.
  on_starved = nullptr;
  starved_calls = 0;
  headless_starved_hook = starved;
}

}  // namespace

TEST(StatusRow, NumberFieldValues) {
  struct Case {
    uint32_t value;
    int16_t blanks;
    const char* field;
  };
  // The last argument picks the padding, 1 for blanks and 0 for zeros. A value of more than five
  // digits keeps its leading five, so 123456 shows as 12345.
  const Case cases[] = {
      {0, 1, "    0"},      {0, 0, "00000"},      {7, 1, "    7"},          {10, 0, "00010"},
      {150, 0, "00150"},    {150, 1, "  150"},    {9999, 1, " 9999"},        {99999, 1, "99999"},
      {100000, 1, "10000"}, {123456, 0, "12345"}, {4294967295u, 1, "42949"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    char dest[10];
    std::memset(dest, '@', sizeof dest);
    EXPECT_EQ(format_number_field(dest, c.value, NUMBER_FIELD, c.blanks), dest);
    EXPECT_STREQ(dest, c.field);
    // The field and its NUL, nothing further.
    for (size_t i = 6; i < sizeof dest; ++i) EXPECT_EQ(dest[i], '@') << "byte " << i;
  }
}

TEST(StatusRow, PercentageValues) {
  struct Case {
    int16_t bottom, last_line;
    const char* shown;  // the digits and the percent sign
  };
  // The figure is bottom times 100 over last_line, rounded down: 1 of 3 gives 33. With bottom 0
  // that works out as 0, yet the display must read 100%, as the first and last cases show.
  const Case cases[] = {
      {0, 0, "100%"}, {23, 100, "23%"}, {100, 100, "100%"}, {1, 3, "33%"},
      {5, 0, "500%"},   // one line: the divisor is 1
      {0, -1, "100%"},  // no body lines: -1 divides as 65535
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fresh_screen();
    topic_text.last_line = c.last_line;
    draw_percentage(c.bottom);
    const int n = (int)std::strlen(c.shown);
    EXPECT_EQ(chars(PERCENT_COLUMN, 24, n), c.shown);
    for (int i = 0; i < n; ++i) EXPECT_EQ(attr_at(PERCENT_COLUMN + i, 24), HIGHLIGHT);
    // One normal blank behind, then nothing.
    EXPECT_EQ(char_at(PERCENT_COLUMN + n, 24), ' ');
    EXPECT_EQ(attr_at(PERCENT_COLUMN + n, 24), NORMAL);
    EXPECT_EQ(char_at(PERCENT_COLUMN + n + 1, 24), UNTOUCHED_CHAR);
  }
}

TEST(StatusRow, SetAndTopicColumns) {
  // The test writes into the shared set table, so it puts everything back at the end. Its checks
  // are EXPECTs, not ASSERTs, so a failed one still reaches the restoring lines.
  TopicSet saved = topic_sets[0];
  TopicSet* saved_current = current_set;
  TopicNumber saved_topic = current_topic;
  current_set = &topic_sets[0];

  fresh_screen();
  std::strcpy(topic_sets[0].name, "TOPICS");
  current_topic = 150;
  draw_set_and_topic();
  // Six letters, a colon, a blank and the five-character field make 13 cells, ending exactly in
  // the last column, 79.
  EXPECT_EQ(chars(67, 24, 13), "TOPICS:   150");
  for (int c = 67; c <= 79; ++c) EXPECT_EQ(attr_at(c, 24), HIGHLIGHT) << "column " << c;
  EXPECT_EQ(char_at(66, 24), UNTOUCHED_CHAR);
  EXPECT_EQ(char_at(0, 0), UNTOUCHED_CHAR);  // nothing ran on past the row end

  fresh_screen();
  std::strcpy(topic_sets[0].name, "AB");
  current_topic = 99999;
  draw_set_and_topic();
  // The number follows the name directly rather than keeping a fixed column. With a two-letter
  // name the item ends at column 75, and the cell behind it is left alone.
  EXPECT_EQ(chars(67, 24, 10), "AB: 99999#");

  topic_sets[0] = saved;
  current_set = saved_current;
  current_topic = saved_topic;
}

TEST(StatusRow, MessageIsCutShownAndCleared) {
  fresh_screen();
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 62
  std::string during;
  uint8_t field_start_attr = 0, field_end_attr = 0;
  on_starved = [&] {
    during = chars(10, 24, 58);
    field_start_attr = attr_at(10, 24);
    field_end_attr = attr_at(66, 24);
  };
  show_message(text.c_str());
  EXPECT_EQ(starved_calls, 1);  // exactly one input ends it
  // The bar covers columns 10 to 66: one leading blank and the first 56 of the 62 characters.
  // Column 67 must still hold the '#'.
  std::string shown(1, ' ');
  shown += text.substr(0, 56);
  shown += '#';
  EXPECT_EQ(during, shown);
  EXPECT_EQ(field_start_attr, 0x4F);
  EXPECT_EQ(field_end_attr, 0x4F);

  // Afterwards the field is TEXT blanks and TEXT stays current.
  EXPECT_EQ(chars(9, 24, 59), "#" + std::string(57, ' ') + "#");
  for (int c = 10; c <= 66; ++c) EXPECT_EQ(attr_at(c, 24), 0x17) << "column " << c;
  EXPECT_EQ(current_attribute, 0x17);
}

TEST(StatusRow, MessageMarkupHighlightsOnTheBar) {
  fresh_screen();
  // Set after fresh_screen, which would overwrite it. The value differs from the bar's 4Fh in the
  // low digit alone, so highlighted text keeps the bar's background.
  highlight_attribute = 0x4E;
  std::string during;
  uint8_t before = 0, number = 0, after = 0;
  on_starved = [&] {
    // Column 10 is the bar's own leading blank, so the message starts at 11. Its toggles take no
    // cells: the c of Topic lands in 16, the 1 in 18 and the m in 22.
    during = chars(11, 24, 18);
    before = attr_at(16, 24);
    number = attr_at(18, 24);
    after = attr_at(22, 24);
  };
  show_message(" Topic \\\\150\\\\ missing");
  EXPECT_EQ(during, " Topic 150 missing");
  EXPECT_EQ(before, 0x4F);
  EXPECT_EQ(number, 0x4E);
  EXPECT_EQ(after, 0x4F);
}
