// What a cell shows beyond code page 437, kept beside video memory.
//
// A cell stays two bytes, code and attribute, wherever the rooms look. A
// cell that shows a character beyond code page 437 holds the code
// EXTRA_CELL_CODE, and the entry of the same index in a parallel array of
// its segment names what it shows: a cluster (a character with the
// combining marks that belong to its cell) from a table of clusters, or
// the right half of the wide character in the cell before. Every writer
// that stores a plain code clears the entry, and every console operation
// that moves cells moves the entries with them, so the two never part.
// Where the terminal cannot show a cluster the code itself is the
// stand-in, one per cell.
#pragma once
#include <cstdint>

constexpr uint8_t EXTRA_CELL_CODE = '?';
// Entries of the parallel arrays (and results of cell_shows).
constexpr uint16_t EXTRA_NONE = 0;        // the code shows as itself
constexpr uint16_t EXTRA_WIDE_RIGHT = 1;  // the right half of the wide character before
constexpr uint16_t EXTRA_HALF_BLANK = 2;  // cell_shows only: half a wide character, a blank
constexpr uint16_t EXTRA_FIRST_CLUSTER = 3;
// A text carries a cluster beyond code page 437 as this byte followed by
// the cluster's UTF-8 (its character, then its marks). A topic file never
// holds it, since text files drop their carriage returns, and neither does
// typed input, where it ends the line.
constexpr char TEXT_CLUSTER_ESCAPE = '\r';
constexpr int CLUSTER_BYTES_MAX = 14;

struct CellCluster {
  uint8_t length;  // bytes of utf8
  uint8_t cells;   // 1 or 2
  char utf8[CLUSTER_BYTES_MAX];
};

// Nonzero once a cell has shown a cluster since the last reset; until then
// no writer touches the parallel arrays, so pages of code page 437 cost
// what they always did.
extern int cell_extras_used;

// The parallel arrays of the two segments (cell_extras.cpp), and the
// monochrome segment's bytes that tell them apart (platform.h).
extern uint16_t cell_extras_mono[];
extern uint16_t cell_extras_colour[];
extern uint8_t video_mono[];

// Returns the parallel array of the segment whose first byte is memory:
// entry offset / 2 belongs to the cell at that byte offset. Inline, since
// every plain code written over a page with clusters clears its entry.
inline uint16_t* cell_extras(const uint8_t* memory) {
  return memory == video_mono ? cell_extras_mono : cell_extras_colour;
}

// Clears the entry of the cell at the byte offset (a plain code stored).
inline void cell_extra_clear(const uint8_t* memory, uint16_t offset) {
  if (cell_extras_used) cell_extras(memory)[offset >> 1] = EXTRA_NONE;
}

// Reads the cluster that follows a TEXT_CLUSTER_ESCAPE at text: one
// character and the combining marks after it. Returns the bytes it takes
// (0 when no well-formed character follows: the escape is then a code of
// its own) and stores its table entry (EXTRA_NONE when the character is
// one that never reaches a terminal, or the table is full: its stand-in
// shows) and its cells (1 or 2).
int text_cluster(const char* text, uint16_t* entry, int* cells);

// Returns the cluster of a table entry (EXTRA_FIRST_CLUSTER or above).
const CellCluster* cell_cluster(uint16_t entry);

// Returns what the cell shows of the screen (0-based, columns wide, of
// which the first visible_columns are seen): EXTRA_NONE for its code, a
// cluster entry, EXTRA_WIDE_RIGHT for the right half of a wide character
// whose left half shows, or EXTRA_HALF_BLANK where a box or the edge took
// the other half.
uint16_t cell_shows(const uint8_t* memory, int columns, int visible_columns, int column, int row);

// Writes what a cell shows as UTF-8 into out (CLUSTER_BYTES_MAX + 4 bytes,
// NUL-terminated): its cluster, a blank for a lone half, nothing for the
// right half of a wide character, else the code page 437 glyph of its
// code. Returns the length.
int cell_shown_text(const uint8_t* memory, int columns, int visible_columns, int column, int row, char* out);

// Saved rectangles keep their entries beside the caller's buffer.
void cell_extras_save(const uint8_t* buffer, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      const uint8_t* memory, int columns, int rows);
void cell_extras_restore(const uint8_t* buffer, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         const uint8_t* memory, int columns, int rows);

// No cell shows a cluster, the table and the saved rectangles are empty.
void cell_extras_reset();
