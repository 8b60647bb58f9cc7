// What a back end implements and may call, beside the operations of
// platform/platform.h marked "back end": the console state it presents,
// the keyboard buffer it fills, the poll points, the tick clock, and the
// resets of a fresh machine. The rooms never include this.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// ---- Screen and console state -------------------------------------------

// The mode the back end found (colour terminal: 3; no colours: 7).
extern int16_t platform_video_mode;
// Screen size, set at platform_start (or headless_reset); it changes only
// when the rooms take a new size with console_take_size.
extern int16_t platform_columns;
extern int16_t platform_rows;
// The size the display has now, fitted to the video segment: the back end
// sets it when its display changes size (a terminal window resized).
extern int16_t platform_display_columns;
extern int16_t platform_display_rows;
// A screen that is never narrower than this when a display is cut to fit
// the segment: the PC's text mode width.
constexpr int16_t VIDEO_COLUMNS_KEPT = 80;
// Fits a display of columns x rows to the video segment (at most 32768
// cells, a 16-bit column count): columns are cut first, down to
// VIDEO_COLUMNS_KEPT at the least, then rows, so that the last row of the
// screen stays the display's last row as long as it can. At least 1 x 1.
void video_fit_size(int columns, int rows, int16_t* fit_columns, int16_t* fit_rows);
// Console state, readable by the presenter.
extern int platform_cursor_shape;
extern int16_t platform_cursor_column, platform_cursor_row;  // 0-based screen cell
// Set from a signal or a Ctrl-C byte; the console hands it to the handler.
extern volatile int platform_break_pending;
// Runs the break handler when a break is pending.
void platform_check_break();
// Back end: the console has moved the cells of columns left..right, rows
// top..bottom (0-based screen cells, inclusive) by one row, up (direction
// 1: a line deleted at top) or down (-1: a line inserted at top); the row
// that came in is blank. The presenter may move what the terminal shows
// the same way rather than send every moved row again.
void platform_rows_moved(int16_t left, int16_t top, int16_t right, int16_t bottom, int direction);
// The console state of a fresh start: whole-screen window, attribute 07h,
// cursor at the top-left and shown, no break handler, no break pending,
// empty keyboard buffer, the display as large as the screen. Call after the
// screen size is set.
void console_reset();

// ---- Input and poll points ----------------------------------------------

// A poll point without the break check (mouse calls): reads arrived input
// and delivers due ticks.
void platform_poll_point();
// Back end: reads what input has arrived without waiting.
void platform_poll_input();
// Keyboard buffer filled by the back ends: codes as console_read_key hands
// them out (an extended key as 0 followed by its scan code).
// keyboard_buffer_push returns 0, or -1 when the key does not fit (it is
// dropped); keyboard_buffer_pop returns 0 when the buffer is empty.
int keyboard_buffer_push(uint16_t key);
// Pushes a typed character that code page 437 lacks as KEY_CHARACTER, when
// the console takes such characters (else it is dropped and 0 returned).
// Returns 0, or -1 when it does not fit.
int keyboard_buffer_push_character(uint32_t code_point);
int keyboard_buffer_count();
uint8_t keyboard_buffer_pop();
void keyboard_buffer_clear();

// ---- Tick clock and time ------------------------------------------------

// Runs the installed handler once for every tick that is due. Every console
// call, every mouse call and platform_idle are poll points that call this.
void timer_run_due();
// Back end: ticks elapsed since the back end started (terminal: the
// monotonic clock at 1193182 / 65536 Hz; headless: the manual clock).
uint32_t platform_tick_clock();
// A fresh start of the tick service: the BIOS handler installed and every
// tick up to now counted as delivered.
void timer_reset();
// Notes a jump of the tick clock (timer_time_jumps): a back end calls it
// when the process resumes after a suspension.
void timer_note_time_jump();
// Back-end overrides of the host's local time (the headless manual clock);
// null means the host clock.
extern void (*platform_date_time_hook)(DosDateTime* now);
extern uint32_t (*platform_bios_ticks_hook)();

// ---- Far memory ---------------------------------------------------------

// Test and fault hook: at most this many bytes in use at once; negative
// means no limit.
extern int64_t far_memory_limit;
// Starts the accounting of a fresh machine: blocks handed out before count
// no more against the limit (they can still be freed).
void far_reset_accounting();

// ---- Text files in memory -----------------------------------------------

// Puts a file in memory: from now on text_open, text_open_host or
// text_read_whole of exactly this path (compared byte for byte; text_open
// also after its mapping) reads these bytes instead of the disk, as it would read a plain file
// that holds them. Another call
// with the same path replaces the bytes; null bytes take the file away.
// The path and the bytes stay the caller's and must live while the file
// is there. Returns 0, or -1 when the small table of such files is full.
int text_memory_file(const char* dos_path, const uint8_t* bytes, size_t size);
// Takes every file in memory away.
void text_memory_files_clear();
