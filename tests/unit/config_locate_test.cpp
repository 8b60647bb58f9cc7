// Which configuration file is read: the places in their order, over real
// files in a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "platform/platform.h"
#include "../common/temp_tree.h"

namespace {

// Which of the five candidate files exist in a case.
enum : unsigned {
  HAS_OVERRIDE = 1,
  HAS_XDG = 2,
  HAS_HOME = 4,
  HAS_SYSTEM = 8,
  HAS_BESIDE = 16,
};

class ConfigLocate : public ::testing::Test {
 protected:
  std::string make(const std::string& relative) { return tree.write(relative, "HOTKEYS\n"); }

  TempTree tree{"locate"};
  const std::string& root = tree.root;
};

TEST_F(ConfigLocate, FirstExistingPlaceWins) {
  const struct {
    unsigned files;
    bool xdg_set;  // XDG_CONFIG_HOME given (absolute)
    ConfigSource source;
    const char* expected;  // relative to root; "" for none
  } cases[] = {
      {HAS_OVERRIDE | HAS_XDG | HAS_HOME | HAS_SYSTEM | HAS_BESIDE, true, CONFIG_FROM_ENVIRONMENT, "mine.conf"},
      {HAS_XDG | HAS_HOME | HAS_SYSTEM | HAS_BESIDE, true, CONFIG_FROM_USER, "xdg/dawndusk/dawndusk.cfg"},
      // With XDG_CONFIG_HOME given, ~/.config is not looked at.
      {HAS_HOME | HAS_SYSTEM | HAS_BESIDE, true, CONFIG_FROM_SYSTEM, "etc/dawndusk/dawndusk.cfg"},
      {HAS_HOME | HAS_SYSTEM | HAS_BESIDE, false, CONFIG_FROM_USER, "home/.config/dawndusk/dawndusk.cfg"},
      {HAS_SYSTEM | HAS_BESIDE, false, CONFIG_FROM_SYSTEM, "etc/dawndusk/dawndusk.cfg"},
      {HAS_BESIDE, true, CONFIG_BESIDE_PROGRAM, "bin/dawndusk.cfg"},
      {0, true, CONFIG_NONE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files);
    tree.clear();
    if (c.files & HAS_OVERRIDE) make("mine.conf");
    if (c.files & HAS_XDG) make("xdg/dawndusk/dawndusk.cfg");
    if (c.files & HAS_HOME) make("home/.config/dawndusk/dawndusk.cfg");
    if (c.files & HAS_SYSTEM) make("etc/dawndusk/dawndusk.cfg");
    if (c.files & HAS_BESIDE) make("bin/dawndusk.cfg");
    std::string override_file = root + "/mine.conf", xdg = root + "/xdg", home = root + "/home";
    std::string system = root + "/etc/dawndusk/dawndusk.cfg", program = root + "/bin/dawndusk";
    ConfigPlaces places{(c.files & HAS_OVERRIDE) ? override_file.c_str() : nullptr,
                        c.xdg_set ? xdg.c_str() : nullptr, home.c_str(), system.c_str(), program.c_str()};
    char out[HOST_PATH_MAX];
    EXPECT_EQ(config_choose(places, out, (int)sizeof out), c.source);
    EXPECT_EQ(out, c.expected[0] ? root + "/" + c.expected : std::string());
  }
}

TEST_F(ConfigLocate, OverrideThatNamesNoReadableFileIsRefused) {
  std::string beside = make("bin/dawndusk.cfg");
  std::string program = root + "/bin/dawndusk";
  std::filesystem::create_directories(root + "/a-directory");
  const std::string refused[] = {root + "/missing.cfg", root + "/a-directory"};
  for (const std::string& value : refused) {
    SCOPED_TRACE(value);
    ConfigPlaces places{value.c_str(), nullptr, nullptr, nullptr, program.c_str()};
    char out[HOST_PATH_MAX];
    EXPECT_EQ(config_choose(places, out, (int)sizeof out), CONFIG_REFUSED);
    EXPECT_EQ(std::string(out), value);  // named in the refusal
  }
  // An empty value counts as unset: the next places are tried.
  ConfigPlaces empty{"", nullptr, nullptr, nullptr, program.c_str()};
  char out[HOST_PATH_MAX];
  EXPECT_EQ(config_choose(empty, out, (int)sizeof out), CONFIG_BESIDE_PROGRAM);
  EXPECT_EQ(std::string(out), beside);
}

TEST(ConfigUserFile, XdgWhenAbsoluteElseHome) {
  const struct {
    const char* xdg;
    const char* home;
    bool found;
    const char* expected;
  } cases[] = {
      {"/x", "/h", true, "/x/dawndusk/dawndusk.cfg"},
      {"/x/", "/h", true, "/x/dawndusk/dawndusk.cfg"},
      {"relative", "/h", true, "/h/.config/dawndusk/dawndusk.cfg"},  // relative: ignored
      {"", "/h/", true, "/h/.config/dawndusk/dawndusk.cfg"},
      {nullptr, nullptr, false, ""},
      {nullptr, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ConfigPlaces places{nullptr, c.xdg, c.home, nullptr, nullptr};
    char out[64];
    EXPECT_EQ(config_user_file(places, out, (int)sizeof out), c.found);
    EXPECT_STREQ(out, c.expected);
  }
  // A place that does not fit is no place.
  ConfigPlaces places{"/a-rather-long-directory-name", nullptr, nullptr, nullptr, nullptr};
  char small[24];
  EXPECT_FALSE(config_user_file(places, small, (int)sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
