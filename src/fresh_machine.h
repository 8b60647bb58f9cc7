// A fresh machine for everything that runs the rooms over the headless back
// end: the unit tests. Like main.cpp for the program, it stands above every
// room.
#pragma once
#include <cstdint>

#include "platform/headless/headless.h"

// Resets the headless machine to the size and mode, puts every room at its
// start values, takes the screen as start-up does and arms the idle
// countdown. The topic buffer, the clock and the starved-wait hook are the
// caller's.
void fresh_machine(int16_t columns = 80, int16_t rows = 25, int16_t video_mode = VIDEO_MODE_COLOUR);
