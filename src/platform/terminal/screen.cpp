// Presentation: brings the emulated video memory to the terminal. Each
// presentation compares the screen's cells with a shadow of what the
// terminal shows and hands only the changed ones to the output layer
// (output.cpp), which sends them in one write: rows the console moved, or
// that a page step moved as a block, are scrolled on the terminal rather
// than drawn again, and cells that an erase or a scroll leaves right cost
// nothing.
//
// The colours that cover most of the screen (the text window's, as a rule)
// are the ground: where the terminal erases in the current background
// colour (bce), erasing and scrolling are done in them, so a blank of the
// ground comes free. Elsewhere the ground is the terminal's own colours.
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
// A blank that looks as an erased cell does: every such cell, whatever
// its attribute, compares as this one value. No real cell is ever it (a
// blank's upper half is at most EXTRA_HALF_BLANK).
constexpr uint32_t ERASED_VALUE = 0xFFFE0000u | ' ';
constexpr int ATTRIBUTES = 256;
constexpr int GROUND_UNKNOWN = -1;
constexpr int16_t DEFAULT_COLOUR = -1;
constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;
// 07h where the ground holds other colours: light grey on black, as the
// PC shows it (the terminal's own colours would not be those).
constexpr int16_t PC_NORMAL_FOREGROUND = 7;
constexpr int16_t PC_NORMAL_BACKGROUND = 0;
// Unchanged one-byte cells up to this many are written again rather than
// moved over: no move is shorter.
constexpr int GAP_FILL_MAX = 4;
// An erase to the end of a row pays when it spares more cells than this.
constexpr int ERASE_WORTH = 3;
// A row scroll costs about this many bytes (a move and the scroll).
constexpr int SCROLL_COST = 10;
constexpr int SHIFT_ROWS_MIN = 4;  // changed rows before a block move is looked for
constexpr int ROWS_MAX = 256;
constexpr int UTF8_GLYPH_MAX = 4;

// What the terminal last showed of every cell: character | attribute << 8 |
// what it shows beyond its code << 16, or ERASED_VALUE.
uint32_t shadow[CELLS_MAX];
// What the screen shows now, in the same form, and the video bytes and
// cell extras each row's values were built from.
uint32_t frame[CELLS_MAX];
uint8_t frame_bytes[VIDEO_SEGMENT_BYTES];
uint16_t frame_extras[CELLS_MAX];
int frame_bytes_valid;
int frame_pointer_row = -1;

// The attribute whose colours are the ground, or GROUND_UNKNOWN before
// the first presentation (and always where the terminal lacks bce).
int ground_attribute = GROUND_UNKNOWN;
int16_t ground_foreground = DEFAULT_COLOUR, ground_background = DEFAULT_COLOUR;
// What erasing and scrolling are done in.
TerminalStyle erase_style;

// How each attribute byte looks on the terminal, worked out once per
// ground and video mode.
struct CellLook {
  TerminalStyle style;
  uint8_t erasable;  // a blank of it looks as an erased cell
  uint8_t known;
};
CellLook looks[ATTRIBUTES];
int16_t looks_mode;
uint8_t erasable_attribute[ATTRIBUTES];
int erasable_known;

// The glyph of each code: UTF-8 in a UTF-8 locale, else an ASCII or
// line-drawing stand-in (the latter in the terminal's alternate set).
char utf8_glyph[ATTRIBUTES][UTF8_GLYPH_MAX];
uint8_t utf8_glyph_length[ATTRIBUTES];
char narrow_glyph[ATTRIBUTES];
uint8_t narrow_alternate[ATTRIBUTES];

int shown_cursor_shape = -1;
int need_clear;  // the next presentation clears the terminal first

// The terminal clears in the current background colour.
int clears_in_colour;

// Cells per attribute on the screen being presented, counted only when a
// new ground may be taken.
uint16_t attribute_cells[ATTRIBUTES];

// Rows that the console moved by one as a block are scrolled on the
// terminal too. A block is this many rows at least, and the whole width of
// the screen.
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

// What the last presentation cost, beside the least it could have.
PresentCost last_cost;

// Only the screen's cells are ever compared, so only they are touched. A
// forgotten shadow has nothing left to move.
void forget_shadow() {
  pending_move_count = 0;
  frame_bytes_valid = 0;
  int cells = platform_rows * platform_columns;
  if (cells > CELLS_MAX) cells = CELLS_MAX;
  for (int index = 0; index < cells; ++index) shadow[index] = SHADOW_UNKNOWN;
}

// Makes every attribute's look be worked out again (a new ground).
void forget_looks() {
  for (CellLook& look : looks) look.known = 0;
  erasable_known = 0;
  frame_bytes_valid = 0;  // the values of every cell may change
}

// Returns the colours of a style on the terminal: its own, or for the
// terminal's default the PC's normal colours while another ground holds the
// screen (07h then stays light grey on black, as it always showed).
void colours_of(const TerminalStyle& style, int16_t* foreground, int16_t* background) {
  *foreground = style.foreground;
  *background = style.background < 0 ? DEFAULT_COLOUR : (int16_t)(style.background & 7);
  if (ground_foreground == DEFAULT_COLOUR && ground_background == DEFAULT_COLOUR) return;
  if (*foreground < 0) *foreground = PC_NORMAL_FOREGROUND;
  if (*background < 0) *background = PC_NORMAL_BACKGROUND;
}

