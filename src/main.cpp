// The program's entry: hands the terminal to the platform and runs the
// reader.
#include "core/core.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  int status = platform_start(argc, argv);
  if (status != 0) return status;
  int code = start_up(platform_program_path());
  platform_stop();
  return code;
}
