// Finding topics by their words: the matcher's cases and the walk over a
// set's files, which must report exactly the topics the reader shows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <utf8proc.h>

#include "core_session.h"
#include "platform/backend.h"

namespace {

using namespace core_test;
using namespace std::string_literals;

FindWords prepare(const std::vector<std::string>& list) {
  std::vector<const char*> pointers;
  for (const std::string& w : list) pointers.push_back(w.c_str());
  FindWords words;
  EXPECT_EQ(find_words_prepare(pointers.data(), (int)pointers.size(), &words), 0);
  return words;
}

uint32_t found_in_shown(const std::string& text, const std::vector<std::string>& list) {
  FindWords words = prepare(list);
  std::string shown(FOLD_GROWTH_MAX * text.size(), '\0');
  int length = fold_shown(text.data(), (int)text.size(), shown.data(), (int)shown.size(), nullptr);
  return find_words_in(words, shown.data(), length);
}

uint32_t found_in(const std::string& text, const std::vector<std::string>& list) {
  FindWords words = prepare(list);
  std::string folded(FOLD_GROWTH_MAX * text.size(), '\0');
  int length = fold_text(text.data(), (int)text.size(), folded.data(), (int)folded.size(), nullptr, 0);
  return find_words_in(words, folded.data(), length);
}

TEST(FindMatch, CaseIsIgnoredForEveryLetterWithTwoCases) {
  const struct {
    const char* text;
    std::vector<std::string> words;
    uint32_t found;
  } cases[] = {
      {" Greet a Neighbour", {"neighbour"}, 1},
      {" greet a neighbour", {"NEIGHBOUR", "greet"}, 3},
      {" greet a neighbour", {"neighbour", "stairs"}, 1},
      {" caf\x82 au lait", {"CAF\x90"}, 1},          // e acute and E acute
      {" \x8E" "pfel", {"\x84" "PFEL"}, 1},          // A and a diaeresis
      {" \x80" "a va", {"\x87"}, 1},                 // C and c cedilla
      {" \xE4um", {"\xE5UM"}, 1},                    // sigma
      {" \x92on", {"\x91"}, 1},                      // AE and ae
      {" \x99l \x9A" "ber \xA5", {"\x94", "\x81", "\xA4"}, 7},
      {" \xC4\xC4", {"\xCD"}, 0},                    // lines are not letters
      {" \xE1", {"SS"}, 1},                          // sharp s folds into two letters
      {" half a word", {"wor", "alf a"}, 3},         // parts of words and blanks count
      {" one\n two\n", {"one two"}, 0},              // never across lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(found_in(c.text, c.words), c.found);
  }
}

// A file read whole is searched as it stands, for the words' runs of ASCII
// letters and digits, wherever the rest of the word and the text lie.
TEST(FindMatch, WordsInTextAsItStands) {
  const struct {
    std::string text, word;
    int at;
  } cases[] = {
      {"GARDEN", "garden", 0},
      {" a long line of words before the word Garden", "garden", 38},
      {"gardens and gardens", "ens", 4},
      {"no garde", "garden", -1},
      {" it costs 10-20 \x8E" "pfel", "0-2", 11},
      {" it costs 10-20 \x8E" "pfel", "-20 \x84", 12},  // ends in a letter of code page 437
      {" \x8E" "PFEL \x84", "\x84", 1},              // a word without ASCII letters
      {" a ? b", "?", 3},
      {" one\n two", "one two", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.word);
    FindWords words = prepare({c.word});
    EXPECT_EQ(find_word(words, 0, c.text.data(), (int)c.text.size()), c.at);
  }
}

// The key is found at every place of a text longer than a step of either
// width, in either case, the first of two where both are; and in none
// where a letter is missing.
TEST(FindMatch, KeysAtEveryPlaceInEitherStep) {
  FindWords words = prepare({"Garden"});
  for (find_wide_scan = 0; find_wide_scan <= 1; ++find_wide_scan)
    for (int length = 1; length <= 300; length += 13)
      for (int at = 0; at + 6 <= length; ++at) {
        std::string text(length, 'r');
        text.replace(at, 6, at % 2 ? "GARDEN" : "garden");
        if (at + 12 <= length) text.replace(at + 6, 6, "gARDEn");
        SCOPED_TRACE(std::to_string(length) + " " + std::to_string(at) + " " + std::to_string(find_wide_scan));
        ASSERT_EQ(find_word(words, 0, text.data(), length), at);
        text[at + 3] = 'x';
        if (at + 12 <= length) text[at + 9] = 'x';
        ASSERT_EQ(find_word(words, 0, text.data(), length), -1);
      }
  find_wide_scan = 1;
}

// A line that takes two reads is told wherever it lies in the file, and a
// line one byte shorter is not; header reads are found all the same.
TEST(FindMatch, LongLinesAndHeadersWhereverTheyLie) {
  int starts[8];
  for (find_wide_scan = 0; find_wide_scan <= 1; ++find_wide_scan)
  for (int before = 0; before < 80; ++before)
    for (int after = 0; after < 80; ++after)
      for (int chars : {TOPIC_READ_MAX - 1, TOPIC_READ_MAX}) {
        std::string text = std::string(before, 'a') + "\n " + std::string(chars - 1, 'x') + "\n" +
                           std::string(after, ' ') + "\n7";
        FileScan scan;
        ASSERT_EQ(topic_file_scan(text.c_str(), (int)text.size(), starts, 8, &scan), before > 0 ? 2 : 1);
        EXPECT_EQ(starts[before > 0 ? 1 : 0], (int)text.size() - 1);
        ASSERT_EQ(scan.long_lines, chars == TOPIC_READ_MAX) << before << " " << after;
        EXPECT_FALSE(scan.special);
      }
  find_wide_scan = 1;
}

// What makes searching the file as it stands sound: a character saved as
// UTF-8 never becomes an ASCII letter or digit in code page 437.
TEST(FindMatch, NoCharacterOfUtf8BecomesAnAsciiLetterOrDigit) {
  for (uint32_t code_point = 0x80; code_point < 0x10000; ++code_point) {
    int code = cp437_from_unicode(code_point);
    bool letter_or_digit = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    ASSERT_FALSE(letter_or_digit) << std::hex << code_point;
  }
}

// Lines and words beyond code page 437 meet in the reader's form, their
// letters folded by Unicode's case folding; marks count.
std::string reader_form(const std::string& utf8) {
  char line[TOPIC_FORM_MAX + 1];
  std::memcpy(line, utf8.c_str(), utf8.size() + 1);
  int length = topic_line_form(line, (int)utf8.size(), (int)sizeof line);
  return std::string(line, (size_t)length);
}

TEST(FindMatch, ScriptsBeyondCodePage437FoldTheirCase) {
  const struct {
    const char* text;
    const char* word;
    uint32_t found;
  } cases[] = {
      {" \xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90", "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", 1},  // МОСКВА, москва
      {" \xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", 1},  // and back
      {" \xce\x91\xce\x98\xce\x97\xce\x9d\xce\x91", "\xce\xb1\xce\xb8\xce\xb7\xce\xbd\xce\xb1", 1},               // ΑΘΗΝΑ, αθηνα
      {" Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87", "ZA\xc5\xbb\xc3\x93\xc5\x81\xc4\x86", 1},                            // Zażółć, ZAŻÓŁĆ
      {" \xce\xb1\xce\xb8\xce\xae\xce\xbd\xce\xb1", "\xce\xb1\xce\xb8\xce\xb7\xce\xbd\xce\xb1", 0},               // marks count: αθήνα
      {" \xe4\xb8\xad\xe6\x96\x87 12", "\xe6\x96\x87", 1},                                                  // 文 in 中文
      {" \xd0\x96 abc", "\xd0\x97", 0},                                                                   // Ж is no З
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(found_in(reader_form(c.text), {reader_form(c.word)}), c.found);
  }
  // The marks of a line fall on its bytes as they stand.
  FindWords words = prepare({reader_form("\xd0\xbc\xd0\xbe")});
  std::string line = reader_form(" x \xd0\x9c\xd0\x9e y") + "\n";
  uint8_t marked[TOPIC_FORM_MAX + 1];
  EXPECT_EQ(find_mark_line(words, line.c_str(), marked), 1u);
  std::string shown;
  for (size_t i = 0; line[i] != '\n'; ++i) shown += marked[i] ? '^' : '.';
  EXPECT_EQ(shown, "...^^^^^^..");
}

// A character whose folding is several, as the sharp s's "ss", meets them
// in either text: alone in a line of code page 437, among other scripts
// behind its escape, in the word or in the line.
TEST(FindMatch, FoldingsIntoSeveralCharactersMeetThem) {
  const struct {
    const char* text;
    const char* word;
    uint32_t found;
  } cases[] = {
      {" Stra\xc3\x9f" "e", "STRASSE", 1},                                  // Straße (code page 437)
      {" STRASSE", "stra\xc3\x9f" "e", 1},                                  // and back
      {" Stra\xc3\x9f" "e \xd0\x9c\xd0\xb8\xd1\x80", "strasse", 1},            // Straße among Мир
      {" STRASSE \xd0\x9c\xd0\xb8\xd1\x80", "stra\xc3\x9f" "e", 1},             // and back
      {" \xe1\xba\x9e \xd0\x96", "ss", 1},                                   // capital sharp s, Ж
      {" gro\xc3\x9f", "s", 1},                                             // half a folding
      {" gro\xc3\x9f", "grosss", 0},
      {" \xef\xac\x81le \xd0\x96", "FILE", 1},                              // the ligature ﬁ
      {" i\xcc\x87stanbul \xd0\x96", "\xc4\xb0STANBUL", 1},                  // İ folds with its dot
      {" \xc4\xb0stanbul \xd0\x96", "istanbul", 0},                          // which counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.word);
    EXPECT_EQ(found_in(reader_form(c.text), {reader_form(c.word)}), c.found);
  }
  // A word of the longest kind grows as it folds and is still taken whole.
  const std::string sharp_word(FIND_WORD_MAX, '\xE1');
  EXPECT_EQ(found_in(" " + std::string(2 * FIND_WORD_MAX, 'S'), {sharp_word}), 1u);
  EXPECT_EQ(found_in(" " + std::string(2 * FIND_WORD_MAX - 1, 'S'), {sharp_word}), 0u);
  // A folding that changes the length still marks the characters found.
  const struct {
    const char* line;
    const char* word;
    const char* marks;
  } lines[] = {
      {" Stra\xc3\x9f" "e x", "strasse", ".^^^^^^.."},
      {" Stra\xc3\x9f" "e \xd0\x96", "se", ".....^^^^...."},  // the escape and both bytes of ß
      {" STRASSE \xd0\x96", "\xc3\x9f", ".....^^....."},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(std::string(l.line) + " / " + l.word);
    FindWords words = prepare({reader_form(l.word)});
    std::string line = reader_form(l.line) + "\n";
    uint8_t marked[TOPIC_FORM_MAX + 1];
    EXPECT_EQ(find_mark_line(words, line.c_str(), marked), 1u);
    std::string shown;
    for (size_t i = 0; line[i] != '\n'; ++i) shown += marked[i] ? '^' : '.';
    EXPECT_EQ(shown, l.marks);
  }
}

// Words are matched against the line as shown: a pair of backslashes
// switches the highlight and is no character, a lone backslash is one.
// A letter of code page 437 meets the same letter kept behind its escape
// in a line that code page 437 cannot hold, either way, in either case;
// its mark covers the escape and the bytes after it.
TEST(FindMatch, CodePage437LettersMeetThemselvesBeyondIt) {
  const struct {
    const char* text;
    const char* word;
    uint32_t found;
  } cases[] = {
      {" CAF\xc3\x89 \xd0\xb8", "caf\xc3\xa9", 1},      // CAFÉ и, café
      {" caf\xc3\xa9", "CAF\xc3\x89 \xd0\xb8", 0},      // и is not there
      {" caf\xc3\xa9 \xd0\x98", "CAF\xc3\x89 \xd0\xb8", 1},
      {" \xc3\x84pfel \xce\xa9", "\xc3\xa4PFEL", 1},     // Äpfel Ω, äPFEL
      {" \xe2\x94\x80\xd0\x96", "\xe2\x94\x80", 1},     // a line drawn beside Ж
      {" caf\xc3\xa8 \xd0\xb8", "caf\xc3\xa9", 0},      // è is no é
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.word);
    EXPECT_EQ(found_in(reader_form(c.text), {reader_form(c.word)}), c.found);
  }
  FindWords words = prepare({reader_form("\xc3\xa9")});
  std::string line = reader_form(" CAF\xc3\x89 \xd0\xb8") + "\n";
  uint8_t marked[TOPIC_FORM_MAX + 1];
  EXPECT_EQ(find_mark_line(words, line.c_str(), marked), 1u);
  std::string shown;
  for (size_t i = 0; line[i] != '\n'; ++i) shown += marked[i] ? '^' : '.';
  EXPECT_EQ(shown, "....^^^....");
}

