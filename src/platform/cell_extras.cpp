// The parallel arrays of the two segments, the table of clusters, and the
// entries of saved rectangles.
#include "platform/cell_extras.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/unicode.h"

namespace {

constexpr int CELLS_MAX = (int)(VIDEO_SEGMENT_BYTES / 2);

// Clusters are kept for the whole run, so that a cell saved under a box
// still names its cluster when the box closes; a run that meets more
// distinct ones than this shows stand-ins for the rest.
constexpr int CLUSTERS_MAX = 65536 - EXTRA_FIRST_CLUSTER;
CellCluster clusters[CLUSTERS_MAX];
int cluster_count;
// Open addressing over the clusters: entry + 1, or 0 for an empty slot.
constexpr uint32_t HASH_SLOTS = 1u << 17;
uint16_t hash_slots[HASH_SLOTS];

// The entries of clusters of one code point and no marks (most cells of
// a page in any script), by their code point, found without hashing
// their bytes; code point 0 marks an empty slot (no cluster starts with
// NUL).
constexpr uint32_t SINGLE_SLOTS = 1u << 10;
struct SingleSlot {
  uint32_t code_point;
  uint16_t entry;
};
SingleSlot singles[SINGLE_SLOTS];

// Rectangles saved by boxes and the screen saver: at most this many are
// open at once (a menu over a box over the page, the saver over them).
constexpr int SAVED_MAX = 8;
struct SavedRect {
  const uint8_t* buffer;
  int16_t left, top, right, bottom;
  uint16_t entries[CELLS_MAX];
};
SavedRect saved[SAVED_MAX];
int next_evicted;

uint32_t hash_of(const char* utf8, int length) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < length; ++i) hash = (hash ^ (uint8_t)utf8[i]) * 16777619u;
  return hash;
}

// Returns the entry of a cluster, taken into the table on first sight, or
// EXTRA_NONE when the table is full. Kept out of text_cluster, whose
// usual way (a character met before) then needs no registers saved.
[[gnu::noinline]] uint16_t intern(const char* utf8, int length, int cells) {
  uint32_t slot = hash_of(utf8, length) & (HASH_SLOTS - 1);
  for (;; slot = (slot + 1) & (HASH_SLOTS - 1)) {
    uint16_t held = hash_slots[slot];
    if (held == 0) break;
    const CellCluster& cluster = clusters[held - 1];
    if (cluster.length == length && std::memcmp(cluster.utf8, utf8, (size_t)length) == 0)
      return (uint16_t)(held - 1 + EXTRA_FIRST_CLUSTER);
  }
  if (cluster_count == CLUSTERS_MAX) return EXTRA_NONE;
  CellCluster& cluster = clusters[cluster_count++];
  cluster.length = (uint8_t)length;
  cluster.cells = (uint8_t)cells;
  std::memcpy(cluster.utf8, utf8, (size_t)length);
  hash_slots[slot] = (uint16_t)cluster_count;
  return (uint16_t)(cluster_count - 1 + EXTRA_FIRST_CLUSTER);
}

// Returns the entry of a cell whose code shows a cluster, else EXTRA_NONE.
uint16_t entry_at(const uint8_t* memory, const uint16_t* extras, uint32_t cell) {
  return memory[cell * 2] == EXTRA_CELL_CODE ? extras[cell] : EXTRA_NONE;
}

bool is_wide_cluster(uint16_t entry) {
  return entry >= EXTRA_FIRST_CLUSTER && clusters[entry - EXTRA_FIRST_CLUSTER].cells == 2;
}

}  // namespace

int cell_extras_used;
uint16_t cell_extras_mono[CELLS_MAX];
uint16_t cell_extras_colour[CELLS_MAX];

int text_cluster(const char* text, uint16_t* entry, int* cells) {
  auto* s = reinterpret_cast<const unsigned char*>(text);
  uint32_t code_point = s[0];
  int length = s[0] != 0 && s[0] < 0x80 ? 1 : utf8_next(s, 4, &code_point);
  if (length == 0) return 0;
  *cells = unicode_cells(code_point);
  if (*cells == 0) *cells = 1;  // a mark with no letter before it: a cell of its own
  bool hidden = unicode_class(code_point) == UNICODE_HIDDEN;
  // The marks of the cell; those beyond the cluster's room are passed over.
  const int lead = length;
  int kept = length;
  for (;;) {
    uint32_t mark;
    if (s[length] < 0x80) break;
    int step = utf8_next(s + length, 4, &mark);
    if (step == 0 || unicode_class(mark) != UNICODE_COMBINING) break;
    if (kept == length && length + step <= CLUSTER_BYTES_MAX) kept += step;
    length += step;
  }
  if (hidden) {
    *entry = EXTRA_NONE;
    *cells = 1;
    return length;
  }
  SingleSlot* single = kept == lead ? &singles[code_point & (SINGLE_SLOTS - 1)] : nullptr;
  if (single != nullptr && single->code_point == code_point) {
    *entry = single->entry;
    return length;
  }
  *entry = intern(text, kept, *cells);
  if (*entry == EXTRA_NONE) {
    *cells = 1;
    return length;
  }
  cell_extras_used = 1;
  if (single != nullptr) *single = SingleSlot{code_point, *entry};
  return length;
}

