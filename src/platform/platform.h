// The stand-in for DOS and the PC: video memory, console, keyboard, mouse
// driver, timer tick, time of day, far memory, paths and text files.
//
// Two back ends implement the parts marked "back end": the terminal one
// (ncursesw, term_*.cpp) for the program and the headless one
// (headless.cpp) for tests. Everything else here is shared by both and works
// on the emulated video memory alone.
#pragma once
#include <cstddef>
#include <cstdint>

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

// Returns the current video mode: VIDEO_MODE_MONO (7) or VIDEO_MODE_COLOUR.
int16_t query_video_mode();
// The mode the back end found (colour terminal: 3; no colours: 7).
extern int16_t platform_video_mode;

// ---- Code page 437 --------------------------------------------------------

// The glyph of every code as a Unicode code point, the pictures of
// 0x00-0x1F and 0x7F included, so no code is ever a control character.
extern const uint16_t cp437_unicode[256];
// Returns the code page 437 code that shows the Unicode character, or -1.
int cp437_from_unicode(uint32_t code_point);

// ---- Console (1-based coordinates inside the current window) -----------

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
// Waits for a key without echo and returns 0..255; an extended key gives 0
// and then its scan code on the next call.
uint8_t console_read_key();
// Returns nonzero when a key waits. A pending Ctrl-Break reaches the break
// handler here.
int console_key_waiting();
// Line input into a counted buffer: byte 0 capacity with terminator, byte 1
// count, text from byte 2. Returns the text, NUL-terminated.
char* console_read_line(uint8_t* counted);
// Installs the Ctrl-Break handler. It runs at the next console call after a
// break; a result of 0 ends the program with exit code 0.
void console_set_break_handler(int (*handler)());

// ---- Keyboard and mouse report decoding (pure, shared) -----------------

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
};

void decoder_init(KeyDecoder* decoder, uint32_t escape_delay_ms);
// Feeds one byte read at now_ms. Writes the events it completes to out (at
// most max) and returns how many.
int decoder_feed(KeyDecoder* decoder, uint8_t byte, uint32_t now_ms, InputEvent* out, int max);
// Flushes a lone Esc or a stale partial sequence once its delay has passed.
// Returns the number of events written.
int decoder_timeout(KeyDecoder* decoder, uint32_t now_ms, InputEvent* out, int max);
// Returns the milliseconds until decoder_timeout has something to do, or -1.
int decoder_wait_ms(const KeyDecoder* decoder, uint32_t now_ms);

// ---- Mouse driver (back end) -------------------------------------------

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
// Runs the installed handler once for every tick that is due. Every console
// call, every mouse call and platform_idle are poll points that call this.
void timer_run_due();
// Back end: ticks elapsed since the back end started (terminal: the
// monotonic clock at 1193182 / 65536 Hz; headless: the manual clock).
uint32_t platform_tick_clock();
// Ticks since midnight, local time, as the BIOS keeps them.
uint32_t bios_ticks_since_midnight();
// A fresh start of the tick service: the BIOS handler installed and every
// tick up to now counted as delivered.
void timer_reset();

struct DosDateTime {
  int16_t year, month, day;       // month 1..12, day 1..31
  int16_t hour, minute, second;
};
void dos_get_date_time(DosDateTime* now);
// Back-end overrides of the host's local time (the headless manual clock);
// null means the host clock.
extern void (*platform_date_time_hook)(DosDateTime* now);
extern uint32_t (*platform_bios_ticks_hook)();

// A waiting loop's pause: presents the screen, then sleeps until input
// arrives or the next tick is due, and delivers what came.
void platform_idle();

// ---- Far memory ---------------------------------------------------------

// Returns a block of bytes, or nullptr when that much cannot be had.
void* far_alloc(uint32_t bytes);
void far_free(void* block);
// Test and fault hook: at most this many bytes in use at once; negative
// means no limit.
extern int64_t far_memory_limit;
// Starts the accounting of a fresh machine: blocks handed out before count
// no more against the limit (they can still be freed).
void far_reset_accounting();

// ---- Paths and text files ----------------------------------------------

constexpr int HOST_PATH_MAX = 4096;

// Maps a DOS path to a host path: "X:" becomes $DAWNDUSK_DRIVE_X (or "/"),
// both slashes separate, and each component that does not exist as written
// is matched case-insensitively. Returns 0 on success, -1 when it does not fit.
int dos_map_path(const char* dos_path, char* host_path, size_t capacity);

struct TextFile;  // an open text file, from a small fixed pool

// Opens a file for reading as DOS text mode reads it. Returns nullptr when
// it cannot be opened (missing, a directory, unreadable, pool exhausted).
TextFile* text_open(const char* dos_path);
// Reads at most size - 1 characters, stopping after a newline; carriage
// returns are dropped and Ctrl-Z ends the file. NUL-terminates dest.
// Returns the number of characters stored, 0 at the end of the file.
int text_read_line(TextFile* file, char* dest, int size);
void text_close(TextFile* file);

// ---- Program life (back end) -------------------------------------------

// The real path of the running program.
const char* platform_program_path();
// Starts the back end: the screen size is read, the terminal taken.
// Returns 0, or the exit status after printing why it cannot run.
int platform_start(int argc, char** argv);
// Gives the terminal back and leaves the closing screen in the shell.
void platform_stop();
// Stops the back end and ends the process with the code.
[[noreturn]] void platform_exit(int code);

// ---- Internals shared by the console and the back ends -----------------

