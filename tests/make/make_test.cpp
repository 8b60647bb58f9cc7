#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "check.h"
#include "offscreen_machine.h"
#include "platform/cell_extras.h"
#include "platform/unicode.h"
#include "tool_common.h"
#include "core/core.h"
#include "make.h"
#include "topic/topic.h"
#include "../common/temp_tree.h"

namespace {

// What one build of a source gave: its topics and its messages.
struct Built {
  TopicMap topics;
  std::string messages;
  int errors, warnings;
};

Built build(const std::string& source, MakeOptions options = {}, bool strict = false, bool all_warnings = false) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Diagnostics diag;
  diag.out = out;
  diag.strict = strict;
  diag.all_warnings = all_warnings;
  std::vector<SourceTopic> sources;
  parse_source("src.md", source, sources, diag);
  Built built{build_topics(sources, options, diag), "", 0, 0};
  std::fclose(out);
  built.messages.assign(buffer, size);
  std::free(buffer);
  built.errors = diag.errors;
  built.warnings = diag.warnings;
  return built;
}

std::vector<std::string> lines_of(const Built& built, TopicNumber number) {
  auto topic = built.topics.find(number);
  return topic == built.topics.end() ? std::vector<std::string>{"(no topic)"} : topic_lines(topic->second);
}

using Lines = std::vector<std::string>;

// Options for the code page 437 pages of --cp437.
MakeOptions cp437_pages() {
  MakeOptions options;
  options.cp437 = true;
  return options;
}

// ---- Headings -----------------------------------------------------------

struct NameCase {
  // Number 0 with an empty error is a case of its own: "150 Gardens" is not a reading's name but
  // no mistake either, so the parser must decline it silently.
  const char* text;
  TopicNumber number;  // 0: no reading
  const char* error;   // expected message, or "" for none
};

class ReadingNames : public ::testing::TestWithParam<NameCase> {};

// The error is compared for every case, so a valid name must also leave it empty. A declined or
// wrong name must report that no characters were taken.
TEST_P(ReadingNames, GiveTheNumberOrSayWhy) {
  ReadingDate date{};
  std::string error;
  size_t taken = parse_reading_name(GetParam().text, date, &error);
  EXPECT_EQ(error, GetParam().error);
  if (GetParam().number == 0) {
    EXPECT_EQ(taken, 0u);
  } else {
    // This has to stop the test on failure: with nothing taken, date is not a parsed date and its
    // topic number would mean nothing.
    ASSERT_GT(taken, 0u);
    EXPECT_EQ(topic_for_date((int16_t)date.month, (int16_t)date.day, (int16_t)date.evening), GetParam().number);
  }
}

// January counts from 27600 and each month adds 200. Days 1 to 15 add 1 to 15, days 16 to 31 add
// 51 to 66, and an evening adds 100 more. So 29 February, Evening is 27600 + 200 + 100 + 50 + 14 =
// 27964, and 31 December, Evening is 27600 + 2200 + 100 + 50 + 16 = 29966.
INSTANTIATE_TEST_SUITE_P(
    Headings, ReadingNames,
    ::testing::Values(NameCase{"16 January, Morning", 27651, ""}, NameCase{"January 16 evening", 27751, ""},
                      NameCase{"16 Jan morning - Neighbours", 27651, ""}, NameCase{"01-16 evening", 27751, ""},
                      NameCase{"29 FEB Evening", 27964, ""}, NameCase{"31 December, Evening", 29966, ""},
                      NameCase{"150 Gardens", 0, ""}, NameCase{"Gardens", 0, ""},
                      NameCase{"32 March, Morning", 0, "\"32 March\" is not a date"},
                      NameCase{"31 April evening", 0, "\"31 April\" is not a date"},
                      NameCase{"13-01 morning", 0, "\"13-01\" is not a date"},
                      NameCase{"16 January", 0, "\"16 January\" names no half of day: add Morning or Evening"},
                      NameCase{"March evening", 0, "\"March evening\" has no day of the month"},
                      NameCase{"2026-03-16 Morning", 0, "\"2026-03-16\" has a year: a reading's name has none"}));

TEST(Sources, HeadingsNameTopicsAndTitles) {
  Built built = build(
      "# 16 January, Morning - Neighbours\n\nText.\n\n"
      "## 150 Gardens\n\nGreen.\n\n"
      "### 0 DAWNDUSK - readings\n\nIndex.\n\n"
      "# 7\n\nNo title.\n");
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_EQ(lines_of(built, 27651), (Lines{" \\\\16 January, Morning\\\\  -  Neighbours", " ", " Text."}));
  EXPECT_EQ(built.topics[27651].header, "16 January, Morning");
  EXPECT_EQ(lines_of(built, 150), (Lines{" \\\\Gardens\\\\", " ", " Green."}));
  EXPECT_EQ(built.topics[150].header, "Gardens");
  EXPECT_EQ(lines_of(built, 0), (Lines{" \\\\DAWNDUSK\\\\  -  readings", " ", " Index."}));
  EXPECT_EQ(lines_of(built, 7), (Lines{" No title."}));
  built = build("# 8 **Big** name - and **small**\nx\n");
  EXPECT_EQ(lines_of(built, 8), (Lines{" \\\\Big name\\\\  -  and \\\\small\\\\", " ", " x"}));

  MakeOptions no_titles;
  no_titles.titles = false;
  built = build("# 150 Gardens\n\nGreen.\n", no_titles);
  EXPECT_EQ(lines_of(built, 150), (Lines{" Green."}));

  // A header line is read in one piece: a long title is cut there, at a
  // character, and not on the page.
  std::string long_title;
  for (int i = 0; i < 200; ++i) long_title += "\u00e9";
  built = build("# 150 " + long_title + "\n\nGreen.\n", cp437_pages());
  const std::string& header = built.topics[150].header;
  EXPECT_EQ(header, long_title.substr(0, 248));  // "150 ", 248 bytes and the newline: 253
  EXPECT_EQ(lines_of(built, 150)[0], " \\\\" + long_title + "\\\\");
}

// What follows a number names the topic's title, unless it reads like the
// rest of a date (see Mistakes); a dash or colon after the number always
// means a numbered topic. A colon or dash may follow a half of day.
TEST(Sources, NumberedTopicsBesideDates) {
  struct Case {
    const char* heading;
    TopicNumber number;
    const char* title;
  } cases[] = {
      {"16 - Marhc, Morning", 16, "Marhc, Morning"}, {"16: Evening", 16, "Evening"},
      {"150: Gardens", 150, "Gardens"},              {"150 1984 - a novel", 150, "1984 - a novel"},
      {"124 Maps", 124, "Maps"},                     {"5 Day at a time", 5, "Day at a time"},
      {"150-Gardens", 150, "Gardens"},               {"7 Marshes", 7, "Marshes"},
      {"16 March, Evening: Title", 28151, "Title"},  {"16 March evening - Title", 28151, "Title"},
      {"16 March, Evening:", 28151, ""},             {"01-16 Morning:Dawn", 27651, "Dawn"},
      // Words a letter or two from a month's name that are no misspelling.
      {"151 See also", 151, "See also"},             {"5 Man and machine", 5, "Man and machine"},
      {"5 Mark my words", 5, "Mark my words"},       {"5 Jury duty", 5, "Jury duty"},
      {"5 Math", 5, "Math"},                         {"5 Apron strings", 5, "Apron strings"},
  };
  for (const Case& c : cases) {
    Diagnostics diag;
    diag.out = nullptr;
    std::vector<SourceTopic> topics;
    std::string source = std::string("# ") + c.heading + "\nx\n";
    parse_source("src.md", source, topics, diag);
    ASSERT_EQ(topics.size(), 1u) << c.heading;
    EXPECT_EQ(diag.errors, 0) << c.heading;
    EXPECT_EQ(topics[0].number, c.number) << c.heading;
    EXPECT_EQ(topics[0].title, c.title) << c.heading;
  }
}

// A title wider than the page is wrapped like a paragraph, the highlight
// closed at each line's end and opened again, so that the reader takes
// every line whole and the body stays the topic's.
TEST(Sources, ATitleWiderThanThePageIsWrapped) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += " word";
  Built built = build("# 150" + words + " - and" + words + "\n\nThe body.\n");
  EXPECT_EQ(built.errors, 0) << built.messages;
  Lines lines = lines_of(built, 150);
  ASSERT_GE(lines.size(), 10u);
  size_t title = 0;
  while (title < lines.size() && lines[title] != " ") ++title;
  ASSERT_LT(title, lines.size());
  for (size_t i = 0; i < title; ++i) {
    EXPECT_LE(text_cells(lines[i]), 78) << lines[i];
    int switches = 0;
    for (size_t at = lines[i].find("\\\\"); at != std::string::npos; at = lines[i].find("\\\\", at + 2)) ++switches;
    EXPECT_EQ(switches % 2, 0) << lines[i];
  }
  EXPECT_EQ(lines[0].compare(0, 8, " \\\\word "), 0) << lines[0];
  EXPECT_NE(lines[title - 1].find("word"), std::string::npos);
  EXPECT_EQ(lines.back(), " The body.");
  // The title's name and its rest, as on one line.
  std::string joined;
  for (size_t i = 0; i < title; ++i) joined += lines[i].substr(1) + " ";
  EXPECT_NE(joined.find("word\\\\  -  and word"), std::string::npos) << joined;
}

// ---- Bodies ---------------------------------------------------------------

TEST(Sources, BodyFormsBecomePageLines) {
  // Width 30 leaves out the leading blank: "and goes on on the next source" is exactly 30 cells
  // and stays on one line, though its page line has 31.
  MakeOptions narrow;
  narrow.width = 30;
  Built built = build(
      "# 5\n"
      "A paragraph of words that is long enough to wrap at thirty\n"
      "and goes on on the next source line.\n"
      "\n"
      "- a list item that wraps with a hanging indent below it\n"
      "  and an indented line that goes on with the item\n"
      "- second item\n"
      "12. numbered item\n"
      "\n"
      "  kept   line,   blanks   and  all\n"
      "\tkept after a tab\n"
      "Stands   as written\\\n"
      "\\# not a heading, \\- nor a list\n",
      narrow);
  EXPECT_EQ(built.errors, 0) << built.messages;
  // Wrapped words of a list item hang under its text, and so does an indented source line after
  // it. A source line that begins with blanks or a tab is kept as it stands, even past the width:
  // "kept   line," and the rest come to 34 cells. The tab becomes eight blanks. A backslash at the
  // end of a line also keeps its inner blanks, and one before a # at the start is dropped, while
  // the one before the dash in mid-line stays.
  EXPECT_EQ(lines_of(built, 5), (Lines{
                                    " A paragraph of words that is",
                                    " long enough to wrap at thirty",
                                    " and goes on on the next source",
                                    " line.",
                                    " ",
                                    " - a list item that wraps with",
                                    "   a hanging indent below it",
                                    "   and an indented line that",
                                    "   goes on with the item",
                                    " - second item",
                                    " 12. numbered item",
                                    " ",
                                    "  kept   line,   blanks   and  all",
                                    "        kept after a tab",
                                    " Stands   as written",
                                    " # not a heading, \\- nor a list",
                                }));
}

