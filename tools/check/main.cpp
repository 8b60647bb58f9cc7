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
#include "platform/visible_text.h"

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
      "  -h, --help     print this help and exit\n"
      "  -V, --version  print the version and exit\n"
      "  --             what follows is BASE_DIR, even when it begins with -\n"
      "Exit status: 0 clean, 1 findings, 2 usage or an unreadable configuration.\n"
      "See dawndusk-check(1).\n",
      out);
}

// A usage error: one line, and where the whole usage is.
// Flushes standard output. Returns code, or 2 after a message when what
// was written did not all arrive: the check's report is lost.
int finish_output(int code) {
  // Buffered output may fail only at the flush, for example on a full disk; ferror adds failures
  // of earlier writes, which a flush with nothing left to write would not report.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    message_printf(stderr, "dawndusk-check: writing to standard output failed\n");
    return 2;
  }
  return code;
}

// Hands back the exit status instead of exiting, so main can return it directly.
int usage_error(const std::string& text) {
  message_printf(stderr, "dawndusk-check: %s (see dawndusk-check --help)\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CheckOptions options;
  bool operands = false;  // after "--"
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], name = arg;
    const char* value = nullptr;  // of --name=value
    // Splits at the first '=', so --config=a=b gives the name --config and the value a=b. After --
    // an argument is left whole.
    if (!operands && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      name = arg.substr(0, arg.find('='));
      value = argv[i] + name.size() + 1;
    }
    // An empty argument counts as BASE_DIR too: arg[0] is then the terminating zero, not '-'.
    if (operands || arg == "-" || arg[0] != '-') {
      if (options.base_dir) return usage_error(arg + ": a second BASE_DIR (the first is " + options.base_dir + ")");
      // Keeps the pointer into argv, which lasts until main ends; arg is gone after this round of
      // the loop.
      options.base_dir = argv[i];
    } else if (arg == "--") {
      operands = true;
    } else if (name == "--config") {
      // The next argument is taken whatever it looks like, so --config --all names a file called
      // --all.
      if (value == nullptr && i + 1 == argc) return usage_error("--config needs a file");
      options.config_path = value ? value : argv[++i];
    } else if (value != nullptr && (name == "--help" || name == "--version" || name == "--cp437" || name == "--all")) {
      // The tests below compare the whole argument, so without this branch --all=1 would be
      // reported as an unknown option.
      return usage_error(name + " takes no value");
    } else if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return finish_output(0);
    } else if (arg == "--version" || arg == "-V") {
      std::fputs("dawndusk-check " DAWNDUSK_VERSION "\n", stdout);
      return finish_output(0);
    } else if (arg == "--cp437") {
      options.cp437 = true;
    } else if (arg == "--all") {
      options.all_missing = true;
    } else {
      return usage_error(arg + ": unknown option");
    }
  }
  // Declared outside the block because options.config_path may point into it until the end of
  // main.
  char located[HOST_PATH_MAX];
  if (!options.config_path) {
    std::string program = program_beside_tool();
    ConfigSource source = config_locate(program.c_str(), located, (int)sizeof located);
    if (source == CONFIG_REFUSED || source == CONFIG_UNREADABLE) {
      char reason[CONFIG_REFUSAL_SIZE];
      config_refusal_text(source, located, reason, (int)sizeof reason);
      message_printf(stderr, "dawndusk-check: %s\n", reason);
      return 2;
    }
    // When no configuration is found, config_path stays null and the check still runs.
    if (source != CONFIG_NONE) options.config_path = located;
  }
  int problems = check_collection(options, stdout);
  // Gives 2 even if the stream shows no error by now; testing this before the sign keeps it apart
  // from an unreadable configuration.
  if (problems == CHECK_OUTPUT_FAILED) return finish_output(2);
  if (problems < 0) {
    char reason[CONFIG_REFUSAL_SIZE];
    config_refusal_text(CONFIG_UNREADABLE, options.config_path, reason, (int)sizeof reason);
    message_printf(stderr, "dawndusk-check: %s\n", reason);
    return 2;
  }
  // The count itself is not returned: an exit status keeps only its low 8 bits, so 256 findings
  // would read as 0, clean.
  return problems == 0 ? 0 : 1;
}
