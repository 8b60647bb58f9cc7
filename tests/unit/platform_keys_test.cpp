// The decoder of terminal bytes into key codes and mouse events, and the
// code page 437 table it maps characters through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/terminal_logic.h"
#include "types.h"

namespace {

constexpr uint32_t DELAY = 25;

// Feeds the bytes one by one at the same moment, then lets the delay pass.
std::vector<InputEvent> decode(KeyDecoder* decoder, const std::string& bytes, uint32_t at_ms = 1000,
                               bool settle = true) {
  std::vector<InputEvent> events;
  InputEvent out[8];
  for (unsigned char byte : bytes) {
    int n = decoder_feed(decoder, byte, at_ms, out, 8);
    events.insert(events.end(), out, out + n);
  }
  if (settle) {
    int n = decoder_timeout(decoder, at_ms + DELAY, out, 8);
    events.insert(events.end(), out, out + n);
  }
  return events;
}

std::vector<InputEvent> decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder_init(&decoder, DELAY);
  return decode(&decoder, bytes);
}

// The keys of the events, with kinds other than keys as markers.
std::vector<uint16_t> keys_of(const std::vector<InputEvent>& events) {
  std::vector<uint16_t> keys;
  for (const InputEvent& e : events) keys.push_back(e.kind == INPUT_KEY ? e.key : (uint16_t)(0xFF00 | e.kind));
  return keys;
}

constexpr uint16_t HOME = 0x4700, UP = 0x4800, PGUP = 0x4900, LEFT = 0x4B00, RIGHT = 0x4D00, END = 0x4F00,
                   DOWN = 0x5000, PGDN = 0x5100, INS = 0x5200, DEL = 0x5300;
constexpr uint16_t F(int n) { return (uint16_t)((0x3A + n) << 8); }

