// STUB: replaced by the terminal back end.
#include "platform/platform.h"
#include <cstdlib>
// Reports a buttonless mouse resting at 0,0 and a tick clock that stays at 0, while idling returns
// at once.
void mouse_driver_show(int) {}
uint16_t mouse_driver_reset() { return 0; }
void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* b) { *x = *y = *b = 0; }
void mouse_driver_motion(int16_t* x, int16_t* y) { *x = *y = 0; }
void mouse_driver_place(uint16_t, uint16_t) {}
void platform_idle() {}
const char* platform_program_path() { return "dawndusk"; }
int platform_start(int, char**) { return 0; }
void platform_stop() {}
// Never returns; std::exit runs the atexit handlers first.
void platform_exit(int code) { std::exit(code); }
void platform_poll_input() {}
uint32_t platform_tick_clock() { return 0; }
