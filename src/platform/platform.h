// The stand-in for DOS and the PC, as the rooms see it: video memory,
// console, mouse driver, timer tick, time of day, far memory, paths and
// text files, and the program's life.
//
// The platform is the lowest room: it includes nothing of the others and
// calls none of them (the tick and Ctrl-Break handlers are installed by
// pointer). Two back ends implement the parts marked "back end": the
// terminal one (ncursesw, terminal/) for the program and the headless one
// (headless/) for tests; platform/backend.h is what a back end implements
// and may call. Everything else works on the emulated video memory alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/cell_extras.h"

// ---- Video memory -------------------------------------------------------

constexpr uint32_t VIDEO_SEGMENT_BYTES = 65536;
constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr int16_t VIDEO_MODE_COLOUR = 3;
constexpr int16_t VIDEO_MODE_MONO = 7;

// The two emulated text segments. Writers address cells by 16-bit offsets
// within a segment, so no position can reach outside them.
extern uint8_t video_mono[VIDEO_SEGMENT_BYTES];
extern uint8_t video_colour[VIDEO_SEGMENT_BYTES];

// Returns the segment's byte array: video_mono for MONO_SEGMENT, else
// video_colour.
uint8_t* video_segment(uint16_t segment);

// Returns the byte offset of a 0-based cell on a screen of that many
// columns, wrapped to 16 bits as a real-mode offset wraps.
//
// What lies off the screen is met in three ways, each where the machine
// has it: the direct writers wrap through this offset, so a position off
// the screen lands somewhere inside the segment; the console's rectangle
// copies skip the cells off the screen but keep their place in the buffer;
// and the screen saver, whose letters travel beyond a small screen, draws
// only the cells on it.
inline uint16_t video_offset(int32_t column, int32_t row, int32_t columns) {
  return (uint16_t)(((uint32_t)row * (uint32_t)columns + (uint32_t)column) * 2u);
}

// Returns the current video mode: VIDEO_MODE_MONO (7) or VIDEO_MODE_COLOUR.
int16_t query_video_mode();

// Stores count cells of a segment from the byte offset on, wrapping at the
// segment's end: the codes of text (store_codes) or count blanks of one
// character (fill_cells), all in one attribute, each cell's extra cleared.
// One pass over the run, as a page of text is written.
void video_store_codes(uint8_t* memory, uint16_t offset, const char* text, uint32_t count, uint8_t attribute);
void video_fill_cells(uint8_t* memory, uint16_t offset, uint8_t character, uint32_t count, uint8_t attribute);

// ---- Code page 437 ------------------------------------------------------

// The glyph of every code as a Unicode code point, the pictures of
// 0x00-0x1F and 0x7F included, so no code is ever a control character.
extern const uint16_t cp437_unicode[256];
// Returns the code page 437 code that shows the Unicode character, or -1.
int cp437_from_unicode(uint32_t code_point);

// Returns the length of the UTF-8 sequence a lead byte starts (2 to 4), or
// 0 for a byte that starts none.
int utf8_lead_length(uint8_t lead);
// Returns the length of the UTF-8 sequence that starts at s (at most n bytes
// available) and stores its code point, or 0 when no well-formed sequence
// starts there (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, or cut short). The reader decodes lines with it, the key
// decoder each character once its bytes have come.
int utf8_sequence(const unsigned char* s, int n, uint32_t* code_point);
// Writes a code point (at most U+10FFFF) as UTF-8 into out, which holds 4
// bytes. Returns its length, 1 to 4: the glyphs of code page 437 take at
// most 3, the text the tools convert up to 4.
int utf8_encode(uint32_t code_point, char* out);
// Writes the glyph of a code as the terminal's screen shows it: in UTF-8
// when utf8 is nonzero, else as a printable ASCII stand-in. Returns its
// length, 1 to 3 (out holds 4 bytes).
int cp437_glyph_text(uint8_t code, int utf8, char* out);

// ---- Console (1-based coordinates inside the current window) ------------

constexpr int CURSOR_HIDDEN = 0;
constexpr int CURSOR_NORMAL = 1;

