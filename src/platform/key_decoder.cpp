// The decoder of terminal bytes into key codes and mouse events.
//
// The decoder is a pure function of the bytes and the time they arrived:
// it knows the sequences of xterm, tmux, screen and the Linux console, SGR
// and X10 mouse reports, and UTF-8 characters, and turns everything it does
// not know into nothing rather than into stray keys.
#include <cstring>

#include "platform/terminal_logic.h"
#include "platform/unicode.h"
#include "types.h"

constexpr uint8_t ESC = 0x1B;  // the byte that starts a sequence

// Mouse report bits.
constexpr int MOUSE_BUTTON_MASK = 3;
constexpr int MOUSE_MOTION = 32;
constexpr int MOUSE_WHEEL = 64;
constexpr int MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2, MOUSE_RELEASE = 3;
constexpr uint16_t HELD_LEFT = 1, HELD_RIGHT = 2;
constexpr int X10_REPORT_LENGTH = 6;  // ESC [ M b x y
constexpr int X10_OFFSET = 32;
constexpr int MAX_PARAMETERS = 4;

// A batch of events being written by one call.
struct EventSink {
  InputEvent* out;
  int max;
  int count;
};

static void emit(EventSink* sink, InputKind kind, uint16_t key = 0) {
  if (sink->count >= sink->max) return;
  InputEvent& event = sink->out[sink->count++];
  event = InputEvent{};
  event.kind = kind;
  event.key = key;
}

static void emit_mouse(EventSink* sink, int column, int row, uint16_t buttons) {
  if (sink->count >= sink->max) return;
  InputEvent& event = sink->out[sink->count++];
  event = InputEvent{};
  event.kind = INPUT_MOUSE;
  auto clamp = [](int value) { return (int16_t)(value < 0 ? 0 : value > INT16_MAX ? INT16_MAX : value); };
  event.column = clamp(column);
  event.row = clamp(row);
  event.buttons = buttons;
}

void decoder_init(KeyDecoder* decoder, uint32_t escape_delay_ms) {
  std::memset(decoder, 0, sizeof *decoder);
  decoder->escape_delay_ms = escape_delay_ms;
}

static void clear_pending(KeyDecoder* decoder) {
  decoder->pending_count = 0;
  decoder->discarding = 0;
}

// A byte on its own, outside any sequence.
static void plain_byte(EventSink* sink, uint8_t byte) {
  switch (byte) {
    case 0x00: return;  // would read as the prefix of an extended key
    case 0x03: emit(sink, INPUT_BREAK); return;
    case 0x0C: emit(sink, INPUT_REPAINT); return;
    case 0x1A: emit(sink, INPUT_SUSPEND); return;
    case '\r':
    case '\n': emit(sink, INPUT_KEY, KEY_ENTER); return;
    case 0x7F:
    case 0x08: emit(sink, INPUT_KEY, KEY_BACKSPACE); return;
    case '\t': emit(sink, INPUT_KEY, KEY_TAB); return;
    default: emit(sink, INPUT_KEY, byte); return;
  }
}

// The decoder gathers a character's bytes as they come, one call each, and
// decodes the whole of it at the end as the reader decodes a line.
static void finish_utf8(KeyDecoder* decoder, EventSink* sink) {
  uint32_t code_point;
  int length = utf8_sequence(decoder->pending, decoder->pending_count, &code_point);
  clear_pending(decoder);
  if (length == 0) return;  // overlong or a surrogate: no character
  int code = cp437_from_unicode(code_point);
  // Codes below 0x20 and 0x7F would read as control keys.
  if (code >= 0x20 && code != 0x7F) emit(sink, INPUT_KEY, (uint16_t)code);
  // One beyond the code page is text to type, where it shows as itself.
  if (code < 0 && unicode_class(code_point) == UNICODE_SHOWN) decoder->character = code_point;
}

