// The topic file reader against files written into a scratch directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "screen/screen.h"
#include "topic/topic.h"
#include "test_screen.h"
#include "../common/temp_tree.h"

namespace {

constexpr size_t GUARD_BYTES = 512;
constexpr uint8_t GUARD_FILL = 0xA5;
// The topic buffer and a guard region behind it that no read may touch.
alignas(16) char arena[TOPIC_BUFFER_MAX + GUARD_BYTES];

constexpr char FULL_MESSAGE[] = "Buffer is full, can't read complete topic!";
int full_messages;  // buffer-full messages seen on the status row

// Stands in for the user while a message waits: notes what the message
// field shows and dismisses it with a key.
void answer_message() {
  std::string field = headless_text(MESSAGE_COLUMN + 1, status_row, (int16_t)(sizeof FULL_MESSAGE - 1));
  if (field == FULL_MESSAGE) ++full_messages;
  headless_push_key('x');
}

class Reader : public ::testing::Test {
 protected:
  TempTree tree{"reader"};
  const char* dir = tree.root.c_str();
  // What other tests find in the topic buffer and the drive: put back after
  // each test.
  TopicText saved_topic{};
  std::string saved_drive;
  bool had_drive = false;

  void SetUp() override {
    saved_topic = topic_text;
    const char* drive = std::getenv("DAWNDUSK_DRIVE_C");
    had_drive = drive != nullptr;
    if (had_drive) saved_drive = drive;
    setenv("DAWNDUSK_DRIVE_C", dir, 1);
    take_test_screen(80, 25);
    idle_countdown = saver_timeout = 1000000;
    headless_starved_hook = answer_message;
    full_messages = 0;
    use_buffer(TOPIC_BUFFER_MAX);
    topic_text.last_line = -1;
  }

  void TearDown() override {
    headless_starved_hook = nullptr;
    if (had_drive) {
      setenv("DAWNDUSK_DRIVE_C", saved_drive.c_str(), 1);
    } else {
      unsetenv("DAWNDUSK_DRIVE_C");
    }
    topic_text = saved_topic;
  }

  // Gives the reader a buffer of size bytes with the guard region right
  // behind it.
  void use_buffer(uint16_t size) {
    std::memset(arena, GUARD_FILL, sizeof arena);
    topic_text.text_buffer = arena + (TOPIC_BUFFER_MAX - size);
    topic_text.buffer_size = size;
  }

  bool guard_intact() const {
    for (size_t i = TOPIC_BUFFER_MAX; i < sizeof arena; ++i)
      if ((uint8_t)arena[i] != GUARD_FILL) return false;
    return true;
  }

