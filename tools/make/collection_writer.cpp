// Topic files into their place: the program's own numbering names the
// directory and file of each topic. A run builds the whole new collection
// in a directory beside the old one (files it does not change linked, not
// copied), syncs it and exchanges the two directories in one rename, so
// that the reader sees all of the old collection or all of the new one at
// every instant. Only files this tool made are ever replaced.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "core/core.h"
#include "make.h"
#include "platform/visible_text.h"
#include "tool_common.h"

const char MARKER_NAME[] = ".dawndusk-make";
const char SIDE_TAG[] = ".dawndusk-make-";

namespace {

constexpr char MARKER_HEADING[] =
    "# Made by dawndusk-make, which replaces only the files listed here.\n";
// Beside the collection NAME, while a run works: .NAME.dawndusk-make-lock,
// the new collection in .NAME.dawndusk-make-new-XXXXXX and, only where the
// file system cannot exchange two directories, the old one in
// .NAME.dawndusk-make-old-XXXXXX.
constexpr char LOCK_SUFFIX[] = "lock";
constexpr char FRESH_SUFFIX[] = "new-";
constexpr char OLD_SUFFIX[] = "old-";
constexpr char RANDOM_PART[] = "XXXXXX";  // what mkdtemp fills in
constexpr size_t RANDOM_SIZE = sizeof RANDOM_PART - 1;
// An earlier writer left ".NAME.newXXXXXX" of a file it was replacing.
constexpr char OLDER_NEW_SUFFIX[] = ".new";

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

std::string error_text(int error) { return std::strerror(error); }

// True when a name of a relative path is what an earlier writer left of a
// file of its own that it was replacing: ".NAME.newXXXXXX" beside NAME.
bool older_leftover(const std::string& relative, const std::set<std::string>& owned) {
  size_t slash = relative.find_last_of('/');
  std::string base = slash == std::string::npos ? relative : relative.substr(slash + 1);
  size_t tail = sizeof OLDER_NEW_SUFFIX - 1 + RANDOM_SIZE;
  if (base.size() <= 1 + tail || base[0] != '.' || base.compare(base.size() - tail, tail - RANDOM_SIZE, OLDER_NEW_SUFFIX) != 0)
    return false;
  std::string name = base.substr(1, base.size() - 1 - tail);
  if (slash == std::string::npos) return name == MARKER_NAME;
  return owned.count(relative.substr(0, slash + 1) + name) > 0;
}

bool empty_directory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return false;
  bool empty = true;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
        !older_leftover(entry->d_name, {}))
      empty = false;
  closedir(dir);
  return empty;
}

// Makes a directory and its parents; made collects the ones it made, the
// outermost first.
bool make_directories(const std::string& path, std::vector<std::string>& made) {
  for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
    std::string part = at == std::string::npos ? path : path.substr(0, at);
    if (!part.empty()) {
      if (mkdir(part.c_str(), 0777) == 0)
        made.push_back(part);
      else if (errno != EEXIST)
        return false;
    }
    if (at == std::string::npos) return true;
  }
}

// Writes text into a new file at path; every write counts.
bool write_new(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      close(fd);
      errno = error;
      return false;
    }
    done += (size_t)n;
  }
  return close(fd) == 0;
}

// Syncs a file or directory to disk. Files are synced after all are
// written, which costs half as much as syncing each as it is written.
bool sync_path(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  int error = errno;
  close(fd);
  errno = error;
  return synced;
}

