// dawndusk-check: finds what keeps a collection of topic files from reading
// well in DAWNDUSK.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The largest file the tools read (a source, a topic file, a marker): a
// larger one is refused before it is read.
constexpr long long TOOL_FILE_MAX = 64LL << 20;

struct CheckOptions {
  // Replaces the configuration's BIBLEDIR as the home of sets named without
  // a path; null keeps it.
  const char* base_dir = nullptr;
  // A configuration file whose lines are checked and whose TOPICS lines add
  // sets; null for none.
  const char* config_path = nullptr;
  // Checks only this set, as base_dir/NAME, and nothing of a configuration
  // (what dawndusk-make has just written); null checks every set.
  const char* only_set = nullptr;
  // Bytes of 0x80 and above that are no UTF-8 are meant as code page 437.
  bool cp437 = false;
  // One line per missing reading instead of ranges.
  bool all_missing = false;
};

// What check_collection returns when its findings could not be written.
constexpr int CHECK_OUTPUT_FAILED = -2;

// Checks the collection. Writes one line per finding to out (a few of each
// kind per file, then their count), then a summary line. Returns the
// number of findings, -1 when the configuration file cannot be read, or
// CHECK_OUTPUT_FAILED when out could not be written.
int check_collection(const CheckOptions& options, FILE* out);

// One finding about a line of the configuration file.
struct ConfigFinding {
  int line;
  std::string text;
};

// Checks each line of the configuration file at path (a host path) as the
// program reads it: keys that match nothing, tabs, colours, the number of
// sets, long lines, and directories that do not exist. base_dir, when not
// null, stands in for BIBLEDIR as dawndusk-check's BASE_DIR does.
std::vector<ConfigFinding> check_configuration_lines(const char* path, const char* base_dir);

// Writes the host path of a DOS directory and whether it names a directory
// that exists: for messages that name the host path that was tried.
bool host_directory(const std::string& dos_path, std::string& host);

// A reading's name as the collection shows it: "16 January, Morning".
std::string reading_name(int month, int day, int evening);

// Appends a code point to text in UTF-8, by the platform's encoder.
void append_utf8(std::string& text, uint32_t code_point);

// Splits a set's directory into the host folder that holds its group
// directories and the name they start with. Returns false when it does not
// fit a path.
bool split_set_directory(const char* directory, std::string& parent, std::string& stem);

// The path of the program that lies beside the running tool: its
// configuration is the one the tools read when none is given.
std::string program_beside_tool();

// Finds the configuration that the program beside the tool reads (the
// program's own lookup) and the host directory that its BIBLEDIR names.
// Returns false, with why set, when that directory does not exist.
bool configured_base_dir(std::string& host, std::string& why);
