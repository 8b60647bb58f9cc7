// dawndusk-check's own parts: the checks of the configuration's lines and
// the set directories' places.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "tool_common.h"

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

// Splits a set's directory into the host folder that holds its group
// directories and the name they start with. Returns false when it does not
// fit a path.
bool split_set_directory(const char* directory, std::string& parent, std::string& stem);
