// Input of the terminal back end: bytes from the terminal through the
// shared decoder into the keyboard buffer and the emulated mouse driver,
// and the idle sleep of every waiting loop.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"
#include "types.h"

namespace {

constexpr int READ_CHUNK = 256;
constexpr int READS_PER_POLL_MAX = 16;  // a flood of bytes still lets the program run
// A byte that spoils a pending sequence may give back every byte held.
constexpr int EVENTS_PER_BYTE_MAX = DECODER_PENDING_MAX + 2;
constexpr uint16_t MOUSE_BUTTONS = 2;

KeyDecoder decoder;
TerminalMouse mouse;

// Events handled by the last input poll, so the idle sleep knows that
// something came.
int events_handled;

// Console operations come in bursts (a screen is drawn with dozens of
// them), each a poll point: the terminal is asked again only when this
// much time has passed since it last had nothing, so a burst costs one
// system call instead of one each. Waiting loops ask every time.
constexpr uint32_t REPOLL_MS = 1;
uint32_t found_empty_at;
int found_empty;

void take_events(const InputEvent* events, int count) {
  for (int i = 0; i < count; ++i) {
    const InputEvent& event = events[i];
    ++events_handled;
    switch (event.kind) {
      case INPUT_KEY: keyboard_buffer_push(event.key); break;
      case INPUT_MOUSE:
        if (term_mouse_enabled)
          terminal_mouse_report(&mouse, event.column, event.row, event.buttons, platform_columns, platform_rows);
        break;
      case INPUT_BREAK: platform_break_pending = 1; break;
      case INPUT_SUSPEND: term_suspend(); break;
      case INPUT_REPAINT: term_repaint_all(); break;
      case INPUT_NONE: break;
    }
  }
}

// The terminal is gone: the program is asked to end, and nothing more is
// read or written.
void lose_terminal() {
  term_gone = 1;
  platform_break_pending = 1;
}

// Notes that the terminal had nothing more to read just now.
void note_empty() {
  found_empty = 1;
  found_empty_at = term_now_ms();
}

// Reads what has arrived, without waiting, and feeds it to the decoder;
// ready says that a poll has just found input waiting.
void read_terminal(int ready) {
  uint8_t bytes[READ_CHUNK];
  InputEvent events[EVENTS_PER_BYTE_MAX];
  for (int reads = 0; reads < READS_PER_POLL_MAX && !term_gone; ++reads) {
    if (!ready) {
      pollfd terminal{STDIN_FILENO, POLLIN, 0};
      int found = poll(&terminal, 1, 0);
      if (found == 0) note_empty();
      if (found <= 0) return;  // nothing waits, or a signal came: next poll
      if (!(terminal.revents & POLLIN)) {
        lose_terminal();
        return;
      }
    }
    ready = 0;
    ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
      lose_terminal();
      return;
    }
    uint32_t now = term_now_ms();
    for (ssize_t i = 0; i < count; ++i) {
      take_events(events, decoder_feed(&decoder, bytes[i], now, events, EVENTS_PER_BYTE_MAX));
      if (decoder.character != 0) {
        ++events_handled;
        keyboard_buffer_push_character(decoder.character);
      }
    }
    // A short read took all there was.
    if (count < (ssize_t)sizeof bytes) {
      note_empty();
      return;
    }
  }
}

}  // namespace

// Starts the decoder and the emulated mouse afresh.
void term_input_start() {
  decoder_init(&decoder, term_escape_delay_ms);
  mouse = TerminalMouse{};
  mouse.motion_always = (uint8_t)(term_mouse_motion != 0);
  events_handled = 0;
  found_empty = 0;
}

// Returns nonzero while the pointer is shown, with its cell.
int term_pointer_cell(int* column, int* row) {
  if (!mouse.shown) return 0;
  *column = mouse.x / PIXELS_PER_CELL;
  *row = mouse.y / PIXELS_PER_CELL;
  return 1;
}

// Returns the decoder's wait before a lone Esc counts, or -1.
int term_decoder_wait_ms() { return decoder_wait_ms(&decoder, term_now_ms()); }

namespace {

// Reads and delivers what input has arrived, without waiting; unless
// asked to, leaves the terminal alone when it had nothing a moment ago.
// ready says that a poll has just found input waiting.
void poll_input(int always, int ready = 0) {
  events_handled = 0;
  if (!term_active) return;
  if (term_suspend_requested) {
    term_suspend_requested = 0;
    term_suspend();
  }
  if (term_continued) term_take_back();
  // A new size is noted at once, so that a waiting viewer can take it.
  if (term_resized && !term_gone) term_take_size();
  uint32_t now = term_now_ms();
  if (always || !found_empty || now - found_empty_at >= REPOLL_MS) {
    found_empty = 0;
    read_terminal(ready);
  }
  InputEvent events[EVENTS_PER_BYTE_MAX];
  int count = decoder_timeout(&decoder, term_now_ms(), events, EVENTS_PER_BYTE_MAX);
  take_events(events, count);
}

}  // namespace

// Reads and delivers what input has arrived, without waiting.
void platform_poll_input() { poll_input(0); }

// Presents the screen, then sleeps until input arrives, the next tick is
// due or the decoder must flush a lone Esc, and delivers what came.
void platform_idle() {
  if (!term_active) {
    timer_run_due();
    return;
  }
  // What came a moment ago has been read; the sleep below wakes for more.
  poll_input(0);
  int arrived = events_handled;
  timer_run_due();
  term_present();
  // Only input that came in this very call skips the sleep: a caller that
  // idles with keys or a break still waiting must not make the loop spin.
  int ready = 0;
  if (!arrived && !term_resized && !term_suspend_requested && !term_continued) {
    int timeout = term_ms_until_tick();
    int flush = term_decoder_wait_ms();
    if (flush >= 0 && flush < timeout) timeout = flush;
    if (term_gone) {
      poll(nullptr, 0, timeout);
    } else {
      pollfd terminal{STDIN_FILENO, POLLIN, 0};
      ready = poll(&terminal, 1, timeout) > 0 && (terminal.revents & POLLIN) != 0;
    }
  }
  poll_input(1, ready);
  timer_run_due();
}

// ---- Mouse driver ---------------------------------------------------------

// Returns 2 buttons when the terminal reports a mouse, else 0.
uint16_t mouse_driver_reset() {
  platform_poll_point();
  if (!term_active || !term_mouse_enabled) return 0;
  terminal_mouse_reset(&mouse, platform_columns, platform_rows);
  return MOUSE_BUTTONS;
}

// Shows or hides the pointer; the presenter draws it.
void mouse_driver_show(int visible) {
  platform_poll_point();
  mouse.shown = visible != 0;
}

// Returns the pointer in pixels and the buttons.
void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* buttons) {
  platform_poll_point();
  terminal_mouse_state(&mouse, x, y, buttons);
  // A break, or a terminal that went away, lets go of every button: no
  // release may ever come, and a loop that waits for one must reach its
  // next console call, where the break is taken.
  if (platform_break_pending || term_gone) *buttons = 0;
}

// Returns the mickeys moved since the previous call.
void mouse_driver_motion(int16_t* x, int16_t* y) {
  platform_poll_point();
  terminal_mouse_motion(&mouse, x, y);
}

// Sets the reported pointer (pixels) until the next real report.
void mouse_driver_place(uint16_t x, uint16_t y) {
  platform_poll_point();
  terminal_mouse_place(&mouse, x, y, platform_columns, platform_rows);
}
