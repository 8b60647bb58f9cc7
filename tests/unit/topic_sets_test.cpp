// Topic sets: making a set current, the history's rules, and the history
// picker with its scrolling.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "test_screen.h"

namespace {

// Each wait the picker makes once the script has run out takes the next
// step; a wait beyond the steps cancels so that nothing hangs.
std::vector<std::function<void()>> steps;
size_t next_step;
// The index moves on before the step runs. A step should queue at least one key, because a wait
// that is still unanswered would use up the next step.
void starved() {
  if (next_step < steps.size())
    steps[next_step++]();
  else
    headless_push_key(KEY_ESC);
}

std::vector<uint8_t> screen_copy() { return std::vector<uint8_t>(video_colour, video_colour + 80 * 25 * 2); }

std::string field(uint32_t value) {
  char text[NUMBER_FIELD + 1];
  return format_number_field(text, value, NUMBER_FIELD, 1);
}

// Saves the menu, label, index and topic that other tests rely on and starts each test with the
// default set alone. The set table itself is not saved: TearDown resets it as well.
class TopicSets : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(saved_items, main_menu_items, sizeof saved_items);
    std::memcpy(saved_label, set_item_text, sizeof saved_label);
    saved_index = current_set_index;
    saved_topic = current_topic;
    reset_topic_sets();
    std::strcpy(set_item_text, "*TOPICS");
    make_set_current();

    take_test_screen(80, 25);
    for (int cell = 0; cell < 80 * 25; ++cell) {
      // Neighbouring cells differ, and since 80 is three times 26 plus 2, each row starts two
      // letters further on. A picker that restores the screen one cell or one row off is caught.
      video_colour[cell * 2] = (uint8_t)('a' + cell % 26);
      video_colour[cell * 2 + 1] = (uint8_t)(0x07 + cell % 3);
    }
    // The picker opens from the main menu, which leaves the console in MENU.
    console_set_attribute(slot_attribute(MENU));
    idle_countdown = DEFAULT_SAVER_TIMEOUT;
    steps.clear();
    next_step = 0;
    headless_starved_hook = starved;
  }
  void TearDown() override {
    reset_topic_sets();
    std::memcpy(main_menu_items, saved_items, sizeof saved_items);
    std::memcpy(set_item_text, saved_label, sizeof saved_label);
    current_set_index = saved_index;
    current_topic = saved_topic;
    // Comes last because it derives current_set and topic_path from the index restored just above.
    make_set_current();
  }

  // The numbers are consecutive, so push_history finds no repeat to drop and the history grows by
  // exactly count, up to its limit.
  void fill_history(int count, uint16_t first) {
    for (int i = 0; i < count; ++i) push_history((TopicNumber)(first + i));
  }

  // The numbers shown in the picker's rows from row 5 on.
  std::vector<std::string> shown_fields(int rows) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) out.push_back(chars(3, 5 + r, 5));
    return out;
  }
  // Reads the history at the moment of the call, first being the entry expected on the picker's
  // top row.
  std::vector<std::string> expected_fields(int first, int rows) {
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) out.push_back(field(current_set->history[first + r]));
    return out;
  }

  MenuItem saved_items[MAIN_MENU_COUNT];
  char saved_label[SET_NAME_SIZE + 1];
  int32_t saved_index;
  TopicNumber saved_topic;
};

// Copies just the entries in use, oldest first.
std::vector<uint16_t> history_of(const TopicSet& set) {
  return std::vector<uint16_t>(set.history, set.history + set.history_count);
}

}  // namespace

TEST_F(TopicSets, HistoryDropsRepeatsOfTheNewest) {
  // Switched off beforehand, so the final check shows that push_history itself turns the item on.
  main_menu_items[MENU_HISTORY_ITEM].enabled = 0;
  for (TopicNumber t : {150u, 150u, 151u, 150u}) push_history(t);
  // The second 150 repeats the newest entry and is dropped. The last one stays because 151 came in
  // between: only the newest entry counts, not the whole history.
  EXPECT_EQ(history_of(*current_set), (std::vector<uint16_t>{150, 151, 150}));
  EXPECT_EQ(main_menu_items[MENU_HISTORY_ITEM].enabled, 1);
}

TEST_F(TopicSets, HistoryKeepsTheNewestHundred) {
  fill_history(HISTORY_SIZE, 1);
  ASSERT_EQ(current_set->history_count, 100);
  push_history(101);
  EXPECT_EQ(current_set->history_count, 100);
  // The history was full with 1 to 100. Adding 101 pushes out the 1 and moves the others down a
  // place.
  EXPECT_EQ(current_set->history[0], 2);
  EXPECT_EQ(current_set->history[98], 100);
  EXPECT_EQ(current_set->history[99], 101);
  // A repeat on a full history must be recognised before anything is shifted, or the oldest entry
  // would be lost for nothing.
  push_history(101);
  EXPECT_EQ(current_set->history[0], 2);
}

