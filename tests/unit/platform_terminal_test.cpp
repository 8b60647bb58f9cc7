// Terminal formatting: PC attributes as terminal styles and SGR text, the
// glyph stand-ins, and the rows of the closing screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/terminal_logic.h"

namespace {

struct StyleCase {
  uint8_t attribute;
  int colours;
  int16_t foreground, background;
  uint8_t bold, blink;
};

TEST(TerminalStyle, PcColoursBecomeAnsiColours) {
  const StyleCase cases[] = {
      {0x17, 16, 7, 4, 0, 0},   // light grey on blue: PC 1 is ANSI 4
      {0x1E, 16, 11, 4, 0, 0},  // yellow: bright PC 6 (brown) is ANSI 3 + 8
      {0x1E, 8, 3, 4, 1, 0},    // without 16 colours bright is bold
      {0x4F, 16, 15, 1, 0, 0},  // white on red: PC 4 is ANSI 1
      {0x03, 16, 6, 0, 0, 0},   // cyan: PC 3 is ANSI 6
      {0x74, 256, 1, 7, 0, 0},  // red on light grey
      {0x20, 16, 0, 2, 0, 0},   // black on green
      {0x08, 16, 8, 0, 0, 0},   // dark grey
      {0x08, 8, 0, 0, 1, 0},
      {0x07, 16, -1, -1, 0, 0},  // the normal attribute is the terminal's own
      {0x87, 16, -1, -1, 0, 1},
      {0xF1, 16, 4, 7, 0, 1},  // bit 7 blinks, the background keeps 3 bits
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "attribute " << (int)c.attribute << " colours " << std::dec
                                    << c.colours);
    TerminalStyle style = terminal_style(c.attribute, VIDEO_MODE_COLOUR, c.colours);
    EXPECT_EQ(style.foreground, c.foreground);
    EXPECT_EQ(style.background, c.background);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.blink, c.blink);
    EXPECT_EQ(style.underline, 0);
    EXPECT_EQ(style.reverse, 0);
    EXPECT_EQ(style.blank, 0);
  }
}

TEST(TerminalStyle, MonochromeShowsIntensityUnderlineReverseAndNothing) {
  struct MonoCase {
    uint8_t attribute;
    uint8_t bold, underline, reverse, blink, blank;
  };
  const MonoCase cases[] = {
      {0x07, 0, 0, 0, 0, 0}, {0x0F, 1, 0, 0, 0, 0}, {0x01, 0, 1, 0, 0, 0}, {0x09, 1, 1, 0, 0, 0},
      {0x70, 0, 0, 1, 0, 0}, {0x00, 0, 0, 0, 0, 1}, {0x87, 0, 0, 0, 1, 0}, {0x08, 0, 0, 0, 0, 0},
      {0x17, 0, 0, 0, 0, 0}, {0x1E, 1, 0, 0, 0, 0},
  };
  for (const MonoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "attribute " << (int)c.attribute);
    // The terminal's colours do not matter in mode 7.
    TerminalStyle style = terminal_style(c.attribute, VIDEO_MODE_MONO, 256);
    EXPECT_EQ(style.foreground, -1);
    EXPECT_EQ(style.background, -1);
    EXPECT_EQ(style.bold, c.bold);
    EXPECT_EQ(style.underline, c.underline);
    EXPECT_EQ(style.reverse, c.reverse);
    EXPECT_EQ(style.blink, c.blink);
    EXPECT_EQ(style.blank, c.blank);
  }
}

TEST(TerminalStyle, PointerSwapsColoursAndKeepsBrightAndBlink) {
  EXPECT_EQ(terminal_pointer_attribute(0x17), 0x71);
  EXPECT_EQ(terminal_pointer_attribute(0x07), 0x70);
  EXPECT_EQ(terminal_pointer_attribute(0x9E), 0xE9);
  for (int attribute = 0; attribute < 256; ++attribute)
    EXPECT_EQ(terminal_pointer_attribute(terminal_pointer_attribute((uint8_t)attribute)), attribute);
}