// Reads up to MAX_PARAMETERS decimal parameters separated by ';' from the
// bytes; missing ones are 0. Returns the number found, or -1 when the bytes
// are not digits and semicolons alone.
static int parse_parameters(const uint8_t* bytes, int length, int* values) {
  int count = 0;
  int value = 0;
  bool any = false;
  for (int i = 0; i < MAX_PARAMETERS; i++) values[i] = 0;
  for (int i = 0; i < length; i++) {
    uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      if (value < 100000) value = value * 10 + (byte - '0');
      any = true;
    } else if (byte == ';') {
      if (count < MAX_PARAMETERS) values[count] = value;
      count++;
      value = 0;
      any = true;
    } else {
      return -1;
    }
  }
  if (any) {
    if (count < MAX_PARAMETERS) values[count] = value;
    count++;
  }
  return count;
}

// The key of a final byte shared by the CSI and SS3 forms, or 0.
static uint16_t cursor_key(uint8_t final) {
  switch (final) {
    case 'A': return extended_key(SCAN_UP);
    case 'B': return extended_key(SCAN_DOWN);
    case 'C': return extended_key(SCAN_RIGHT);
    case 'D': return extended_key(SCAN_LEFT);
    case 'H': return extended_key(SCAN_HOME);
    case 'F': return extended_key(SCAN_END);
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return 0;
  }
}

// The key of CSI n ~ (and rxvt's CSI n $ and n ^ modifier forms), or 0.
static uint16_t tilde_key(int number) {
  switch (number) {
    case 1: case 7: return extended_key(SCAN_HOME);
    case 2: return extended_key(SCAN_INS);
    case 3: return extended_key(SCAN_DEL);
    case 4: case 8: return extended_key(SCAN_END);
    case 5: return extended_key(SCAN_PGUP);
    case 6: return extended_key(SCAN_PGDN);
    case 11: case 12: case 13: case 14: case 15: return function_key(number - 10);
    case 17: case 18: case 19: case 20: case 21: return function_key(number - 11);
    default: return 0;
  }
}

// The keypad's application-mode keys (SS3 final byte), or 0.
static uint16_t keypad_key(uint8_t final) {
  if (final >= 'p' && final <= 'y') return (uint16_t)('0' + (final - 'p'));
  switch (final) {
    case 'M': return KEY_ENTER;
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
  }
}

// An SGR report ESC [ < b ; column ; row M|m.
static void finish_sgr_mouse(KeyDecoder* decoder, EventSink* sink, uint8_t final) {
  int values[MAX_PARAMETERS];
  // pending: ESC [ < parameters final
  int count = parse_parameters(decoder->pending + 3, decoder->pending_count - 4, values);
  if (count != 3) return;
  int code = values[0];
  if (code & MOUSE_WHEEL) {
    int wheel = code & MOUSE_BUTTON_MASK;
    if (final != 'M') return;
    if (wheel == 0) emit(sink, INPUT_KEY, extended_key(SCAN_UP));
    if (wheel == 1) emit(sink, INPUT_KEY, extended_key(SCAN_DOWN));
    return;
  }
  if (!(code & MOUSE_MOTION)) {
    uint16_t bit = 0;
    switch (code & MOUSE_BUTTON_MASK) {
      case MOUSE_LEFT: bit = HELD_LEFT; break;
      case MOUSE_RIGHT: bit = HELD_RIGHT; break;
      case MOUSE_MIDDLE: return;
      case MOUSE_RELEASE: break;  // whichever buttons were held
    }
    if (final == 'M' && bit != 0)
      decoder->buttons |= bit;
    else if (bit != 0)
      decoder->buttons &= (uint16_t)~bit;
    else
      decoder->buttons = 0;
  }
  emit_mouse(sink, values[1] - 1, values[2] - 1, decoder->buttons);
}

