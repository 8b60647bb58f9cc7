// Presentation: brings the emulated video memory to the terminal through
// curses. Each presentation compares the screen's cells with a shadow copy
// and hands only the changed ones over, so curses' own optimisation (line
// scrolling included) decides what goes out.
//
// The colours that cover most of the screen (the text window's, as a rule)
// are made curses' normal colours, its colour pair 0. Curses ends every
// update in its normal rendition and clears in it, so a scrolled-in line or
// a changed line of text then costs no colour sequences at all.
#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <cwchar>

#include "platform/backend.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"

namespace {

constexpr int CELLS_MAX = (int)(VIDEO_SEGMENT_BYTES / 2);
constexpr uint32_t SHADOW_UNKNOWN = 0xFFFFFFFFu;  // no cell is ever this
constexpr int FOREGROUNDS = 16;
constexpr int BACKGROUNDS = 8;
constexpr int ATTRIBUTES = 256;
constexpr int CURSOR_UNKNOWN = -1;
constexpr int GROUND_UNKNOWN = -1;
constexpr short DEFAULT_COLOUR = -1;
// 07h where the terminal's own colours cannot be had: light grey on black,
// as the PC shows it.
constexpr short PC_NORMAL_FOREGROUND = COLOR_WHITE;
constexpr short PC_NORMAL_BACKGROUND = COLOR_BLACK;

// What the terminal last showed of every cell: character | attribute << 8.
uint32_t shadow[CELLS_MAX];

// Colour pairs by foreground and background, each shifted by one so that
// the terminal's default colour (-1) has a place: 0 not yet, -1 none left
// (pair 0 stands in).
int16_t colour_pair[FOREGROUNDS + 1][BACKGROUNDS + 1];
int next_pair;

// The attribute whose colours are curses' pair 0, or GROUND_UNKNOWN before
// the first presentation.
int ground_attribute = GROUND_UNKNOWN;
short ground_foreground = DEFAULT_COLOUR, ground_background = DEFAULT_COLOUR;
// A second pair in the ground's colours (0 until made). Curses reaches its
// normal rendition from another colour only through a full reset (24 bytes
// on xterm against 10 for a plain colour change), so once an update has
// left it, ground cells go out in this twin; the update ends with one reset.
short ground_twin;
// The update being handed over has left curses' normal rendition.
int left_normal;

// How each attribute byte looks in curses, worked out once per ground.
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
int cursor_parked;  // hidden, but the terminal cannot hide it

// One row's cells on their way to curses.
constexpr int ROW_CELLS_MAX = CELLS_MAX;
cchar_t row_cells[ROW_CELLS_MAX];
chtype row_glyphs[ROW_CELLS_MAX + 1];
uint32_t row_values[ROW_CELLS_MAX];

// The terminal clears in the current background colour. Only then is a
// ground other than the terminal's own colours worth having: elsewhere
// every cleared or scrolled-in cell would have to be sent as a blank.
int clears_in_colour;

// Cells per attribute on the screen being presented, counted only when a
// new ground may be taken.
uint16_t attribute_cells[ATTRIBUTES];

// Rows that the console moved by one as a block are moved in curses too,
// so that only the row that came in is handed over cell by cell (curses'
// own scrolling optimisation still decides what is sent). A block is this
// many rows at least, and the whole width of the screen: curses scrolls
// whole lines.
constexpr int SCROLL_ROWS_MIN = 3;
// The screen size of the last presentation.
int16_t presented_columns, presented_rows;
// Moves since the last presentation, oldest first. Any of them may be left
// out (the cells are compared all the same), so those beyond the last are
// dropped.
constexpr int PENDING_MOVES_MAX = 16;
struct RowsMoved {
  int16_t top, bottom;
  int8_t direction;
};
RowsMoved pending_moves[PENDING_MOVES_MAX];
int pending_move_count;
// Where the mouse pointer is drawn for the presentation under way.
int pointer_column = -1, pointer_row = -1;

// Only the screen's cells are ever compared, so only they are touched. A
// forgotten shadow has nothing left to move.
void forget_shadow() {
  pending_move_count = 0;
  int cells = platform_rows * platform_columns;
  if (cells > CELLS_MAX) cells = CELLS_MAX;
  for (int index = 0; index < cells; ++index) shadow[index] = SHADOW_UNKNOWN;
}

// Makes every attribute's look be worked out again (a new ground).
void forget_looks() {
  for (CursesLook& look : looks) look.known = 0;
}

// Returns the pair for a foreground (0-15) and background (0-7), either of
// them DEFAULT_COLOUR for the terminal's own.
short pair_for(short foreground, short background) {
  if (foreground == ground_foreground && background == ground_background) return 0;
  int16_t& pair = colour_pair[foreground + 1][background + 1];
  if (pair == 0) {
    if (next_pair < COLOR_PAIRS && init_pair((short)next_pair, foreground, background) == OK)
      pair = (int16_t)next_pair++;
    else
      pair = -1;
  }
  return pair < 0 ? 0 : pair;
}

// Returns the pair to hand a cell of the look in: the ground's twin for a
// ground cell once the update has left the normal rendition.
short pair_to_hand(const CursesLook& look) {
  if (look.pair != 0 || look.attributes != A_NORMAL) {
    left_normal = 1;
    return look.pair;
  }
  if (!left_normal || ground_foreground == DEFAULT_COLOUR) return 0;
  if (ground_twin == 0) {
    if (next_pair < COLOR_PAIRS && init_pair((short)next_pair, ground_foreground, ground_background) == OK)
      ground_twin = (short)next_pair++;
    else
      ground_twin = -1;
  }
  return ground_twin < 0 ? 0 : ground_twin;
}

// Returns the curses colours of a style: its own, or for the terminal's
// default pair the PC's normal colours while another ground holds pair 0
// (curses then paints "default" in the ground's colours).
void colours_of(const TerminalStyle& style, short* foreground, short* background) {
  *foreground = style.foreground;
  *background = style.background < 0 ? DEFAULT_COLOUR : (short)(style.background & 7);
  if (ground_foreground == DEFAULT_COLOUR && ground_background == DEFAULT_COLOUR) return;
  if (*foreground < 0) *foreground = PC_NORMAL_FOREGROUND;
  if (*background < 0) *background = PC_NORMAL_BACKGROUND;
}

// Returns how an attribute shows in curses under the current ground and
// video mode, worked out on first use.
const CursesLook& look_of(uint8_t attribute) {
  int16_t mode = query_video_mode();
  if (mode != looks_mode) {
    forget_looks();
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
  if (term_colours > 0) {
    short foreground, background;
    colours_of(style, &foreground, &background);
    look.pair = pair_for(foreground, background);
  }
  look.blank = style.blank;
  look.known = 1;
  return look;
}

// Makes the colours of an attribute curses' pair 0. Cells already on the
// terminal in the old pair 0 now mean other colours, so the next update
// repaints everything.
void take_ground(int attribute) {
  ground_attribute = attribute;
  forget_looks();
  forget_shadow();
  if (term_colours <= 0) return;
  // Every pair is made again for the new ground (the whole screen is
  // repainted anyway); curses loses track of memory when pair 0 changes
  // under pairs that are still set.
  reset_color_pairs();
  for (auto& row : colour_pair)
    for (int16_t& pair : row) pair = 0;
  next_pair = 1;
  ground_twin = 0;
  TerminalStyle style = terminal_style((uint8_t)attribute, query_video_mode(), term_colours);
  short foreground = style.foreground;
  short background = style.background < 0 ? DEFAULT_COLOUR : (short)(style.background & 7);
  if (foreground < 0 || background < 0) foreground = background = DEFAULT_COLOUR;
  if (assume_default_colors(foreground, background) != OK) foreground = background = DEFAULT_COLOUR;
  ground_foreground = foreground;
  ground_background = background;
  clearok(curscr, TRUE);
}

// Works out the glyph of every code for the locale and the terminal.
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

// What a cell shows beyond its code, in the upper half of its value.
constexpr int SHOWS_SHIFT = 16;
// Whether the terminal's locale draws a cluster in the cells the width
// table gives it (0 not yet known, 1 yes, 2 no: its stand-ins show); the
// locale and the clusters stay for the run, and so do the answers.
uint8_t cluster_drawable[65536];
constexpr int MARKS_DRAWN_MAX = CCHARW_MAX - 1;

// Decodes a cluster into wide characters for curses: its character and as
// many marks as a cell takes. Returns the count.
int cluster_characters(const CellCluster* cluster, wchar_t* out) {
  auto* s = reinterpret_cast<const unsigned char*>(cluster->utf8);
  int count = 0;
  for (int i = 0; i < cluster->length && count <= MARKS_DRAWN_MAX;) {
    uint32_t code_point = s[i];
    int step = s[i] < 0x80 ? 1 : utf8_sequence(s + i, cluster->length - i, &code_point);
    if (step == 0) break;
    out[count++] = (wchar_t)code_point;
    i += step;
  }
  out[count] = 0;
  return count;
}

bool is_drawable(uint16_t entry) {
  uint8_t& known = cluster_drawable[entry];
  if (known == 0) {
    const CellCluster* cluster = cell_cluster(entry);
    wchar_t text[CCHARW_MAX + 1];
    int count = cluster_characters(cluster, text);
    bool fits = count > 0 && wcwidth(text[0]) == cluster->cells;
    for (int i = 1; i < count; ++i) fits = fits && wcwidth(text[i]) == 0;
    known = fits ? 1 : 2;
  }
  return known == 1;
}

// Hands a run of changed cells of a row to curses in one call. The right
// half of a wide character has no entry of its own: curses gives the
// character both cells.
void draw_cells(int row, int first, int count, const uint32_t* values) {
  if (term_utf8) {
    int entries = 0;
    bool wide_drawn = false;
    for (int i = 0; i < count; ++i) {
      uint8_t code = (uint8_t)values[i];
      uint16_t shows = (uint16_t)(values[i] >> SHOWS_SHIFT);
      // Only a wide character drawn just before takes this cell; else it
      // is a blank of its own.
      if (shows == EXTRA_WIDE_RIGHT && wide_drawn) {
        wide_drawn = false;
        continue;
      }
      const CursesLook& look = look_of((uint8_t)(values[i] >> 8));
      wchar_t text[CCHARW_MAX + 1] = {look.blank || shows == EXTRA_WIDE_RIGHT ? L' ' : wide_glyph[code], 0};
      wide_drawn = shows >= EXTRA_FIRST_CLUSTER && !look.blank;
      if (wide_drawn) {
        const CellCluster* cluster = cell_cluster(shows);
        cluster_characters(cluster, text);
        wide_drawn = cluster->cells == 2;
      }
      setcchar(&row_cells[entries++], text, look.attributes, pair_to_hand(look), nullptr);
    }
    mvadd_wchnstr(row, first, row_cells, entries);
  } else {
    for (int i = 0; i < count; ++i) {
      uint8_t code = (uint8_t)values[i];
      const CursesLook& look = look_of((uint8_t)(values[i] >> 8));
      chtype glyph = look.blank ? (chtype)' ' : narrow_glyph[code];
      row_glyphs[i] = glyph | look.attributes | COLOR_PAIR(pair_to_hand(look));
    }
    row_glyphs[count] = 0;
    mvaddchnstr(row, first, row_glyphs, count);
  }
}

// Shows the console cursor. A hidden one is left wherever the update ends,
// so no update pays for a move back to it.
void show_cursor() {
  int shape = platform_cursor_shape == CURSOR_HIDDEN ? CURSOR_HIDDEN : CURSOR_NORMAL;
  if (shape != shown_cursor_shape) {
    // A terminal that cannot hide it (vt100, ansi) gets it parked instead.
    cursor_parked = curs_set(shape == CURSOR_HIDDEN ? 0 : 1) == ERR && shape == CURSOR_HIDDEN;
    leaveok(stdscr, shape == CURSOR_HIDDEN && !cursor_parked ? TRUE : FALSE);
    shown_cursor_shape = shape;
  }
  if (shape == CURSOR_HIDDEN && !cursor_parked) return;
  int row = platform_cursor_row, column = platform_cursor_column;
  // Parked in the status row's last cell, where it stands least in the way.
  if (cursor_parked) {
    row = platform_rows - 1;
    column = platform_columns - 1;
  }
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  if (row >= platform_rows) row = platform_rows - 1;
  if (column >= platform_columns) column = platform_columns - 1;
  if (row >= LINES) row = LINES - 1;
  if (column >= COLS) column = COLS - 1;
  move(row, column);
}

// Returns what a cell is to show: character | attribute << 8, with the
// pointer's attribute where the pointer is.
uint32_t cell_value(const uint8_t* cells, int row, int column) {
  int index = row * platform_columns + column;
  uint8_t attribute = cells[index * 2 + 1];
  if (row == pointer_row && column == pointer_column) attribute = terminal_pointer_attribute(attribute);
  return (uint32_t)cells[index * 2] | (uint32_t)attribute << 8;
}

// Adds what the cells of a row show beyond their codes to their values:
// a cluster the locale can draw, the right half of a wide one, or a blank
// for a half whose other half a box or the edge took. A cluster the
// locale cannot draw keeps its code, a stand-in in each of its cells.
void add_clusters(const uint8_t* cells, int row, int columns, uint32_t* values) {
  const uint8_t* cell = cells + (size_t)row * platform_columns * 2;
  for (int column = 0; column < columns; ++column) {
    if (cell[column * 2] != EXTRA_CELL_CODE) continue;
    uint16_t shows = cell_shows(cells, platform_columns, columns, column, row);
    if (shows == EXTRA_WIDE_RIGHT && !is_drawable(cell_extras(cells)[row * platform_columns + column - 1]))
      shows = EXTRA_NONE;
    if (shows >= EXTRA_FIRST_CLUSTER && !is_drawable(shows)) shows = EXTRA_NONE;
    if (shows == EXTRA_NONE) continue;
    uint32_t code = shows == EXTRA_HALF_BLANK ? (uint32_t)' ' : (uint32_t)EXTRA_CELL_CODE;
    values[column] = (values[column] & 0xFF00u) | code | (uint32_t)shows << SHOWS_SHIFT;
  }
}

// Fills values with what the first columns of a row are to show, as
// cell_value gives them. Returns nonzero when they differ from what the
// terminal shows (the shadow), which is most often not the case: a key
// changes a row or two.
int row_changed(const uint8_t* cells, int row, int columns, uint32_t* values) {
  const uint8_t* cell = cells + (size_t)row * platform_columns * 2;
  for (int column = 0; column < columns; ++column)
    values[column] = (uint32_t)cell[column * 2] | (uint32_t)cell[column * 2 + 1] << 8;
  if (row == pointer_row && pointer_column >= 0 && pointer_column < columns)
    values[pointer_column] = cell_value(cells, row, pointer_column);
  if (term_utf8 && cell_extras_used) add_clusters(cells, row, columns, values);
  return std::memcmp(values, shadow + row * platform_columns, (size_t)columns * sizeof *values) != 0;
}

// Counts the cells of each attribute on the screen being presented.
void count_attributes(const uint8_t* cells, int rows, int columns) {
  for (uint16_t& count : attribute_cells) count = 0;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) ++attribute_cells[cell_value(cells, row, column) >> 8];
}

// Moves the rows top..bottom by one row in curses and in the shadow, up
// (direction 1) or down (-1), so that the rows in it need not be handed
// over again.
void move_rows(int top, int bottom, int direction) {
  scrollok(stdscr, TRUE);
  wsetscrreg(stdscr, top, bottom);
  int scrolled = wscrl(stdscr, direction);
  wsetscrreg(stdscr, 0, LINES - 1);
  scrollok(stdscr, FALSE);
  if (scrolled != OK) {
    forget_shadow();
    return;
  }
  int stride = platform_columns;
  if (direction > 0) {
    for (int row = top; row < bottom; ++row)
      for (int column = 0; column < stride; ++column)
        shadow[row * stride + column] = shadow[(row + 1) * stride + column];
  } else {
    for (int row = bottom; row > top; --row)
      for (int column = 0; column < stride; ++column)
        shadow[row * stride + column] = shadow[(row - 1) * stride + column];
  }
  // The row that came in is drawn afresh.
  int fresh = direction > 0 ? bottom : top;
  for (int column = 0; column < stride; ++column) shadow[fresh * stride + column] = SHADOW_UNKNOWN;
}

// Follows the console's moves since the last presentation, in their order,
// those of whole lines that the terminal shows in full.
void follow_moves(int rows) {
  for (int i = 0; i < pending_move_count; ++i) {
    const RowsMoved& move = pending_moves[i];
    if (move.bottom < rows && move.bottom - move.top + 1 >= SCROLL_ROWS_MIN)
      move_rows(move.top, move.bottom, move.direction);
  }
  pending_move_count = 0;
}

}  // namespace

