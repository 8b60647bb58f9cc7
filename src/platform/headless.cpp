// STUB: replaced by the headless back end.
#include "platform/platform.h"
#include <cstdlib>
// Satisfies the platform, mouse and headless calls with fixed answers: pushed input is dropped,
// reads give zero or empty text, and no call depends on an earlier one.
void (*headless_starved_hook)();
void* headless_exit_jump;
int headless_exit_code;
void mouse_driver_show(int) {}
// Zero buttons tells the caller there is no mouse.
uint16_t mouse_driver_reset() { return 0; }
// Writes through all three pointers unchecked, so none may be null.
void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* b) { *x = *y = *b = 0; }
void mouse_driver_motion(int16_t* x, int16_t* y) { *x = *y = 0; }
void mouse_driver_place(uint16_t, uint16_t) {}
void platform_idle() {}
const char* platform_program_path() { return "dawndusk"; }
int platform_start(int, char**) { return 0; }
void platform_stop() {}
// Does not return: std::exit runs the atexit handlers and static destructors, but not those of
// locals still on the stack.
void platform_exit(int code) { std::exit(code); }
void platform_poll_input() {}
void headless_reset(int16_t, int16_t, int16_t) {}
void headless_set_mouse(uint16_t) {}
void headless_push_key(uint16_t, uint32_t) {}
void headless_push_text(const char*) {}
void headless_push_mouse_motion(int16_t, int16_t, uint32_t) {}
void headless_push_mouse_buttons(uint16_t, uint32_t) {}
void headless_push_mouse_position(int16_t, int16_t, uint32_t) {}
void headless_push_break(uint32_t) {}
void headless_advance_ticks(uint32_t) {}
void headless_set_date_time(const DosDateTime&) {}
void headless_set_bios_ticks(uint32_t) {}
uint32_t headless_mouse_calls() { return 0; }
uint8_t headless_char(int16_t, int16_t) { return 0; }
uint8_t headless_attr(int16_t, int16_t) { return 0; }
const char* headless_text(int16_t, int16_t, int16_t) { return ""; }
// The clock stands at 0, so the elapsed time between two readings is 0.
uint32_t platform_tick_clock() { return 0; }
