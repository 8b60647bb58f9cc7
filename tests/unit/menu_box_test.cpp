// The menu box: layout and colours, hotkeys, disabled items, movement
// without wrap-around, cancelling, the screen put back, and menus that do
// not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "test_screen.h"

namespace {

constexpr uint8_t FILL_ATTR = 0x07;
constexpr uint8_t BAR_HOTKEY = 0x24;  // HKEY's red on SCRB's green

// What the test does when the box waits and the script has run out.
std::function<void()> on_starved;
void starved() {
  if (on_starved) {
    auto step = on_starved;
    on_starved = nullptr;
    step();
  } else {
    headless_push_key(KEY_ESC);  // never hang: a wait nobody scripted cancels
  }
}

// An 80 x 25 colour screen covered with a pattern, so that the restore is
// checked cell by cell.
void fresh_screen() {
  take_test_screen(80, 25);
  for (int cell = 0; cell < 80 * 25; ++cell) {
    video_colour[cell * 2] = (uint8_t)('a' + cell % 26);
    video_colour[cell * 2 + 1] = (uint8_t)(FILL_ATTR + cell % 3);
  }
  current_attribute = 0;
  highlight_attribute = 0x1E;
  idle_countdown = DEFAULT_SAVER_TIMEOUT;
  escape_flag = 0;
  on_starved = nullptr;
  headless_starved_hook = starved;
}

std::vector<uint8_t> screen_copy() { return std::vector<uint8_t>(video_colour, video_colour + 80 * 25 * 2); }

void push_keys(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) headless_push_key(key);
}

// The main menu as the reader shows it without a mouse: Point disabled.
MenuItem main_menu[8] = {{"Date", 1, 1},  {"*TOPICS", 1, 1}, {"Topic#", 1, 1},  {"M&E", 1, 1},
                         {"Point", 1, 0}, {"Index", 1, 1},   {"History", 1, 1}, {"Quit", 1, 1}};

int16_t open_main_menu(int16_t selected, uint16_t hotkeys) {
  return menu_box(main_menu, "DAWNDUSK", 8, 3, 5, selected, hotkeys);
}

}  // namespace

