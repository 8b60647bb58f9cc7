// The configuration file: keys, values, topic sets and the base directory,
// each read from a small file written beside a made-up program path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config.h"
#include "fresh_machine.h"
#include "input/input.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "../common/temp_tree.h"

namespace {

constexpr int16_t PRESET_SENSITIVITY = 55;

class ConfigurationFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tree_.root;
    cfg_ = tree_.path("dawndusk.cfg");
    fresh_machine();
    vertical_sensitivity = PRESET_SENSITIVITY;
  }
  // Writes text as the configuration file and reads it.
  void load(const std::string& text) {
    FILE* f = fopen(cfg_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    read_configuration(cfg_.c_str());
  }
  TempTree tree_{"config"};
  std::string dir_, cfg_;
};

struct ColourCase {
  const char* text;
  ColourSlot slot;
  uint16_t expected;
};

TEST_F(ConfigurationFile, ColourLines) {
  const ColourCase cases[] = {
      {"textcol 14 1\n", TEXT, 0x1E},
      {"TEXTCOL 14\n", TEXT, 0x0E},
      {"TEXTCOL 15 9\n", TEXT, 0x1F},         // background keeps three bits: no blink
      {"ERRMCOL 31 -1\n", ERRM, 0x7F},
      {"TEXTCOLOUR 4 2\n", TEXT, 0x24},       // rest of the key ignored
      {"TEXT 15 1\n", TEXT, 0x17},            // no COL: no key
      {"TEXTCOL\t14 1\n", TEXT, 0x01},        // a tab does not end a word
      {"TEXTCOL\t14\t1\n", TEXT, 0x00},       // tabs only: values missing
      {"  ;TEXTCOL 1 2\n", TEXT, 0x17},       // ';' after blanks is no comment, and no key
      {";TEXTCOL 1 2\n", TEXT, 0x17},
      {"   inaccol  +3   4\n", INAC, 0x43},   // leading blanks, several blanks, a sign
      {"HKEYCOL x 2\n", HKEY, 0x20},          // not a number reads as 0
      {"TEXTCOL 1 2\nTEXTCOL 3 4\n", TEXT, 0x43},  // last line wins
      {"TEXTCOL 1 2", TEXT, 0x21},            // no newline at the end
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.text);
    memcpy(colour_table, default_colour_table, sizeof colour_table);
    load(c.text);
    EXPECT_EQ(colour_table[c.slot], c.expected);
    for (int slot = 0; slot < COLOUR_SLOT_COUNT; slot++) {
      if (slot == c.slot) continue;
      EXPECT_EQ(colour_table[slot], default_colour_table[slot]) << "slot " << slot;
    }
  }
}