// Width 20 is narrow enough to force the highlight over a line end. Topic 151 leads to 27651,
// which leads to 150: a chain that ends is no error, unlike a circle.
TEST(Sources, HighlightsReferencesAndRedirections) {
  MakeOptions narrow;
  narrow.width = 20;
  Built built = build(
      "# 16 January, Morning\n=> 150\n"
      "# 150\n"
      "See [[16 January, Morning]], [[150]] and **this**.\n\n"
      "A **highlight that is longer than one line** here.\n\n"
      "Two **short ones** that **move whole**.\n"
      "# 151\n=> 16 jan morning\n",
      narrow);
  EXPECT_EQ(built.errors, 0) << built.messages;
  // A redirection is written as the word "next" and a number, the form the program follows. A date
  // as the target is turned into its topic number, as for 151 below.
  EXPECT_EQ(lines_of(built, 27651), (Lines{" next 150"}));
  EXPECT_EQ(lines_of(built, 151), (Lines{" next 27651"}));
  // A reference gives the number of the topic it names, 27651, not the 150 that topic leads to. A
  // highlight is closed at the end of a page line and opened again on the next. The toggles take
  // no cells: "longer than one line" fills all 20 by itself.
  EXPECT_EQ(lines_of(built, 150), (Lines{
                                      " See 27651, 150 and",
                                      " \\\\this\\\\.",
                                      " ",
                                      " A \\\\highlight that is\\\\",
                                      " \\\\longer than one line\\\\",
                                      " here.",
                                      " ",
                                      " Two \\\\short ones\\\\ that",
                                      " \\\\move whole\\\\.",
                                  }));
}

TEST(Sources, ALineWiderThanThePageIsToldAtItsSourceLine) {
  Built built = build("# 1\nfits\n\n  " + std::string(77, 'k') + "\n" + std::string(79, 'w') + "\n");
  EXPECT_EQ(built.errors, 0);
  EXPECT_EQ(built.warnings, 1) << built.messages;
  EXPECT_NE(built.messages.find("src.md:5: warning: a line of 80 characters; the page shows 79"), std::string::npos)
      << built.messages;
}

// A paragraph's first line takes the words after it, wherever the
// paragraph stands: after the title, an empty line, a list or a kept line.
TEST(Sources, EveryLineOfAParagraphIsJoined) {
  MakeOptions options;
  options.missing_index = false;
  Built built = build("# 1 January, Morning\n\naaa\nbbb\nccc\n\nddd\neee\n\n- item\n\nfff\nggg\n"
                      "\n  kept\n\nhhh\niii\n", options);
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_EQ(lines_of(built, 27601), (Lines{" \\\\1 January, Morning\\\\", " ", " aaa bbb ccc", " ", " ddd eee", " ",
                                            " - item", " ", " fff ggg", " ", "  kept", " ", " hhh iii"}));
  built = build("# 7\nxxx\nyyy\n", options);
  EXPECT_EQ(lines_of(built, 7), (Lines{" xxx yyy"}));
}

// A year of readings written with short source lines: each paragraph
// becomes the page lines of its words, wrapped only at the width.
TEST(Sources, AYearOfMultiLineReadingsIsJoined) {
  std::string source;
  std::string words = "one two three\nfour five six\nseven eight nine\nten eleven twelve\n";
  for (int month = 1; month <= 12; ++month)
    for (int day = 1; day <= days_in_month[month - 1]; ++day)
      for (const char* half : {"Morning", "Evening"})
        source += "# " + std::to_string(day) + " " + month_name((int16_t)month) + ", " + half + "\n\n" + words +
                  "\n" + words + words + words + words + words + words;
  Built built = build(source);
  ASSERT_EQ(built.errors, 0) << built.messages.substr(0, 500);
  std::string one = " one two three four five six seven eight nine ten eleven twelve";
  std::string six;
  for (int i = 0; i < 6; ++i) six += one.substr(1) + " ";
  std::vector<std::string> wrapped = wrap_text(six, 77, false, 252);
  ASSERT_EQ(wrapped.size(), 5u);
  int readings = 0;
  for (auto& [number, topic] : built.topics) {
    ReadingDate date;
    if (!reading_of_number(number, date)) continue;
    ++readings;
    Lines lines = topic_lines(topic);
    Lines expected{lines[0], " ", one, " "};
    for (const std::string& line : wrapped) expected.push_back(" " + line);
    ASSERT_EQ(lines, expected) << "topic " << number;
  }
  EXPECT_EQ(readings, 732);
}

TEST(Sources, LinesFillTheWidthExactly) {
  MakeOptions options;  // 77 after the leading blank: 78 of the page's 79 cells
  std::string words;
  for (int i = 0; i < 40; ++i) words += "abcd ";
  // No line may pass 78 cells, and the first must also be as full as possible: a sixteenth word
  // would bring its 75 cells to 80.
  Built built = build("# 1\n" + words + "\n");
  for (const std::string& line : lines_of(built, 1)) EXPECT_LE(text_cells(line), 78) << line;
  EXPECT_EQ(lines_of(built, 1)[0].size(), 75u);  // 15 words of 4 and their blanks
}

// ---- Characters -----------------------------------------------------------

struct CharacterCase {
  const char* source;
  const char* line;     // the topic's line
  // It is searched for as a part of the messages, so a case may give just the code point, as
  // "(U+2026)" does.
  const char* message;  // a message that must be among them
};

class Characters : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(Characters, AreShownAsCodePage437Can) {
  Built built = build(std::string("# 1\n") + GetParam().source + "\n", cp437_pages(), false, true);
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_EQ(lines_of(built, 1), (Lines{std::string(" ") + GetParam().line}));
  EXPECT_NE(built.messages.find(GetParam().message), std::string::npos) << built.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Text, Characters,
    ::testing::Values(
        CharacterCase{"\xE2\x80\x9Cquoted\xE2\x80\x9D and \xE2\x80\x98single\xE2\x80\x99", "\"quoted\" and 'single'",
                      "src.md:2: warning: '\xE2\x80\x9C' (U+201C) is not in code page 437: written as '\"'"},
        CharacterCase{"a \xE2\x80\x93 b \xE2\x80\x94 c\xE2\x80\xA6", "a - b - c...", "(U+2026)"},
        // Code page 437 has it (0xFF): it stays, and holds its words together.
        CharacterCase{"non\xC2\xA0" "breaking", "non\xC2\xA0" "breaking", ""},
        CharacterCase{"Caf\xC3\xA9 \xC3\xBC\xC3\xB1 \xC5\x81\xC3\xB3" "d\xC5\xBA", "Caf\xC3\xA9 \xC3\xBC\xC3\xB1 L\xC3\xB3" "dz",
                      "'\xC5\x81' (U+0141) is not in code page 437: written as 'L'"},
        CharacterCase{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "Moskva", "(U+041C)"},
        CharacterCase{"smile \xF0\x9F\x98\x80", "smile ?",
                      "'\xF0\x9F\x98\x80' (U+1F600) cannot be shown in code page 437: written as ?"}));

TEST(Sources, EachChangedCharacterIsReportedOnceAndStrictFailsOnALostOne) {
  Built built = build("# 1\n\xE2\x80\x99 one\n\n\xE2\x80\x99 two \xE2\x80\x99\n", cp437_pages(), false, true);
  EXPECT_EQ(built.warnings, 2) << built.messages;  // the character once, and the summary
  EXPECT_NE(built.messages.find("src.md:2:"), std::string::npos) << built.messages;

  built = build("# 1\nsmile \xF0\x9F\x98\x80\n", cp437_pages(), true);
  EXPECT_EQ(built.errors, 1) << built.messages;
  built = build("# 1\n\xC5\x81\xC3\xB3" "d\xC5\xBA\n", cp437_pages(), true);
  EXPECT_EQ(built.errors, 0) << built.messages;  // transliterated, not lost
}

// One summary for each kind and script, with the words that gained a ?,
// and every message in the order of the files and their lines, whatever
// the order of the topics' numbers.
TEST(Sources, ChangedCharactersAreSummedUpByScript) {
  Built built = build("# 1\n\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440\n\n# 2\n"
                      "\u0434\u0430 \u043d\u0435\u0442 ok \u201cq\u201d smile\U0001F600 \U0001F600!\n",
                      cp437_pages());
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_NE(built.messages.find("dawndusk-make: warning: Cyrillic: 14 letters in 4 words transliterated, first at "
                                "src.md:2; --warnings all lists each\n"),
            std::string::npos)
      << built.messages;
  EXPECT_NE(built.messages.find("typography: 2 characters in 1 word written plainly"), std::string::npos)
      << built.messages;
  EXPECT_NE(built.messages.find("symbols: 2 characters in 2 words cannot be shown in code page 437 and became ?, "
                                "first at src.md:5 (\"smile\U0001F600\", \"\U0001F600!\")"),
            std::string::npos)
      << built.messages;
  EXPECT_EQ(built.warnings, 3) << built.messages;
  EXPECT_EQ(lines_of(built, 2), (Lines{" da net ok \"q\" smile? ?!"}));

  built = build("# 1\nsmile\U0001F600\n", cp437_pages(), false, true);
  EXPECT_NE(built.messages.find("src.md:2: warning: \"smile\U0001F600\" is written \"smile?\""), std::string::npos)
      << built.messages;

  // Held and written by file and line: topic 150 stands before topic 1.
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Diagnostics diag;
  diag.out = out;
  diag.hold = true;
  std::vector<SourceTopic> sources;
  std::string a = "# 150\n" + std::string(90, 'w') + "\n# 1\n" + std::string(85, 'v') + "\n";
  std::string b = "# 2\n" + std::string(88, 'x') + "\n";
  parse_source("a.md", a, sources, diag);
  parse_source("b.md", b, sources, diag);
  build_topics(sources, {}, diag);
  diag_flush(diag);
  std::fclose(out);
  std::string messages(buffer, size);
  std::free(buffer);
  size_t first = messages.find("a.md:2:"), second = messages.find("a.md:4:"), third = messages.find("b.md:2:");
  ASSERT_NE(third, std::string::npos) << messages;
  EXPECT_LT(first, second) << messages;
  EXPECT_LT(second, third) << messages;
}

