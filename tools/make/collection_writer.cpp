// Topic files into their place: the program's own numbering names the
// directory and file of each topic. Only files this tool made are ever
// replaced, each by writing a new file and renaming it over the old one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "core/core.h"
#include "make.h"
#include "platform/visible_text.h"
#include "tool_common.h"

const char MARKER_NAME[] = ".dawndusk-make";

namespace {

constexpr char MARKER_HEADING[] =
    "# Made by dawndusk-make, which replaces only the files listed here.\n";
constexpr char NEW_SUFFIX[] = ".new";

// The file of a topic relative to the output directory: the set's group
// directory and block file, as the program builds the path.
std::string topic_file(const std::string& set, TopicNumber number) {
  std::string path;
  topic_file_of(set, number, path);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool empty_directory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

// Makes a directory and its parents.
bool make_directories(const std::string& path) {
  for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
    std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) return true;
  }
}

// Writes text beside path and renames it over path. The new file gets a
// name no one has taken, so that nothing found there (a link, a file left
// by someone) is written through or replaced.
bool replace_file(const std::string& path, const std::string& text) {
  size_t slash = path.find_last_of('/');
  std::string fresh = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + NEW_SUFFIX + "XXXXXX";
  int fd = mkstemp(fresh.data());
  if (fd < 0) return false;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    std::remove(fresh.c_str());
    return false;
  }
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  written = std::fclose(file) == 0 && written;
  if (!written || std::rename(fresh.c_str(), path.c_str()) != 0) {
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

std::string marker_text(const std::set<std::string>& files) {
  std::string text = MARKER_HEADING;
  for (const std::string& file : files) text += file + "\n";
  return text;
}

// True when a relative path lies in a group directory of the set: the
// set's name followed by digits.
bool in_set(const std::string& file, const std::string& set) {
  size_t slash = file.find('/');
  if (slash == std::string::npos || slash <= set.size() || file.compare(0, set.size(), set) != 0) return false;
  return file.find_first_not_of("0123456789", set.size()) == slash;
}

// True for a name this tool can have written: a group directory and a
// file in it, neither empty nor hidden, so no line of a changed list of
// its files can lead out of the directory.
bool own_name(const std::string& file) {
  size_t slash = file.find('/');
  return slash != std::string::npos && slash > 0 && file[0] != '.' && slash + 1 < file.size() &&
         file[slash + 1] != '.' && file.find('/', slash + 1) == std::string::npos;
}

// True when path is missing or a directory itself, not a link to one.
bool no_link_to_a_directory(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISDIR(info.st_mode);
}

}  // namespace

bool read_whole_file(const std::string& path, std::string& text, std::string* why) {
  auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  // Without O_NONBLOCK a FIFO would hold the open until a writer came.
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  struct stat info;
  std::string reason;
  if (fstat(descriptor, &info) != 0)
    reason = std::string("cannot be read: ") + std::strerror(errno);
  else if (S_ISDIR(info.st_mode))
    reason = "is a directory, not a source file";
  else if (!S_ISREG(info.st_mode))
    reason = std::string("is ") +
             (S_ISFIFO(info.st_mode) ? "a FIFO" : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device" : "no plain file") +
             ", not a file that can be read";
  else if (info.st_size > TOOL_FILE_MAX)
    reason = "is " + std::to_string(info.st_size) + " bytes, more than the " + std::to_string(TOOL_FILE_MAX >> 20) +
             " MB the tools read";
  if (!reason.empty()) {
    close(descriptor);
    return refuse(reason);
  }
  text.clear();
  text.reserve((size_t)info.st_size);
  char chunk[1 << 16];
  for (;;) {
    ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = std::string("cannot be read: ") + std::strerror(errno);
      break;
    }
    if (got == 0) break;
    // A file that grows while it is read stops at the limit too.
    if (text.size() + (size_t)got > (size_t)TOOL_FILE_MAX) {
      reason = "grew beyond the " + std::to_string(TOOL_FILE_MAX >> 20) + " MB the tools read";
      break;
    }
    text.append(chunk, (size_t)got);
  }
  close(descriptor);
  if (!reason.empty()) return refuse(reason);
  return true;
}

void append_topic_entry(std::string& text, const Topic& topic) {
  std::string number = std::to_string(topic.number);
  size_t size = number.size() + 1 + topic.header.size() + 1;
  for (const std::string& line : topic.lines) size += line.size() + 1;
  // Reserved whole, so that a topic of many megabytes takes its size once.
  text.reserve(text.size() + size);
  text += number;
  if (!topic.header.empty()) {
    text += ' ';
    text += topic.header;
  }
  text += '\n';
  for (const std::string& line : topic.lines) {
    text += line;
    text += '\n';
  }
}

