// dawndusk-check [BASE_DIR] [--config FILE]: reports what is wrong with a
// collection of topic files. Exit status 0 when clean, 1 when problems were
// found, 2 when it could not check.
#include <cstdio>
#include <cstring>

#include "collection_check.h"

namespace {

void usage(FILE* out) {
  std::fputs(
      "usage: dawndusk-check [BASE_DIR] [--config FILE]\n"
      "Checks a DAWNDUSK collection: the topic sets under BASE_DIR (default: the\n"
      "configuration's BIBLEDIR, else C:\\BIBLE\\) and the sets of the configuration\n"
      "file's TOPICS lines. Reports missing readings, topics the reader never\n"
      "reaches, broken redirections, over-long lines and topics, unbalanced\n"
      "highlight markup and control bytes, one line each.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = nullptr;
  const char* config = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (argv[i][0] == '-' || base) {
      usage(stderr);
      return 2;
    } else {
      base = argv[i];
    }
  }
  if (config) {
    size_t length = std::strlen(config);
    if (length < 4 || std::strcmp(config + length - 4, ".cfg") != 0) {
      std::fprintf(stderr, "dawndusk-check: %s: a configuration file's name ends in .cfg\n", config);
      return 2;
    }
  }
  int problems = check_collection(base, config, stdout);
  if (problems < 0) {
    std::fprintf(stderr, "dawndusk-check: %s: cannot be read\n", config);
    return 2;
  }
  return problems == 0 ? 0 : 1;
}
