// The offscreen back end: a machine with files, memory and the host's time
// but no screen and no one at the keyboard, for the tools that run the
// program's reader. Nothing of the program includes this.
#pragma once
#include <cstdint>

#include "platform/backend.h"

// A fresh machine: blank video memory of 80 x 25 in colour, whole-screen
// window, an empty keyboard, the host's date and time, no memory limit,
// the BIOS tick handler installed, no files in memory.
void offscreen_reset();
