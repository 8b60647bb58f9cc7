// The terminal output layer: every frame is built in one buffer from the
// terminal's own strings (terminfo's tigetstr and tiparm)
// and goes out in one write. It remembers where the cursor stands, the
// rendition, the character set, the scroll region and the cursor's
// visibility, so that each move, colour and scroll costs only the bytes
// the terminal needs for it; anything it is unsure of it forgets, and the
// next use sends it in full.
#include <curses.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"

int term_output_fd = STDOUT_FILENO;
uint64_t out_bytes_written;

namespace {

constexpr int CAPABILITY_BYTES = 48;
constexpr int BUFFER_BYTES = 1 << 17;
constexpr int MOVE_BYTES_MAX = 64;
constexpr int REPEAT_MAX = 8;  // single-step moves repeated at most this often
constexpr int UNKNOWN = -1;
// Bits of terminfo's ncv, one for each attribute.
constexpr int NCV_UNDERLINE = 1 << 1;
constexpr int NCV_REVERSE = 1 << 2;
constexpr int NCV_BLINK = 1 << 3;
constexpr int NCV_BOLD = 1 << 5;

// A terminfo string without its padding (a terminal emulator needs none),
// empty when the terminal does not have it.
struct Capability {
  char text[CAPABILITY_BYTES];
  int length = 0;
};

Capability cr, cuf1, cub1, cuu1, cud1, home, el, clear_all, civis, cnorm, sgr0, smacs, rmacs, bold, smul, rev,
    blink, op, ind, ri, smir, rmir, ich1;
// Strings with parameters, kept as terminfo gives them.
const char* cup;
const char* csr;
const char* cuf;
const char* cub;
const char* cuu;
const char* cud;
const char* hpa;  // column address
const char* indn;
const char* rin;
const char* dl;
const char* il;
const char* ich;
const char* setaf;
const char* setab;
int no_colour_video;  // ncv: attributes the terminal cannot show with colours
int auto_margins, wrap_glitch;
int newline_keeps_column;  // LF moves straight down (no ONLCR)
int sgr0_ends_alternate;


// Moves by a count, made with tiparm once for each count they are used
// with (tiparm costs more than the rest of a move).
constexpr int COUNTS_CACHED = 256;
constexpr int COUNTED_BYTES = 15;
// Kept small and zero until used: each table's used part costs memory.
struct Counted {
  char text[COUNTED_BYTES];
  uint8_t made;  // 0 until made, then the length plus one
};
struct CountedMove {
  const char* format;
  Counted made[COUNTS_CACHED];
};
CountedMove forward_moves, back_moves, up_moves, down_moves, column_moves;
int counted_used;  // some move was made for another terminal
// The colours by number, made the same way.
CountedMove foregrounds, backgrounds;
// Scrolls by a count of rows (indn, rin), made the same way.
CountedMove scrolls_up, scrolls_down;

// Cursor addresses, kept for the cells they were made for: a frame
// addresses the same few cells again and again (a page's first row, the
// percentage).
constexpr int ADDRESSES_CACHED = 64;
struct CachedAddress {
  int row = -1, column = -1;  // none yet
  Capability text;
};
CachedAddress addresses[ADDRESSES_CACHED];

char buffer[BUFFER_BYTES];
int used;
int write_failed;

// What the terminal is known to have.
int rows_on = 0, columns_on = 0;
int cursor_row = UNKNOWN, cursor_column = UNKNOWN;
int region_top = UNKNOWN, region_bottom = UNKNOWN;
int rendition_known;
TerminalStyle rendition;
int alternate_on = UNKNOWN;
int cursor_shown = UNKNOWN;

void take(Capability* capability, const char* name) {
  capability->length = 0;
  capability->text[0] = 0;
  const char* text = tigetstr(name);
  if (text == nullptr || text == (const char*)-1) return;
  capability->length = terminal_without_padding(text, capability->text, CAPABILITY_BYTES);
}

const char* take_parametrised(const char* name) {
  const char* text = tigetstr(name);
  return text == nullptr || text == (const char*)-1 ? nullptr : text;
}

// Fills a capability with a parametrised string for the parameters.
void instantiate(Capability* out, const char* format, int first, int second = 0) {
  out->length = 0;
  out->text[0] = 0;
  if (format == nullptr) return;
  const char* text = tiparm(format, first, second);
  if (text == nullptr) return;
  out->length = terminal_without_padding(text, out->text, CAPABILITY_BYTES);
}

void flush_now() {
  const char* data = buffer;
  size_t length = (size_t)used;
  used = 0;
  if (term_gone) return;
  while (length > 0) {
    ssize_t written = write(term_output_fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      // What reached the terminal is unknown: the next frame repaints.
      write_failed = 1;
      return;
    }
    out_bytes_written += (uint64_t)written;
    data += written;
    length -= (size_t)written;
  }
}

void put(const char* data, int length) {
  if (length <= 0) return;
  if (used + length > BUFFER_BYTES) flush_now();
  if (length > BUFFER_BYTES) length = BUFFER_BYTES;
  std::memcpy(buffer + used, data, (size_t)length);
  used += length;
}

void put(const Capability& capability) { put(capability.text, capability.length); }

bool same_style(const TerminalStyle& a, const TerminalStyle& b) {
  return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
         a.underline == b.underline && a.reverse == b.reverse && a.blink == b.blink;
}

// Returns nonzero when a relative move from one row to another cannot
// meet a margin of the scroll region on its way: moves down stop at the
// bottom margin (and a line feed there scrolls), moves up at the top one.
int vertical_safe(int from_row, int to_row) {
  if (region_top == UNKNOWN) return from_row == to_row;
  if (to_row > from_row) return !(from_row <= region_bottom && to_row > region_bottom);
  if (to_row < from_row) return !(from_row >= region_top && to_row < region_top);
  return 1;
}

// A move is made of up to three pieces (a carriage return, the rows, the
// columns), each a string sent some times over; they are weighed by their
// bytes and only the cheapest move is written out.
struct Piece {
  const char* text;
  int length;
  int times;
};
struct Move {
  Piece pieces[3];
  int count;
  int bytes;
};

// Adds a piece to a move; false when the move grew too long.
bool add_piece(Move* move, const char* text, int length, int times) {
  int bytes = length * times;
  if (move->bytes + bytes > MOVE_BYTES_MAX) return false;
  if (bytes > 0) move->pieces[move->count++] = Piece{text, length, times};
  move->bytes += bytes;
  return true;
}

// Returns the move by count from the cache, made on first use, and its
// length in *length (0 when the terminal has none, or it is too long to
// keep).
const char* counted(CountedMove& moves, int count, int* length) {
  *length = 0;
  if (moves.format == nullptr || count < 0 || count >= COUNTS_CACHED) return "";
  Counted& made = moves.made[count];
  if (made.made == 0) {
    Capability text;
    instantiate(&text, moves.format, count);
    int kept = text.length <= COUNTED_BYTES ? text.length : 0;
    std::memcpy(made.text, text.text, (size_t)kept);
    made.made = (uint8_t)(kept + 1);
    counted_used = 1;
  }
  *length = made.made - 1;
  return made.text;
}

// Returns the string by count whatever its length: as kept, or made on the
// spot where it is too long to keep or its count beyond those kept; empty
// when the terminal has none. For strings that must go out (a colour, a
// scroll), where a move could take another way.
Capability counted_whole(CountedMove& moves, int count) {
  Capability text;
  int length;
  const char* kept = counted(moves, count, &length);
  if (length > 0) {
    std::memcpy(text.text, kept, (size_t)length);
    text.length = length;
  } else if (moves.format != nullptr) {
    instantiate(&text, moves.format, count);
  }
  return text;
}

// Adds the cheaper of a parametrised move and a repeated single step over
// count cells or rows; false when the terminal has neither.
bool add_steps(Move* move, CountedMove& moves, const Capability& step, int count) {
  if (count == 0) return true;
  int counted_length;
  const char* counted_text = counted(moves, count, &counted_length);
  int repeated = step.length * count;
  bool repeatable = step.length > 0 && count <= REPEAT_MAX && repeated <= MOVE_BYTES_MAX;
  if (repeatable && (counted_length == 0 || repeated < counted_length))
    return add_piece(move, step.text, step.length, count);
  return counted_length > 0 && add_piece(move, counted_text, counted_length, 1);
}

const Capability no_capability{};

// Builds a relative move from (row, from_column) to (to_row, to_column)
// after an optional carriage return; false when none can be made.
bool relative_move(int from_row, int from_column, int to_row, int to_column, bool return_first, Move* move) {
  *move = Move{};
  if (return_first) {
    if (cr.length == 0 || !add_piece(move, cr.text, cr.length, 1)) return false;
    from_column = 0;
  }
  if (to_row > from_row) {
    // Line feeds keep the column only without ONLCR; cursor_down may be one.
    bool feed = cud1.length == 1 && cud1.text[0] == '\n';
    if (feed && !newline_keeps_column && !(return_first || to_column == 0)) return false;
    if (!add_steps(move, down_moves, cud1, to_row - from_row)) return false;
    if (feed && !newline_keeps_column) from_column = 0;
  } else if (to_row < from_row) {
    // An up move that is a reverse index would scroll at the top margin.
    const Capability* up = &cuu1;
    if (ri.length > 0 && cuu1.length == ri.length && std::memcmp(cuu1.text, ri.text, (size_t)ri.length) == 0)
      up = &no_capability;
    if (!add_steps(move, up_moves, *up, from_row - to_row)) return false;
  }
  if (to_column > from_column) return add_steps(move, forward_moves, cuf1, to_column - from_column);
  if (to_column < from_column) {
    Move steps{};
    bool stepped = add_steps(&steps, back_moves, cub1, from_column - to_column);
    // A column address may be shorter than stepping back.
    int column_length;
    const char* column = counted(column_moves, to_column, &column_length);
    if (column_length > 0 && (!stepped || column_length < steps.bytes))
      return add_piece(move, column, column_length, 1);
    return stepped && add_piece(move, steps.pieces[0].text, steps.pieces[0].length, steps.pieces[0].times);
  }
  return true;
}

}  // namespace

