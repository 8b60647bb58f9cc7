// The headless back end's controls, for tests:
// a fresh machine, scripted input, a manual clock and the inspection of
// video memory. Nothing of the program includes this.
#pragma once
#include <cstdint>

#include "platform/backend.h"

// A fresh machine: blank video memory (07h blanks), the given size and
// mode, whole-screen window, no scripted input, clock at 00:00:00 on
// 1 January 2026, no memory limit, the BIOS tick handler installed, no
// files in memory.
void headless_reset(int16_t columns = 80, int16_t rows = 25, int16_t video_mode = VIDEO_MODE_COLOUR);
// The mouse driver answers with this many buttons (0: no driver).
void headless_set_mouse(uint16_t buttons);
// Scripted input. Each event becomes visible after the given number of idle
// ticks have passed since the previous event became visible.
void headless_push_key(uint16_t key, uint32_t after_ticks = 0);
void headless_push_mouse_motion(int16_t mickeys_x, int16_t mickeys_y, uint32_t after_ticks = 0);
void headless_push_mouse_buttons(uint16_t buttons, uint32_t after_ticks = 0);
void headless_push_mouse_position(int16_t column, int16_t row, uint32_t after_ticks = 0);
void headless_push_break(uint32_t after_ticks = 0);
// Runs the tick handler n times, as n ticks of the timer would.
void headless_advance_ticks(uint32_t n);
// The process stands still for n ticks: the manual clock moves on and the
// ticks are due at the next poll point.
void headless_skip_ticks(uint32_t n);
// The display takes a new size (fitted to the segment), as a terminal
// window resized; the screen takes it at console_take_size.
void headless_resize(int columns, int rows);
// The date and time as DOS reports it from now on: as set, or when running,
// run on with the manual clock at the PC's tick rate.
void headless_set_date_time(const DosDateTime& now, bool running = false);
void headless_set_bios_ticks(uint32_t ticks);
// How many mouse driver calls were made since the reset.
uint32_t headless_mouse_calls();
// Inspection of the colour or mono segment of the current mode.
uint8_t headless_char(int16_t column, int16_t row);
uint8_t headless_attr(int16_t column, int16_t row);
// The characters of a row (or a part of it) as a string of bytes.
const char* headless_text(int16_t column, int16_t row, int16_t width);
// When the script has run out and the program waits, the headless back end
// calls this hook; without one it reports the starved wait and aborts.
extern void (*headless_starved_hook)();
// How many idle passes with an empty script make a starved wait (reset:
// 200000, which only a test that forgot an input reaches). A caller whose
// hook answers every wait sets 0, so that a message costs one pass.
void headless_set_starved_idles(uint32_t idles);
// platform_exit in headless mode: records the code and longjmps here when
// set, else aborts.
extern void* headless_exit_jump;  // a jmp_buf*; headless_reset leaves it alone
extern int headless_exit_code;     // -1 after headless_reset until an exit
// What platform_program_path answers (reset: "/nonexistent/dawndusk", so no
// configuration file is found).
void headless_set_program_path(const char* path);
// How many platform_idle calls were made since the reset.
uint32_t headless_idle_count();
