// dawndusk-make SOURCE... -o DIR: builds a topic set from plain-text
// sources; dawndusk-make --export DIR: writes a topic set back as a source.
// Exit status 0 when done, 1 after errors (nothing is written), 2 on a
// usage error.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "check.h"
#include "tool_common.h"
#include "make.h"
#include "platform/visible_text.h"
#include "topic/topic.h"

namespace {

constexpr int WIDTH_MIN = 20;
constexpr int WIDTH_MAX = 78;  // the page shows 79 cells from its second column, the blank included

const char USAGE[] =
    "usage: dawndusk-make SOURCE... -o DIR [--set NAME] [--width N] [--no-titles]\n"
    "                     [--missing index|none] [--strict] [--dry-run]\n"
    "                     [--warnings all|summary] [--cp437 [--transliterate SCHEME]]\n"
    "       dawndusk-make --export [DIR] [--set NAME] [--width N] [--cp437] [-o FILE]\n"
    "Builds a DAWNDUSK topic set from UTF-8 sources under DIR (DIR/TOPICS27/T27650,\n"
    "...), or writes a topic set back as one source (to standard output, or FILE).\n"
    "The pages keep every character in UTF-8, and paragraphs wrap by the cells\n"
    "they take where Unicode's line-breaking rules allow (Chinese between\n"
    "characters, Thai between words).\n"
    "  -o DIR             the collection's directory (always given: the tool\n"
    "                     writes nowhere else); with --export, the file to write\n"
    "  --export [DIR]     the collection to write back (default: the BIBLEDIR of\n"
    "                     the configuration that the program beside this tool reads)\n"
    "  --set NAME         the topic set (default TOPICS, the one with the readings)\n"
    "  --width N          cells of a wrapped line after its leading blank\n"
    "                     (default 77)\n"
    "  --no-titles        no title line at the top of each topic\n"
    "  --missing index    days without a reading lead to topic 0 (the default)\n"
    "  --missing none     days without a reading are left out\n"
    "  --strict           warnings are errors; a character that cannot be shown\n"
    "                     fails the build\n"
    "  --dry-run          list what would be written, write nothing\n"
    "  --warnings all     tell each changed character and each word that gained a ?\n"
    "                     (default: one summary for each kind and script)\n"
    "  --cp437            pages of code page 437: other letters transliterated,\n"
    "                     typography plain, paragraphs wrapped at blanks; with\n"
    "                     --export, the source is for a build with --cp437\n"
    "  --transliterate SCHEME\n"
    "                     with --cp437, ICU's transform (default \"Any-Latin;\n"
    "                     Latin-ASCII\", for every script; \"Russian-Latin/BGN\" and\n"
    "                     \"Bulgarian-Latin/BGN\" for those languages); \"list\"\n"
    "                     lists them\n"
    "  -h, --help         print this help and exit\n"
    "  -V, --version      print the version and exit\n"
    "  --                 what follows is a SOURCE, even when it begins with -\n"
    "An option's value may also be given as --set=NAME.\n"
    "Exit status: 0 done, 1 errors (nothing written), 2 usage. See dawndusk-make(1).\n";

constexpr char EXPORT_RANDOM[] = "XXXXXX";  // what mkstemp fills in

// The run's lock on its collection: a build's from its writing to the end
// of its checks, an export's (shared) while it reads; kept here so that
// the out-of-memory road lets it go too.
CollectionLock build_lock;

// A usage error: one line, and where the whole usage is.
int usage_error(const std::string& text) {
  message_printf(stderr, "dawndusk-make: %s (see dawndusk-make --help)\n", text.c_str());
  return 2;
}

// Out of memory ends the run with a message and exit status 1, never an
// abort; nothing is renamed into place after it.
[[noreturn]] void out_of_memory() {
  static const char message[] = "dawndusk-make: out of memory; nothing more is written\n";
  // No lock file stays beside the collection.
  release_collection_lock(build_lock);
  std::fflush(stdout);
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  _exit(1);
}

// Flushes standard output. Returns code, or 1 after a message when what
// was written did not all arrive.
int finish_output(int code) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    message_printf(stderr, "dawndusk-make: writing to standard output failed\n");
    return 1;
  }
  return code;
}

// The name ends up as part of a path under the collection's directory, so slashes and dots are
// refused along with lower-case letters. An empty name fails before the loop, which would
// otherwise accept it.
bool valid_set_name(const std::string& name) {
  if (name.empty() || name.size() > (size_t)SET_NAME_MAX) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

// Takes away what exports killed before their end left beside file: a
// temporary file that no running export holds locked.
void clear_export_leftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> found;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() == prefix.size() + sizeof EXPORT_RANDOM - 1 && name.compare(0, prefix.size(), prefix) == 0)
      found.push_back(folder + "/" + name);
  }
  closedir(dir);
  for (const std::string& path : found) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
    close(fd);
  }
}