// Reads the terminal's strings once terminfo has read its description.
void out_start() {
  take(&cr, "cr");
  take(&cuf1, "cuf1");
  take(&cub1, "cub1");
  take(&cuu1, "cuu1");
  take(&cud1, "cud1");
  take(&home, "home");
  take(&el, "el");
  take(&clear_all, "clear");
  take(&civis, "civis");
  take(&cnorm, "cnorm");
  take(&sgr0, "sgr0");
  take(&smacs, "smacs");
  take(&rmacs, "rmacs");
  take(&bold, "bold");
  take(&smul, "smul");
  take(&rev, "rev");
  take(&blink, "blink");
  take(&op, "op");
  take(&ind, "ind");
  take(&ri, "ri");
  take(&smir, "smir");
  take(&rmir, "rmir");
  take(&ich1, "ich1");
  cup = take_parametrised("cup");
  csr = take_parametrised("csr");
  cuf = take_parametrised("cuf");
  cub = take_parametrised("cub");
  cuu = take_parametrised("cuu");
  cud = take_parametrised("cud");
  hpa = take_parametrised("hpa");
  indn = take_parametrised("indn");
  rin = take_parametrised("rin");
  dl = take_parametrised("dl");
  il = take_parametrised("il");
  ich = take_parametrised("ich");
  setaf = take_parametrised("setaf");
  setab = take_parametrised("setab");
  int ncv = tigetnum("ncv");
  no_colour_video = ncv > 0 ? ncv : 0;
  auto_margins = tigetflag("am") > 0;
  wrap_glitch = tigetflag("xenl") > 0;
  termios modes;
  newline_keeps_column = 1;
  if (tcgetattr(term_output_fd, &modes) == 0 && (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR))
    newline_keeps_column = 0;
  sgr0_ends_alternate = rmacs.length > 0 && std::strstr(sgr0.text, rmacs.text) != nullptr;
  for (CountedMove* moves : {&forward_moves, &back_moves, &up_moves, &down_moves, &column_moves, &foregrounds,
                             &backgrounds, &scrolls_up, &scrolls_down})
    if (counted_used) std::memset(moves->made, 0, sizeof moves->made);
  counted_used = 0;
  for (CachedAddress& address : addresses) address.row = address.column = -1;
  scrolls_up.format = indn;
  scrolls_down.format = rin;
  foregrounds.format = setaf;
  backgrounds.format = setab;
  forward_moves.format = cuf;
  back_moves.format = cub;
  up_moves.format = cuu;
  down_moves.format = cud;
  column_moves.format = hpa;
  used = 0;
  out_forget(term_rows, term_columns);
}

