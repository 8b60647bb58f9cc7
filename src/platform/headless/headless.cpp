// The headless back end: a scripted keyboard and mouse, a manual tick
// clock and a manual time of day, for tests. Nothing is presented; tests
// inspect the video memory directly.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/headless/headless.h"
#include "types.h"

void (*headless_starved_hook)();
void* headless_exit_jump;
int headless_exit_code = -1;

// A wait that goes on this long with an empty script can only be a test
// that forgot an input.
constexpr uint32_t STARVED_IDLES = 200000;
static uint32_t starved_idles_limit = STARVED_IDLES;
constexpr int SCRIPT_EVENTS_MAX = 8192;
constexpr int HEADLESS_TEXT_MAX = 1024;
constexpr const char* DEFAULT_PROGRAM_PATH = "/nonexistent/dawndusk";

enum ScriptKind : uint8_t { SCRIPT_KEY, SCRIPT_BREAK, SCRIPT_MOTION, SCRIPT_BUTTONS, SCRIPT_POSITION };

struct ScriptEvent {
  ScriptKind kind;
  uint16_t value;  // key code or buttons
  int16_t x, y;    // mickeys or cell
  uint32_t ticks_left;
};

// The script is a ring; the events at its head with no ticks left are
// visible and wait for a poll point.
static ScriptEvent script[SCRIPT_EVENTS_MAX];
static int script_head, script_count;

static uint32_t manual_clock;
static uint32_t idle_count;
static uint32_t starved_idles;

static uint16_t mouse_buttons_present;
static uint32_t mouse_calls;
static int16_t pointer_column, pointer_row;
static uint16_t held_buttons;
static int32_t pending_motion_x, pending_motion_y;
static int pointer_visible;

static DosDateTime manual_date_time;
static uint32_t manual_date_time_set_at;  // manual_clock when it was set
static bool manual_date_time_runs;
static uint32_t manual_bios_ticks;
static char program_path[HOST_PATH_MAX] = "/nonexistent/dawndusk";

constexpr int64_t HUNDREDTHS_PER_DAY = 8640000;
constexpr uint64_t TICK_DIVISOR = 65536;

// The manual date and time as set, or run on from there with the manual
// clock at the PC's tick rate; the date as set stays until midnight.
static void manual_date_time_hook(DosDateTime* now) {
  const DosDateTime& set = manual_date_time;
  if (!manual_date_time_runs) {
    *now = set;
    return;
  }
  uint64_t elapsed = (uint64_t)(uint32_t)(manual_clock - manual_date_time_set_at) * TICK_DIVISOR * 100 / TICK_HZ_NUMERATOR;
  int64_t of_day = (((int64_t)set.hour * 60 + set.minute) * 60 + set.second) * 100 + set.hundredths + (int64_t)elapsed;
  *now = set;
  if (of_day >= HUNDREDTHS_PER_DAY) {
    struct tm date {};
    date.tm_year = set.year - 1900;
    date.tm_mon = set.month - 1;
    date.tm_mday = set.day + (int)(of_day / HUNDREDTHS_PER_DAY);
    time_t day = timegm(&date);
    gmtime_r(&day, &date);
    now->year = (int16_t)(date.tm_year + 1900);
    now->month = (int16_t)(date.tm_mon + 1);
    now->day = (int16_t)date.tm_mday;
    of_day %= HUNDREDTHS_PER_DAY;
  }
  now->hundredths = (int16_t)(of_day % 100);
  now->second = (int16_t)(of_day / 100 % 60);
  now->minute = (int16_t)(of_day / 6000 % 60);
  now->hour = (int16_t)(of_day / 360000);
}
static uint32_t manual_bios_ticks_hook() { return manual_bios_ticks; }

// ---- Script ---------------------------------------------------------------

static void script_push(ScriptKind kind, uint16_t value, int16_t x, int16_t y, uint32_t after_ticks) {
  if (script_count == SCRIPT_EVENTS_MAX) {
    std::fprintf(stderr, "headless: the script holds more than %d events\n", SCRIPT_EVENTS_MAX);
    std::abort();
  }
  script[(script_head + script_count) % SCRIPT_EVENTS_MAX] = ScriptEvent{kind, value, x, y, after_ticks};
  script_count++;
}

static ScriptEvent* script_at(int index) { return &script[(script_head + index) % SCRIPT_EVENTS_MAX]; }

static void script_drop_head() {
  script_head = (script_head + 1) % SCRIPT_EVENTS_MAX;
  script_count--;
}

