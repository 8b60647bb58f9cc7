/*
 * Writes one input to a per-process file under /tmp; the returned path lives in a static buffer
 * that each call overwrites.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "fuzz_common.h"

const char* fuzz_write_file(const char* stem, const uint8_t* data, size_t size) {
  static char path[128];
  std::snprintf(path, sizeof path, "/tmp/dawndusk-fuzz-%d-%s", (int)getpid(), stem);
  FILE* file = std::fopen(path, "wb");
  if (!file) __builtin_trap();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}
