// The main loop's roads: loading, the missing-topic fallbacks, redirection,
// the viewer's results and the main menu's commands, driven by a scripted
// user over a small collection on disk.
#include "core_session.h"

namespace {

using namespace core_test;

// Drives run_main_loop() from outside: the fixture writes small topic files to disk, plays a list
// of keys to the loop and keeps a screen snapshot at each wait for a key. Snapshot i shows the
// screen before key i acts, so the index in an expectation is the number of keys consumed so far.
// The topic sets, histories and current topic are globals shared with the loop; SetUp therefore
// rebuilds them before a run, and the checks read them afterwards along with the snapshots.
constexpr int16_t STATUS = 24;
constexpr int16_t MESSAGE_TEXT_COLUMN = 11;

// Holds the files, the scripted user and the readers for snapshots and histories. A test may alter
// the sets or add files after SetUp, but has to do so before run(), which plays the whole session
// in one call.
class MainLoop : public ::testing::Test {
 protected:
  Collection collection;
  // A member rather than a local of run(), because the tests read its snapshots after the loop has
  // returned.
  Script script;

  // The topics are chosen for their roads: 1 redirects to a real topic, 2 and 3 to each other, 7
  // to the absent 9, 5 has no lines, and 4 and 152 do not exist. Topic 151 gets 40 numbered lines,
  // so the top row tells how far it was scrolled. The core is reset before OTHER is added as set 1
  // beside TOPICS, which is set 0.
  void SetUp() override {
    std::string long_topic = "151\n";
    for (int i = 1; i <= 40; ++i) long_topic += " Line " + std::to_string(i) + "\n";
    collection.write("TOPICS00/T00000",
                     "0\n Topic zero\n1\n next 27651\n2\n next 3\n3\n next 2\n5\n6\n Six\n7\n next 9\n");
    collection.write("TOPICS00/T00150", "150\n One hundred fifty\n" + long_topic);
    collection.write("TOPICS27/T27650", "27651\n Morning of 16 January\n");
    collection.write("OTHER00/T00500", "500\n Other index\n");
    reset_reading_core(collection.directory("TOPICS").c_str());
    add_set(1, "OTHER", 500);
  }
  // run() has already stopped the script by now, so stop_script() has to bear a second call.
  void TearDown() override { stop_script(); }

  // Fills or replaces the set at `index` with an empty history. The count only grows: adding index
  // 1 gives at least 2 sets, and replacing it later leaves the sets behind it counted.
  void add_set(int index, const char* name, TopicNumber index_topic) {
    TopicSet& set = topic_sets[index];
    std::strcpy(set.name, name);
    std::strcpy(set.directory, collection.directory(name).c_str());
    set.history_count = 0;
    set.index_topic = index_topic;
    if (topic_set_count <= index) topic_set_count = (int16_t)(index + 1);
  }

  // Runs the loop from topic `start` in set 0 with the keys; the script
  // must end the program itself.
  void run(TopicNumber start, const std::vector<uint16_t>& keys) {
    script.keys = keys;
    current_topic = start;
    start_script(&script);
    EXPECT_EQ(run_main_loop(), 0);
    stop_script();
    // The two checks bound the session from both sides: no wait came after the last key, and no
    // key was left over. A wrong count of keys in a test thus shows here, before its snapshot
    // indices mislead.
    EXPECT_EQ(script.overrun, 0) << "the script did not end the program";
    EXPECT_EQ(script.next, script.keys.size()) << "the program ended early";
  }

  // The first text row as the viewer drew it, from column 1.
  // Body lines begin with their blank, so the text stands from column 2.
  std::string top_row(size_t wait) const { return trimmed(script.seen.at(wait).text(2, 0, 40)); }
  // The message field up to the percentage.
  std::string message(size_t wait) const {
    return trimmed(script.seen.at(wait).text(MESSAGE_TEXT_COLUMN, STATUS, PERCENT_COLUMN - MESSAGE_TEXT_COLUMN));
  }
  // Strips trailing blanks only. The leading blank of a message survives and belongs in the
  // expected text, while a field of nothing but blanks becomes "".
  static std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Copies the entries in use, oldest first, so a test can compare the whole history at once.
  std::vector<uint16_t> history(int set) const {
    return std::vector<uint16_t>(topic_sets[set].history,
                                 topic_sets[set].history + topic_sets[set].history_count);
  }
};

// Esc opens the main menu and Q picks Quit, so this ending takes two waits of its own. It has to
// follow a state where a topic is on view.
const std::vector<uint16_t> QUIT = {KEY_ESC, 'Q'};

TEST_F(MainLoop, RightPastTheLastTopicOfAFileComesBackFromTheFirstLine) {
  run(151, std::vector<uint16_t>{KEY_DOWN, KEY_RIGHT, ' '} + QUIT);
  EXPECT_EQ(top_row(0), "Line 1");
  EXPECT_EQ(top_row(1), "Line 2");
  EXPECT_EQ(message(2), " Topic   152 (TOPICS) doesn't exist!");
  EXPECT_EQ(script.seen[2].attr(MESSAGE_TEXT_COLUMN, STATUS), slot_attribute(ERRM));
  EXPECT_EQ(top_row(3), "Line 1");
  EXPECT_EQ(message(3), "");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{151}));
}

