// Presentation: brings the emulated video memory to the terminal through
// curses. Each presentation compares the screen's cells with a shadow copy
// and hands only the changed ones over, so curses' own optimisation (line
// scrolling included) decides what goes out.
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cwchar>

#include "platform/platform.h"
#include "platform/term_internal.h"

namespace {

constexpr int CELLS_MAX = (int)(VIDEO_SEGMENT_BYTES / 2);
constexpr uint32_t SHADOW_UNKNOWN = 0xFFFFFFFFu;  // no cell is ever this
constexpr int FOREGROUNDS = 16;
constexpr int BACKGROUNDS = 8;
constexpr int ATTRIBUTES = 256;
constexpr int CURSOR_UNKNOWN = -1;

// What the terminal last showed of every cell: character | attribute << 8.
uint32_t shadow[CELLS_MAX];

// Colour pairs, allocated as attributes first need them: 0 not yet, -1
// none left (the default pair stands in).
int16_t colour_pair[FOREGROUNDS][BACKGROUNDS];
int next_pair;

// How each attribute byte looks in curses, worked out once.
struct CursesLook {
  attr_t attributes;
  short pair;
  uint8_t blank;
  uint8_t known;
};
CursesLook looks[ATTRIBUTES];
int16_t looks_mode;

// The glyph of each code: a wide character in a UTF-8 locale, else an
// ASCII or line-drawing stand-in.
wchar_t wide_glyph[ATTRIBUTES];
chtype narrow_glyph[ATTRIBUTES];

int shown_cursor_shape = CURSOR_UNKNOWN;

void forget_shadow() {
  for (uint32_t& cell : shadow) cell = SHADOW_UNKNOWN;
}

// Returns the pair for an ANSI foreground (0-15) and background (0-7).
short pair_for(int foreground, int background) {
  int16_t& pair = colour_pair[foreground][background];
  if (pair == 0) {
    if (next_pair < COLOR_PAIRS && init_pair((short)next_pair, (short)foreground, (short)background) == OK)
      pair = (int16_t)next_pair++;
    else
      pair = -1;
  }
  return pair < 0 ? 0 : pair;
}

const CursesLook& look_of(uint8_t attribute) {
  int16_t mode = query_video_mode();
  if (mode != looks_mode) {
    for (CursesLook& look : looks) look.known = 0;
    looks_mode = mode;
  }
  CursesLook& look = looks[attribute];
  if (look.known) return look;
  TerminalStyle style = terminal_style(attribute, mode, term_colours);
  look.attributes = A_NORMAL;
  if (style.bold) look.attributes |= A_BOLD;
  if (style.underline) look.attributes |= A_UNDERLINE;
  if (style.reverse) look.attributes |= A_REVERSE;
  if (style.blink) look.attributes |= A_BLINK;
  look.pair = 0;
  if (term_colours > 0 && style.foreground >= 0 && style.background >= 0)
    look.pair = pair_for(style.foreground, style.background & 7);
  look.blank = style.blank;
  look.known = 1;
  return look;
}

void build_glyphs() {
  for (int code = 0; code < ATTRIBUTES; ++code) {
    char ascii = terminal_ascii_glyph((uint8_t)code);
    wchar_t wide = (wchar_t)cp437_unicode[code];
    // A code whose glyph the locale cannot show in one cell gets its
    // stand-in, and no code ever reaches the terminal as a control.
    if (wide < 0x20 || (wide >= 0x7F && wide < 0xA0) || wcwidth(wide) != 1) wide = (wchar_t)ascii;
    wide_glyph[code] = wide;
    char line = terminal_line_glyph((uint8_t)code);
    narrow_glyph[code] = line != 0 ? NCURSES_ACS(line) : (chtype)(unsigned char)ascii;
    if (narrow_glyph[code] == 0) narrow_glyph[code] = (chtype)(unsigned char)ascii;
  }
}

void draw_cell(int row, int column, uint8_t code, uint8_t attribute) {
  const CursesLook& look = look_of(attribute);
  if (term_utf8) {
    wchar_t text[2] = {look.blank ? L' ' : wide_glyph[code], 0};
    cchar_t cell;
    setcchar(&cell, text, look.attributes, look.pair, nullptr);
    mvadd_wch(row, column, &cell);
  } else {
    chtype glyph = look.blank ? (chtype)' ' : narrow_glyph[code];
    mvaddch(row, column, glyph | look.attributes | COLOR_PAIR(look.pair));
  }
}

void show_cursor() {
  int shape = platform_cursor_shape == CURSOR_HIDDEN ? CURSOR_HIDDEN : CURSOR_NORMAL;
  if (shape != shown_cursor_shape) {
    curs_set(shape == CURSOR_HIDDEN ? 0 : 1);
    shown_cursor_shape = shape;
  }
  int row = platform_cursor_row, column = platform_cursor_column;
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  if (row >= platform_rows) row = platform_rows - 1;
  if (column >= platform_columns) column = platform_columns - 1;
  if (row >= LINES) row = LINES - 1;
  if (column >= COLS) column = COLS - 1;
  move(row, column);
}

}  // namespace

// Sets up the presenter once curses runs.
void term_screen_start() {
  for (auto& row : colour_pair)
    for (int16_t& pair : row) pair = 0;
  next_pair = 1;
  for (CursesLook& look : looks) look.known = 0;
  looks_mode = query_video_mode();
  shown_cursor_shape = CURSOR_UNKNOWN;
  build_glyphs();
  forget_shadow();
}

// The next presentation clears the terminal and redraws every cell.
void term_repaint_all() {
  if (!term_active) return;
  clearok(curscr, TRUE);
}

// Follows the terminal to its new size; the screen keeps its own size and
// is drawn again from the top-left corner, cut or padded with blanks.
void term_take_size() {
  term_resized = 0;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  erase();
  forget_shadow();
  clearok(curscr, TRUE);
}

// Presents the changed cells, the pointer and the cursor.
void term_present() {
  if (!term_active || term_gone) return;
  if (term_resized) term_take_size();
  int16_t mode = query_video_mode();
  const uint8_t* cells = video_segment(mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
  int pointer_column = -1, pointer_row = -1;
  if (!term_pointer_cell(&pointer_column, &pointer_row)) pointer_column = pointer_row = -1;
  int rows = platform_rows < LINES ? platform_rows : LINES;
  int columns = platform_columns < COLS ? platform_columns : COLS;
  for (int row = 0; row < rows; ++row) {
    int index = row * platform_columns;
    for (int column = 0; column < columns; ++column, ++index) {
      uint8_t code = cells[index * 2];
      uint8_t attribute = cells[index * 2 + 1];
      if (row == pointer_row && column == pointer_column) attribute = terminal_pointer_attribute(attribute);
      uint32_t value = (uint32_t)code | (uint32_t)attribute << 8;
      if (shadow[index] == value) continue;
      shadow[index] = value;
      draw_cell(row, column, code, attribute);
    }
  }
  show_cursor();
  refresh();
}
