// The keyboard buffer: the codes the back ends put in and the console
// hands out, as the BIOS keeps them (an extended key as 0, then its scan
// code).
#include "platform/backend.h"
#include "types.h"

constexpr int KEYBOARD_BUFFER_BYTES = 256;

static uint8_t keyboard_ring[KEYBOARD_BUFFER_BYTES];
static int keyboard_head, keyboard_count;

// The code points of the KEY_CHARACTER keys in the ring, in their order:
// each is taken when its scan code is popped.
constexpr int TYPED_CHARACTERS_MAX = 32;
static uint32_t typed_ring[TYPED_CHARACTERS_MAX];
static int typed_head, typed_count;
static uint32_t typed_last;
static int characters_taken;
static bool prefix_popped;  // the last byte popped was an extended key's 0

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

int keyboard_buffer_push_character(uint32_t code_point) {
  if (!characters_taken || code_point == 0) return 0;
  if (typed_count == TYPED_CHARACTERS_MAX) return -1;
  if (keyboard_buffer_push(KEY_CHARACTER) != 0) return -1;
  typed_ring[(typed_head + typed_count) % TYPED_CHARACTERS_MAX] = code_point;
  typed_count++;
  return 0;
}

int keyboard_buffer_count() { return keyboard_count; }

uint8_t keyboard_buffer_pop() {
  if (keyboard_count == 0) return 0;
  uint8_t byte = keyboard_ring[keyboard_head];
  keyboard_head = (keyboard_head + 1) % KEYBOARD_BUFFER_BYTES;
  keyboard_count--;
  if (prefix_popped && byte == SCAN_CHARACTER && typed_count > 0) {
    typed_last = typed_ring[typed_head];
    typed_head = (typed_head + 1) % TYPED_CHARACTERS_MAX;
    typed_count--;
  }
  // A 0 in the ring is always an extended key's prefix: no key stores it.
  prefix_popped = !prefix_popped && byte == 0;
  return byte;
}

void keyboard_buffer_clear() {
  keyboard_head = 0;
  keyboard_count = 0;
  typed_head = 0;
  typed_count = 0;
  typed_last = 0;
  characters_taken = 0;
  prefix_popped = false;
}

// Turned off, the characters not yet read leave the buffer: no other
// reader knows them.
void console_take_characters(int on) {
  characters_taken = on;
  if (on || typed_count == 0) return;
  uint8_t kept[KEYBOARD_BUFFER_BYTES];
  int count = 0;
  for (int i = 0; i < keyboard_count; ++i) {
    uint8_t byte = keyboard_ring[(keyboard_head + i) % KEYBOARD_BUFFER_BYTES];
    if (byte == 0 && i + 1 < keyboard_count &&
        keyboard_ring[(keyboard_head + i + 1) % KEYBOARD_BUFFER_BYTES] == SCAN_CHARACTER) {
      ++i;
      continue;
    }
    kept[count++] = byte;
    if (byte == 0 && i + 1 < keyboard_count) kept[count++] = keyboard_ring[(keyboard_head + ++i) % KEYBOARD_BUFFER_BYTES];
  }
  for (int i = 0; i < count; ++i) keyboard_ring[i] = kept[i];
  keyboard_head = 0;
  keyboard_count = count;
  typed_head = 0;
  typed_count = 0;
}

uint32_t console_typed_character() { return typed_last; }
