// The collection's rules on their own: days to numbers and back, numbers to
// group directories and topic files, redirection lines, readings' names.
#include <gtest/gtest.h>

#include <string>

#include "rules/collection_rules.h"

namespace {

// One row pairs a date with the topic number it must map to; evening is 0 for Morning and 1 for
// Evening.
struct Day {
  int16_t month, day, evening;
  TopicNumber topic;
};

// The rows show how a number is built: each month takes 200 numbers from 27600 on, Evening lies
// 100 above Morning, and days from the 16th on count from 1 again in a block 50 higher. So 31
// January, Evening is 27600 + 100 + 50 + 16 = 27766.
const Day DAYS[] = {
    {1, 1, 0, 27601},  {1, 15, 0, 27615}, {1, 16, 0, 27651},  {1, 31, 1, 27766},  {2, 29, 0, 27864},
    {2, 29, 1, 27964}, {3, 16, 1, 28151}, {12, 1, 0, 29801}, {12, 31, 1, 29966},
};

TEST(CollectionRules, DaysAndNumbersBothWays) {
  for (const Day& d : DAYS) {
    EXPECT_EQ(topic_for_date(d.month, d.day, d.evening), d.topic) << d.day << "." << d.month;
    // The starting values match no row, so an output left unwritten fails the comparisons below.
    int16_t month = 0, day = 0, evening = -1;
    ASSERT_TRUE(date_of_topic(d.topic, &month, &day, &evening)) << d.topic;
    EXPECT_EQ(month, d.month);
    EXPECT_EQ(day, d.day);
    EXPECT_EQ(evening, d.evening);
  }
}

TEST(CollectionRules, EveryReadingOfTheYearComesBackToItsDay) {
  int readings = 0;
  for (int16_t month = 1; month <= READING_MONTHS; ++month)
    for (int16_t evening = 0; evening <= 1; ++evening)
      for (int16_t day = 1; day <= days_in_month[month - 1]; ++day) {
        int16_t m, d, e;
        ASSERT_TRUE(date_of_topic(topic_for_date(month, day, evening), &m, &d, &e));
        EXPECT_TRUE(m == month && d == day && e == evening);
        ++readings;
      }
  // 366 days, 29 February included, times two halves. The count guards the loops themselves: a
  // month table that lost a day would still pass every round trip.
  EXPECT_EQ(readings, 732);
}

TEST(CollectionRules, NumbersOfNoDay) {
  // A block's first number, its numbers past the last day, 30 February,
  // 31 April Evening, numbers outside the year.
  const TopicNumber none[] = {0, 27600, 27616, 27650, 27667, 27700, 27866, 28366, 27599, 29967, 4294967295u};
  // 27616 would be a sixteenth day in a block that holds days 1 to 15, and 27667 would be 32
  // January: 27650 + 17.
  for (TopicNumber topic : none) {
    int16_t m, d, e;
    EXPECT_FALSE(date_of_topic(topic, &m, &d, &e)) << topic;
  }
}

// Hours 13 and 14 stand on either side of the change; the result has the same 0 and 1 as the
// evening argument of topic_for_date.
TEST(CollectionRules, HalfOfDayTurnsAtTwo) {
  EXPECT_EQ(half_of_day(0), 0);
  EXPECT_EQ(half_of_day(13), 0);
  EXPECT_EQ(half_of_day(14), 1);
  EXPECT_EQ(half_of_day(23), 1);
}

struct Place {
  TopicNumber topic;
  // The block is the topic rounded down to a multiple of 50. The group is the topic rounded down
  // to a multiple of 3000, in thousands: 11999 gives 9, 100000 gives 99.
  TopicNumber group, block;
  // At least two digits and at most the first five, so group 4294965 becomes 42949.
  const char* group_digits;
  // T and five digits, of which a longer number keeps the first five. Blocks 10000 and 100000 thus
  // share the name T10000 and differ by their group directory, 09 and 99.
  const char* file;
};

TEST(CollectionRules, GroupsAndFiles) {
  const Place places[] = {
      {0, 0, 0, "00", "T00000"},           {1234, 0, 1200, "00", "T01200"},
      {2999, 0, 2950, "00", "T02950"},     {3000, 3, 3000, "03", "T03000"},
      {11999, 9, 11950, "09", "T11950"},   {12000, 12, 12000, "12", "T12000"},
      {27651, 27, 27650, "27", "T27650"},  {100000, 99, 100000, "99", "T10000"},
      {102000, 102, 102000, "102", "T10200"}, {4294967295u, 4294965, 4294967250u, "42949", "T42949"},
  };
  for (const Place& p : places) {
    EXPECT_EQ(topic_group(p.topic), p.group) << p.topic;
    EXPECT_EQ(topic_block(p.topic), p.block) << p.topic;
    char group[GROUP_NAME_SIZE], file[BLOCK_FILE_NAME_SIZE];
    // The returned lengths leave out the closing NUL.
    EXPECT_EQ(group_name(p.group, group), (int)std::string(p.group_digits).size());
    EXPECT_STREQ(group, p.group_digits);
    EXPECT_EQ(block_file_name(p.block, file), (int)std::string(p.file).size());
    EXPECT_STREQ(file, p.file);
  }
}

TEST(CollectionRules, PathsOfAnyLengthOrAnError) {
  char path[64];
  // The group digits join the directory's name without a separator: 15 characters of directory and
  // 9 of "27\T27600" make 24.
  EXPECT_EQ(topic_file_path("C:\\BIBLE\\TOPICS", 27601, path, sizeof path), 24);
  EXPECT_STREQ(path, "C:\\BIBLE\\TOPICS27\\T27600");
  EXPECT_EQ(topic_file_path("", 0, path, sizeof path), 9);
  EXPECT_STREQ(path, "00\\T00000");

  // A directory far longer than a set's: the path is as long as it needs.
  std::string directory(3000, 'd');
  // TOPIC_PATH_EXTRA has to cover the nine added characters and the NUL.
  std::string built(directory.size() + TOPIC_PATH_EXTRA, '?');
  int length = topic_file_path(directory.c_str(), 5000, built.data(), built.size());
  ASSERT_EQ(length, 3000 + 9);
  EXPECT_EQ(built.substr(0, (size_t)length), directory + "03\\T05000");

  // One byte short of the NUL: no path, and no half of one.
  std::string exact = "DIR" + std::string("27\\T27600");
  char small[16];
  EXPECT_EQ(topic_file_path("DIR", 27601, small, exact.size() + 1), (int)exact.size());
  // The path has 12 characters and needs 13 bytes. The size passed in sets the limit here, not the
  // 16 bytes of the array.
  EXPECT_EQ(topic_file_path("DIR", 27601, small, exact.size()), -1);
  EXPECT_STREQ(small, "");
}

struct Redirection {
  const char* line;
  int redirects;
  TopicNumber target;
};

// The line must begin with one blank and a lower-case "next"; the rest of that word is skipped,
// and the number must stand on the same line, else the target is 0.
TEST(CollectionRules, RedirectionLines) {
  const Redirection lines[] = {
      {" next 27600\n", 1, 27600}, {" next 5", 1, 5},         {" next\n", 1, 0},
      {" next  \n12", 1, 0},       {" nextx 42\n", 1, 42},    {" Next 42\n", 0, 0},
      {"  next 42\n", 0, 0},       {"\n", 0, 0},              {"", 0, 0},
      {" next 99999999999\n", 1, 4294967295u},
  };
  for (const Redirection& r : lines) {
    // No row expects 77, so a redirection that leaves the target unwritten is noticed.
    TopicNumber target = 77;
    EXPECT_EQ(redirect_target(r.line, &target), r.redirects) << '"' << r.line << '"';
    if (r.redirects) {
      EXPECT_EQ(target, r.target) << '"' << r.line << '"';
    }
  }
}

TEST(CollectionRules, HeaderNumbers) {
  int digits = -1;
  EXPECT_EQ(parse_topic_number("  27601 title", &digits), 27601u);
  EXPECT_EQ(digits, 5);
  EXPECT_EQ(parse_topic_number("-5", &digits), 0u);
  EXPECT_EQ(digits, 0);
  EXPECT_EQ(parse_topic_number("+12", &digits), 12u);
  // One past the greatest 32-bit number: the value stops at the limit instead of wrapping to 0.
  EXPECT_EQ(parse_topic_number("4294967296", &digits), 4294967295u);
  EXPECT_EQ(parse_topic_number("title", &digits), 0u);
  EXPECT_EQ(digits, 0);
}

TEST(CollectionRules, ReadingNames) {
  char name[READING_NAME_SIZE];
  EXPECT_EQ(reading_name_text(1, 16, 0, name, sizeof name), 19);
  EXPECT_STREQ(name, "16 January, Morning");
  reading_name_text(9, 30, 1, name, sizeof name);
  EXPECT_STREQ(name, "30 September, Evening");
  // The name needs 22 bytes with its NUL. The buffer still holds it from the call before, so the
  // empty string below proves that a failure clears it.
  EXPECT_EQ(reading_name_text(9, 30, 1, name, 10), -1);
  EXPECT_STREQ(name, "");
}

}  // namespace
