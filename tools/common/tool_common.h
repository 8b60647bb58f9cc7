// What dawndusk-check and dawndusk-make share beside the program's own
// code: the machine they run the reader on, the paths of topic files, the
// readings' names in UTF-8, and the configuration the program beside them
// reads.
#pragma once
#include <cstdint>
#include <string>

#include "types.h"

// The largest file the tools read (a source, a topic file, a list of
// files): a larger one is refused before it is read.
constexpr long long TOOL_FILE_MAX = 64LL << 20;

// A reading's name as the collection shows it: "16 January, Morning".
std::string reading_name(int month, int day, int evening);

// Appends a code point to text in UTF-8, by the platform's encoder.
void append_utf8(std::string& text, uint32_t code_point);

// Writes the path of the topic file that holds the topic, under a set's
// directory of any length (the directory, its group digits, "\" and the
// file). Returns false, path empty, when it cannot be built.
bool topic_file_of(const std::string& directory, TopicNumber topic, std::string& path);

// Reads the topic from the topic file that holds it under the set's
// directory, as the program's reader loads it into topic_text. Returns the
// reader's result (TOPIC_LOADED), or -1 when the file's path cannot be
// built or named on the host.
int read_topic_of(const std::string& directory, TopicNumber topic);

// Writes the host path of a DOS directory and whether it names a directory
// that exists: for messages that name the host path that was tried.
bool host_directory(const std::string& dos_path, std::string& host);

// The path of the program that lies beside the running tool: its
// configuration is the one the tools read when none is given.
std::string program_beside_tool();

// Finds the configuration that the program beside the tool reads (the
// program's own lookup) and the host directory that its BIBLEDIR names.
// Returns false, with why set, when that directory does not exist.
bool configured_base_dir(std::string& host, std::string& why);