std::string topic_entry(const Topic& topic) {
  std::string text;
  append_topic_entry(text, topic);
  return text;
}

int write_collection(const std::map<TopicNumber, Topic>& topics, const std::string& directory,
                     const MakeOptions& options, FILE* out, Diagnostics& diag) {
  // Each file's text is made when it is written, so that only one is
  // held beside the topics: a file holds the topics of one block of
  // numbers, from its first to its last.
  std::map<std::string, std::string> files;  // relative path -> text, while written
  std::map<std::string, int> counts;
  std::map<std::string, std::pair<TopicNumber, TopicNumber>> numbers;
  for (auto& [number, topic] : topics) {
    std::string relative = topic_file(options.set, number);
    files[relative];
    auto [range, first] = numbers.try_emplace(relative, number, number);
    range->second.second = number;
    ++counts[relative];
  }

  std::string marker = directory + "/" + MARKER_NAME;
  std::set<std::string> owned;
  bool made_before = exists(marker);
  if (made_before) {
    std::string text;
    std::string why;
    if (!read_whole_file(marker, text, &why)) {
      diag_error(diag, marker, 0, why);
      return 1;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#' && own_name(line)) owned.insert(line);
  } else if (exists(directory) && !empty_directory(directory)) {
    diag_error(diag, directory, 0,
               std::string("is not empty and was not made by dawndusk-make (it holds no ") + MARKER_NAME +
                   "): give a new or empty directory; nothing is written");
    return 1;
  }
  for (auto& [relative, text] : files) {
    std::string path = directory + "/" + relative;
    std::string group = path.substr(0, path.find_last_of('/'));
    if (!no_link_to_a_directory(group)) {
      diag_error(diag, group, 0, "is not a directory of its own (a link or a file); nothing is written");
      return 1;
    }
    if (exists(path) && !owned.count(relative)) {
      diag_error(diag, path, 0, "exists and was not made by dawndusk-make; it is left alone and nothing is written");
      return 1;
    }
  }
  std::set<std::string> stale;
  for (const std::string& relative : owned)
    if (in_set(relative, options.set) && !files.count(relative)) stale.insert(relative);

  if (options.dry_run) {
    for (auto& [relative, text] : files)
      message_printf(out, "would write %s/%s (%d topic%s)\n", directory.c_str(), relative.c_str(), counts[relative],
                   counts[relative] == 1 ? "" : "s");
    for (const std::string& relative : stale)
      message_printf(out, "would remove %s/%s, made before and no longer made\n", directory.c_str(), relative.c_str());
    return 0;
  }

  // Ownership is recorded before any file is written, so that an
  // interrupted run leaves nothing that a later run may not replace.
  std::set<std::string> now_owned = owned;
  for (auto& [relative, text] : files) now_owned.insert(relative);
  if (!make_directories(directory) || !replace_file(marker, marker_text(now_owned))) {
    diag_error(diag, directory, 0, std::string("cannot be written: ") + std::strerror(errno));
    return 1;
  }
  int written = 0;
  for (auto& [relative, text] : files) {
    std::string path = directory + "/" + relative;
    auto [first, last] = numbers[relative];
    for (auto topic = topics.lower_bound(first); topic != topics.end() && topic->first <= last; ++topic)
      append_topic_entry(text, topic->second);
    std::string old;
    bool unchanged = read_whole_file(path, old) && old == text;  // left as it is
    if (!unchanged && (!make_directories(path.substr(0, path.find_last_of('/'))) || !replace_file(path, text))) {
      diag_error(diag, path, 0, std::string("cannot be written: ") + std::strerror(errno));
      return 1;
    }
    std::string().swap(text);
    written += !unchanged;
  }
  for (const std::string& relative : stale) {
    std::string path = directory + "/" + relative;
    // Through a group directory that has become a link, the file is
    // someone else's.
    if (no_link_to_a_directory(path.substr(0, path.find_last_of('/')))) std::remove(path.c_str());
    now_owned.erase(relative);
  }
  if (!stale.empty()) replace_file(marker, marker_text(now_owned));
  message_printf(out, "dawndusk-make: set %s, %zu topics in %zu file%s under %s (%d written, %zu unchanged%s)\n",
               options.set.c_str(), topics.size(), files.size(), files.size() == 1 ? "" : "s", directory.c_str(),
               written, files.size() - (size_t)written,
               stale.empty() ? "" : (", " + std::to_string(stale.size()) + " removed").c_str());
  return 0;
}
