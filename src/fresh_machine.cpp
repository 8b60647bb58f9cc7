// A fresh machine over the headless back end.
#include "fresh_machine.h"

#include "core/core.h"
#include "input/input.h"

void fresh_machine(int16_t columns, int16_t rows, int16_t video_mode) {
  headless_reset(columns, rows, video_mode);
  reset_rooms();
  take_screen();
  idle_countdown = saver_timeout;
}