// Everything the terminal holds is unknown from here on: the next frame
// sends region, rendition, cursor and cells in full.
void out_forget(int rows, int columns) {
  rows_on = rows;
  columns_on = columns;
  cursor_row = cursor_column = UNKNOWN;
  region_top = region_bottom = UNKNOWN;
  rendition_known = 0;
  alternate_on = UNKNOWN;
  cursor_shown = UNKNOWN;
  write_failed = 0;
}

int out_write_failed() { return write_failed; }

int out_rows() { return rows_on; }

int out_columns() { return columns_on; }

uint64_t out_pending_bytes() { return (uint64_t)used; }

int out_has_erase_line() { return el.length > 0; }

int out_can_hide_cursor() { return civis.length > 0; }

// Sends the whole-screen scroll region when the region may be another.
static void region_full() {
  if (csr == nullptr) {
    region_top = 0;
    region_bottom = rows_on - 1;
    return;
  }
  if (region_top == 0 && region_bottom == rows_on - 1) return;
  Capability text;
  instantiate(&text, csr, 0, rows_on - 1);
  put(text);
  region_top = 0;
  region_bottom = rows_on - 1;
  cursor_row = cursor_column = UNKNOWN;  // the region's change homes it
}

// Moves the cursor to a cell by the shortest sequence the terminal has. A
// relative move this short beats any address, which is then not made.
constexpr int ADDRESS_BYTES_MIN = 6;

