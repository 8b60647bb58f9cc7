// The DOS services: date and time, far memory, paths and text files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/backend.h"

// ---- Date and time ----------------------------------------------------------

void (*platform_date_time_hook)(DosDateTime* now);
uint32_t (*platform_bios_ticks_hook)();

constexpr uint32_t SECONDS_PER_DAY = 86400;
constexpr uint32_t TICK_DIVISOR = 65536;

constexpr long NANOSECONDS_PER_HUNDREDTH = 10000000L;
constexpr uint32_t HUNDREDTHS_PER_SECOND = 100;

// The local time, with the hundredths of its second.
static void local_now(struct tm* out, int* hundredths) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, out);
  *hundredths = (int)(now.tv_nsec / NANOSECONDS_PER_HUNDREDTH);
}

void dos_get_date_time(DosDateTime* now) {
  if (platform_date_time_hook != nullptr) {
    platform_date_time_hook(now);
    return;
  }
  struct tm local;
  int hundredths = 0;
  local_now(&local, &hundredths);
  now->year = (int16_t)(local.tm_year + 1900);
  now->month = (int16_t)(local.tm_mon + 1);
  now->day = (int16_t)local.tm_mday;
  now->hour = (int16_t)local.tm_hour;
  now->minute = (int16_t)local.tm_min;
  // A leap second reads as the last ordinary one.
  now->second = (int16_t)(local.tm_sec > 59 ? 59 : local.tm_sec);
  now->hundredths = (int16_t)hundredths;
}

uint32_t bios_ticks_since_midnight() {
  if (platform_bios_ticks_hook != nullptr) return platform_bios_ticks_hook();
  struct tm local;
  int hundredths = 0;
  local_now(&local, &hundredths);
  uint64_t seconds = (uint64_t)local.tm_hour * 3600 + (uint64_t)local.tm_min * 60 + (uint64_t)local.tm_sec;
  if (seconds >= SECONDS_PER_DAY) seconds = SECONDS_PER_DAY - 1;
  uint64_t hundredths_of_day = seconds * HUNDREDTHS_PER_SECOND + (uint64_t)hundredths;
  return (uint32_t)(hundredths_of_day * TICK_HZ_NUMERATOR / (TICK_DIVISOR * HUNDREDTHS_PER_SECOND));
}

// ---- Far memory ---------------------------------------------------------------

constexpr int FAR_BLOCKS_MAX = 256;

struct FarBlock {
  void* block;
  uint32_t bytes;
  bool counted;  // false for blocks of an earlier machine
};

int64_t far_memory_limit = -1;
static FarBlock far_blocks[FAR_BLOCKS_MAX];
static int64_t far_bytes_in_use;

void* far_alloc(uint32_t bytes) {
  if (far_memory_limit >= 0 && far_bytes_in_use + bytes > far_memory_limit) return nullptr;
  for (FarBlock& slot : far_blocks) {
    if (slot.block != nullptr) continue;
    // A block of 0 bytes is still a distinct block.
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (block == nullptr) return nullptr;
    slot = FarBlock{block, bytes, true};
    far_bytes_in_use += bytes;
    return block;
  }
  return nullptr;
}

// Frees a block from far_alloc; null and unknown pointers are ignored.
void far_free(void* block) {
  if (block == nullptr) return;
  for (FarBlock& slot : far_blocks) {
    if (slot.block != block) continue;
    if (slot.counted) far_bytes_in_use -= slot.bytes;
    std::free(block);
    slot = FarBlock{};
    return;
  }
}

void far_reset_accounting() {
  for (FarBlock& slot : far_blocks) slot.counted = false;
  far_bytes_in_use = 0;
}

// ---- Paths --------------------------------------------------------------------

constexpr const char* DRIVE_VARIABLE_PREFIX = "DAWNDUSK_DRIVE_";
constexpr int COMPONENT_MAX = 256;

// A host path under construction, with its capacity.
struct PathBuilder {
  char* text;
  size_t capacity;
  size_t length;
  bool overflow;
  // What is built so far names nothing: no later component can exist, and
  // none is looked for.
  bool missing;
};

static void path_append(PathBuilder* path, const char* text, size_t length) {
  if (path->length + length + 1 > path->capacity) {
    path->overflow = true;
    return;
  }
  std::memcpy(path->text + path->length, text, length);
  path->length += length;
  path->text[path->length] = '\0';
}

static bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool same_letters(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'a' && x <= 'z') x = (unsigned char)(x - 32);
    if (y >= 'a' && y <= 'z') y = (unsigned char)(y - 32);
    if (x != y) return false;
  }
  return b[length] == '\0';
}

// Finds the entry of the directory that matches the component ignoring
// case; writes its name to found. Returns true when there is one.
static bool find_entry(const char* directory, const char* component, size_t length, char* found) {
  DIR* dir = opendir(directory[0] != '\0' ? directory : ".");
  if (dir == nullptr) return false;
  bool matched = false;
  while (struct dirent* entry = readdir(dir)) {
    if (!same_letters(component, entry->d_name, length)) continue;
    std::memcpy(found, entry->d_name, length + 1);
    matched = true;
    break;
  }
  closedir(dir);
  return matched;
}

// Puts the last length bytes of the path in small letters and returns true
// when that names something; else puts them back as they were.
static bool small_letters_exist(PathBuilder* path, size_t length) {
  char* name = path->text + path->length - length;
  char written[COMPONENT_MAX];
  bool changed = false;
  for (size_t i = 0; i < length; i++) {
    written[i] = name[i];
    if (name[i] >= 'A' && name[i] <= 'Z') {
      name[i] = (char)(name[i] - 'A' + 'a');
      changed = true;
    }
  }
  struct stat info;
  if (changed && lstat(path->text, &info) == 0) return true;
  std::memcpy(name, written, length);
  return false;
}

// Appends one component: as written when that exists, else in small
// letters when that exists, else the directory's entry that matches it
// ignoring case, else as written. The configuration leaves every name in
// capitals and most host names are in small letters: one look for them
// spares reading every entry of a large directory (a /tmp, a home).
static void append_component(PathBuilder* path, const char* component, size_t length) {
  size_t directory_length = path->length;
  bool needs_slash = directory_length > 0 && path->text[directory_length - 1] != '/';
  if (needs_slash) path_append(path, "/", 1);
  path_append(path, component, length);
  if (path->overflow || path->missing) return;
  struct stat info;
  if (lstat(path->text, &info) == 0) return;
  path->missing = true;  // unless a match in another case turns up
  if (length >= COMPONENT_MAX) return;
  if (small_letters_exist(path, length)) {
    path->missing = false;
    return;
  }
  char directory[HOST_PATH_MAX];
  if (directory_length >= sizeof directory) return;
  std::memcpy(directory, path->text, directory_length);
  directory[directory_length] = '\0';
  char found[COMPONENT_MAX];
  if (!find_entry(directory, component, length, found)) return;
  // Same length, so the match replaces the component in place.
  std::memcpy(path->text + path->length - length, found, length);
  path->missing = false;
}

int dos_map_path(const char* dos_path, char* host_path, size_t capacity) {
  if (capacity == 0) return -1;
  host_path[0] = '\0';
  PathBuilder path{host_path, capacity, 0, false, false};
  const char* rest = dos_path;
  if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) && rest[1] == ':') {
    char variable[32];
    std::snprintf(variable, sizeof variable, "%s%c", DRIVE_VARIABLE_PREFIX, rest[0] & ~0x20);
    const char* root = std::getenv(variable);
    if (root == nullptr || root[0] == '\0') root = "/";
    path_append(&path, root, std::strlen(root));
    rest += 2;
  } else if (is_separator(rest[0])) {
    path_append(&path, "/", 1);
  }
  while (*rest != '\0') {
    while (is_separator(*rest)) rest++;
    const char* end = rest;
    while (*end != '\0' && !is_separator(*end)) end++;
    if (end > rest) append_component(&path, rest, (size_t)(end - rest));
    rest = end;
  }
  if (path.overflow) {
    host_path[0] = '\0';
    return -1;
  }
  return 0;
}

int dos_list_directory(const char* dos_path, void (*each)(const char* name, void* context), void* context) {
  char host_path[HOST_PATH_MAX];
  if (dos_map_path(dos_path, host_path, sizeof host_path) != 0) return -1;
  DIR* dir = opendir(host_path[0] != '\0' ? host_path : ".");
  if (dir == nullptr) return -1;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    each(entry->d_name, context);
  }
  closedir(dir);
  return 0;
}

// ---- Text files -------------------------------------------------------------

constexpr int TEXT_FILES_MAX = 4;
constexpr int TEXT_BUFFER_BYTES = 32768;
constexpr int MEMORY_FILES_MAX = 4;
constexpr int IN_MEMORY = -1;  // the descriptor of a file in memory
constexpr uint8_t CTRL_Z = 0x1A;

