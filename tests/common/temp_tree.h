// A temporary directory tree for a test: a folder of its own under /tmp,
// made when the value is made and removed with everything in it when the
// value goes, files written and read below it by relative path.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct TempTree {
  std::string root;

  // Makes /tmp/dawndusk-<tag>-XXXXXX; a failure fails the test.
  explicit TempTree(const char* tag) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "/tmp/dawndusk-%s-XXXXXX", tag);
    if (mkdtemp(pattern) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern << " failed";
    root = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  std::string path(const std::string& relative) const { return root + "/" + relative; }

  // Writes bytes to a file below the root, making the folders on its way;
  // returns its path.
  std::string write(const std::string& relative, const std::string& bytes) const {
    std::string at = path(relative);
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    std::ofstream(at, std::ios::binary) << bytes;
    return at;
  }

  // What a file below the root holds, or "(missing)".
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("(missing)");
  }

  // Empties the tree and keeps its root.
  void clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(entry.path());
  }
};