TEST_F(TopicSets, HistoryStoresSixteenBits) {
  push_history(70000);
  // Entries are 16 bits wide, so 70000 is stored as 70000 - 65536 = 4464.
  EXPECT_EQ(history_of(*current_set), (std::vector<uint16_t>{4464}));
  push_history(70000);  // 70000 is not the stored 4464
  EXPECT_EQ(history_of(*current_set), (std::vector<uint16_t>{4464, 4464}));
  push_history(4464);
  EXPECT_EQ(current_set->history_count, 2);
}

TEST_F(TopicSets, MakeSetCurrentRelabelsAndEnablesHistory) {
  topic_set_count = 2;
  std::strcpy(topic_sets[1].name, "BOOKS");
  std::strcpy(topic_sets[1].directory, "D:\\LIB\\BOOKS");
  fill_history(2, 10);  // set 0 has a history

  current_set_index = 1;
  make_set_current();
  EXPECT_EQ(current_set, &topic_sets[1]);
  EXPECT_STREQ(topic_path, "D:\\LIB\\BOOKS");
  EXPECT_STREQ(set_item_text, "*BOOKS");
  EXPECT_STREQ(main_menu_items[MENU_SET_ITEM].text, "*BOOKS");
  // The item follows the set now current: set 0 has two entries, but set 1 has none yet.
  EXPECT_EQ(main_menu_items[MENU_HISTORY_ITEM].enabled, 0);
  push_history(7);
  EXPECT_EQ(main_menu_items[MENU_HISTORY_ITEM].enabled, 1);

  // The status row shows the same name.
  current_topic = 7;
  draw_set_and_topic();
  EXPECT_EQ(chars(67, 24, 12), "BOOKS:     7");

  current_set_index = 0;
  make_set_current();
  EXPECT_STREQ(set_item_text, "*TOPICS");
  EXPECT_STREQ(topic_path, "TOPICS");
  EXPECT_EQ(main_menu_items[MENU_HISTORY_ITEM].enabled, 1);
  EXPECT_EQ(history_of(topic_sets[1]), (std::vector<uint16_t>{7}));  // kept across the switch
}

TEST_F(TopicSets, MakeSetCurrentStaysInsideItsFields) {
  topic_set_count = 2;
  std::memcpy(topic_sets[1].name, "SEVENXY", 8);  // seven characters: one too many
  std::memset(topic_sets[1].directory, 'D', SET_DIRECTORY_SIZE - 1);
  topic_sets[1].directory[SET_DIRECTORY_SIZE - 1] = '\0';
  current_set_index = 1;
  make_set_current();
  // The label has room for the star and six characters, so the seventh letter is cut.
  EXPECT_STREQ(set_item_text, "*SEVENX");
  EXPECT_EQ(std::strlen(topic_path), (size_t)SET_DIRECTORY_SIZE - 1);

  // An index outside the sets in use falls back to the default set.
  current_set_index = 5;
  make_set_current();
  // The index itself is put right, not just the pointer, so later readers of current_set_index
  // also find a set in use.
  EXPECT_EQ(current_set_index, 0);
  EXPECT_EQ(current_set, &topic_sets[0]);
}

TEST_F(TopicSets, ResetLeavesOnlyTheDefaultSet) {
  topic_set_count = 3;
  std::strcpy(topic_sets[0].name, "OTHER");
  fill_history(3, 1);
  topic_sets[0].index_topic = 99;
  reset_topic_sets();
  EXPECT_EQ(topic_set_count, 1);
  EXPECT_STREQ(topic_sets[0].name, "TOPICS");
  EXPECT_STREQ(topic_sets[0].directory, "TOPICS");
  EXPECT_EQ(topic_sets[0].history_count, 0);
  EXPECT_EQ(topic_sets[0].index_topic, 0u);
  EXPECT_EQ(current_set, &topic_sets[0]);
}

