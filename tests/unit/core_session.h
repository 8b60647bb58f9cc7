// Test support for the reading core: a scripted user that answers every
// wait with the next key and keeps a copy of the screen as it stood at that
// wait, a fixture collection on disk, and a clean slate for every global
// the main loop touches.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "config/config.h"
#include "core/core.h"
#include "input/input.h"
#include "fresh_machine.h"
#include "../common/temp_tree.h"

namespace core_test {

constexpr uint16_t SCRIPT_BREAK = 0xFFFF;  // a Ctrl-Break instead of a key

// The screen at one wait.
struct Snapshot {
  std::vector<std::string> rows;
  std::vector<std::string> attrs;  // one byte per cell
  int16_t cursor_column, cursor_row;
  int cursor_shape;
  int16_t horizontal_sensitivity;

  std::string text(int16_t column, int16_t row, int16_t width) const {
    return rows[row].substr(column, width);
  }
  uint8_t attr(int16_t column, int16_t row) const { return (uint8_t)attrs[row][column]; }
};

inline Snapshot take_snapshot() {
  Snapshot s;
  for (int16_t row = 0; row < platform_rows; ++row) {
    std::string chars, attrs;
    for (int16_t column = 0; column < platform_columns; ++column) {
      chars += (char)headless_char(column, row);
      attrs += (char)headless_attr(column, row);
    }
    s.rows.push_back(chars);
    s.attrs.push_back(attrs);
  }
  s.cursor_column = platform_cursor_column;
  s.cursor_row = platform_cursor_row;
  s.cursor_shape = platform_cursor_shape;
  s.horizontal_sensitivity = horizontal_sensitivity;
  return s;
}

struct Script {
  std::vector<uint16_t> keys;
  size_t next = 0;
  std::vector<Snapshot> seen;  // seen[i]: the screen while key i was awaited
  int overrun = 0;             // waits after the script ran out
  void (*on_wait)(size_t wait) = nullptr;  // runs at each wait, before its key
};

inline Script* active_script = nullptr;

// The starved-wait hook: snapshot, then the next key. A script that runs
// out steers towards the way out (Esc, Q, Enter) and is counted.
inline void feed_script() {
  Script& s = *active_script;
  s.seen.push_back(take_snapshot());
  if (s.on_wait) s.on_wait(s.seen.size() - 1);
  if (s.next < s.keys.size()) {
    uint16_t key = s.keys[s.next++];
    if (key == SCRIPT_BREAK)
      headless_push_break();
    else
      headless_push_key(key);
    return;
  }
  static const uint16_t way_out[] = {KEY_ESC, 'Q', KEY_ENTER};
  if (++s.overrun > 60) std::abort();  // the program does not end at all
  headless_push_key(way_out[s.overrun % 3]);
}

inline void start_script(Script* script) {
  active_script = script;
  headless_starved_hook = feed_script;
}

inline void stop_script() {
  headless_starved_hook = nullptr;
  active_script = nullptr;
}

// Keys for a typed text, Enter as '\r'.
inline std::vector<uint16_t> typed(const char* text) {
  std::vector<uint16_t> keys;
  for (; *text != '\0'; ++text) keys.push_back((uint8_t)*text);
  return keys;
}

inline std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Puts every global of the loop back as a fresh run has it, on a fresh
// headless machine: one set TOPICS with the given directory, nothing shown,
// default colours, the geometry of the screen, a topic buffer.
inline void reset_reading_core(const char* set0_directory, int16_t columns = 80, int16_t rows = 25) {
  fresh_machine(columns, rows);
  headless_set_date_time(DosDateTime{2024, 1, 16, 9, 0, 0});
  std::strncpy(topic_sets[0].directory, set0_directory, SET_DIRECTORY_SIZE - 1);
  hotkeys_on = 1;
  todays_topic();
  if (topic_text.text_buffer == nullptr) {
    topic_text.text_buffer = (char*)far_alloc(TOPIC_BUFFER_MAX);
    topic_text.buffer_size = TOPIC_BUFFER_MAX;
  }
  topic_text.last_line = -1;
}

// A temporary directory that holds topic files, removed at the end.
struct Collection : TempTree {
  Collection() : TempTree("core") {}

  // write("TOPICS00/T00150", text) writes a topic file below the root.
  std::string directory(const char* name) const { return root + "/" + name; }
};

}  // namespace core_test