TEST(PlatformKeys, EverySequenceDecodesToItsKey) {
  struct Case {
    const char* bytes;
    uint16_t key;
  } cases[] = {
      {"\x1b[A", UP}, {"\x1b[B", DOWN}, {"\x1b[C", RIGHT}, {"\x1b[D", LEFT},
      {"\x1bOA", UP}, {"\x1bOB", DOWN}, {"\x1bOC", RIGHT}, {"\x1bOD", LEFT},
      {"\x1b[H", HOME}, {"\x1b[F", END}, {"\x1bOH", HOME}, {"\x1bOF", END},
      {"\x1b[1~", HOME}, {"\x1b[4~", END}, {"\x1b[7~", HOME}, {"\x1b[8~", END},
      {"\x1b[5~", PGUP}, {"\x1b[6~", PGDN}, {"\x1b[2~", INS}, {"\x1b[3~", DEL},
      {"\x1bOP", F(1)}, {"\x1bOQ", F(2)}, {"\x1bOR", F(3)}, {"\x1bOS", F(4)},
      {"\x1b[11~", F(1)}, {"\x1b[12~", F(2)}, {"\x1b[13~", F(3)}, {"\x1b[14~", F(4)},
      {"\x1b[15~", F(5)}, {"\x1b[17~", F(6)}, {"\x1b[18~", F(7)}, {"\x1b[19~", F(8)},
      {"\x1b[20~", F(9)}, {"\x1b[21~", F(10)},
      {"\x1b[[A", F(1)}, {"\x1b[[B", F(2)}, {"\x1b[[C", F(3)}, {"\x1b[[D", F(4)}, {"\x1b[[E", F(5)},
      // Modified forms give the plain key.
      {"\x1b[1;5A", UP}, {"\x1b[1;2D", LEFT}, {"\x1b[1;3H", HOME}, {"\x1b[5;5~", PGUP},
      {"\x1b[3;2~", DEL}, {"\x1b[1;2P", F(1)}, {"\x1b[15;5~", F(5)}, {"\x1bO5C", RIGHT},
      // Plain bytes.
      {"\r", 13}, {"\n", 13}, {"\x7f", 8}, {"\b", 8}, {"\t", 9}, {"a", 'a'}, {"~", '~'}, {" ", ' '},
      {"\\", '\\'}, {"\x1bOM", 13},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> events = decode(c.bytes);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(events[0].kind, INPUT_KEY) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(events[0].key, c.key) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(PlatformKeys, ControlBytesBecomeTheirEvents) {
  struct Case {
    char byte;
    InputKind kind;
  } cases[] = {{'\x03', INPUT_BREAK}, {'\x1a', INPUT_SUSPEND}, {'\x0c', INPUT_REPAINT}};
  for (const Case& c : cases) {
    std::vector<InputEvent> events = decode(std::string(1, c.byte));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, c.kind);
  }
  EXPECT_TRUE(decode(std::string(1, '\0')).empty());
}

TEST(PlatformKeys, LoneEscapeArrivesOnlyAfterTheDelay) {
  KeyDecoder decoder;
  decoder_init(&decoder, DELAY);
  InputEvent out[4];
  EXPECT_EQ(decoder_feed(&decoder, 0x1b, 100, out, 4), 0);
  EXPECT_EQ(decoder_wait_ms(&decoder, 110), 15);
  EXPECT_EQ(decoder_timeout(&decoder, 124, out, 4), 0);
  ASSERT_EQ(decoder_timeout(&decoder, 125, out, 4), 1);
  EXPECT_EQ(out[0].kind, INPUT_KEY);
  EXPECT_EQ(out[0].key, 27);
  EXPECT_EQ(decoder_wait_ms(&decoder, 125), -1);
  EXPECT_EQ(decoder_timeout(&decoder, 500, out, 4), 0);

  // Within the delay the same Esc starts a sequence.
  EXPECT_EQ(decoder_feed(&decoder, 0x1b, 200, out, 4), 0);
  EXPECT_EQ(decoder_feed(&decoder, '[', 210, out, 4), 0);
  ASSERT_EQ(decoder_feed(&decoder, 'A', 220, out, 4), 1);
  EXPECT_EQ(out[0].key, UP);

  // A byte that comes after the delay finds the Esc already delivered.
  EXPECT_EQ(decoder_feed(&decoder, 0x1b, 300, out, 4), 0);
  ASSERT_EQ(decoder_feed(&decoder, '[', 400, out, 4), 2);
  EXPECT_EQ(out[0].key, 27);
  EXPECT_EQ(out[1].key, '[');

  // Esc and a key typed together: both arrive.
  EXPECT_EQ(keys_of(decode("\x1bx")), (std::vector<uint16_t>{27, 'x'}));
  EXPECT_EQ(keys_of(decode("\x1b\x1b")), (std::vector<uint16_t>{27, 27}));
  EXPECT_EQ(keys_of(decode("\x1b\x1b[B")), (std::vector<uint16_t>{27, DOWN}));
}

TEST(PlatformKeys, UnknownAndMalformedSequencesVanishWhole) {
  struct Case {
    const char* bytes;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"\x1b[99~x", {'x'}},           // unknown number
      {"\x1b[23~y", {'y'}},           // F11: not a key of this program
      {"\x1b[200~hi\x1b[201~", {'h', 'i'}},  // paste brackets
      {"\x1b[I\x1b[O", {}},           // focus reports
      {"\x1b[?1;2c", {}},             // a device attribute answer
      {"\x1b[12;40R", {}},            // a cursor position report
      {"\x1b[1;5", {}},               // cut off, then stale
      {"\x1bO", {}},
      {"\x1b[", {}},
      {"\x1b[12\x1b[A", {UP}},       // a new sequence cuts the broken one off
      {"\x1b[1\rz", {13, 'z'}},      // a control byte inside ends it and counts
      {"\x1b[[Z", {}},
      {"\x1bOZ", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys_of(decode(c.bytes)), c.keys) << testing::PrintToString(std::string(c.bytes));

  std::string overlong = "\x1b[";
  overlong += std::string(DECODER_PENDING_MAX + 20, '1');
  overlong += "~q";
  EXPECT_EQ(keys_of(decode(overlong)), (std::vector<uint16_t>{'q'}));
}

InputEvent mouse(int16_t column, int16_t row, uint16_t buttons) {
  InputEvent e{};
  e.kind = INPUT_MOUSE;
  e.column = column;
  e.row = row;
  e.buttons = buttons;
  return e;
}

TEST(PlatformKeys, SgrMouseReportsTrackTheButtons) {
  KeyDecoder decoder;
  decoder_init(&decoder, DELAY);
  struct Step {
    const char* bytes;
    InputEvent expected;
  } steps[] = {
      {"\x1b[<0;10;5M", mouse(9, 4, 1)},    // left press
      {"\x1b[<32;12;6M", mouse(11, 5, 1)},  // drag keeps it
      {"\x1b[<2;12;6M", mouse(11, 5, 3)},   // right press too
      {"\x1b[<0;12;6m", mouse(11, 5, 2)},   // left release
      {"\x1b[<2;1;1m", mouse(0, 0, 0)},     // right release
      {"\x1b[<35;80;25M", mouse(79, 24, 0)},  // plain motion
      {"\x1b[<16;3;3M", mouse(2, 2, 1)},    // ctrl-click is a left press
      {"\x1b[<3;3;3M", mouse(2, 2, 0)},     // release of anything
  };
  for (const Step& s : steps) {
    std::vector<InputEvent> events = decode(&decoder, s.bytes);
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(std::string(s.bytes));
    EXPECT_EQ(events[0].kind, INPUT_MOUSE);
    EXPECT_EQ(events[0].column, s.expected.column) << s.bytes + 1;
    EXPECT_EQ(events[0].row, s.expected.row) << s.bytes + 1;
    EXPECT_EQ(events[0].buttons, s.expected.buttons) << s.bytes + 1;
  }
  EXPECT_EQ(keys_of(decode(&decoder, "\x1b[<64;5;5M\x1b[<65;5;5M")), (std::vector<uint16_t>{UP, DOWN}));
  EXPECT_TRUE(decode(&decoder, "\x1b[<1;5;5M\x1b[<1;5;5m").empty());  // middle button
  EXPECT_TRUE(decode(&decoder, "\x1b[<0;5M").empty());                // malformed
  // Split across reads within the delay it still decodes.
  InputEvent out[4];
  const char* report = "\x1b[<0;2;3M";
  int n = 0;
  for (int i = 0; report[i]; i++) n = decoder_feed(&decoder, (uint8_t)report[i], 2000 + (uint32_t)i * 10, out, 4);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0].column, 1);
  EXPECT_EQ(out[0].row, 2);
}

