// WHEN on the command line: which reading or topic the words name, and
// which words are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace {

// 16 January 2026, 09:00 and 15:00; 31 December 2025 and 1 March 2024
// (a leap year) in the evening; 1 March 2025 in the morning.
const DosDateTime MORNING{2026, 1, 16, 9, 0, 0};
const DosDateTime AFTERNOON{2026, 1, 16, 15, 0, 0};
const DosDateTime NEW_YEARS_EVE{2025, 12, 31, 20, 0, 0};
const DosDateTime AFTER_LEAP_DAY{2024, 3, 1, 20, 0, 0};
const DosDateTime MARCH_2025{2025, 3, 1, 9, 0, 0};

// Splits a command line's words at blanks, as the shell would.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) out.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

int parse(const std::string& line, When* when, std::string* error) {
  std::vector<std::string> words = words_of(line);
  std::vector<const char*> pointers;
  for (const std::string& w : words) pointers.push_back(w.c_str());
  char reason[WHEN_ERROR_SIZE];
  int result = parse_when(pointers.data(), (int)pointers.size(), when, reason, (int)sizeof reason);
  *error = reason;
  return result;
}

TEST(When, DaysNameTheirReading) {
  const struct {
    const char* words;
    DosDateTime now;
    TopicNumber reading;
  } cases[] = {
      {"", MORNING, 27651},
      {"", AFTERNOON, 27751},
      {"today", AFTERNOON, 27751},
      {"morning", AFTERNOON, 27651},
      {"evening", MORNING, 27751},
      {"today evening", MORNING, 27751},
      {"16 January", AFTERNOON, 27751},  // the half of the current time
      {"16 January", MORNING, 27651},
      {"January 16", MORNING, 27651},
      {"16 jan", MORNING, 27651},
      {"JAN 16 EVENING", MORNING, 27751},
      {"16 January, Morning", AFTERNOON, 27651},  // as the program writes it
      {"16 March evening", MORNING, 28151},
      {"03-16 evening", MORNING, 28151},
      {"3-16", MORNING, 28051},
      {"016 jan", MORNING, 27651},  // leading zeros, as in a heading
      {"2026-03-16 morning", AFTERNOON, 28051},
      {"29 February", MORNING, 27864},  // every day of the readings' year
      {"2024-02-29", MORNING, 27864},
      {"31 december evening", MORNING, 29966},
      {"1 January", MORNING, 27601},
      {"15 January", MORNING, 27615},
      {"tomorrow", MORNING, 27652},
      {"tomorrow evening", MORNING, 27752},
      {"yesterday morning", AFTERNOON, 27615},
      {"tomorrow", NEW_YEARS_EVE, 27701},  // into the next year
      {"yesterday", AFTER_LEAP_DAY, 27964},  // back to 29 February
      {"yesterday", MARCH_2025, 27863},  // 28 February without a leap day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    When when;
    std::string error;
    ASSERT_EQ(parse(c.words, &when, &error), 0) << error;
    EXPECT_EQ(when.kind, WHEN_DATE);
    EXPECT_EQ(when_reading(when, c.now), c.reading);
  }
}

TEST(When, NumbersNameTopics) {
  const struct {
    const char* words;
    TopicNumber topic;
    const char* set;
  } cases[] = {
      {"27651", 27651, ""},     {"150", 150, ""},          {"0", 0, ""},
      {"NOTES:7", 7, "NOTES"},  {"notes:7", 7, "NOTES"},   {"4294967295", 4294967295u, ""},
      {"TOPICS:0", 0, "TOPICS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    When when;
    std::string error;
    ASSERT_EQ(parse(c.words, &when, &error), 0) << error;
    EXPECT_EQ(when.kind, WHEN_TOPIC);
    EXPECT_EQ(when.topic, c.topic);
    EXPECT_STREQ(when.set_name, c.set);
  }
}

TEST(When, UnreadableWordsAreRefusedWithTheirReason) {
  const struct {
    const char* words;
    const char* reason;  // a part of the one line
  } cases[] = {
      {"32 March", "\"32 March\" is not a date"},
      {"31 April", "is not a date"},
      {"2026-02-29", "is not a date"},  // a year without the leap day
      {"13-01", "is not a date"},
      {"0 January", "is not a date"},
      {"16 Janvier", "is not a day or a topic number"},
      {"Ju 16", "is not a day or a topic number"},  // neither three letters nor the name
      {"16 January noon", "\"noon\" is neither morning nor evening"},
      {"16 January evening later", "is not a day or a topic number"},
      {"150 evening", "is not a day or a topic number"},
      {"12a", "is not a day or a topic number"},
      {"4294967296", "at most 4294967295"},
      {"NOTES:", "is not a day or a topic number"},
      {":7", "names no topic set"},
      {"TOOLONG:7", "names no topic set"},
      {"soon", "is not a day or a topic number"},
      {"a b c d e", "is not a day or a topic number"},
      {"2026-3-16-1", "is not a day or a topic number"},
      {"2-29-02-29", "is not a day or a topic number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    When when;
    std::string error;
    EXPECT_EQ(parse(c.words, &when, &error), -1);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