// There is no number below 0, so Left stays on the topic without a message and without a second
// history entry.
TEST_F(MainLoop, LeftOnTopicZeroShowsTopicZeroAgain) {
  run(0, std::vector<uint16_t>{KEY_LEFT} + QUIT);
  EXPECT_EQ(top_row(0), "Topic zero");
  EXPECT_EQ(top_row(1), "Topic zero");
  EXPECT_EQ(message(1), "");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{0}));
}

TEST_F(MainLoop, NextAndPreviousStepThroughTheNumbers) {
  run(150, std::vector<uint16_t>{KEY_RIGHT, KEY_LEFT} + QUIT);
  EXPECT_EQ(top_row(1), "Line 1");
  EXPECT_EQ(top_row(2), "One hundred fifty");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150, 151, 150}));
}

TEST_F(MainLoop, CommandNamingTheTopicOnViewShowsItFromTheFirstLine) {
  // Makes Index name the very topic on view, so that the command and the position left by the two
  // Downs compete.
  topic_sets[0].index_topic = 151;
  run(151, std::vector<uint16_t>{KEY_DOWN, KEY_DOWN, KEY_ESC, 'i'} + QUIT);
  EXPECT_EQ(top_row(2), "Line 3");
  EXPECT_EQ(top_row(4), "Line 1");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{151}));
}

TEST_F(MainLoop, CancelledCommandKeepsThePosition) {
  // Esc in the menu, then Topic# with an empty line: both come back on the
  // topic where it was left.
  run(151, std::vector<uint16_t>{KEY_DOWN, KEY_DOWN, KEY_ESC, KEY_ESC, KEY_ESC, 't', KEY_ENTER} +
               QUIT);
  // Wait 3 is the menu and wait 4 the topic again; wait 5 is the menu, 6 the number prompt and 7
  // the topic once more.
  EXPECT_EQ(top_row(4), "Line 3");
  EXPECT_EQ(top_row(7), "Line 3");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{151}));
}

TEST_F(MainLoop, MenuOpensOnMeAndThenWhereItLastClosed) {
  constexpr int16_t ITEM_COLUMN = 3, FIRST_ITEM_ROW = 5;
  run(150, std::vector<uint16_t>{KEY_ESC, KEY_UP, KEY_ESC, KEY_ESC, 'Q'});
  // The bar is looked for one column past the item's start, since the first letter is the hotkey
  // and has a colour of its own. Item 3 on row 8 is M&E, and Up moves to item 2, Topic#.
  EXPECT_EQ(script.seen[1].attr(ITEM_COLUMN + 1, FIRST_ITEM_ROW + 3), slot_attribute(SCRB));
  EXPECT_EQ(script.seen[1].text(ITEM_COLUMN, FIRST_ITEM_ROW - 1, 8), "DAWNDUSK");
  EXPECT_EQ(script.seen[2].attr(ITEM_COLUMN + 1, FIRST_ITEM_ROW + 2), slot_attribute(SCRB));
  // Cancelled on Topic#: the next opening starts there.
  EXPECT_EQ(script.seen[4].attr(ITEM_COLUMN + 1, FIRST_ITEM_ROW + 2), slot_attribute(SCRB));
  EXPECT_EQ(script.seen[4].attr(ITEM_COLUMN + 1, FIRST_ITEM_ROW + 3), slot_attribute(MENU));
}