// A binary file makes no topic and says why.
TEST(Sources, AHeadingWithoutItsBlankIsTold) {
  Built built = build("# 1\nx\n\n#16 March, Morning\n\ny\n\n\\#2 stays text\n");
  EXPECT_EQ(built.warnings, 1) << built.messages;
  EXPECT_NE(built.messages.find("src.md:4: warning: \"#16 March, Morning\" is no heading"), std::string::npos)
      << built.messages;
  EXPECT_EQ(lines_of(built, 1), (Lines{" x", " ", " #16 March, Morning", " ", " y", " ", " #2 stays text"}));
}

TEST(Sources, ABinaryFileIsNoSource) {
  Built built = build(std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n# 1\nx\n", 14));
  EXPECT_EQ(built.errors, 1);
  EXPECT_NE(built.messages.find("src.md:1: holds a NUL byte: it is no text file"), std::string::npos) << built.messages;
  EXPECT_EQ(built.topics.count(1), 0u);
}

// ---- Mistakes ---------------------------------------------------------------

struct Mistake {
  // It becomes part of the test's name, so it must be unique in the list and made of letters and
  // digits only.
  const char* name;
  const char* source;
  const char* message;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside Mistake. A failure
// then shows the short name instead of the bytes of the struct.
void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

class Mistakes : public ::testing::TestWithParam<Mistake> {};

// One mistake may lead to further errors, so the count is only a lower bound; the expected message
// must be among those given, with its file and line.
TEST_P(Mistakes, AreErrorsInACompilersForm) {
  Built built = build(GetParam().source);
  EXPECT_GE(built.errors, 1);
  EXPECT_NE(built.messages.find(GetParam().message), std::string::npos) << built.messages;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Mistakes,
    ::testing::Values(
        Mistake{"NoDate", "# 1\nx\n\n# 32 March, Morning\ntext\n", "src.md:4: \"32 March\" is not a date"},
        Mistake{"NoTopic", "# Gardens\ntext\n", "src.md:1: \"Gardens\" names no topic"},
        Mistake{"BackslashPair", "# 1\nOne \\\\ two\n",
                "src.md:2:5: two backslashes side by side cannot be shown: the page takes them for its highlight switch"},
        Mistake{"BackslashPairInAKeptLine", "# 1\n\n    /\\\\/\n", "src.md:3:6: two backslashes side by side"},
        Mistake{"BackslashPairBeforeAnEscapeInATitle", "# 27 May, Evening - a\\\\[b]]\nx\n",
                "src.md:1: a double backslash cannot be shown, not even in the index"},
        Mistake{"BackslashPairInAListItem", "# 1\n\n- \u00e9 a\\\\b\n", "src.md:3:6: two backslashes side by side"},
        // Sources that make no topic.
        Mistake{"Empty", "", "src.md: holds no topic: a topic starts with a heading line"},
        Mistake{"OnlyComments", "<!-- a note -->\n\n<!--\nmore\n-->\n", "src.md: holds no topic"},
        Mistake{"NoBlankAfterHash", "#16 March, Morning\n\ntext\n",
                "src.md:1: holds no topic: a heading has a blank after its #"},
        // A number followed by what reads like the rest of a date.
        Mistake{"MonthMisspelt", "# 16 Marhc, Morning\nx\n",
                "src.md:1: \"16 Marhc, Morning\": \"Marhc\" is no month; write \"# 16 - Marhc, Morning\" for a topic "
                "numbered 16"},
        Mistake{"MonthInGerman", "# 16 M\u00e4rz, Morgen\nx\n", "\"M\u00e4rz\" is no month here: months are named in English"},
        Mistake{"MonthShortInGerman", "# 1 Mai, Morgen\nx\n", "\"Mai\" is no month"},
        Mistake{"MonthWithAStop", "# 16 Mar. morning\nx\n", "\"Mar.\" is no month"},
        Mistake{"MonthLetterLeftOut", "# 3 Febuary evening\nx\n", "\"Febuary\" is no month"},
        Mistake{"MonthCutShort", "# 3 Sept, Morning\nx\n", "\"Sept\" is no month"},
        Mistake{"MonthLettersSwapped", "# 3 Janaury evening\nx\n", "\"Janaury\" is no month"},
        Mistake{"Ordinal", "# 1st January, Morning\nx\n", "src.md:1: \"1st January, Morning\": \"1st\" is no day"},
        Mistake{"OrdinalTh", "# 16th March evening\nx\n", "\"16th\" is no day"},
        Mistake{"DottedDate", "# 16.03. Morning\nx\n", "\"16.03. Morning\": \"16.\" starts no date"},
        Mistake{"SlashedDate", "# 16/03 Morning\nx\n", "\"16/03 Morning\": \"16/\" starts no date"},
        Mistake{"SlashedDateMonthFirst", "# 03/16 evening\nx\n", "\"03/\" starts no date"},
        Mistake{"HalfWithoutMonth", "# 16 Evening\nx\n",
                "\"16 Evening\": a reading's name needs its month (\"16 March, Evening\"); write \"# 16 - Evening\""},
        Mistake{"HalfMisspeltWithoutMonth", "# 16, mornign\nx\n", "a reading's name needs its month"},
        Mistake{"MonthInRussian", "# 16 \u043c\u0430\u0440\u0442\u0430, \u0443\u0442\u0440\u043e\nx\n",
                "\"\u043c\u0430\u0440\u0442\u0430\" is no month here: months are named in English"},
        Mistake{"MonthInCzech", "# 16 B\u0159ezen ve\u010der\nx\n", "is no month here"},
        Mistake{"MonthInFrench", "# 16 ao\u00fbt, soir\nx\n", "is no month here"},
        Mistake{"HalfInGerman", "# 16 Abend\nx\n", "a reading's name needs its month"},
        Mistake{"LittleWordBeforeTheMonth", "# 16 of March, Morning\nx\n",
                "a reading's name is written without \"of\" (\"16 March\"); write \"# 16 - of March, Morning\""},
        Mistake{"LittleWordBeforeAMisspeltMonth", "# 16 de marzo\nx\n", "\"marzo\" is no month"},
        Mistake{"Utf16", "\xFF\xFE#\0 \0", "src.md:1: is UTF-16: save the source as UTF-8"},
        Mistake{"DateInChinese", "# 3\u670816\u65e5 \u65e9\u4e0a\nx\n", "\"3\u6708\" starts no date"},
        Mistake{"UnknownNumber", "# 1\nSee [[150]].\n", "src.md:2: [[150]]: there is no topic 150"},
        Mistake{"UnknownDate", "# 1\nSee [[16 March, Evening]].\n",
                "src.md:2: [[16 March, Evening]]: the sources hold no reading for 16 March, Evening"},
        Mistake{"BadReference", "# 1\nSee [[soon]].\n", "src.md:2: [[soon]]: \"soon\" is no date and no topic number"},
        Mistake{"OpenReference", "# 1\nSee [[150\n", "src.md:2: [[ is not closed by ]] on its line"},
        Mistake{"OpenHighlight", "# 1\nA **bright\nword.\n", "src.md:2: ** opens a highlight that its paragraph does not close"},
        Mistake{"OpenHighlightBesideBackslashes", "# 1\n**a\\ \\b\n", "src.md:2: ** opens a highlight that its paragraph does not close"},
        Mistake{"OpenHighlightInTitle", "# 5 Name - a **b\nx\n",
                "src.md:1: ** opens a highlight that the title does not close"},
        Mistake{"RedirectWithText", "# 1\n=> 2\nmore\n# 2\nx\n", "src.md:2: a redirection (=>) must be its topic's only text"},
        Mistake{"RedirectNowhere", "# 1\n=> 40\n", "src.md:2: => 40: there is no topic 40"},
        Mistake{"Circle", "# 1\n=> 2\n# 2\n=> 1\n", "src.md:1: redirections go round in a circle: 1 => 2 => 1"},
        // Where the program would follow it: "next" with no number, or one beyond 32 bits.
        Mistake{"NextFirst", "# 150\n\nnext time, more.\n",
                "src.md:1: the topic's first line begins with \"next\", so the program takes it for a redirection to topic 0"},
        Mistake{"NextFirstFar", "# 150\nnext 99999999999\n", "redirection to topic 4294967295 and never shows it"},
        Mistake{"Twice", "# 5\na\n# 5 again\nb\n", "src.md:3: topic 5 is written twice (first at src.md:1)"},
        Mistake{"TooHigh", "# 70000\nx\n", "src.md:1: topic 70000 is beyond 65535"},
        Mistake{"NotUtf8", "# 1\nCaf\xE9\n", "src.md:2: byte 0xE9 is not UTF-8"}),
    [](const ::testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// ---- What the tool adds -------------------------------------------------------

TEST(Sources, TopicZeroIndexesTheCollectionAndDaysWithoutAReadingLeadToIt) {
  // The source puts February before January to show that the index follows the calendar. Topic 151
  // only leads elsewhere and is left out of the index.
  Built built = build(
      "# 16 February, Evening - Frost\nx\n# 1 January morning\ny\n# 150 Gardens\nz\n# 151\n=> 150\n");
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_EQ(lines_of(built, 0), (Lines{
                                    " \\\\Index\\\\",
                                    " ",
                                    " \\\\January\\\\",
                                    "   27601  1 January, Morning",
                                    " ",
                                    " \\\\February\\\\",
                                    "   27951  16 February, Evening  -  Frost",
                                    " ",
                                    " \\\\Topics\\\\",
                                    "     150  Gardens",
                                }));
  // 27602 is 2 January, Morning, a day the source lacks.
  EXPECT_EQ(lines_of(built, 27602), (Lines{" next 0"}));
  // A year with 29 February has 366 days of two readings, 732 in all. The two readings of the
  // source are among them, so only three topics come on top.
  EXPECT_EQ(built.topics.size(), 732u + 3u);  // the readings, 0, 150 and 151

  // This switches off just the filling of empty days. The index itself is still made, so one
  // reading gives two topics: 0 and 27601.
  MakeOptions none;
  none.missing_index = false;
  built = build("# 1 January morning\ny\n", none);
  EXPECT_EQ(built.topics.size(), 2u);
  // A topic 0 in the source takes the place of the made index, with nothing added to it.
  built = build("# 0 My own index\nx\n# 1 January morning\ny\n");
  EXPECT_EQ(lines_of(built, 0), (Lines{" \\\\My own index\\\\", " ", " x"}));
}

// Two thousand titled topics, one line each, would make an index beyond what the reader can load.
// The builder must then warn and fall back to a compact form rather than fail.
TEST(Sources, AnIndexTooLargeForTheReaderListsNumbersOnly) {
  std::string source = "# 1 January, Morning\nx\n# 2 January, Morning\nx\n";
  for (int number = 1000; number < 3000; ++number) source += "# " + std::to_string(number) + " A title\nx\n";
  source += "# 5000\nx\n";
  Built built = build(source);
  EXPECT_NE(built.messages.find("the index lists numbers only"), std::string::npos) << built.messages;
  Lines index = lines_of(built, 0);
  // Guards the reads up to index[6] below, which would otherwise run past the end of a shorter
  // index.
  ASSERT_GE(index.size(), 7u);
  EXPECT_EQ(index[2], " \\\\January\\\\");
  // Two neighbours stay separate numbers, while the long run from 1000 to 2999 is drawn together
  // into a range.
  EXPECT_EQ(index[3], "   27601  27602");
  EXPECT_EQ(index[6], "   1000-2999  5000");
}

// ---- Writing ------------------------------------------------------------------

struct Folder : TempTree {
  Folder() : TempTree("make") {}
};

// Builds a source and writes it under directory; returns the writer's
// result and its messages. The collection's lock stays in held when it is
// given, and is let go at once otherwise, as the tool does after its checks.
int make_into(const std::string& source, const std::string& directory, std::string& messages,
              MakeOptions options = {}, CollectionLock* held = nullptr) {
  Built built = build(source, options);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Diagnostics diag;
  diag.out = out;
  CollectionLock lock;
  int result = write_collection(built.topics, directory, options, out, diag, lock);
  if (held) *held = lock;
  else release_collection_lock(lock);
  std::fclose(out);
  messages.assign(buffer, size);
  std::free(buffer);
  return result;
}

TEST(Writing, FilesLieWhereTheProgramLooksAndTheReaderFindsThem) {
  Folder folder;
  std::string messages;
  ASSERT_EQ(make_into("# 16 January, Morning\nHello.\n# 150\nx\n", folder.root + "/new", messages), 0) << messages;
  // A file holds a block of 50 topics and is named after the first number: 27651 / 50 * 50 =
  // 27650, in the directory for the thousands, 27. Searching backwards from position 0 can match
  // only at the start, so this tests how the file begins.
  EXPECT_EQ(folder.read("new/TOPICS27/T27650").rfind("27651 16 January, Morning\n \\\\16 January, Morning\\\\\n \n"
                                                  " Hello.\n27652 17 January, Morning\n next 0\n",
                                                  0),
            0u);
  // The tool lists the files it wrote in .dawndusk-make; later runs go by that list to know which
  // are theirs.
  EXPECT_NE(folder.read("new/.dawndusk-make").find("TOPICS00/T00150\n"), std::string::npos);

  // The checker must have no complaint about a fresh set. Its findings are thrown away, as only
  // the result counts.
  CheckOptions check;
  std::string base = folder.root + "/new";
  check.base_dir = base.c_str();
  check.only_set = "TOPICS";
  FILE* out = std::fopen("/dev/null", "w");
  EXPECT_EQ(check_collection(check, out), 0);
  std::fclose(out);
  std::string path = base + "/TOPICS";
  // build_topic_path completes the path in place, so the set's path without a number has to be put
  // there first.
  std::strcpy(topic_path, path.c_str());
  build_topic_path(27652);  // a day without a reading leads to the index
  ASSERT_EQ(read_topic(topic_path, 27652), TOPIC_LOADED);
  // A loaded line runs up to its newline inside the text buffer, so the length is given: the 8
  // characters of " next 0" and the newline.
  EXPECT_EQ(std::string(topic_text.lines[0], 8), " next 0\n");
}

TEST(Writing, OnlyItsOwnFilesAreReplacedAndMistakesWriteNothing) {
  Folder folder;
  std::string messages;
  // A directory with a file in it but without the tool's list counts as someone else's.
  mkdir((folder.root + "/full").c_str(), 0755);
  folder.write("full/mine.txt", "keep\n");
  EXPECT_EQ(make_into("# 1\nx\n", folder.root + "/full", messages), 1);
  EXPECT_NE(messages.find("full: is not empty and was not made by dawndusk-make"), std::string::npos) << messages;
  EXPECT_EQ(folder.read("full/TOPICS00/T00000"), "(missing)");

  std::string out = folder.root + "/out";
  // Topics 1 and 60 fall into different blocks, T00000 and T00050, so the second can disappear
  // later while the first is replaced.
  ASSERT_EQ(make_into("# 1\nfirst\n# 60\nsixty\n", out, messages), 0) << messages;
  folder.write("out/TOPICS00/notes.txt", "the author's own\n");
  folder.write("out/TOPICS00/T00100", "100 written by hand\n x\n");
  // A second run that would write the hand-written file writes nothing.
  EXPECT_EQ(make_into("# 1\nsecond\n# 100\nhundred\n", out, messages), 1);
  EXPECT_NE(messages.find("TOPICS00/T00100: exists and was not made by dawndusk-make"), std::string::npos) << messages;
  // The clash over T00100 has to be found before any file is touched, so the text of the first run
  // still stands here.
  EXPECT_NE(folder.read("out/TOPICS00/T00000").find(" first"), std::string::npos);
  // One that leaves it alone replaces its own files and removes the one it
  // no longer makes; the author's files stay.
  ASSERT_EQ(make_into("# 1\nsecond\n", out, messages), 0) << messages;
  EXPECT_NE(folder.read("out/TOPICS00/T00000").find(" second"), std::string::npos);
  // It held topic 60 alone, which the last source no longer has.
  EXPECT_EQ(folder.read("out/TOPICS00/T00050"), "(missing)");
  EXPECT_EQ(folder.read("out/TOPICS00/notes.txt"), "the author's own\n");
  EXPECT_EQ(folder.read("out/TOPICS00/T00100"), "100 written by hand\n x\n");

  // A dry run names the files it would write and succeeds, but T00050 does not come back and
  // T00000 keeps its text.
  MakeOptions dry;
  dry.dry_run = true;
  ASSERT_EQ(make_into("# 1\nthird\n# 60\nx\n", out, messages, dry), 0);
  EXPECT_NE(messages.find("would write " + out + "/TOPICS00/T00050 (1 topic)"), std::string::npos) << messages;
  EXPECT_EQ(folder.read("out/TOPICS00/T00050"), "(missing)");
  EXPECT_NE(folder.read("out/TOPICS00/T00000").find(" second"), std::string::npos);
}

TEST(Writing, NothingOutsideItsDirectoryIsWrittenOrRemoved) {
  Folder folder;
  std::string messages;
  std::string out = folder.root + "/out";
  MakeOptions numbered;  // no readings: nothing in TOPICS27 but the link
  numbered.missing_index = false;
  ASSERT_EQ(make_into("# 1\nfirst\n# 60\nsixty\n", out, messages, numbered), 0) << messages;
  folder.write("outside.txt", "keep\n");
  mkdir((folder.root + "/elsewhere").c_str(), 0755);
  // A list of its files changed to name others, a link where it writes its
  // new file, a group directory that is a link to another directory.
  std::ofstream(out + "/.dawndusk-make", std::ios::app)
      << "TOPICS00/../../outside.txt\n../outside.txt\n" << folder.root << "/outside.txt\nTOPICS27/T27650\n";
  // The writer puts new text under this name first. If it followed the link, the text for T00000
  // would land in outside.txt.
  ASSERT_EQ(symlink((folder.root + "/outside.txt").c_str(), (out + "/TOPICS00/.T00000.new").c_str()), 0);
  ASSERT_EQ(symlink((folder.root + "/elsewhere").c_str(), (out + "/TOPICS27").c_str()), 0);
  // The changed list names TOPICS27/T27650, and through the link that is this file. A run that
  // makes no readings would delete it as its own leftover if it followed the link.
  folder.write("elsewhere/T27650", "someone else's\n");

  // This run drops topic 60 and so does remove a listed file, T00050. The added names must be
  // passed over in the same pass: the first three all lead to outside.txt, the last through the
  // linked directory.
  ASSERT_EQ(make_into("# 1\nsecond\n", out, messages, numbered), 0) << messages;
  EXPECT_NE(folder.read("out/TOPICS00/T00000").find(" second"), std::string::npos);
  EXPECT_EQ(folder.read("out/TOPICS00/T00050"), "(missing)");
  EXPECT_EQ(folder.read("outside.txt"), "keep\n");
  EXPECT_EQ(folder.read("elsewhere/T27650"), "someone else's\n");

  // A reading now needs TOPICS27 itself, so the link can no longer be passed over and the run is
  // refused as a whole: topic 1 is not replaced either.
  EXPECT_EQ(make_into("# 1\nthird\n# 16 January, Morning\nx\n", out, messages, numbered), 1);
  EXPECT_NE(messages.find("TOPICS27: is not a directory of its own"), std::string::npos) << messages;
  EXPECT_EQ(folder.read("elsewhere/T27650"), "someone else's\n");
  EXPECT_NE(folder.read("out/TOPICS00/T00000").find(" second"), std::string::npos);
}

TEST(Writing, OnlyPlainFilesWithinTheLimitAreRead) {
  Folder folder;
  folder.write("plain.md", "# 1\nx\n");
  mkfifo((folder.root + "/fifo.md").c_str(), 0644);
  folder.write("big.md", "");
  ASSERT_EQ(truncate((folder.root + "/big.md").c_str(), TOOL_FILE_MAX + 1), 0);  // sparse
  struct Case {
    std::string path;
    bool read;
    std::string why;
  };
  for (const Case& c : {Case{folder.root + "/plain.md", true, ""},
                        Case{folder.root + "/fifo.md", false, "is a FIFO, not a file that can be read"},
                        Case{"/dev/zero", false, "is a device, not a file that can be read"},
                        Case{folder.root, false, "is a directory, not a source file"},
                        Case{folder.root + "/big.md", false, "is 67108865 bytes, more than the 64 MB the tools read"},
                        Case{folder.root + "/none.md", false, "cannot be read: No such file or directory"}}) {
    std::string text, why;
    EXPECT_EQ(read_whole_file(c.path, text, &why), c.read) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
    if (c.read) {
      EXPECT_EQ(text, "# 1\nx\n");
    }
  }

  // A list of its files that is a FIFO is refused, not waited on.
  std::string messages;
  std::string out = folder.root + "/out";
  ASSERT_EQ(make_into("# 1\nx\n", out, messages), 0) << messages;
  std::remove((out + "/.dawndusk-make").c_str());
  mkfifo((out + "/.dawndusk-make").c_str(), 0644);
  EXPECT_EQ(make_into("# 1\ny\n", out, messages), 1);
  EXPECT_NE(messages.find(".dawndusk-make: is a FIFO"), std::string::npos) << messages;
}

TEST(Sources, MessagesShowWhatTheSourceHoldsEscaped) {
  Built built = build("# 1 T\u202Eitle\n\n[[32 March\x1B]52;c;SEFDS0VE\x07]]\n");
  EXPECT_NE(built.messages.find("[[32 March\\e]52;c;SEFDS0VE\\x07]]"), std::string::npos) << built.messages;
  EXPECT_EQ(built.messages.find('\x1B'), std::string::npos) << built.messages;
  EXPECT_EQ(built.messages.find("\u202E"), std::string::npos) << built.messages;
}

TEST(Writing, SetsShareADirectory) {
  Folder folder;
  std::string messages;
  std::string out = folder.root + "/c";
  ASSERT_EQ(make_into("# 1\nx\n", out, messages), 0) << messages;
  MakeOptions notes;
  notes.set = "NOTES";
  // The directory is not empty, but the list left by the first run marks it as the tool's own.
  // Files of the other set must not count as leftovers, though this run does not make them.
  ASSERT_EQ(make_into("# 0\nnotes\n", out, messages, notes), 0) << messages;
  // A heading without a title leaves the number alone on the header line.
  EXPECT_EQ(folder.read("c/NOTES00/T00000"), "0\n notes\n");
  EXPECT_NE(folder.read("c/TOPICS00/T00000"), "(missing)");
  EXPECT_EQ(folder.read("c/NOTES27/T27600"), "(missing)");  // only the first set has days
}

// ---- All or nothing -----------------------------------------------------------

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inode(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(Replacing, ARebuildPutsTheWholeNewCollectionInPlaceAndLeavesNothingBeside) {
  Folder folder;
  std::string messages;
  std::string out = folder.root + "/c";
  MakeOptions numbered;  // two files: T00000 and T00050
  numbered.missing_index = false;
  ASSERT_EQ(make_into("# 1\nfirst\n# 60\nsixty\n", out, messages, numbered), 0) << messages;
  folder.write("c/TOPICS00/notes.txt", "the author's own\n");
  ino_t unchanged = inode(out + "/TOPICS00/T00050"), own = inode(out + "/TOPICS00/notes.txt");
  // What runs killed before their end left: the new collection beside the
  // old, the lock file, and a file an earlier writer was replacing.
  ASSERT_EQ(mkdir((folder.root + "/.c.dawndusk-make-new-Ab12Cd").c_str(), 0700), 0);
  folder.write(".c.dawndusk-make-new-Ab12Cd/TOPICS00", "half written\n");
  folder.write(".c.dawndusk-make-lock", "");
  folder.write("c/TOPICS00/.T00000.newQw3rTy", "half written\n");

  ASSERT_EQ(make_into("# 1\nsecond\n# 60\nsixty\n", out, messages, numbered), 0) << messages;
  EXPECT_NE(messages.find("(1 written, 1 unchanged)"), std::string::npos) << messages;
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" second"), std::string::npos);
  // Unchanged files are the same files, linked into the new directory.
  EXPECT_EQ(inode(out + "/TOPICS00/T00050"), unchanged);
  EXPECT_EQ(inode(out + "/TOPICS00/notes.txt"), own);
  EXPECT_EQ(names_in(out + "/TOPICS00"), (std::vector<std::string>{"T00000", "T00050", "notes.txt"}));
  EXPECT_EQ(names_in(folder.root), std::vector<std::string>{"c"});
}

// Where the file system cannot exchange two directories, the old
// collection is renamed aside before the new one takes its place; a run
// killed in between leaves it there and the next run puts it back.
TEST(Replacing, AnOldCollectionSetAsideGoesBackInPlace) {
  Folder folder;
  std::string messages;
  std::string out = folder.root + "/c";
  ASSERT_EQ(make_into("# 1\nfirst\n# 60\nsixty\n", out, messages), 0) << messages;
  ASSERT_EQ(std::rename(out.c_str(), (folder.root + "/.c.dawndusk-make-old-Zx98Yw").c_str()), 0);
  ASSERT_EQ(make_into("# 1\nsecond\n", out, messages), 0) << messages;
  EXPECT_NE(messages.find("1 removed"), std::string::npos) << messages;  // it was the old one's
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" second"), std::string::npos);
  EXPECT_EQ(names_in(folder.root), std::vector<std::string>{"c"});
}

TEST(Replacing, AFailedRebuildLeavesTheOldCollectionAsItWas) {
  Folder folder;
  std::string messages;
  std::string out = folder.root + "/c";
  ASSERT_EQ(make_into("# 1\nfirst\n", out, messages), 0) << messages;
  std::vector<std::string> before = names_in(out + "/TOPICS00");
  ino_t old = inode(out + "/TOPICS00/T00000");
  // A directory where the lock goes, which no lock can be taken on.
  ASSERT_EQ(mkdir((folder.root + "/.c.dawndusk-make-lock").c_str(), 0755), 0);
  EXPECT_EQ(make_into("# 1\nsecond\n", out, messages), 1);
  EXPECT_NE(messages.find(".c.dawndusk-make-lock: cannot be made to lock " + out), std::string::npos)
      << messages;
  EXPECT_EQ(inode(out + "/TOPICS00/T00000"), old);
  EXPECT_EQ(names_in(out + "/TOPICS00"), before);
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" first"), std::string::npos);
}

