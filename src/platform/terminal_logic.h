// The terminal back end's pure pieces, apart from curses so that tests and
// fuzz targets drive them directly: the decoder of terminal bytes into
// keys and mouse reports, the output format of attributes and rows, and
// the mouse driver that a terminal's mouse reports drive.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// ---- Keyboard and mouse report decoding ---------------------------------

// What a run of terminal bytes means.
enum InputKind : uint8_t { INPUT_NONE, INPUT_KEY, INPUT_MOUSE, INPUT_BREAK, INPUT_SUSPEND, INPUT_REPAINT };

struct InputEvent {
  InputKind kind;
  uint16_t key;         // INPUT_KEY: a character (low byte) or scan code << 8
  int16_t column, row;  // INPUT_MOUSE: 0-based cell of the report
  uint16_t buttons;     // INPUT_MOUSE: bit 0 left, bit 1 right, held after the report
};

constexpr int DECODER_PENDING_MAX = 64;
constexpr uint32_t ESCAPE_DELAY_MS = 25;

struct KeyDecoder {
  uint8_t pending[DECODER_PENDING_MAX];
  int pending_count;
  uint32_t pending_since_ms;
  uint32_t escape_delay_ms;
  uint16_t buttons;  // mouse buttons held, as the reports left them
  int discarding;    // swallowing the rest of an over-long sequence
  // A character that code page 437 lacks, finished by the last byte fed
  // (0: none): no key, but text the user typed.
  uint32_t character;
};

void decoder_init(KeyDecoder* decoder, uint32_t escape_delay_ms);
// Feeds one byte read at now_ms. Writes the events it completes to out (at
// most max) and returns how many; a character that code page 437 lacks is
// left in decoder->character after them.
int decoder_feed(KeyDecoder* decoder, uint8_t byte, uint32_t now_ms, InputEvent* out, int max);
// Flushes a lone Esc or a stale partial sequence once its delay has passed.
// Returns the number of events written.
int decoder_timeout(KeyDecoder* decoder, uint32_t now_ms, InputEvent* out, int max);
// Returns the milliseconds until decoder_timeout has something to do, or -1.
int decoder_wait_ms(const KeyDecoder* decoder, uint32_t now_ms);

// ---- Terminal formatting ------------------------------------------------

// How one PC attribute shows on a terminal. Colours are ANSI numbers 0-15;
// -1 is the terminal's own default colour.
struct TerminalStyle {
  int16_t foreground, background;
  uint8_t bold, underline, reverse, blink;
  uint8_t blank;  // the character is not shown (monochrome 00h)
};

// Returns the style of an attribute. In mode 7 the monochrome way (07h
// normal, bright as bold, foreground 1 underlined, 70h reverse, 00h blank);
// otherwise PC colours become ANSI ones, bright foregrounds colours 8-15
// where the terminal has 16 colours, else bold; 07h is the terminal's
// default pair.
TerminalStyle terminal_style(uint8_t attribute, int16_t video_mode, int colours);
// Returns the attribute in which the mouse pointer shows a cell: foreground
// and background colours swapped, bright and blink kept.
uint8_t terminal_pointer_attribute(uint8_t attribute);
// Returns a printable ASCII character that stands in for a code.
char terminal_ascii_glyph(uint8_t code);
// Returns the VT100 line-drawing letter that stands in for a code, or 0
// when it has none.
char terminal_line_glyph(uint8_t code);
// Writes the SGR sequence that takes a terminal from normal to the style,
// NUL-terminated (empty for the normal style). Returns its length, or 0
// when it does not fit.
int terminal_sgr(const TerminalStyle& style, char* out, int capacity);
// Bytes one cell may take in a formatted row, and the row's fixed overhead.
constexpr int TERMINAL_CELL_BYTES_MAX = 28;
constexpr int TERMINAL_ROW_OVERHEAD = 8;
// Formats one screen row (cells of character and attribute) for a
// terminal's ordinary screen: an SGR sequence where the style changes, the
// glyphs in UTF-8 (or ASCII when utf8 is 0), trailing 07h blanks dropped,
// "\033[0m" at the end, no newline. Stops at the last cell that fits.
// Returns the length, NUL-terminated.
int terminal_format_row(const uint8_t* cells, int16_t columns, int16_t video_mode, int colours, int utf8,
                        char* out, int capacity);
// Copies a terminfo string into out without its padding delays ("$<2>",
// "$<5.5*/>"), which only curses' own output honours; anything else that
// begins with "$<" is kept. Returns the length, NUL-terminated, or 0 when
// it does not fit.
int terminal_without_padding(const char* text, char* out, int capacity);

// ---- Terminal mouse -----------------------------------------------------

// The mouse driver that the terminal's mouse reports drive.
constexpr int TERMINAL_BUTTON_RING = 16;
struct TerminalMouse {
  uint16_t x, y;                  // reported pointer, driver pixels
  uint16_t buttons;               // reported buttons
  int16_t real_column, real_row;  // the cell of the last real report
  uint8_t have_real;
  uint8_t shown;
  // Motion with no button held only moves the pointer (seen while it is
  // shown, when pointing), unless every motion is to count as mickeys (a
  // PC's mouse, asked for by setting).
  uint8_t motion_always;
  int32_t motion_x, motion_y;  // mickeys since the last motion read
  // Button changes not yet reported, oldest first.
  uint16_t ring[TERMINAL_BUTTON_RING];
  int ring_first, ring_count;
  uint16_t last_queued;  // the buttons once every queued change is out
};

// The driver's reset: pointer hidden in the middle of a columns x rows
// screen, no buttons, no motion; the last real report's cell and
// motion_always are kept.
void terminal_mouse_reset(TerminalMouse* mouse, int16_t columns, int16_t rows);
// Takes one report (0-based cell, buttons held after it): the pointer goes
// there (kept on the screen), a change of the buttons is queued, and motion
// grows by 8 mickeys per column and 16 per row since the previous report
// when the move counts: made with no button held and with motion_always. A
// pointer that only passes by moves the pointer alone, so that no mickeys
// of it turn into arrow keys later (after a pointing left with Esc, say),
// and a drag, which is its click, counts none either.
void terminal_mouse_report(TerminalMouse* mouse, int16_t column, int16_t row, uint16_t buttons, int16_t columns,
                           int16_t rows);
// Returns pointer and buttons, applying one queued button change, so a
// press and its release that came together are both seen; presses queued
// one after the other with no release between are applied together, as
// buttons pressed together.
void terminal_mouse_state(TerminalMouse* mouse, uint16_t* x, uint16_t* y, uint16_t* buttons);
// Returns the motion since the previous call and starts counting again.
void terminal_mouse_motion(TerminalMouse* mouse, int16_t* x, int16_t* y);
// Sets the reported pointer (pixels, kept on the screen) until the next
// real report.
void terminal_mouse_place(TerminalMouse* mouse, uint16_t x, uint16_t y, int16_t columns, int16_t rows);