TEST_F(TopicSets, PickerWithThreeEntries) {
  fill_history(3, 10);  // 10, 11, 12
  const std::vector<uint8_t> before = screen_copy();
  headless_push_key(KEY_UP);  // on the oldest entry: nothing moves
  headless_push_key(KEY_ENTER);
  // The picker opens on the oldest entry, so Enter returns 10 even after the Up.
  EXPECT_EQ(pick_from_history(), 10u);
  EXPECT_EQ(escape_flag, 0);
  EXPECT_EQ(screen_copy(), before);

  // The box seen on its first wait: rows 4..7 at columns 2..9.
  std::vector<uint8_t> shown;
  // The first pick found both its keys queued and used no step, so next_step is still 0 here.
  steps = {[&] {
             shown = screen_copy();
             for (int i = 0; i < 3; ++i) headless_push_key(KEY_DOWN);  // the third Down stays
           },
           [&] { headless_push_key(KEY_ENTER); }};
  EXPECT_EQ(pick_from_history(), 12u);
  EXPECT_EQ(screen_copy(), before);
  auto cell_char = [&](int c, int r) { return shown[(r * 80 + c) * 2]; };
  auto cell_attr = [&](int c, int r) { return shown[(r * 80 + c) * 2 + 1]; };
  std::string title;
  for (int c = 2; c <= 9; ++c) {
    title += (char)cell_char(c, 4);
    EXPECT_EQ(cell_attr(c, 4), 0x03);
  }
  EXPECT_EQ(title, " TOPICS ");
  for (int r = 5; r <= 7; ++r) {
    std::string row;
    for (int c = 2; c <= 9; ++c) row += (char)cell_char(c, r);
    // Column 2 is blank, the number field fills 3 to 7 as three blanks and two digits, and two
    // more blanks close the row.
    EXPECT_EQ(row, "    " + std::to_string(10 + r - 5) + "  ");
  }
  EXPECT_EQ(cell_attr(3, 5), 0x20);  // the oldest entry selected
  EXPECT_EQ(cell_attr(7, 5), 0x20);
  // The selection colours just the five cells of the number field; column 8 already has the box's
  // own attribute.
  EXPECT_EQ(cell_attr(8, 5), 0x70);
  EXPECT_EQ(cell_attr(3, 6), 0x70);
  EXPECT_EQ(cell_char(2, 8), before[(8 * 80 + 2) * 2]);   // below the box
  EXPECT_EQ(cell_char(10, 5), before[(5 * 80 + 10) * 2]);  // right of it
}

TEST_F(TopicSets, PickerEscapeChangesNothing) {
  fill_history(3, 10);
  const std::vector<uint8_t> before = screen_copy();
  headless_push_key(KEY_DOWN);
  headless_push_key(KEY_ESC);
  // Esc still returns the selected entry, here 11 after one Down. A caller must test escape_flag
  // to tell a cancelled pick from a real one.
  EXPECT_EQ(pick_from_history(), 11u);
  EXPECT_NE(escape_flag, 0);
  EXPECT_EQ(screen_copy(), before);
  EXPECT_EQ(current_set->history_count, 3);
}

// Twenty entries, 1000 to 1019, against 15 visible rows. The three steps look at the list when it
// opens, at its lower end and back at the top.
TEST_F(TopicSets, PickerScrollsThroughTwentyEntries) {
  fill_history(20, 1000);
  const std::vector<uint8_t> before = screen_copy();
  std::vector<std::string> at_bottom, at_top;
  int bottom_selected_attr = 0, top_selected_attr = 0, row_above_attr = 0;
  std::string below_box;
  steps = {
      [&] {
        EXPECT_EQ(shown_fields(15), expected_fields(0, 15));
        // Nineteen Downs lead from entry 0 to entry 19. The window then has to start at 19 - 14 =
        // 5, which puts the selection on screen row 19.
        for (int i = 0; i < 19; ++i) headless_push_key(KEY_DOWN);
        headless_push_key(KEY_DOWN);  // at the newest: nothing moves
      },
      [&] {
        at_bottom = shown_fields(15);
        bottom_selected_attr = attr_at(3, 19);
        row_above_attr = attr_at(3, 18);
        below_box = chars(2, 20, 8);
        for (int i = 0; i < 19; ++i) headless_push_key(KEY_UP);
        headless_push_key(KEY_UP);  // at the oldest: nothing moves
      },
      [&] {
        at_top = shown_fields(15);
        top_selected_attr = attr_at(3, 5);
        // One Down from entry 0 selects entry 1, so Enter must return 1001. This shows that the
        // selection and the window still agree after scrolling both ways.
        headless_push_key(KEY_DOWN);
        headless_push_key(KEY_ENTER);
      },
  };
  EXPECT_EQ(pick_from_history(), 1001u);
  EXPECT_EQ(escape_flag, 0);
  // All three steps ran, and the pick ended by their Enter.
  EXPECT_EQ(next_step, 3u);

  EXPECT_EQ(at_bottom, expected_fields(5, 15));  // entries 5..19, 19 selected on the last row
  EXPECT_EQ(bottom_selected_attr, 0x20);
  EXPECT_EQ(row_above_attr, 0x70);
  std::string below_before;
  for (int c = 2; c <= 9; ++c) below_before += (char)before[(20 * 80 + c) * 2];
  EXPECT_EQ(below_box, below_before);  // the box ends on row 19
  EXPECT_EQ(at_top, expected_fields(0, 15));  // back to entries 0..14, 0 selected on the first row
  EXPECT_EQ(top_selected_attr, 0x20);
  // Scrolling redraws the rows many times, yet closing must still bring back the screen as it was
  // before the box opened.
  EXPECT_EQ(screen_copy(), before);
}