// Returns how an attribute shows under the current ground and video mode,
// worked out on first use.
const CellLook& look_of(uint8_t attribute) {
  int16_t mode = query_video_mode();
  if (mode != looks_mode) {
    forget_looks();
    looks_mode = mode;
  }
  CellLook& look = looks[attribute];
  if (look.known) return look;
  TerminalStyle style = terminal_style(attribute, mode, term_colours);
  if (term_colours > 0) {
    colours_of(style, &style.foreground, &style.background);
  } else {
    style.foreground = style.background = DEFAULT_COLOUR;
  }
  look.style = style;
  look.erasable = !style.bold && !style.underline && !style.reverse && !style.blink &&
                  style.foreground == ground_foreground && style.background == ground_background;
  look.known = 1;
  return look;
}

// Returns an attribute's look, without asking for the video mode again
// where the frame's start has worked it out (know_erasable).
inline const CellLook& frame_look(uint8_t attribute) {
  return looks[attribute].known ? looks[attribute] : look_of(attribute);
}

// Works out which attributes' blanks look as erased cells.
void know_erasable() {
  if (erasable_known && looks_mode == query_video_mode()) return;
  for (int attribute = 0; attribute < ATTRIBUTES; ++attribute)
    erasable_attribute[attribute] = look_of((uint8_t)attribute).erasable;
  erasable_known = 1;
}

// Makes the colours of an attribute the ground. Cells of the terminal's
// default colours now show the PC's, so everything is drawn again.
void take_ground(int attribute) {
  ground_attribute = attribute;
  forget_looks();
  forget_shadow();
  need_clear = 1;
  erase_style = TerminalStyle{DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 0, 0, 0, 0};
  ground_foreground = ground_background = DEFAULT_COLOUR;
  if (term_colours <= 0) return;
  TerminalStyle style = terminal_style((uint8_t)attribute, query_video_mode(), term_colours);
  int16_t foreground = style.foreground;
  int16_t background = style.background < 0 ? DEFAULT_COLOUR : (int16_t)(style.background & 7);
  if (foreground < 0 || background < 0) foreground = background = DEFAULT_COLOUR;
  ground_foreground = foreground;
  ground_background = background;
  erase_style.foreground = foreground;
  erase_style.background = background;
}

// Works out the glyph of every code for the locale and the terminal.
void build_glyphs() {
  for (int code = 0; code < ATTRIBUTES; ++code) {
    char ascii = terminal_ascii_glyph((uint8_t)code);
    wchar_t wide = (wchar_t)cp437_unicode[code];
    // A code whose glyph the locale cannot show in one cell gets its
    // stand-in, and no code ever reaches the terminal as a control.
    if (wide < 0x20 || (wide >= 0x7F && wide < 0xA0) || wcwidth(wide) != 1) wide = (wchar_t)ascii;
    utf8_glyph_length[code] = (uint8_t)utf8_encode((uint32_t)wide, utf8_glyph[code]);
    // The line-drawing letter goes out as the terminal's alternate set
    // names it (acsc), or as curses' ASCII fallback where it has none.
    char line = terminal_line_glyph((uint8_t)code);
    chtype glyph = line != 0 ? NCURSES_ACS(line) : (chtype)(unsigned char)ascii;
    char text = (char)(glyph & A_CHARTEXT);
    if (text == 0 || (unsigned char)text < 0x20 || (unsigned char)text >= 0x7F) {
      glyph = (chtype)(unsigned char)ascii;
      text = ascii;
    }
    narrow_glyph[code] = text;
    narrow_alternate[code] = (glyph & A_ALTCHARSET) != 0;
  }
}

// What a cell shows beyond its code, in the upper half of its value.
constexpr int SHOWS_SHIFT = 16;
// Whether the terminal's locale draws a cluster in the cells the width
// table gives it (0 not yet known, 1 yes, 2 no: its stand-ins show); the
// locale and the clusters stay for the run, and so do the answers.
uint8_t cluster_drawable[65536];
constexpr int MARKS_DRAWN_MAX = CCHARW_MAX - 1;

// Decodes a cluster into wide characters: its character and as many marks
// as a curses cell takes (the most any terminal was ever sent for one). Returns the count.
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
// cell_value gives them, blanks that look erased as ERASED_VALUE.
void build_row(const uint8_t* cells, int row, int columns, uint32_t* values) {
  const uint8_t* cell = cells + (size_t)row * platform_columns * 2;
  // Code and attribute first, which the compiler widens several cells at a
  // time; then the blanks, the only cells that may look erased.
  for (int column = 0; column < columns; ++column)
    values[column] = (uint32_t)cell[column * 2] | (uint32_t)cell[column * 2 + 1] << 8;
  for (int column = 0; column < columns; ++column)
    if (cell[column * 2] == ' ' && erasable_attribute[cell[column * 2 + 1]]) values[column] = ERASED_VALUE;
  if (row == pointer_row && pointer_column >= 0 && pointer_column < columns) {
    uint32_t value = cell_value(cells, row, pointer_column);
    values[pointer_column] =
        (value & 0xFF) == ' ' && erasable_attribute[(value >> 8) & 0xFF] ? ERASED_VALUE : value;
  }
  if (term_utf8 && cell_extras_used) add_clusters(cells, row, columns, values);
}

