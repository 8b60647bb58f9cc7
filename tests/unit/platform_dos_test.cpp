// DOS services: path mapping, text files in DOS text mode, far memory and
// the time of day.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "../common/temp_tree.h"

namespace {

// A temporary directory tree, removed with everything in it at the end.
class PlatformDos : public ::testing::Test {
 protected:
  TempTree tree{"plat"};
  const std::string& root = tree.root;

  void SetUp() override { headless_reset(); }
  void TearDown() override {
    unsetenv("DAWNDUSK_DRIVE_C");
    unsetenv("DAWNDUSK_DRIVE_D");
  }
  void make_dir(const std::string& relative) { ASSERT_EQ(mkdir((root + "/" + relative).c_str(), 0755), 0); }
  void write_file(const std::string& relative, const std::string& bytes) {
    FILE* f = std::fopen((root + "/" + relative).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string map(const char* dos_path) {
    char host[HOST_PATH_MAX];
    EXPECT_EQ(dos_map_path(dos_path, host, sizeof host), 0) << dos_path;
    return host;
  }
};

TEST_F(PlatformDos, PathsMapDrivesSeparatorsAndCase) {
  make_dir("Bible");
  make_dir("Bible/topics27");
  write_file("Bible/topics27/T27650", "x");
  make_dir("exact");
  make_dir("EXACT");
  make_dir("small");
  make_dir("Mixed");
  make_dir("mixed");
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\BIBLE\\TOPICS27\\T27650", root + "/Bible/topics27/T27650"},
      {"c:/bible/Topics27/t27650", root + "/Bible/topics27/T27650"},
      {"C:\\BIBLE\\\\TOPICS27/", root + "/Bible/topics27"},
      {"C:\\BIBLE\\MISSING\\T1", root + "/Bible/MISSING/T1"},  // kept as written past a missing part
      {"C:\\exact", root + "/exact"},                        // the exact name wins over a case match
      {"C:\\EXACT", root + "/EXACT"},
      {"C:\\SMALL\\", root + "/small"},
      {"C:\\MIXED", root + "/mixed"},  // small letters before any other case
      {"C:\\mIXED", root + "/mixed"},
      {"C:", root},
      {"D:\\etc", "/etc"},  // an unset drive is the root
  };
  for (const Case& c : cases) EXPECT_EQ(map(c.dos), c.host) << c.dos;

  // Without a drive: absolute as it stands, relative to the current directory.
  std::string absolute = root + "\\BIBLE\\TOPICS27";
  EXPECT_EQ(map(absolute.c_str()), root + "/Bible/topics27");
  char saved[HOST_PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(map("bible\\TOPICS27\\t27650"), "Bible/topics27/T27650");
  EXPECT_EQ(map("."), ".");
  ASSERT_EQ(chdir(saved), 0);

  // A drive set to an empty value is the root too.
  setenv("DAWNDUSK_DRIVE_D", "", 1);
  EXPECT_EQ(map("D:\\tmp"), "/tmp");
}

TEST_F(PlatformDos, PathThatDoesNotFitIsRefused) {
  char small[8];
  EXPECT_EQ(dos_map_path("D:\\TMP\\LONGNAME", small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(dos_map_path("D:\\T", small, sizeof small), 0);
  EXPECT_STREQ(small, "/T");
}

TEST_F(PlatformDos, TextFilesReadAsDosTextMode) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  write_file("dos.txt", "one\r\ntwo\r\r\n\r\nlast");
  write_file("ctrlz.txt", "keep\nthis\x1atail\nmore\n");
  make_dir("folder");

  TextFile* file = text_open("C:\\DOS.TXT");
  ASSERT_NE(file, nullptr);
  char line[64];
  const char* expected[] = {"one\n", "two\n", "\n", "last"};
  for (const char* want : expected) {
    EXPECT_EQ(text_read_line(file, line, sizeof line), (int)std::strlen(want));
    EXPECT_STREQ(line, want);
  }
  EXPECT_EQ(text_read_line(file, line, sizeof line), 0);
  EXPECT_STREQ(line, "");
  text_close(file);

  file = text_open("C:\\ctrlz.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(text_read_line(file, line, sizeof line), 5);
  EXPECT_EQ(text_read_line(file, line, sizeof line), 4);
  EXPECT_STREQ(line, "this");
  EXPECT_EQ(text_read_line(file, line, sizeof line), 0);
  EXPECT_EQ(text_read_line(file, line, sizeof line), 0);  // Ctrl-Z stays the end
  text_close(file);

  EXPECT_EQ(text_open("C:\\folder"), nullptr);
  EXPECT_EQ(text_open("C:\\missing.txt"), nullptr);
}

TEST_F(PlatformDos, OnlyPlainFilesAreTextFiles) {
  // A FIFO without a writer would block the open for ever; a device could
  // be read for ever. Both count as files that cannot be opened.
  ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0644), 0);
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  EXPECT_EQ(text_open("C:\\pipe"), nullptr);
  EXPECT_EQ(text_open("/dev/zero"), nullptr);
}

TEST_F(PlatformDos, LongLinesComeInPiecesAcrossTheBuffer) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  // Longer than the read buffer, with CRs straddling its refills.
  std::string content;
  std::string expected;
  for (int i = 0; i < 50000; i++) {
    char c = (char)('a' + i % 26);
    content += c;
    expected += c;
    if (i % 7 == 0) content += '\r';
  }
  content += "\r\nend\n";
  write_file("long.txt", content);
  TextFile* file = text_open("C:\\LONG.TXT");
  ASSERT_NE(file, nullptr);
  std::string joined;
  char piece[100];
  int n;
  int pieces = 0;
  while ((n = text_read_line(file, piece, sizeof piece)) > 0) {
    EXPECT_LE(n, 99);
    EXPECT_EQ((int)std::strlen(piece), n);
    if (joined.size() < expected.size()) {
      EXPECT_EQ(n, std::min(99, (int)(expected.size() + 1 - joined.size())));
    }
    joined += piece;
    pieces++;
  }
  EXPECT_EQ(joined, expected + "\nend\n");
  EXPECT_EQ(pieces, (int)((expected.size() + 1 + 98) / 99) + 1);
  text_close(file);
}

TEST_F(PlatformDos, TextFilePoolIsSmallAndReusable) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  write_file("a", "a\n");
  TextFile* open_files[8];
  int opened = 0;
  while (opened < 8 && (open_files[opened] = text_open("C:\\A")) != nullptr) opened++;
  EXPECT_GE(opened, 2);
  EXPECT_LT(opened, 8);
  text_close(open_files[0]);
  TextFile* again = text_open("C:\\A");
  ASSERT_NE(again, nullptr);
  char line[8];
  EXPECT_EQ(text_read_line(again, line, sizeof line), 2);  // a fresh read from the start
  text_close(again);
  for (int i = 1; i < opened; i++) text_close(open_files[i]);
  text_close(nullptr);
}

// Reads a text file to its end in pieces of at most size - 1 characters.
std::vector<std::string> read_pieces(const char* path, int size) {
  std::vector<std::string> pieces;
  TextFile* file = text_open(path);
  if (file == nullptr) return pieces;
  std::vector<char> piece((size_t)size);
  while (text_read_line(file, piece.data(), size) > 0) pieces.push_back(piece.data());
  text_close(file);
  return pieces;
}

TEST_F(PlatformDos, FileInMemoryReadsAsTheSameFileOnDisk) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  std::string long_line;
  for (int i = 0; i < 70000; i++) long_line += i % 9 == 0 ? '\r' : (char)('a' + i % 26);
  const std::string contents[] = {
      "", "one\r\ntwo\r\r\n\r\nlast", "keep\nthis\x1atail\nmore\n", long_line + "\r\nend\x1a\n",
      std::string(32767, 'x') + "\r\n" + std::string(40000, '\n'),  // a CR and LF split by a refill
  };
  for (const std::string& content : contents) {
    write_file("disk.txt", content);
    ASSERT_EQ(text_memory_file("memory", (const uint8_t*)content.data(), content.size()), 0);
    for (int size : {2, 81, 255}) {
      std::vector<std::string> disk = read_pieces("C:\\disk.txt", size);
      EXPECT_EQ(read_pieces("memory", size), disk) << content.substr(0, 20) << " in pieces of " << size;
    }
    // Read whole, into room enough and into too little.
    std::string host = root + "/disk.txt";
    for (int capacity : {(int)content.size() + 1, (int)content.size() / 2 + 1}) {
      std::vector<char> from_disk((size_t)capacity), from_memory((size_t)capacity);
      int length = text_read_whole(host.c_str(), from_disk.data(), capacity);
      ASSERT_EQ(text_read_whole("memory", from_memory.data(), capacity), length) << content.substr(0, 20);
      if (length >= 0) {
        EXPECT_EQ(std::string(from_memory.data(), (size_t)length), std::string(from_disk.data(), (size_t)length));
      }
    }
  }
}

