// The command line's options: GNU forms, "--" anywhere, and a reason that
// names what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace {

// Runs lists of command line arguments through parse_options and compares what comes back with
// expected values. Each list goes through parse(), which copies the outcome into a Parsed made of
// plain strings, so that a table row can state it as literals. Two tables cover the accepted
// lists, with result 0 and an empty error, and the refused ones, with result -1 and an exact
// message. The remaining tests pin which fault is named first, shortened option names and the
// limit on words. All calls share one options object, so a row also fails if something from an
// earlier row lingers.
struct Parsed {
  int result;
  CommandMode mode;
  std::string words;  // joined by '|'
  std::string set;
  std::string error;
};

Parsed parse(std::vector<const char*> arguments) {
  // Stands in for the program name that begins an argument list; an empty list must still give no
  // words.
  arguments.insert(arguments.begin(), "dawndusk");
  static CommandOptions options;
  char error[WHEN_ERROR_SIZE];
  Parsed parsed;
  // The error buffer is not cleared here, so parse_options has to leave a terminated string in it
  // on success too.
  parsed.result = parse_options((int)arguments.size(), arguments.data(), &options, error, (int)sizeof error);
  parsed.mode = options.mode;
  for (int i = 0; i < options.word_count; ++i) {
    // Testing the index and not the joined text keeps an empty first word visible: "--print=" and
    // "x" give "|x".
    if (i > 0) parsed.words += '|';
    parsed.words += options.words[i];
  }
  // An absent set name is null and would not convert to a string; here it reads the same as an
  // empty one.
  parsed.set = options.set_name ? options.set_name : "";
  parsed.error = error;
  return parsed;
}

TEST(Options, GnuFormsAreAccepted) {
  struct Case {
    std::vector<const char*> arguments;
    CommandMode mode;
    const char* words;
    const char* set;
  } cases[] = {
      {{}, MODE_READ, "", ""},
      {{"16", "March", "evening"}, MODE_READ, "16|March|evening", ""},
      {{"--", "-1"}, MODE_READ, "-1", ""},
      {{"--print", "--", "-1"}, MODE_PRINT, "-1", ""},
      {{"--", "--print"}, MODE_READ, "--print", ""},
      {{"-p"}, MODE_PRINT, "", ""},
      {{"-p", "NOTES:7"}, MODE_PRINT, "NOTES:7", ""},
      {{"--print=16 March"}, MODE_PRINT, "16 March", ""},
      {{"-p116"}, MODE_PRINT, "116", ""},
      {{"16", "January", "--print"}, MODE_PRINT, "16|January", ""},
      {{"--pr", "116"}, MODE_PRINT, "116", ""},
      {{"--find", "shelf", "--set", "NOTES"}, MODE_FIND, "shelf", "NOTES"},
      {{"--set", "NOTES", "--find", "shelf"}, MODE_FIND, "shelf", "NOTES"},
      {{"--set=notes", "--find=shelf", "books"}, MODE_FIND, "shelf|books", "notes"},
      {{"-f", "shelf", "-sNOTES"}, MODE_FIND, "shelf", "NOTES"},
      {{"-f", "-s", "NOTES", "--", "-x", "--set"}, MODE_FIND, "-x|--set", "NOTES"},
      {{"--find", "-"}, MODE_FIND, "-", ""},
      {{"-h"}, MODE_HELP, "", ""},
      {{"--he"}, MODE_HELP, "", ""},
      {{"-V"}, MODE_VERSION, "", ""},
      {{"--version", "--help"}, MODE_VERSION, "", ""},
      {{"--help", "--version"}, MODE_HELP, "", ""},
      // Help wins over what is wrong beside it, but not after "--".
      {{"--bogus", "--print", "--print", "--help"}, MODE_HELP, "", ""},
      {{"--", "x", "--help"}, MODE_READ, "x|--help", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.arguments) {
      shown += a;
      shown += ' ';
    }
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(parsed.result, 0) << shown << parsed.error;
    EXPECT_EQ(parsed.mode, c.mode) << shown;
    EXPECT_EQ(parsed.words, c.words) << shown;
    EXPECT_EQ(parsed.set, c.set) << shown;
    EXPECT_EQ(parsed.error, "") << shown;
  }
}

// Messages are compared whole. A clash or a repeat is told with the long name even when the short
// one was typed, as "-sA -sB" gives "--set is given twice", while a missing value quotes the
// option as typed, "-s" or "--set".
TEST(Options, EachRefusalNamesItsFault) {
  struct Case {
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "--bogus: unknown option"},
      {{"-x"}, "-x: unknown option"},
      {{"--print", "-1"}, "-1: unknown option; what begins with - goes after --"},
      {{"-hV"}, "-hV: unknown option"},
      {{"--print", "--print"}, "--print is given twice"},
      {{"-p", "--find", "x"}, "--find does not go with --print"},
      {{"--find", "x", "-p"}, "--print does not go with --find"},
      {{"--set", "NOTES", "7"}, "--set is misplaced: it goes with --find; a topic of a set is SET:NUMBER"},
      {{"--print", "--set=NOTES"}, "--set is misplaced: it goes with --find; a topic of a set is SET:NUMBER"},
      {{"--find", "x", "--set"}, "--set needs the name of a topic set"},
      {{"--find", "x", "-s"}, "-s needs the name of a topic set"},
      {{"--find", "x", "-sA", "-sB"}, "--set is given twice"},
      {{"--version=2"}, "--version takes no value"},
      {{"--s", "x"}, "--set is misplaced: it goes with --find; a topic of a set is SET:NUMBER"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.arguments) {
      shown += a;
      shown += ' ';
    }
    Parsed parsed = parse(c.arguments);
    EXPECT_EQ(parsed.result, -1) << shown;
    EXPECT_EQ(parsed.error, c.error) << shown;
  }
}

TEST(Options, TheFirstFaultIsTheOneNamed) {
  // The repeated --print is a fault too, but comes later. With --help added, the same list is
  // accepted in the table above.
  Parsed parsed = parse({"--bogus", "--print", "--print"});
  EXPECT_EQ(parsed.result, -1);
  EXPECT_EQ(parsed.error, "--bogus: unknown option");
}

TEST(Options, AStartOfANameIsThatOption) {
  EXPECT_EQ(parse({"--fi", "x"}).mode, MODE_FIND);
  EXPECT_EQ(parse({"--print=", "x"}).words, "|x");
  // Shortening works one way only: "--fi" begins "--find", but "--printer" runs past "--print" and
  // matches nothing.
  EXPECT_EQ(parse({"--printer"}).error, "--printer: unknown option");
}

TEST(Options, TooManyWordsAreRefused) {
  std::vector<const char*> arguments(COMMAND_WORDS_MAX + 1, "w");
  Parsed parsed = parse(arguments);
  EXPECT_EQ(parsed.result, -1);
  EXPECT_EQ(parsed.error, "more than 256 words");
  // One word fewer leaves exactly COMMAND_WORDS_MAX, which must pass, so the program name added by
  // parse() does not count.
  arguments.pop_back();
  EXPECT_EQ(parse(arguments).result, 0);
}

}  // namespace
