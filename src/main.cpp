// The program's entry: answers --help and --version without touching the
// screen, else hands the terminal to the platform and runs the reader.
#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "core/core.h"
#include "platform/platform.h"

namespace {

constexpr char VERSION_TEXT[] = "dawndusk 0.41\n";

constexpr char HELP_TEXT[] =
    "Usage: dawndusk [--help | --version]\n"
    "\n"
    "A full-screen reader of numbered topics: it opens on the reading of the\n"
    "current day (the Evening reading from 14:00 on) and follows the topic\n"
    "numbers the readings refer to. Other arguments are ignored.\n"
    "\n"
    "Keys:\n"
    "  Up, Down            scroll by one line\n"
    "  PgUp, PgDn          scroll by one page\n"
    "  Home, End           the first or the last page\n"
    "  Right, Left         the next or the previous topic\n"
    "  Enter               point at a topic number on the screen\n"
    "  Esc                 the menu: Date, topic set, Topic#, M&E, Point,\n"
    "                      Index, History, Quit\n"
    "  Ctrl-L              repaint the screen\n"
    "  Ctrl-Z              suspend to the shell\n"
    "  Ctrl-C              leave the program\n"
    "Mouse: moving it scrolls or moves the selection, the left button is\n"
    "Enter and the right button Esc.\n"
    "\n"
    "Environment:\n"
    "  DAWNDUSK_DRIVE_X    host directory for the DOS drive X: (C, D, ...);\n"
    "                      unset means /\n"
    "  NO_COLOR            when set and not empty, show the screen without\n"
    "                      colours, as on a monochrome display\n"
    "  DAWNDUSK_MOUSE      0 leaves the mouse off\n"
    "  ESCDELAY            milliseconds after which a lone Esc counts as\n"
    "                      the Esc key (default 25)\n"
    "\n"
    "Configuration: the file beside the program with its name and the\n"
    "extension .cfg (the program's path with its extension replaced, or\n"
    ".cfg appended when it has none):\n"
    "  %s\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--version") == 0) {
      fputs(VERSION_TEXT, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--help") == 0) {
      static char config[HOST_PATH_MAX];
      if (configuration_path(platform_program_path(), config, (int)sizeof config) != 0) config[0] = 0;
      printf(HELP_TEXT, config);
      return 0;
    }
  }
  int status = platform_start(argc, argv);
  if (status != 0) return status;
  int code = start_up(platform_program_path());
  platform_stop();
  return code;
}