TEST_F(ConfigurationFile, MouseSensitivity) {
  const struct {
    const char* text;
    int16_t expected;
  } cases[] = {
      {"MOUSESENSI 45\n", 45},      {"mousesensitivity 12\n", 12}, {"MOUSESENSI 0\n", 30},
      {"MOUSESENSI -5\n", 30},      {"MOUSESENSI\n", 30},          {"MOUSESENSI 65561\n", 25},
      {"MOUSESENSI 40000\n", 30},   {"MOUSESENS 45\n", PRESET_SENSITIVITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    vertical_sensitivity = PRESET_SENSITIVITY;
    load(c.text);
    EXPECT_EQ(vertical_sensitivity, c.expected);
  }
}

TEST_F(ConfigurationFile, Hotkeys) {
  const struct {
    const char* text;
    uint16_t expected;
  } cases[] = {{"HOTKEYS 0\n", 1}, {"hotkeys\n", 1}, {"HOTKEY\n", 0}, {"; HOTKEYS\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    hotkeys_on = 0;
    load(c.text);
    EXPECT_EQ(hotkeys_on, c.expected);
  }
}

TEST_F(ConfigurationFile, ScreenSaver) {
  const struct {
    const char* text;
    uint32_t timeout;
    uint16_t on;
  } cases[] = {
      {"SCREENSAVER 60\n", 1092, 1},
      {"SCREENSAVER 1\n", 18, 1},
      {"SCREENSAVER 0\n", 1, 0},
      {"SCREENSAVER 0\nSCREENSAVER 60\n", 1092, 0},  // off stays off
      {"SCREENSAVER -60\n", 1, 0},
      {"SCREENSAVER\n", 1, 0},
      {"SCREENSAVER 23600000\n", 23270, 1},           // product wraps in 32 bits
      {"SCREENSAVER 99999999999\n", 429496711, 1},    // seconds saturate first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    saver_timeout = DEFAULT_SAVER_TIMEOUT;
    saver_on = 1;
    load(c.text);
    EXPECT_EQ(saver_timeout, c.timeout);
    EXPECT_EQ(saver_on, c.on);
  }
}

struct ExpectedSet {
  const char* name;
  const char* directory;
  uint32_t index_topic;
};

struct TopicsCase {
  const char* text;
  int count;
  ExpectedSet sets[3];
};

TEST_F(ConfigurationFile, TopicSets) {
  const TopicsCase cases[] = {
      {"TOPICS SERMON 7\n", 2, {{"TOPICS", "TOPICS", 0}, {"SERMON", "SERMON", 7}}},
      {"topics d:\\lib\\psalms 12 more\n", 2, {{"TOPICS", "TOPICS", 0}, {"PSALMS", "D:\\LIB\\PSALMS", 12}}},
      // a bare name and a path ending in it: one set with the path, either order
      {"TOPICS X 1\nTOPICS D:\\LIB\\X 2\n", 2, {{"TOPICS", "TOPICS", 0}, {"X", "D:\\LIB\\X", 2}}},
      {"TOPICS D:\\LIB\\X 2\nTOPICS X 1\n", 2, {{"TOPICS", "TOPICS", 0}, {"X", "D:\\LIB\\X", 2}}},
      // equal lengths: the first stays
      {"TOPICS A:\\X 1\nTOPICS B:\\X 2\n", 2, {{"TOPICS", "TOPICS", 0}, {"X", "A:\\X", 1}}},
      {"TOPICS TOPICS 5\n", 1, {{"TOPICS", "TOPICS", 0}}},
      {"TOPICS C:\\OTHER\\TOPICS 5\n", 1, {{"TOPICS", "C:\\OTHER\\TOPICS", 5}}},
      {"TOPICS D:\\SETS\\ 3\n", 2, {{"TOPICS", "TOPICS", 0}, {"", "D:\\SETS\\", 3}}},
      {"TOPICS /SRV/BOOKS/NOTES 2\n", 2, {{"TOPICS", "TOPICS", 0}, {"NOTES", "/SRV/BOOKS/NOTES", 2}}},
      {"TOPICS ABC\n", 2, {{"TOPICS", "TOPICS", 0}, {"ABC", "ABC", 0}}},
      {"TOPICS ABC -4\nTOPICS D:\\ABCD 99999999999\n", 3,
       {{"TOPICS", "TOPICS", 0}, {"ABC", "ABC", 0}, {"ABCD", "D:\\ABCD", 4294967295u}}},
      {"TOPICS A\tB 3\n", 2, {{"TOPICS", "TOPICS", 0}, {"A\tB", "A\tB", 3}}},
      // names are cut to six characters
      {"TOPICS D:\\LIB\\MORNINGS 4\n", 2, {{"TOPICS", "TOPICS", 0}, {"MORNIN", "D:\\LIB\\MORNINGS", 4}}},
      // ... and a bare long name still lies under the base directory, wherever BIBLEDIR stands
      {"TOPICS MORNINGS 4\nBIBLEDIR E:\\B\n", 2, {{"TOPICS", "TOPICS", 0}, {"MORNIN", "E:\\B\\MORNINGS", 4}}},
  };
  for (const TopicsCase& c : cases) {
    SCOPED_TRACE(c.text);
    reset_topic_sets();
    strcpy(bible_dir, default_bible_dir);
    load(c.text);
    ASSERT_EQ(topic_set_count, c.count);
    for (int i = 0; i < c.count; i++) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(topic_sets[i].name, c.sets[i].name);
      EXPECT_STREQ(topic_sets[i].directory, c.sets[i].directory);
      EXPECT_EQ(topic_sets[i].index_topic, c.sets[i].index_topic);
      EXPECT_EQ(topic_sets[i].history_count, 0);
    }
  }
}

TEST_F(ConfigurationFile, ReplacingASetKeepsItsPlaceAndClearsItsHistory) {
  topic_sets[0].history_count = 3;
  load("TOPICS A 1\nTOPICS C:\\NEW\\TOPICS 9\n");
  ASSERT_EQ(topic_set_count, 2);
  EXPECT_STREQ(topic_sets[0].directory, "C:\\NEW\\TOPICS");
  EXPECT_EQ(topic_sets[0].index_topic, 9u);
  EXPECT_EQ(topic_sets[0].history_count, 0);
  EXPECT_STREQ(topic_sets[1].name, "A");
}

TEST_F(ConfigurationFile, TenSetsAtMost) {
  std::string text;
  for (int i = 1; i <= 9; i++) text += "TOPICS S" + std::to_string(i) + " " + std::to_string(i) + "\n";
  text += "TOPICS S10 10\n";             // an eleventh set
  text += "TOPICS C:\\LONGER\\S1 11\n";  // would replace S1, but ten sets exist
  load(text);
  ASSERT_EQ(topic_set_count, MAX_TOPIC_SETS);
  EXPECT_STREQ(topic_sets[9].name, "S9");
  EXPECT_STREQ(topic_sets[1].directory, "S1");
  EXPECT_EQ(topic_sets[1].index_topic, 1u);
}

TEST_F(ConfigurationFile, BibleDirectory) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"BIBLEDIR d:\\books\n", "D:\\BOOKS\\"},
      {"BIBLEDIR D:\\BOOKS\\\n", "D:\\BOOKS\\"},
      {"bibledirectory e:\\x y\n", "E:\\X\\"},
      {"BIBLEDIR A\nBIBLEDIR B\n", "B\\"},
      {"BIBLEDIR\n", "C:\\BIBLE\\"},       // no value: the base stays
      {"BIBLEDIR    \n", "C:\\BIBLE\\"},
      {"BIBLEDIR D:\\X", "D:\\X\\"},
      {"BIBLEDIR D:\\X\r\n", "D:\\X\\"},  // written with DOS line ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    strcpy(bible_dir, default_bible_dir);
    load(c.text);
    EXPECT_STREQ(bible_dir, c.expected);
  }
}

