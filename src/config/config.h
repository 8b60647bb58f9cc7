// The configuration file beside the program, read once at start-up.
#pragma once
#include <cstdint>
#include "platform/platform.h"
#include "topic/topic.h"

constexpr int CONFIG_LINE_SIZE = 80;
// The COLOR setting's colours: a foreground of 16, a background of 8 (the
// PC's blink bit is not a colour).
constexpr uint16_t FOREGROUND_MASK = 0x0F;
constexpr uint16_t BACKGROUND_MASK = 0x07;
// bible_dir followed by a set name must fit a set's directory.
constexpr int BIBLE_DIR_SIZE = SET_DIRECTORY_SIZE - SET_NAME_MAX;

extern uint16_t hotkeys_on;
extern char bible_dir[BIBLE_DIR_SIZE];
extern const char default_bible_dir[];

// The settings before the file is read: hotkeys off, the default base
// directory.
void configuration_reset();

// Reads the configuration file at path (found by config_locate); a missing
// file, or a null or empty path, changes nothing.
void read_configuration(const char* path);
// Returns the position after the word at text and the blanks after it.
char* skip_word(char* text);
// Writes the configuration file's path for program_path into out. Returns
// 0, or -1 when it does not fit.
int configuration_path(const char* program_path, char* out, int capacity);

// ---- Which file is read ----------------------------------------------------

// The environment variable that names a configuration file of one's own.
constexpr char CONFIG_VARIABLE[] = "DAWNDUSK_CONFIG";
// The installation's configuration file, fixed when the program is built.
extern const char system_config_file[];

// Where the configuration file in use came from, in the order tried.
enum ConfigSource : uint8_t {
  CONFIG_FROM_ENVIRONMENT,  // the file named by DAWNDUSK_CONFIG
  CONFIG_FROM_USER,         // $XDG_CONFIG_HOME/dawndusk/dawndusk.cfg or ~/.config/...
  CONFIG_FROM_SYSTEM,       // system_config_file
  CONFIG_BESIDE_PROGRAM,    // configuration_path of the program
  CONFIG_NONE,              // none exists: every default holds
  CONFIG_REFUSED,           // DAWNDUSK_CONFIG names no file
  CONFIG_UNREADABLE,        // the first file that exists cannot be read
};
// Room for a refusal's text with its path.
constexpr int CONFIG_REFUSAL_SIZE = HOST_PATH_MAX + 96;

// What the lookup looks at; null or empty members count as not given.
struct ConfigPlaces {
  const char* override_file;    // DAWNDUSK_CONFIG
  const char* xdg_config_home;  // XDG_CONFIG_HOME, used only when absolute
  const char* home;             // HOME
  const char* system_file;
  const char* program_path;
};

// Writes the user's own configuration file's path into out. Returns false
// (out empty) when there is no such place.
bool config_user_file(const ConfigPlaces& places, char* out, int capacity);
// Writes the first file of the places that exists into out and returns
// its source. CONFIG_NONE leaves out empty; CONFIG_REFUSED leaves the
// override; CONFIG_UNREADABLE the file that exists but cannot be read.
ConfigSource config_choose(const ConfigPlaces& places, char* out, int capacity);
// Writes the one-line reason for a refusal (CONFIG_REFUSED or
// CONFIG_UNREADABLE, with the path config_choose left) into out.
void config_refusal_text(ConfigSource source, const char* path, char* out, int capacity);
// The places of this run: the environment, the installation, the program.
ConfigPlaces config_places(const char* program_path);
// The one lookup of the program and its tools: config_choose over
// config_places(program_path).
ConfigSource config_locate(const char* program_path, char* out, int capacity);

// Returns the key an upper-case line begins with, or null for none.
const char* configuration_key(const char* line);
// Returns the index-th key (0 first), or null past the last.
const char* configuration_key_at(int index);