const CellCluster* cell_cluster(uint16_t entry) { return &clusters[entry - EXTRA_FIRST_CLUSTER]; }

uint16_t cell_shows(const uint8_t* memory, int columns, int visible_columns, int column, int row) {
  if (!cell_extras_used) return EXTRA_NONE;
  const uint16_t* extras = cell_extras(memory);
  uint32_t cell = (uint32_t)row * (uint32_t)columns + (uint32_t)column;
  uint16_t entry = entry_at(memory, extras, cell);
  if (entry == EXTRA_NONE) return EXTRA_NONE;
  if (entry == EXTRA_WIDE_RIGHT)
    return column > 0 && is_wide_cluster(entry_at(memory, extras, cell - 1)) ? EXTRA_WIDE_RIGHT : EXTRA_HALF_BLANK;
  if (is_wide_cluster(entry) &&
      (column + 1 >= visible_columns || entry_at(memory, extras, cell + 1) != EXTRA_WIDE_RIGHT))
    return EXTRA_HALF_BLANK;
  return entry;
}

int cell_shown_text(const uint8_t* memory, int columns, int visible_columns, int column, int row, char* out) {
  uint16_t shows = cell_shows(memory, columns, visible_columns, column, row);
  int length = 0;
  if (shows == EXTRA_HALF_BLANK) {
    out[length++] = ' ';
  } else if (shows >= EXTRA_FIRST_CLUSTER) {
    const CellCluster* cluster = cell_cluster(shows);
    std::memcpy(out, cluster->utf8, cluster->length);
    length = cluster->length;
  } else if (shows == EXTRA_NONE) {
    length = utf8_encode(cp437_unicode[memory[((uint32_t)row * (uint32_t)columns + (uint32_t)column) * 2]], out);
  }
  out[length] = '\0';
  return length;
}

void cell_extras_save(const uint8_t* buffer, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const uint8_t* memory, int columns, int rows) {
  if (!cell_extras_used) return;  // nothing saved before either
  SavedRect* rect = nullptr;
  for (SavedRect& each : saved)
    if (each.buffer == buffer) rect = &each;
  for (int i = 0; rect == nullptr && i < SAVED_MAX; ++i)
    if (saved[i].buffer == nullptr) rect = &saved[i];
  if (rect == nullptr) {
    rect = &saved[next_evicted];
    next_evicted = (next_evicted + 1) % SAVED_MAX;
  }
  const uint16_t* extras = cell_extras(memory);
  size_t index = 0;
  bool any = false;
  for (int row = top; row <= bottom; row++) {
    for (int column = left; column <= right; column++, index++) {
      if (index >= (size_t)CELLS_MAX) break;
      uint16_t entry = EXTRA_NONE;
      if (column >= 1 && row >= 1 && column <= columns && row <= rows)
        entry = entry_at(memory, extras, (uint32_t)(row - 1) * (uint32_t)columns + (uint32_t)(column - 1));
      rect->entries[index] = entry;
      any = any || entry != EXTRA_NONE;
    }
  }
  rect->buffer = any ? buffer : nullptr;
  rect->left = left;
  rect->top = top;
  rect->right = right;
  rect->bottom = bottom;
}

void cell_extras_restore(const uint8_t* buffer, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         const uint8_t* memory, int columns, int rows) {
  if (!cell_extras_used) return;
  const SavedRect* rect = nullptr;
  for (const SavedRect& each : saved)
    if (each.buffer == buffer && each.left == left && each.top == top && each.right == right &&
        each.bottom == bottom)
      rect = &each;
  if (rect == nullptr) return;
  uint16_t* extras = cell_extras(memory);
  size_t index = 0;
  for (int row = top; row <= bottom; row++) {
    for (int column = left; column <= right; column++, index++) {
      if (index >= (size_t)CELLS_MAX) break;
      if (column < 1 || row < 1 || column > columns || row > rows) continue;
      // The caller's buffer decides: a cell it no longer holds as a
      // cluster's code stays the plain code it holds.
      if (rect->entries[index] == EXTRA_NONE || buffer[index * 2] != EXTRA_CELL_CODE) continue;
      extras[(uint32_t)(row - 1) * (uint32_t)columns + (uint32_t)(column - 1)] = rect->entries[index];
    }
  }
}

void cell_extras_reset() {
  // Nothing was touched before the first cluster: a page of code page 437
  // never brings these pages in.
  if (!cell_extras_used) return;
  for (SavedRect& each : saved) each.buffer = nullptr;
  next_evicted = 0;
  std::memset(cell_extras_mono, 0, sizeof cell_extras_mono);
  std::memset(cell_extras_colour, 0, sizeof cell_extras_colour);
  std::memset(hash_slots, 0, sizeof hash_slots);
  std::memset(singles, 0, sizeof singles);
  cluster_count = 0;
  cell_extras_used = 0;
}