// Notes a move of the console's for the next presentation.
void platform_rows_moved(int16_t left, int16_t top, int16_t right, int16_t bottom, int direction) {
  if (!term_active || left != 0 || right != platform_columns - 1 || top < 0 || top > bottom) return;
  if (pending_move_count == PENDING_MOVES_MAX) return;
  pending_moves[pending_move_count++] = RowsMoved{top, bottom, (int8_t)(direction > 0 ? 1 : -1)};
}

// Sets up the presenter once curses runs.
void term_screen_start() {
  for (auto& row : colour_pair)
    for (int16_t& pair : row) pair = 0;
  next_pair = 1;
  forget_looks();
  looks_mode = query_video_mode();
  shown_cursor_shape = CURSOR_UNKNOWN;
  ground_attribute = GROUND_UNKNOWN;
  ground_foreground = ground_background = DEFAULT_COLOUR;
  clears_in_colour = tigetflag("bce") > 0;
  presented_columns = platform_columns;
  presented_rows = platform_rows;
  build_glyphs();
  forget_shadow();
}

// The next presentation clears the terminal and redraws every cell, each
// handed to curses afresh from video memory.
void term_repaint_all() {
  if (!term_active) return;
  forget_shadow();
  clearok(curscr, TRUE);
}

// Follows the terminal to its new size; the screen keeps its own size and
// is drawn again from the top-left corner, cut or padded with blanks.
void term_take_size() {
  term_resized = 0;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  video_fit_size(COLS, LINES, &platform_display_columns, &platform_display_rows);
  erase();
  forget_shadow();
  clearok(curscr, TRUE);
}