TEST(TerminalSgr, SequencesFromNormal) {
  char out[64];
  struct SgrCase {
    uint8_t attribute;
    int16_t mode;
    int colours;
    const char* expected;
  };
  const SgrCase cases[] = {
      {0x07, VIDEO_MODE_COLOUR, 16, ""},
      {0x4F, VIDEO_MODE_COLOUR, 16, "\033[0;97;41m"},
      {0x4F, VIDEO_MODE_COLOUR, 8, "\033[0;1;37;41m"},
      {0x08, VIDEO_MODE_COLOUR, 256, "\033[0;90;40m"},
      {0x03, VIDEO_MODE_COLOUR, 16, "\033[0;36;40m"},
      {0x9E, VIDEO_MODE_COLOUR, 16, "\033[0;5;93;44m"},
      {0x70, VIDEO_MODE_MONO, 0, "\033[0;7m"},
      {0x01, VIDEO_MODE_MONO, 0, "\033[0;4m"},
      {0x0F, VIDEO_MODE_MONO, 0, "\033[0;1m"},
  };
  for (const SgrCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "attribute " << (int)c.attribute);
    int length = terminal_sgr(terminal_style(c.attribute, c.mode, c.colours), out, sizeof out);
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(length, (int)strlen(c.expected));
  }
  // A sequence that does not fit is not cut.
  EXPECT_EQ(terminal_sgr(terminal_style(0x4F, VIDEO_MODE_COLOUR, 16), out, 8), 0);
  EXPECT_STREQ(out, "");
}