TEST(MenuBox, DrawsTheBoxAndPutsTheScreenBack) {
  fresh_screen();
  const std::vector<uint8_t> before = screen_copy();
  std::vector<uint8_t> shown;
  on_starved = [&] {
    shown = screen_copy();
    headless_push_key(KEY_ESC);
  };
  open_main_menu(3, 1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(screen_copy(), before);

  auto cell_char = [&](int c, int r) { return shown[(r * 80 + c) * 2]; };
  auto cell_attr = [&](int c, int r) { return shown[(r * 80 + c) * 2 + 1]; };
  // w = 8 ("DAWNDUSK") + 2: the box covers columns 2..11, rows 4..12.
  for (int c = 2; c <= 11; ++c) EXPECT_EQ(cell_attr(c, 4), 0x03) << "title bar column " << c;
  EXPECT_EQ(cell_char(2, 4), ' ');
  EXPECT_EQ(cell_char(3, 4), 'D');
  EXPECT_EQ(cell_char(10, 4), 'K');
  EXPECT_EQ(cell_attr(1, 4), before[(4 * 80 + 1) * 2 + 1]);  // left of the box untouched
  EXPECT_EQ(cell_attr(12, 5), before[(5 * 80 + 12) * 2 + 1]);
  EXPECT_EQ(cell_char(2, 13), before[(13 * 80 + 2) * 2]);

  // An enabled item: its hotkey in HKEY, the rest of the row MENU blanks.
  EXPECT_EQ(cell_char(3, 5), 'D');
  EXPECT_EQ(cell_attr(3, 5), 0x74);
  EXPECT_EQ(cell_attr(4, 5), 0x70);
  EXPECT_EQ(cell_char(11, 5), ' ');
  EXPECT_EQ(cell_attr(11, 5), 0x70);
  // The disabled item: all of it in INAC, its hotkey included.
  EXPECT_EQ(cell_char(3, 9), 'P');
  EXPECT_EQ(cell_attr(3, 9), 0x78);
  EXPECT_EQ(cell_attr(4, 9), 0x78);
  // The bar on M&E (row 8): SCRB across the box, the hotkey red on green.
  EXPECT_EQ(cell_char(3, 8), 'M');
  EXPECT_EQ(cell_attr(3, 8), BAR_HOTKEY);
  EXPECT_EQ(cell_attr(2, 8), 0x20);
  EXPECT_EQ(cell_attr(4, 8), 0x20);
  EXPECT_EQ(cell_attr(11, 8), 0x20);
  EXPECT_EQ(current_attribute, 0x70);
}

TEST(MenuBox, HotkeysOffLookLikeText) {
  fresh_screen();
  std::vector<uint8_t> shown;
  on_starved = [&] {
    shown = screen_copy();
    headless_push_key(KEY_ESC);
  };
  open_main_menu(3, 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[(5 * 80 + 3) * 2 + 1], 0x70);  // 'D' of Date
  EXPECT_EQ(shown[(8 * 80 + 3) * 2 + 1], 0x20);  // 'M' of M&E under the bar
}

TEST(MenuBox, KeysAndResults) {
  struct Case {
    const char* what;
    std::initializer_list<KeyCode> keys;
    int16_t selected;
    uint16_t hotkeys;
    int16_t result;
    bool cancelled;
  };
  const Case cases[] = {
      {"Enter keeps the start", {KEY_ENTER}, 3, 1, 3, false},
      {"lower-case hotkey", {'i'}, 3, 1, 5, false},
      {"upper-case hotkey", {'I'}, 3, 1, 5, false},
      {"asterisk hotkey", {'*'}, 0, 1, 1, false},
      {"hotkey after moving", {KEY_DOWN, 'q'}, 3, 1, 7, false},
      {"disabled item's hotkey", {'p', KEY_ENTER}, 3, 1, 3, false},
      {"unknown letter", {'z', KEY_ENTER}, 3, 1, 3, false},
      {"hotkeys off", {'i', 'I', KEY_ENTER}, 3, 0, 3, false},
      {"Down skips Point", {KEY_DOWN, KEY_ENTER}, 3, 1, 5, false},
      {"Up skips Point", {KEY_UP, KEY_ENTER}, 5, 1, 3, false},
      {"no wrap at the top", {KEY_UP, KEY_UP, KEY_ENTER}, 0, 1, 0, false},
      {"no wrap at the bottom", {KEY_DOWN, KEY_ENTER}, 7, 1, 7, false},
      {"walk down and back", {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP, KEY_ENTER}, 0, 1, 2, false},
      {"keys that do nothing",
       {KEY_LEFT, KEY_RIGHT, KEY_HOME, KEY_END, KEY_PGUP, KEY_PGDN, KEY_ENTER},
       3,
       1,
       3,
       false},
      {"Esc keeps the item under the bar", {KEY_DOWN, KEY_ESC}, 3, 1, 5, true},
      {"Esc at once", {KEY_ESC}, 6, 0, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_screen();
    const std::vector<uint8_t> before = screen_copy();
    push_keys(c.keys);
    escape_flag = c.cancelled ? 0 : 1;  // the box sets it either way
    EXPECT_EQ(open_main_menu(c.selected, c.hotkeys), c.result);
    EXPECT_EQ(escape_flag != 0, c.cancelled);
    EXPECT_EQ(screen_copy(), before);
  }
}

TEST(MenuBox, FirstOfEqualHotkeysAndDisabledOnesSkipped) {
  MenuItem items[3] = {{"Save", 1, 1}, {"Send", 1, 1}, {"Quit", 1, 1}};
  fresh_screen();
  headless_push_key('s');
  EXPECT_EQ(menu_box(items, "File", 3, 3, 5, 2, 1), 0);
  EXPECT_EQ(escape_flag, 0);

  items[0].enabled = 0;
  fresh_screen();
  headless_push_key('S');
  EXPECT_EQ(menu_box(items, "File", 3, 3, 5, 2, 1), 1);

  // A hotkey further into the text is drawn where it stands.
  MenuItem late[2] = {{"Exit", 2, 1}, {"Quit", 1, 1}};
  fresh_screen();
  std::vector<uint8_t> shown;
  on_starved = [&] {
    shown = screen_copy();
    headless_push_key('X');
  };
  EXPECT_EQ(menu_box(late, "Go", 2, 3, 5, 1, 1), 0);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[(5 * 80 + 4) * 2], 'x');
  EXPECT_EQ(shown[(5 * 80 + 4) * 2 + 1], 0x74);
  EXPECT_EQ(shown[(5 * 80 + 3) * 2 + 1], 0x70);
}

TEST(MenuBox, MenusThatDoNotFitAreRefused) {
  // 23 characters give w = 25: 25 x 10 = 250 cells fit exactly, 26 x 10 do not.
  static const char fits[] = "ABCDEFGHIJKLMNOPQRSTUVW";
  static const char too_wide[] = "ABCDEFGHIJKLMNOPQRSTUVWX";
  MenuItem items[9];
  for (MenuItem& item : items) item = {"Item", 1, 1};

  fresh_screen();
  bool opened = false;
  on_starved = [&] {
    opened = true;
    headless_push_key(KEY_ENTER);
  };
  EXPECT_EQ(menu_box(items, fits, 9, 3, 5, 4, 1), 4);
  EXPECT_TRUE(opened);
  EXPECT_EQ(escape_flag, 0);

  struct Case {
    const char* what;
    const char* title;
    int16_t count, column, row, selected;
  };
  const Case refused[] = {
      {"save buffer too small", too_wide, 9, 3, 5, 4},
      {"off the right edge", "Menu", 3, 76, 5, 1},
      {"off the bottom", "Menu", 3, 3, 23, 1},
      {"title above the screen", "Menu", 3, 3, 0, 1},
      {"box left of the screen", "Menu", 3, 0, 5, 1},
      {"no items", "Menu", 0, 3, 5, 0},
      {"selection outside the items", "Menu", 3, 3, 5, 3},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    fresh_screen();
    const std::vector<uint8_t> before = screen_copy();
    opened = false;
    on_starved = [&] {
      opened = true;
      headless_push_key(KEY_ENTER);
    };
    EXPECT_EQ(menu_box(items, c.title, c.count, c.column, c.row, c.selected, 1), c.selected);
    EXPECT_NE(escape_flag, 0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(screen_copy(), before);
  }
}
