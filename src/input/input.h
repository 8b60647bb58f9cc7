// Input and background services: the mouse driver services, unified input,
// pointing at a topic number, the clock and the screen saver.
#pragma once
#include <cstdint>
#include "platform/platform.h"
#include "types.h"

// ---- Mouse driver services -----------------------------------------------

extern uint16_t button_count;  // 0: no mouse
extern uint16_t pointer_x, pointer_y;
extern uint16_t button_state;
extern int16_t motion_x, motion_y;

// No mouse detected yet: no buttons, pointer, state or motion.
void mouse_reset();

void detect_mouse();
void show_mouse_pointer();
void hide_mouse_pointer();
void read_mouse_buttons();
void place_mouse_pointer(int16_t column, int16_t row);
int16_t read_mouse_motion();

// ---- Unified input --------------------------------------------------------

// Mickeys of motion that make one arrow, as start-up sets them; the
// configuration's MOUSESENSI changes the vertical one.
constexpr int16_t START_VERTICAL_SENSITIVITY = 30;
constexpr int16_t START_HORIZONTAL_SENSITIVITY = 100;

extern uint16_t escape_flag;
extern int16_t vertical_sensitivity;
extern int16_t horizontal_sensitivity;
extern uint32_t idle_countdown;

// escape_flag clear, the start sensitivities, the idle countdown not armed.
void unified_input_reset();
// Set by a caller that takes a new size of the screen: wait_input then
// returns KEY_RESIZED when the display has one. A resize is no input: it
// sets no flag and restarts no countdown.
extern uint16_t resize_ends_wait;

// Waits for one key, mouse movement or click and returns its code.
KeyCode wait_input();

// ---- Pointing --------------------------------------------------------------

constexpr int POINT_DIGITS_MAX = 9;

// Lets the user click a number on the screen. Returns it; escape_flag is set
// (and 27 returned) when cancelled or without a mouse.
TopicNumber point_at_topic();

// ---- Clock -----------------------------------------------------------------

extern TickHandler previous_timer_handler;
extern uint16_t tick_count;
extern uint16_t extra_tick_taken;
extern uint16_t time_hours, time_minutes, time_seconds;
extern uint16_t show_clock;
extern uint16_t draw_guard;
extern uint16_t clock_running;  // between start_clock and stop_clock

// The clock before start_clock: shown, not running, 00:00:00, no drawing
// under way, no previous handler.
void clock_reset();

void start_clock();
void stop_clock();
void timer_tick();
void draw_clock();
// Draws the clock now, for a screen drawn anew at a new size.
void draw_clock_now();
// Takes the local time of day, with the phase of its second, when the kept
// second is not the local one (or, a moment into the local one, the second
// before it), or always is set. Returns nonzero when the time changed.
int resync_clock(int always);

// ---- Screen saver ---------------------------------------------------------

constexpr int SAVER_LETTER_COUNT = 22;
constexpr int SAVER_BANNER_SIZE = 240;
constexpr int BANNER_VIEW_SIZE = 70;
constexpr int BANNER_WIDTH = 20;
constexpr uint32_t DEFAULT_SAVER_TIMEOUT = 5460;

struct SaverLetter {
  int16_t column;
  int16_t row;
  uint8_t character;
  uint8_t colour;
};

extern uint32_t saver_timeout;
extern uint16_t saver_on;
extern uint32_t delay_ticks;
extern SaverLetter saver_letters[SAVER_LETTER_COUNT];
extern int16_t head_column_step, head_row_step;
extern char saver_banner[SAVER_BANNER_SIZE];
extern char banner_view[BANNER_VIEW_SIZE];
extern int16_t banner_column, banner_row, last_banner_column, last_banner_row;
extern int16_t banner_row_step, banner_column_step;
extern int16_t banner_step_countdown, banner_step_period;

// The saver of a fresh start: on, the default timeout, no frame delay, the
// banner's window at its first place.
void saver_reset();

void run_screen_saver();

// The saver's stages, shared by run_screen_saver and the tests.
extern int16_t saver_banner_length;  // bytes of saver_banner
// Builds saver_banner anew; the view starts as its first 20 bytes.
void build_saver_banner();
// Places the letters on their start diagonal and blacks out the screen.
void start_saver_animation();
// Runs one frame. Returns nonzero, drawing nothing, when the mouse moved or
// was clicked (after its release).
int run_saver_frame();
