// The program's entry: the command line's commands run without touching
// the screen; otherwise the platform takes the terminal and the reader runs.
#include "core/core.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  reset_rooms();
  int code = run_command_line(argc, argv);
  if (code >= 0) return code;
  int status = platform_start(argc, argv);
  if (status != 0) return status;
  code = start_up(command_config_file());
  platform_stop();
  // Below the closing screen, which the terminal keeps.
  if (nothing_could_be_shown) report_nothing_shown(command_config_file());
  return code;
}