void out_move(int row, int column) {
  if (row == cursor_row && column == cursor_column) return;
  Move best{};
  int best_length = -1;
  if (cursor_row != UNKNOWN && cursor_column != UNKNOWN && vertical_safe(cursor_row, row)) {
    Move move;
    for (int return_first = 0; return_first < 2; ++return_first)
      if (relative_move(cursor_row, cursor_column, row, column, return_first != 0, &move) &&
          (best_length < 0 || move.bytes < best_length)) {
        best = move;
        best_length = move.bytes;
      }
  }
  if (best_length < 0 || best_length >= ADDRESS_BYTES_MIN) {
    CachedAddress& cached = addresses[(unsigned)(row * 31 + column) % ADDRESSES_CACHED];
    if (cached.row != row || cached.column != column) {
      instantiate(&cached.text, cup, row, column);
      cached.row = row;
      cached.column = column;
    }
    const Capability& address = cached.text;
    if (address.length > 0 && (best_length < 0 || address.length < best_length)) {
      best = Move{{{address.text, address.length, 1}}, 1, address.length};
      best_length = address.length;
    }
  }
  if (row == 0 && column == 0 && home.length > 0 && (best_length < 0 || home.length < best_length)) {
    best = Move{{{home.text, home.length, 1}}, 1, home.length};
    best_length = home.length;
  }
  for (int i = 0; i < best.count; ++i)
    for (int time = 0; time < best.pieces[i].times; ++time) put(best.pieces[i].text, best.pieces[i].length);
  cursor_row = row;
  cursor_column = column;
}

// Returns where the cursor is, or -1 for either when it is not known.
void out_cursor(int* row, int* column) {
  *row = cursor_row;
  *column = cursor_column;
}