// Moves a block of rows of an array of rows (stride bytes each) by one,
// up (direction 1) or down; the row that comes in keeps what it had.
void move_block(uint8_t* rows, size_t stride, int top, int bottom, int direction) {
  if (direction > 0)
    std::memmove(rows + top * stride, rows + (top + 1) * stride, (size_t)(bottom - top) * stride);
  else
    std::memmove(rows + (top + 1) * stride, rows + top * stride, (size_t)(bottom - top) * stride);
}

// Follows the console's moves in the bytes and values the frame was last
// built from, as it moved video memory, so that only the rows that came in
// are built again.
void follow_moves_in_frame(int rows, int columns) {
  if (!frame_bytes_valid || columns != platform_columns) return;
  // A row with the pointer drawn into its values would move away from
  // the row that is built again for it.
  if (frame_pointer_row >= 0) {
    frame_bytes_valid = 0;
    return;
  }
  size_t stride = (size_t)platform_columns;
  for (int i = 0; i < pending_move_count; ++i) {
    const RowsMoved& move = pending_moves[i];
    if (move.bottom >= rows) continue;
    move_block(frame_bytes, stride * 2, move.top, move.bottom, move.direction);
    move_block(reinterpret_cast<uint8_t*>(frame), stride * sizeof *frame, move.top, move.bottom, move.direction);
    if (cell_extras_used)
      move_block(reinterpret_cast<uint8_t*>(frame_extras), stride * sizeof *frame_extras, move.top, move.bottom,
                 move.direction);
  }
}

// Brings the values of every row of the frame up to date. A row whose
// video bytes (and cell extras) are those its values were last built from,
// away from the pointer, keeps them: a key changes a row or two, a clock
// tick a few cells.
void build_frame(const uint8_t* cells, int rows, int columns) {
  int stride = platform_columns;
  const uint16_t* extras = cell_extras_used ? cell_extras(cells) : nullptr;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* bytes = cells + (size_t)row * stride * 2;
    uint8_t* bytes_last = frame_bytes + (size_t)row * stride * 2;
    bool same = frame_bytes_valid && row != pointer_row && row != frame_pointer_row &&
                std::memcmp(bytes, bytes_last, (size_t)columns * 2) == 0;
    if (same && extras != nullptr)
      same = std::memcmp(extras + row * stride, frame_extras + row * stride, (size_t)columns * sizeof *extras) == 0;
    if (same) continue;
    build_row(cells, row, columns, frame + row * stride);
    std::memcpy(bytes_last, bytes, (size_t)columns * 2);
    if (extras != nullptr) std::memcpy(frame_extras + row * stride, extras + row * stride, (size_t)columns * sizeof *extras);
  }
  frame_bytes_valid = 1;
  frame_pointer_row = pointer_row;
}

// Counts the cells of each attribute on the screen being presented.
void count_attributes(const uint8_t* cells, int rows, int columns) {
  for (uint16_t& count : attribute_cells) count = 0;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* cell = cells + (size_t)row * platform_columns * 2;
    for (int column = 0; column < columns; ++column) ++attribute_cells[cell[column * 2 + 1]];
  }
  // The pointer's cell shows in the pointer's attribute.
  if (pointer_row >= 0 && pointer_row < rows && pointer_column >= 0 && pointer_column < columns) {
    --attribute_cells[cells[((size_t)pointer_row * platform_columns + pointer_column) * 2 + 1]];
    ++attribute_cells[cell_value(cells, pointer_row, pointer_column) >> 8];
  }
}

// Returns whether more than half the cells of the screen being presented
// show in the attribute, the pointer's cell in the pointer's attribute.
// Counts only as far as it must.
bool covers_most(const uint8_t* cells, int rows, int columns, uint8_t attribute) {
  int count = 0, shown_cells = rows * columns;
  // The pointer first, so that a count that stops early is never above
  // the screen's.
  if (pointer_row >= 0 && pointer_row < rows && pointer_column >= 0 && pointer_column < columns) {
    count -= cells[((size_t)pointer_row * platform_columns + pointer_column) * 2 + 1] == attribute;
    count += (cell_value(cells, pointer_row, pointer_column) >> 8) == attribute;
  }
  for (int row = 0; row < rows && 2 * count <= shown_cells; ++row) {
    const uint8_t* cell = cells + (size_t)row * platform_columns * 2;
    for (int column = 0; column < columns; ++column) count += cell[column * 2 + 1] == attribute;
  }
  return 2 * count > shown_cells;
}

