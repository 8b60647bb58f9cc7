// The terminal output layer against terminfo's descriptions of real
// terminals: the bytes it sends for moves, scrolls and leaving, captured
// from a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminal.h"
#include "platform/terminal_logic.h"

namespace {

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;
const TerminalStyle NORMAL{-1, -1, 0, 0, 0, 0, 0};

int pipe_ends[2] = {-1, -1};

// Reads the description of a terminal type (for /dev/null, frames to a
// pipe) and starts the output layer on it.
void use_terminal(const char* type) {
  static int null_out = open("/dev/null", O_WRONLY);
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  ASSERT_TRUE(term_description_read(type, null_out)) << type;
  term_rows = ROWS;
  term_columns = COLUMNS;
  if (pipe_ends[0] < 0) {
    ASSERT_EQ(pipe(pipe_ends), 0);
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  }
  term_output_fd = pipe_ends[1];
  out_start();
  out_forget(ROWS, COLUMNS);
}

// Returns what the layer sent since the last call.
std::string sent() {
  out_flush();
  std::string text;
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) text.append(chunk, (size_t)got);
  return text;
}

TEST(OutputLayer, MovesTakeTheShortestSequenceTheTerminalHas) {
  use_terminal("xterm-256color");
  out_style(NORMAL, 0);
  sent();
  // Until the scroll region is known no move goes up or down by steps.
  out_move(3, 5);
  EXPECT_EQ(sent(), "\033[4;6H");
  out_move(4, 5);
  EXPECT_EQ(sent(), "\033[5;6H");
  out_clear();  // the whole screen as the region, the cursor at home
  EXPECT_EQ(sent(), "\033[1;25r\033[H\033[2J");
  struct Case {
    int row, column;
    const char* bytes;
  } cases[] = {
      {3, 5, "\033[4;6H"},  // from home
      {4, 0, "\r\n"},       // the next row's start
      {4, 3, "\033[3C"},    // forward on the row
      {2, 3, "\033[2A"},    // straight up
      {2, 2, "\b"},         // one back
      {2, 2, ""},           // already there
      {20, 2, "\033[18B"},  // far down: one counted move, no line feeds
      {0, 79, "\033[1;80H"},  // an address beats a counted move up and one across
  };
  for (const Case& c : cases) {
    out_move(c.row, c.column);
    EXPECT_EQ(sent(), c.bytes) << c.row << "," << c.column;
  }
}

TEST(OutputLayer, TheScrollRegionStaysSetAndNoMoveCrossesItsMargin) {
  use_terminal("xterm-256color");
  out_style(NORMAL, 0);
  sent();
  ASSERT_TRUE(out_scroll(0, ROWS - 2, 1));
  EXPECT_EQ(sent(), "\033[1;24r\033[24;1H\n");
  // The same rows again: the region is kept, the cursor stands on them.
  ASSERT_TRUE(out_scroll(0, ROWS - 2, 1));
  EXPECT_EQ(sent(), "\n");
  // Down onto the status row below the region: a line feed would scroll.
  out_move(ROWS - 1, 0);
  EXPECT_EQ(sent(), "\033[25;1H");
  // Up from below it is safe.
  out_move(ROWS - 2, 0);
  EXPECT_EQ(sent(), "\033[A");
  // A page: many rows at once where the terminal has it.
  ASSERT_TRUE(out_scroll(0, ROWS - 2, ROWS - 2));
  EXPECT_EQ(sent(), "\033[23S");
  // Leaving gives the whole screen back as the region, with the normal
  // rendition and a cursor shown.
  out_leave();
  EXPECT_EQ(sent(), "\033[1;25r\033(B\033[m\033[?12l\033[?25h");
  // After leaving nothing is known: the next scroll sets its region again.
  out_style(NORMAL, 0);
  ASSERT_TRUE(out_scroll(0, ROWS - 2, 1));
  EXPECT_EQ(sent().rfind("\033(B\033[m\033[1;24r", 0), 0u);
}

TEST(OutputLayer, TerminalsWithoutSomeStringsGetWhatTheyHave) {
  // vt100: no many-row scroll, strings with padding, which goes.
  use_terminal("vt100");
  out_style(NORMAL, 0);
  sent();
  ASSERT_TRUE(out_scroll(0, ROWS - 2, 3));
  EXPECT_EQ(sent(), "\033[1;24r\033[24;1H\n\n\n");
  ASSERT_TRUE(out_scroll(0, ROWS - 2, -1));
  std::string reverse = sent();
  EXPECT_EQ(reverse, "\033[H\033M");
  // ansi: no region at all; lines deleted at the top and inserted above
  // the status row, which stays where it is.
  use_terminal("ansi");
  out_style(NORMAL, 0);
  sent();
  ASSERT_TRUE(out_scroll(0, ROWS - 2, 2));
  EXPECT_EQ(sent(), "\033[H\033[2M\033[23;1H\033[2L");
  EXPECT_EQ(out_can_hide_cursor(), 0);
}

TEST(OutputLayer, TheRenditionChangesOnlyWhatChanges) {
  use_terminal("xterm-256color");
  TerminalStyle text{7, 4, 0, 0, 0, 0, 0};
  TerminalStyle bright = text;
  bright.foreground = 11;
  TerminalStyle bold = text;
  bold.bold = 1;
  struct Case {
    const TerminalStyle* style;
    const char* bytes;
  } cases[] = {
      {&text, "\033(B\033[m\033[37m\033[44m"},  // unknown: reset first
      {&text, ""},
      {&bright, "\033[93m"},
      {&bold, "\033[1m\033[37m"},
      {&text, "\033(B\033[m\033[37m\033[44m"},  // bold off takes a reset
      {&NORMAL, "\033[39;49m"},
  };
  for (const Case& c : cases) {
    out_style(*c.style, 0);
    EXPECT_EQ(sent(), c.bytes);
  }
}


// A colour whose string is longer than the layer keeps is made on the spot,
// never left out (a terminal description of our own, compiled with tic).
TEST(OutputLayer, AColourOfALongStringStillGoesOut) {
  char directory[] = "/tmp/dawndusk-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string source = std::string(directory) + "/long.src";
  FILE* file = std::fopen(source.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("dd-long-colours|colours of long strings,\n"
             "\tsetaf=\\E[0;0;0;0;0;0;3%p1%dm, setab=\\E[0;0;0;0;0;0;4%p1%dm, use=xterm-256color,\n",
             file);
  std::fclose(file);
  const std::string compile = "tic -o " + std::string(directory) + " " + source + " 2>/dev/null";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  setenv("TERMINFO", directory, 1);
  use_terminal("dd-long-colours");
  unsetenv("TERMINFO");
  out_style(TerminalStyle{7, 4, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(sent(), "\033(B\033[m\033[0;0;0;0;0;0;37m\033[0;0;0;0;0;0;44m");
  std::system(("rm -rf " + std::string(directory)).c_str());
  use_terminal("xterm-256color");  // the other cases' terminal
}

}  // namespace