static int16_t clamp_cell(int value, int16_t limit) {
  if (value < 0) return 0;
  if (value >= limit) return (int16_t)(limit - 1);
  return (int16_t)value;
}

// Hands the visible events to the program: keys and a break go on at once;
// one mouse event per poll point, so a press and its release are seen by
// separate reads.
void platform_poll_input() {
  while (script_count > 0 && script_at(0)->ticks_left == 0) {
    ScriptEvent event = *script_at(0);
    switch (event.kind) {
      case SCRIPT_KEY:
        // A full buffer keeps the key waiting in the script.
        if (keyboard_buffer_push(event.value) != 0) return;
        script_drop_head();
        continue;
      case SCRIPT_BREAK:
        platform_break_pending = 1;
        script_drop_head();
        return;
      case SCRIPT_MOTION:
        pending_motion_x += event.x;
        pending_motion_y += event.y;
        break;
      case SCRIPT_BUTTONS:
        held_buttons = (uint16_t)(event.value & 3);
        break;
      case SCRIPT_POSITION:
        pointer_column = clamp_cell(event.x, platform_columns);
        pointer_row = clamp_cell(event.y, platform_rows);
        break;
    }
    script_drop_head();
    return;
  }
}

// One idle tick brings the first event still counting down one tick closer.
static void script_tick() {
  for (int i = 0; i < script_count; i++) {
    ScriptEvent* event = script_at(i);
    if (event->ticks_left > 0) {
      event->ticks_left--;
      return;
    }
  }
}

void platform_idle() {
  idle_count++;
  if (script_count == 0) {
    if (++starved_idles > starved_idles_limit) {
      starved_idles = 0;
      if (headless_starved_hook == nullptr) {
        std::fprintf(stderr, "headless: the program waits but the script has run out\n");
        std::abort();
      }
      headless_starved_hook();
    }
  } else {
    starved_idles = 0;
  }
  manual_clock++;
  script_tick();
  platform_poll_input();
  timer_run_due();
}

uint32_t platform_tick_clock() { return manual_clock; }

// Nothing is presented, so a move needs nothing either.
void platform_rows_moved(int16_t, int16_t, int16_t, int16_t, int) {}

// ---- Mouse driver ---------------------------------------------------------

static void mouse_poll() {
  mouse_calls++;
  platform_poll_point();
}

uint16_t mouse_driver_reset() {
  mouse_poll();
  if (mouse_buttons_present == 0) return 0;
  // A driver reset centres the pointer and hides it.
  pointer_column = (int16_t)(platform_columns / 2);
  pointer_row = (int16_t)(platform_rows / 2);
  pending_motion_x = pending_motion_y = 0;
  pointer_visible = 0;
  return mouse_buttons_present;
}

void mouse_driver_show(int visible) {
  mouse_poll();
  pointer_visible = visible;
}

void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* buttons) {
  mouse_poll();
  *x = (uint16_t)(pointer_column * PIXELS_PER_CELL);
  *y = (uint16_t)(pointer_row * PIXELS_PER_CELL);
  // As on the terminal: a break lets go of every button, so that a loop
  // waiting for a release reaches the console call that takes the break.
  *buttons = platform_break_pending ? 0 : held_buttons;
}

static int16_t clamp_mickeys(int32_t value) {
  return (int16_t)(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value);
}

void mouse_driver_motion(int16_t* x, int16_t* y) {
  mouse_poll();
  *x = clamp_mickeys(pending_motion_x);
  *y = clamp_mickeys(pending_motion_y);
  pending_motion_x = pending_motion_y = 0;
}

void mouse_driver_place(uint16_t x, uint16_t y) {
  mouse_poll();
  pointer_column = clamp_cell(x / PIXELS_PER_CELL, platform_columns);
  pointer_row = clamp_cell(y / PIXELS_PER_CELL, platform_rows);
}

// ---- Program life ---------------------------------------------------------

const char* platform_program_path() { return program_path; }

// Printing commands see a file, in UTF-8, with no terminal strings.
int platform_stdout_is_terminal() { return 0; }
int platform_locale_utf8() { return 1; }
int platform_terminal_string(const char*, int, char* out, int capacity) {
  if (capacity > 0) out[0] = '\0';
  return 0;
}

int platform_start(int, char**) { return 0; }

void platform_stop() {}

void platform_exit(int code) {
  headless_exit_code = code;
  if (headless_exit_jump != nullptr) std::longjmp(*(std::jmp_buf*)headless_exit_jump, 1);
  std::fprintf(stderr, "headless: the program ended with code %d and no test awaited it\n", code);
  std::abort();
}