struct TextFile {
  int descriptor;  // IN_MEMORY for a file in memory
  bool in_use;
  bool ended;  // end of file or Ctrl-Z seen
  // The bytes at hand: the buffer, or for a file in memory its next piece,
  // read in place.
  const uint8_t* window;
  int position, filled;
  // The window's next carriage return and Ctrl-Z at or after the last
  // place looked at (filled: none; -1: not looked for yet). Runs before
  // them are copied without looking at each byte.
  int cr_at, eof_at;
  const uint8_t* memory_next;
  size_t memory_left;
  uint8_t buffer[TEXT_BUFFER_BYTES];
};

// A file in memory, opened by its exact path.
struct MemoryFile {
  const char* path;
  const uint8_t* bytes;
  size_t size;
};

static TextFile text_files[TEXT_FILES_MAX];
static MemoryFile memory_files[MEMORY_FILES_MAX];

int text_memory_file(const char* dos_path, const uint8_t* bytes, size_t size) {
  MemoryFile* free_slot = nullptr;
  for (MemoryFile& slot : memory_files) {
    if (slot.path != nullptr && std::strcmp(slot.path, dos_path) == 0) {
      free_slot = &slot;
      break;
    }
    if (slot.path == nullptr && free_slot == nullptr) free_slot = &slot;
  }
  if (free_slot == nullptr) return bytes == nullptr ? 0 : -1;
  *free_slot = bytes != nullptr ? MemoryFile{dos_path, bytes, size} : MemoryFile{};
  return 0;
}

void text_memory_files_clear() {
  for (MemoryFile& slot : memory_files) slot = MemoryFile{};
}

static const MemoryFile* find_memory_file(const char* dos_path) {
  for (const MemoryFile& slot : memory_files)
    if (slot.path != nullptr && std::strcmp(slot.path, dos_path) == 0) return &slot;
  return nullptr;
}

// Returns a free file of the pool, or null.
static TextFile* free_text_file() {
  for (TextFile& slot : text_files)
    if (!slot.in_use) return &slot;
  return nullptr;
}

// Starts reading a file of the pool from its first byte: a host file's
// descriptor, or a file in memory.
static TextFile* start_text_file(TextFile* file, int descriptor, const MemoryFile* memory) {
  file->descriptor = memory != nullptr ? IN_MEMORY : descriptor;
  file->in_use = true;
  file->ended = false;
  file->window = file->buffer;
  file->position = 0;
  file->filled = 0;
  file->cr_at = -1;
  file->eof_at = -1;
  file->memory_next = memory != nullptr ? memory->bytes : nullptr;
  file->memory_left = memory != nullptr ? memory->size : 0;
  return file;
}

TextFile* text_open(const char* dos_path) {
  if (const MemoryFile* memory = find_memory_file(dos_path)) {
    TextFile* file = free_text_file();
    return file != nullptr ? start_text_file(file, IN_MEMORY, memory) : nullptr;
  }
  char host_path[HOST_PATH_MAX];
  if (dos_map_path(dos_path, host_path, sizeof host_path) != 0) return nullptr;
  return text_open_host(host_path);
}