// Each length at its edges, written out by hand; the decoder reads each
// back whole.
// Terminfo strings go out among plain text: every delay is left out, and
// what only looks like one stays.
TEST(TerminalPadding, DelaysAreLeftOutAndTheRestKept) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"\033[1m$<2>", "\033[1m"},
      {"\033[H\033[J$<50>", "\033[H\033[J"},
      {"$<5>\033[%i%p1%d;%p2%dH$<5>", "\033[%i%p1%d;%p2%dH"},
      {"\033[m\017$<2>", "\033[m\017"},
      {"a$<2.5*/>b$<10/*>c", "abc"},
      {"$<>", "$<>"},  // no number: not padding
      {"$<2", "$<2"},
      {"$<x>", "$<x>"},
      {"$<2**>", "$<2**>"},
      {"$$<3>", "$"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[64];
    EXPECT_EQ(terminal_without_padding(c.text, out, (int)sizeof out), (int)std::strlen(c.shown));
    EXPECT_STREQ(out, c.shown);
  }
  char small[4];
  EXPECT_EQ(terminal_without_padding("\033[1m$<2>", small, (int)sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST(Utf8, EncodesEachLengthAtItsEdges) {
  const struct {
    uint32_t code_point;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2500, "\xE2\x94\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    char out[4];
    int length = utf8_encode(c.code_point, out);
    EXPECT_EQ(std::string(out, (size_t)length), c.bytes) << std::hex << c.code_point;
    uint32_t back = 0;
    if (length > 1) {
      EXPECT_EQ(utf8_sequence((const unsigned char*)out, length, &back), length);
      EXPECT_EQ(back, c.code_point);
    }
  }
}

TEST(TerminalGlyph, EveryCodeHasAPrintableAsciiStandIn) {
  for (int code = 0; code < 256; ++code) {
    char glyph = terminal_ascii_glyph((uint8_t)code);
    EXPECT_GE(glyph, 0x20) << "code " << code;
    EXPECT_LT(glyph, 0x7F) << "code " << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(glyph, (char)code);
    }
  }
  EXPECT_EQ(terminal_ascii_glyph(0xC4), '-');
  EXPECT_EQ(terminal_ascii_glyph(0xB3), '|');
  EXPECT_EQ(terminal_ascii_glyph(0xDA), '+');
  EXPECT_EQ(terminal_ascii_glyph(0x82), 'e');
  EXPECT_EQ(terminal_ascii_glyph(0x00), ' ');
}

TEST(TerminalGlyph, BoxDrawingHasLineDrawingLetters) {
  const struct {
    uint8_t code;
    char letter;
  } cases[] = {{0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xDA, 'l'}, {0xBF, 'k'}, {0xC0, 'm'},
               {0xD9, 'j'}, {0xC5, 'n'}, {0xB1, 'a'}, {0xDB, '0'}, {'A', 0},    {0x82, 0}};
  for (const auto& c : cases) EXPECT_EQ(terminal_line_glyph(c.code), c.letter) << "code " << (int)c.code;
}

// A row of cells from (character, attribute) pairs, the rest blanks in 07h.
struct Row {
  uint8_t cells[80 * 2];
  Row() {
    for (int i = 0; i < 80; ++i) {
      cells[i * 2] = ' ';
      cells[i * 2 + 1] = 0x07;
    }
  }
  void put(int column, const char* text, uint8_t attribute) {
    for (int i = 0; text[i]; ++i) {
      cells[(column + i) * 2] = (uint8_t)text[i];
      cells[(column + i) * 2 + 1] = attribute;
    }
  }
};

std::string format(const Row& row, int16_t mode, int colours, int utf8, int capacity = 4096) {
  char out[4096];
  int length = terminal_format_row(row.cells, 80, mode, colours, utf8, out, capacity);
  EXPECT_EQ(length, (int)strlen(out));
  EXPECT_LT(length, capacity);
  return out;
}

TEST(TerminalRow, ClosingScreenLinesInTheirColours) {
  Row separator;
  separator.put(2, "\xC4\xC4\xC4", 0x08);
  EXPECT_EQ(format(separator, VIDEO_MODE_COLOUR, 16, 1), "  \033[0;90;40m\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\033[0m");
  EXPECT_EQ(format(separator, VIDEO_MODE_COLOUR, 16, 0), "  \033[0;90;40m---\033[0m");

  Row mixed;
  mixed.put(2, "Did ", 0x07);
  mixed.put(6, "tell", 0x04);
  mixed.put(10, "!", 0x07);
  EXPECT_EQ(format(mixed, VIDEO_MODE_COLOUR, 16, 1), "  Did \033[0;31;40mtell\033[0m!\033[0m");
}

TEST(TerminalRow, TrailingBlanksTrimmedOnlyInTheNormalAttribute) {
  Row empty;
  EXPECT_EQ(format(empty, VIDEO_MODE_COLOUR, 16, 1), "\033[0m");
  Row coloured;
  coloured.put(0, "ab  ", 0x17);
  EXPECT_EQ(format(coloured, VIDEO_MODE_COLOUR, 16, 1), "\033[0;37;44mab  \033[0m");
  Row nul_blanks;
  nul_blanks.put(0, "x", 0x07);
  nul_blanks.cells[2] = 0;  // NUL shows as a blank and is trimmed as one
  EXPECT_EQ(format(nul_blanks, VIDEO_MODE_COLOUR, 16, 1), "x\033[0m");
}

TEST(TerminalRow, MonochromeNothingIsBlank) {
  Row row;
  row.put(0, "ab", 0x00);
  row.put(2, "c", 0x70);
  EXPECT_EQ(format(row, VIDEO_MODE_MONO, 0, 1), "  \033[0;7mc\033[0m");
}

// Removes the SGR sequences the formatter writes, leaving the glyphs.
std::string glyphs_only(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find('m', i);
      if (end == std::string::npos) return out + "<unterminated>";
      i = end;
      continue;
    }
    out += text[i];
  }
  return out;
}