// Every character whose folding is ASCII letters and no more (the sharp
// s, the ligatures, the Kelvin sign) is one the file's search knows to
// look for, and its letters make a word's key one that may be missing.
TEST(FindMatch, EveryFoldingIntoAsciiLettersIsKnown) {
  int known = 0;
  for (uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
    utf8proc_int32_t folded[8];
    int last_class = 0;
    utf8proc_ssize_t n = utf8proc_decompose_char((utf8proc_int32_t)c, folded, 8, UTF8PROC_CASEFOLD, &last_class);
    std::string letters;
    for (utf8proc_ssize_t i = 0; i < n && folded[i] < 0x80; ++i) letters += (char)folded[i];
    if (n < 1 || (utf8proc_ssize_t)letters.size() != n) continue;
    SCOPED_TRACE(c);
    utf8proc_uint8_t utf8[4];
    utf8proc_ssize_t length = utf8proc_encode_char((utf8proc_int32_t)c, utf8);
    EXPECT_TRUE(text_may_fold_into_ascii(reinterpret_cast<const char*>(utf8), (int)length));
    FindWords words = prepare({letters});
    EXPECT_EQ(words.keys_fold_from_beyond, 1);
    ++known;
  }
  EXPECT_GE(known, 11);
  EXPECT_TRUE(text_may_fold_into_ascii("Stra\xe1" "e", 6));       // code page 437
  EXPECT_TRUE(text_may_fold_into_ascii(" \xce\xb2 ", 4));         // beta, its glyph
  EXPECT_FALSE(text_may_fold_into_ascii("\xd0\x96\xef\xac\x87", 5));  // Ж and one past the ligatures
  EXPECT_FALSE(text_may_fold_into_ascii("\xe2\x84", 2));           // cut short
  EXPECT_EQ(prepare({"garden"}).keys_fold_from_beyond, 0);
}