// Opens a plain file for reading and fills info; returns its descriptor,
// or -1 for a file that is missing, unreadable or not a plain file. Only
// plain files are text files: a FIFO would block the open (and the clock
// with it), a device could be read for ever.
static int open_plain_file(const char* host_path, struct stat& info) {
  int descriptor = open(host_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return -1;
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

TextFile* text_open_host(const char* host_path) {
  TextFile* file = free_text_file();
  if (file == nullptr) return nullptr;
  if (const MemoryFile* memory = find_memory_file(host_path)) return start_text_file(file, IN_MEMORY, memory);
  struct stat info;
  int descriptor = open_plain_file(host_path, info);
  if (descriptor < 0) return nullptr;
  return start_text_file(file, descriptor, nullptr);
}

int text_file_kind(const char* dos_path) {
  if (find_memory_file(dos_path) != nullptr) return TEXT_FILE_READABLE;
  char host_path[HOST_PATH_MAX];
  if (dos_map_path(dos_path, host_path, sizeof host_path) != 0) return TEXT_FILE_MISSING;
  if (find_memory_file(host_path) != nullptr) return TEXT_FILE_READABLE;
  // What the shell's test -e sees: a link is followed, one to nothing is
  // no file.
  struct stat info;
  if (stat(host_path, &info) != 0) return TEXT_FILE_MISSING;
  if (S_ISDIR(info.st_mode)) return TEXT_FILE_DIRECTORY;
  if (S_ISCHR(info.st_mode)) {
    struct stat null_device;
    if (stat("/dev/null", &null_device) == 0 && S_ISCHR(null_device.st_mode) && null_device.st_rdev == info.st_rdev)
      return TEXT_FILE_EMPTY;
  }
  if (!S_ISREG(info.st_mode)) return TEXT_FILE_NOT_PLAIN;
  TextFile* file = text_open_host(host_path);
  if (file == nullptr) return TEXT_FILE_DENIED;
  text_close(file);
  return TEXT_FILE_READABLE;
}

// Takes a new window of filled bytes, nothing of it looked at yet.
static void take_window(TextFile* file, const uint8_t* window, int filled) {
  file->window = window;
  file->position = 0;
  file->filled = filled;
  file->cr_at = -1;
  file->eof_at = -1;
}

// Refills the window; returns false at the end of the file. A file in
// memory comes in pieces of the buffer's size, as a read would bring it.
static bool refill(TextFile* file) {
  if (file->descriptor == IN_MEMORY) {
    if (file->memory_left == 0) {
      file->ended = true;
      return false;
    }
    size_t piece = file->memory_left < (size_t)TEXT_BUFFER_BYTES ? file->memory_left : (size_t)TEXT_BUFFER_BYTES;
    take_window(file, file->memory_next, (int)piece);
    file->memory_next += piece;
    file->memory_left -= piece;
    return true;
  }
  for (;;) {
    ssize_t got = read(file->descriptor, file->buffer, sizeof file->buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file->ended = true;
      return false;
    }
    take_window(file, file->buffer, (int)got);
    return true;
  }
}

// Returns the offset of the next byte at or after offset at in the window
// (filled when there is none), kept in *next: each is looked for once, so
// a window costs one pass however it is read.
static int next_from(TextFile* file, int at, uint8_t byte, int* next) {
  if (*next < at) {
    const void* found = std::memchr(file->window + at, byte, (size_t)(file->filled - at));
    *next = found != nullptr ? (int)((const uint8_t*)found - file->window) : file->filled;
  }
  return *next;
}

// Returns the offset in the window of the first carriage return or Ctrl-Z
// at or after offset at (filled when there is none). Nothing before at
// holds a Ctrl-Z: reading stops there.
static int special_from(TextFile* file, int at) {
  int cr = next_from(file, at, '\r', &file->cr_at);
  int eof = next_from(file, at, CTRL_Z, &file->eof_at);
  return cr < eof ? cr : eof;
}

int text_read_line(TextFile* file, char* dest, int size) {
  if (size <= 0) return 0;
  int stored = 0;
  int room = size - 1;
  while (stored < room && !file->ended) {
    if (file->position == file->filled && !refill(file)) break;
    const uint8_t* next = file->window + file->position;
    const uint8_t* end = file->window + file->filled;
    bool line_done = false;
    // Whole runs at a time: find the first newline, carriage return or
    // Ctrl-Z within the room left and copy what lies before it.
    while (next < end && stored < room) {
      size_t span = (size_t)(end - next);
      if (span > (size_t)(room - stored)) span = (size_t)(room - stored);
      const uint8_t* stop = (const uint8_t*)std::memchr(next, '\n', span);
      size_t plain = stop != nullptr ? (size_t)(stop - next) : span;
      int at = (int)(next - file->window);
      size_t before_special = (size_t)(special_from(file, at) - at);
      if (before_special < plain) plain = before_special;
      std::memcpy(dest + stored, next, plain);
      stored += (int)plain;
      next += plain;
      if (next == end || stored == room) break;
      uint8_t c = *next++;
      if (c == '\r') continue;
      if (c == CTRL_Z) {
        file->ended = true;
        break;
      }
      dest[stored++] = (char)c;  // the newline
      line_done = true;
      break;
    }
    file->position = (int)(next - file->window);
    if (line_done) break;
  }
  dest[stored] = '\0';
  return stored;
}

// Passes over reads that begin with lead from file->position (one such
// read starts there), sixteen bytes at a time, up to the first newline
// that no lead follows; file->position ends at the start of a read. Lines
// must come whole in a read and the bytes looked at must come before any
// Ctrl-Z; where either may fail it stops at the last read start it is sure
// of and leaves the rest to the line-by-line way. Carriage returns need no
// care: dropping one only shortens a line, and a newline followed by one
// ends the pass, so the read after it is read as text_read_line reads it.
static void skip_lead_blocks(TextFile* file, char lead, int room) {
#if defined(__SSE2__)
  constexpr int BLOCK = 16;
  if (room < 2 * BLOCK) return;
  const uint8_t* window = file->window;
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i leads = _mm_set1_epi8(lead);
  // No byte at limit or beyond is looked at.
  const int limit = next_from(file, file->position, CTRL_Z, &file->eof_at);
  int line_start = file->position;  // the read start it is sure of
  for (int q = line_start; q + BLOCK + 1 <= limit; q += BLOCK) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + q));
    __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + q + 1));
    unsigned newlines = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(here, newline));
    if (newlines == 0) {
      if (q + BLOCK - line_start > room) break;  // a line may outgrow a read
      continue;
    }
    if (q + __builtin_ctz(newlines) - line_start >= room) break;
    unsigned led = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(after, leads));
    unsigned other = newlines & ~led;
    if (other != 0) {
      line_start = q + __builtin_ctz(other) + 1;
      break;
    }
    line_start = q + (31 - __builtin_clz(newlines)) + 1;
  }
  file->position = line_start;
