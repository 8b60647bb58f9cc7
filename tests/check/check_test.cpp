#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "collection_check.h"
#include "core/core.h"

namespace {

// A collection in a temporary folder, written file by file.
struct Collection {
  std::string root;

  Collection() {
    char pattern[] = "/tmp/dawndusk-check-XXXXXX";
    root = mkdtemp(pattern);
  }
  ~Collection() { std::system(("rm -rf '" + root + "'").c_str()); }

  void write(const std::string& relative, const std::string& text) {
    std::string path = root + "/" + relative;
    for (size_t at = path.find('/', root.size() + 1); at != std::string::npos; at = path.find('/', at + 1))
      mkdir(path.substr(0, at).c_str(), 0755);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // Writes every reading of the year, each with one line of text.
  void write_readings() {
    std::string files[100];
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= days_in_month[month - 1]; ++day)
        for (int evening = 0; evening <= 1; ++evening) {
          TopicNumber topic = topic_for_date((int16_t)month, (int16_t)day, (int16_t)evening);
          files[(topic - 27600) / 50] += std::to_string(topic) + "\n A reading.\n";
        }
    for (int block = 0; block < 100; ++block)
      if (!files[block].empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "TOPICS27/T%05d", 27600 + block * 50);
        write(name, files[block]);
      }
  }

  // Runs the checker; returns its report and sets problems.
  std::string check(int& problems, const char* config = nullptr) {
    std::string report_path = root + "/report.txt";
    FILE* out = std::fopen(report_path.c_str(), "w+");
    problems = check_collection(root.c_str(), config, out);
    std::rewind(out);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, out)) text += line;
    std::fclose(out);
    return text;
  }
};

TEST(CollectionCheck, CompleteCollectionIsClean) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0 Index\n See \\\\27601\\\\.\n\n More.\n");
  int problems = -1;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 0) << report;
  EXPECT_NE(report.find("clean"), std::string::npos) << report;
}

TEST(CollectionCheck, NamesMissingReadings) {
  Collection collection;
  collection.write_readings();
  std::remove((collection.root + "/TOPICS27/T28150").c_str());  // 16-31 March, Evening
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 16) << report;
  EXPECT_NE(report.find("reading 16 March Evening (28151) is missing"), std::string::npos) << report;
  EXPECT_NE(report.find("reading 31 March Evening (28166) is missing"), std::string::npos) << report;
}

TEST(CollectionCheck, WrongBaseDirectoryIsOneLine) {
  Collection collection;
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("is the base directory right?"), std::string::npos) << report;
}

// One broken file per finding; each must be named with its line.
struct Finding {
  const char* name;
  const char* file;
  const char* text;
  const char* expected;
};

void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.name; }

class CollectionFindings : public ::testing::TestWithParam<Finding> {};

TEST_P(CollectionFindings, ReportsTheFault) {
  Collection collection;
  collection.write_readings();
  collection.write(GetParam().file, GetParam().text);
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_GE(problems, 1) << report;
  EXPECT_NE(report.find(GetParam().expected), std::string::npos) << report;
}

const std::string LONG_TOPIC = "1\n " + std::string(300, 'x') + "\n";
std::string many_lines() {
  std::string text = "5\n";
  for (int i = 0; i < 1700; ++i) text += " line\n";
  return text;
}
std::string big_topic() {
  std::string text = "6\n";
  for (int i = 0; i < 800; ++i) text += " " + std::string(78, 'y') + "\n";
  return text;
}
const std::string MANY_LINES = many_lines();
const std::string BIG_TOPIC = big_topic();

INSTANTIATE_TEST_SUITE_P(
    Broken, CollectionFindings,
    ::testing::Values(
        Finding{"DuplicateHeader", "TOPICS00/T00000", "1\n one\n1\n again\n", ":3: topic 1 appears again (first at line 1)"},
        Finding{"WrongFile", "TOPICS00/T00000", "60\n in the wrong file\n", "topic 60 is never found here"},
        Finding{"WrongGroup", "TOPICS03/T03000", "2999\n wrong group\n", "topic 2999 is never found here"},
        Finding{"RedirectNowhere", "TOPICS00/T00000", "1\n next 40\n", "topic 1 redirects to 40, which does not exist"},
        Finding{"RedirectCircle", "TOPICS00/T00000", "1\n next 2\n2\n next 3\n3\n next 1\n",
                "topic 1 starts a circle of redirections: 1 -> 2 -> 3 -> 1"},
        Finding{"LongLine", "TOPICS00/T00000", LONG_TOPIC.c_str(), ":2: line is longer than 254 characters"},
        Finding{"TooManyLines", "TOPICS00/T00000", MANY_LINES.c_str(), "topic 5 has 1700 lines"},
        Finding{"TooBig", "TOPICS00/T00000", BIG_TOPIC.c_str(), "so it is cut short"},
        Finding{"UnbalancedMarkup", "TOPICS00/T00000", "1\n a \\\\bright word\n", ":2: unbalanced highlight markup"},
        Finding{"ControlByte", "TOPICS00/T00000", "1\n bell \x07 here\n", ":2: control byte 0x07"},
        Finding{"TabLine", "TOPICS00/T00000", "1\n text\n\tindented\n", ":3: line starts with a tab"},
        Finding{"CtrlZ", "TOPICS00/T00000", "1\n text\x1a more text\n", "a Ctrl-Z at byte 7 ends the file"},
        Finding{"BadGroupDirectory", "TOPICS5/T05000", "5000\n x\n", "directory is never looked in"},
        Finding{"BadFileName", "TOPICS00/T00010", "10\n x\n", "file is never looked in"}),
    [](const ::testing::TestParamInfo<Finding>& info) { return std::string(info.param.name); });

TEST(CollectionCheck, ConfiguredSetIsChecked) {
  Collection collection;
  collection.write_readings();
  collection.write("NOTES00/T00000", "0\n notes index\n0\n twice\n");
  collection.write("check.cfg", "TOPICS NOTES 0\n");
  int problems = 0;
  std::string config = collection.root + "/check.cfg";
  std::string report = collection.check(problems, config.c_str());
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("NOTES00/T00000:3: topic 0 appears again"), std::string::npos) << report;
}

}  // namespace
