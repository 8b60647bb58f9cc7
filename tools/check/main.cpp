// dawndusk-check [BASE_DIR] [--config FILE] [--cp437] [--all]: reports what
// is wrong with a collection of topic files. Exit status 0 when clean, 1
// when something was found, 2 when it could not check.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "collection_check.h"
#include "config/config.h"
#include "platform/platform.h"

namespace {

constexpr char PROGRAM_NAME[] = "dawndusk";

void usage(FILE* out) {
  std::fputs(
      "usage: dawndusk-check [BASE_DIR] [--config FILE] [--cp437] [--all]\n"
      "Checks a DAWNDUSK collection: the topic sets under BASE_DIR (default: the\n"
      "configuration's BIBLEDIR, else C:\\BIBLE\\) and the sets of the configuration's\n"
      "TOPICS lines, and the configuration's own lines. Without --config it reads\n"
      "the configuration that the program beside it reads.\n"
      "  --config FILE  check this configuration instead\n"
      "  --cp437        the files are code page 437 on purpose: bytes of 0x80 and\n"
      "                 above that are no UTF-8 are not reported\n"
      "  --all          name each missing reading on a line of its own\n"
      "Exit status: 0 clean, 1 findings, 2 usage or an unreadable configuration.\n"
      "See dawndusk-check(1).\n",
      out);
}

// Writes the configuration path of the program that lies beside this tool.
bool beside_program_configuration(std::string& path) {
  char self[HOST_PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = 0;
  std::string program = self;
  program = program.substr(0, program.find_last_of('/') + 1) + PROGRAM_NAME;
  char config[HOST_PATH_MAX];
  if (configuration_path(program.c_str(), config, (int)sizeof config) != 0) return false;
  path = config;
  return access(config, R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  CheckOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      options.config_path = argv[++i];
    } else if (std::strcmp(argv[i], "--cp437") == 0) {
      options.cp437 = true;
    } else if (std::strcmp(argv[i], "--all") == 0) {
      options.all_missing = true;
    } else if (argv[i][0] == '-' || options.base_dir) {
      std::fprintf(stderr, "dawndusk-check: %s: unknown argument\n", argv[i]);
      usage(stderr);
      return 2;
    } else {
      options.base_dir = argv[i];
    }
  }
  if (options.config_path) {
    // The configuration reader takes the program's path and puts "cfg" in
    // place of its extension, so only a name ending in .cfg is read as given.
    size_t length = std::strlen(options.config_path);
    if (length < 4 || std::strcmp(options.config_path + length - 4, ".cfg") != 0) {
      std::fprintf(stderr, "dawndusk-check: %s: a configuration file's name ends in .cfg\n", options.config_path);
      return 2;
    }
  }
  std::string beside;
  if (!options.config_path && beside_program_configuration(beside)) options.config_path = beside.c_str();
  int problems = check_collection(options, stdout);
  if (problems < 0) {
    std::fprintf(stderr, "dawndusk-check: %s: cannot be read\n", options.config_path);
    return 2;
  }
  return problems == 0 ? 0 : 1;
}