// ---- Test controls --------------------------------------------------------

static void fill_blanks(uint8_t* segment) {
  for (uint32_t i = 0; i < VIDEO_SEGMENT_BYTES; i += 2) {
    segment[i] = ' ';
    segment[i + 1] = 0x07;
  }
}

void headless_reset(int16_t columns, int16_t rows, int16_t video_mode) {
  video_fit_size(columns, rows, &platform_columns, &platform_rows);
  platform_video_mode = video_mode;
  fill_blanks(video_mono);
  fill_blanks(video_colour);
  console_reset();

  script_head = script_count = 0;
  manual_clock = 0;
  idle_count = 0;
  starved_idles = 0;
  starved_idles_limit = STARVED_IDLES;
  timer_reset();

  mouse_buttons_present = 0;
  mouse_calls = 0;
  pointer_column = pointer_row = 0;
  held_buttons = 0;
  pending_motion_x = pending_motion_y = 0;
  pointer_visible = 0;

  manual_date_time = DosDateTime{2026, 1, 1, 0, 0, 0, 0};
  manual_date_time_set_at = manual_clock;
  manual_date_time_runs = false;
  manual_bios_ticks = 0;
  platform_date_time_hook = manual_date_time_hook;
  platform_bios_ticks_hook = manual_bios_ticks_hook;

  far_memory_limit = -1;
  far_reset_accounting();
  text_memory_files_clear();
  headless_exit_code = -1;
  headless_set_program_path(DEFAULT_PROGRAM_PATH);
}

void headless_set_mouse(uint16_t buttons) { mouse_buttons_present = buttons; }

void headless_push_key(uint16_t key, uint32_t after_ticks) { script_push(SCRIPT_KEY, key, 0, 0, after_ticks); }

void headless_push_mouse_motion(int16_t mickeys_x, int16_t mickeys_y, uint32_t after_ticks) {
  script_push(SCRIPT_MOTION, 0, mickeys_x, mickeys_y, after_ticks);
}

void headless_push_mouse_buttons(uint16_t buttons, uint32_t after_ticks) {
  script_push(SCRIPT_BUTTONS, buttons, 0, 0, after_ticks);
}

void headless_push_mouse_position(int16_t column, int16_t row, uint32_t after_ticks) {
  script_push(SCRIPT_POSITION, 0, column, row, after_ticks);
}

void headless_push_break(uint32_t after_ticks) { script_push(SCRIPT_BREAK, 0, 0, 0, after_ticks); }

void headless_advance_ticks(uint32_t n) {
  // One tick at a time: the catch-up limit of timer_run_due must not eat
  // ticks that a test asks for.
  for (uint32_t i = 0; i < n; i++) {
    manual_clock++;
    timer_run_due();
  }
}

void headless_skip_ticks(uint32_t n) { manual_clock += n; }

void headless_resize(int columns, int rows) {
  video_fit_size(columns, rows, &platform_display_columns, &platform_display_rows);
}

void headless_set_date_time(const DosDateTime& now, bool running) {
  manual_date_time = now;
  manual_date_time_set_at = manual_clock;
  manual_date_time_runs = running;
}

void headless_set_bios_ticks(uint32_t ticks) { manual_bios_ticks = ticks; }

uint32_t headless_mouse_calls() { return mouse_calls; }

uint32_t headless_idle_count() { return idle_count; }

void headless_set_starved_idles(uint32_t idles) { starved_idles_limit = idles; }

void headless_set_program_path(const char* path) { std::snprintf(program_path, sizeof program_path, "%s", path); }

static const uint8_t* inspected_memory() {
  return video_segment(platform_video_mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
}

static uint16_t inspected_offset(int16_t column, int16_t row) { return video_offset(column, row, platform_columns); }

uint8_t headless_char(int16_t column, int16_t row) { return inspected_memory()[inspected_offset(column, row)]; }

uint8_t headless_attr(int16_t column, int16_t row) {
  return inspected_memory()[(uint16_t)(inspected_offset(column, row) + 1)];
}

const char* headless_text(int16_t column, int16_t row, int16_t width) {
  static char text[HEADLESS_TEXT_MAX + 1];
  if (width < 0) width = 0;
  if (width > HEADLESS_TEXT_MAX) width = HEADLESS_TEXT_MAX;
  const uint8_t* memory = inspected_memory();
  uint16_t offset = inspected_offset(column, row);
  for (int i = 0; i < width; i++, offset = (uint16_t)(offset + 2)) text[i] = (char)memory[offset];
  text[width] = '\0';
  return text;
}