struct ScreenInfo {
  int16_t window_left, window_top, window_right, window_bottom;  // screen cells, 1-based
  uint8_t attribute;
  int16_t video_mode;
  int16_t screen_height, screen_width;
  int16_t cursor_column, cursor_row;  // 1-based, inside the window
};

// Sets the window; the cursor goes to its top-left. Ignored when the
// rectangle is empty or not wholly on the screen.
void console_set_window(int16_t left, int16_t top, int16_t right, int16_t bottom);
void console_set_attribute(uint8_t attribute);
// Fills the window with blanks in the attribute; cursor to its top-left.
void console_clear();
// Moves the cursor inside the window; ignored when outside it.
void console_goto(int16_t column, int16_t row);
void console_set_cursor(int shape);
// Copies screen cells (inclusive, screen-relative, 1-based) to or from a
// buffer of width x height x 2 bytes, row by row. Cells off the screen are
// skipped but keep their place in the buffer.
void console_save_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer);
void console_restore_rect(int16_t left, int16_t top, int16_t right, int16_t bottom, const uint8_t* buffer);
// The window's rows from the cursor row down move down (insert) or up
// (delete) by one; the new blank row takes the console attribute.
void console_insert_line();
void console_delete_line();
void console_screen_info(ScreenInfo* info);
// Returns nonzero when the display has taken another size than the
// screen's (a terminal window resized). The screen keeps its size, and the
// display shows it cut or padded, until console_take_size.
int console_size_changed();
// The screen takes the display's size: the window becomes the whole new
// screen with the cursor at its top-left, and every cell a blank in 07h.
// console_screen_info then reports the new size.
void console_take_size();
// Waits for a key without echo and returns 0..255; an extended key gives 0
// and then its scan code on the next call.
uint8_t console_read_key();
// Returns nonzero when a key waits. A pending Ctrl-Break reaches the break
// handler here.
int console_key_waiting();
// While on, a typed character that code page 437 lacks reaches the keyboard
// buffer as KEY_CHARACTER; while off it is dropped, as no key means it.
void console_take_characters(int on);
// Returns the code point of the KEY_CHARACTER whose scan code
// console_read_key gave last (0 before any).
uint32_t console_typed_character();
// Line input into a counted buffer: byte 0 capacity with terminator, byte 1
// count, text from byte 2. Returns the text, NUL-terminated.
// With end_on_escape nonzero an Esc also ends the input, stored as the
// last character, so a prompt can go at once.
char* console_read_line(uint8_t* counted, int end_on_escape = 0);
// Installs the Ctrl-Break handler. It runs at the next console call after a
// break; a result of 0 ends the program with exit code 0.
void console_set_break_handler(int (*handler)());

// ---- Mouse driver (back end) --------------------------------------------

// Returns the number of buttons, 0 when there is no mouse.
uint16_t mouse_driver_reset();
void mouse_driver_show(int visible);
// Pointer in driver pixels (cell x 8) and buttons (bit 0 left, bit 1 right).
void mouse_driver_state(uint16_t* x, uint16_t* y, uint16_t* buttons);
// Motion in mickeys since the previous call (8 per column, 16 per row).
void mouse_driver_motion(int16_t* x, int16_t* y);
void mouse_driver_place(uint16_t x, uint16_t y);

// ---- Timer tick and time ------------------------------------------------

using TickHandler = void (*)();
constexpr uint32_t TICK_HZ_NUMERATOR = 1193182;  // ticks per second = this / 65536

// The installed tick handler; at start an empty one (the BIOS's).
TickHandler timer_get_handler();
void timer_set_handler(TickHandler handler);
// Ticks since midnight, local time, as the BIOS keeps them.
uint32_t bios_ticks_since_midnight();
// Counts the jumps of the tick clock: ticks dropped after a long stop, or
// the process resumed after a suspension. After one the time of day is
// worth reading again; a tick handler compares the count with the one it
// saw last.
extern uint32_t timer_time_jumps;

struct DosDateTime {
  int16_t year, month, day;       // month 1..12, day 1..31
  int16_t hour, minute, second;
  int16_t hundredths = 0;         // 0..99
};
void dos_get_date_time(DosDateTime* now);