// The asterisk only selects a set; nothing of OTHER is shown. Esc must therefore undo the
// selection, the item's text included, and leave the history of set 1 empty.
TEST_F(MainLoop, SetCommandReopensTheMenuAndEscReturnsToTheSetOnView) {
  run(150, std::vector<uint16_t>{KEY_ESC, '*', KEY_ESC} + QUIT);
  EXPECT_EQ(script.seen[2].text(3, 6, 6), "*OTHER");
  EXPECT_EQ(script.seen[2].attr(4, 6), slot_attribute(SCRB));  // the bar stays on the set item
  EXPECT_EQ(top_row(3), "One hundred fifty");
  EXPECT_EQ(script.seen[4].text(3, 6, 7), "*TOPICS");
  EXPECT_EQ(current_set_index, 0);
  EXPECT_STREQ(set_item_text, "*TOPICS");
  EXPECT_EQ(history(1).size(), 0u);
}

// The selected set becomes the shown one once a topic of it is loaded. Each set keeps its own
// history, so 500 is entered in set 1 and set 0 still holds just 150.
TEST_F(MainLoop, SetCommandThenIndexShowsTheNewSetsIndex) {
  run(150, std::vector<uint16_t>{KEY_ESC, '*', 'i'} + QUIT);
  EXPECT_EQ(top_row(3), "Other index");
  EXPECT_EQ(shown_set_index, 1);
  EXPECT_EQ(history(1), (std::vector<uint16_t>{500}));
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150}));
}

// M&E ignores the selection: with OTHER chosen, 27651 still comes from set 0 and is entered in
// that set's history.
TEST_F(MainLoop, SetCommandThenTodayLoadsFromTheFirstSet) {
  run(150, std::vector<uint16_t>{KEY_ESC, '*', 'm'} + QUIT);
  EXPECT_EQ(top_row(3), "Morning of 16 January");
  EXPECT_EQ(shown_set_index, 0);
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150, 27651}));
}

TEST_F(MainLoop, SetCommandThenDateLoadsFromTheFirstSet) {
  // Today is 16 January: January, the 16th, Morning.
  run(150, std::vector<uint16_t>{KEY_ESC, '*', 'd', KEY_ENTER, KEY_ENTER, 'm'} + QUIT);
  // Waits 1 and 2 are the menu before and after the set change, 3 to 5 the month, the day and the
  // part of the day, so the topic stands at wait 6.
  EXPECT_EQ(top_row(6), "Morning of 16 January");
  EXPECT_EQ(shown_set_index, 0);
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150, 27651}));
  EXPECT_EQ(history(1).size(), 0u);
}

TEST_F(MainLoop, CancelledDateComesBackToTheTopicOnView) {
  run(151, std::vector<uint16_t>{KEY_DOWN, KEY_ESC, 'd', KEY_ESC} + QUIT);
  EXPECT_EQ(top_row(4), "Line 2");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{151}));
}

TEST_F(MainLoop, TenSetCommandsComeBackToTheFirstSet) {
  const char* names[] = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"};
  // Index 1 replaces the OTHER of SetUp, which leaves ten sets with TOPICS. Nine commands walk
  // through S1 to S9 and the tenth wraps round to set 0.
  for (int i = 0; i < 9; ++i) add_set(i + 1, names[i], 0);
  std::vector<uint16_t> keys = {KEY_ESC};
  for (int i = 0; i < 10; ++i) keys.push_back('*');
  run(150, keys + std::vector<uint16_t>{KEY_ESC} + QUIT);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(trimmed(script.seen[2 + i].text(3, 6, 7)), std::string("*") + names[i]);
  EXPECT_EQ(trimmed(script.seen[11].text(3, 6, 7)), "*TOPICS");
  EXPECT_EQ(current_set_index, 0);
}

TEST_F(MainLoop, MissingNumberInANewSetGoesToTheFirstTopicShown) {
  run(150, std::vector<uint16_t>{KEY_ESC, '*', 't'} + typed("150\r") +
               std::vector<uint16_t>{' '} + QUIT);
  // Seven keys come before the message: Esc, the asterisk, t, three digits and Enter. The fallback
  // also takes the selection back to set 0, where 150 does exist.
  EXPECT_EQ(message(7), " Topic   150 (OTHER) doesn't exist!");
  EXPECT_EQ(top_row(8), "One hundred fifty");
  EXPECT_EQ(shown_set_index, 0);
  EXPECT_EQ(current_set_index, 0);
}

