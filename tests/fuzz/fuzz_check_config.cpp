// Any bytes as a configuration file through dawndusk-check: every finding
// names a line of the file, in order, in one line of text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "collection_check.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_make_machine();
  // The checker looks for the sets' directories and lists the folders on
  // their way: an empty folder of its own as every drive keeps that cheap
  // and the same from run to run.
  static std::string home = "/tmp/dawndusk-fuzz-" + std::to_string(getpid()) + "-check";
  mkdir(home.c_str(), 0700);
  std::atexit([] { rmdir(home.c_str()); });
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    char variable[] = "DAWNDUSK_DRIVE_X";
    variable[sizeof variable - 2] = drive;
    setenv(variable, home.c_str(), 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The lines as the checker counts them: a piece of a long line is no
  // line of its own, so count newlines and a last line without one. A
  // Ctrl-Z ends the file.
  int lines = 0;
  bool open_line = false;
  for (size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] == '\r') continue;
    if (data[i] == '\n') {
      ++lines;
      open_line = false;
    } else {
      open_line = true;
    }
  }
  lines += open_line;
  std::vector<ConfigFinding> findings = check_configuration_lines(fuzz_file(data, size), nullptr);
  int last = 0;
  for (const ConfigFinding& finding : findings) {
    if (finding.line < 1 || finding.line > lines || finding.line < last) __builtin_trap();
    if (finding.text.empty() || finding.text.find('\n') != std::string::npos) __builtin_trap();
    last = finding.line;
  }
  return 0;
}
