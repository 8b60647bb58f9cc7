// The machine the tools run the program's reader on: the offscreen back end
// with every room at its start values and a topic buffer of its own. Like
// main.cpp for the program, it stands above every room.
#pragma once

// Resets the offscreen machine, puts every room at its start values, takes
// the screen as start-up does and gives the reader its topic buffer. Each
// call starts afresh; the configuration is the caller's to read.
void offscreen_machine();