TEST_F(ConfigurationFile, LongLinesArriveInPiecesOf79) {
  // A comment of 79 characters: its rest is a line of its own.
  std::string text = ";" + std::string(78, 'x') + "TEXTCOL 1 2\n";
  // 79 characters with the newline: one line, then the next.
  text += "MENUCOL 3 4" + std::string(67, ' ') + "\nHOTKEYS\n";
  // A value cut by the split: the piece ends without a newline.
  text += "TOPICS " + std::string(71, 'A') + "BCDEF 5\n";
  load(text);
  EXPECT_EQ(colour_table[TEXT], 0x21);
  EXPECT_EQ(colour_table[MENU], 0x43);
  EXPECT_EQ(hotkeys_on, 1);
  ASSERT_EQ(topic_set_count, 2);
  EXPECT_EQ(strlen(topic_sets[1].directory), strlen(default_bible_dir) + 72);  // 72 chars in the first piece
  EXPECT_STREQ(topic_sets[1].name, "AAAAAA");
  EXPECT_EQ(topic_sets[1].index_topic, 0u);
}

TEST_F(ConfigurationFile, MissingOrUnreadableFileChangesNothing) {
  read_configuration(cfg_.c_str());  // no file
  ASSERT_EQ(mkdir(cfg_.c_str(), 0700), 0);
  read_configuration(cfg_.c_str());  // a directory of that name
  read_configuration(nullptr);       // none found
  read_configuration("");
  EXPECT_EQ(memcmp(colour_table, default_colour_table, sizeof colour_table), 0);
  EXPECT_EQ(vertical_sensitivity, PRESET_SENSITIVITY);
  EXPECT_EQ(saver_timeout, DEFAULT_SAVER_TIMEOUT);
  EXPECT_EQ(saver_on, 1);
  EXPECT_EQ(topic_set_count, 1);
  EXPECT_STREQ(bible_dir, "C:\\BIBLE\\");
}

TEST(ConfigurationPath, ExtensionOfTheLastComponent) {
  const struct {
    const char* program;
    int capacity;
    int result;
    const char* expected;
  } cases[] = {
      {"/usr/bin/dawndusk", 64, 0, "/usr/bin/dawndusk.cfg"},
      {"C:\\BIBLE\\DAWNDUSK.EXE", 64, 0, "C:\\BIBLE\\DAWNDUSK.cfg"},
      {"/opt/app.d/dawndusk", 64, 0, "/opt/app.d/dawndusk.cfg"},
      {"C:\\APP.D\\DAWNDUSK", 64, 0, "C:\\APP.D\\DAWNDUSK.cfg"},
      {"/opt/dawn.dusk.bin", 64, 0, "/opt/dawn.dusk.cfg"},
      {"prog.", 64, 0, "prog.cfg"},
      {"dawndusk", 64, 0, "dawndusk.cfg"},
      {"abc", 8, 0, "abc.cfg"},
      {"abc", 7, -1, ""},
      {"abc.exe", 7, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    char out[80];
    memset(out, 'z', sizeof out);
    EXPECT_EQ(configuration_path(c.program, out, c.capacity), c.result);
    if (c.result == 0) {
      EXPECT_STREQ(out, c.expected);
    }
    EXPECT_EQ(out[c.capacity], 'z');  // nothing written past capacity
  }
}

TEST(ConfigurationSkipWord, OnlySpacesSeparate) {
  const struct {
    const char* text;
    const char* rest;
  } cases[] = {
      {"ABC  DEF", "DEF"}, {"ABC\tDEF GHI", "GHI"}, {"ABC", ""},
      {"ABC\n", ""},       {"  ABC", "ABC"},        {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[32];
    strcpy(buffer, c.text);
    EXPECT_STREQ(skip_word(buffer), c.rest) << c.text;
  }
}

}  // namespace
