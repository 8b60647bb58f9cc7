// The screen model's writers: markup, row continuation, 16-bit wrapping,
// blank fields and bars.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

constexpr uint8_t NORMAL = 0x17;
constexpr uint8_t HIGHLIGHT = 0x1E;
constexpr uint8_t UNTOUCHED_CHAR = '#';
constexpr uint8_t UNTOUCHED_ATTR = 0x01;

// An 80 x 25 colour screen whose every cell (and the rest of the segment)
// holds '#' in 01h, so any stray store shows.
void fresh_screen() {
  take_test_screen(80, 25);
  for (uint32_t i = 0; i < VIDEO_SEGMENT_BYTES; i += 2) {
    video_colour[i] = UNTOUCHED_CHAR;
    video_colour[i + 1] = UNTOUCHED_ATTR;
  }
  current_attribute = NORMAL;
  highlight_attribute = HIGHLIGHT;
}

}  // namespace

struct MarkupCase {
  const char* text;
  const char* shown;       // the characters stored from column 0
  const char* attributes;  // per stored cell: 'n' normal, 'h' highlight
};

TEST(ScreenModel, MarkupWriterTogglesAndEnds) {
  const MarkupCase cases[] = {
      {"x\\\\y\\\\z", "xyz", "nhn"},
      {"a\\\\\\b", "a\\b", "nhh"},   // three backslashes: a toggle, then one shown
      {"a\\b", "a\\b", "nnn"},       // a single backslash is a character
      {"a\\\\bc", "abc", "nhh"},     // odd toggles: the rest stays highlighted
      {"ab\ncd", "ab", "nn"},        // ends at the newline
      {"\\\\\\\\ok", "ok", "nn"},    // two toggles back to back
      {"", "", ""},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.text);
    fresh_screen();
    write_markup(0, 3, c.text);
    size_t n = std::strlen(c.shown);
    EXPECT_EQ(chars(0, 3, (int)n), c.shown);
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(attr_at((int)i, 3), c.attributes[i] == 'h' ? HIGHLIGHT : NORMAL) << "cell " << i;
    EXPECT_EQ(char_at((int)n, 3), UNTOUCHED_CHAR);
    EXPECT_EQ(attr_at((int)n, 3), UNTOUCHED_ATTR);
  }
}

TEST(ScreenModel, EveryCallStartsInCurrentAttribute) {
  fresh_screen();
  write_markup(0, 0, "\\\\lit");
  write_markup(10, 0, "plain");
  EXPECT_EQ(attr_at(0, 0), HIGHLIGHT);
  EXPECT_EQ(attr_at(10, 0), NORMAL);
  EXPECT_EQ(attr_at(14, 0), NORMAL);
}

TEST(ScreenModel, LongTextContinuesOnNextRow) {
  fresh_screen();
  write_markup(78, 3, "abcd");
  EXPECT_EQ(chars(78, 3, 2), "ab");
  EXPECT_EQ(chars(0, 4, 2), "cd");
  EXPECT_EQ(char_at(2, 4), UNTOUCHED_CHAR);
}

TEST(ScreenModel, OffsetsWrapInsideTheSegment) {
  fresh_screen();
  uint8_t mono_before = video_mono[0];
  // Cell 32767 is the last of the segment: (47, 409) on an 80-column screen.
  EXPECT_EQ(cell_offset(47, 409), 65534);
  write_markup(47, 409, "ab");
  EXPECT_EQ(video_colour[65534], 'a');
  EXPECT_EQ(video_colour[65535], NORMAL);
  EXPECT_EQ(video_colour[0], 'b');
  EXPECT_EQ(video_colour[1], NORMAL);

  // Negative and far-off positions land inside the segment too.
  EXPECT_EQ(cell_offset(-1, 0), 65534);
  put_cell(-1, 0, 'n', 0x4F);
  EXPECT_EQ(video_colour[65534], 'n');
  EXPECT_EQ(video_colour[65535], 0x4F);
  put_cell(32767, 32767, 'f', 0x4F);  // stays within the array (checked under ASan)
  blank_field(-30000, -30000, 80);
  EXPECT_EQ(video_mono[0], mono_before);
}

TEST(ScreenModel, BlankFieldWidths) {
  struct Case {
    int16_t columns, width, blanks;
  };
  // Fields are capped by the screen width, and by 81 on wider screens.
  const Case cases[] = {{80, 0, 0}, {80, -5, 0}, {80, 1, 1}, {80, 57, 57},
                        {80, 80, 80}, {80, 200, 80}, {132, 132, 81}, {132, 100, 81}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "columns " << c.columns << " width " << c.width);
    fresh_screen();
    screen_columns = c.columns;
    current_attribute = 0x4F;
    blank_field(0, 0, c.width);
    int blanks = 0;
    while (blanks < 300 && video_colour[blanks * 2] == ' ' && video_colour[blanks * 2 + 1] == 0x4F) ++blanks;
    EXPECT_EQ(blanks, c.blanks);
    EXPECT_EQ(video_colour[blanks * 2], UNTOUCHED_CHAR);
  }
}

TEST(ScreenModel, WriteBarLeavesItsAttributeCurrent) {
  fresh_screen();
  highlight_attribute = 0x1E;
  write_bar(10, 5, 6, "ab\\\\c\\\\de", 0x4F);
  EXPECT_EQ(current_attribute, 0x4F);
  EXPECT_EQ(chars(10, 5, 7), " abcde#");
  EXPECT_EQ(attr_at(10, 5), 0x4F);
  EXPECT_EQ(attr_at(11, 5), 0x4F);
  EXPECT_EQ(attr_at(13, 5), 0x1E);  // markup on the bar
  EXPECT_EQ(attr_at(15, 5), 0x4F);

  // The text is not cut to the bar.
  fresh_screen();
  write_bar(10, 5, 3, "abcdef", 0x20);
  EXPECT_EQ(chars(10, 5, 8), " abcdef#");
  EXPECT_EQ(attr_at(16, 5), 0x20);
}