// One entry at the Topic# prompt. `text` includes the closing Enter, and its length is also the
// number of waits the entry takes.
struct TypedNumber {
  const char* text;
  const char* top_row;  // what is shown afterwards
  const char* message;  // the missing-topic message, or ""
};

TEST_F(MainLoop, TopicNumberCommand) {
  const TypedNumber cases[] = {
      {"0\r", "Topic zero", ""},
      {"00\r", "Topic zero", ""},
      {"150\r", "One hundred fifty", ""},
      {"\r", "Line 3", ""},
      {"abc\r", "Line 3", ""},
      {" 0\r", "Line 3", ""},
      {"-5\r", "Line 3", ""},
      {"12a\r", "Line 1", " Topic    12 (TOPICS) doesn't exist!"},
      {"99999\r", "Line 1", " Topic 99999 (TOPICS) doesn't exist!"},
      {"123456\r", "Line 1", " Topic 12345 (TOPICS) doesn't exist!"},
  };
  for (const TypedNumber& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case needs a session of its own, so the fixture is taken down and set up by hand, and
    // the script is replaced to drop the old snapshots.
    TearDown();
    SetUp();
    script = Script{};
    std::vector<uint16_t> keys = std::vector<uint16_t>{KEY_DOWN, KEY_DOWN, KEY_ESC, 't'} + typed(c.text);
    bool missing = c.message[0] != '\0';
    if (missing) keys.push_back(' ');
    run(151, keys + QUIT);
    // Four keys lead to the prompt: Down, Down, Esc and t. For "150\r" the result is thus at wait
    // 4 + 4 = 8; a missing topic has its message there and the topic one wait later.
    size_t after = 4 + std::strlen(c.text);
    if (missing) {
      EXPECT_EQ(message(after), c.message);
    }
    EXPECT_EQ(top_row(after + (missing ? 1 : 0)), c.top_row);
  }
}

TEST_F(MainLoop, TopicNumberPromptStandsOnTheStatusRow) {
  run(150, std::vector<uint16_t>{KEY_ESC, 't'} + typed("06\r") + QUIT);
  const Snapshot& prompt = script.seen[2];
  EXPECT_EQ(prompt.text(10, STATUS, 25), " Enter new topic number: ");
  for (int16_t column = 9; column <= 49; ++column)
    EXPECT_EQ(prompt.attr(column, STATUS), slot_attribute(INPU)) << column;
  EXPECT_NE(prompt.attr(8, STATUS), slot_attribute(INPU));
  // The prompt is 25 characters from column 10, so the entry starts at 10 + 25 = 35.
  EXPECT_EQ(prompt.cursor_column, 35);
  EXPECT_EQ(prompt.cursor_row, STATUS);
  EXPECT_EQ(prompt.cursor_shape, CURSOR_NORMAL);
  EXPECT_EQ(script.seen[4].text(35, STATUS, 2), "06");
  EXPECT_EQ(top_row(5), "Six");
  EXPECT_EQ(script.seen[5].cursor_shape, CURSOR_HIDDEN);
}

TEST_F(MainLoop, RedirectionShowsItsTargetOnly) {
  run(1, QUIT);
  EXPECT_EQ(top_row(0), "Morning of 16 January");
  // Topic 1 leaves no trace: both the history and the record of the first topic shown name the
  // target, so a later fallback goes there directly.
  EXPECT_EQ(history(0), (std::vector<uint16_t>{27651}));
  EXPECT_EQ(first_shown.number, 27651u);
  EXPECT_TRUE(first_shown.recorded);
}

TEST_F(MainLoop, RedirectionReadsItsNumberFromTheLineOnly) {
  // " next" alone: the number is missing, which names topic 0, and the
  // line behind it is not read as the number.
  collection.write("TOPICS00/T00050", "50\n next\n 27651\n");
  run(50, QUIT);
  EXPECT_EQ(top_row(0), "Topic zero");
  EXPECT_EQ(message(0), "");
}

// 2 leads to 3 and 3 back to 2. The message names 2, and as nothing has been shown yet the
// fallback is topic 0.
TEST_F(MainLoop, RedirectionCircleIsReportedAndFallsBack) {
  run(2, std::vector<uint16_t>{' '} + QUIT);
  EXPECT_EQ(message(0), " Topic     2 (TOPICS) redirects in a circle!");
  EXPECT_EQ(top_row(1), "Topic zero");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{0}));
}