// Reads a text file to its end, passing over the reads that begin with a
// blank.
std::vector<std::string> read_unblank_pieces(const char* path, int size) {
  std::vector<std::string> pieces;
  TextFile* file = text_open(path);
  if (file == nullptr) return pieces;
  std::vector<char> piece((size_t)size);
  while (text_read_line_skipping(file, ' ', piece.data(), size) > 0) pieces.push_back(piece.data());
  text_close(file);
  return pieces;
}

TEST_F(PlatformDos, SkippingReadsLeavesWhatReadingEveryLineLeaves) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  // Body lines (a blank first) between headers, with every road off the
  // quick way: a carriage return inside a line and before its blank, lines
  // of exactly one read and one byte more, a long line whose later read
  // begins with a letter, a line across a refill, and a Ctrl-Z.
  std::string body;
  for (int i = 0; i < 3000; i++) body += " line " + std::to_string(i) + " of a body\n";
  // A header after a body line of each length: its newline at every place
  // of a block of sixteen bytes and of the next.
  std::string aligned = "0\n";
  for (int length = 2; length < 48; length++) {
    aligned.append(1, ' ').append((size_t)(length - 2), 'x').append("\nH");
    aligned.append(std::to_string(length)).append(1, '\n');
  }
  std::string crlf_body;
  for (int i = 0; i < 3000; i++) crlf_body += " line " + std::to_string(i) + (i % 3 ? "\r\n" : "\r\r\n");
  std::string long_blank = " " + std::string(253, 'a') + "\n " + std::string(254, 'b') + "\n " + std::string(400, 'c') + "x\n";
  const std::string contents[] = {
      "", "1 head\n" + body + "2 next\n" + body + "\n3 last",
      "1 head\r\n \r\n\r two\r\n three\n4\n",
      "1\n" + long_blank + " " + std::string(254, ' ') + "5 after a long blank run\n",
      std::string(32760, ' ') + "\n" + " " + std::string(30, 'x') + "\n6 across\n" + body,
      "7\n" + body + "\x1a" "8 after the end\n" + body,
      // A carriage return that makes a long line one read, and a Ctrl-Z
      // in a line passed over.
      "9\n " + std::string(250, 'a') + "\raaQ\n10\n", "11\n abc\x1a" " def\n12\n",
      "13\n" + body + " abc\x1a" " def\n" + body + "14\n",
      "15\n" + body + "\r\r16 after carriage returns\n \r\n" + body + "\n\r \r\n17\n",
      // Lines ended by CR LF, as DOS writes them; one of 254 characters
      // before its CR, whose newline is a read of its own.
      aligned + body,
      "18\r\n" + crlf_body + " " + std::string(252, 'd') + "\r\n " + std::string(253, 'e') + "\r\n" + crlf_body + "19\r\n",
  };
  for (const std::string& content : contents) {
    write_file("skip.txt", content);
    ASSERT_EQ(text_memory_file("skip", (const uint8_t*)content.data(), content.size()), 0);
    for (int size : {2, 81, 255}) {
      std::vector<std::string> wanted;
      for (const std::string& piece : read_pieces("C:\\skip.txt", size))
        if (piece[0] != ' ') wanted.push_back(piece);
      EXPECT_EQ(read_unblank_pieces("C:\\skip.txt", size), wanted) << content.substr(0, 20) << " in pieces of " << size;
      EXPECT_EQ(read_unblank_pieces("skip", size), wanted) << content.substr(0, 20) << " in pieces of " << size;
    }
  }
}