// An X10 report ESC [ M b x y: three raw bytes offset by 32.
static void finish_x10_mouse(KeyDecoder* decoder, EventSink* sink) {
  int code = decoder->pending[3] - X10_OFFSET;
  int column = decoder->pending[4] - X10_OFFSET - 1;
  int row = decoder->pending[5] - X10_OFFSET - 1;
  if (code < 0) return;
  if (code & MOUSE_WHEEL) {
    if ((code & MOUSE_BUTTON_MASK) == 0) emit(sink, INPUT_KEY, extended_key(SCAN_UP));
    if ((code & MOUSE_BUTTON_MASK) == 1) emit(sink, INPUT_KEY, extended_key(SCAN_DOWN));
    return;
  }
  if (!(code & MOUSE_MOTION)) {
    switch (code & MOUSE_BUTTON_MASK) {
      case MOUSE_LEFT: decoder->buttons |= HELD_LEFT; break;
      case MOUSE_RIGHT: decoder->buttons |= HELD_RIGHT; break;
      case MOUSE_MIDDLE: return;
      case MOUSE_RELEASE: decoder->buttons = 0; break;
    }
  }
  emit_mouse(sink, column, row, decoder->buttons);
}

// A complete CSI sequence: ESC [ parameters intermediates final.
static void finish_csi(KeyDecoder* decoder, EventSink* sink) {
  const uint8_t* bytes = decoder->pending;
  int length = decoder->pending_count;
  uint8_t final = bytes[length - 1];
  if (length >= 3 && bytes[2] == '<') {
    if (final == 'M' || final == 'm') finish_sgr_mouse(decoder, sink, final);
    return;
  }
  int values[MAX_PARAMETERS];
  int count = parse_parameters(bytes + 2, length - 3, values);
  if (count < 0) return;
  uint16_t key = 0;
  if (final == '~' || final == '$' || final == '^') {
    if (count >= 1) key = tilde_key(values[0]);
  } else if (count == 0 || values[0] <= 1) {
    // CSI A, CSI 1;5A: the modifier does not change the key. Other first
    // parameters are answers to queries (CSI 12;40R), not keys.
    key = cursor_key(final);
  }
  if (key != 0) emit(sink, INPUT_KEY, key);
}

// A complete SS3 sequence: ESC O [digits] final.
static void finish_ss3(KeyDecoder* decoder, EventSink* sink) {
  uint8_t final = decoder->pending[decoder->pending_count - 1];
  uint16_t key = cursor_key(final);
  if (key == 0) key = keypad_key(final);
  if (key != 0) emit(sink, INPUT_KEY, key);
}

