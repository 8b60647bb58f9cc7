// dawndusk-make SOURCE... -o DIR: builds a topic set from plain-text
// sources; dawndusk-make --export DIR: writes a topic set back as a source.
// Exit status 0 when done, 1 after errors (nothing is written), 2 on a
// usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "tool_common.h"
#include "make.h"
#include "topic/topic.h"

namespace {

constexpr int WIDTH_MIN = 20;
constexpr int WIDTH_MAX = 78;  // the page shows 79 cells from its second column, the blank included

const char USAGE[] =
    "usage: dawndusk-make SOURCE... [-o DIR] [--set NAME] [--width N] [--no-titles]\n"
    "                     [--missing index|none] [--strict] [--dry-run]\n"
    "                     [--warnings all|summary]\n"
    "       dawndusk-make --export [DIR] [--set NAME] [--width N] [-o FILE]\n"
    "Builds a DAWNDUSK topic set from UTF-8 sources under DIR (DIR/TOPICS27/T27650,\n"
    "...), or writes a topic set back as one source (to standard output, or FILE).\n"
    "  -o DIR             the collection's directory (default: the BIBLEDIR of the\n"
    "                     configuration that the program beside this tool reads)\n"
    "  --set NAME         the topic set (default TOPICS, the one with the readings)\n"
    "  --width N          characters of a wrapped line after its leading blank\n"
    "                     (default 77)\n"
    "  --no-titles        no title line at the top of each topic\n"
    "  --missing index    days without a reading lead to topic 0 (the default)\n"
    "  --missing none     days without a reading are left out\n"
    "  --strict           warnings are errors; a character that cannot be shown\n"
    "                     fails the build\n"
    "  --dry-run          list what would be written, write nothing\n"
    "  --warnings all     tell each changed character and each word that gained a ?\n"
    "                     (default: one summary for each kind and script)\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "  --                 what follows is a SOURCE, even when it begins with -\n"
    "An option's value may also be given as --set=NAME.\n"
    "Exit status: 0 done, 1 errors (nothing written), 2 usage. See dawndusk-make(1).\n";

// A usage error: one line, and where the whole usage is.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "dawndusk-make: %s (see dawndusk-make --help)\n", text.c_str());
  return 2;
}

bool valid_set_name(const std::string& name) {
  if (name.empty() || name.size() > (size_t)SET_NAME_MAX) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  MakeOptions options;
  std::vector<std::string> sources;
  std::string output, export_dir;
  bool exporting = false, strict = false, operands = false, all_warnings = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --name=value gives the value in the same argument.
    const char* attached = nullptr;
    if (!operands && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      attached = argv[i] + arg.find('=') + 1;
      arg.resize(arg.find('='));
    } else if (!operands && arg.size() > 2 && arg.rfind("-o", 0) == 0) {
      attached = argv[i] + 2;  // -oDIR
      arg = "-o";
    }
    auto value = [&](std::string& into) {
      if (attached != nullptr) into = attached;
      else if (i + 1 < argc) into = argv[++i];
      else return false;
      attached = nullptr;
      return true;
    };
    std::string text;
    if (operands || arg == "-" || arg.empty() || arg[0] != '-') {
      sources.push_back(arg);
      continue;
    }
    if (arg == "--") {
      operands = true;
      continue;
    }
    if (arg == "--export") {
      // The directory is optional: the configuration's base directory.
      if (attached != nullptr) export_dir = attached;
      else if (i + 1 < argc && argv[i + 1][0] != '-') export_dir = argv[++i];
      exporting = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (arg == "-o") {
      if (!value(output)) return usage_error("-o needs a directory");
    } else if (arg == "--set") {
      if (!value(options.set)) return usage_error("--set needs a name");
    } else if (arg == "--width") {
      if (!value(text)) return usage_error("--width needs a number");
      char* end;
      long width = std::strtol(text.c_str(), &end, 10);
      if (*end || width < WIDTH_MIN || width > WIDTH_MAX)
        return usage_error("--width takes " + std::to_string(WIDTH_MIN) + " to " + std::to_string(WIDTH_MAX));
      options.width = (int)width;
    } else if (arg == "--no-titles") {
      options.titles = false;
    } else if (arg == "--missing") {
      if (!value(text) || (text != "index" && text != "none")) return usage_error("--missing takes index or none");
      options.missing_index = text == "index";
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--warnings") {
      if (!value(text) || (text != "all" && text != "summary")) return usage_error("--warnings takes all or summary");
      all_warnings = text == "all";
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--version" || arg == "-V") {
      std::fputs("dawndusk-make " DAWNDUSK_VERSION "\n", stdout);
      return 0;
    } else {
      return usage_error(arg + ": unknown option");
    }
    if (attached != nullptr) return usage_error(arg + " takes no value");
  }
  if (!valid_set_name(options.set))
    return usage_error("--set " + options.set + ": a set name is 1 to 6 upper-case letters or digits");
  Diagnostics diag;
  diag.strict = strict;
  diag.all_warnings = all_warnings;
  if (exporting && !sources.empty()) return usage_error("--export takes no sources");
  if (!exporting && sources.empty()) return usage_error("no sources given");
  std::string& directory = exporting ? export_dir : output;
  if (directory.empty()) {
    std::string why;
    if (!configured_base_dir(directory, why)) {
      std::fprintf(stderr, "dawndusk-make: %s; give the directory%s\n", why.c_str(), exporting ? "" : " with -o DIR");
      return 2;
    }
  }

  if (exporting) {
    FILE* out = stdout;
    if (!output.empty() && !(out = std::fopen(output.c_str(), "w"))) {
      std::fprintf(stderr, "dawndusk-make: %s: cannot be written\n", output.c_str());
      return 1;
    }
    int result = export_collection(export_dir, options.set, options.width, out, diag);
    if (out != stdout) std::fclose(out);
    return result;
  }

  // The build's messages come in the order of the sources and their lines.
  diag.hold = true;
  std::vector<SourceTopic> topics;
  std::vector<std::string> texts(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    diag.files.push_back(sources[i]);
    if (!read_whole_file(sources[i], texts[i])) {
      diag_error(diag, sources[i], 0, "cannot be read");
      continue;
    }
    parse_source(sources[i], texts[i], topics, diag);
  }
  auto built = build_topics(topics, options, diag);
  diag_flush(diag);
  diag.hold = false;
  if (diag.errors > 0 || (strict && diag.warnings > 0)) {
    std::fprintf(stderr, "dawndusk-make: %d error%s%s, nothing written\n", diag.errors, diag.errors == 1 ? "" : "s",
                 strict && diag.warnings ? (" and " + std::to_string(diag.warnings) + " warnings (--strict)").c_str()
                                         : "");
    return 1;
  }
  if (write_collection(built, output, options, stdout, diag) != 0) return 1;
  if (options.dry_run) return 0;

  // What the program will make of it, by the checker's own reading.
  CheckOptions check;
  check.base_dir = output.c_str();
  check.only_set = options.set.c_str();
  check.widths_told = true;
  int findings = check_collection(check, stdout);
  return findings > 0 && strict ? 1 : 0;
}