// ---- The tool -------------------------------------------------------------------

struct ToolRun {
  int code;
  std::string out, err;
};

// Runs dawndusk-make through the shell with arguments already quoted;
// redirect replaces the capture of its standard output.
ToolRun run_make(const Folder& folder, const std::string& arguments, const std::string& redirect = "") {
  std::string command = std::string("'") + DAWNDUSK_MAKE_TOOL + "' " + arguments + " " +
                        (redirect.empty() ? "> '" + folder.root + "/.out'" : redirect) + " 2> '" + folder.root +
                        "/.err'";
  int status = std::system(command.c_str());
  ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, folder.read(".out"), folder.read(".err")};
  std::remove((folder.root + "/.out").c_str());
  std::remove((folder.root + "/.err").c_str());
  return run;
}

TEST(Tool, ABuildWithoutDashOIsAUsageErrorThatNamesTheConfiguredCollection) {
  Folder folder;
  folder.write("src.md", "# 1\nx\n");
  mkdir((folder.root + "/readings").c_str(), 0755);
  folder.write("my.cfg", "BIBLEDIR " + folder.root + "/readings\n");
  setenv("DAWNDUSK_CONFIG", (folder.root + "/my.cfg").c_str(), 1);
  ToolRun run = run_make(folder, "'" + folder.root + "/src.md'");
  unsetenv("DAWNDUSK_CONFIG");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("with -o DIR; the configured collection is "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("/readings (-o "), std::string::npos) << run.err;
  EXPECT_EQ(names_in(folder.root + "/readings"), std::vector<std::string>{});
}