// Removes name under parent_fd and, when it is a directory, all that lies
// in it; a link is removed itself, never followed.
bool remove_tree_at(int parent_fd, const char* name) {
  struct stat info;
  if (fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlinkat(parent_fd, name, 0) == 0 || errno == ENOENT;
  int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  bool removed = true;
  for (const std::string& entry : names) removed = remove_tree_at(dirfd(dir), entry.c_str()) && removed;
  closedir(dir);
  return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 && removed;
}

bool remove_tree(const std::string& path) { return remove_tree_at(AT_FDCWD, path.c_str()); }

// The collection's directory, its place in its parent, and the run's lock.
struct Place {
  std::string shown;  // as it was named, for messages
  std::string dir;    // links resolved
  std::string parent;
  std::string name;
  bool existed = false;
  mode_t mode = 0;
  std::vector<std::string> made_parents;
  CollectionLock lock;
};

std::string side_path(const Place& place, const std::string& suffix) {
  return place.parent + "/." + place.name + SIDE_TAG + suffix;
}

// Looks at what the collection's directory is now.
bool look(Place& place, std::string& why) {
  struct stat info;
  place.existed = false;
  if (lstat(place.dir.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    why = "cannot be reached: " + error_text(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    why = "is not a directory";
    return false;
  }
  place.existed = true;
  place.mode = info.st_mode & 07777;
  return true;
}

// Finds the directory that directory names: a link stands for its target,
// which is what gets replaced.
bool find_place(const std::string& directory, Place& place, std::string& why) {
  place.shown = directory;
  std::string path = directory;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
      why = S_ISLNK(info.st_mode) ? "is a link to nothing" : "cannot be reached: " + error_text(errno);
      return false;
    }
    path = real;
    std::free(real);
  }
  size_t slash = path.find_last_of('/');
  place.parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") {
    why = "cannot be replaced as a whole (name the directory itself)";
    return false;
  }
  place.dir = (place.parent == "/" ? "" : place.parent) + "/" + place.name;
  if (slash == std::string::npos) place.dir = place.name;
  return look(place, why);
}

// Locks the collection for this run with a file beside it, kind being
// LOCK_EX for a build and LOCK_SH for a run that only reads. A run that
// finds it locked says so and waits. The last holder removes the file at
// its end, so the lock is taken again when the name has come to stand for
// another file meanwhile. With quiet, a lock that cannot be taken (no
// lock file can be made, or what stands there is no plain file) is no
// error: false, and nothing said.
bool lock_place(Place& place, Diagnostics& diag, int kind = LOCK_EX, bool quiet = false) {
  std::string path = side_path(place, LOCK_SUFFIX);
  bool told = false;
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0 && quiet) return false;
    if (fd < 0) {
      diag_error(diag, path, 0, "cannot be made to lock " + place.shown + ": " + error_text(errno) +
                                    "; nothing is written");
      return false;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      if (quiet) return false;
      diag_error(diag, path, 0, "is not a plain file, so it cannot lock " + place.shown + "; nothing is written");
      return false;
    }
    if (flock(fd, kind | LOCK_NB) != 0) {
      if (!told && diag.out)
        message_printf(diag.out, "dawndusk-make: %s: another dawndusk-make is writing it; waiting for it to end\n",
                     place.shown.c_str());
      told = true;
      int locked;
      while ((locked = flock(fd, kind)) != 0 && errno == EINTR) {
      }
      if (locked != 0) {
        close(fd);
        if (quiet) return false;
        diag_error(diag, path, 0, "cannot be locked: " + error_text(errno) + "; nothing is written");
        return false;
      }
    }
    if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      place.lock.fd = fd;
      place.lock.path = path;
      return true;
    }
    close(fd);
  }
}