// Exports into file: a new file beside it, renamed over it only when the
// whole source is written and synced, so that a failed export leaves file
// as it was. What is no plain file (a device, a pipe) is written as it is.
int export_to_file(const std::string& directory, const std::string& file, const MakeOptions& options,
                   Diagnostics& diag) {
  auto cannot = [&](int error) {
    message_printf(stderr, "dawndusk-make: %s: cannot be written: %s\n", file.c_str(), std::strerror(error));
    return 1;
  };
  std::string target = file;
  struct stat info;
  bool existed = stat(file.c_str(), &info) == 0;
  if (existed && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) {
      message_printf(stderr, "dawndusk-make: %s: is a directory; give a file to write the source to\n", file.c_str());
      return 1;
    }
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out) return cannot(errno);
    int result = export_collection(directory, options.set, options.width, out, diag, file, options.cp437);
    if (std::fclose(out) != 0 && result == 0) return cannot(errno);
    return result;
  }
  // A link stands for its target, which is what gets replaced.
  if (existed) {
    char* real = realpath(file.c_str(), nullptr);
    if (real) target = real;
    std::free(real);
  }
  size_t slash = target.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string prefix = "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + SIDE_TAG;
  clear_export_leftovers(folder, prefix);
  std::string fresh = folder + "/" + prefix + EXPORT_RANDOM;
  int fd = mkstemp(fresh.data());
  if (fd < 0) return cannot(errno);
  flock(fd, LOCK_EX);  // held to its end: no other export takes it for a leftover
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, existed ? info.st_mode & 07777 : 0666 & ~mask);
  FILE* out = fdopen(fd, "w");
  if (!out) {
    int error = errno;
    close(fd);
    unlink(fresh.c_str());
    return cannot(error);
  }
  int result = export_collection(directory, options.set, options.width, out, diag, file, options.cp437);
  int error = 0;
  if (std::fclose(out) != 0) error = errno;
  if (result == 0 && error == 0 && std::rename(fresh.c_str(), target.c_str()) != 0) error = errno;
  if (result != 0 || error != 0) {
    unlink(fresh.c_str());
    return result != 0 ? result : cannot(error);
  }
  return 0;
}

// The usage error of a build without -o: it names the collection that
// the configuration names, the place it could write to.
int no_output() {
  std::string configured, why;
  if (configured_base_dir(configured, why))
    return usage_error("give the directory to write with -o DIR; the configured collection is " + configured +
                       " (-o " + configured + " writes there); nothing is written");
  return usage_error("give the directory to write with -o DIR (no collection is configured: " + why +
                     "); nothing is written");
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  MakeOptions options;
  std::vector<std::string> sources;
  std::string output, export_dir, scheme;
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
      return finish_output(0);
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
    } else if (arg == "--cp437") {
      options.cp437 = true;
    } else if (arg == "--transliterate") {
      if (!value(scheme)) return usage_error("--transliterate needs a scheme");
      if (scheme == "list") {
        list_schemes(stdout);
        return 0;
      }
      if (!scheme_known(scheme)) return usage_error("--transliterate " + scheme + ": ICU has no such transform (--transliterate list lists them)");
      options.scheme = scheme;
    } else if (arg == "--warnings") {
      if (!value(text) || (text != "all" && text != "summary")) return usage_error("--warnings takes all or summary");
      all_warnings = text == "all";
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--version" || arg == "-V") {
      std::fputs("dawndusk-make " DAWNDUSK_VERSION "\n", stdout);
      return finish_output(0);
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
  if (!scheme.empty() && (!options.cp437 || exporting))
    return usage_error("--transliterate goes with --cp437: without it every character is kept as written");
  if (!exporting && sources.empty()) return usage_error("no sources given");
  // A build writes only where it is told to: the configured collection
  // may be the one a checkout or an installation brings.
  if (!exporting && output.empty()) return no_output();
  if (exporting && export_dir.empty()) {
    std::string why;
    if (!configured_base_dir(export_dir, why)) {
      message_printf(stderr, "dawndusk-make: %s; give the directory\n", why.c_str());
      return 2;
    }
  }

  if (exporting) {
    // A build's exchange does not come in the middle of the reading.
    share_collection_lock(export_dir, build_lock, diag);
    int result = !output.empty() ? export_to_file(export_dir, output, options, diag)
                                 : export_collection(export_dir, options.set, options.width, stdout, diag,
                                                     "standard output", options.cp437);
    release_collection_lock(build_lock);
    return result;
  }

  // Every source is read before anything is written: one that cannot be
  // read (a directory, a device) is an error, never an empty source. The
  // build's messages come in the order of the sources and their lines.
  diag.hold = true;
  std::vector<SourceTopic> topics;
  std::vector<std::string> texts(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    diag.files.push_back(sources[i]);
    std::string why;
    if (!read_whole_file(sources[i], texts[i], &why)) {
      diag_error(diag, sources[i], 0, why);
      continue;
    }
    parse_source(sources[i], texts[i], topics, diag);  // the topics' bodies stay in texts[i]
  }
  auto built = build_topics(std::move(topics), options, diag);
  std::vector<SourceTopic>().swap(topics);  // the built topics are all that is written
  std::vector<std::string>().swap(texts);
  diag_flush(diag);
  diag.hold = false;
  if (diag.errors > 0 || (strict && diag.warnings > 0)) {
    message_printf(stderr, "dawndusk-make: %d error%s%s, nothing written\n", diag.errors, diag.errors == 1 ? "" : "s",
                 strict && diag.warnings ? (" and " + std::to_string(diag.warnings) + " warnings (--strict)").c_str()
                                         : "");
    return 1;
  }
  if (write_collection(built, output, options, stdout, diag, build_lock) != 0) return finish_output(1);
  if (options.dry_run) return finish_output(0);
  // The checker reads what was written; the memory of the build goes back
  // to the system first, so that the check does not add to its peak.
  built.clear();
  malloc_trim(0);

  // What the program will make of it, by the checker's own reading.
  CheckOptions check;
  check.base_dir = output.c_str();
  check.only_set = options.set.c_str();
  check.widths_told = true;
  int findings = check_collection(check, stdout);
  release_collection_lock(build_lock);
  if (findings == CHECK_OUTPUT_FAILED) return finish_output(1);
  return finish_output(findings > 0 && strict ? 1 : 0);
}
