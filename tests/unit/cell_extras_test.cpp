// Cells beyond code page 437: what the writers store, and how the entries
// beside the cells move with them through boxes, scrolls, the saver and
// plain writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

// Москва, with the escape before each cluster as the reader stores it.
const char CYRILLIC[] = "\r\xD0\x9C\r\xD0\xBE\r\xD1\x81\r\xD0\xBA\r\xD0\xB2\r\xD0\xB0";
// 中文 12: two wide characters, a blank and a number.
const char CHINESE_NUMBER[] = "\r\xE4\xB8\xAD\r\xE6\x96\x87 12";
// e with a combining acute, and Devanagari Na with the virama.
const char MARKS[] = "\re\xCC\x81|\r\xE0\xA4\xA8\xE0\xA5\x8D|";

std::string shown(int column, int row, int width) { return headless_shown((int16_t)column, (int16_t)row, (int16_t)width); }

class CellExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    take_test_screen();
    current_attribute = 0x17;
    highlight_attribute = 0x1E;
  }
};

TEST_F(CellExtras, ClustersTakeTheirCellsWithTheirCode) {
  write_markup(0, 0, CYRILLIC);
  EXPECT_EQ(shown(0, 0, 7), "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 ");
  EXPECT_EQ(chars(0, 0, 7), "?????? ");
  write_markup(0, 1, CHINESE_NUMBER);
  EXPECT_EQ(chars(0, 1, 7), "???? 12");
  EXPECT_EQ(shown(0, 1, 7), "\xE4\xB8\xAD\xE6\x96\x87 12");
  write_markup(0, 2, MARKS);
  EXPECT_EQ(chars(0, 2, 4), "?|?|");
  EXPECT_EQ(shown(0, 2, 4), "e\xCC\x81|\xE0\xA4\xA8\xE0\xA5\x8D|");
  // The markup toggles through them, and a cluster's cells take the
  // attribute in use.
  write_markup(0, 3, "a\\\\\r\xE4\xB8\xAD\\\\b");
  EXPECT_EQ(attr_at(0, 3), 0x17);
  EXPECT_EQ(attr_at(1, 3), 0x1E);
  EXPECT_EQ(attr_at(2, 3), 0x1E);
  EXPECT_EQ(attr_at(3, 3), 0x17);
}

TEST_F(CellExtras, AHiddenCharacterOrAStrayEscapeShowsAStandIn) {
  // A right-to-left override after the escape never reaches the terminal.
  write_markup(0, 0, "a\r\xE2\x80\xAE" "b");
  EXPECT_EQ(shown(0, 0, 3), "a?b");
  // An escape without a character after it is a code of its own.
  write_markup(0, 1, "a\r\xFF" "b");
  EXPECT_EQ(chars(0, 1, 4), "a\r\xFF" "b");
}

TEST_F(CellExtras, APlainCodeOverAClusterIsPlain) {
  write_markup(0, 0, CHINESE_NUMBER);
  // The cluster's own code written plainly over it shows as that code.
  put_cell(0, 0, '?', 0x17);
  EXPECT_EQ(shown(0, 0, 4), "? \xE6\x96\x87");
  write_markup(2, 0, "??");
  EXPECT_EQ(shown(0, 0, 4), "? ??");
}

TEST_F(CellExtras, AHalfCoveredWideCharacterShowsABlankAndComesBack) {
  write_markup(0, 0, CHINESE_NUMBER);
  uint8_t under[2];
  // A box whose left edge covers the right half of the first character.
  console_save_rect(2, 1, 2, 1, under);
  put_cell(1, 0, '|', 0x70);
  EXPECT_EQ(shown(0, 0, 4), " |\xE6\x96\x87");
  console_restore_rect(2, 1, 2, 1, under);
  EXPECT_EQ(shown(0, 0, 4), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST_F(CellExtras, TheScreensEdgeTakesHalfAWideCharacter) {
  // Cut at the edge: the last cell holds a left half alone.
  write_markup_cut(79, 0, "\r\xE4\xB8\xAD");
  EXPECT_EQ(shown(79, 0, 1), " ");
  EXPECT_EQ(char_at(0, 1), ' ');
  // Uncut, the right half lands on the next row, where it is no half.
  write_markup(79, 2, "\r\xE4\xB8\xAD");
  EXPECT_EQ(shown(79, 2, 1), " ");
  EXPECT_EQ(shown(0, 3, 1), " ");
}

TEST_F(CellExtras, ScrolledRowsTakeTheirClusters) {
  console_set_window(1, 1, 80, 24);
  for (int16_t row = 0; row < 4; ++row) write_markup(1, row, row % 2 ? CHINESE_NUMBER : CYRILLIC);
  console_goto(1, 1);
  console_delete_line();
  EXPECT_EQ(shown(1, 0, 7), "\xE4\xB8\xAD\xE6\x96\x87 12");
  EXPECT_EQ(shown(1, 3, 7), "       ");
  console_insert_line();
  console_insert_line();
  EXPECT_EQ(shown(1, 2, 7), "\xE4\xB8\xAD\xE6\x96\x87 12");
  EXPECT_EQ(shown(1, 1, 7), "       ");
  // A window narrower than the screen moves its own columns alone.
  console_set_window(3, 1, 80, 24);
  console_delete_line();
  // Row 2 keeps the left half of its wide character, the right went up.
  EXPECT_EQ(shown(1, 2, 2), " \xD0\xBE");
}

TEST_F(CellExtras, NestedBoxesPutEveryClusterBack) {
  for (int16_t row = 0; row < 24; ++row) write_markup(1, row, row % 2 ? CHINESE_NUMBER : CYRILLIC);
  std::string before[24];
  for (int row = 0; row < 24; ++row) before[row] = shown(0, row, 20);
  std::vector<uint8_t> outer(10 * 5 * 2), inner(80 * 25 * 2);
  console_save_rect(3, 2, 12, 6, outer.data());
  for (int16_t row = 1; row < 6; ++row) write_markup(2, row, "          ");
  console_save_rect(1, 1, 80, 25, inner.data());
  console_set_attribute(0);
  console_clear();
  write_markup(0, 0, CYRILLIC);
  console_restore_rect(1, 1, 80, 25, inner.data());
  EXPECT_EQ(shown(0, 1, 3), "   ");  // the box's left edge halved it
  console_restore_rect(3, 2, 12, 6, outer.data());
  for (int row = 0; row < 24; ++row) EXPECT_EQ(shown(0, row, 20), before[row]) << row;
}

TEST_F(CellExtras, TheSaverRunsOverWideTextAndPutsItBack) {
  for (int16_t row = 0; row < 24; ++row) write_markup(1, row, row % 2 ? CHINESE_NUMBER : MARKS);
  std::string before[25];
  for (int row = 0; row < 25; ++row) before[row] = shown(0, row, 80);
  saver_on = 1;
  idle_countdown = 0;
  headless_push_key('a', 3 * 30);
  run_screen_saver();
  for (int row = 0; row < 25; ++row) EXPECT_EQ(shown(0, row, 80), before[row]) << row;
}

TEST_F(CellExtras, ANewSizeLeavesNoClusterBehind) {
  write_markup(0, 0, CHINESE_NUMBER);
  headless_resize(100, 30);
  follow_screen_size();
  EXPECT_EQ(headless_shown(0, 0, 6), std::string(6, ' '));
}

}  // namespace
