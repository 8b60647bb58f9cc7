// Terminal formatting: how PC attributes and code page 437 codes show on a
// terminal. Pure functions, shared by the terminal presenter (through
// curses) and the closing screen (as SGR text), so both look the same.
#include "platform/terminal_logic.h"
#include "text.h"

namespace {

// PC colour numbers in the order of the ANSI ones: PC 1 is blue (ANSI 4),
// PC 4 red (ANSI 1), PC 3 cyan (ANSI 6), PC 6 brown (ANSI 3).
constexpr int16_t ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t ATTR_FOREGROUND = 0x07;
constexpr uint8_t ATTR_BRIGHT = 0x08;
constexpr uint8_t ATTR_BACKGROUND = 0x70;
constexpr uint8_t ATTR_BLINK = 0x80;
constexpr uint8_t ATTR_NORMAL = 0x07;
constexpr int16_t DEFAULT_COLOUR = -1;
constexpr int BRIGHT_COLOURS = 16;
constexpr int MONO_UNDERLINE_FOREGROUND = 1;

// ASCII stand-ins for every code, for terminals without UTF-8.
constexpr char ASCII_GLYPH[257] =
    // 00-1F: the pictures of the control codes
    " oo****.#o#*****><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    // 80-9F: accented letters and currency
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    // A0-BF: letters, punctuation, shades, box drawing
    "aiounNao?--//!<>###|++++++|+++++"
    // C0-DF: box drawing, blocks
    "++++-++++++++=+++++++++++++#####"
    // E0-FF: Greek, mathematics
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";
static_assert(ASCII_GLYPH[0x1F] == 'v' && ASCII_GLYPH[0xC4] == '-' && ASCII_GLYPH[0xFF] == ' ',
              "one stand-in for every code");

// VT100 line-drawing letters for the codes a terminal's alternate
// character set can show; 0 for none. Double lines fall back to single.
char line_glyph_of(uint8_t code) {
  switch (code) {
    case 0xC4: case 0xCD: return 'q';  // horizontal
    case 0xB3: case 0xBA: return 'x';  // vertical
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return 'k';
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';  // shades
    case 0xDB: return '0';                         // full block
    case 0x04: return '`';                         // diamond
    case 0x07: case 0xF9: case 0xFA: return '~';   // bullet
    case 0xF8: return 'f';                         // degree
    case 0xF1: return 'g';                         // plus-minus
    case 0xF3: return 'y';                         // less or equal
    case 0xF2: return 'z';                         // greater or equal
    case 0xE3: return '{';                         // pi
    case 0x9C: return '}';                         // pound
    case 0x10: case 0x1A: return '+';              // arrow right
    case 0x11: case 0x1B: return ',';              // arrow left
    case 0x18: case 0x1E: return '-';              // arrow up
    case 0x19: case 0x1F: return '.';              // arrow down
    default: return 0;
  }
}

// Appends a decimal SGR parameter preceded by ';' (or nothing before the
// first).
void append_parameter(char* buffer, int* length, int value) {
  buffer[(*length)++] = ';';
  *length += text_decimal(buffer + *length, (uint32_t)value);
}

// Returns nonzero when a code point may go to a terminal as a glyph: no C0
// or C1 control, no DEL, no surrogate.
int printable_code_point(uint32_t code_point) {
  if (code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0)) return 0;
  if (code_point >= 0xD800 && code_point < 0xE000) return 0;
  return 1;
}

int same_style(const TerminalStyle& a, const TerminalStyle& b) {
  return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
         a.underline == b.underline && a.reverse == b.reverse && a.blink == b.blink && a.blank == b.blank;
}

}  // namespace

// Returns the terminal style of an attribute in the video mode.
TerminalStyle terminal_style(uint8_t attribute, int16_t video_mode, int colours) {
  TerminalStyle style{DEFAULT_COLOUR, DEFAULT_COLOUR, 0, 0, 0, 0, 0};
  int foreground = attribute & ATTR_FOREGROUND;
  int background = (attribute & ATTR_BACKGROUND) >> 4;
  int bright = (attribute & ATTR_BRIGHT) != 0;
  style.blink = (attribute & ATTR_BLINK) != 0;
  if (video_mode == VIDEO_MODE_MONO) {
    // The monochrome adapter knows normal, bright, underline, reverse and
    // nothing; every other colour reads as normal.
    if (background == 7 && foreground == 0) {
      style.reverse = 1;
      style.bold = (uint8_t)bright;
    } else if (foreground == 0 && background == 0 && !bright) {
      style.blank = 1;
    } else if (foreground == 0 && background == 0) {
      // 08h: shown as normal text so dim separators stay visible.
    } else {
      style.bold = (uint8_t)bright;
      style.underline = foreground == MONO_UNDERLINE_FOREGROUND;
    }
    return style;
  }
  if ((attribute & (ATTR_FOREGROUND | ATTR_BRIGHT | ATTR_BACKGROUND)) == ATTR_NORMAL) return style;
  style.foreground = ANSI_OF_PC[foreground];
  style.background = ANSI_OF_PC[background];
  if (bright) {
    if (colours >= BRIGHT_COLOURS)
      style.foreground = (int16_t)(style.foreground + 8);
    else
      style.bold = 1;
  }
  return style;
}