// Scrolls the rows top..bottom by count (up when positive) on the terminal
// and in the shadow, the rows that come in erased. Returns zero when the
// terminal cannot, and the shadow is left as it was.
int scroll_rows(int top, int bottom, int count, int columns) {
  out_style(erase_style, 0);
  uint64_t before = out_pending_bytes();
  if (!out_scroll(top, bottom, count)) return 0;
  last_cost.floor += (uint32_t)(out_pending_bytes() - before);
  int stride = platform_columns;
  if (count > 0) {
    for (int row = top; row <= bottom; ++row) {
      uint32_t* to = shadow + row * stride;
      if (row + count <= bottom)
        std::memcpy(to, shadow + (row + count) * stride, (size_t)columns * sizeof *to);
      else
        for (int column = 0; column < columns; ++column) to[column] = ERASED_VALUE;
    }
  } else {
    for (int row = bottom; row >= top; --row) {
      uint32_t* to = shadow + row * stride;
      if (row + count >= top)
        std::memcpy(to, shadow + (row + count) * stride, (size_t)columns * sizeof *to);
      else
        for (int column = 0; column < columns; ++column) to[column] = ERASED_VALUE;
    }
  }
  return 1;
}

// Follows the console's moves since the last presentation, in their order,
// those of whole lines that the terminal shows in full.
void follow_moves(int rows, int columns) {
  for (int i = 0; i < pending_move_count; ++i) {
    const RowsMoved& move = pending_moves[i];
    if (move.bottom < rows && move.bottom - move.top + 1 >= SCROLL_ROWS_MIN && columns == platform_columns)
      if (!scroll_rows(move.top, move.bottom, move.direction, columns)) break;
  }
  pending_move_count = 0;
}

// Returns about what bringing a row from what the terminal shows to what
// it is to show costs: a byte a changed cell, an erase at most for a
// changed tail of erased cells, and a move.
int row_cost(const uint32_t* want, const uint32_t* shown, int columns) {
  int tail = columns;
  while (tail > 0 && want[tail - 1] == ERASED_VALUE) --tail;
  int cost = 0, tail_cost = 0;
  for (int column = 0; column < tail; ++column) cost += want[column] != shown[column];
  for (int column = tail; column < columns; ++column) tail_cost += want[column] != shown[column];
  cost += tail_cost < ERASE_WORTH ? tail_cost : ERASE_WORTH;
  return cost > 0 ? cost + 2 : 0;
}

// row_cost against a row a scroll has just erased: every cell of it
// that is not erased.
int erased_row_cost(const uint32_t* want, int columns) {
  int cost = 0;
  for (int column = 0; column < columns; ++column) cost += want[column] != ERASED_VALUE;
  return cost > 0 ? cost + 2 : 0;
}

bool row_erased(const uint32_t* values, int columns) {
  for (int column = 0; column < columns; ++column)
    if (values[column] != ERASED_VALUE) return false;
  return true;
}

// Returns a row's fingerprint, which only picks the rows worth comparing
// in full: two sums with no chain from cell to cell, which the compiler
// takes several cells at a time.
uint64_t row_hash(const uint32_t* values, int columns) {
  uint64_t sum = 0, placed = 0;
  int pairs = columns / 2;
  for (int pair = 0; pair < pairs; ++pair) {
    uint64_t two;
    std::memcpy(&two, values + pair * 2, sizeof two);
    sum += two;
    placed ^= two + (uint64_t)pair;
  }
  if (columns % 2 != 0) sum += values[columns - 1];
  return sum ^ (placed << 1 | placed >> 63);
}

// A page step redraws every row, though most of them are rows the terminal
// shows already, elsewhere (PgDn keeps the last row on top). Finds the
// block move that saves the most over drawing the rows where they stand,
// and makes it. Rows that are erased either way are no evidence of one.
void find_block_move(int rows, int columns) {
  if (rows > ROWS_MAX || columns != platform_columns) return;
  static uint64_t want_hash[ROWS_MAX], shown_hash[ROWS_MAX];
  static uint8_t candidate[ROWS_MAX];
  // The moves for which some changed row has a look-alike in the shadow,
  // by count + rows.
  static uint8_t offered[2 * ROWS_MAX];
  int changed_rows = 0;
  for (int row = 0; row < rows; ++row) {
    const uint32_t* want = frame + row * platform_columns;
    const uint32_t* shown = shadow + row * platform_columns;
    candidate[row] = std::memcmp(want, shown, (size_t)columns * sizeof *want) != 0 && !row_erased(want, columns);
    changed_rows += candidate[row];
  }
  if (changed_rows < SHIFT_ROWS_MIN) return;
  for (int row = 0; row < rows; ++row) {
    if (candidate[row]) want_hash[row] = row_hash(frame + row * platform_columns, columns);
    shown_hash[row] = row_hash(shadow + row * platform_columns, columns);
  }
  std::memset(offered, 0, (size_t)(2 * rows));
  for (int row = 0; row < rows; ++row) {
    if (!candidate[row]) continue;
    for (int from = 0; from < rows; ++from) offered[from - row + rows] |= want_hash[row] == shown_hash[from];
  }
  int best_gain = 0, best_top = 0, best_bottom = 0, best_count = 0;
  for (int count = 1 - rows; count < rows; ++count) {
    if (count == 0 || !offered[count + rows]) continue;
    int top = rows, bottom = -1;
    for (int row = 0; row < rows; ++row) {
      int from = row + count;
      if (!candidate[row] || from < 0 || from >= rows || want_hash[row] != shown_hash[from]) continue;
      if (std::memcmp(frame + row * platform_columns, shadow + from * platform_columns,
                      (size_t)columns * sizeof(uint32_t)) != 0)
        continue;
      int low = row < from ? row : from, high = row < from ? from : row;
      if (low < top) top = low;
      if (high > bottom) bottom = high;
    }
    if (bottom < 0) continue;
    int gain = -SCROLL_COST;
    for (int row = top; row <= bottom; ++row) {
      const uint32_t* want = frame + row * platform_columns;
      int from = row + count;
      int after = from >= top && from <= bottom ? row_cost(want, shadow + from * platform_columns, columns)
                                                : erased_row_cost(want, columns);
      gain += row_cost(want, shadow + row * platform_columns, columns) - after;
    }
    if (gain > best_gain) {
      best_gain = gain;
      best_top = top;
      best_bottom = bottom;
      best_count = count;
    }
  }
  if (best_count != 0) scroll_rows(best_top, best_bottom, best_count, columns);
}