TEST(TerminalRow, NoCodeReachesTheTerminalAsAControl) {
  for (int utf8 = 0; utf8 <= 1; ++utf8) {
    for (int attribute : {0x07, 0x1E, 0xF0}) {
      // All 256 codes, 64 to a row, in each style.
      for (int first = 0; first < 256; first += 64) {
        Row row;
        for (int i = 0; i < 64; ++i) {
          row.cells[i * 2] = (uint8_t)(first + i);
          row.cells[i * 2 + 1] = (uint8_t)attribute;
        }
        std::string text = glyphs_only(format(row, VIDEO_MODE_COLOUR, 16, utf8));
        SCOPED_TRACE(testing::Message() << "utf8 " << utf8 << " attribute " << attribute << " first " << first);
        for (size_t i = 0; i < text.size(); ++i) {
          unsigned char byte = (unsigned char)text[i];
          EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << (int)byte << " at " << i;
          if (!utf8) {
            EXPECT_LT(byte, 0x80) << "at " << i;
          }
          // No C1 control in UTF-8 (U+0080..U+009F is C2 80..C2 9F).
          if (byte == 0xC2 && i + 1 < text.size()) {
            EXPECT_FALSE((unsigned char)text[i + 1] < 0xA0) << "C1 control at " << i;
          }
        }
      }
    }
  }
}

TEST(TerminalRow, CutToCapacityStillEndsInNormal) {
  Row row;
  row.put(0, "abcdefghijklmnopqrstuvwxyz", 0x1E);
  std::string text = format(row, VIDEO_MODE_COLOUR, 16, 1, 24);
  EXPECT_EQ(text, "\033[0;93;44mabcdefghi\033[0m");
  EXPECT_EQ(format(row, VIDEO_MODE_COLOUR, 16, 1, 5), "\033[0m");
}

}  // namespace

namespace {

// The mouse driver over terminal reports, on an 80 x 25 screen.
struct TerminalMouseTest : testing::Test {
  TerminalMouse mouse{};
  uint16_t x = 0, y = 0, buttons = 0;
  void SetUp() override { terminal_mouse_reset(&mouse, 80, 25); }
  void report(int16_t column, int16_t row, uint16_t held) { terminal_mouse_report(&mouse, column, row, held, 80, 25); }
  uint16_t read_buttons() {
    terminal_mouse_state(&mouse, &x, &y, &buttons);
    return buttons;
  }
};

TEST_F(TerminalMouseTest, ResetCentresTheHiddenPointer) {
  EXPECT_EQ(read_buttons(), 0);
  EXPECT_EQ(x, 40 * 8);
  EXPECT_EQ(y, 12 * 8);
  EXPECT_EQ(mouse.shown, 0);
}

TEST_F(TerminalMouseTest, PressAndReleaseTogetherAreBothSeen) {
  report(10, 5, 1);  // press and release in one read of the terminal
  report(10, 5, 0);
  EXPECT_EQ(read_buttons(), 1);
  EXPECT_EQ(x, 10 * 8);
  EXPECT_EQ(y, 5 * 8);
  EXPECT_EQ(read_buttons(), 0);
  EXPECT_EQ(read_buttons(), 0);
  // Held buttons in motion reports are no new change.
  report(11, 5, 2);
  report(12, 5, 2);
  report(13, 5, 2);
  EXPECT_EQ(read_buttons(), 2);
  report(13, 5, 0);
  EXPECT_EQ(read_buttons(), 0);
}

TEST_F(TerminalMouseTest, AFullQueueKeepsTheFinalState) {
  for (int i = 0; i < 3 * TERMINAL_BUTTON_RING; ++i) report(1, 1, (uint16_t)(i % 2 == 0 ? 1 : 0));
  report(1, 1, 2);
  uint16_t last = 0;
  for (int i = 0; i < TERMINAL_BUTTON_RING + 2; ++i) last = read_buttons();
  EXPECT_EQ(last, 2);
}

TEST_F(TerminalMouseTest, MotionCountsMickeysSinceTheLastRead) {
  mouse.motion_always = 1;  // every move counts, as a PC's mouse does
  int16_t mx = 0, my = 0;
  report(10, 10, 0);  // the first report has nothing to measure from
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  report(13, 10, 0);
  report(12, 8, 0);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 2 * 8);
  EXPECT_EQ(my, -2 * 16);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  // A reset keeps where the real pointer was, so no jump is counted.
  terminal_mouse_reset(&mouse, 80, 25);
  report(12, 9, 0);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 16);
}

