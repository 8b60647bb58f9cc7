// Which configuration file is read: a file named in the environment, the
// user's own, the installation's, or the one beside the program, the first
// of them that exists. The program and the tools all find it here.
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

// Returns true when the configuration reader could open the file.
bool readable(const char* path) {
  TextFile* file = text_open(path);
  if (file == nullptr) return false;
  text_close(file);
  return true;
}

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

// Tries the places in their order and writes the first readable file into
// out. Returns where it came from; CONFIG_NONE leaves out empty, and
// CONFIG_REFUSED (an override that names no readable file) leaves the
// override's value in out.
ConfigSource config_choose(const ConfigPlaces& places, char* out, int capacity) {
  if (capacity <= 0) return CONFIG_NONE;
  out[0] = '\0';
  if (const char* override_file = given(places.override_file)) {
    if (join(out, capacity, override_file, nullptr, nullptr) && readable(out)) return CONFIG_FROM_ENVIRONMENT;
    // Named for the refusal, cut to fit.
    size_t length = std::strlen(override_file);
    if (length >= (size_t)capacity) length = (size_t)capacity - 1;
    std::memcpy(out, override_file, length);
    out[length] = '\0';
    return CONFIG_REFUSED;
  }
  if (config_user_file(places, out, capacity) && readable(out)) return CONFIG_FROM_USER;
  if (given(places.system_file) && join(out, capacity, places.system_file, nullptr, nullptr) &&
      readable(out))
    return CONFIG_FROM_SYSTEM;
  if (places.program_path != nullptr && configuration_path(places.program_path, out, capacity) == 0 &&
      readable(out))
    return CONFIG_BESIDE_PROGRAM;
  out[0] = '\0';
  return CONFIG_NONE;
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
