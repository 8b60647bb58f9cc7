// State and services that the files of the terminal back end share: life
// cycle and signals (backend.cpp), presentation (screen.cpp) through the
// output layer (output.cpp), and input with the mouse driver (input.cpp).
// Nothing outside this folder includes it but the presenter's benchmark and
// the output layer's tests.
#pragma once
#include <csignal>
#include <cstdint>

// The program has the terminal (between platform_start and platform_stop).
extern int term_active;
// The terminal's size in cells: what terminfo found at the start (the
// window's size, or LINES and COLUMNS where they are set), then the
// window's at each resize.
extern int term_rows, term_columns;
// The terminal went away (SIGHUP, or a read that failed): nothing more is
// written to it.
extern volatile sig_atomic_t term_gone;
// Set by SIGWINCH; the presenter takes the new size.
extern volatile sig_atomic_t term_resized;
// Set by SIGTSTP from outside; the next input poll suspends.
extern volatile sig_atomic_t term_suspend_requested;
// Set by SIGCONT: the process ran on after a stop that was not its own
// (kill -STOP), and the next input poll takes the terminal back.
extern volatile sig_atomic_t term_continued;
// The terminal is asked for mouse reports (DAWNDUSK_MOUSE is not 0, and
// not unset under GNU screen).
extern int term_mouse_enabled;
// Every move of the pointer counts, not only while it is shown or a button
// is held (DAWNDUSK_MOUSE=motion).
extern int term_mouse_motion;
// The locale's character set is UTF-8.
extern int term_utf8;
// Colours the terminal offers, 0 when it has none or they are not used.
extern int term_colours;
// Delay after which a lone Esc counts as the Esc key.
extern uint32_t term_escape_delay_ms;

// Returns milliseconds of the monotonic clock since the back end started.
uint32_t term_now_ms();
// Returns the milliseconds until the tick clock next advances (at least 1).
int term_ms_until_tick();
// Gives the terminal back, stops the process as Ctrl-Z does, and takes the
// terminal again on resume with a full repaint.
void term_suspend();
// After a stop of someone else's: the terminal's modes, screen and mouse
// reports taken back from the shell, and the whole screen repainted.
void term_take_back();

// Reads terminfo's description of the terminal type (TERM where type is
// null) for the terminal on fd, in place of any read before, and keeps it
// for tigetstr and its companions. Returns nonzero when terminfo knows the
// type; nothing is written to the terminal.
int term_description_read(const char* type, int fd);
// Lets the description go.
void term_description_drop();

// Presentation: prepares glyphs, the output layer and the shadow once the
// terminal's description is read and its modes are the program's.
void term_screen_start();
// Brings the cells changed since the last call, the pointer and the cursor
// to the terminal in one write.
void term_present();
// Returns what the last presentation sent and the least it could have:
// the glyphs of the cells it changed with the changes of rendition between
// them, two bytes for each row it changed (CR LF), and its scrolls.
struct PresentCost {
  uint32_t bytes, floor;
};
PresentCost term_last_cost();
// Makes the next presentation redraw the whole terminal.
void term_repaint_all();
// Takes the terminal's new size: the window's size read, the display's size noted
// for the rooms to take, the screen drawn again from the top-left meanwhile,
// cut or padded.
void term_take_size();

// Makes the reset that a fatal signal writes again for the terminal's size.
void term_build_reset_string();

// ---- The output layer (output.cpp) ---------------------------------------
// Frames are built in one buffer from terminfo's strings and written with
// one write(2); the layer knows the cursor, rendition, character set, scroll
// region and cursor visibility it left, or that it does not know them.

// Where frames go (standard output; the benchmark sends them elsewhere).
extern int term_output_fd;
// Bytes written to the terminal since the start.
extern uint64_t out_bytes_written;
struct TerminalStyle;
// Reads the terminal's strings; everything about the terminal unknown.
void out_start();
// Forgets what the terminal holds (after a stop, a resize, a failed write).
void out_forget(int rows, int columns);
int out_write_failed();
int out_rows();
int out_columns();
uint64_t out_pending_bytes();
int out_has_erase_line();
int out_can_hide_cursor();
// The cursor's cell, -1 where unknown.
void out_cursor(int* row, int* column);
void out_move(int row, int column);
void out_style(const TerminalStyle& style, int alternate);
int out_style_is(const TerminalStyle& style, int alternate);
// Glyphs at the cursor, covering cells cells.
void out_text(const char* bytes, int length, int cells);
int out_last_cell_is_special();
int out_last_cell(int row, const TerminalStyle& style, int alternate, const char* glyph, int length,
                  const TerminalStyle& before_style, int before_alternate, const char* before, int before_length);
void out_erase_line();
void out_clear();
int out_scroll(int top, int bottom, int count);
void out_show_cursor(int shown);
// A hidden cursor goes back into a scroll region smaller than the screen.
void out_rest_in_region();
void out_flush();
// Whole-screen region, normal rendition, cursor shown, sent at once.
void out_leave();
// The whole-screen region as a string, for the fatal-signal reset.
int out_region_reset(char* out, int capacity);

// Input: the decoder and the emulated mouse start afresh.
void term_input_start();
// Where the presenter draws the pointer. Returns nonzero while it is shown.
int term_pointer_cell(int* column, int* row);
// Returns the milliseconds until the decoder wants to flush, or -1.
int term_decoder_wait_ms();
