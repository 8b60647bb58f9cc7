// Which configuration file is read: a file named in the environment, the
// user's own, the installation's, or the one beside the program, the first
// of them that exists. The program and the tools all find it here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config.h"
#include "platform/platform.h"

#ifndef DAWNDUSK_SYSTEM_CONFIG
#define DAWNDUSK_SYSTEM_CONFIG "/usr/local/etc/dawndusk/dawndusk.cfg"
#endif

const char system_config_file[] = DAWNDUSK_SYSTEM_CONFIG;

namespace {

constexpr char USER_CONFIG_RELATIVE[] = "dawndusk/dawndusk.cfg";
constexpr char HOME_CONFIG_DIRECTORY[] = ".config";

// The null device reads as an empty file: every default holds.
bool usable(int kind) { return kind == TEXT_FILE_READABLE || kind == TEXT_FILE_EMPTY; }

// Writes the parts one after the other into out, with a '/' between them.
// Returns false (out empty) when they do not fit.
bool join(char* out, int capacity, const char* first, const char* second, const char* third) {
  const char* parts[] = {first, second, third};
  size_t at = 0;
  for (const char* part : parts) {
    if (part == nullptr) continue;
    size_t length = std::strlen(part);
    bool slash = at > 0 && out[at - 1] != '/';
    if (at + (slash ? 1 : 0) + length >= (size_t)capacity) {
      out[0] = '\0';
      return false;
    }
    if (slash) out[at++] = '/';
    std::memcpy(out + at, part, length);
    at += length;
    out[at] = '\0';
  }
  return true;
}

// An unset or empty variable counts as not given.
const char* given(const char* value) { return value != nullptr && value[0] != '\0' ? value : nullptr; }

}  // namespace

// Writes into out the user's own configuration file: under xdg_config_home
// when that is an absolute path, else under home's .config. Returns false
// (out empty) when there is no such place or it does not fit.
bool config_user_file(const ConfigPlaces& places, char* out, int capacity) {
  if (capacity <= 0) return false;
  out[0] = '\0';
  const char* xdg = given(places.xdg_config_home);
  // Relative values are to be ignored, as the base directory rules say.
  if (xdg != nullptr && xdg[0] == '/') return join(out, capacity, xdg, USER_CONFIG_RELATIVE, nullptr);
  const char* home = given(places.home);
  if (home == nullptr) return false;
  return join(out, capacity, home, HOME_CONFIG_DIRECTORY, USER_CONFIG_RELATIVE);
}

// Tries the places in their order and writes the first file that exists
// into out. Returns where it came from; CONFIG_NONE leaves out empty,
// CONFIG_REFUSED (an override that names nothing) leaves the override's
// value in out, and CONFIG_UNREADABLE the path of the file that exists but
// cannot be read: a file that is there is never passed over in silence.
ConfigSource config_choose(const ConfigPlaces& places, char* out, int capacity) {
  if (capacity <= 0) return CONFIG_NONE;
  out[0] = '\0';
  if (const char* override_file = given(places.override_file)) {
    if (join(out, capacity, override_file, nullptr, nullptr)) {
      int kind = text_file_kind(out);
      if (usable(kind)) return CONFIG_FROM_ENVIRONMENT;
      if (kind != TEXT_FILE_MISSING) return CONFIG_UNREADABLE;
    }
    // Named for the refusal, cut to fit.
    size_t length = std::strlen(override_file);
    if (length >= (size_t)capacity) length = (size_t)capacity - 1;
    std::memcpy(out, override_file, length);
    out[length] = '\0';
    return CONFIG_REFUSED;
  }
  const ConfigSource sources[] = {CONFIG_FROM_USER, CONFIG_FROM_SYSTEM, CONFIG_BESIDE_PROGRAM};
  for (ConfigSource source : sources) {
    bool named = source == CONFIG_FROM_USER     ? config_user_file(places, out, capacity)
                 : source == CONFIG_FROM_SYSTEM ? given(places.system_file) != nullptr &&
                                                      join(out, capacity, places.system_file, nullptr, nullptr)
                                                : places.program_path != nullptr &&
                                                      configuration_path(places.program_path, out, capacity) == 0;
    if (!named) continue;
    int kind = text_file_kind(out);
    if (usable(kind)) return source;
    if (kind != TEXT_FILE_MISSING) return CONFIG_UNREADABLE;
  }
  out[0] = '\0';
  return CONFIG_NONE;
}

// Writes why the file that config_choose left in path cannot be used.
void config_refusal_text(ConfigSource source, const char* path, char* out, int capacity) {
  if (capacity <= 0) return;
  if (source == CONFIG_REFUSED) {
    std::snprintf(out, (size_t)capacity, "%s=%s names no file", CONFIG_VARIABLE, path);
    return;
  }
  int kind = text_file_kind(path);
  const char* why = kind == TEXT_FILE_DIRECTORY  ? "it is a directory"
                    : kind == TEXT_FILE_NOT_PLAIN ? "it is no plain file (a FIFO, a socket or a device)"
                    : kind == TEXT_FILE_MISSING   ? "there is no such file"
                                                  : "permission denied";
  std::snprintf(out, (size_t)capacity, "the configuration file %s cannot be read: %s", path, why);
}

// The places of this run: DAWNDUSK_CONFIG, XDG_CONFIG_HOME and HOME from
// the environment, the installation's file, and the program's path.
ConfigPlaces config_places(const char* program_path) {
  return ConfigPlaces{std::getenv(CONFIG_VARIABLE), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                      system_config_file, program_path};
}

// The lookup of the program and the tools: config_choose over this run's
// places.
ConfigSource config_locate(const char* program_path, char* out, int capacity) {
  return config_choose(config_places(program_path), out, capacity);
}
