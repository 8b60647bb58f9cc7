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

void usage(FILE* out) {
  std::fputs(
      "usage: dawndusk-check [BASE_DIR] [--config FILE] [--cp437] [--all]\n"
      "Checks a DAWNDUSK collection: the topic sets under BASE_DIR (default: the\n"
      "configuration's BIBLEDIR, else C:\\BIBLE\\) and the sets of the configuration's\n"
      "TOPICS lines, and the configuration's own lines. Without --config it reads\n"
      "the configuration that the program beside it reads ($DAWNDUSK_CONFIG, the\n"
      "user's file, the system's, or the file beside the program).\n"
      "  --config FILE  check this configuration instead\n"
      "  --cp437        the files are code page 437 on purpose: bytes of 0x80 and\n"
      "                 above that are no UTF-8 are not reported\n"
      "  --all          name each missing reading on a line of its own\n"
      "Exit status: 0 clean, 1 findings, 2 usage or an unreadable configuration.\n"
      "See dawndusk-check(1).\n",
      out);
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
  char located[HOST_PATH_MAX];
  if (!options.config_path) {
    std::string program = program_beside_tool();
    ConfigSource source = config_locate(program.c_str(), located, (int)sizeof located);
    if (source == CONFIG_REFUSED || source == CONFIG_UNREADABLE) {
      char reason[CONFIG_REFUSAL_SIZE];
      config_refusal_text(source, located, reason, (int)sizeof reason);
      std::fprintf(stderr, "dawndusk-check: %s\n", reason);
      return 2;
    }
    if (source != CONFIG_NONE) options.config_path = located;
  }
  int problems = check_collection(options, stdout);
  if (problems < 0) {
    char reason[CONFIG_REFUSAL_SIZE];
    config_refusal_text(CONFIG_UNREADABLE, options.config_path, reason, (int)sizeof reason);
    std::fprintf(stderr, "dawndusk-check: %s\n", reason);
    return 2;
  }
  return problems == 0 ? 0 : 1;
}
