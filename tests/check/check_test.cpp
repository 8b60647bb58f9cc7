/*
 * Runs the collection checker over small topic trees built on disk and compares its count of
 * problems and the words of its report with what each tree should give. A test starts from a full
 * year of readings, adds or breaks one thing, and runs the check, which sends the report through a
 * file and hands it back as a string. Two parameterised suites do this from tables: one row per
 * broken topic file, and one row per configuration line, the latter calling the line checker
 * directly. The year must be complete before a fault is added, since missing readings are findings
 * too and would upset the exact counts.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "collection_check.h"
#include "core/core.h"
#include "../common/temp_tree.h"

namespace {

// A collection in a temporary folder, written file by file.
struct Collection : TempTree {
  Collection() : TempTree("check") {}

  // Writes every reading of the year, each with one line of text.
  // Writes the readings of the year; those of the months from led_from on
  // only lead to topic led_to.
  void write_readings(int led_from = 13, TopicNumber led_to = 0) {
    // One string per block of 50 topics, counted from 27600. Topic 28001 (1 March, Morning) gives
    // (28001 - 27600) / 50 = 8, the file T28000; the last reading, 29966, gives 47. The year fills
    // 48 blocks, one for each half month of mornings or evenings, and the other strings stay
    // empty.
    std::string files[100];
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= days_in_month[month - 1]; ++day)
        for (int evening = 0; evening <= 1; ++evening) {
          TopicNumber topic = topic_for_date((int16_t)month, (int16_t)day, (int16_t)evening);
          // The default of 13 for led_from lies past December, so every day gets a text. Topic
          // led_to must exist in the tree, or the redirections become findings themselves; with
          // the default of 0 that means the test must also write TOPICS00/T00000.
          files[(topic - 27600) / 50] += std::to_string(topic) + (month >= led_from
                                                                      ? "\n next " + std::to_string(led_to) + "\n"
                                                                      : std::string("\n A reading.\n"));
        }
    // Empty blocks are passed over so that no empty topic files appear. All the blocks go into the
    // one folder TOPICS27, although their numbers run on to 29950.
    for (int block = 0; block < 100; ++block)
      if (!files[block].empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "TOPICS27/T%05d", 27600 + block * 50);
        write(name, files[block]);
      }
  }

  // Runs the checker; returns its report and sets problems.
  std::string check(int& problems, const char* config = nullptr, CheckOptions options = {}) {
    // The report lies inside the temporary tree and so goes with it. A second check in the same
    // test truncates it, so a test sees just the text of its latest run.
    std::string report_path = root + "/report.txt";
    FILE* out = std::fopen(report_path.c_str(), "w+");
    // These two fields are overwritten whatever the caller put in them, so a test passes its
    // configuration as an argument and uses options for the other switches. The options are a
    // copy, and the caller's own stay as they were.
    options.base_dir = root.c_str();
    options.config_path = config;
    problems = check_collection(options, out);
    // A stream opened for both writing and reading needs a repositioning between the two. This one
    // also flushes the report and goes back to its start; without it the loop below would read
    // from the end.
    std::rewind(out);
    std::string text;
    // A report line longer than 511 characters arrives in several pieces, which the loop joins
    // again, so the buffer sets no limit on what a test can search for.
    char line[512];
    while (std::fgets(line, sizeof line, out)) text += line;
    std::fclose(out);
    return text;
  }
};

TEST(CollectionCheck, CompleteCollectionIsClean) {
  Collection collection;
  collection.write_readings();
  // The escapes put two backslashes on each side of 27601 in the file: a balanced pair of
  // highlight marks, which must bring no finding.
  collection.write("TOPICS00/T00000", "0 Index\n See \\\\27601\\\\.\n\n More.\n");
  // Starting from -1 means that a 0 afterwards can only have come from the checker. Tests that
  // expect a problem start from 0 for the same reason.
  int problems = -1;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 0) << report;
  EXPECT_NE(report.find("clean"), std::string::npos) << report;
}

// Days that only lead elsewhere are no readings of their own.
TEST(CollectionCheck, TheSummaryCountsReadingsApartFromDaysThatLeadElsewhere) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0 Index\n x\n");
  int problems = -1;
  // 732 readings are two for each of 366 days, so 29 February is among them; topic 0 makes 733.
  // The text searched for stops at the bracket, because the configuration is named after it.
  EXPECT_NE(collection.check(problems).find("clean: 733 topics in 1 topic set; all 732 readings present ("),
            std::string::npos);

  Collection led;
  // January keeps its texts: 31 days with two readings each are 62, and the other 732 - 62 = 670
  // lead to topic 0. Those 670 are still topics, so the total stays at 733.
  led.write_readings(2);  // from February on
  led.write("TOPICS00/T00000", "0 Index\n x\n");
  std::string report = led.check(problems);
  EXPECT_EQ(problems, 0) << report;
  EXPECT_NE(report.find("clean: 733 topics in 1 topic set; 62 readings; 670 of 732 days lead to the index ("),
            std::string::npos)
      << report;

  Collection elsewhere;
  // The reverse split: the 62 December entries lead away and 670 readings remain. As their target
  // is not topic 0, the summary has to say "other topics" in place of "the index".
  elsewhere.write_readings(12, 27601);  // December leads to 1 January, Morning
  elsewhere.write("TOPICS00/T00000", "0 Index\n x\n");
  report = elsewhere.check(problems);
  EXPECT_NE(report.find("; 670 readings; 62 of 732 days lead to other topics ("), std::string::npos) << report;
}

// Takes away three blocks, 15 + 15 + 16 = 46 readings, and checks both ways of reporting them:
// joined into ranges as a single problem, or one problem each when all_missing is set.
TEST(CollectionCheck, MissingReadingsAreRangesOfTheYear) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  std::remove((collection.root + "/TOPICS27/T28000").c_str());  // 1-15 March, Morning
  std::remove((collection.root + "/TOPICS27/T28100").c_str());  // 1-15 March, Evening
  std::remove((collection.root + "/TOPICS27/T29950").c_str());  // 16-31 December, Evening
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  // Ranges follow the calendar and not the topic numbers. In March both halves of each day are
  // gone, so the run is unbroken although its topics lie in two separate blocks, 28000 and 28100.
  // In December the mornings are still there, so each evening stands alone.
  EXPECT_NE(report.find("readings missing: 1 March, Morning \u2013 15 March, Evening; 16 December, Evening; "
                        "17 December, Evening;"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("; 31 December, Evening (46 of 732"), std::string::npos) << report;

  CheckOptions all;
  // With this switch the same gaps count one by one, so the number of problems rises from 1 to 46
  // and each line carries the topic number.
  all.all_missing = true;
  report = collection.check(problems, nullptr, all);
  EXPECT_EQ(problems, 46) << report;
  EXPECT_NE(report.find("reading 1 March, Morning (28001) is missing"), std::string::npos) << report;
  EXPECT_NE(report.find("reading 31 December, Evening (29966) is missing"), std::string::npos) << report;
}

TEST(CollectionCheck, MissingTopicZeroIsNamed) {
  Collection collection;
  collection.write_readings();
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find(collection.root + "/TOPICS00/T00000: topic 0 is missing: without topic 0 the program ends "
                                          "on a day without a reading"),
            std::string::npos)
      << report;
}

// An empty tree lacks the whole year, yet the count is 2: the 732 absent readings are put into one
// question about the base directory, not into ranges or single lines.
TEST(CollectionCheck, WrongBaseDirectoryIsOneLine) {
  Collection collection;
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 2) << report;
  EXPECT_NE(report.find(collection.root + "/TOPICS: none of the 732 readings of the year exist: is the base directory right?"), std::string::npos) << report;
}

// One broken file per finding; each must be named with its line.
struct Finding {
  // The name becomes part of the test's name, so it must be unique within the table and made of
  // letters and digits alone.
  const char* name;
  const char* file;
  // A std::string and not a C string, because the Nul case carries a zero byte in the middle of
  // its text.
  std::string text;
  const char* expected;
};

// GoogleTest finds this overload by the argument's type and uses it when it shows a parameter.
// Without it the raw bytes of the struct would be printed.
void PrintTo(const Finding& finding, std::ostream* out) { *out << finding.name; }

// Adds nothing of its own; it ties the parameter type to the suite name that TEST_P and the
// instantiation below share.
class CollectionFindings : public ::testing::TestWithParam<Finding> {};

TEST_P(CollectionFindings, ReportsTheFault) {
  Collection collection;
  collection.write_readings();
  collection.write(GetParam().file, GetParam().text);
  int problems = 0;
  std::string report = collection.check(problems);
  // A lower bound, as a case can bring more than its own finding: BadGroupDirectory, for one,
  // writes no TOPICS00/T00000, so topic 0 is missing there as well.
  EXPECT_GE(problems, 1) << report;
  EXPECT_NE(report.find(GetParam().expected), std::string::npos) << report;
}

const std::string LONG_TOPIC = "1\n " + std::string(300, 'x') + "\n";
// Many short lines: 1700 of 6 bytes are about 10 KB, so it is the number of lines that is too high
// here, while big_topic() below goes for size.
std::string many_lines() {
  std::string text = "5\n";
  for (int i = 0; i < 1700; ++i) text += " line\n";
  return text;
}
// Fewer lines but full ones: 800 of 80 bytes with their newline, plus the header, are 64002 bytes.
// Each line is 79 cells wide and so still fits the page, which keeps the width finding out of this
// case.
std::string big_topic() {
  std::string text = "6\n";
  for (int i = 0; i < 800; ++i) text += " " + std::string(78, 'y') + "\n";
  return text;
}
const std::string MANY_LINES = many_lines();
// One cell wider than the page from its second column; in UTF-8 the line
// takes more bytes than cells, so the count must come after conversion.
const std::string WIDE_LINE = "1\n " + std::string(79, 'w') + "\n";
// A blank, 69 letters and ten two-byte characters: 80 cells in 90 bytes. A count of bytes would
// report 90, and the expected text asks for 80.
const std::string WIDE_UTF8 = "1\n " + std::string(69, 'w') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" +
                              "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n";
const std::string BIG_TOPIC = big_topic();

// An expected text that begins with ":2:" or the like also pins the line. Topic 60 belongs in
// T00050, and T00010 is no multiple of 50, so neither is looked up where it lies. The Ctrl-Z
// position counts from 0: two bytes of header and five of text put it at byte 7. The NUL's column
// counts from 1, with the leading blank as column 1, which gives 4. That case passes an explicit
// length because a plain literal would end at its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Broken, CollectionFindings,
    ::testing::Values(
        Finding{"DuplicateHeader", "TOPICS00/T00000", "1\n one\n1\n again\n", ":3: topic 1 appears again (first at line 1)"},
        Finding{"WrongFile", "TOPICS00/T00000", "60\n in the wrong file\n", "topic 60 is never found here"},
        Finding{"WrongGroup", "TOPICS03/T03000", "2999\n wrong group\n", "topic 2999 is never found here"},
        Finding{"RedirectNowhere", "TOPICS00/T00000", "1\n next 40\n", "topic 1 redirects to 40, which does not exist"},
        Finding{"SixDigitBlock", "TOPICS00/T00000", "123456\n x\n",
                "topic 123456 is never found here: the reader looks for it in group 123\\T12345"},
        Finding{"RedirectToTheEndOfItsLine", "TOPICS00/T00000", "1\n next\n", "topic 1 redirects to 0, which does not exist"},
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
        Finding{"BadFileName", "TOPICS00/T00010", "10\n x\n", "file is never looked in"},
        Finding{"StrayFile", "TOPICS00/notes.txt", "some notes\n", "TOPICS00/notes.txt: not a topic file"},
        Finding{"BlockInWrongGroup", "TOPICS00/T03000", "3000\n x\n",
                "TOPICS00/T03000: file is never looked in: the program looks for T03000 in TOPICS03, not in TOPICS00"},
        Finding{"TooWide", "TOPICS00/T00000", WIDE_LINE.c_str(), ":2: line is 80 characters wide"},
        Finding{"TooWideInUtf8", "TOPICS00/T00000", WIDE_UTF8.c_str(), ":2: line is 80 characters wide"},
        Finding{"Tab", "TOPICS00/T00000", "1\n a\tb\n\n c\td\n", ":2: tab character, shown as a circle"},
        Finding{"Latin1", "TOPICS00/T00000", "1\n Caf\xe9\n Cr\xe8me\n",
                ":2: bytes of 0x80 and above that are not UTF-8 are shown as code page 437 (is this file Latin-1 "
                "or Windows-1252?)"},
        Finding{"Nul", "TOPICS00/T00000", std::string("1\n ab\0cd\n", 10),
                ":2: NUL byte at column 4: the text after it is hidden"}),
    [](const ::testing::TestParamInfo<Finding>& info) { return std::string(info.param.name); });

// Text that fits the page exactly and characters that code page 437 has.
TEST(CollectionCheck, WhatFitsThePageIsClean) {
  Collection collection;
  collection.write_readings();
  // One blank, 70 highlighted letters and 8 plain ones fill exactly 79 cells. The four backslashes
  // of the markup take no cells, although the line is 83 bytes long.
  std::string fits_with_markup = " \\\\" + std::string(70, 'h') + "\\\\" + std::string(8, 'n');
  // Again 79 cells: a blank, 75 letters and three accented characters of two bytes each, 82 bytes
  // in all.
  std::string fits_in_utf8 = " " + std::string(75, 'u') + "\xc3\xa9\xc3\xbc\xc3\xb1";
  collection.write("TOPICS00/T00000", "0\n" + fits_with_markup + "\n" + fits_in_utf8 + "\n");
  int problems = -1;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 0) << report;
}

TEST(CollectionCheck, Cp437OptionAcceptsBytesThatAreNoUtf8) {
  Collection collection;
  collection.write_readings();
  // In code page 437 these bytes are an e with an acute accent and two horizontal line pieces. As
  // UTF-8 they are malformed: 0x82 cannot begin a character, and 0xC4 needs a continuation byte
  // after it.
  collection.write("TOPICS00/T00000", "0\n Caf\x82 \xc4\xc4\n");
  int problems = -1;
  CheckOptions cp437;
  cp437.cp437 = true;
  std::string report = collection.check(problems, nullptr, cp437);
  EXPECT_EQ(problems, 0) << report;
  // The same file without the option must give a finding, which shows that the option made the
  // difference. The three bytes count as one problem for the file, not three.
  report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
}

// Characters beyond code page 437 are shown as written: a finding only when
// the collection is to fit code page 437. Their width is counted in cells.
TEST(CollectionCheck, CharactersBeyondCodePage437AreFindingsOnlyForCp437) {
  Collection collection;
  collection.write_readings();
  std::string wide_fits = " " + std::string(59, 'w');
  for (int i = 0; i < 9; ++i) wide_fits += "\xe4\xb8\xad";  // 18 cells: 78 in all
  collection.write("TOPICS00/T00000", "0\n \xc5\x81\xc3\xb3" "d\xc5\xba\n \xc5\x81\n" + wide_fits + "\n" +
                                          wide_fits + "\xe4\xb8\xad\n");
  int problems = -1;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find(":5: line is 80 characters wide"), std::string::npos) << report;
  CheckOptions cp437;
  cp437.cp437 = true;
  report = collection.check(problems, nullptr, cp437);
  EXPECT_NE(report.find(":2: U+0141 (\xc5\x81) has no code page 437 form: shown as written where the terminal is "
                        "UTF-8, as ? elsewhere (2 times in all)"),
            std::string::npos)
      << report;
}

// Each configuration line that the program would take otherwise than meant.
struct ConfigCase {
  const char* name;
  std::string text;
  // The line that every finding of the case must name, counted from 1, not just the finding that
  // holds the expected text.
  int line;
  const char* expected;
};

void PrintTo(const ConfigCase& config, std::ostream* out) { *out << config.name; }

class ConfigFindings : public ::testing::TestWithParam<ConfigCase> {};

// Ten lines are one set too many, because the default set TOPICS already holds one of the ten
// places. The tenth line therefore names the eleventh set.
std::string ten_sets() {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "TOPICS SET" + std::to_string(i) + " 0\n";
  return text;
}

TEST_P(ConfigFindings, NamesTheLine) {
  Collection collection;
  // The folder name is the set's name followed by the group 00, so SET1 becomes SET100. With all
  // ten in place, a line naming one of these sets brings no finding about a missing directory.
  for (int i = 1; i <= 10; ++i) collection.write("SET" + std::to_string(i) + "00/T00000", "0\n x\n");
  collection.write("check.cfg", GetParam().text);
  std::string path = collection.root + "/check.cfg";
  auto findings = check_configuration_lines(path.c_str(), collection.root.c_str());
  std::string all;
  bool found = false;
  for (auto& finding : findings) {
    all += std::to_string(finding.line) + ": " + finding.text + "\n";
    // A finding on another line fails the case, so the harmless lines in a text are tested too.
    // Several findings on the right line are allowed, and one of them must hold the expected text.
    EXPECT_EQ(finding.line, GetParam().line) << finding.text;
    found = found || finding.text.find(GetParam().expected) != std::string::npos;
  }
  EXPECT_TRUE(found) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFindings,
    ::testing::Values(
        ConfigCase{"Typo", "; colours\nHOTKEY\n", 2, "\"HOTKEY\" matches no key, so the line does nothing; did you mean HOTKEYS?"},
        ConfigCase{"Underscore", "screen_saver 60\n", 1, "did you mean SCREENSAVER?"},
        ConfigCase{"Unknown", "COLOURS 1 2\n", 1, "\"COLOURS\" matches no key, so the line does nothing"},
        ConfigCase{"Tab", "TEXTCOL\t14 1\n", 1, "a tab is no separator here"},
        ConfigCase{"ColourName", "HOTKEYS\nHIGHCOL yellow blue\n", 2,
                   "HIGHCOL: colour \"YELLOW\" is not a number and reads as 0 (black): foreground colours are "
                   "numbers from 0 to 15"},
        ConfigCase{"ForegroundRange", "TEXTCOL 16 1\n", 1, "colour 16 is out of range: foreground"},
        ConfigCase{"BackgroundRange", "TEXTCOL 15 8\n", 1, "colour 8 is out of range: background colours are numbers from 0 to 7"},
        ConfigCase{"NoBackground", "MENUCOL 15\n", 1, "no background colour: it reads as 0 (black)"},
        ConfigCase{"EleventhSet", ten_sets(), 10, "more than 10 topic sets: the program skips this one"},
        ConfigCase{"LongLine", "; " + std::string(90, 'x') + "\nHOTKEYS\n", 1, "line is longer than 79 characters"},
        ConfigCase{"MissingSet", "TOPICS SET1 0\nTOPICS NOTES 7\n", 2, "TOPICS NOTES: no directory /"},
        ConfigCase{"MissingBase", "BIBLEDIR /nonexistent/books\n", 1,
                   "BIBLEDIR: directory /NONEXISTENT/BOOKS does not exist"},
        ConfigCase{"TabLedLine", "HOTKEYS\n\tTEXTCOL 14 1\n", 2,
                   "a tab is no separator here: only blanks lead a line and separate its words, so the line "
                   "matches no key and does nothing; write TEXTCOL with blanks"},
        ConfigCase{"BlankThenTab", " \tHOTKEYS\n", 1, "a tab is no separator here"},
        ConfigCase{"SaverWord", "SCREENSAVER abc\n", 1,
                   "SCREENSAVER: \"ABC\" is not a number and reads as 0, which switches the screen saver off"},
        ConfigCase{"SaverNegative", "SCREENSAVER -5\n", 1, "SCREENSAVER: -5 is below 0 and reads as 0"},
        ConfigCase{"SaverTooLong", "SCREENSAVER 23598722\n", 1,
                   "SCREENSAVER: 23598722 seconds is out of range: at most 23598721"},
        ConfigCase{"SaverBeyond32Bits", "SCREENSAVER 99999999999\n", 1, "out of range"},
        ConfigCase{"SaverUnit", "SCREENSAVER 5m\n", 1, "SCREENSAVER: \"5M\" reads as 5: only the digits before"},
        ConfigCase{"SaverWithout", "SCREENSAVER\n", 1, "no number of seconds"},
        ConfigCase{"SensitivityZero", "MOUSESENSI 0\n", 1, "MOUSESENSI: 0 gives the default 30"},
        ConfigCase{"SensitivityTooLarge", "MOUSESENSITIVITY 40000\n", 1, "MOUSESENSI: 40000 is out of range"},
        ConfigCase{"SensitivityWord", "MOUSESENSI fast\n", 1, "\"FAST\" is not a number"},
        ConfigCase{"IndexTopicWord", "TOPICS SET1 index\n", 1, "TOPICS SET1: index topic \"INDEX\" is not a number"},
        ConfigCase{"IndexTopicNegative", "TOPICS SET1 -7\n", 1, "index topic -7 is below 0"},
        ConfigCase{"TildeBase", "HOTKEYS\nBIBLEDIR ~/readings\n", 2,
                   "BIBLEDIR: \"~\" is not expanded: the program looks for a directory named ~; write the full "
                   "path, for example "},
        ConfigCase{"TildeSet", "TOPICS ~/notes 5\n", 1, "TOPICS ~/NOTES: \"~\" is not expanded"},
        ConfigCase{"DollarBase", "BIBLEDIR $HOME/readings\n", 1, "BIBLEDIR: \"$\" is not expanded"}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(CollectionCheck, ConfigurationFindingsNameTheFileAndLine) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  collection.write("check.cfg", "HOTKEYS\nSCREENSAVR 60\n");
  int problems = 0;
  std::string config = collection.root + "/check.cfg";
  std::string report = collection.check(problems, config.c_str());
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find(config + ":2: \"SCREENSAVR\" matches no key"), std::string::npos) << report;
}

// What every number line sets as it says is no finding.
TEST(CollectionCheck, NumbersInRangeAreClean) {
  Collection collection;
  collection.write("SET100/T00000", "0\n x\n");
  // Holds the far ends of each range: 23598721 is accepted where the table above refuses 23598722,
  // and 32767 where it refuses 40000. A plus sign, a set without an index topic and a set named
  // twice are also accepted. The base directory is the real root, as a missing one would be a
  // finding.
  collection.write("check.cfg",
                   "SCREENSAVER 0\nSCREENSAVER 23598721\nSCREENSAVER +60\nMOUSESENSI 1\nMOUSESENSI 32767\n"
                   "TOPICS SET1 4294967295\nTOPICS SET1\nBIBLEDIR " + collection.root + "\n");
  std::string path = collection.root + "/check.cfg";
  std::string all;
  for (auto& finding : check_configuration_lines(path.c_str(), collection.root.c_str()))
    all += std::to_string(finding.line) + ": " + finding.text + "\n";
  EXPECT_EQ(all, "");
}

// The summary names the configuration whose lines were checked.
TEST(CollectionCheck, SummaryNamesTheConfiguration) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  collection.write("check.cfg", "HOTKEYS\n");
  int problems = -1;
  std::string config = collection.root + "/check.cfg";
  std::string report = collection.check(problems, config.c_str());
  EXPECT_EQ(problems, 0) << report;
  EXPECT_NE(report.find("all 732 readings present (configuration " + config + ")\n"), std::string::npos) << report;
  // An empty configuration is still one that was given, so the summary names it; a null path gives
  // the other wording, checked next.
  report = collection.check(problems, "/dev/null");  // an empty configuration
  EXPECT_NE(report.find("(configuration /dev/null)\n"), std::string::npos) << report;
  report = collection.check(problems);
  EXPECT_NE(report.find("(no configuration file: every default holds)\n"), std::string::npos) << report;
  collection.write("bad.cfg", "SCREENSAVER abc\n");
  config = collection.root + "/bad.cfg";
  report = collection.check(problems, config.c_str());
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("1 problem found (configuration " + config + ")\n"), std::string::npos) << report;
}

TEST(CollectionCheck, ConfiguredSetIsChecked) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  collection.write("NOTES00/T00000", "0\n notes index\n0\n twice\n");
  collection.write("check.cfg", "TOPICS NOTES 0\n");
  int problems = 0;
  std::string config = collection.root + "/check.cfg";
  std::string report = collection.check(problems, config.c_str());
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("NOTES00/T00000:3: topic 0 appears again"), std::string::npos) << report;
}

// What a report may hold: no control byte but the newline, no DEL, no C1
// control, no bidirectional or formatting character.
bool shows_only_text(const std::string& report) {
  for (size_t i = 0; i < report.size(); ++i) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
    // below, so the report's own UTF-8 text would be refused.
    unsigned char c = (unsigned char)report[i];
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < report.size() && (unsigned char)report[i + 1] < 0xA0) return false;  // U+0080-U+009F
    // Three characters stand for their kinds: a right-to-left override, a directional isolate and
    // a zero-width joiner, the same three that the test below puts in its topic. Near the end of
    // the report compare() takes what bytes are left, so it needs no length check.
    if (report.compare(i, 3, "\u202E") == 0 || report.compare(i, 3, "\u2066") == 0 ||
        report.compare(i, 3, "\u200D") == 0)
      return false;
  }
  return true;
}

// Puts terminal control sequences in a file name and in a topic's text. Printed raw they would act
// on the terminal of whoever reads the report, so it must show them as escapes such as \e and
// \x07, or as code points.
TEST(CollectionCheck, HostileNamesAndCharactersAreShownEscaped) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index \u202E\u200D\u2066 and \xC2\x9B[2J\n");
  collection.write("TOPICS00/\x1B]52;c;SEFDS0VE\x07\x1B[2J", "x\n");
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_TRUE(shows_only_text(report)) << report;
  EXPECT_NE(report.find("TOPICS00/\\e]52;c;SEFDS0VE\\x07\\e[2J: not a topic file"), std::string::npos) << report;
  // These findings come without the cp437 option, unlike the one for U+0141 above. Where the
  // character itself would stand in brackets, the code point or an escape takes its place.
  EXPECT_NE(report.find("U+202E (U+202E) has no code page 437 form"), std::string::npos) << report;
  EXPECT_NE(report.find("U+009B (\\x9b) has no code page 437 form"), std::string::npos) << report;
}

TEST(CollectionCheck, AFileThatIsNoPlainFileIsNamedAndSkipped) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  // The write above has already made TOPICS00, which these three calls need. Each entry has a
  // valid block name, so its name alone does not rule it out. Opening a FIFO waits for a writer,
  // and /dev/zero has no end, so the checker must look at the kind of file before it reads; the
  // link is judged by its target.
  ASSERT_EQ(mkfifo((collection.root + "/TOPICS00/T00050").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (collection.root + "/TOPICS00/T00100").c_str()), 0);
  ASSERT_EQ(mkdir((collection.root + "/TOPICS00/T00150").c_str(), 0755), 0);
  int problems = 0;
  std::string report = collection.check(problems);  // a FIFO would hold it for ever
  EXPECT_EQ(problems, 3) << report;
  EXPECT_NE(report.find("TOPICS00/T00050: is a FIFO, not a topic file"), std::string::npos) << report;
  EXPECT_NE(report.find("TOPICS00/T00100: is a character device, not a topic file"), std::string::npos) << report;
  EXPECT_NE(report.find("TOPICS00/T00150: is a directory, not a topic file"), std::string::npos) << report;
}

TEST(CollectionCheck, AFileLargerThanTheToolsReadIsNotRead) {
  Collection collection;
  collection.write_readings();
  collection.write("TOPICS00/T00000", "0\n index\n");
  // truncate() needs a file that exists, so an empty one is made first. It is then stretched to
  // 67108865 bytes, 64 * 1024 * 1024 + 1, one past the limit, without that much being written to
  // disk.
  collection.write("TOPICS00/T00050", "");
  ASSERT_EQ(truncate((collection.root + "/TOPICS00/T00050").c_str(), TOOL_FILE_MAX + 1), 0);  // sparse
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("T00050: is 67108865 bytes, more than the 64 MB the tools read"), std::string::npos)
      << report;
}

TEST(CollectionCheck, AFaultRepeatedInAFileIsShownAFewTimesThenCounted) {
  Collection collection;
  collection.write_readings();
  std::string text = "0\n index\n";
  for (int i = 0; i < 1000; ++i) text += " a\x01" "b\n";
  collection.write("TOPICS00/T00000", text);
  collection.write("TOPICS00/T00050", "50\n x\x01\n");
  int problems = 0;
  std::string report = collection.check(problems);
  // Every fault counts, shown or not: 1000 in the first file and 1 in the second. The limit on
  // shown lines applies to each file by itself, so the fault in T00050 still gets its own line.
  EXPECT_EQ(problems, 1001) << report;
  size_t lines = 0;
  for (char c : report) lines += c == '\n';
  EXPECT_EQ(lines, 3 + 1 + 1 + 1u) << report;  // three, the count, the other file, the summary
  EXPECT_NE(report.find("T00000:3: control byte 0x01 in the text\n"), std::string::npos) << report;
  EXPECT_NE(report.find("T00000: 997 more like this, not shown, from line 6: control byte 0x01"), std::string::npos)
      << report;
  EXPECT_NE(report.find("T00050:2: control byte 0x01"), std::string::npos) << report;
}

TEST(CollectionCheck, AFileThatCannotBeReadIsNamedAsSuch) {
  Collection collection;
  collection.write_readings();
  // A link that leads nowhere cannot be opened, by any user.
  ASSERT_EQ(mkdir((collection.root + "/TOPICS00").c_str(), 0755), 0);
  // Nothing has been written to TOPICS00 in this test, hence the mkdir before it. A dangling link
  // fails to open for root too, so this case needs no skip, unlike the permission test below.
  ASSERT_EQ(symlink("/nonexistent/T00000", (collection.root + "/TOPICS00/T00000").c_str()), 0);
  int problems = 0;
  std::string report = collection.check(problems);
  EXPECT_EQ(problems, 1) << report;
  EXPECT_NE(report.find("TOPICS00/T00000: cannot be read (No such file or directory): the program cannot show its "
                        "topics"),
            std::string::npos)
      << report;
  // What an unreadable file holds is unknown, so the report must not also claim that topic 0 is
  // missing; the count of 1 says the same.
  EXPECT_EQ(report.find("topic 0 is missing"), std::string::npos) << report;
}

TEST(CollectionCheck, AFileOrGroupItMayNotReadIsNamedAsSuch) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  Collection collection;
  collection.write_readings();
  int problems = 0;
  collection.write("TOPICS00/T00000", "0\n index\n");
  chmod((collection.root + "/TOPICS00/T00000").c_str(), 0);
  std::string report = collection.check(problems);
  EXPECT_NE(report.find("T00000: cannot be read (Permission denied)"), std::string::npos) << report;
  // Without rights on the folder its files cannot even be listed, so the finding moves from the
  // file to the whole group.
  chmod((collection.root + "/TOPICS00").c_str(), 0);
  report = collection.check(problems);
  EXPECT_NE(report.find("TOPICS00: cannot be read (Permission denied): the program finds none of the topics in it"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("topic 0 is missing"), std::string::npos) << report;
  // The rights have to come back before the tree is removed: the destructor could not empty the
  // folder otherwise, and as it ignores errors the remains would stay in /tmp unnoticed. The
  // checks above use EXPECT, which lets the test go on to this line after a failure.
  chmod((collection.root + "/TOPICS00").c_str(), 0755);
}

TEST(CollectionCheck, AReportThatCannotBeWrittenIsAFailure) {
  Collection collection;
  collection.write_readings();
  // Every write to /dev/full fails as if the disk were full. The stream may hold a short report in
  // its buffer, so the error can first show at a flush, which has to happen before
  // check_collection returns.
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  CheckOptions options;
  options.base_dir = collection.root.c_str();
  // Calls the checker directly, because Collection::check would open a report file of its own. The
  // failure code takes the place of the count of problems, although topic 0 is missing in this
  // tree.
  EXPECT_EQ(check_collection(options, full), CHECK_OUTPUT_FAILED);
  std::fclose(full);
}

}  // namespace