// Back end: a waiting loop's pause: presents the screen, then sleeps until input
// arrives or the next tick is due, and delivers what came.
void platform_idle();

// ---- Far memory ---------------------------------------------------------

// Returns a block of bytes, or nullptr when that much cannot be had.
void* far_alloc(uint32_t bytes);
void far_free(void* block);

// ---- Paths and text files -----------------------------------------------

constexpr int HOST_PATH_MAX = 4096;

// Maps a DOS path to a host path: "X:" becomes $DAWNDUSK_DRIVE_X (or "/"),
// both slashes separate, and each component that does not exist as written
// is matched case-insensitively. Returns 0 on success, -1 when it does not fit.
int dos_map_path(const char* dos_path, char* host_path, size_t capacity);

// Calls each(name, context) for every entry of the directory at the DOS
// path (mapped as dos_map_path maps it), "." and ".." left out, in the
// directory's own order. Returns 0, or -1 when it cannot be read.
int dos_list_directory(const char* dos_path, void (*each)(const char* name, void* context), void* context);

struct TextFile;  // an open text file, from a small fixed pool

// Opens a file for reading as DOS text mode reads it. Returns nullptr when
// it cannot be opened (missing, a directory, unreadable, pool exhausted).
TextFile* text_open(const char* dos_path);
// The same for a host path as it stands (one that dos_map_path gave, or
// a name a directory listing of one gave).
TextFile* text_open_host(const char* host_path);
// What lies at a path that is to be read as a text file.
enum TextFileKind : uint8_t {
  TEXT_FILE_MISSING,     // nothing there (a link to nothing included)
  TEXT_FILE_READABLE,    // a plain file that text_open opens
  TEXT_FILE_EMPTY,       // the null device: read as an empty file
  TEXT_FILE_DIRECTORY,   // the rest exist but cannot be read as text
  TEXT_FILE_NOT_PLAIN,   // a FIFO, a socket or a device
  TEXT_FILE_DENIED,      // a plain file that cannot be opened
};
// Returns what lies at the path, as text_open would map it.
int text_file_kind(const char* dos_path);
// Reads at most size - 1 characters, stopping after a newline; carriage
// returns are dropped and Ctrl-Z ends the file. NUL-terminates dest.
// Returns the number of characters stored, 0 at the end of the file.
int text_read_line(TextFile* file, char* dest, int size);
// Reads as text_read_line does, passing over every read whose first
// character is lead; returns the first read that begins otherwise (0 at
// the end of the file). The reads passed over are not copied.
int text_read_line_skipping(TextFile* file, char lead, char* dest, int size);
void text_close(TextFile* file);
// Reads the whole file at the host path as text_read_line reads it
// (carriage returns dropped, ended by a Ctrl-Z) into buffer, with one read
// for a file that fits, and NUL-terminates it. Returns the length kept,
// TEXT_UNREADABLE when text_open_host would refuse the file, or
// TEXT_TOO_LONG when it does not fit in capacity - 1 bytes.
constexpr int TEXT_UNREADABLE = -1;
constexpr int TEXT_TOO_LONG = -2;
int text_read_whole(const char* host_path, char* buffer, int capacity);

// ---- Program life (back end) --------------------------------------------

// The real path of the running program.
const char* platform_program_path();

// Standard output for commands that print and need no screen: whether it
// is a terminal, whether the locale's character set is UTF-8, and the
// terminfo string of a capability (with a parameter, or -1 for none) for
// the terminal named by TERM, without its padding delays.
// platform_terminal_string returns its length, 0 when there is none.
int platform_stdout_is_terminal();
int platform_locale_utf8();
int platform_terminal_string(const char* capability, int parameter, char* out, int capacity);
// Starts the back end: the screen size is read, the terminal taken.
// Returns 0, or the exit status after printing why it cannot run.
int platform_start(int argc, char** argv);
// Gives the terminal back and leaves the closing screen in the shell.
void platform_stop();
// Stops the back end and ends the process with the code.
[[noreturn]] void platform_exit(int code);
