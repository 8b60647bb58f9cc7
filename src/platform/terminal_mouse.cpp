// The mouse driver over a terminal's mouse reports: the reports move the
// pointer and count motion; button changes queue up so that none is lost
// between two reads of the buttons. Pure, so tests can drive it directly.
#include "platform/terminal_logic.h"
#include "types.h"

namespace {

constexpr uint16_t BUTTON_BITS = 3;  // left and right
constexpr int MICKEYS_PER_COLUMN = 8;
constexpr int MICKEYS_PER_ROW = 16;
constexpr int32_t MOTION_LIMIT = 32767;

int16_t clamp_cell(int value, int limit) {
  if (limit < 1) limit = 1;
  if (value < 0) return 0;
  if (value >= limit) return (int16_t)(limit - 1);
  return (int16_t)value;
}

int32_t clamp_motion(int32_t value) {
  if (value > MOTION_LIMIT) return MOTION_LIMIT;
  if (value < -MOTION_LIMIT) return -MOTION_LIMIT;
  return value;
}

void queue_buttons(TerminalMouse* mouse, uint16_t buttons) {
  if (buttons == mouse->last_queued) return;
  mouse->last_queued = buttons;
  if (mouse->ring_count == TERMINAL_BUTTON_RING) {
    // Full: the newest state replaces the last queued one, so the final
    // state is still right.
    mouse->ring[(mouse->ring_first + TERMINAL_BUTTON_RING - 1) % TERMINAL_BUTTON_RING] = buttons;
    return;
  }
  mouse->ring[(mouse->ring_first + mouse->ring_count) % TERMINAL_BUTTON_RING] = buttons;
  ++mouse->ring_count;
}

// Returns the oldest queued button state and drops it from the queue.
uint16_t take_queued(TerminalMouse* mouse) {
  uint16_t buttons = mouse->ring[mouse->ring_first];
  mouse->ring_first = (mouse->ring_first + 1) % TERMINAL_BUTTON_RING;
  --mouse->ring_count;
  return buttons;
}

}  // namespace

// Resets the driver, keeping where the real pointer was last seen.
void terminal_mouse_reset(TerminalMouse* mouse, int16_t columns, int16_t rows) {
  uint8_t have_real = mouse->have_real;
  uint8_t motion_always = mouse->motion_always;
  int16_t real_column = mouse->real_column, real_row = mouse->real_row;
  *mouse = TerminalMouse{};
  mouse->have_real = have_real;
  mouse->motion_always = motion_always;
  mouse->real_column = real_column;
  mouse->real_row = real_row;
  mouse->x = (uint16_t)(clamp_cell(columns / 2, columns) * PIXELS_PER_CELL);
  mouse->y = (uint16_t)(clamp_cell(rows / 2, rows) * PIXELS_PER_CELL);
}

// Takes one mouse report.
void terminal_mouse_report(TerminalMouse* mouse, int16_t column, int16_t row, uint16_t buttons, int16_t columns,
                           int16_t rows) {
  int16_t cell_column = clamp_cell(column, columns);
  int16_t cell_row = clamp_cell(row, rows);
  // The first report has nothing to be measured from; a move with no
  // button held is only followed, unless it is to count. A drag counts no
  // motion: it is its click, and a report of it that arrived with its
  // press in one read would be read as motion before the press.
  int counts = mouse->last_queued == 0 && mouse->motion_always;
  if (mouse->have_real && counts) {
    mouse->motion_x = clamp_motion(mouse->motion_x + (cell_column - mouse->real_column) * MICKEYS_PER_COLUMN);
    mouse->motion_y = clamp_motion(mouse->motion_y + (cell_row - mouse->real_row) * MICKEYS_PER_ROW);
  }
  mouse->real_column = cell_column;
  mouse->real_row = cell_row;
  mouse->have_real = 1;
  mouse->x = (uint16_t)(cell_column * PIXELS_PER_CELL);
  mouse->y = (uint16_t)(cell_row * PIXELS_PER_CELL);
  queue_buttons(mouse, buttons & BUTTON_BITS);
}

// Returns pointer and buttons with the oldest queued change applied.
void terminal_mouse_state(TerminalMouse* mouse, uint16_t* x, uint16_t* y, uint16_t* buttons) {
  if (mouse->ring_count > 0) {
    uint16_t before = mouse->buttons;
    mouse->buttons = take_queued(mouse);
    // Presses that came before this read count as pressed together.
    int pressed = (mouse->buttons & before) == before;
    while (pressed && mouse->ring_count > 0 && (mouse->ring[mouse->ring_first] & mouse->buttons) == mouse->buttons)
      mouse->buttons = take_queued(mouse);
  }
  *x = mouse->x;
  *y = mouse->y;
  *buttons = mouse->buttons;
}

// Returns the motion counted since the previous call.
void terminal_mouse_motion(TerminalMouse* mouse, int16_t* x, int16_t* y) {
  *x = (int16_t)mouse->motion_x;
  *y = (int16_t)mouse->motion_y;
  mouse->motion_x = mouse->motion_y = 0;
}

// Places the reported pointer.
void terminal_mouse_place(TerminalMouse* mouse, uint16_t x, uint16_t y, int16_t columns, int16_t rows) {
  mouse->x = (uint16_t)(clamp_cell(x / PIXELS_PER_CELL, columns) * PIXELS_PER_CELL);
  mouse->y = (uint16_t)(clamp_cell(y / PIXELS_PER_CELL, rows) * PIXELS_PER_CELL);
}
