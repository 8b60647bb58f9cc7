// The two value types that every subsystem passes around.
#pragma once
#include <cstdint>

// Number of a topic; 0 is a valid topic. The number alone decides the
// topic's directory group and file.
using TopicNumber = uint32_t;

// One input code: a character in the low byte, or 0 in the low byte and a
// keyboard scan code in the high byte.
using KeyCode = uint16_t;