// The lines before a place of a file's text, and where the last begins,
// at every place of texts with newlines few and many, runs of them past
// what a byte counts, and none.
TEST(FindMatch, LinesBeforeEveryPlace) {
  std::mt19937 random(11);
  for (int density : {0, 2, 9, 40, 100}) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += (int)(random() % 100) < density ? '\n' : 'x';
    if (density == 100) text += std::string(4500, '\n');  // past 255 in a lane
    for (int at = 0; at <= (int)text.size(); ++at) {
      int start = -1;
      int count = text_lines_before(text.c_str(), at, &start);
      int expected = (int)std::count(text.begin(), text.begin() + at, '\n');
      size_t last = at == 0 ? std::string::npos : text.rfind('\n', (size_t)at - 1);
      ASSERT_EQ(count, expected) << density << " " << at;
      ASSERT_EQ(start, last == std::string::npos ? 0 : (int)last + 1) << density << " " << at;
    }
  }
}

TEST(FindMatch, HighlightSwitchesAreNoCharacters) {
  const struct {
    const char* line;
    const char* word;
    bool found;
  } cases[] = {
      {R"( A \\question:\\ Which task)", "question: which", true},
      {R"( \\16 January, Morning\\  -  Neighbours)", "morning  -  neighbours", true},
      {R"( good\\morning)", "goodmorning", true},
      {R"( good\\morning)", R"(\)", false},
      {R"( a \\bold\\ word)", R"(\)", false},
      {R"( BIBLEDIR C:\\BOOKS)", R"(\)", false},
      {R"( BIBLEDIR C:\\BOOKS)", "c:books", true},
      {R"( BIBLEDIR C:\\\\BOOKS)", "c:books", true},  // two switches
      {R"( C:\\\BOOKS)", R"(c:\books)", true},        // a switch, then a backslash shown
      {R"( C:\BOOKS)", R"(c:\books)", true},          // a lone backslash
      {R"( C:\BOOKS \\x)", R"(\)", true},
      {R"( two \\\\ shown as none)", R"(\\)", false},
      {R"( ends in a switch\\)", "switch", true},
      {R"( ends in one \\\)", R"(one \)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.word);
    EXPECT_EQ(found_in_shown(c.line, {c.word}), c.found ? 1u : 0u);
  }
}

TEST(FindMatch, MarksEveryOccurrenceOfEveryWord) {
  FindWords words = prepare({"the", "he"});
  const char line[] = "The other theme\n";
  uint8_t marked[sizeof line];
  EXPECT_EQ(find_mark_line(words, line, marked), 3u);
  std::string shown;
  for (size_t i = 0; line[i] != '\n'; ++i) shown += marked[i] ? '^' : '.';
  EXPECT_EQ(shown, "^^^..^^^..^^^..");
  // An occurrence across a highlight switch is marked with the switch.
  FindWords across = prepare({"n: w"});
  const char highlighted[] = R"(\\question\\: \\which\\)" "\n";
  uint8_t marks[sizeof highlighted];
  EXPECT_EQ(find_mark_line(across, highlighted, marks), 1u);
  shown.clear();
  for (size_t i = 0; highlighted[i] != '\n'; ++i) shown += marks[i] ? '^' : '.';
  EXPECT_EQ(shown, ".........^^^^^^^^......");
}

TEST(FindMatch, WordsAreRefusedWhenNoneEmptyBlankOrTooMany) {
  FindWords words;
  const char* newline[] = {"line\nend"};
  EXPECT_EQ(find_words_prepare(newline, 1, &words), -1);
  const char* empty[] = {"ok", ""};
  EXPECT_EQ(find_words_prepare(empty, 2, &words), -1);
  for (const char* blanks : {" ", "   ", "\t", " \t "}) {
    const char* only_blanks[] = {"ok", blanks};
    EXPECT_EQ(find_words_prepare(only_blanks, 2, &words), -1) << "'" << blanks << "'";
  }
  const char* with_blanks[] = {" a ", "new notebook"};
  EXPECT_EQ(find_words_prepare(with_blanks, 2, &words), 0);
  EXPECT_EQ(find_words_prepare(empty, 0, &words), -1);
  std::string long_word(FIND_WORD_MAX + 1, 'a');
  const char* too_long[] = {long_word.c_str()};
  EXPECT_EQ(find_words_prepare(too_long, 1, &words), -1);
  std::vector<const char*> many(FIND_WORDS_MAX + 1, "a");
  EXPECT_EQ(find_words_prepare(many.data(), (int)many.size(), &words), -1);
  EXPECT_EQ(find_words_prepare(many.data(), FIND_WORDS_MAX, &words), 0);
  EXPECT_EQ(find_all(words), (1u << FIND_WORDS_MAX) - 1);
}

struct Found {
  TopicNumber topic;
  int16_t line;
  std::string title, text;
  bool operator==(const Found& o) const {
    return topic == o.topic && line == o.line && title == o.title && text == o.text;
  }
};

void collect(const FindHit& hit, void* context) {
  std::string text = hit.line_text;
  text = text.substr(0, text.find('\n'));
  static_cast<std::vector<Found>*>(context)->push_back({hit.topic, hit.line, hit.title, text});
}

class FindInSet : public ::testing::Test {
 protected:
  Collection collection;
  void SetUp() override {
    collection.write("TOPICS00/T00000", "0 the index\n see the garden\n");
    collection.write("TOPICS00/T00150",
                     "150 Gardens\n A line\n The Garden path and its gate\n garden gate\n"
                     "151 a redirection\n next 150 garden gate\n"
                     "150 a second 150, never reached\n garden gate\n"
                     "260 in the wrong file\n garden gate\n"
                     "160\tTabbed title\n \xc3\xa9t\xc3\xa9 garden\n gate\n");  // UTF-8 body
    collection.write("TOPICS27/T27650", "27651 16 January, Morning\n a GARDEN GATE\n");
    collection.write("topics03/t03000", "3000 in lower case names\n garden gate\n");  // found as the reader finds it
    collection.write("TOPICS27/T03000", "3000 a block in the wrong group\n garden gate\n");
    collection.write("TOPICS3/T03000", "3001 not a group's name\n garden gate\n");
    collection.write("TOPICS00/T02000", "2000 the last line, without a newline, is longer than a read\n " +
                                         std::string(260, 'q') + " garden");
  collection.write("TOPICS00/T00200", "200 no gate here\n garden\n");
    reset_reading_core(collection.directory("TOPICS").c_str());
  }
  std::vector<Found> find(const std::vector<std::string>& list) {
    std::vector<Found> hits;
    FindWords words = prepare(list);
    int count = find_in_set(0, words, collect, &hits);
    EXPECT_EQ(count, (int)hits.size());
    return hits;
  }
};

TEST_F(FindInSet, ReportsTheTopicsTheReaderShowsInTheOrderOfTheirFiles) {
  std::vector<Found> expected = {
      {150, 1, "Gardens", " The Garden path and its gate"},
      {160, 0, "Tabbed title", " \x82t\x82 garden"},  // no line holds both: the first with one
      {3000, 0, "in lower case names", " garden gate"},
      {27651, 0, "16 January, Morning", " a GARDEN GATE"},
  };
  EXPECT_EQ(find({"garden", "GATE"}), expected);
}

TEST_F(FindInSet, EveryHitIsWhatTheReaderLoads) {
  for (const Found& hit : find({"garden"})) {
    SCOPED_TRACE(hit.topic);
    make_set_current();
    build_topic_path(hit.topic);
    ASSERT_EQ(read_topic(topic_path, hit.topic), TOPIC_LOADED);
    ASSERT_LE(hit.line, topic_text.last_line);
    std::string line = topic_text.lines[hit.line];
    EXPECT_EQ(line.substr(0, line.find('\n')), hit.text);
  }
  EXPECT_EQ(find({"garden"}).size(), 6u);  // 0, 150, 160, 200, 3000, 27651
}

// A line longer than a read is kept in pieces; the hit's text is the
// first piece as the reader's buffer shows it, running on into the pieces
// after it and into the read that ends the topic, to the first newline.
TEST_F(FindInSet, AHitOnALongLineIsTheLineTheReaderShows) {
  for (int chars : {TOPIC_READ_MAX + 1, TOPIC_READ_MAX + 2, 300, 600})
    for (char rest : {'x', ' '})
      for (bool last : {true, false}) {
        SCOPED_TRACE(std::to_string(chars) + " '" + rest + "' " + (last ? "last" : "not last"));
        std::string text = "700 long\n " + std::string(252, 'x') + std::string(chars - 253, rest);
        if (!last) text += "\n garden\n";
        collection.write("TOPICS00/T00700", text);
        std::vector<Found> hits;
        ASSERT_EQ(find_in_set(0, prepare({"xxx"}), collect, &hits), 1);
        make_set_current();
        build_topic_path(700);
        ASSERT_EQ(read_topic(topic_path, 700), TOPIC_LOADED);
        std::string line = topic_text.lines[hits[0].line];
        EXPECT_EQ(hits[0].text, line.substr(0, line.find('\n')));
        // A second piece that is no body line ends the topic: the reader
        // reads no further.
        const bool whole = rest == ' ' || chars <= 2 * TOPIC_READ_MAX;
        EXPECT_EQ(hits[0].text.size(), whole ? (size_t)chars : (size_t)(2 * TOPIC_READ_MAX));
      }
}

// A file with highlight switches, whole and line by line: the words as
// shown, the lines as the reader loads them.
TEST_F(FindInSet, WordsAsShownAcrossHighlightSwitches) {
  collection.write("TOPICS00/T00050",
                   R"(50 \\Gardens\\ in the title)" "\n" R"( \\50 - Garden\\  -  Gates)" "\n"
                   R"( A \\question:\\ Which gate?)" "\n"
                   "51 backslashes\n" R"( C:\\BIBLE)" "\n" R"( C:\BIBLE\TOPICS)" "\n");
  for (bool by_lines : {false, true}) {
    SCOPED_TRACE(by_lines ? "by lines" : "whole");
    auto found = [&](const std::vector<std::string>& list) {
      std::vector<Found> hits;
      FindWords words = prepare(list);
      int count = by_lines ? find_in_set_by_lines(0, words, collect, &hits) : find_in_set(0, words, collect, &hits);
      EXPECT_EQ(count, (int)hits.size());
      return hits;
    };
    const std::string title = R"(\\Gardens\\ in the title)";
    EXPECT_EQ(found({"garden  -  gates"}), (std::vector<Found>{{50, 0, title, R"( \\50 - Garden\\  -  Gates)"}}));
    EXPECT_EQ(found({"question: which", "gate?"}),
              (std::vector<Found>{{50, 1, title, R"( A \\question:\\ Which gate?)"}}));
    EXPECT_EQ(found({R"(\)"}), (std::vector<Found>{{51, 1, "backslashes", R"( C:\BIBLE\TOPICS)"}}));
    EXPECT_EQ(found({"c:bible"}), (std::vector<Found>{{51, 0, "backslashes", R"( C:\\BIBLE)"}}));
    EXPECT_TRUE(found({R"(\\)"}).empty());
    EXPECT_TRUE(found({"gardens in"}).empty());  // titles are not searched
  }
}

TEST_F(FindInSet, NothingFoundAndNoDirectory) {
  EXPECT_TRUE(find({"garden", "orchard"}).empty());
  std::strcpy(topic_sets[0].directory, collection.directory("MISSING").c_str());
  EXPECT_TRUE(find({"garden"}).empty());
}

// The search of whole files against the reader's own line by line: over
// files that hold every case the two could tell apart, and over random
// ones, both must report the same hits with the same lines.
class WholeFilesAgainstLines : public ::testing::Test {
 protected:
  Collection collection;
  void SetUp() override { reset_reading_core(collection.directory("TOPICS").c_str()); }
  void compare(const std::vector<std::vector<std::string>>& searches, bool expect_hits) {
    for (const auto& list : searches) {
      SCOPED_TRACE(::testing::PrintToString(list));
      FindWords words = prepare(list);
      std::vector<Found> whole, by_lines;
      int count = find_in_set(0, words, collect, &whole);
      EXPECT_EQ(count, (int)whole.size());
      count = find_in_set_by_lines(0, words, collect, &by_lines);
      EXPECT_EQ(count, (int)by_lines.size());
      EXPECT_EQ(whole, by_lines);
      EXPECT_EQ(by_lines.empty(), !expect_hits);
      // Sixteen bytes a step where the processor could take 32.
      std::vector<Found> narrow;
      find_wide_scan = 0;
      count = find_in_set(0, words, collect, &narrow);
      find_wide_scan = 1;
      EXPECT_EQ(count, (int)narrow.size());
      EXPECT_EQ(narrow, whole);
      // Without line numbers: the same hits, each with -1 for its line.
      std::vector<Found> unnumbered;
      count = find_in_set_unnumbered(0, words, collect, &unnumbered);
      EXPECT_EQ(count, (int)unnumbered.size());
      for (Found& hit : by_lines) hit.line = -1;
      EXPECT_EQ(unnumbered, by_lines);
    }
  }
};

TEST_F(WholeFilesAgainstLines, TrickyFiles) {
  const std::string long_line(300, 'g');
  collection.write("TOPICS00/T00100",
                   " garden before any header\n"
                   "100 First garden\n garden at the start\n"
                   "101 Carriage returns\r\n gar\rden joined\r\n\r\n GARDEN\r\n"
                   "102 Code page \x8E" "pfel\n \x84pfel and \x8E" "PFEL\n"
                   "103 UTF-8 \xc3\x84pfel\n \xc3\xa4pfel, \xc3\x84PFEL and caf\xc3\xa9 garden\n"
                   "104 a redirection\n next 100 garden\n"
                   "100 a second 100, never reached\n garden\n"
                   "250 in the wrong file\n garden\n"
                   "\t105\ttabbed title\n\n a garden after an empty line\n\n"
                   "106 a NUL\n gar\0den\n the garden after it\n"s
                   "107 garden in the title only\n nothing\n"
                   "108 words on separate lines\n orchard\n the garden gate\n an orchard and a garden\n"
                   "109 orchard only\n orchard\n"
                   "110 garden only\n garden\n"
                   "\x0b\n 112 is no header: the one before it, blank, is topic 0's\n garden\n"
                   "+111 a plus sign, and the file ends in the word\n the last garden");
  collection.write("TOPICS00/T00150",
                   "150 long lines\n " + std::string(253, 'g') + " garden\n"  // the word in the line's second read
                       " " + std::string(252, 'x') + "\n garden after a line of 254\n"
                       " " + std::string(253, 'x') + "\n"          // its newline is a read of its own
                       "151 " + std::string(250, 'y') + " garden\n"  // the title's end is a body line
                       " " + std::string(253, 'z') + "152 begins inside a long line\n garden\n"
                       " " + long_line + "\n garden\n");  // ends 152: the rest of the line is a header
  // Topic 0 begins at the first empty line, here inside topic 1.
  collection.write("TOPICS00/T00000", "1 one\n garden\n\n the orchard of topic 0\n2\n orchard garden\n");
  // A line of 254 characters: its newline is an empty line of its own,
  // wherever the line lies in the file.
  for (int shift = 0; shift < 32; ++shift) {
    char name[32];
    std::snprintf(name, sizeof name, "TOPICS00/T%05d", 350 + 50 * shift);
    collection.write(name, std::to_string(350 + 50 * shift) + std::string(shift, '.') + "\n " +
                               std::string(253, 'x') + "\n garden\n");
  }
  // Numbers of every length, read where they lie or by the reader's rule;
  // the last header ends the file.
  collection.write("TOPICS00/T02000", "2000 first\n garden\n0000002001 ten digits\n garden\n"
                                      "000002002 nine digits\n garden\n2003\n garden\n"
                                      "99999999999 overflow\n garden\n+2006 signed\n garden\n2004");
  collection.write("TOPICS00/T00200", "200 before Ctrl-Z\n garden\x1a" "201 after it\n garden\n");
  // Titles taken where they lie, over plain bodies: blanks and tabs on
  // either side, code page 437, a NUL, none at all, the end of the file.
  collection.write("TOPICS00/T00400", "400\t \ttabs before the title\n garden\n401 blanks behind it \t \n garden\n"
                                      "402 caf\x82 in the title\n garden\n403 a NUL \0in the title\n garden\n"s
                                      "404\n garden\n405   \n garden\n406 " + std::string(240, 't') + "\n garden\n"
                                      "407 last, no newline\n garden");
  // Beyond the reader's buffer and its line table: words past them are not
  // found.
  std::string big = "250 a large topic\n";
  while (big.size() < TOPIC_BUFFER_MAX + 100) big += " a line of the large topic" + std::string(150, '.') + "\n";
  big += " orchard past the buffer\n251 many lines\n";
  for (int i = 0; i < LINE_TABLE_SIZE; ++i) big += " \n";
  big += " orchard past the table\n252 garden orchard\n orchard\n";
  collection.write("TOPICS00/T00250", big);
  // Larger than a file read whole.
  std::string huge = "300 a huge file\n";
  while (huge.size() < (2u << 20)) huge += " just filler\n";
  collection.write("TOPICS00/T00300", huge + "301 the end\n the garden at the end\n");
  compare({{"garden"}, {"GARDEN", "the"}, {"orchard"}, {"orchard", "garden"}, {"\x84pfel"}, {"\x8E"}, {"caf\x82"},
           {"gar"}, {"den"}, {"rden j"}, {"the last garden"}, {"g" + std::string(20, 'g')},
           {"xx"}, {"zz"}},
          true);
  compare({{"zeppelin"}, {"garden", "zeppelin"}, {"title"}, {"gardenx"}, {"?"}, {"next"}, {"title"}, {"yy"}}, false);
}

// Letters that a character beyond ASCII folds into stand nowhere in the
// file as it is written: the whole file's search still finds them.
TEST_F(WholeFilesAgainstLines, FoldingsIntoAsciiLetters) {
  collection.write("TOPICS00/T00050",
                   "50 ligatures\n the \xef\xac\x81le and the \xef\xac\x86" "ar\n"  // ﬁle, ﬆar
                   "51 sharp s\n die Stra\xc3\x9f" "e\n"
                   "52 beside Cyrillic\n Stra\xc3\x9f" "e \xd0\xb8 \xe2\x84\xaa" "elvin\n"  // Straße и Kelvin
                   "53 long s\n the \xc5\xbf" "tar\n"
                   "54 plain\n a file, a star and a strasse\n");
  collection.write("TOPICS00/T00100", "100 code page 437\n Stra\xe1" "e\n101 plain\n no such word\n");
  compare({{"file"}, {"star"}, {"strasse"}, {"STRASSE", "die"}, {"kelvin"}, {"str"}, {"ss"}}, true);
  compare({{"stra\xe1" "e"}, {"\xe1"}}, true);  // the sharp s typed finds "ss" too
  compare({{"filet"}, {"strassen"}}, false);
}

// A line printed without marks goes as it stands only where every byte is
// its own glyph: any other byte, wherever it lies, is printed as the marked
// lines are.
TEST(FindOutput, PlainLinesAreCopiedOnlyWhenEveryByteIsItsOwnGlyph) {
  TextStyle style{};
  style.highlight_on = style.highlight_off = style.mark_on = style.mark_off = "";
  style.utf8 = true;
  const uint8_t unmarked[TOPIC_FORM_MAX + 1] = {};
  for (int length : {1, 7, 8, 9, 15, 16, 17, 31, 33, 60}) {
    for (int at = 0; at < length; ++at) {
      for (int code = 1; code < 256; ++code) {
        std::string line(length, 'a');
        line[at] = (char)code;
        line += '\n';
        char fast[PRINT_LINE_SIZE], slow[PRINT_LINE_SIZE];
        int fast_length = topic_line_text(line.c_str(), nullptr, style, fast, PRINT_LINE_SIZE);
        int slow_length = topic_line_text(line.c_str(), unmarked, style, slow, PRINT_LINE_SIZE);
        ASSERT_EQ(std::string(fast, fast_length), std::string(slow, slow_length))
            << "length " << length << ", byte " << code << " at " << at;
        // What prints as it stands ends at the first byte that is not its
        // own glyph, the newline at the latest; the copy is that line.
        const int run = own_glyph_run(line.c_str(), (int)line.size());
        const bool own = code >= ' ' && code < 0x7F && code != '\\';
        ASSERT_EQ(run, own ? length : at) << "length " << length << ", byte " << code << " at " << at;
        if (own) {
          EXPECT_EQ(std::string(slow, slow_length), line.substr(0, run));
        }
      }
    }
  }
}

TEST_F(WholeFilesAgainstLines, RandomFiles) {
  const std::string pieces[] = {" ",    " ",    "garden", "GaRdEn", "orchard", "\x8E",  "\x84",  "\xc3\x84", "\xc3\xa4",
                                "\r",   "\n",   "\n ",    "\n\n",   "\t",      "\0"s,   "\x1a",  "next ",    "?",
                                "-",    "\xe2\x80\x93", "e", "\xff", "garden orchard", "\xc3", "\n1 ", std::string(120, 'w'),
                                "\\",   "\\\\", "gar\\\\den"};
  std::mt19937 random(14);
  for (int block = 0; block < 600; block += 50) {
    std::string file;
    for (int topic = 0; topic < 40; ++topic) {
      file += std::to_string(block + random() % 60) + (random() % 2 ? " title garden\n" : "\n");
      for (int line = (int)(random() % 6); line > 0; --line) {
        file += random() % 8 ? " " : "";
        for (int k = (int)(random() % 8); k > 0; --k) file += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        file += "\n";
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "TOPICS00/T%05d", block);
    collection.write(name, file);
  }
  compare({{"garden"}, {"garden", "orchard"}, {"\x84"}, {"\x8E", "garden"}, {"e"}, {"-"}, {"?"}, {"\\"}}, true);
}

}  // namespace

namespace {

// The Find of the viewer over twenty topics that hold the word: the list
// shows fifteen and scrolls like the history picker.
class FindInTheReader : public ::testing::Test {
 protected:
  Collection collection;
  Script script;
  void SetUp() override {
    std::string file = "0\n Topic zero\n";
    for (int topic = 1; topic <= 20; ++topic) {
      file += std::to_string(topic) + " title " + std::to_string(topic) + "\n";
      for (int line = 0; line < topic; ++line) file += " filler\n";
      file += " the word lantern\n";
      for (int line = 0; line < 30; ++line) file += " more\n";  // a page below it
    }
    collection.write("TOPICS00/T00000", file);
    reset_reading_core(collection.directory("TOPICS").c_str());
  }
  void TearDown() override { stop_script(); }
  void run(const std::vector<uint16_t>& keys) {
    script.keys = keys;
    current_topic = 0;
    start_script(&script);
    EXPECT_EQ(run_main_loop(), 0);
    stop_script();
    EXPECT_EQ(script.overrun, 0) << "the script did not end the program";
  }
};

TEST_F(FindInTheReader, TheListScrollsAndEnterShowsTheTopicAtItsLine) {
  std::vector<uint16_t> keys = std::vector<uint16_t>{'/'} + typed("LANTERN\r");
  keys.insert(keys.end(), 19, KEY_DOWN);  // to the last row, then scrolled to the twentieth
  keys = keys + std::vector<uint16_t>{KEY_UP, KEY_ENTER, KEY_ESC, 'Q'};
  run(keys);
  const size_t list = 9;  // the wait for the first Down
  const Snapshot& first = script.seen.at(list);
  EXPECT_EQ(first.text(2, 4, 8), " TOPICS ");
  EXPECT_EQ(first.text(3, 5, 14), "    1 title 1 ");
  EXPECT_EQ(first.text(3, 19, 14), "   15 title 15");
  EXPECT_NE(first.text(3, 20, 5), "   16");  // fifteen rows
  EXPECT_EQ(first.attr(3, 5), slot_attribute(SCRB));
  EXPECT_EQ(first.attr(3, 6), slot_attribute(MENU));
  const Snapshot& scrolled = script.seen.at(list + 19);
  EXPECT_EQ(scrolled.text(3, 5, 14), "    6 title 6 ");
  EXPECT_EQ(scrolled.text(3, 19, 14), "   20 title 20");
  EXPECT_EQ(scrolled.attr(3, 19), slot_attribute(SCRB));
  // Up from the last row: the nineteenth, shown at its matching line.
  EXPECT_EQ(topic_sets[0].history[topic_sets[0].history_count - 1], 19);
  EXPECT_EQ(top_line, 19);
}

// Characters that code page 437 lacks reach the prompt as typed, and
// Backspace takes one back whole: Москвы, Backspace, а finds Москва, whose
// title the list shows in its script (a cell each, '?' in the headless
// cells, its width counted in cells).
TEST_F(FindInTheReader, WordsBeyondCodePage437AreTypedAndFound) {
  collection.write("TOPICS00/T00050", "50 \xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0\n"
                                      " \xd0\x9d\xd0\xb0\xd0\xb4 \xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90-"
                                      "\xd1\x80\xd0\xb5\xd0\xba\xd0\xbe\xd0\xb9\n");  // Москва: Над МОСКВА-рекой
  reset_reading_core(collection.directory("TOPICS").c_str());
  static const uint32_t word[] = {0x41C, 0x43E, 0x441, 0x43A, 0x432, 0x44B, 0, 0x430};  // 0: Backspace
  static size_t typed_so_far;
  typed_so_far = 0;
  std::vector<uint16_t> keys = {'/'};
  keys.insert(keys.end(), std::size(word), KEY_CHARACTER);
  // Down does nothing in the prompt: the wait after it shows the words.
  keys = keys + std::vector<uint16_t>{KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ESC, 'Q'};
  // Each character is pushed as the terminal pushes it, at the wait for it.
  script.on_wait = [](size_t) {
    Script& s = *active_script;
    while (s.next < s.keys.size() && s.keys[s.next] == KEY_CHARACTER) {
      uint32_t c = word[typed_so_far++];
      if (c == 0)
        keyboard_buffer_push(KEY_BACKSPACE);
      else
        keyboard_buffer_push_character(c);
      ++s.next;
    }
  };
  run(keys);
  const int16_t prompt_row = 24, words_column = 17;
  bool prompt_seen = false, list_seen = false;
  for (const Snapshot& seen : script.seen) {
    if (seen.text(10, prompt_row, 7) == " Find: " && seen.text(words_column, prompt_row, 7) == "?????? " &&
        seen.cursor_row == prompt_row) {
      prompt_seen = true;
      EXPECT_EQ(seen.cursor_column, words_column + 6);
    }
    if (seen.text(3, 5, 12) == "   50 ??????" && !list_seen) {
      list_seen = true;
      // The box is as wide as the number and six cells ask for.
      EXPECT_EQ(seen.attr(15, 4), slot_attribute(TITL));
      EXPECT_NE(seen.attr(16, 4), slot_attribute(TITL));
    }
  }
  EXPECT_TRUE(prompt_seen);
  EXPECT_TRUE(list_seen);
  EXPECT_EQ(topic_sets[0].history[topic_sets[0].history_count - 1], 50);
}

}  // namespace