// Takes away what a run killed before its end left beside the collection.
// An old collection set aside by a run killed between its two renames goes
// back in place.
void clear_leftovers(Place& place) {
  DIR* dir = opendir(place.parent.c_str());
  if (!dir) return;
  std::string prefix = "." + place.name + SIDE_TAG;
  std::vector<std::string> fresh, old;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = name.substr(prefix.size());
    if (rest.size() == sizeof FRESH_SUFFIX - 1 + RANDOM_SIZE && rest.compare(0, sizeof FRESH_SUFFIX - 1, FRESH_SUFFIX) == 0)
      fresh.push_back(place.parent + "/" + name);
    if (rest.size() == sizeof OLD_SUFFIX - 1 + RANDOM_SIZE && rest.compare(0, sizeof OLD_SUFFIX - 1, OLD_SUFFIX) == 0)
      old.push_back(place.parent + "/" + name);
  }
  closedir(dir);
  for (const std::string& path : old) {
    std::string why;
    if (!exists(place.dir) && std::rename(path.c_str(), place.dir.c_str()) == 0) {
      look(place, why);
      continue;
    }
    remove_tree(path);
  }
  for (const std::string& path : fresh) remove_tree(path);
}

// Gives the new collection the entries of the old one that stay: each
// file linked (the same file in both), each directory made anew, and left
// out what leave_out names and what earlier runs left of their work.
// Directories it makes are added to dirs. On failure, failed names the
// entry.
bool link_tree(const std::string& from, const std::string& to, const std::string& relative,
               const std::set<std::string>& leave_out, const std::set<std::string>& owned,
               std::vector<std::string>& dirs, std::string& failed) {
  DIR* dir = opendir((from + "/" + relative).c_str());
  if (!dir) {
    failed = from + "/" + relative;
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    std::string entry = relative.empty() ? name : relative + "/" + name;
    if (leave_out.count(entry) || older_leftover(entry, owned)) continue;
    std::string source = from + "/" + entry, target = to + "/" + entry;
    struct stat info;
    if (lstat(source.c_str(), &info) != 0) {
      if (errno == ENOENT) continue;
      failed = source;
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      // A group directory may be there already, made for a file written anew.
      if (mkdir(target.c_str(), 0700) == 0) {
        dirs.push_back(target);
      } else if (errno != EEXIST) {
        failed = target;
        return false;
      }
      if (!link_tree(from, to, entry, leave_out, owned, dirs, failed)) return false;
      if (chmod(target.c_str(), info.st_mode & 07777) != 0) {
        failed = target;
        return false;
      }
    } else if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), 0) != 0) {
      failed = source;
      return false;
    }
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

// True when path is missing or a plain file.
bool no_file_or_plain(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
}

// Puts the new collection at fresh in place of the old in one rename. The
// old one, if any, is left at old_at. Where the file system cannot
// exchange two directories, the old one is renamed aside and the new one
// into its place, and fallback is set: a reader looking in between finds
// no collection, and a run killed in between leaves the old one for the
// next run to put back.
bool swap_in(Place& place, const std::string& fresh, std::string& old_at, bool& fallback) {
  fallback = false;
  old_at.clear();
  if (!place.existed) {
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, place.dir.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    return std::rename(fresh.c_str(), place.dir.c_str()) == 0;
  }
  if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, place.dir.c_str(), RENAME_EXCHANGE) == 0) {
    old_at = fresh;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  fallback = true;
  std::string aside = side_path(place, OLD_SUFFIX + std::string(RANDOM_PART));
  if (!mkdtemp(aside.data()) || std::rename(place.dir.c_str(), aside.c_str()) != 0) return false;
  if (std::rename(fresh.c_str(), place.dir.c_str()) != 0) {
    int error = errno;
    std::rename(aside.c_str(), place.dir.c_str());
    errno = error;
    return false;
  }
  old_at = aside;
  return true;
}

// Ends a run that wrote nothing: its work beside the collection goes, and
// so do the parents it made.
void abandon(Place& place, const std::string& fresh) {
  if (!fresh.empty()) remove_tree(fresh);
  release_collection_lock(place.lock);
  for (auto parent = place.made_parents.rbegin(); parent != place.made_parents.rend(); ++parent)
    rmdir(parent->c_str());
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
  std::string_view header = topic_header(topic);
  size_t size = number.size() + 1 + header.size() + 1 + topic.body.size();
  // Reserved whole, so that a topic of many megabytes takes its size once.
  text.reserve(text.size() + size);
  text += number;
  if (!header.empty()) {
    text += ' ';
    text += header;
  }
  text += '\n';
  text += topic.body;
}