TEST_F(PlatformDos, FilesInMemoryAreFoundByTheirExactPath) {
  setenv("DAWNDUSK_DRIVE_C", root.c_str(), 1);
  write_file("a.txt", "disk\n");
  const uint8_t first[] = "first\n", second[] = "second\n";
  ASSERT_EQ(text_memory_file("C:\\a.txt", first, 6), 0);
  EXPECT_EQ(read_pieces("C:\\a.txt", 64), std::vector<std::string>{"first\n"});
  EXPECT_EQ(read_pieces("C:\\A.TXT", 64), std::vector<std::string>{"disk\n"});  // no mapping, no case
  ASSERT_EQ(text_memory_file("C:\\a.txt", second, 7), 0);  // replaced
  EXPECT_EQ(read_pieces("C:\\a.txt", 64), std::vector<std::string>{"second\n"});
  ASSERT_EQ(text_memory_file("C:\\a.txt", nullptr, 0), 0);  // taken away: the disk again
  EXPECT_EQ(read_pieces("C:\\a.txt", 64), std::vector<std::string>{"disk\n"});

  // The table is small; a fresh machine empties it.
  const char* names[] = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
  int put = 0;
  while (put < 8 && text_memory_file(names[put], first, 6) == 0) put++;
  EXPECT_GE(put, 1);
  EXPECT_LT(put, 8);
  headless_reset();
  EXPECT_EQ(text_open("m0"), nullptr);
}

