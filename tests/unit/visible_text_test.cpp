/*
 * Checks that bytes and characters a terminal would act on or not show come out as readable
 * escapes (\e, \x9b, U+202E), while ordinary text passes unchanged. The table cases convert into a
 * roomy buffer, and the cutting test calls visible_text with tiny ones. The message functions
 * write to a stream in memory and to a device that refuses writes. Where utf8proc is built in, the
 * set of hidden characters is compared with its categories.
 */
#include "platform/visible_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

#ifdef DAWNDUSK_HAVE_UTF8PROC
#include <utf8proc.h>
#endif

namespace {

// Takes the input's length from the string, so a NUL inside it is converted too instead of ending
// it.
std::string visible(const std::string& text, int keep_newlines = 0) {
  char out[512];
  size_t length = visible_text(text.data(), text.size(), out, sizeof out, keep_newlines);
  return std::string(out, length);
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct VisibleCase {
  const char* name;
  std::string given, shown;
};

class Visible : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(Visible, ShowsWhatActsOnATerminalEscaped) { EXPECT_EQ(visible(GetParam().given), GetParam().shown); }

// In Controls the explicit length 9 keeps the final NUL. In C1Encoded the literal is split because
// \x9B would otherwise take the 2 as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Visible,
    ::testing::Values(
        VisibleCase{"PlainText", "TOPICS:27651 caf\u00E9 \u2013 \u263A", "TOPICS:27651 caf\u00E9 \u2013 \u263A"},
        VisibleCase{"Escape", "\x1B]52;c;SEFDS0VE\x07\x1B[2J", "\\e]52;c;SEFDS0VE\\x07\\e[2J"},
        VisibleCase{"Controls", std::string("a\tb\rc\nd\x7F\x00", 9), "a\\tb\\rc\\nd\\x7f\\x00"},
        VisibleCase{"C1Encoded", "\xC2\x9B" "2J \xC2\x85", "\\x9b2J \\x85"},
        VisibleCase{"RawBytes", "\x9B\x9D \xFF \xE2\x80", "\\x9b\\x9d \\xff \\xe2\\x80"},
        VisibleCase{"Overlong", "\xC0\x9B", "\\xc0\\x9b"},
        VisibleCase{"Bidirectional", "a\u202Eb\u2066c\u200Fd\u061C", "aU+202EbU+2066cU+200FdU+061C"},
        VisibleCase{"Invisible", "a\u200Db\u200Bc\uFEFF\u00AD\u2028\U000E0041", "aU+200DbU+200BcU+FEFFU+00ADU+2028U+E0041"}),
    [](const ::testing::TestParamInfo<VisibleCase>& info) { return std::string(info.param.name); });

TEST(VisibleText, KeepsNewlinesWhenAskedAndCutsOnlyBetweenWholeEscapes) {
  EXPECT_EQ(visible("a\nb\x1B\n", 1), "a\nb\\e\n");
  char out[5];
  // Four characters and the terminator fill the five bytes exactly.
  EXPECT_EQ(visible_text("ab\x1B", 3, out, sizeof out, 0), 4u);
  EXPECT_STREQ(out, "ab\\e");
  EXPECT_EQ(visible_text("abc\x1B", 4, out, sizeof out, 0), 3u);  // "\e" does not fit whole
  EXPECT_STREQ(out, "abc");
  // The two bytes of the accented letter would need room for four with the terminator, and only
  // three are offered.
  EXPECT_EQ(visible_text("a\u00E9", 3, out, 3, 0), 1u);  // nor half a character
  EXPECT_STREQ(out, "a");
}

// Writes through a stream in memory and returns what arrived.
template <typename Write>
std::string written(Write write) {
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  write(stream);
  // Closing flushes the stream and settles text and length, so it comes before they are read; the
  // buffer is then the caller's to free.
  std::fclose(stream);
  std::string result(text, length);
  std::free(text);
  return result;
}

TEST(VisibleText, MessagesAreOneLineEachWhateverTheyHold) {
  EXPECT_EQ(written([](FILE* out) { message_line(out, "x\ny\x1B"); }), "x\\ny\\e\n");
  EXPECT_EQ(written([](FILE* out) { message_printf(out, "dawndusk: %s: %d\n", "a\nb\u202E", 7); }),
            "dawndusk: a\\nbU+202E: 7\n");
  std::string long_name(5000, 'x');
  std::string shown = written([&](FILE* out) { message_printf(out, "%s\x1B\n", long_name.c_str()); });
  EXPECT_EQ(shown, long_name + "\\e\n");  // a long message goes out whole
}

TEST(VisibleText, AFailedWriteIsReported) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // Without a buffer the device's refusal reaches the write itself, not a later flush.
  std::setvbuf(full, nullptr, _IONBF, 0);
  EXPECT_EQ(message_printf(full, "x\n"), -1);
  EXPECT_EQ(message_line(full, "x"), -1);
  std::fclose(full);
}

#ifdef DAWNDUSK_HAVE_UTF8PROC
// The table of hidden characters against the Unicode data that utf8proc
// carries: every control, format, line and paragraph separator is hidden,
// and nothing else that the data knows (newer characters it does not know
// are allowed).
TEST(VisibleText, HidesExactlyTheControlAndFormatCharacters) {
  for (uint32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;
    utf8proc_category_t category = utf8proc_category((utf8proc_int32_t)code_point);
    bool hidden_kind = category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF ||
                       category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
    bool hidden = visible_hidden_code_point(code_point) != 0;
    if (hidden != hidden_kind && !(hidden && category == UTF8PROC_CATEGORY_CN)) {
      ADD_FAILURE() << "U+" << std::hex << code_point << (hidden ? " is hidden" : " is shown");
      // One mismatch is enough; a wrong range could otherwise report thousands.
      return;
    }
  }
}
#endif

}  // namespace