// Presents the changed cells, the pointer and the cursor.
void term_present() {
  if (!term_active || term_gone) return;
  if (term_resized) term_take_size();
  // The screen took a new size: every cell is drawn afresh, and the
  // terminal's cells beyond the screen are blank.
  if (platform_columns != presented_columns || platform_rows != presented_rows) {
    presented_columns = platform_columns;
    presented_rows = platform_rows;
    erase();
    forget_shadow();
    clearok(curscr, TRUE);
  }
  int16_t mode = query_video_mode();
  const uint8_t* cells = video_segment(mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
  if (!term_pointer_cell(&pointer_column, &pointer_row)) pointer_column = pointer_row = -1;
  int rows = platform_rows < LINES ? platform_rows : LINES;
  int columns = platform_columns < COLS ? platform_columns : COLS;

  int changed = 0;
  for (int row = 0; row < rows; ++row) {
    if (!row_changed(cells, row, columns, row_values)) continue;
    const uint32_t* shown = shadow + row * platform_columns;
    for (int column = 0; column < columns; ++column) changed += shown[column] != row_values[column];
  }
  // Nothing to bring out: no refresh at all (most clock ticks), and a move
  // of rows that all looked alike needs following no more.
  if (changed == 0 && platform_cursor_shape == CURSOR_HIDDEN && shown_cursor_shape == CURSOR_HIDDEN &&
      !is_cleared(curscr)) {
    pending_move_count = 0;
    return;
  }

  // A screen that changes for the most part may bring new ground colours
  // (the first screen, a screen saver, the screen after it); taking them
  // costs a repaint, which such an update nearly is anyway.
  int taken = 0;
  int shown = rows * columns;
  if (term_colours > 0 && clears_in_colour && (ground_attribute == GROUND_UNKNOWN || 2 * changed > shown)) {
    count_attributes(cells, rows, columns);
    int most = 0;
    for (int attribute = 1; attribute < ATTRIBUTES; ++attribute)
      if (attribute_cells[attribute] > attribute_cells[most]) most = attribute;
    if (most != ground_attribute && 2 * attribute_cells[most] > shown) {
      take_ground(most);
      taken = 1;
    }
  }
  if (!taken) follow_moves(rows);  // a new ground forgot the shadow, moves and all

  // Curses sends the changed cells in this order, from its normal rendition.
  left_normal = 0;
  for (int row = 0; row < rows; ++row) {
    if (!row_changed(cells, row, columns, row_values)) continue;
    uint32_t* shown = shadow + row * platform_columns;
    // The two halves of a wide character go out together.
    if (cell_extras_used)
      for (int column = 1; column < columns; ++column)
        if (row_values[column] >> SHOWS_SHIFT == EXTRA_WIDE_RIGHT &&
            (shown[column] != row_values[column] || shown[column - 1] != row_values[column - 1]))
          shown[column] = shown[column - 1] = SHADOW_UNKNOWN;
    int first = -1;
    for (int column = 0; column <= columns; ++column) {
      if (column < columns && shown[column] != row_values[column]) {
        shown[column] = row_values[column];
        if (first < 0) first = column;
        continue;
      }
      if (first >= 0) draw_cells(row, first, column - first, row_values + first);
      first = -1;
    }
  }
  show_cursor();
  refresh();
}