  // Writes a topic file and returns its DOS path.
  std::string file(const std::string& content, const char* name = "T00150") {
    std::string host = std::string(dir) + "/" + name;
    FILE* f = std::fopen(host.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return std::string("C:\\") + name;
  }

  // Line k as stored: up to the next line, and the last one up to and
  // including its newline, or up to its NUL.
  static std::string line(int k) {
    const char* start = topic_text.lines[k];
    if (k < topic_text.last_line && k + 1 < LINE_TABLE_SIZE)
      return std::string(start, (const char*)topic_text.lines[k + 1]);
    const char* end = start;
    while (*end && *end != '\n') ++end;
    return std::string(start, *end == '\n' ? end + 1 : end);
  }

  static std::vector<std::string> all_lines() {
    std::vector<std::string> out;
    for (int k = 0; k <= topic_text.last_line; ++k) out.push_back(line(k));
    return out;
  }
};

TEST_F(Reader, ExampleFileSelectsTopicAndKeepsTheEndingLineBehindIt) {
  std::string path = file(
      "150 Morning of the fifth\n"
      " body of 150\n"
      "\n"
      "151 Evening of the fifth\n"
      " first \\\\line\\\\\n"
      "\n"
      " third\n"
      "152 Morning of the sixth\n"
      " body of 152\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{" first \\\\line\\\\\n", "\n", " third\n"}));
  // Lines follow each other with no gaps; the ending line stands behind.
  EXPECT_EQ(topic_text.lines[0], topic_text.text_buffer);
  EXPECT_EQ(topic_text.lines[1], topic_text.lines[0] + 16);
  EXPECT_STREQ(topic_text.lines[2] + 7, "152 Morning of the sixth\n");
}

struct HeaderCase {
  const char* name;
  const char* content;
  TopicNumber wanted;
  uint16_t result;
  std::vector<std::string> lines;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class ReaderHeaders : public Reader, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ReaderHeaders, LoadsTheRightBody) {
  const HeaderCase& c = GetParam();
  std::string path = file(c.content);
  ASSERT_EQ(read_topic(path.c_str(), c.wanted), c.result);
  if (c.result == TOPIC_LOADED) {
    EXPECT_EQ(all_lines(), c.lines);
  } else {
    EXPECT_EQ(topic_text.last_line, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderHeaders,
    ::testing::Values(
        HeaderCase{"TabBeforeNumber", "\t151 x\n a\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"PlusSign", "+151 x\n a\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"MinusSignIsNotTheTopic", "-151\n a\n", 151, TOPIC_NOT_FOUND, {}},
        HeaderCase{"MinusSignIsTopicZero", "-151\n a\n", 0, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"SpaceFirstIsNoHeader", " 151\n a\n", 151, TOPIC_NOT_FOUND, {}},
        HeaderCase{"EmptyLineIsTopicZero", "5\n b\n\n a\n", 0, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"TextIsTopicZero", "Index\n a\n", 0, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"OverflowIsTheHighestNumber", "99999999999\n a\n", 4294967295u, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"OverflowDoesNotWrapAround", "4294967447\n a\n", 151, TOPIC_NOT_FOUND, {}},
        HeaderCase{"FirstOfTwoSameHeaders", "151\n a\n151\n b\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"AnyOrder", "152\n c\n151\n a\n150\n b\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"HeaderThenHeaderIsEmpty", "151\n152\n a\n", 151, TOPIC_LOADED, {}},
        HeaderCase{"HeaderLastIsEmpty", "150\n a\n151", 151, TOPIC_LOADED, {}},
        HeaderCase{"TabEndsTheBody", "151\n a\n\tb\n c\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"CarriageReturnsVanish", "151\r\n a\rb\r\n\r\n c\r\n", 151, TOPIC_LOADED, {" ab\n", "\n", " c\n"}},
        HeaderCase{"CtrlZEndsTheBody", "151\n a\n\x1a b\n", 151, TOPIC_LOADED, {" a\n"}},
        HeaderCase{"CtrlZEndsTheSearch", "150\n\x1a" "151\n a\n", 151, TOPIC_NOT_FOUND, {}},
        HeaderCase{"NoFinalNewline", "151\n a\n b", 151, TOPIC_LOADED, {" a\n", " b"}},
        HeaderCase{"ControlAndHighBytesKept", "151\n \x01\x1b[2J\xb3\xc4\n", 151, TOPIC_LOADED,
                   {" \x01\x1b[2J\xb3\xc4\n"}}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ReaderNumber, ConvertsAsHeaderLinesCarryIt) {
  struct Case {
    const char* text;
    uint32_t value;
    int digits;
  };
  const Case cases[] = {
      {"151 Morning", 151, 3}, {" \t\n\v\f\r151", 151, 3}, {"+151", 151, 3},  {"-151", 0, 0},
      {"++1", 0, 0},           {"+-1", 0, 0},               {"", 0, 0},        {"abc", 0, 0},
      {"0042x", 42, 4},        {"4294967295", 4294967295u, 10},
      {"4294967296", 4294967295u, 10},  {"00000000000000000007", 7, 20},
      {"123456789012345678901234", 4294967295u, 24},
  };
  for (const Case& c : cases) {
    int digits = -1;
    EXPECT_EQ(parse_topic_number(c.text, &digits), c.value) << '"' << c.text << '"';
    EXPECT_EQ(digits, c.digits) << '"' << c.text << '"';
  }
}

TEST_F(Reader, LongLineIsCutInto254CharacterReads) {
  std::string rest(45, 'x');
  std::string head = " " + std::string(253, 'a');
  // The rest of a long line continues the body only when it starts with a
  // space.
  std::string path = file("151\n" + head + "x" + rest + "\n 2\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  ASSERT_EQ(topic_text.last_line, 0);
  EXPECT_EQ(std::string(topic_text.lines[0], head.size()), head);
  EXPECT_STREQ(topic_text.lines[0] + head.size(), ("x" + rest + "\n").c_str());

  path = file("151\n" + head + " " + rest + "\n 2\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{head, " " + rest + "\n", " 2\n"}));
}

TEST_F(Reader, FileMissingAndTopicNotFoundLeaveThePreviousTopic) {
  std::string path = file("151\n one\n two\n152\n three\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  std::vector<std::string> before = all_lines();
  std::string other = file("150\n a\n153\n b\n", "T00153");

  EXPECT_EQ(read_topic("C:\\NOWHERE\\T00151", 151), TOPIC_FILE_MISSING);
  EXPECT_EQ(all_lines(), before);
  EXPECT_EQ(read_topic(other.c_str(), 151), TOPIC_NOT_FOUND);
  EXPECT_EQ(all_lines(), before);
  EXPECT_EQ(read_topic(path.c_str(), 999), TOPIC_NOT_FOUND);
  EXPECT_EQ(all_lines(), before);
  EXPECT_EQ(full_messages, 0);
}

TEST_F(Reader, ReadingGoesOnWhileMoreThanTheReserveIsLeft) {
  // Each line takes 11 bytes; after the first, 82 bytes left go on and 81
  // stop.
  struct Case {
    uint16_t size;
    int16_t last_line;
  };
  std::string path = file("151\n 123456789\n 123456789\n 123456789\n");
  for (Case c : {Case{93, 1}, Case{92, 0}}) {
    use_buffer(c.size);
    full_messages = 0;
    ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
    EXPECT_EQ(topic_text.last_line, c.last_line) << c.size;
    EXPECT_EQ(full_messages, 1) << c.size;
    EXPECT_TRUE(guard_intact());
  }
}

TEST_F(Reader, LongLineNearTheEndIsCutAtTheBuffersEnd) {
  // 101 bytes stored leave 99: the 300-character line gets 98 of them and
  // the NUL ends exactly at the buffer's last byte.
  std::string path = file("151\n " + std::string(99, 'a') + "\n " + std::string(299, 'b') + "\n c\n");
  use_buffer(200);
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  ASSERT_EQ(topic_text.last_line, 1);
  EXPECT_EQ(line(1), " " + std::string(97, 'b'));
  EXPECT_EQ(topic_text.text_buffer[199], '\0');
  EXPECT_EQ(full_messages, 1);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Reader, LineTableLimitsTheTopic) {
  std::string body;
  for (int i = 0; i < LINE_TABLE_SIZE; ++i) body += " x\n";
  // Exactly a full table fits without a message.
  std::string path = file("151\n" + body + "152\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(topic_text.last_line, LINE_TABLE_SIZE - 1);
  EXPECT_EQ(full_messages, 0);

  // One line more is cut off, as at a full buffer.
  path = file("151\n" + body + " y\n z\n");
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(topic_text.last_line, LINE_TABLE_SIZE - 1);
  EXPECT_EQ(line(LINE_TABLE_SIZE - 1), " x\n");
  EXPECT_EQ(topic_text.lines[LINE_TABLE_SIZE - 1][3], '\0');
  EXPECT_EQ(full_messages, 1);
}

TEST_F(Reader, Utf8LinesBecomeCodePage437) {
  std::string path = file(
      "151\n"
      " caf\xc3\xa9 \xe2\x94\x80\xe2\x80\x93\n"  // é, a box line, an en dash
      " caf\x82 \xc4\n"                         // already code page 437
      " \xc3\xa9 \xff\n"                        // not UTF-8 as a whole
      " \xe2\x82\n");                           // cut sequence
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{" caf\x82 \xc4-\n", " caf\x82 \xc4\n", " \xc3\xa9 \xff\n",
                                                   " \xe2\x82\n"}));
  EXPECT_EQ(topic_text.lines[1], topic_text.lines[0] + 9);
}

TEST_F(Reader, AMultiByteCharacterIsSeenWhereverItStands) {
  // Plain ASCII lines are passed over a word at a time: a character of
  // UTF-8 at any place of a word, or in the bytes after the last one.
  for (int at : {1, 6, 7, 8, 9, 15, 16, 23, 70}) {
    std::string before(static_cast<size_t>(at - 1), 'a');
    std::string path = file("151\n " + before + "\xc3\xa9z\n");
    ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
    EXPECT_EQ(all_lines(), std::vector<std::string>{" " + before + "\x82z\n"}) << at;
  }
}

TEST_F(Reader, Utf8LinesBeyondCodePage437KeepTheirClusters) {
  std::string path = file(
      "151\n"
      " caf\xc3\xa9 \xe2\x82\xac 12\n"          // the euro sign: every cluster escaped
      " \xe4\xb8\xad\\\\x\\\\\n"              // a wide character and the markup
      " e\xcc\x81\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xbf\n"  // marks join the letter; a spacing one not
      " a\xe2\x80\xae" "b\xc2\x85" "c\xe2\x80\x8b\n"  // bidi override, C1, zero width space
      " \xcc\x81x\n"                            // a mark with no letter before it
      " e\xcc\x81 x\n"                          // a mark the one character beyond ASCII
      " a\xe2\x80\xae\xcc\x81" "b\n");            // a mark on a stand-in: a cluster of its own
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{
                             " caf\r\xc3\xa9 \r\xe2\x82\xac 12\n",
                             " \r\xe4\xb8\xad\\\\x\\\\\n",
                             " \re\xcc\x81\r\xe0\xa4\xa8\xe0\xa5\x8d\r\xe0\xa4\xbf\n",
                             " a?b?c?\n",
                             " \r\xcc\x81x\n",
                             " \re\xcc\x81 x\n",
                             " a?\r\xcc\x81" "b\n",
                         }));
}

TEST_F(Reader, EscapesThatOutgrowTheRoomCutTheLineBeforeACluster) {
  // 40 Cyrillic letters are 80 bytes in the file and 120 on the page; with
  // 100 bytes of room the line keeps 32 of them and its newline.
  std::string cyrillic;
  for (int i = 0; i < 40; ++i) cyrillic += "\xd0\x96";
  std::string path = file("151\n " + cyrillic + "\n abcd\n");
  use_buffer(100);
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  std::string kept = " ";
  for (int i = 0; i < 32; ++i) kept += "\r\xd0\x96";
  EXPECT_EQ(all_lines(), (std::vector<std::string>{kept + "\n"}));
  EXPECT_EQ(full_messages, 1);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Reader, RoomIsCountedByTheConvertedLength) {
  // Twelve bytes of UTF-8 are stored as seven: 86 bytes are left and the
  // next line still comes.
  std::string path = file("151\n \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n abcd\n abcd\n");
  use_buffer(93);
  ASSERT_EQ(read_topic(path.c_str(), 151), TOPIC_LOADED);
  EXPECT_EQ(all_lines(), (std::vector<std::string>{" \x82\x82\x82\x82\x82\n", " abcd\n"}));
  EXPECT_EQ(full_messages, 1);
  EXPECT_TRUE(guard_intact());
}

}  // namespace