TEST(Tool, ASourceThatIsNoFileIsAnErrorNamingItAndNothingIsWritten) {
  Folder folder;
  folder.write("src.md", "# 1\nx\n");
  mkdir((folder.root + "/dir.md").c_str(), 0755);
  struct Case {
    std::string source, says;
  } cases[] = {
      {folder.root + "/dir.md", "/dir.md: is a directory"},
      {"/dev/zero", "/dev/zero: is a device"},
      {folder.root + "/none.md", "/none.md: cannot be read: No such file"},
  };
  for (const Case& c : cases) {
    ToolRun run = run_make(folder, "'" + folder.root + "/src.md' '" + c.source + "' -o '" + folder.root + "/c'");
    EXPECT_EQ(run.code, 1) << c.source;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(folder.read("c/.dawndusk-make"), "(missing)") << c.source;
  }
}

TEST(Tool, AFailedExportLeavesTheFileAsItWas) {
  Folder folder;
  folder.write("src.md", "# 1\nx\n");
  std::string c = "'" + folder.root + "/c'", my = folder.root + "/my.md";
  ASSERT_EQ(run_make(folder, "'" + folder.root + "/src.md' -o " + c).code, 0);
  folder.write("my.md", "the author's text\n");
  chmod(my.c_str(), 0640);
  ToolRun run = run_make(folder, "--export '" + folder.root + "/none' -o '" + my + "'");
  EXPECT_EQ(run.code, 1);
  run = run_make(folder, "--export " + c + " --set NOSET -o '" + my + "'");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(folder.read("my.md"), "the author's text\n");
  // A complete one replaces it, with its mode, and leaves nothing beside;
  // the leftover of an export killed before its end goes.
  folder.write(".my.md.dawndusk-make-Kk4Lm2", "half written\n");
  run = run_make(folder, "--export " + c + " -o '" + my + "'");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(folder.read("my.md").rfind("<!-- Topic set TOPICS", 0), 0u);
  struct stat info;
  ASSERT_EQ(stat(my.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(folder.root), (std::vector<std::string>{"c", "my.md", "src.md"}));
}

TEST(Tool, AnExportToAFullDeviceIsAnErrorNamingIt) {
  Folder folder;
  folder.write("src.md", "# 1\nx\n");
  ASSERT_EQ(run_make(folder, "'" + folder.root + "/src.md' -o '" + folder.root + "/c'").code, 0);
  ToolRun run = run_make(folder, "--export '" + folder.root + "/c'", "> /dev/full");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("standard output: cannot be written: No space left on device"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("written back"), std::string::npos) << run.err;
  run = run_make(folder, "--export '" + folder.root + "/c' -o /dev/full");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("/dev/full: cannot be written"), std::string::npos) << run.err;
}

// A second run on one collection waits for the first to end, then writes.
TEST(Tool, ASecondRunWaitsForTheLock) {
  Folder folder;
  folder.write("src.md", "# 1\nsecond\n");
  std::string c = folder.root + "/c";
  std::string messages;
  ASSERT_EQ(make_into("# 1\nfirst\n", c, messages), 0) << messages;
  int lock = open((folder.root + "/.c.dawndusk-make-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  pid_t child = fork();
  if (child == 0) {
    std::string command = std::string("'") + DAWNDUSK_MAKE_TOOL + "' '" + folder.root + "/src.md' -o '" + c +
                          "' > /dev/null 2> '" + folder.root + "/waiting'";
    execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
    _exit(127);
  }
  std::string said;
  for (int i = 0; i < 500 && said.find("waiting") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    said = folder.read("waiting");
  }
  EXPECT_NE(said.find(c + ": another dawndusk-make is writing it; waiting for it to end"), std::string::npos)
      << said;
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" first"), std::string::npos);
  unlink((folder.root + "/.c.dawndusk-make-lock").c_str());
  close(lock);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" second"), std::string::npos);
  EXPECT_EQ(names_in(folder.root), (std::vector<std::string>{"c", "src.md", "waiting"}));
}