constexpr int CLUSTER_OUT_BYTES = (CCHARW_MAX + 1) * UTF8_GLYPH_MAX;

// The look, glyph and width of a cell's value as it goes out.
struct CellOut {
  TerminalStyle style;
  int alternate;
  const char* bytes;
  int length;
  int cells;
};

// Writes the UTF-8 of a cluster as it goes out (its character and the
// marks a curses cell takes, as cluster_characters gives them) into out,
// CLUSTER_OUT_BYTES at most. Returns its length.
int cluster_bytes(const CellCluster* cluster, char* out) {
  // Bytes too few to hold more characters than a cell takes go out as
  // they are kept (most clusters: one character).
  if (cluster->length <= MARKS_DRAWN_MAX + 1) {
    std::memcpy(out, cluster->utf8, cluster->length);
    return cluster->length;
  }
  wchar_t characters[CCHARW_MAX + 1];
  int count = cluster_characters(cluster, characters);
  int length = 0;
  for (int i = 0; i < count; ++i) length += utf8_encode((uint32_t)characters[i], out + length);
  return length;
}

// Works out how a value goes out. A right half whose left half is not
// drawn with it is a blank of its own.
CellOut cell_out(uint32_t value, char* room) {
  static const char blank[] = " ";
  if (value == ERASED_VALUE) return CellOut{erase_style, 0, blank, 1, 1};
  uint8_t code = (uint8_t)value;
  uint16_t shows = (uint16_t)(value >> SHOWS_SHIFT);
  const CellLook& look = frame_look((uint8_t)(value >> 8));
  CellOut out{look.style, 0, blank, 1, 1};
  if (look.style.blank || shows == EXTRA_WIDE_RIGHT || shows == EXTRA_HALF_BLANK) return out;
  if (shows >= EXTRA_FIRST_CLUSTER) {
    const CellCluster* cluster = cell_cluster(shows);
    out.bytes = room;
    out.length = cluster_bytes(cluster, room);
    out.cells = cluster->cells;
    return out;
  }
  if (term_utf8) {
    out.bytes = utf8_glyph[code];
    out.length = utf8_glyph_length[code];
  } else {
    out.bytes = &narrow_glyph[code];
    out.alternate = narrow_alternate[code];
  }
  return out;
}

// Brings the cursor to a cell of the row: over a short run of unchanged
// one-byte cells in the current rendition by writing them again, else by
// the output layer's cheapest move.
void reach(int row, int column, const uint32_t* want, const uint32_t* shown) {
  int at_row, at_column;
  out_cursor(&at_row, &at_column);
  if (at_row == row && at_column >= 0 && at_column < column && column - at_column <= GAP_FILL_MAX) {
    char fill[GAP_FILL_MAX];
    int count = 0;
    for (int k = at_column; k < column; ++k) {
      char room[CLUSTER_OUT_BYTES];
      CellOut cell = cell_out(want[k], room);
      if (shown[k] != want[k] || cell.length != 1 || cell.cells != 1 || !out_style_is(cell.style, cell.alternate))
        break;
      fill[count++] = cell.bytes[0];
    }
    if (count == column - at_column) {
      out_text(fill, count, count);
      return;
    }
  }
  out_move(row, column);
}

