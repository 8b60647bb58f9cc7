// The value types and codes that every subsystem, the platform included,
// passes around. This header sits below every room and includes nothing
// of the program's own.
#pragma once
#include <cstdint>

// Number of a topic; 0 is a valid topic. The number alone decides the
// topic's directory group and file.
using TopicNumber = uint32_t;

// One input code: a character in the low byte, or 0 in the low byte and a
// keyboard scan code in the high byte.
using KeyCode = uint16_t;

// ---- Key codes ---------------------------------------------------------

// The characters that act as keys.
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;

// The scan codes of the extended keys, the high byte of their key codes.
constexpr uint8_t SCAN_F1 = 0x3B;  // F1 to F10 follow one another
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_PGUP = 0x49;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_PGDN = 0x51;
constexpr uint8_t SCAN_INS = 0x52;
constexpr uint8_t SCAN_DEL = 0x53;

// Returns the key code of an extended key.
constexpr KeyCode extended_key(uint8_t scan) { return (KeyCode)(scan << 8); }
// Returns the key code of function key n (1 to 10).
constexpr KeyCode function_key(int n) { return extended_key((uint8_t)(SCAN_F1 + n - 1)); }

constexpr KeyCode KEY_HOME = extended_key(SCAN_HOME);
constexpr KeyCode KEY_UP = extended_key(SCAN_UP);
constexpr KeyCode KEY_PGUP = extended_key(SCAN_PGUP);
constexpr KeyCode KEY_LEFT = extended_key(SCAN_LEFT);
constexpr KeyCode KEY_RIGHT = extended_key(SCAN_RIGHT);
constexpr KeyCode KEY_END = extended_key(SCAN_END);
constexpr KeyCode KEY_DOWN = extended_key(SCAN_DOWN);
constexpr KeyCode KEY_PGDN = extended_key(SCAN_PGDN);
constexpr KeyCode KEY_F3 = function_key(3);
// No key: what a wait that was asked to end on a new size of the screen
// returns when the display has one (no key has scan code FFh).
constexpr KeyCode KEY_RESIZED = extended_key(0xFF);
// A typed character that code page 437 lacks, while the console takes such
// characters (console_take_characters); console_typed_character names it.
constexpr uint8_t SCAN_CHARACTER = 0xFE;
constexpr KeyCode KEY_CHARACTER = extended_key(SCAN_CHARACTER);

// ---- Mouse -------------------------------------------------------------

// The mouse driver's pointer moves in pixels, this many to a text cell
// either way.
constexpr int PIXELS_PER_CELL = 8;
