// The keyboard buffer: the codes the back ends put in and the console
// hands out, as the BIOS keeps them (an extended key as 0, then its scan
// code).
#include "platform/backend.h"

constexpr int KEYBOARD_BUFFER_BYTES = 256;

static uint8_t keyboard_ring[KEYBOARD_BUFFER_BYTES];
static int keyboard_head, keyboard_count;

static void ring_put(uint8_t byte) {
  keyboard_ring[(keyboard_head + keyboard_count) % KEYBOARD_BUFFER_BYTES] = byte;
  keyboard_count++;
}

// Returns 0, or -1 when the key does not fit. A key code of 0 carries
// nothing and is taken without storing.
int keyboard_buffer_push(uint16_t key) {
  if (key == 0) return 0;
  uint8_t character = (uint8_t)(key & 0xFF);
  int needed = character != 0 ? 1 : 2;
  if (keyboard_count + needed > KEYBOARD_BUFFER_BYTES) return -1;
  if (character != 0) {
    ring_put(character);
  } else {
    ring_put(0);
    ring_put((uint8_t)(key >> 8));
  }
  return 0;
}

int keyboard_buffer_count() { return keyboard_count; }

uint8_t keyboard_buffer_pop() {
  if (keyboard_count == 0) return 0;
  uint8_t byte = keyboard_ring[keyboard_head];
  keyboard_head = (keyboard_head + 1) % KEYBOARD_BUFFER_BYTES;
  keyboard_count--;
  return byte;
}

void keyboard_buffer_clear() {
  keyboard_head = 0;
  keyboard_count = 0;
}