// Screen size, fixed for the run at platform_start (or headless_reset).
extern int16_t platform_columns;
extern int16_t platform_rows;
// Console state, readable by the presenter.
extern int platform_cursor_shape;
extern int16_t platform_cursor_column, platform_cursor_row;  // 0-based screen cell
// Set from a signal or a Ctrl-C byte; the console hands it to the handler.
extern volatile int platform_break_pending;
// Runs the break handler when a break is pending.
void platform_check_break();
// The console state of a fresh start: whole-screen window, attribute 07h,
// cursor at the top-left and shown, no break handler, no break pending,
// empty keyboard buffer. Call after the screen size is set.
void console_reset();
// A poll point without the break check (mouse calls): reads arrived input
// and delivers due ticks.
void platform_poll_point();
// Back end: reads what input has arrived without waiting.
void platform_poll_input();
// Keyboard buffer filled by the back ends: codes as console_read_key hands
// them out (an extended key as 0 followed by its scan code).
// keyboard_buffer_push returns 0, or -1 when the key does not fit (it is
// dropped); keyboard_buffer_pop returns 0 when the buffer is empty.
int keyboard_buffer_push(uint16_t key);
int keyboard_buffer_count();
uint8_t keyboard_buffer_pop();
void keyboard_buffer_clear();

// ---- Terminal formatting (pure, used by the terminal back end) ---------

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

// The mouse driver that the terminal's mouse reports drive (pure).
constexpr int TERMINAL_BUTTON_RING = 16;
struct TerminalMouse {
  uint16_t x, y;                  // reported pointer, driver pixels
  uint16_t buttons;               // reported buttons
  int16_t real_column, real_row;  // the cell of the last real report
  uint8_t have_real;
  uint8_t shown;
  int32_t motion_x, motion_y;  // mickeys since the last motion read
  // Button changes not yet reported, oldest first.
  uint16_t ring[TERMINAL_BUTTON_RING];
  int ring_first, ring_count;
  uint16_t last_queued;  // the buttons once every queued change is out
};

// The driver's reset: pointer hidden in the middle of a columns x rows
// screen, no buttons, no motion; the last real report's cell is kept.
void terminal_mouse_reset(TerminalMouse* mouse, int16_t columns, int16_t rows);
// Takes one report (0-based cell, buttons held after it): the pointer goes
// there (kept on the screen), motion grows by 8 mickeys per column and 16
// per row since the previous report, and a change of the buttons is queued.
void terminal_mouse_report(TerminalMouse* mouse, int16_t column, int16_t row, uint16_t buttons, int16_t columns,
                           int16_t rows);
// Returns pointer and buttons, applying at most one queued button change,
// so a press and its release that came together are both seen.
void terminal_mouse_state(TerminalMouse* mouse, uint16_t* x, uint16_t* y, uint16_t* buttons);
// Returns the motion since the previous call and starts counting again.
void terminal_mouse_motion(TerminalMouse* mouse, int16_t* x, int16_t* y);
// Sets the reported pointer (pixels, kept on the screen) until the next
// real report.
void terminal_mouse_place(TerminalMouse* mouse, uint16_t x, uint16_t y, int16_t columns, int16_t rows);

// ---- Headless back end (tests) -----------------------------------------

// A fresh machine: blank video memory (07h blanks), the given size and
// mode, whole-screen window, no scripted input, clock at 00:00:00 on
// 1 January 2026, no memory limit, the BIOS tick handler installed.
void headless_reset(int16_t columns = 80, int16_t rows = 25, int16_t video_mode = VIDEO_MODE_COLOUR);
// The mouse driver answers with this many buttons (0: no driver).
void headless_set_mouse(uint16_t buttons);
// Scripted input. Each event becomes visible after the given number of idle
// ticks have passed since the previous event became visible.
void headless_push_key(uint16_t key, uint32_t after_ticks = 0);
void headless_push_text(const char* text);  // characters, Enter as '\r'
void headless_push_mouse_motion(int16_t mickeys_x, int16_t mickeys_y, uint32_t after_ticks = 0);
void headless_push_mouse_buttons(uint16_t buttons, uint32_t after_ticks = 0);
void headless_push_mouse_position(int16_t column, int16_t row, uint32_t after_ticks = 0);
void headless_push_break(uint32_t after_ticks = 0);
// Runs the tick handler n times, as n ticks of the timer would.
void headless_advance_ticks(uint32_t n);
void headless_set_date_time(const DosDateTime& now);
void headless_set_bios_ticks(uint32_t ticks);
// How many mouse driver calls were made since the reset.
uint32_t headless_mouse_calls();
// Inspection of the colour or mono segment of the current mode.
uint8_t headless_char(int16_t column, int16_t row);
uint8_t headless_attr(int16_t column, int16_t row);
// The characters of a row (or a part of it) as a string of bytes.
const char* headless_text(int16_t column, int16_t row, int16_t width);
// When the script has run out and the program waits, the headless back end
// calls this hook; without one it reports the starved wait and aborts.
extern void (*headless_starved_hook)();
// platform_exit in headless mode: records the code and longjmps here when
// set, else aborts.
extern void* headless_exit_jump;  // a jmp_buf*; headless_reset leaves it alone
extern int headless_exit_code;     // -1 after headless_reset until an exit
// What platform_program_path answers (reset: "/nonexistent/dawndusk", so no
// configuration file is found).
void headless_set_program_path(const char* path);
// How many platform_idle calls were made since the reset.
uint32_t headless_idle_count();