TEST_F(PlatformDos, FarMemoryHonoursTheLimit) {
  far_memory_limit = 10000;
  void* a = far_alloc(6000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(far_alloc(4001), nullptr);
  void* b = far_alloc(4000);
  ASSERT_NE(b, nullptr);
  std::memset(a, 1, 6000);
  far_free(a);
  void* c = far_alloc(6000);
  EXPECT_NE(c, nullptr);
  far_free(b);
  far_free(c);
  far_free(nullptr);

  far_memory_limit = 4095;
  EXPECT_EQ(far_alloc(4096), nullptr);

  // A fresh machine starts counting anew; old blocks can still be freed.
  far_memory_limit = -1;
  void* old = far_alloc(50000);
  ASSERT_NE(old, nullptr);
  headless_reset();
  far_memory_limit = 50000;
  void* fresh = far_alloc(50000);
  EXPECT_NE(fresh, nullptr);
  far_free(old);
  far_free(fresh);
}

TEST_F(PlatformDos, HeadlessTimeOfDayIsManual) {
  DosDateTime now;
  dos_get_date_time(&now);
  EXPECT_EQ(now.year, 2026);
  EXPECT_EQ(now.month, 1);
  EXPECT_EQ(now.day, 1);
  EXPECT_EQ(now.hour, 0);
  EXPECT_EQ(bios_ticks_since_midnight(), 0u);
  headless_set_date_time(DosDateTime{2027, 2, 28, 13, 59, 30, 0});
  headless_set_bios_ticks(65543);
  dos_get_date_time(&now);
  EXPECT_EQ(now.month, 2);
  EXPECT_EQ(now.hour, 13);
  EXPECT_EQ(now.second, 30);
  EXPECT_EQ(bios_ticks_since_midnight(), 65543u);

  // Without the manual clock: the host's local time.
  platform_date_time_hook = nullptr;
  platform_bios_ticks_hook = nullptr;
  dos_get_date_time(&now);
  EXPECT_GE(now.year, 2024);
  uint32_t ticks = bios_ticks_since_midnight();
  EXPECT_LT(ticks, 86400ull * TICK_HZ_NUMERATOR / 65536 + 1);
  uint32_t from_clock = (uint32_t)(((uint64_t)now.hour * 3600 + now.minute * 60 + now.second) * TICK_HZ_NUMERATOR / 65536);
  EXPECT_LE(ticks - from_clock, 19u * 2);  // the same second, give or take a boundary
}

}  // namespace
