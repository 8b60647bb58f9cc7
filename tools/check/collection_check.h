// dawndusk-check: finds what keeps a collection of topic files from reading
// well in DAWNDUSK.
#pragma once
#include <cstdio>

// Checks the collection. base_dir (may be null) replaces the configuration's
// BIBLEDIR as the home of sets named without a path; config_path (may be
// null) is a configuration file whose TOPICS lines add further sets. Writes
// one line per problem to out, then a summary line. Returns the number of
// problems found, or -1 when the configuration file cannot be read.
int check_collection(const char* base_dir, const char* config_path, FILE* out);