// Returns the attribute of the cell under a shown mouse pointer.
uint8_t terminal_pointer_attribute(uint8_t attribute) {
  return (uint8_t)((attribute & (ATTR_BRIGHT | ATTR_BLINK)) | (attribute & ATTR_FOREGROUND) << 4 |
                   (attribute & ATTR_BACKGROUND) >> 4);
}

// Returns the ASCII stand-in of a code.
char terminal_ascii_glyph(uint8_t code) { return ASCII_GLYPH[code]; }

// Writes the glyph of a code as the screen shows it, in UTF-8 or as its
// ASCII stand-in. Returns its length (1 to 3); out holds 4 bytes.
int cp437_glyph_text(uint8_t code, int utf8, char* out) {
  if (utf8 && printable_code_point(cp437_unicode[code])) return utf8_encode(cp437_unicode[code], out);
  out[0] = terminal_ascii_glyph(code);
  return 1;
}

// Returns the line-drawing letter of a code, or 0.
char terminal_line_glyph(uint8_t code) { return line_glyph_of(code); }

// Writes the SGR sequence that selects the style from normal.
int terminal_sgr(const TerminalStyle& style, char* out, int capacity) {
  char sequence[40];
  int length = 0;
  sequence[length++] = '\033';
  sequence[length++] = '[';
  sequence[length++] = '0';
  if (style.bold) append_parameter(sequence, &length, 1);
  if (style.underline) append_parameter(sequence, &length, 4);
  if (style.blink) append_parameter(sequence, &length, 5);
  if (style.reverse) append_parameter(sequence, &length, 7);
  if (style.foreground >= 8)
    append_parameter(sequence, &length, 90 + style.foreground - 8);
  else if (style.foreground >= 0)
    append_parameter(sequence, &length, 30 + style.foreground);
  if (style.background >= 0) append_parameter(sequence, &length, 40 + (style.background & 7));
  sequence[length++] = 'm';
  if (capacity <= 0) return 0;
  out[0] = 0;
  if (length == 4) return 0;  // "\033[0m": the normal style needs nothing
  int written = 0;
  if (!text_append_whole(out, capacity, &written, sequence, length)) return 0;
  return written;
}

// Formats one row of cells for the terminal's ordinary screen.
int terminal_format_row(const uint8_t* cells, int16_t columns, int16_t video_mode, int colours, int utf8,
                        char* out, int capacity) {
  static constexpr char RESET[] = "\033[0m";
  constexpr int RESET_LENGTH = 4;
  if (capacity <= 0) return 0;
  out[0] = 0;
  // Trailing blanks in the normal attribute are the terminal's own blank.
  int used = columns;
  while (used > 0) {
    uint8_t code = cells[(used - 1) * 2];
    uint8_t attribute = cells[(used - 1) * 2 + 1];
    if ((code != ' ' && code != 0) || attribute != ATTR_NORMAL) break;
    --used;
  }
  const TerminalStyle normal = terminal_style(ATTR_NORMAL, video_mode, colours);
  TerminalStyle current = normal;
  int length = 0;
  for (int column = 0; column < used; ++column) {
    char cell[TERMINAL_CELL_BYTES_MAX];
    int cell_length = 0;
    TerminalStyle style = terminal_style(cells[column * 2 + 1], video_mode, colours);
    if (!same_style(style, current)) {
      if (same_style(style, normal)) {
        for (int i = 0; i < RESET_LENGTH; ++i) cell[cell_length++] = RESET[i];
      } else {
        cell_length = terminal_sgr(style, cell, TERMINAL_CELL_BYTES_MAX - 4);
      }
    }
    uint8_t code = cells[column * 2];
    uint32_t code_point = (uint32_t)(unsigned char)terminal_ascii_glyph(code);
    if (style.blank)
      code_point = ' ';
    else if (utf8 && printable_code_point(cp437_unicode[code]))
      code_point = cp437_unicode[code];
    cell_length += utf8_encode(code_point, cell + cell_length);
    // Room must stay for the closing reset.
    if (length + cell_length + RESET_LENGTH >= capacity) break;
    text_append_whole(out, capacity, &length, cell, cell_length);
    current = style;
  }
  text_append_whole(out, capacity, &length, RESET, RESET_LENGTH);
  return length;
}

// Padding is "$<", a number of milliseconds with at most one decimal
// place, then '*' and '/' in either order, each at most once, then '>'.
int terminal_without_padding(const char* text, char* out, int capacity) {
  if (capacity <= 0) return 0;
  int length = 0;
  for (int at = 0; text[at] != '\0';) {
    if (text[at] == '$' && text[at + 1] == '<') {
      int end = at + 2;
      bool digits = false;
      while (text[end] >= '0' && text[end] <= '9') ++end, digits = true;
      if (text[end] == '.' && text[end + 1] >= '0' && text[end + 1] <= '9') end += 2;
      bool star = false, slash = false;
      for (;; ++end) {
        if (text[end] == '*' && !star) star = true;
        else if (text[end] == '/' && !slash) slash = true;
        else break;
      }
      if (digits && text[end] == '>') {
        at = end + 1;
        continue;
      }
    }
    if (length + 1 >= capacity) {
      out[0] = '\0';
      return 0;
    }
    out[length++] = text[at++];
  }
  out[length] = '\0';
  return length;
}
