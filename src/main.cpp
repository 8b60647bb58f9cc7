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
    "Configuration: the first of these files that exists is read:\n"
    "  1. the file named by DAWNDUSK_CONFIG (it must exist);\n"
    "  2. $XDG_CONFIG_HOME/dawndusk/dawndusk.cfg (default ~/.config/dawndusk/);\n"
    "  3. %s;\n"
    "  4. the file beside the program with its name and the extension .cfg:\n"
    "     %s\n"
    "In use: %s\n";

// Prints the one line of a refused DAWNDUSK_CONFIG.
void report_refused_config(const char* value) {
  fprintf(stderr, "dawndusk: %s=%s names no readable file\n", CONFIG_VARIABLE, value);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--version") == 0) {
      fputs(VERSION_TEXT, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--help") == 0) {
      static char beside[HOST_PATH_MAX], in_use[HOST_PATH_MAX + 64];
      if (configuration_path(platform_program_path(), beside, (int)sizeof beside) != 0) beside[0] = 0;
      static char found[HOST_PATH_MAX];
      ConfigSource source = config_locate(platform_program_path(), found, (int)sizeof found);
      if (source == CONFIG_NONE)
        snprintf(in_use, sizeof in_use, "none (every default holds)");
      else if (source == CONFIG_REFUSED)
        snprintf(in_use, sizeof in_use, "none: %s=%s names no readable file", CONFIG_VARIABLE, found);
      else
        snprintf(in_use, sizeof in_use, "%s", found);
      printf(HELP_TEXT, system_config_file, beside, in_use);
      return 0;
    }
  }
  static char config_file[HOST_PATH_MAX];
  if (config_locate(platform_program_path(), config_file, (int)sizeof config_file) == CONFIG_REFUSED) {
    report_refused_config(config_file);
    return 2;
  }
  int status = platform_start(argc, argv);
  if (status != 0) return status;
  int code = start_up(config_file);
  platform_stop();
  return code;
}