std::string topic_entry(const Topic& topic) {
  std::string text;
  append_topic_entry(text, topic);
  return text;
}

// A reader that is not the last one leaves the file to the others: the
// lock taken exclusive, without waiting, says that no one else holds it,
// and the name still standing for it that no later run made another.
void release_collection_lock(CollectionLock& lock) {
  if (lock.fd < 0) return;
  struct stat held, named;
  if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0 && fstat(lock.fd, &held) == 0 && stat(lock.path.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    unlink(lock.path.c_str());
  close(lock.fd);
  lock.fd = -1;
}

bool share_collection_lock(const std::string& directory, CollectionLock& lock, Diagnostics& diag) {
  Place place;
  std::string why;
  if (!find_place(directory, place, why) || !place.existed || !lock_place(place, diag, LOCK_SH, true)) return false;
  lock = place.lock;
  return true;
}

int write_collection(const TopicMap& topics, const std::string& directory,
                     const MakeOptions& options, FILE* out, Diagnostics& diag, CollectionLock& held) {
  std::map<std::string, std::string> files;  // relative path -> text
  std::map<std::string, int> counts;
  std::map<std::string, std::pair<TopicNumber, TopicNumber>> numbers;
  for (auto& [number, topic] : topics) {
    std::string relative = topic_file(options.set, number);
    files[relative];
    auto [range, first] = numbers.try_emplace(relative, number, number);
    range->second.second = number;
    ++counts[relative];
  }

  Place place;
  std::string why;
  if (!find_place(directory, place, why)) {
    diag_error(diag, directory, 0, why + "; nothing is written");
    return 1;
  }
  // From here to its end the run holds the lock; what a killed run left
  // goes first.
  if (!options.dry_run) {
    if (!make_directories(place.parent, place.made_parents)) {
      diag_error(diag, place.parent, 0, "cannot be made: " + error_text(errno) + "; nothing is written");
      abandon(place, "");
      return 1;
    }
    if (!lock_place(place, diag)) {
      abandon(place, "");
      return 1;
    }
    clear_leftovers(place);
    if (!look(place, why)) {
      diag_error(diag, directory, 0, why + "; nothing is written");
      abandon(place, "");
      return 1;
    }
  }

  std::string marker = place.dir + "/" + MARKER_NAME;
  std::set<std::string> owned;
  bool made_before = place.existed && exists(marker);
  if (made_before) {
    std::string text;
    if (!read_whole_file(marker, text, &why)) {
      diag_error(diag, directory + "/" + MARKER_NAME, 0, why + "; nothing is written");
      abandon(place, "");
      return 1;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != '#' && own_name(line)) owned.insert(line);
  } else if (place.existed && !empty_directory(place.dir)) {
    diag_error(diag, directory, 0,
               std::string("is not empty and was not made by dawndusk-make (it holds no ") + MARKER_NAME +
                   "): give a new or empty directory; nothing is written");
    abandon(place, "");
    return 1;
  }
  for (auto& [relative, text] : files) {
    std::string path = place.dir + "/" + relative;
    std::string shown = directory + "/" + relative;
    std::string group = path.substr(0, path.find_last_of('/'));
    if (!no_link_to_a_directory(group)) {
      diag_error(diag, shown.substr(0, shown.find_last_of('/')), 0,
                 "is not a directory of its own (a link or a file); nothing is written");
      abandon(place, "");
      return 1;
    }
    if (exists(path) && (!owned.count(relative) || !no_file_or_plain(path))) {
      diag_error(diag, shown, 0, "exists and was not made by dawndusk-make; it is left alone and nothing is written");
      abandon(place, "");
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

  std::set<std::string> now_owned = owned;
  for (auto& [relative, text] : files) now_owned.insert(relative);
  for (const std::string& relative : stale) now_owned.erase(relative);

  std::string fresh = side_path(place, FRESH_SUFFIX + std::string(RANDOM_PART));
  if (!mkdtemp(fresh.data())) {
    diag_error(diag, fresh, 0, "cannot be made: " + error_text(errno) + "; nothing is written");
    abandon(place, "");
    return 1;
  }
  auto fail = [&](const std::string& path) {
    diag_error(diag, path, 0, "cannot be written: " + error_text(errno) + "; nothing is written");
    abandon(place, fresh);
    return 1;
  };
  mode_t mask = umask(0);
  umask(mask);
  if (chmod(fresh.c_str(), place.existed ? place.mode : 0777 & ~mask) != 0) return fail(fresh);
  // Each file's text is made when it is written, so that only one is held
  // beside the topics: a file holds the topics of one block of numbers,
  // from its first to its last. What stays the same is linked from the old
  // collection with the rest of it.
  std::set<std::string> leave_out = stale;
  leave_out.insert(MARKER_NAME);
  std::vector<std::string> changed, dirs;
  for (auto& [relative, text] : files) {
    auto [first, last] = numbers[relative];
    for (auto topic = topics.lower_bound(first); topic != topics.end() && topic->first <= last; ++topic)
      append_topic_entry(text, topic->second);
    std::string old;
    if (!(place.existed && read_whole_file(place.dir + "/" + relative, old) && old == text)) {
      std::string group = fresh + "/" + relative.substr(0, relative.find('/'));
      if (!exists(group)) {
        if (mkdir(group.c_str(), 0777) != 0) return fail(directory + "/" + relative.substr(0, relative.find('/')));
        dirs.push_back(group);
      }
      if (!write_new(fresh + "/" + relative, text)) return fail(directory + "/" + relative);
      changed.push_back(relative);
      leave_out.insert(relative);
    }
    std::string().swap(text);
  }
  std::string failed;
  if (place.existed && !link_tree(place.dir, fresh, "", leave_out, owned, dirs, failed)) return fail(failed);
  if (!write_new(fresh + "/" + MARKER_NAME, marker_text(now_owned))) return fail(directory + "/" + MARKER_NAME);
  // Everything on disk before the swap: the files, then the directories
  // deepest first, the new directory itself last.
  for (const std::string& relative : changed)
    if (!sync_path(fresh + "/" + relative)) return fail(directory + "/" + relative);
  if (!sync_path(fresh + "/" + MARKER_NAME)) return fail(directory + "/" + MARKER_NAME);
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir)
    if (!sync_path(*dir)) return fail(*dir);
  if (!sync_path(fresh)) return fail(fresh);

  std::string old_at;
  bool fallback = false;
  if (!swap_in(place, fresh, old_at, fallback)) {
    diag_error(diag, directory, 0, "cannot be replaced: " + error_text(errno) + "; nothing is written");
    abandon(place, fallback ? "" : fresh);
    return 1;
  }
  sync_path(place.parent);
  if (fallback && diag.out)
    message_printf(diag.out,
                 "dawndusk-make: %s: the file system cannot exchange two directories in one step; the old "
                 "collection was renamed aside, then the new one into its place\n",
                 directory.c_str());
  // The old collection is no one's now; what stays of it, the next run takes away.
  if (!old_at.empty()) remove_tree(old_at);

  message_printf(out, "dawndusk-make: set %s, %zu topics in %zu file%s under %s (%zu written, %zu unchanged%s)\n",
               options.set.c_str(), topics.size(), files.size(), files.size() == 1 ? "" : "s", directory.c_str(),
               changed.size(), files.size() - changed.size(),
               stale.empty() ? "" : (", " + std::to_string(stale.size()) + " removed").c_str());
  held = place.lock;
  place.lock = CollectionLock{};
  return 0;
}