TEST(PlatformKeys, X10MouseReportsNeverLeakAsKeys) {
  KeyDecoder decoder;
  decoder_init(&decoder, DELAY);
  std::vector<InputEvent> events = decode(&decoder, std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 4));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, INPUT_MOUSE);
  EXPECT_EQ(events[0].column, 9);
  EXPECT_EQ(events[0].row, 4);
  EXPECT_EQ(events[0].buttons, 1);
  // Coordinates past 94 arrive as bytes from 0x80 on.
  events = decode(&decoder, std::string("\x1b[M") + char(35) + char(0xC0) + char(0xFF));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].buttons, 0);
  EXPECT_EQ(events[0].column, 0xC0 - 33);
}

TEST(PlatformKeys, Utf8CharactersBecomeCodePage437) {
  struct Case {
    const char* bytes;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"\xc3\xa9", {0x82}},             // é
      {"\xc3\x84x", {0x8E, 'x'}},       // Ä
      {"\xe2\x94\x80", {0xC4}},         // box drawing horizontal
      {"\xce\xb1", {0xE0}},             // alpha
      {"\xc2\xa0", {0xFF}},             // no-break space
      {"\xe2\x82\xac", {}},             // euro: not in the code page
      {"\xf0\x9f\x98\x80z", {'z'}},     // emoji: dropped
      {"\xc3z", {'z'}},                 // cut off by a plain byte
      {"\x80\xbfq", {'q'}},             // stray continuation bytes
      {"\xe2\x98\xba", {}},             // the smiley of code 1 would read as Ctrl-A
  };
  for (const Case& c : cases)
    EXPECT_EQ(keys_of(decode(c.bytes)), c.keys) << testing::PrintToString(std::string(c.bytes));
}

// A character that code page 437 lacks is no key but text typed: the byte
// that finishes it leaves it in the decoder, where it shows as itself.
TEST(PlatformKeys, CharactersBeyondCodePage437AreLeftAsTypedText) {
  const struct {
    const char* bytes;
    uint32_t character;
  } cases[] = {
      {"\xd0\x96", 0x0416},          // Cyrillic Zhe
      {"\xe2\x82\xac", 0x20AC},      // euro
      {"\xe6\x97\xa5", 0x65E5},      // a wide Han character
      {"\xf0\x9f\x98\x80", 0x1F600},  // emoji
      {"\xc3\xa9", 0},               // é is a key of code page 437
      {"\xe2\x98\xba", 0},           // the smiley of code 1: dropped as before
      {"\xe2\x80\x8e", 0},           // a bidirectional control never shows
      {"\xcc\x81", 0},               // a combining mark has no cell of its own
      {"\xe2\x82", 0},               // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder_init(&decoder, DELAY);
    InputEvent out[8];
    size_t length = std::strlen(c.bytes);
    for (size_t i = 0; i + 1 < length; ++i) {
      decoder_feed(&decoder, (uint8_t)c.bytes[i], 1000, out, 8);
      EXPECT_EQ(decoder.character, 0u);
    }
    int events = decoder_feed(&decoder, (uint8_t)c.bytes[length - 1], 1000, out, 8);
    EXPECT_EQ(decoder.character, c.character);
    if (c.character != 0) {
      EXPECT_EQ(events, 0);
    }
    // The next byte is a key of its own, and the character is gone.
    EXPECT_EQ(keys_of(decode(&decoder, "x")), (std::vector<uint16_t>{'x'}));
    EXPECT_EQ(decoder.character, 0u);
  }
}