// A run of the author's tool whose messages come through a pipe.
struct WaitingRun {
  pid_t pid = -1;
  int fd = -1;
  std::string text;
};

// Starts dawndusk-make with the arguments (its standard output to
// /dev/null when quiet) and reads its messages until it says it waits for
// a lock, or they end. The pipe gives each message as it is written, so no
// sleep decides when. pid is -1 when the run could not be started.
WaitingRun start_until_waiting(std::vector<const char*> arguments, bool quiet) {
  WaitingRun run;
  int said[2];
  if (pipe(said) != 0) return run;
  arguments.insert(arguments.begin(), "dawndusk-make");
  arguments.push_back(nullptr);
  run.pid = fork();
  if (run.pid == 0) {
    if (quiet) dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    dup2(said[1], STDERR_FILENO);
    close(said[0]);
    close(said[1]);
    execv(DAWNDUSK_MAKE_TOOL, const_cast<char* const*>(arguments.data()));
    _exit(127);
  }
  close(said[1]);
  run.fd = said[0];
  char buffer[256];
  ssize_t got;
  while (run.text.find("waiting for it to end") == std::string::npos && (got = read(run.fd, buffer, sizeof buffer)) > 0)
    run.text.append(buffer, got);
  return run;
}

// Reads the run's messages to their end and returns its wait status.
int finish_run(WaitingRun& run) {
  char buffer[256];
  ssize_t got;
  while ((got = read(run.fd, buffer, sizeof buffer)) > 0) run.text.append(buffer, got);
  close(run.fd);
  int status = 0;
  EXPECT_EQ(waitpid(run.pid, &status, 0), run.pid);
  return status;
}

// A build holds its lock until its checks have read what it wrote: a
// second run started after the writing says it waits, and writes nothing
// before the lock is let go.
TEST(Tool, ASecondRunWaitsUntilTheFirstHasCheckedWhatItWrote) {
  Folder folder;
  folder.write("src.md", "# 1\nsecond\n");
  std::string c = folder.root + "/c", source = folder.root + "/src.md";
  std::string messages;
  CollectionLock held;
  ASSERT_EQ(make_into("# 1\nfirst\n", c, messages, {}, &held), 0) << messages;
  ASSERT_GE(held.fd, 0);
  WaitingRun second = start_until_waiting({source.c_str(), "-o", c.c_str()}, true);
  ASSERT_GT(second.pid, 0);
  EXPECT_NE(second.text.find(c + ": another dawndusk-make is writing it; waiting for it to end"), std::string::npos)
      << second.text;
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" first"), std::string::npos);
  release_collection_lock(held);
  int status = finish_run(second);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << second.text;
  EXPECT_NE(folder.read("c/TOPICS00/T00000").find(" second"), std::string::npos);
  EXPECT_EQ(names_in(folder.root), (std::vector<std::string>{"c", "src.md"}));
}