TEST_F(MainLoop, RedirectionToAMissingTopicFallsBackToTopicZero) {
  run(150, std::vector<uint16_t>{KEY_ESC, 't'} + typed("7\r") + std::vector<uint16_t>{' '} + QUIT);
  // The message names 9, the target, and not the 7 that was typed. The fallback differs too: topic
  // 0 follows although 150 was on view, whereas a number that is missing itself leads back to a
  // topic already shown.
  EXPECT_EQ(message(4), " Topic     9 (TOPICS) doesn't exist!");
  EXPECT_EQ(top_row(5), "Topic zero");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150, 0}));
}

TEST_F(MainLoop, TopicZeroRedirectingToAMissingTopicEndsAfterAChainOfMessages) {
  // 0 -> 9 (missing) -> back to 0 -> 9 ...: with nothing shown yet the
  // fallbacks would go round for ever; eight failed loads end the program.
  std::string directory = collection.directory("LOOP");
  collection.write("LOOP00/T00000", "0\n next 9\n");
  std::strcpy(topic_sets[0].directory, directory.c_str());
  run(0, std::vector<uint16_t>(8, ' '));
  // Each failed load waits for one key, so eight snapshots mean eight failures. The assertion ends
  // the test here if there are fewer, as the loop below indexes all eight.
  ASSERT_EQ(script.seen.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(message(i), " Topic     9 (TOPICS) doesn't exist!") << i;
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
}

// Stands outside the test because the on_wait function below captures nothing and has to find the
// path here.
std::string vanishing_collection;

TEST_F(MainLoop, CollectionThatVanishesEndsInsteadOfGoingRound) {
  // 150 is the first topic of the run, 151 the one on view when every file
  // disappears; the fallbacks between 150, 151 and 0 then never find
  // anything, and the program ends after eight failed loads.
  vanishing_collection = collection.root;
  script.on_wait = [](size_t wait) {
    // Wait 1 has 151 on view, so Left is the first load to meet the empty directory. The asterisk
    // stands outside the quotes for the shell to expand it, which empties the root but keeps it.
    if (wait == 1) std::system(("rm -rf '" + vanishing_collection + "'/*").c_str());
  };
  run(150, std::vector<uint16_t>{KEY_RIGHT, KEY_LEFT} + std::vector<uint16_t>(8, ' '));
  // Two waits on real topics and eight on messages make ten.
  ASSERT_EQ(script.seen.size(), 10u);
  EXPECT_EQ(message(2), " Topic   150 (TOPICS) doesn't exist!");
  EXPECT_EQ(message(3), " Topic   151 (TOPICS) doesn't exist!");
  EXPECT_EQ(message(4), " Topic     0 (TOPICS) doesn't exist!");
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
}

// The header of 6 follows that of 5 at once. An empty topic still counts as found: it has no
// message, enters the history and can be left with Right.
TEST_F(MainLoop, TopicWithoutLinesIsShownAsAnEmptyPage) {
  run(5, std::vector<uint16_t>{KEY_RIGHT} + QUIT);
  EXPECT_EQ(top_row(0), "");
  EXPECT_EQ(message(0), "");
  EXPECT_EQ(top_row(1), "Six");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{5, 6}));
}

TEST_F(MainLoop, MissingTodayFallsBackToTopicZero) {
  run(27652, std::vector<uint16_t>{' '} + QUIT);
  EXPECT_EQ(message(0), " Topic 27652 (TOPICS) doesn't exist!");
  EXPECT_EQ(top_row(1), "Topic zero");
  // The first topic of the run is the first one shown, not the one asked for at the start.
  EXPECT_EQ(first_shown.number, 0u);
}