// The keyboard buffer holds typed characters only while the console takes
// them, each as KEY_CHARACTER among the keys in the order they came.
TEST(PlatformKeys, TypedCharactersQueueAmongTheKeys) {
  headless_reset();
  keyboard_buffer_clear();
  EXPECT_EQ(keyboard_buffer_push_character(0x0416), 0);
  EXPECT_EQ(keyboard_buffer_count(), 0);  // dropped: nothing takes it
  console_take_characters(1);
  keyboard_buffer_push('a');
  keyboard_buffer_push_character(0x0416);
  keyboard_buffer_push(0x5000);  // Down
  keyboard_buffer_push_character(0x1F600);
  std::vector<uint32_t> read;
  while (keyboard_buffer_count() > 0) {
    uint8_t byte = keyboard_buffer_pop();
    if (byte != 0) {
      read.push_back(byte);
      continue;
    }
    uint8_t scan = keyboard_buffer_pop();
    read.push_back(scan == SCAN_CHARACTER ? console_typed_character() : 0xFF0000u | scan);
  }
  EXPECT_EQ(read, (std::vector<uint32_t>{'a', 0x0416, 0xFF0050u, 0x1F600}));
  console_take_characters(0);
  keyboard_buffer_push_character(0x0417);
  EXPECT_EQ(keyboard_buffer_count(), 0);
  // Characters not read when the console stops taking them leave the
  // buffer; the keys around them stay, extended ones whole.
  console_take_characters(1);
  keyboard_buffer_push_character(0x0416);
  keyboard_buffer_push('b');
  keyboard_buffer_push_character(0x0417);
  keyboard_buffer_push(0x4800);  // Up
  keyboard_buffer_push_character(0x0418);
  console_take_characters(0);
  ASSERT_EQ(keyboard_buffer_count(), 3);
  EXPECT_EQ(keyboard_buffer_pop(), 'b');
  EXPECT_EQ(keyboard_buffer_pop(), 0);
  EXPECT_EQ(keyboard_buffer_pop(), 0x48);
}

// A reset machine takes no characters and names none: a Find prompt left
// open by one run does not leak its typing into the next.
TEST(PlatformKeys, ResetForgetsTheTypedCharacters) {
  headless_reset();
  console_take_characters(1);
  keyboard_buffer_push_character(0x0416);
  keyboard_buffer_pop();
  keyboard_buffer_pop();
  ASSERT_EQ(console_typed_character(), 0x0416u);
  keyboard_buffer_clear();
  EXPECT_EQ(console_typed_character(), 0u);
  EXPECT_EQ(keyboard_buffer_push_character(0x0417), 0);
  EXPECT_EQ(keyboard_buffer_count(), 0);
}

TEST(PlatformKeys, CodePageTableIsCompleteAndItsOwnInverse) {
  for (int code = 0x20; code < 0x7F; code++) EXPECT_EQ(cp437_unicode[code], code);
  for (int code = 0; code < 256; code++) {
    uint16_t glyph = cp437_unicode[code];
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << code << " is a control character";
    if (code >= 0x01 && code != 0x20) {
      EXPECT_EQ(cp437_from_unicode(glyph), code) << "code " << code;
    }
  }
  struct Known {
    int code;
    uint16_t glyph;
  } known[] = {{0x01, 0x263A}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9B, 0x00A2}, {0xB3, 0x2502},
               {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}};
  for (const Known& k : known) EXPECT_EQ(cp437_unicode[k.code], k.glyph) << k.code;
  EXPECT_EQ(cp437_from_unicode('A'), 'A');
  EXPECT_EQ(cp437_from_unicode(0x20AC), -1);
  EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1);  // beta shares the sharp s glyph
}

}  // namespace