// Returns nonzero when a byte ends a CSI sequence begun in pending.
static bool csi_final(uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

// Appends a byte to a pending escape sequence and finishes the sequence
// when it is complete.
static void continue_escape(KeyDecoder* decoder, EventSink* sink, uint8_t byte, uint32_t now_ms);

static void start_byte(KeyDecoder* decoder, EventSink* sink, uint8_t byte, uint32_t now_ms) {
  if (byte == ESC) {
    decoder->pending[0] = byte;
    decoder->pending_count = 1;
    decoder->pending_since_ms = now_ms;
    return;
  }
  if (byte >= 0x80) {
    // A lone continuation byte or an invalid lead is dropped.
    if (utf8_lead_length(byte) == 0) return;
    decoder->pending[0] = byte;
    decoder->pending_count = 1;
    decoder->pending_since_ms = now_ms;
    return;
  }
  plain_byte(sink, byte);
}

static void append(KeyDecoder* decoder, uint8_t byte, uint32_t now_ms) {
  decoder->pending[decoder->pending_count++] = byte;
  decoder->pending_since_ms = now_ms;
}

static void continue_escape(KeyDecoder* decoder, EventSink* sink, uint8_t byte, uint32_t now_ms) {
  int count = decoder->pending_count;
  if (count == 1) {
    if (byte == '[' || byte == 'O') {
      append(decoder, byte, now_ms);
      return;
    }
    // Esc followed by another key: both were typed.
    clear_pending(decoder);
    emit(sink, INPUT_KEY, KEY_ESC);
    start_byte(decoder, sink, byte, now_ms);
    return;
  }
  uint8_t introducer = decoder->pending[1];
  // X10 mouse reports carry three raw bytes of any value.
  if (introducer == '[' && count >= 3 && decoder->pending[2] == 'M') {
    append(decoder, byte, now_ms);
    if (decoder->pending_count == X10_REPORT_LENGTH) {
      finish_x10_mouse(decoder, sink);
      clear_pending(decoder);
    }
    return;
  }
  if (byte == ESC) {
    // A new sequence cuts the broken one off.
    clear_pending(decoder);
    start_byte(decoder, sink, byte, now_ms);
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    // Malformed: drop the sequence; a control key still counts.
    clear_pending(decoder);
    if (byte < 0x20) plain_byte(sink, byte);
    return;
  }
  if (decoder->pending_count >= DECODER_PENDING_MAX) {
    // Over-long: swallow the rest of it up to its final byte.
    clear_pending(decoder);
    decoder->discarding = 1;
    decoder->pending_since_ms = now_ms;
    if (csi_final(byte) && introducer == '[') decoder->discarding = 0;
    return;
  }
  append(decoder, byte, now_ms);
  if (introducer == 'O') {
    // SS3: optional modifier digits, then the final byte.
    if ((byte >= '0' && byte <= '9') || byte == ';') return;
    finish_ss3(decoder, sink);
    clear_pending(decoder);
    return;
  }
  // CSI. The Linux console's F1-F5 are ESC [ [ A..E.
  if (count == 2 && (byte == '[' || byte == 'M')) return;
  if (count == 3 && decoder->pending[2] == '[') {
    if (byte >= 'A' && byte <= 'E') emit(sink, INPUT_KEY, function_key(byte - 'A' + 1));
    clear_pending(decoder);
    return;
  }
  if (count == 2 && byte == '<') return;
  if (!csi_final(byte)) return;
  finish_csi(decoder, sink);
  clear_pending(decoder);
}

int decoder_feed(KeyDecoder* decoder, uint8_t byte, uint32_t now_ms, InputEvent* out, int max) {
  EventSink sink{out, max, 0};
  decoder->character = 0;
  // A sequence whose delay passed before this byte came is finished first.
  if ((decoder->pending_count > 0 || decoder->discarding) &&
      (uint32_t)(now_ms - decoder->pending_since_ms) >= decoder->escape_delay_ms) {
    sink.count += decoder_timeout(decoder, now_ms, out, max);
  }
  if (decoder->discarding) {
    decoder->pending_since_ms = now_ms;
    if (byte == ESC || byte < 0x20 || byte >= 0x7F) {
      decoder->discarding = 0;
      start_byte(decoder, &sink, byte, now_ms);
    } else if (csi_final(byte)) {
      decoder->discarding = 0;
    }
    return sink.count;
  }
  if (decoder->pending_count == 0) {
    start_byte(decoder, &sink, byte, now_ms);
    return sink.count;
  }
  if (decoder->pending[0] == ESC) {
    continue_escape(decoder, &sink, byte, now_ms);
    return sink.count;
  }
  // Inside a UTF-8 character.
  if (byte < 0x80 || byte > 0xBF) {
    clear_pending(decoder);
    start_byte(decoder, &sink, byte, now_ms);
    return sink.count;
  }
  append(decoder, byte, now_ms);
  if (decoder->pending_count == utf8_lead_length(decoder->pending[0])) finish_utf8(decoder, &sink);
  return sink.count;
}

int decoder_timeout(KeyDecoder* decoder, uint32_t now_ms, InputEvent* out, int max) {
  if (decoder->pending_count == 0 && !decoder->discarding) return 0;
  if ((uint32_t)(now_ms - decoder->pending_since_ms) < decoder->escape_delay_ms) return 0;
  EventSink sink{out, max, 0};
  // Only a lone Esc means a key; a stale partial sequence means nothing.
  bool lone_escape = decoder->pending_count == 1 && decoder->pending[0] == ESC;
  clear_pending(decoder);
  if (lone_escape) emit(&sink, INPUT_KEY, KEY_ESC);
  return sink.count;
}

int decoder_wait_ms(const KeyDecoder* decoder, uint32_t now_ms) {
  if (decoder->pending_count == 0 && !decoder->discarding) return -1;
  uint32_t waited = now_ms - decoder->pending_since_ms;
  if (waited >= decoder->escape_delay_ms) return 0;
  return (int)(decoder->escape_delay_ms - waited);
}