#else
  (void)file;
  (void)lead;
  (void)room;
#endif
}

int text_read_line_skipping(TextFile* file, char lead, char* dest, int size) {
  if (size <= 0) return 0;
  const int room = size - 1;
  for (;;) {
    if (!file->ended && file->position < file->filled && file->window[file->position] == (uint8_t)lead)
      skip_lead_blocks(file, lead, room);
    // Whole reads that begin with lead and lie in the window before any
    // carriage return or Ctrl-Z are passed over where they stand; the rest
    // (a read across a refill, one that a special byte touches) is read.
    while (!file->ended && file->position < file->filled && file->window[file->position] == (uint8_t)lead) {
      int at = file->position;
      int span = file->filled - at < room ? file->filled - at : room;
      const void* stop = std::memchr(file->window + at, '\n', (size_t)span);
      int end;
      if (stop != nullptr)
        end = (int)((const uint8_t*)stop - file->window) + 1;
      else if (span == room)
        end = at + room;  // a long line's first read
      else
        break;
      if (special_from(file, at) < end) break;
      file->position = end;
    }
    int length = text_read_line(file, dest, size);
    if (length == 0 || dest[0] != lead) return length;
  }
}

// Makes the bytes of a whole file in buffer what DOS text mode reads: cut
// at a Ctrl-Z, the carriage returns dropped, a NUL after them. Returns the
// length kept.
static int text_mode_whole(char* buffer, size_t filled) {
  if (void* eof = std::memchr(buffer, CTRL_Z, filled)) filled = (size_t)((char*)eof - buffer);
  if (char* cr = (char*)std::memchr(buffer, '\r', filled)) {
    char* out = cr;
    for (const char* in = cr; in < buffer + filled; ++in)
      if (*in != '\r') *out++ = *in;
    filled = (size_t)(out - buffer);
  }
  buffer[filled] = '\0';
  return (int)filled;
}

int text_read_whole(const char* host_path, char* buffer, int capacity) {
  if (capacity <= 0) return TEXT_TOO_LONG;
  if (const MemoryFile* memory = find_memory_file(host_path)) {
    if (memory->size >= (size_t)capacity) return TEXT_TOO_LONG;
    std::memcpy(buffer, memory->bytes, memory->size);
    return text_mode_whole(buffer, memory->size);
  }
  struct stat info;
  int descriptor = open_plain_file(host_path, info);
  if (descriptor < 0) return TEXT_UNREADABLE;
  // One byte more than may be kept tells a file too long; a read that
  // reaches the size fstat gave ends it, a file growing meanwhile being
  // taken as it was.
  size_t wanted = (size_t)capacity;
  size_t filled = 0;
  while (filled < wanted) {
    ssize_t got = read(descriptor, buffer + filled, wanted - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += (size_t)got;
    if (info.st_size > 0 && (off_t)filled >= info.st_size) break;
  }
  close(descriptor);
  if (filled == wanted) return TEXT_TOO_LONG;
  return text_mode_whole(buffer, filled);
}

void text_close(TextFile* file) {
  if (file == nullptr || !file->in_use) return;
  if (file->descriptor != IN_MEMORY) close(file->descriptor);
  file->in_use = false;
}