// Sets the rendition: attributes and colours of the style, the line-drawing
// character set on or off.
void out_style(const TerminalStyle& wanted, int alternate) {
  TerminalStyle style = wanted;
  style.blank = 0;
  if (no_colour_video != 0 && (style.foreground >= 0 || style.background >= 0)) {
    if (no_colour_video & NCV_UNDERLINE) style.underline = 0;
    if (no_colour_video & NCV_REVERSE) style.reverse = 0;
    if (no_colour_video & NCV_BLINK) style.blink = 0;
    if (no_colour_video & NCV_BOLD) style.bold = 0;
  }
  if (!rendition_known || !same_style(style, rendition)) {
    bool reset = !rendition_known || (rendition.bold && !style.bold) || (rendition.underline && !style.underline) ||
                 (rendition.reverse && !style.reverse) || (rendition.blink && !style.blink);
    // Back to a default colour: op where the terminal has it, else a reset.
    bool to_default = (rendition.foreground >= 0 && style.foreground < 0) ||
                      (rendition.background >= 0 && style.background < 0);
    if (!reset && to_default && op.length == 0) reset = true;
    if (reset) {
      put(sgr0);
      rendition = TerminalStyle{-1, -1, 0, 0, 0, 0, 0};
      if (sgr0_ends_alternate) alternate_on = 0;
    } else if (to_default) {
      put(op);
      rendition.foreground = rendition.background = -1;
    }
    if (style.bold && !rendition.bold) put(bold);
    if (style.underline && !rendition.underline) put(smul);
    if (style.reverse && !rendition.reverse) put(rev);
    if (style.blink && !rendition.blink) put(blink);
    if (style.foreground >= 0 && style.foreground != rendition.foreground)
      put(counted_whole(foregrounds, style.foreground));
    if (style.background >= 0 && style.background != rendition.background)
      put(counted_whole(backgrounds, style.background));
    rendition = style;
    rendition_known = 1;
  }
  if (alternate != alternate_on) {
    put(alternate ? smacs : rmacs);
    alternate_on = alternate;
  }
}

// Returns nonzero when the terminal's rendition is the style's (and the
// character set the one asked for), so that text in it needs no sequence.
int out_style_is(const TerminalStyle& style, int alternate) {
  if (!rendition_known || alternate != alternate_on) return 0;
  TerminalStyle plain = style;
  plain.blank = 0;
  return same_style(plain, rendition);
}

// Writes the glyphs of cells at the cursor, which moves on by their cells.
// The cursor is lost at the right edge (the wrap may be pending).
void out_text(const char* bytes, int length, int cells) {
  put(bytes, length);
  if (cursor_column == UNKNOWN) return;
  cursor_column += cells;
  if (cursor_column >= columns_on) cursor_row = cursor_column = UNKNOWN;
}

// Writes one glyph into the screen's bottom-right cell on a terminal that
// wraps at once there (am without xenl), which would scroll the screen:
// the glyph goes into the cell before, and the glyph of the cell before is
// inserted ahead of it. Returns zero when the terminal cannot insert.
int out_last_cell(int row, const TerminalStyle& style, int alternate, const char* glyph, int length,
                  const TerminalStyle& before_style, int before_alternate, const char* before, int before_length) {
  Capability insert = ich1;
  if (insert.length == 0) instantiate(&insert, ich, 1);
  if (insert.length == 0 && (smir.length == 0 || rmir.length == 0)) return 0;
  out_move(row, columns_on - 2);
  out_style(style, alternate);
  put(glyph, length);
  cursor_column = columns_on - 1;
  out_move(row, columns_on - 2);
  out_style(before_style, before_alternate);
  if (insert.length > 0) {
    put(insert);
    put(before, before_length);
  } else {
    put(smir);
    put(before, before_length);
    put(rmir);
  }
  cursor_row = cursor_column = UNKNOWN;
  return 1;
}

// Whether a write of the last column of the last row needs out_last_cell.
int out_last_cell_is_special() { return auto_margins && !wrap_glitch; }

// Erases from the cursor to the end of its row in the current rendition.
void out_erase_line() { put(el); }

// Clears the whole screen in the current rendition; the region becomes the
// whole screen first, so that nothing outside it is left.
void out_clear() {
  region_full();
  put(clear_all);
  cursor_row = cursor_column = 0;
}