// The field would cut a number of six digits to another topic's: the
// message names it whole, and on standard error without the padding.
TEST_F(MainLoop, MissingTopicsOfEveryWidthAreNamedWhole) {
  // The status row pads the number to five places, so 151 gets two more blanks, and wider numbers
  // push the rest along. The last argument false drops both the padding and the leading blank. The
  // largest case is the top of the 32-bit range.
  const struct {
    TopicNumber topic;
    const char* status_row;
    const char* standard_error;
  } cases[] = {
      {0, " Topic     0 (TOPICS) doesn't exist!", "Topic 0 (TOPICS) doesn't exist!"},
      {151, " Topic   151 (TOPICS) doesn't exist!", "Topic 151 (TOPICS) doesn't exist!"},
      {99999, " Topic 99999 (TOPICS) doesn't exist!", "Topic 99999 (TOPICS) doesn't exist!"},
      {100000, " Topic 100000 (TOPICS) doesn't exist!", "Topic 100000 (TOPICS) doesn't exist!"},
      {123456, " Topic 123456 (TOPICS) doesn't exist!", "Topic 123456 (TOPICS) doesn't exist!"},
      {4294967295u, " Topic 4294967295 (TOPICS) doesn't exist!", "Topic 4294967295 (TOPICS) doesn't exist!"},
  };
  for (const auto& c : cases) {
    current_topic = c.topic;
    char text[TOPIC_REPORT_SIZE];
    topic_report_text(text, (int)sizeof text, ") doesn't exist!");
    EXPECT_STREQ(text, c.status_row);
    topic_report_text(text, (int)sizeof text, ") doesn't exist!", false);
    EXPECT_STREQ(text, c.standard_error);
  }
  // On the status row, through a redirection to it; the set and number
  // item keeps its five places.
  collection.write("TOPICS00/T00050", "50\n next 123456\n");
  // The Topic# field takes five characters, so a redirection is how a number of six digits gets
  // here.
  run(50, std::vector<uint16_t>{' '} + QUIT);
  EXPECT_EQ(message(0), " Topic 123456 (TOPICS) doesn't exist!");
}

TEST_F(MainLoop, NothingToShowEndsTheProgramWithTheClosingScreen) {
  std::strcpy(topic_sets[0].directory, collection.directory("EMPTY").c_str());
  // Two failures suffice here, not eight: topic 0 itself is missing and nothing was shown before
  // it.
  run(27651, std::vector<uint16_t>{' ', ' '});
  EXPECT_EQ(message(0), " Topic 27651 (TOPICS) doesn't exist!");
  EXPECT_EQ(message(1), " Topic     0 (TOPICS) doesn't exist!");
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
  EXPECT_EQ(topic_text.text_buffer, nullptr);
  // Then one line names where topic 0 was looked for, and why there.
  EXPECT_TRUE(nothing_could_be_shown);
  const std::string directory = collection.directory("EMPTY");
  // The directory in the report is the same both times; only the origin named behind it changes
  // with the argument.
  for (const char* config : {"", "/etc/dawndusk/dawndusk.cfg"}) {
    testing::internal::CaptureStderr();
    report_nothing_shown(config);
    std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, "dawndusk: nothing to show: topic 0 of TOPICS is not in " + directory +
                        "00 (the set's directory " + directory + ", " +
                        (config[0] ? "from the configuration " + std::string(config)
                                   : std::string("the default: no configuration file was found")) +
                        ")\n");
  }
}

TEST_F(MainLoop, QuitIsNoEndForWantOfTopics) {
  run(150, QUIT);
  // Reaching the closing screen is not enough to raise the flag: 150 was shown, and the user chose
  // to leave.
  EXPECT_FALSE(nothing_could_be_shown);
}

TEST_F(MainLoop, ShownTopicMissingInTheNewSetGoesToTheFirstTopicOfTheRun) {
  // 150 is the first topic of the run, 151 the one on view; 151 asked for
  // in a set that lacks it leads back to 150 in its own set.
  run(150, std::vector<uint16_t>{KEY_RIGHT, KEY_ESC, '*', 't'} + typed("151\r") +
               std::vector<uint16_t>{' '} + QUIT);
  EXPECT_EQ(message(8), " Topic   151 (OTHER) doesn't exist!");
  EXPECT_EQ(top_row(9), "One hundred fifty");
}

TEST_F(MainLoop, HistoryCommandShowsThePickedEntry) {
  run(150, std::vector<uint16_t>{KEY_RIGHT, KEY_ESC, 'h', KEY_ENTER} + QUIT);
  // Enter takes the entry the list opens on, which is 150 and not the 151 on view. The pick is
  // appended as a new visit, so the history grows instead of being cut back.
  EXPECT_EQ(top_row(4), "One hundred fifty");
  EXPECT_EQ(history(0), (std::vector<uint16_t>{150, 151, 150}));
}

TEST_F(MainLoop, QuitLeavesTheClosingScreen) {
  run(150, QUIT);
  EXPECT_EQ(headless_text(8, 1, 13), std::string("DAWNDUSK 0.41"));
  // The cursor is left below the closing text, at the start of row 11.
  EXPECT_EQ(platform_cursor_row, 11);
  EXPECT_EQ(platform_cursor_column, 0);
}

}  // namespace
