// Loading a topic that stands at the end of a 2 MB topic file, side by side
// with `grep -m1` finding its header line in the same file, and with the two
// floors under the reader: the text-file reads alone and raw block reads.
//
// bench/reader_vs_grep.sh runs it and checks that the load takes no more
// than twice grep's time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "topic/topic.h"

extern char** environ;

namespace {

constexpr size_t FILE_BYTES = 2u * 1024 * 1024;
constexpr TopicNumber FIRST_TOPIC = 10000;
constexpr TopicNumber LAST_TOPIC = 99999;  // the wanted one, last in the file
constexpr int BODY_LINES = 14;
constexpr char DOS_PATH[] = "C:\\T99999";
constexpr char GREP_PATTERN[] = "^99999 ";

char topic_buffer[TOPIC_BUFFER_MAX];
char host_dir[64] = "/tmp/dawndusk-bench-XXXXXX";
std::string host_file;

// Writes the topic file once: topics of 14 body lines of about 70
// characters with CR LF line ends and an empty line between topics, as old
// collections have them, up to 2 MB, then the wanted topic.
void make_file() {
  if (!host_file.empty()) return;
  if (!mkdtemp(host_dir)) std::abort();
  setenv("DAWNDUSK_DRIVE_C", host_dir, 1);
  host_file = std::string(host_dir) + "/T99999";
  FILE* f = std::fopen(host_file.c_str(), "wb");
  if (!f) std::abort();
  size_t written = 0;
  TopicNumber topic = FIRST_TOPIC;
  while (written < FILE_BYTES) {
    written += (size_t)std::fprintf(f, "%u Morning, %u\r\n", topic, topic);
    for (int k = 0; k < BODY_LINES; ++k)
      written += (size_t)std::fprintf(f, " Line %2d of topic %u: see \\\\%u\\\\ for the reading of the next day.\r\n",
                                      k, topic, topic + 1);
    written += (size_t)std::fprintf(f, "\r\n");
    ++topic;
  }
  std::fprintf(f, "%u The last topic\r\n", LAST_TOPIC);
  for (int k = 0; k < BODY_LINES; ++k) std::fprintf(f, " Last line %d\r\n", k);
  std::fclose(f);
}

void prepare() {
  headless_reset(80, 25);
  make_file();
  topic_text.text_buffer = topic_buffer;
  topic_text.buffer_size = TOPIC_BUFFER_MAX;
}

void BM_ReadTopicAtEnd(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    uint16_t result = read_topic(DOS_PATH, LAST_TOPIC);
    if (result != TOPIC_LOADED || topic_text.last_line != BODY_LINES - 1) {
      state.SkipWithError("topic not loaded");
      break;
    }
    benchmark::DoNotOptimize(topic_text.last_line);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FILE_BYTES);
}
BENCHMARK(BM_ReadTopicAtEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// What grep needs, as a user would run it: spawn, search, exit.
void BM_GrepHeader(benchmark::State& state) {
  prepare();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {(char*)"grep", (char*)"-m1", (char*)GREP_PATTERN, (char*)host_file.c_str(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("grep did not find the header");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FILE_BYTES);
}
BENCHMARK(BM_GrepHeader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The platform's text-file reads alone, line by line through the file.
void BM_TextReadLines(benchmark::State& state) {
  prepare();
  char line[TOPIC_READ_MAX + 1];
  for (auto _ : state) {
    TextFile* file = text_open(DOS_PATH);
    if (!file) {
      state.SkipWithError("cannot open");
      break;
    }
    int lines = 0;
    while (text_read_line(file, line, sizeof line) > 0) ++lines;
    text_close(file);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FILE_BYTES);
}
BENCHMARK(BM_TextReadLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the file in 64 KiB blocks with its newlines counted.
void BM_RawBlockReads(benchmark::State& state) {
  prepare();
  static char block[65536];
  for (auto _ : state) {
    int fd = open(host_file.c_str(), O_RDONLY);
    size_t newlines = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0)
      for (const char* p = block; (p = (const char*)std::memchr(p, '\n', (size_t)(block + got - p))); ++p) ++newlines;
    close(fd);
    benchmark::DoNotOptimize(newlines);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)FILE_BYTES);
}
BENCHMARK(BM_RawBlockReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!host_file.empty()) {
    std::remove(host_file.c_str());
    rmdir(host_dir);
  }
  return 0;
}