// Writes the cell at the cursor. Returns the column after it.
int draw_cell(int row, int column, const uint32_t* want, uint32_t* shown, int columns) {
  char room[CLUSTER_OUT_BYTES];
  CellOut cell = cell_out(want[column], room);
  if (cell.cells == 2 && column + 1 >= columns) cell = CellOut{cell.style, 0, " ", 1, 1};
  last_cost.floor += (uint32_t)cell.length;
  // The screen's bottom-right cell, where a terminal that wraps at once
  // would scroll: the cell before is inserted in front of it.
  if (row == out_rows() - 1 && column == out_columns() - 1 && out_last_cell_is_special()) {
    char before_room[CLUSTER_OUT_BYTES];
    CellOut before = column > 0 ? cell_out(want[column - 1], before_room) : cell;
    if (column > 0 && before.cells == 1 &&
        out_last_cell(row, cell.style, cell.alternate, cell.bytes, cell.length, before.style, before.alternate,
                      before.bytes, before.length)) {
      shown[column] = want[column];
      shown[column - 1] = want[column - 1];
    }
    return column + 1;
  }
  uint64_t before = out_pending_bytes();
  out_style(cell.style, cell.alternate);
  last_cost.floor += (uint32_t)(out_pending_bytes() - before);  // a change of look is needed
  out_text(cell.bytes, cell.length, cell.cells);
  shown[column] = want[column];
  if (cell.cells == 2) shown[column + 1] = want[column + 1];
  return column + cell.cells;
}

constexpr int RUN_BYTES = 512;

// Appends to a run's text (RUN_BYTES, *length used) the bytes of a cell
// that shows a cluster, or a half on its own (a blank). Returns its cells;
// 0 for the left half of a wide one at the run's end (a cell of its own,
// as draw_cell writes it) or when it does not fit. Out of the run's loop,
// which plain cells go through at their own cost.
[[gnu::noinline]] int run_extra(uint32_t value, int column_at, int end, char* text, int* length) {
  uint16_t shows = (uint16_t)(value >> SHOWS_SHIFT);
  if (shows < EXTRA_FIRST_CLUSTER) {
    text[(*length)++] = ' ';
    return 1;
  }
  const CellCluster* cluster = cell_cluster(shows);
  if ((cluster->cells == 2 && column_at + 1 >= end) || *length + CLUSTER_OUT_BYTES > RUN_BYTES) return 0;
  *length += cluster_bytes(cluster, text + *length);
  return (int)cluster->cells;
}

// Writes the changed cells from the cursor's column on that share one
// attribute, their codes and the clusters among them, as one piece of
// text in one rendition (most of a page, in any script). Returns the
// column after them, or column when the cell there is not such a one.
int draw_run(int row, int column, const uint32_t* want, uint32_t* shown, int end) {
  uint32_t first = want[column];
  if (first == ERASED_VALUE) return column;
  uint8_t attribute = (uint8_t)(first >> 8);
  const CellLook& look = frame_look(attribute);
  if (look.style.blank) return column;
  // The bottom-right cell may need a way of its own in.
  if (row == out_rows() - 1 && out_last_cell_is_special() && end > out_columns() - 1) end = out_columns() - 1;
  char text[RUN_BYTES];
  int length = 0, at = column;
  int alternate = term_utf8 ? 0 : narrow_alternate[(uint8_t)first];
  // Returns true for a cell of the run's attribute, a cluster or a half
  // included (not an erased blank).
  auto of_run = [&](uint32_t value) { return value != ERASED_VALUE && (uint8_t)(value >> 8) == attribute; };
  // Appends the glyph of a plain cell of the run's attribute (or an erased
  // blank, which looks the same in its rendition); false when it does not
  // fit.
  auto append = [&](uint32_t value) {
    if (value == ERASED_VALUE) {
      text[length++] = ' ';
      return true;
    }
    uint8_t code = (uint8_t)value;
    if (term_utf8) {
      std::memcpy(text + length, utf8_glyph[code], UTF8_GLYPH_MAX);
      length += utf8_glyph_length[code];
      return true;
    }
    if (narrow_alternate[code] != alternate) return false;
    text[length++] = narrow_glyph[code];
    return true;
  };
  constexpr int LAST_START = RUN_BYTES - (GAP_FILL_MAX + 1) * UTF8_GLYPH_MAX;
  while (at < end && length <= LAST_START) {
    // The changed cells of the run's attribute that come together, which
    // are most of a page: their glyphs alone. (No erased blank is one.)
    if (term_utf8) {
      // As many cells as surely fit, with no test of the room for each.
      // Locals of its own: the glyphs' stores could otherwise be taken to
      // change what the lambda above refers to.
      int limit = at + (LAST_START - length) / UTF8_GLYPH_MAX + 1;
      if (limit > end) limit = end;
      int cell = at, bytes = length;
      while (cell < limit) {
        uint32_t value = want[cell];
        if (value == shown[cell] || (value >> 8) != attribute) break;
        std::memcpy(text + bytes, utf8_glyph[(uint8_t)value], UTF8_GLYPH_MAX);
        bytes += utf8_glyph_length[(uint8_t)value];
        ++cell;
      }
      at = cell;
      length = bytes;
      if (at == limit) continue;
    } else {
      while (at < end && length <= LAST_START && want[at] != shown[at] && (want[at] >> 8) == attribute &&
             narrow_alternate[(uint8_t)want[at]] == alternate)
        text[length++] = narrow_glyph[(uint8_t)want[at++]];
    }
    if (at >= end || length > LAST_START) break;
    uint32_t value = want[at];
    if (value != shown[at]) {
      if ((value >> 8) == attribute) break;  // another character set
      // A cluster of the run's attribute, or a half on its own, goes on
      // within the run.
      if (value > 0xFFFF && of_run(value)) {
        int cells = run_extra(value, at, end, text, &length);
        if (cells == 0) break;
        at += cells;
        continue;
      }
    }
    // A few cells that are right already, between two of the run, are
    // written again where that is shorter than moving over them (a blank
    // between two words on a row a scroll has just erased).
    int gap = at, gap_bytes = 0;
    while (gap < end && gap - at <= GAP_FILL_MAX && want[gap] == shown[gap] &&
           ((want[gap] >> 8) == attribute || (want[gap] == ERASED_VALUE && look.erasable))) {
      gap_bytes += want[gap] == ERASED_VALUE ? 1 : (term_utf8 ? utf8_glyph_length[(uint8_t)want[gap]] : 1);
      ++gap;
    }
    if (gap == at || gap >= end || gap_bytes > GAP_FILL_MAX || want[gap] == shown[gap] || !of_run(want[gap]))
      break;
    int rewound = length;
    bool fits = true;
    for (int k = at; k < gap && fits; ++k) fits = append(want[k]);
    if (!fits) {
      length = rewound;
      break;
    }
    at = gap;
  }
  if (at == column) return column;
  // Every cell passed over is shown now: the run's and the gaps' alike.
  std::memcpy(shown + column, want + column, (size_t)(at - column) * sizeof *shown);
  uint64_t before = out_pending_bytes();
  out_style(look.style, alternate);
  last_cost.floor += (uint32_t)(out_pending_bytes() - before + (uint64_t)length);
  out_text(text, length, at - column);
  return at;
}

