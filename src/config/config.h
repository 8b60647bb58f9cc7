// The configuration file beside the program, read once at start-up.
#pragma once
#include <cstdint>
#include "topic/topic.h"

constexpr int CONFIG_LINE_SIZE = 80;
// bible_dir followed by a set name must fit a set's directory.
constexpr int BIBLE_DIR_SIZE = SET_DIRECTORY_SIZE - SET_NAME_MAX;

extern uint16_t hotkeys_on;
extern char bible_dir[BIBLE_DIR_SIZE];
extern const char default_bible_dir[];

// Reads the configuration file that belongs to program_path; a missing
// file changes nothing.
void read_configuration(const char* program_path);
// Returns the position after the word at text and the blanks after it.
char* skip_word(char* text);
// Writes the configuration file's path for program_path into out. Returns
// 0, or -1 when it does not fit.
int configuration_path(const char* program_path, char* out, int capacity);