// An export reads under the lock, shared: while a build holds it, the
// export waits and reads the collection only once the build has let go.
TEST(Tool, AnExportWaitsForABuildsLockAndLeavesNoLockBehind) {
  Folder folder;
  std::string c = folder.root + "/c", source = folder.root + "/source.md";
  std::string messages;
  ASSERT_EQ(make_into("# 1\nfirst\n", c, messages), 0) << messages;
  CollectionLock held;
  ASSERT_EQ(make_into("# 1\nsecond\n", c, messages, {}, &held), 0) << messages;
  ASSERT_GE(held.fd, 0);
  WaitingRun export_run = start_until_waiting({"--export", c.c_str(), "-o", source.c_str()}, false);
  ASSERT_GT(export_run.pid, 0);
  EXPECT_NE(export_run.text.find(c + ": another dawndusk-make is writing it; waiting for it to end"),
            std::string::npos)
      << export_run.text;
  EXPECT_EQ(folder.read("source.md"), "(missing)");
  release_collection_lock(held);
  int status = finish_run(export_run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << export_run.text;
  EXPECT_NE(folder.read("source.md").find("second"), std::string::npos);
  EXPECT_EQ(names_in(folder.root), (std::vector<std::string>{"c", "source.md"}));
}

// ---- Export -------------------------------------------------------------------

// Every topic of a set as the program's reader loads it.
std::map<TopicNumber, Lines> read_set(const std::string& directory, const std::string& set) {
  std::map<TopicNumber, Lines> topics;
  for (TopicNumber number = 0; number < 30000; ++number) {
    if (read_topic_of(directory + "/" + set, number) != TOPIC_LOADED) continue;
    Lines lines;
    for (int i = 0; i <= topic_text.last_line; ++i) {
      std::string line = topic_text.lines[i];
      line = line.substr(0, line.find('\n'));
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    topics[number] = lines;
  }
  return topics;
}

// The files of a set under directory, by their paths below it.
std::map<std::string, std::string> set_files(const std::string& directory, const std::string& set) {
  std::map<std::string, std::string> files;
  FILE* list = popen(("cd '" + directory + "' && ls -d " + set + "[0-9]*/* 2>/dev/null").c_str(), "r");
  char name[256];
  while (list && std::fgets(name, sizeof name, list)) {
    std::string relative(name, std::strcspn(name, "\n"));
    std::ifstream in(directory + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[relative] = text.str();
  }
  if (list) pclose(list);
  return files;
}

// Exports a set, builds the export again with the options its first lines
// name, and compares what the reader reads; with bytes, the topic files
// byte for byte.
void expect_round_trip(const std::string& directory, const std::string& set, int width, bool bytes = false,
                       bool cp437 = false) {
  Folder folder;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  Diagnostics diag;
  ASSERT_EQ(export_collection(directory, set, width, out, diag, "standard output", cp437), 0);
  std::fclose(out);
  std::string source(buffer, size);
  std::free(buffer);
  EXPECT_EQ(diag.warnings, 0);
  std::map<TopicNumber, Lines> original = read_set(directory, set);

  std::string command = source.substr(0, source.find("-->"));
  ASSERT_NE(command.find("--set " + set + " --width " + std::to_string(width)), std::string::npos) << command;
  MakeOptions options;
  options.width = width;
  options.set = set;
  options.titles = command.find("--no-titles") == std::string::npos;
  options.missing_index = command.find("--missing none") == std::string::npos;
  options.cp437 = command.find("--cp437") != std::string::npos;
  std::string messages;
  ASSERT_EQ(make_into(source, folder.root + "/again", messages, options), 0) << messages;
  std::map<TopicNumber, Lines> again = read_set(folder.root + "/again", set);
  ASSERT_EQ(again.size(), original.size());
  for (auto& [number, lines] : original) EXPECT_EQ(again[number], lines) << "topic " << number;
  if (!bytes) return;
  auto before = set_files(directory, set), after = set_files(folder.root + "/again", set);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(after.size(), before.size());
  for (auto& [file, text] : before) EXPECT_EQ(after[file], text) << file << "\n" << source;
}

TEST(Export, ARoundTripReadsTheSameTopics) {
  Folder folder;
  // Folder::write makes no directories, so both group directories are made beforehand.
  std::system(("mkdir -p '" + folder.root + "/dos/TOPICS00' '" + folder.root + "/dos/TOPICS27'").c_str());
  // Written as on a DOS PC: code page 437, carriage returns, hand-made lines.
  folder.write("dos/TOPICS00/T00000",
               "0 index\r\n \\\\Index\\\\\r\n \r\n See 27651 and 5.\r\n   kept  line\r\n"
               " Caf\x82 \xC4\xC4 **not bold** [[not a reference]]\r\n - not a list\r\n # not a heading\r\n"
               "\r\n");
  // The file is read and written back with more text, since write replaces the whole. Topic 5 has
  // a header that differs from its title, and a dash inside the highlight that a heading would
  // split at. Topic 7 begins with two blanks before "next", so it must come back as text and not
  // as a redirection like topic 6.
  folder.write("dos/TOPICS00/T00000", folder.read("dos/TOPICS00/T00000") +
                                          "5 a title line that is no title\r\n \\\\A - B\\\\\r\n text\r\n"
                                          "6 leads on\r\n next 5\r\n7\r\n  next 5 is only text\r\n");
  folder.write("dos/TOPICS27/T27650",
               "27651 16 January, Morning\n \\\\16 January, Morning\\\\  -  Neighbours\n \n"
               " A paragraph that was wrapped by\n its author at some width.\n \n Short.\n"
               "27652 17 January\n next 0\n");
  // The set above is full of text that source form would take for markup, such as **, [[ and a
  // leading - or #, so the export has to escape it. Lines broken by hand well short of 77 must
  // keep their breaks.
  expect_round_trip(folder.root + "/dos", "TOPICS", 77);
}

// Sets that dawndusk-make wrote: the index it made, the days it led to the
// index, numbered titles (one that begins with a digit, one with a dash in
// its name, one longer than the page), redirections with titles, lists,
// kept lines and highlights that cross a wrap. They come back byte for
// byte, with and without titles and the days without a reading.
TEST(Export, AMadeSetWithItsIndexComesBackTheSame) {
  const std::string source =
      "# 16 January, Morning - Neighbours\n\nA **highlight that is long enough to be wrapped "
      "across two lines of the page** and more words after it to fill the line.\n\n"
      "- an item that is long enough to wrap onto a second line with its hanging indent\n"
      "- two\n\n   kept  line\n\nSee [[150]].\n"
      "# 16 January, Evening\n\nQuiet.\nJoined.\n"
      "# 17 January, Morning - gone\n\n=> 16 January, Morning\n"
      "# 150 Gardens - and parks\nx\n# 151 Old gardens\n=> 150\n# 152\n=> 150\n"
      "# 153 1984 - a novel\ny\n# 154 2001: a space odyssey\nz\n"
      "# 155 **Big** name - and **small**\nw\n# 156 Caf\u00e9 \u2013 na\u00efve \u2018quotes\u2019\nv\n"
      "# 157 " + std::string(40, 'a') + " " + std::string(40, 'b') + " - " + std::string(50, 'c') + "\nu\n"
      "# 158 See [[150]] and [[16 January, Evening]]\nt\n";
  MakeOptions plain, bare;
  bare.titles = false;
  bare.missing_index = false;
  for (const MakeOptions& options : {plain, bare}) {
    Folder folder;
    std::string messages;
    ASSERT_EQ(make_into(source, folder.root + "/made", messages, options), 0) << messages;
    expect_round_trip(folder.root + "/made", "TOPICS", 77, true);
  }
}

// Exports a set; returns export_collection's result, with the source after
// its header comment and the count of topics its closing line names.
int export_counted(const std::string& directory, const std::string& set, std::string& topics, int& count) {
  char* text = nullptr;
  char* said = nullptr;
  size_t text_size = 0, said_size = 0;
  FILE* out = open_memstream(&text, &text_size);
  Diagnostics diag;
  diag.out = open_memstream(&said, &said_size);
  int result = export_collection(directory, set, 76, out, diag);
  std::fclose(out);
  std::fclose(diag.out);
  std::string source(text, text_size), messages(said, said_size);
  std::free(text);
  std::free(said);
  size_t body = source.find("-->\n");
  topics = body == std::string::npos ? std::string() : source.substr(body);
  count = -1;
  size_t at = messages.find("dawndusk-make: ");
  if (at != std::string::npos) std::sscanf(messages.c_str() + at, "dawndusk-make: %d topics", &count);
  return result;
}

// The same collection under a directory whose path is 300 characters long
// exports every topic it does under a short one, the same way.
TEST(Export, AnyLengthOfPathExportsEveryTopic) {
  Folder folder;
  std::string deep = folder.root;
  while (deep.size() < 300) deep += "/" + std::string(std::min<size_t>(60, 300 - deep.size() - 1), 'd');
  ASSERT_EQ(deep.size(), 300u);
  ASSERT_EQ(std::system(("mkdir -p '" + deep + "' && cp -r '" DAWNDUSK_COLLECTION "'/. '" + deep + "'").c_str()), 0);

  std::string short_topics, deep_topics;
  int short_count = 0, deep_count = 0;
  ASSERT_EQ(export_counted(DAWNDUSK_COLLECTION, "TOPICS", short_topics, short_count), 0);
  ASSERT_EQ(export_counted(deep, "TOPICS", deep_topics, deep_count), 0);
  EXPECT_GT(short_count, 700);
  EXPECT_EQ(deep_count, short_count);
  EXPECT_EQ(deep_topics, short_topics);
}

// A topic file's path is a value of any length, or none at all: a path the
// host cannot name is an error, never a file that is merely missing.
TEST(Export, APathTooLongToNameIsAnError) {
  std::string path;
  std::string long_directory(5000, 'd');
  ASSERT_TRUE(topic_file_of(long_directory, 27601, path));
  EXPECT_EQ(path, long_directory + "27\\T27600");
  EXPECT_EQ(read_topic_of(long_directory, 27601), -1);
  EXPECT_EQ(read_topic_of("/nonexistent", 27601), (int)TOPIC_FILE_MISSING);
}

// The tools' machine answers the reader's messages itself: a topic larger
// than the buffer is read cut short after its message, as the program
// shows it, instead of waiting for a key no one presses.
TEST(Export, TheBufferFullMessageIsAnsweredOffscreen) {
  Folder folder;
  std::system(("mkdir -p '" + folder.root + "/c/TOPICS00'").c_str());
  std::string big = "6\n";
  for (int i = 0; i < 800; ++i) big += " " + std::string(78, 'y') + "\n";
  folder.write("c/TOPICS00/T00000", big);
  offscreen_machine();
  ASSERT_EQ(read_topic_of(folder.root + "/c/TOPICS", 6), (int)TOPIC_LOADED);
  EXPECT_GT(topic_text.last_line, 100);
  EXPECT_LT(topic_text.last_line, 799);
}

TEST(Export, TheBundledCollectionComesBackTheSame) {
  // Built with --cp437, as the sources are code page 437.
  expect_round_trip(DAWNDUSK_COLLECTION, "TOPICS", 76, true, true);
  expect_round_trip(DAWNDUSK_COLLECTION, "NOTES", 76, true, true);
}


// ---- Readings in every script -----------------------------------------------

struct ScriptCase {
  const char* name;
  const char* text;  // a paragraph, written over source lines
};

const ScriptCase script_cases[] = {
    {"Russian",
     "Всякое утро начинается с тишины, а всякий вечер кончается словом благодарности.\n"
     "Москва спит, и река течёт медленно под мостами старого города, где фонари горят до рассвета."},
    {"Bulgarian",
     "Всяко нещо да бъде с мярка. Планината пази тишината си, а реката разказва\n"
     "за пътя към морето всеки ден отново и отново, докато светне."},
    {"Greek",
     "Κάθε πρωί ο ήλιος ανατέλλει πάνω από την Αθήνα, και κάθε βράδυ η θάλασσα\n"
     "φυλάει τα λόγια της ημέρας σε σιωπή, ώσπου να ξημερώσει πάλι."},
    {"Chinese",
     "清晨的时候，河边的柳树在风中轻轻摇动。人们走过小桥，看见水里的鱼、天上的云和远处的山。\n"
     "傍晚时，灯光一盏一盏地亮起来，城市慢慢安静下来（这是一天中最美的时刻）。「明天见」，朋友说。"
     "子曰：“语之而不惰者，其回也与！”学而时习之，不亦说乎？"},
    {"Japanese",
     "朝の光が窓から差し込み、小さな部屋を静かに照らします。夕方になると、川のほとりを歩く人々が\n"
     "「おやすみなさい」と言い合い、町はゆっくりと眠りにつきます。日本語のテキストも、そのまま残ります。"},
    // Thai divides no words with blanks: a paragraph on one source line.
    {"Thai", "วันนี้อากาศดีมากเราไปเดินเล่นที่สวนกับเพื่อนวันนี้อากาศดีมากเราไปเดินเล่นที่สวนกับเพื่อน"
             "วันนี้อากาศดีมากเราไปเดินเล่นที่สวนกับเพื่อนวันนี้อากาศดีมากเราไปเดินเล่นที่สวนกับเพื่อน"},
};

std::string without(const std::string& text, const char* drop) {
  std::string out;
  for (char c : text)
    if (!std::strchr(drop, c)) out += c;
  return out;
}

// Returns the cells the program's reader gives a line it loaded: a code a
// cell, a cluster its cells, the highlight switches none.
int reader_cells(const char* line) {
  int cells = 0;
  for (const char* c = line; *c && *c != '\n';) {
    if (c[0] == '\\' && c[1] == '\\') {
      c += 2;
      continue;
    }
    uint16_t entry;
    int width;
    int length = *c == TEXT_CLUSTER_ESCAPE ? text_cluster(c + 1, &entry, &width) : 0;
    cells += length > 0 ? width : 1;
    c += length > 0 ? 1 + length : 1;
  }
  return cells;
}

// Every character is kept and the page holds each paragraph in lines the
// reader takes whole and the page shows whole; the checker finds nothing,
// and its widths and these agree with the reader's.
TEST(Scripts, EveryCharacterIsKeptInLinesOfTheWidthAndOneRead) {
  offscreen_machine();
  for (const ScriptCase& script : script_cases) {
    Folder folder;
    std::string source = std::string("# 150 ") + script.name + "\n\n" + script.text + "\n";
    std::string messages;
    ASSERT_EQ(make_into(source, folder.root + "/made", messages), 0) << messages;
    Built built = build(source);
    EXPECT_EQ(built.warnings, 0) << script.name << ": " << built.messages;
    Lines lines = lines_of(built, 150);
    ASSERT_GE(lines.size(), 4u) << script.name;  // the title, a blank, two lines or more
    std::string page;
    for (size_t i = 2; i < lines.size(); ++i) {
      EXPECT_LE(text_cells(lines[i]), 78) << script.name << ": " << lines[i];
      EXPECT_LT(lines[i].size(), (size_t)TOPIC_READ_MAX) << script.name;
      EXPECT_EQ(lines[i][0], ' ');
      page += lines[i].substr(1) + "\n";
    }
    // What wrapping took away is blanks, and a source line's end only.
    EXPECT_EQ(without(page, " \n"), without(script.text, " \n")) << script.name;

    CheckOptions check;
    std::string base = folder.root + "/made";
    check.base_dir = base.c_str();
    check.only_set = "TOPICS";
    char* said = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&said, &size);
    EXPECT_EQ(check_collection(check, out), 0);
    std::fclose(out);
    std::free(said);
    ASSERT_EQ(read_topic_of(base + "/TOPICS", 150), TOPIC_LOADED) << script.name;
    ASSERT_EQ(topic_text.last_line + 1, (int)lines.size()) << script.name;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(reader_cells(topic_text.lines[i]), text_cells(lines[i])) << script.name << ": " << lines[i];
  }
}

// A page of code page 437's glyphs takes a cell each, in the reader as in
// the tool's count, whichever form the reader gives the line.
TEST(Scripts, CodePage437GlyphsTakeACellEach) {
  offscreen_machine();
  std::string glyphs, some;
  for (int code = 0x80; code < 0x100; ++code) append_utf8(glyphs, cp437_unicode[code]);
  for (int code = 0x80; code < 0x80 + 60; ++code) append_utf8(some, cp437_unicode[code]);
  // Alone, the reader turns them into their codes; beside a Chinese
  // character, it keeps them as written. The first line takes two reads.
  std::string source = "# 150\n  " + glyphs + "\n  " + some + "\u5b57\n";
  Folder folder;
  std::string messages;
  ASSERT_EQ(make_into(source, folder.root + "/made", messages), 0) << messages;
  Lines lines = lines_of(build(source), 150);
  ASSERT_EQ(read_topic_of(folder.root + "/made/TOPICS", 150), TOPIC_LOADED);
  ASSERT_EQ(topic_text.last_line + 1, (int)lines.size());
  int cells = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(reader_cells(topic_text.lines[i]), text_cells(lines[i])) << lines[i];
    cells += text_cells(lines[i]);
  }
  EXPECT_EQ(cells, 128 + 60 + 2 + 2 * (int)lines.size());  // each read with the indent
  EXPECT_EQ(text_cells(glyphs), 128);
}

// Chinese and Japanese wrap between characters, with no line starting with
// a closing mark; their source lines join without a blank; Thai wraps
// between its words, which no blank divides.
TEST(Scripts, LinesBreakWhereUnicodeAllows) {
  for (const ScriptCase& script : script_cases) {
    std::string name = script.name;
    if (name != "Chinese" && name != "Japanese" && name != "Thai") continue;
    Lines lines = lines_of(build(std::string("# 150\n") + script.text + "\n"), 150);
    ASSERT_GE(lines.size(), 2u) << name;
    std::string page;
    for (const std::string& line : lines) page += line.substr(1);
    EXPECT_EQ(page, without(script.text, "\n")) << name;  // not a blank added
    // Filled to the width, not to the next blank (Thai fills its bytes).
    for (size_t i = 0; i + 1 < lines.size() && name != "Thai"; ++i)
      EXPECT_GE(text_cells(lines[i]), 76) << name << ": " << lines[i];
    for (const std::string& line : lines)
      for (const char* closing : {"、", "。", "）", "」", "，", "”"})
        EXPECT_NE(line.compare(1, std::strlen(closing), closing), 0) << name << ": " << line;
    if (name == "Thai") {
      const char* words[] = {"วันนี้", "อากาศ", "ดี", "มาก", "เรา", "ไป", "เดิน", "เล่น", "ที่", "สวน", "กับ", "เพื่อน"};
      for (const std::string& line : lines) {
        std::string rest = line.substr(1);
        while (!rest.empty()) {
          size_t before = rest.size();
          for (const char* word : words)
            if (rest.compare(0, std::strlen(word), word) == 0) {
              rest = rest.substr(std::strlen(word));
              break;
            }
          ASSERT_LT(rest.size(), before) << "a line ends inside a word: " << line;
        }
      }
    }
  }
}

// A paragraph of any length is wrapped a piece at a time: the same lines
// as all at once.
TEST(Scripts, ALongParagraphWrapsAsAWhole) {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i)
    text += i % 7 == 0 ? "**清晨的时候，河边的柳树** " : i % 3 ? "Всяко нещо да бъде с мярка. " : "日本語のテキスト。";
  Lines lines = lines_of(build("# 1\n" + text + "\n"), 1);
  std::string page_text = text;  // as the page has it: ** is the highlight switch
  for (size_t at = page_text.find("**"); at != std::string::npos; at = page_text.find("**", at))
    page_text.replace(at, 2, "\\\\");
  std::vector<std::string> whole = wrap_text(page_text, 77, false, TOPIC_READ_MAX - 2);
  ASSERT_GT(whole.size(), 500u);  // some 16 KB pieces
  ASSERT_EQ(lines.size(), whole.size());
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], " " + whole[i]) << i;
}