// Brings one row of the terminal to what it is to show.
void draw_row(int row, const uint32_t* want, uint32_t* shown, int columns) {
  int first = 0;
  while (first < columns && shown[first] == want[first]) ++first;
  if (first == columns) return;
  last_cost.floor += 2;  // the least a row of its own costs: CR LF
  int last = columns - 1;
  while (shown[last] == want[last]) --last;
  // A changed tail of blanks goes by one erase where that is shorter.
  int tail = columns;
  while (tail > 0 && want[tail - 1] == ERASED_VALUE) --tail;
  int erase_from = -1;
  if (out_has_erase_line() && last >= tail) {
    int from = first > tail ? first : tail;
    while (shown[from] == want[from]) ++from;
    if (last - from + 1 > ERASE_WORTH) erase_from = from;
  }
  int end = erase_from >= 0 ? erase_from : last + 1;
  for (int column = first; column < end;) {
    if (shown[column] == want[column]) {
      ++column;
      continue;
    }
    reach(row, column, want, shown);
    int after = draw_run(row, column, want, shown, end);
    column = after > column ? after : draw_cell(row, column, want, shown, columns);
  }
  if (erase_from >= 0) {
    out_move(row, erase_from);
    out_style(erase_style, 0);
    out_erase_line();
    for (int column = erase_from; column < columns; ++column) shown[column] = ERASED_VALUE;
  }
}

// Shows the console cursor. A hidden one is left wherever the update ends,
// so no frame pays for a move back to it; a terminal that cannot hide it
// (vt100, ansi) gets it parked in the status row's last cell, where it
// stands least in the way.
void show_cursor(int rows, int columns) {
  int shape = platform_cursor_shape == CURSOR_HIDDEN ? CURSOR_HIDDEN : CURSOR_NORMAL;
  shown_cursor_shape = shape;
  if (shape == CURSOR_HIDDEN && out_can_hide_cursor()) {
    out_show_cursor(0);
    out_rest_in_region();
    return;
  }
  int row = platform_cursor_row, column = platform_cursor_column;
  if (shape == CURSOR_HIDDEN) {
    row = platform_rows - 1;
    column = platform_columns - 1;
  }
  if (row >= rows) row = rows - 1;
  if (column >= columns) column = columns - 1;
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  out_move(row, column);
  out_show_cursor(1);
}

// Follows the terminal to a new size or a new screen size: everything is
// drawn again on a cleared terminal, whose margins the resize may have
// reset.
void start_afresh() {
  forget_shadow();
  need_clear = 1;
  out_forget(term_rows, term_columns);
}

}  // namespace

// Notes a move of the console's for the next presentation.
void platform_rows_moved(int16_t left, int16_t top, int16_t right, int16_t bottom, int direction) {
  if (!term_active || left != 0 || right != platform_columns - 1 || top < 0 || top > bottom) return;
  if (pending_move_count == PENDING_MOVES_MAX) return;
  pending_moves[pending_move_count++] = RowsMoved{top, bottom, (int8_t)(direction > 0 ? 1 : -1)};
}

// Sets up the presenter once the terminal's description is read.
void term_screen_start() {
  forget_looks();
  looks_mode = query_video_mode();
  shown_cursor_shape = -1;
  ground_attribute = GROUND_UNKNOWN;
  ground_foreground = ground_background = DEFAULT_COLOUR;
  erase_style = TerminalStyle{DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 0, 0, 0, 0};
  clears_in_colour = tigetflag("bce") > 0;
  presented_columns = platform_columns;
  presented_rows = platform_rows;
  build_glyphs();
  out_start();
  start_afresh();
}

