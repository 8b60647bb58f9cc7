// The cost of bringing a changed screen to the terminal: the presenter's
// comparison with its shadow and the output layer's frame, written to
// /dev/null as an xterm-256color of 80 x 25, with the bytes of each frame
// beside the least they could be (counters "bytes" and "floor"). And the
// markup writer drawing a page of topic lines into video memory.
#include <benchmark/benchmark.h>
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"
#include "screen/screen.h"

namespace {

constexpr int COLUMNS = 80;
constexpr int ROWS = 25;
constexpr int TEXT_ROWS = ROWS - 1;

// A topic line of the kind readers scroll through, different for every n.
void make_line(char* line, int n) {
  static const char* const words[] = {"morning", "evening", "light", "quiet", "window", "river",
                                      "stone",   "garden",  "lamp",  "road",  "bread",  "\\\\letter\\\\"};
  int at = std::snprintf(line, 96, " %5d", n);
  for (int k = 0; at < 70; ++k) at += std::snprintf(line + at, 96 - at, " %s", words[(n * 7 + k * 3) % 12]);
}

void take_screen() {
  static bool started = false;
  if (started) return;
  started = true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::fopen("/dev/null", "w");
  if (!term_description_read("xterm-256color", fileno(out))) {
    std::fprintf(stderr, "present_bench: terminfo does not know xterm-256color\n");
    std::exit(1);
  }
  term_output_fd = fileno(out);
  term_rows = ROWS;
  term_columns = COLUMNS;
  term_colours = tigetnum("colors");
  term_utf8 = 1;
  term_active = 1;
  platform_columns = COLUMNS;
  platform_rows = ROWS;
  platform_video_mode = VIDEO_MODE_COLOUR;
  platform_cursor_shape = CURSOR_HIDDEN;
  screen_memory = video_segment(COLOUR_SEGMENT);
  screen_columns = COLUMNS;
  screen_rows = ROWS;
  status_row = ROWS - 1;
  std::memcpy(colour_table, default_colour_table, sizeof colour_table);
  term_screen_start();
}

// Adds up what each frame sent and its floor, reported per frame.
struct FrameCosts {
  double bytes = 0, floor = 0;
  int frames = 0;
  void add() {
    PresentCost cost = term_last_cost();
    bytes += cost.bytes;
    floor += cost.floor;
    ++frames;
  }
  void report(benchmark::State& state) const {
    if (frames == 0) return;
    state.counters["bytes"] = bytes / frames;
    state.counters["floor"] = floor / frames;
    state.counters["ratio"] = floor > 0 ? bytes / floor : 0;
  }
};

// Draws text rows from topic line `first` on, as a page of the viewer.
void draw_text_rows(int first) {
  current_attribute = slot_attribute(TEXT);
  highlight_attribute = slot_attribute(HIGH);
  char line[96];
  for (int row = 0; row < TEXT_ROWS; ++row) {
    blank_field(0, (int16_t)row, COLUMNS);
    make_line(line, first + row);
    write_markup(1, (int16_t)row, line);
  }
}

// A Down: the text rows move up by one and one new line comes in.
void BM_PresentOneLineScroll(benchmark::State& state) {
  take_screen();
  draw_text_rows(0);
  term_present();
  int next = TEXT_ROWS;
  char line[96];
  FrameCosts costs;
  for (auto _ : state) {
    // As console_delete_line does it on the text window, hint included.
    std::memmove(screen_memory, screen_memory + COLUMNS * 2, (TEXT_ROWS - 1) * COLUMNS * 2);
    platform_rows_moved(0, 0, COLUMNS - 1, TEXT_ROWS - 1, 1);
    current_attribute = slot_attribute(TEXT);
    blank_field(0, TEXT_ROWS - 1, COLUMNS);
    make_line(line, next++);
    write_markup(1, TEXT_ROWS - 1, line);
    term_present();
    costs.add();
  }
  costs.report(state);
}
BENCHMARK(BM_PresentOneLineScroll);

// A PgDn: every text row changes.
void BM_PresentNewPage(benchmark::State& state) {
  take_screen();
  draw_text_rows(0);
  term_present();
  int first = 0;
  FrameCosts costs;
  for (auto _ : state) {
    // As the viewer pages: the last row of a page is the next one's first.
    first += TEXT_ROWS - 1;
    draw_text_rows(first);
    term_present();
    costs.add();
  }
  costs.report(state);
}
BENCHMARK(BM_PresentNewPage);

// A clock tick with nothing else changed: the comparison alone.
void BM_PresentUnchanged(benchmark::State& state) {
  take_screen();
  draw_text_rows(0);
  term_present();
  for (auto _ : state) term_present();
}
BENCHMARK(BM_PresentUnchanged);

// The markup writer alone, drawing a page of lines into video memory.
void BM_MarkupPage(benchmark::State& state) {
  take_screen();
  int first = 0;
  for (auto _ : state) {
    draw_text_rows(first++);
    benchmark::DoNotOptimize(screen_memory[0]);
  }
}
BENCHMARK(BM_MarkupPage);

}  // namespace

BENCHMARK_MAIN();
