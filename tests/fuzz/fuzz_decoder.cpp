// Any byte stream from the terminal: the decoder yields only well-formed
// events and never more than it was given room for.
#include <cstdint>

#include "platform/terminal_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  decoder_init(&decoder, ESCAPE_DELAY_MS);
  InputEvent events[8];
  uint32_t now = 0;
  for (size_t i = 0; i < size; ++i) {
    // Every byte 0xFE is read as a pause, so lone escapes time out too.
    if (data[i] == 0xFE) {
      now += 100;
      int count = decoder_timeout(&decoder, now, events, 8);
      if (count < 0 || count > 8) __builtin_trap();
      continue;
    }
    now += 1;
    int count = decoder_feed(&decoder, data[i], now, events, 8);
    if (count < 0 || count > 8) __builtin_trap();
    for (int e = 0; e < count; ++e) {
      if (events[e].kind == INPUT_MOUSE && (events[e].column < 0 || events[e].row < 0)) __builtin_trap();
      if (events[e].kind == INPUT_KEY && events[e].key == 0) __builtin_trap();
    }
    if (decoder.pending_count < 0 || decoder.pending_count > DECODER_PENDING_MAX) __builtin_trap();
  }
  int count = decoder_timeout(&decoder, now + 1000, events, 8);
  if (count < 0 || count > 8) __builtin_trap();
  return 0;
}
