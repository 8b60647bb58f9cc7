// Dates to reading numbers, today's reading, and topic numbers to files.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "core/core.h"
#include "platform/headless/headless.h"

namespace {

// Builds in the shared topic_path buffer, where the directory is the prefix that build_topic_path
// extends in place. The copy is unbounded, so the directory must fit. Returning std::string takes
// a copy, so a later call cannot change an earlier result.
std::string path_for(const char* directory, TopicNumber topic) {
  std::strcpy(topic_path, directory);
  build_topic_path(topic);
  return topic_path;
}

struct Reading {
  int16_t month, day, evening;
  TopicNumber topic;
};

TEST(Numbering, DateRule) {
  // Each month spans 200 numbers from 27600, and evening adds 100. Days 1 to 15 add the day
  // itself, later days add the day plus 35. So 31 December, evening, is 27600 + 2200 + 100 + 66 =
  // 29966.
  const Reading readings[] = {
      {1, 1, 0, 27601},  {1, 15, 0, 27615}, {1, 16, 0, 27651},  {1, 31, 1, 27766},
      {2, 29, 0, 27864}, {2, 29, 1, 27964}, {3, 15, 0, 28015},  {3, 16, 1, 28151},
      {12, 31, 1, 29966}, {12, 1, 0, 29801},
  };
  for (const Reading& r : readings)
    EXPECT_EQ(topic_for_date(r.month, r.day, r.evening), r.topic)
        << r.day << "." << r.month << " evening " << r.evening;
}

struct Location {
  TopicNumber topic;
  const char* path;
};

TEST(Numbering, PathTable) {
  // The directory takes the thousands rounded down to a multiple of 3, the file name the number
  // rounded down to a multiple of 50. 11999 gives group 09 and T11950. The name keeps five digits,
  // so 100000 becomes T10000.
  const Location locations[] = {
      {27601, "C:\\BIBLE\\TOPICS27\\T27600"}, {27615, "C:\\BIBLE\\TOPICS27\\T27600"},
      {27651, "C:\\BIBLE\\TOPICS27\\T27650"}, {27766, "C:\\BIBLE\\TOPICS27\\T27750"},
      {27864, "C:\\BIBLE\\TOPICS27\\T27850"}, {28151, "C:\\BIBLE\\TOPICS27\\T28150"},
      {29966, "C:\\BIBLE\\TOPICS27\\T29950"}, {0, "C:\\BIBLE\\TOPICS00\\T00000"},
      {1234, "C:\\BIBLE\\TOPICS00\\T01200"},  {2999, "C:\\BIBLE\\TOPICS00\\T02950"},
      {3000, "C:\\BIBLE\\TOPICS03\\T03000"},  {5000, "C:\\BIBLE\\TOPICS03\\T05000"},
      {11999, "C:\\BIBLE\\TOPICS09\\T11950"}, {12000, "C:\\BIBLE\\TOPICS12\\T12000"},
      {99999, "C:\\BIBLE\\TOPICS99\\T99950"}, {100000, "C:\\BIBLE\\TOPICS99\\T10000"},
      {102000, "C:\\BIBLE\\TOPICS102\\T10200"},
  };
  for (const Location& l : locations) EXPECT_EQ(path_for("C:\\BIBLE\\TOPICS", l.topic), l.path);
}

TEST(Numbering, DirectoryEndingInDigitsStillGetsTheGroup) {
  EXPECT_EQ(path_for("D:\\SET7", 150), "D:\\SET700\\T00150");
  EXPECT_EQ(path_for("", 27651), "27\\T27650");
}

// Numbers whose group needs five digits or more: the path keeps at most
// five group digits and never outgrows topic_path.
TEST(Numbering, HugeNumbersStayInsideThePath) {
  // 32768 thousands round down to 32766, which still fits five digits. The next case has 4294967
  // thousands, rounded to 4294965 and cut to 42949.
  EXPECT_EQ(path_for("X", 32768000), "X32766\\T32768");
  EXPECT_EQ(path_for("X", 4294967295u), "X42949\\T42949");

  // The longest directory that leaves room for its terminator. The largest number then adds twelve
  // characters, the most the path has to hold.
  std::string longest(SET_DIRECTORY_SIZE - 1, 'D');
  std::string built = path_for(longest.c_str(), 4294967295u);
  EXPECT_EQ(built, longest + "42949\\T42949");
  EXPECT_LT(built.size(), (size_t)TOPIC_PATH_SIZE);
}

struct Clock {
  int16_t month, day, hour, minute;
  int16_t evening;
  TopicNumber topic;
};

TEST(Numbering, TodaysTopicTurnsToEveningAtTwo) {
  const Clock clocks[] = {
      {1, 16, 9, 0, 0, 27651},   {3, 16, 13, 59, 0, 28051}, {3, 16, 14, 0, 1, 28151},
      {2, 29, 23, 59, 1, 27964}, {12, 31, 0, 0, 0, 29866},
  };
  for (const Clock& c : clocks) {
    headless_reset();
    headless_set_date_time(DosDateTime{2024, c.month, c.day, c.hour, c.minute, 0, 0});
    // This call comes first because it also sets the today_ variables checked below.
    EXPECT_EQ(todays_topic(), c.topic) << c.day << "." << c.month << " " << c.hour << ":" << c.minute;
    EXPECT_EQ(today_month, c.month);
    EXPECT_EQ(today_day, c.day);
    EXPECT_EQ(today_evening, c.evening);
  }
}

}  // namespace
