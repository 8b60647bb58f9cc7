// Finding topics by their words: the matcher's cases and the walk over a
// set's files, which must report exactly the topics the reader shows.
#include <string>
#include <vector>

#include "core_session.h"

namespace {

using namespace core_test;

FindWords prepare(const std::vector<std::string>& list) {
  std::vector<const char*> pointers;
  for (const std::string& w : list) pointers.push_back(w.c_str());
  FindWords words;
  EXPECT_EQ(find_words_prepare(pointers.data(), (int)pointers.size(), &words), 0);
  return words;
}

uint32_t found_in(const std::string& text, const std::vector<std::string>& list) {
  FindWords words = prepare(list);
  std::string folded(text.size(), '\0');
  fold_text(text.data(), (int)text.size(), folded.data());
  return find_words_in(words, folded.data(), (int)folded.size());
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
      {" \xE1", {"SS"}, 0},                          // sharp s has no capital here
      {" half a word", {"wor", "alf a"}, 3},         // parts of words and blanks count
      {" one\n two\n", {"one two"}, 0},              // never across lines
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(found_in(c.text, c.words), c.found);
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
}

TEST(FindMatch, WordsAreRefusedWhenNoneEmptyOrTooMany) {
  FindWords words;
  const char* newline[] = {"line\nend"};
  EXPECT_EQ(find_words_prepare(newline, 1, &words), -1);
  const char* empty[] = {"ok", ""};
  EXPECT_EQ(find_words_prepare(empty, 2, &words), -1);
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

TEST_F(FindInSet, NothingFoundAndNoDirectory) {
  EXPECT_TRUE(find({"garden", "orchard"}).empty());
  std::strcpy(topic_sets[0].directory, collection.directory("MISSING").c_str());
  EXPECT_TRUE(find({"garden"}).empty());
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

}  // namespace