// Moves the rows top..bottom up (count > 0) or down by count rows, the rows
// that come in erased in the current rendition. Keeps the scroll region
// set afterwards where it used one, so the next scroll of the same rows
// costs no region. Returns zero when the terminal has no way to.
int out_scroll(int top, int bottom, int count) {
  int rows = count > 0 ? count : -count;
  if (rows == 0 || top < 0 || bottom >= rows_on || top > bottom) return 0;
  if (csr != nullptr && (count > 0 ? (ind.length > 0 || indn != nullptr) : (ri.length > 0 || rin != nullptr))) {
    if (region_top != top || region_bottom != bottom) {
      Capability text;
      instantiate(&text, csr, top, bottom);
      put(text);
      region_top = top;
      region_bottom = bottom;
      cursor_row = cursor_column = UNKNOWN;
    }
    // From the row's start, so that the column stays known whatever a line
    // feed does; where it keeps the column, from wherever the cursor is.
    int edge = count > 0 ? bottom : top;
    if (!(cursor_row == edge && cursor_column != UNKNOWN && newline_keeps_column)) out_move(edge, 0);
    const Capability& step = count > 0 ? ind : ri;
    const char* many = count > 0 ? indn : rin;
    Capability text;
    if (rows > 1 && many != nullptr) text = counted_whole(count > 0 ? scrolls_up : scrolls_down, rows);
    if (text.length > 0 && (step.length == 0 || text.length < rows * step.length)) {
      put(text);
    } else {
      for (int i = 0; i < rows; ++i) put(step);
    }
    return 1;
  }
  // Without a region: delete lines at one end and insert as many at the
  // other, which the rows below take no part in.
  if (dl == nullptr || il == nullptr) return 0;
  Capability delete_text, insert_text;
  instantiate(&delete_text, dl, rows);
  instantiate(&insert_text, il, rows);
  if (delete_text.length == 0 || insert_text.length == 0) return 0;
  if (count > 0) {
    out_move(top, 0);
    put(delete_text);
    if (bottom < rows_on - 1) {
      out_move(bottom - rows + 1, 0);
      put(insert_text);
    }
  } else {
    if (bottom < rows_on - 1) {
      out_move(bottom - rows + 1, 0);
      put(delete_text);
    }
    out_move(top, 0);
    put(insert_text);
  }
  return 1;
}

// Shows or hides the cursor; a terminal that cannot hide it keeps it.
void out_show_cursor(int shown) {
  if (shown == cursor_shown) return;
  if (shown) {
    put(cnorm);
  } else if (civis.length > 0) {
    put(civis);
  }
  cursor_shown = shown;
}

// Leaves the cursor inside a scroll region that is not the whole screen.
// A stop from outside (SIGSTOP) gives the program no time to reset the
// region, and the shell's lines must still come out where they can be read
// and scroll, not over and over on the row below the region.
void out_rest_in_region() {
  if (region_top == UNKNOWN || (region_top == 0 && region_bottom == rows_on - 1)) return;
  if (cursor_row != UNKNOWN && cursor_row >= region_top && cursor_row <= region_bottom) return;
  out_move(region_bottom, cursor_column == UNKNOWN ? 0 : cursor_column);
}

// Sends the frame built so far in one write.
void out_flush() { flush_now(); }

// Leaves the terminal as the shell expects to find it before the program
// gives the terminal back: the whole screen as the region, the normal
// rendition and character set, the cursor shown. The cursor's place is
// forgotten.
void out_leave() {
  // The terminal's size now, which a resize not yet taken may have changed.
  winsize size;
  int rows = rows_on;
  if (ioctl(term_output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
  if (csr != nullptr && (region_top != 0 || region_bottom != rows - 1)) {
    Capability text;
    instantiate(&text, csr, 0, rows - 1);
    put(text);
  }
  put(sgr0);
  if (!sgr0_ends_alternate && alternate_on != 0) put(rmacs);
  put(cnorm);
  flush_now();
  out_forget(rows_on, columns_on);
}

// Appends the string that gives the whole screen back as the scroll
// region, for the reset that a fatal signal writes. Returns its length.
int out_region_reset(char* out, int capacity) {
  // Read here, since the reset is made before the layer starts.
  const char* region = take_parametrised("csr");
  if (region == nullptr || capacity <= 0) return 0;
  const char* text = tiparm(region, 0, term_rows - 1);
  if (text == nullptr) return 0;
  return terminal_without_padding(text, out, capacity);
}
