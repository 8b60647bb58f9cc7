// The timer tick: the installed handler runs once for every tick of the
// back end's clock, delivered synchronously at poll points.
#include "platform/backend.h"

// After a long stop (a suspended process) only this many ticks are caught
// up, so the program never stalls replaying them: ten seconds' worth.
constexpr uint32_t TICK_BACKLOG_MAX = 182;

// What the BIOS does on a tick when no program has hooked it.
static void bios_tick_handler() {}

static TickHandler installed_handler = bios_tick_handler;
uint32_t timer_time_jumps;
static uint32_t ticks_delivered;
static bool delivering;

TickHandler timer_get_handler() { return installed_handler; }

// Installs the handler; a null one means the BIOS's.
void timer_set_handler(TickHandler handler) { installed_handler = handler != nullptr ? handler : bios_tick_handler; }

void timer_reset() {
  installed_handler = bios_tick_handler;
  ticks_delivered = platform_tick_clock();
  delivering = false;
  timer_time_jumps = 0;
}

void timer_note_time_jump() { timer_time_jumps++; }

void timer_run_due() {
  // A handler that reaches a poll point must not run ticks inside itself.
  if (delivering) return;
  delivering = true;
  uint32_t now = platform_tick_clock();
  bool dropped = (uint32_t)(now - ticks_delivered) > TICK_BACKLOG_MAX;
  if (dropped) ticks_delivered = now - TICK_BACKLOG_MAX;
  while (ticks_delivered != now) {
    ticks_delivered++;
    installed_handler();
  }
  // Noted after the backlog, so the handler that reads the time of day
  // again on the next tick is not put off by the ticks that follow.
  if (dropped) timer_note_time_jump();
  delivering = false;
}
