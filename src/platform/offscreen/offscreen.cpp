// The offscreen back end. Nothing is presented and no one types: a wait for
// input is a message waiting to be read, and is answered with Enter at
// once, so the reader runs to its end as a script would have it.
#include <cstdlib>

#include "platform/offscreen/offscreen.h"
#include "types.h"

namespace {

constexpr int16_t OFFSCREEN_COLUMNS = 80;
constexpr int16_t OFFSCREEN_ROWS = 25;

// Ticks pass as the machine waits, one each idle.
uint32_t idle_ticks;

void fill_blanks(uint8_t* segment) {
  for (uint32_t i = 0; i < VIDEO_SEGMENT_BYTES; i += 2) {
    segment[i] = ' ';
    segment[i + 1] = 0x07;
  }
}

}  // namespace

void platform_poll_input() {}

void platform_idle() {
  ++idle_ticks;
  if (keyboard_buffer_count() == 0) keyboard_buffer_push(KEY_ENTER);
  timer_run_due();
}

uint32_t platform_tick_clock() { return idle_ticks; }

void platform_rows_moved(int16_t, int16_t, int16_t, int16_t, int) {}

// ---- Mouse driver: none ---------------------------------------------------

uint16_t mouse_driver_reset() { return 0; }
void mouse_driver_show(int) {}
void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* buttons) { *x = *y = *buttons = 0; }
void mouse_driver_motion(int16_t* x, int16_t* y) { *x = *y = 0; }
void mouse_driver_place(uint16_t, uint16_t) {}

// ---- Program life ---------------------------------------------------------

const char* platform_program_path() { return ""; }

// What the reader writes goes to a file, in UTF-8, with no terminal strings.
int platform_stdout_is_terminal() { return 0; }
int platform_locale_utf8() { return 1; }
int platform_terminal_string(const char*, int, char* out, int capacity) {
  if (capacity > 0) out[0] = '\0';
  return 0;
}

int platform_start(int, char**) { return 0; }

void platform_stop() {}

void platform_exit(int code) { std::exit(code); }

void offscreen_reset() {
  video_fit_size(OFFSCREEN_COLUMNS, OFFSCREEN_ROWS, &platform_columns, &platform_rows);
  platform_video_mode = VIDEO_MODE_COLOUR;
  fill_blanks(video_mono);
  fill_blanks(video_colour);
  console_reset();
  idle_ticks = 0;
  timer_reset();
  platform_date_time_hook = nullptr;
  platform_bios_ticks_hook = nullptr;
  far_memory_limit = -1;
  far_reset_accounting();
  text_memory_files_clear();
}
