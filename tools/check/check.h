// dawndusk-check as the tools call it: finds what keeps a collection of
// topic files from reading well in DAWNDUSK.
#pragma once
#include <cstdio>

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
  // Lines wider than the page are not reported (dawndusk-make told them at
  // their sources).
  bool widths_told = false;
};

// What check_collection returns when its findings could not be written.
constexpr int CHECK_OUTPUT_FAILED = -2;

// Checks the collection. Writes one line per finding to out (a few of each
// kind per file, then their count), then a summary line. Returns the
// number of findings, -1 when the configuration file cannot be read, or
// CHECK_OUTPUT_FAILED when out could not be written.
int check_collection(const CheckOptions& options, FILE* out);