// The next presentation clears the terminal and redraws every cell, each
// handed over afresh from video memory.
void term_repaint_all() {
  if (!term_active) return;
  start_afresh();
}

// Follows the terminal to its new size; the screen keeps its own size and
// is drawn again from the top-left corner, cut or padded with blanks.
void term_take_size() {
  term_resized = 0;
  winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    term_rows = size.ws_row;
    term_columns = size.ws_col;
  }
  video_fit_size(term_columns, term_rows, &platform_display_columns, &platform_display_rows);
  start_afresh();
  term_build_reset_string();  // the whole screen's region has a new bottom
}

// Returns what the last presentation sent and the least it could have.
PresentCost term_last_cost() { return last_cost; }

// Presents the changed cells, the pointer and the cursor.
void term_present() {
  if (!term_active || term_gone) return;
  if (term_resized) term_take_size();
  if (out_write_failed()) start_afresh();
  // The screen took a new size: every cell is drawn afresh, and the
  // terminal's cells beyond the screen are blank.
  if (platform_columns != presented_columns || platform_rows != presented_rows) {
    presented_columns = platform_columns;
    presented_rows = platform_rows;
    start_afresh();
  }
  last_cost = PresentCost{0, 0};
  uint64_t sent_before = out_bytes_written + out_pending_bytes();
  int16_t mode = query_video_mode();
  const uint8_t* cells = video_segment(mode == VIDEO_MODE_MONO ? MONO_SEGMENT : COLOUR_SEGMENT);
  if (!term_pointer_cell(&pointer_column, &pointer_row)) pointer_column = pointer_row = -1;
  int rows = platform_rows < term_rows ? platform_rows : term_rows;
  int columns = platform_columns < term_columns ? platform_columns : term_columns;
  know_erasable();

  follow_moves_in_frame(rows, columns);
  build_frame(cells, rows, columns);
  // Changed cells, counted only until they are more than half of those
  // shown: all that is asked of the count.
  int shown_cells = rows * columns;
  int changed = 0;
  for (int row = 0; row < rows && 2 * changed <= shown_cells; ++row) {
    const uint32_t* values = frame + row * platform_columns;
    const uint32_t* shown = shadow + row * platform_columns;
    if (std::memcmp(values, shown, (size_t)columns * sizeof *values) == 0) continue;
    for (int column = 0; column < columns; ++column) changed += shown[column] != values[column];
  }
  // Nothing to bring out: no write at all (most clock ticks), and a move
  // of rows that all looked alike needs following no more.
  if (changed == 0 && !need_clear && platform_cursor_shape == CURSOR_HIDDEN &&
      shown_cursor_shape == CURSOR_HIDDEN) {
    pending_move_count = 0;
    return;
  }

  // A screen that changes for the most part may bring new ground colours
  // (the first screen, a screen saver, the screen after it); taking them
  // costs a repaint, which such an update nearly is anyway.
  // A ground that still covers most of the screen stays: no other
  // attribute can cover more (a page step, as a rule).
  if (term_colours > 0 && clears_in_colour &&
      (ground_attribute == GROUND_UNKNOWN ||
       (2 * changed > shown_cells && !covers_most(cells, rows, columns, (uint8_t)ground_attribute)))) {
    count_attributes(cells, rows, columns);
    int most = 0;
    for (int attribute = 1; attribute < ATTRIBUTES; ++attribute)
      if (attribute_cells[attribute] > attribute_cells[most]) most = attribute;
    if (most != ground_attribute && 2 * attribute_cells[most] > shown_cells) {
      take_ground(most);
      know_erasable();
      build_frame(cells, rows, columns);
    }
  }
  if (need_clear) {
    // Everything is drawn on a cleared terminal; cells beyond the screen
    // stay blank.
    need_clear = 0;
    pending_move_count = 0;
    out_style(erase_style, 0);
    out_clear();
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) shadow[row * platform_columns + column] = ERASED_VALUE;
  } else {
    follow_moves(rows, columns);
    find_block_move(rows, columns);
  }

  for (int row = 0; row < rows; ++row) {
    const uint32_t* want = frame + row * platform_columns;
    uint32_t* shown = shadow + row * platform_columns;
    if (std::memcmp(want, shown, (size_t)columns * sizeof *want) == 0) continue;
    // The two halves of a wide character go out together.
    if (cell_extras_used)
      for (int column = 1; column < columns; ++column)
        if (want[column] >> SHOWS_SHIFT == EXTRA_WIDE_RIGHT &&
            (shown[column] != want[column] || shown[column - 1] != want[column - 1]))
          shown[column] = shown[column - 1] = SHADOW_UNKNOWN;
    draw_row(row, want, shown, columns);
  }
  show_cursor(rows, columns);
  last_cost.bytes = (uint32_t)(out_bytes_written + out_pending_bytes() - sent_before);
  out_flush();
}
