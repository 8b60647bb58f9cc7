// STUB: replaced by the owner of this file.
#include "input/input.h"
uint32_t saver_timeout = DEFAULT_SAVER_TIMEOUT;
uint16_t saver_on = 1;
uint32_t delay_ticks;
SaverLetter saver_letters[SAVER_LETTER_COUNT];
int16_t head_column_step, head_row_step;
char saver_banner[SAVER_BANNER_SIZE];
char banner_view[BANNER_VIEW_SIZE];
int16_t banner_column = 20, banner_row = 20, last_banner_column = 20, last_banner_row = 20;
int16_t banner_row_step = 1, banner_column_step = 10;
int16_t banner_step_countdown = 0, banner_step_period = 5;
void run_screen_saver() { idle_countdown = saver_timeout; }