TEST_F(TerminalMouseTest, APointerPassingByOrDraggedMovesOnlyThePointer) {
  int16_t mx = 0, my = 0;
  report(0, 12, 0);
  for (int16_t column = 1; column < 80; ++column) report(column, 12, 0);
  report(79, 3, 0);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  read_buttons();
  EXPECT_EQ(x, 79 * 8);  // the pointer still follows
  // A drag counts nothing, up to and with its release, also where every
  // move counts: it is a click where the button was let go.
  for (uint8_t always : {0, 1}) {
    SCOPED_TRACE(always);
    mouse.motion_always = always;
    report(79, 3, 0);
    terminal_mouse_motion(&mouse, &mx, &my);
    report(79, 3, 1);
    report(75, 3, 1);
    report(74, 4, 0);
    terminal_mouse_motion(&mouse, &mx, &my);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    read_buttons();
    EXPECT_EQ(buttons, 1);
    read_buttons();
    EXPECT_EQ(x, 74 * 8);
    EXPECT_EQ(buttons, 0);
  }
  mouse.motion_always = 0;
  // While the pointer is shown (pointing) a pass moves it, and still counts
  // no mickeys that could turn into arrows once pointing is left.
  mouse.shown = 1;
  report(76, 4, 0);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, 0);
  read_buttons();
  EXPECT_EQ(x, 76 * 8);
}

TEST_F(TerminalMouseTest, PressesBeforeAReadCountAsPressedTogether) {
  const struct {
    const char* what;
    std::vector<uint16_t> reports;  // buttons after each report
    std::vector<uint16_t> reads;    // what successive reads give
  } cases[] = {
      {"left then right", {1, 3, 2, 0}, {3, 2, 0}},
      {"right then left", {2, 3, 0}, {3, 0}},
      {"two clicks", {1, 0, 2, 0}, {1, 0, 2, 0}},
      {"a release is never skipped", {1, 0, 1}, {1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (uint16_t held : c.reports) report(5, 5, held);
    std::vector<uint16_t> reads;
    for (size_t i = 0; i < c.reads.size(); ++i) reads.push_back(read_buttons());
    EXPECT_EQ(reads, c.reads);
  }
  // A press read before the second one arrives stays a press of its own.
  SetUp();
  report(5, 5, 1);
  EXPECT_EQ(read_buttons(), 1);
  report(5, 5, 3);
  EXPECT_EQ(read_buttons(), 3);
}

TEST_F(TerminalMouseTest, ReportsAndPlacementStayOnTheScreen) {
  report(200, 90, 0);  // a terminal larger than the screen
  read_buttons();
  EXPECT_EQ(x, 79 * 8);
  EXPECT_EQ(y, 24 * 8);
  terminal_mouse_place(&mouse, 3 * 8, 4 * 8, 80, 25);
  read_buttons();
  EXPECT_EQ(x, 3 * 8);
  EXPECT_EQ(y, 4 * 8);
  terminal_mouse_place(&mouse, 65535, 65535, 80, 25);
  read_buttons();
  EXPECT_EQ(x, 79 * 8);
  EXPECT_EQ(y, 24 * 8);
  // The placed position holds until the next real report, which counts
  // its motion from the last real cell, not from the placed one.
  mouse.motion_always = 1;
  int16_t mx = 0, my = 0;
  terminal_mouse_motion(&mouse, &mx, &my);
  report(78, 24, 0);
  terminal_mouse_motion(&mouse, &mx, &my);
  EXPECT_EQ(mx, -8);
  EXPECT_EQ(my, 0);
  read_buttons();
  EXPECT_EQ(x, 78 * 8);
}

}  // namespace
