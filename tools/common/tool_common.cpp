// The tools' shared code, over the offscreen machine.
#include "tool_common.h"

#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "offscreen_machine.h"
#include "platform/platform.h"
#include "rules/collection_rules.h"
#include "topic/topic.h"

namespace {

// The name of the program the tools serve, as installed beside them.
constexpr char PROGRAM_NAME[] = "dawndusk";

}  // namespace

std::string reading_name(int month, int day, int evening) {
  char name[READING_NAME_SIZE];
  if (reading_name_text((int16_t)month, (int16_t)day, (int16_t)evening, name, sizeof name) < 0) return std::string();
  return name;
}

void append_utf8(std::string& text, uint32_t code_point) {
  char bytes[4];
  // The encoder's result is the number of bytes it wrote and bounds the append, as bytes has no
  // terminating zero.
  text.append(bytes, (size_t)utf8_encode(code_point, bytes));
}

bool topic_file_of(const std::string& directory, TopicNumber topic, std::string& path) {
  // The string serves as the output buffer, so it gets its largest size first and is cut to the
  // written length afterwards; otherwise the filler zeros would stay part of the path.
  path.assign(directory.size() + TOPIC_PATH_EXTRA, '\0');
  int length = topic_file_path(directory.c_str(), topic, path.data(), path.size());
  if (length < 0) {
    path.clear();
    return false;
  }
  path.resize((size_t)length);
  return true;
}

int read_topic_of(const std::string& directory, TopicNumber topic) {
  std::string path;
  char host[HOST_PATH_MAX];
  // The mapped host path only tests that the name can be mapped; read_topic is given the DOS path.
  if (!topic_file_of(directory, topic, path) || dos_map_path(path.c_str(), host, sizeof host) != 0) return -1;
  return read_topic(path.c_str(), topic);
}

bool host_directory(const std::string& dos_path, std::string& host) {
  char mapped[HOST_PATH_MAX];
  if (dos_map_path(dos_path.c_str(), mapped, sizeof mapped) != 0) {
    // Leaves the caller a name to put in its message even when there is no host path.
    host = dos_path;
    return false;
  }
  host = mapped;
  struct stat info;
  return stat(mapped, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string program_beside_tool() {
  char self[HOST_PATH_MAX];
  // readlink adds no terminating zero, so one byte is kept free for it.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return PROGRAM_NAME;
  self[length] = 0;
  std::string path = self;
  // For /usr/bin/dawndusk-check the last slash is at 8, so the first 9 characters stay and the
  // result is /usr/bin/dawndusk.
  return path.substr(0, path.find_last_of('/') + 1) + PROGRAM_NAME;
}

bool configured_base_dir(std::string& host, std::string& why) {
  offscreen_machine();
  char config[HOST_PATH_MAX];
  ConfigSource source = config_locate(program_beside_tool().c_str(), config, (int)sizeof config);
  if (source == CONFIG_REFUSED || source == CONFIG_UNREADABLE) {
    char reason[CONFIG_REFUSAL_SIZE];
    config_refusal_text(source, config, reason, (int)sizeof reason);
    why = reason;
    return false;
  }
  // Must come before bible_dir is used below; without a configuration bible_dir is taken as it
  // stands.
  if (source != CONFIG_NONE) read_configuration(config);
  std::string named = source == CONFIG_NONE ? "no configuration" : "the configuration " + std::string(config);
  if (!host_directory(bible_dir, host)) {
    why = "the base directory " + host + " (BIBLEDIR of " + named + ") does not exist";
    return false;
  }
  return true;
}