// A kept line too long for one read is written as lines that each fit
// one, and told; with --cp437 it is an error, as it always was.
TEST(Scripts, ALineBeyondOneReadIsSplitAndTold) {
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "字";
  Built built = build("# 1\n  " + wide + "\n\n" + std::string(300, 'w') + "\n");
  EXPECT_EQ(built.errors, 0) << built.messages;
  EXPECT_NE(built.messages.find("src.md:2: warning: a line of 302 bytes; the reader takes at most 253: written as 2 lines"),
            std::string::npos)
      << built.messages;
  EXPECT_NE(built.messages.find("src.md:4: warning: a word longer than the reader takes"), std::string::npos)
      << built.messages;
  std::string kept, word;
  Lines lines = lines_of(built, 1);
  for (const std::string& line : lines) {
    EXPECT_LT(line.size(), (size_t)TOPIC_READ_MAX) << line;
    if (line == " ") continue;
    EXPECT_EQ(line.rfind(line.find("w") != std::string::npos ? " ww" : "  \u5b57", 0), 0u) << line;
    (line.find("w") != std::string::npos ? word : kept) += without(line, " ");
  }
  EXPECT_EQ(kept, wide);
  EXPECT_EQ(word, std::string(300, 'w'));

  built = build("# 1\n  " + wide + "\n", cp437_pages());
  EXPECT_NE(built.messages.find("src.md:2: a line of 301 bytes; the reader takes at most 253"), std::string::npos)
      << built.messages;
  built = build("# 1\nA\n\n" + std::string(255, 'w') + "\n", cp437_pages());
  EXPECT_NE(built.messages.find("src.md:4: a line of 256 bytes; the reader takes at most 253"), std::string::npos)
      << built.messages;
}

// --cp437: the forms of the scheme chosen, every script in Latin, no
// script mixed into another's word, no mark left over as ?.
TEST(Scripts, Cp437PagesTransliterateByTheSchemeChosen) {
  struct Case {
    const char* scheme;
    const char* source;
    const char* line;
  } cases[] = {
      {"Bulgarian-Latin/BGN", "Всяко нещо да бъде с мярка", "Vsyako neshto da bude s myarka"},
      {"Russian-Latin/BGN", "Узы брака тяжелы", "Uzy braka tyazhely"},
      {"Russian-Latin/BGN", "я барсетка, Ελλάδα", "ya barsetka, Ellada"},
      {DEFAULT_SCHEME, "Ελλάδα, ΑΘΗΝΑ", "Ellada, ATHENA"},
      {DEFAULT_SCHEME, "π r\u00b2 and \u03b1", "\u03c0 r\u00b2 and \u03b1"},  // Greek that code page 437 has, alone
      {DEFAULT_SCHEME, "e\u0301te\u0301 nai\u0308ve", "\u00e9t\u00e9 na\u00efve"},
      {DEFAULT_SCHEME, "नमस्ते दुनिया", "namaste duniya"},
      {DEFAULT_SCHEME, "q\u0307\u0323 x\u20dd", "q x"},
      {DEFAULT_SCHEME, "「おやすみなさい」", "\"oyasuminasai\""},
  };
  for (const Case& test : cases) {
    MakeOptions options = cp437_pages();
    options.scheme = test.scheme;
    Built built = build(std::string("# 1\n") + test.source + "\n", options, true);
    EXPECT_EQ(built.errors, 0) << test.source << ": " << built.messages;
    EXPECT_EQ(lines_of(built, 1), (Lines{std::string(" ") + test.line})) << test.source;
  }
  EXPECT_TRUE(scheme_known("Russian-Latin/BGN"));
  EXPECT_TRUE(scheme_known(DEFAULT_SCHEME));
  EXPECT_FALSE(scheme_known("Klingon-Latin"));
}

// A collection in UTF-8 comes back from --export as the UTF-8 source that
// builds it again byte for byte.
TEST(Export, AUtf8SetComesBackTheSame) {
  std::string source = "# 16 January, Morning - Утро\n\n";
  for (const ScriptCase& script : script_cases) source += std::string(script.text) + "\n\n";
  source += "# 150 子曰 - “语之”\n\n**日本語のテキスト** — Ελλάδα\n";
  Folder folder;
  std::string messages;
  ASSERT_EQ(make_into(source, folder.root + "/made", messages), 0) << messages;
  expect_round_trip(folder.root + "/made", "TOPICS", 77, true);
}

// The scans of ASCII a word at a time against a byte at a time, over text
// of every length with each kind of byte at every place: the words' edges
// and the bytes after the end are where such scans go wrong.
TEST(Characters, WordAtATimeScansAgreeWithAByteAtATime) {
  const unsigned char kinds[] = {'a', ' ', '~', '\\', 0x1F, 0x00, 0x7F, 0x80, 0xC3, 0xFF, '\t'};
  for (size_t length = 0; length <= 19; ++length)
    for (size_t at = 0; at <= length; ++at)
      for (unsigned char kind : kinds) {
        std::string text(length + 8, 'x');  // bytes past the end that each scan must leave alone
        text.replace(length, 8, std::string(8, (char)0x80));
        if (at < length) text[at] = (char)kind;
        if (at + 1 < length) text[at + 1] = '\\';
        const std::string_view set("\\\0\x7F", 3);
        size_t ascii = 0, printable = 0, switches = 0, any = 0;
        while (any < length && set.find(text[any]) == std::string_view::npos) ++any;
        while (ascii < length && (unsigned char)text[ascii] < 0x80) ++ascii;
        while (printable < length && (unsigned char)text[printable] >= ' ' && (unsigned char)text[printable] < 0x7F)
          ++printable;
        for (size_t i = 0; i + 1 < length; ++i)
          if (text[i] == '\\' && text[i + 1] == '\\') ++switches, ++i;
        std::string shown = std::to_string(length) + "/" + std::to_string(at) + "/" + std::to_string(kind);
        EXPECT_EQ(ascii_prefix(text.data(), length), ascii) << shown;
        EXPECT_EQ(printable_prefix(text.data(), length), printable) << shown;
        EXPECT_EQ(highlight_switches(std::string_view(text.data(), length)), switches) << shown;
        EXPECT_EQ(find_any(std::string_view(text.data(), length), set), any) << shown;
        int cells = 0;  // a pair of backslashes none, other ASCII one, the rest by the program's table
        const auto* bytes = (const unsigned char*)text.data();
        for (size_t i = 0; i < length;) {
          uint32_t code_point = bytes[i];
          int step = 1;
          if (bytes[i] == '\\' && i + 1 < length && bytes[i + 1] == '\\')
            step = 2;
          else if (code_point < 0x80)
            ++cells;
          else if ((step = utf8_sequence(bytes + i, (int)(length - i), &code_point)) == 0)
            ++cells, step = 1;
          else
            cells += unicode_cells(code_point);
          i += (size_t)step;
        }
        EXPECT_EQ(text_cells(std::string_view(text.data(), length)), cells) << shown;
      }
}

TEST(ReadingNames, ADayIsLookedUpAsTheProgramWorksItOut) {
  for (TopicNumber number = 0; number <= 65535; ++number) {
    int16_t month, day, evening;
    ReadingDate date{0, 0, 0};
    bool dated = date_of_topic(number, &month, &day, &evening) != 0;
    ASSERT_EQ(reading_of_number(number, date), dated) << number;
    if (dated) {
      EXPECT_TRUE(date.month == month && date.day == day && date.evening == evening) << number;
    }
  }
}

// ASCII goes to the line breaker where it stands, other text in UTF-16:
// over many texts of the characters the rules treat apart (letters,
// digits, blanks, dashes, slashes, brackets, quotes, marks of
// punctuation), the breaks of ASCII are those of ICU over UTF-16.
TEST(Wrapping, ASCIIBreaksWhereICUBreaksItsUTF16) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> icu_breaks(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string pieces[] = {"a",  "word", "Ab", "7",  "12", " ",  "  ", "-",  "--", "/",  "(",  ")", "[",
                                "]",  "{",  "}",  "\"", "'",  "!",  "?",  ".",  ",",  ":",  ";",  "%", "$",
                                "+",  "#",  "&",  "*",  "=",  "<",  ">",  "_",  "|",  "~",  "^",  "@", "\\",
                                "e.g.", "1.5", "-3", "10%", "$5", "a-b", "x/y", "(a)", "\"q\"", "it's"};
  std::mt19937 random(1);
  std::vector<size_t> ours;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int count = 1 + (int)(random() % 12); count > 0; --count) text += pieces[random() % std::size(pieces)];
    std::vector<size_t> expected;
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    icu_breaks->setText(wide);
    for (int32_t at = icu_breaks->next(); at != icu::BreakIterator::DONE; at = icu_breaks->next())
      expected.push_back((size_t)at);  // UTF-16 offsets, the bytes' for ASCII
    if (expected.empty() || expected.back() != text.size()) expected.push_back(text.size());
    line_breaks(text, ours);
    ASSERT_EQ(ours, expected) << "\"" << text << "\"";
  }
}

}  // namespace
