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
  // One bit for each file, so that a case can combine them with | and the loop can test them with
  // &.
  HAS_OVERRIDE = 1,
  HAS_XDG = 2,
  HAS_HOME = 4,
  HAS_SYSTEM = 8,
  HAS_BESIDE = 16,
};

class ConfigLocate : public ::testing::Test {
 protected:
  // Writes a small valid configuration and returns its path, which a test can compare with the
  // place chosen.
  std::string make(const std::string& relative) { return tree.write(relative, "HOTKEYS\n"); }

  TempTree tree{"locate"};
  // A reference into tree, which is declared first because members are initialised in the order of
  // their declaration.
  const std::string& root = tree.root;
};

TEST_F(ConfigLocate, FirstExistingPlaceWins) {
  const struct {
    unsigned files;
    // Kept apart from HAS_XDG: the variable can be set while no file lies under it, and that alone
    // rules out ~/.config.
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
    // Earlier rows create more files than later ones; without clearing, a leftover from a higher
    // place would win the next case.
    tree.clear();
    if (c.files & HAS_OVERRIDE) make("mine.conf");
    if (c.files & HAS_XDG) make("xdg/dawndusk/dawndusk.cfg");
    if (c.files & HAS_HOME) make("home/.config/dawndusk/dawndusk.cfg");
    if (c.files & HAS_SYSTEM) make("etc/dawndusk/dawndusk.cfg");
    if (c.files & HAS_BESIDE) make("bin/dawndusk.cfg");
    // ConfigPlaces is given bare pointers into these strings, so they must live until
    // config_choose has returned.
    std::string override_file = root + "/mine.conf", xdg = root + "/xdg", home = root + "/home";
    std::string system = root + "/etc/dawndusk/dawndusk.cfg", program = root + "/bin/dawndusk";
    // Only the override and XDG entries may be null. The home, system and program paths are given
    // in every case, so there the existence of the file decides, not whether a path was supplied.
    ConfigPlaces places{(c.files & HAS_OVERRIDE) ? override_file.c_str() : nullptr,
                        c.xdg_set ? xdg.c_str() : nullptr, home.c_str(), system.c_str(), program.c_str()};
    char out[HOST_PATH_MAX];
    EXPECT_EQ(config_choose(places, out, (int)sizeof out), c.source);
    // With no file found, out must be an empty string rather than left as it was.
    EXPECT_EQ(out, c.expected[0] ? root + "/" + c.expected : std::string());
  }
}

TEST_F(ConfigLocate, OverrideThatNamesNoReadableFileIsRefused) {
  // A good file lies beside the program throughout, so a refused override that fell through to the
  // next place would show up as CONFIG_BESIDE_PROGRAM.
  std::string beside = make("bin/dawndusk.cfg");
  std::string program = root + "/bin/dawndusk";
  std::filesystem::create_directories(root + "/a-directory");
  // reason is only a fragment to look for; the refusal must also contain the path itself.
  const struct {
    std::string value;
    ConfigSource source;
    const char* reason;
  } refused[] = {
      {root + "/missing.cfg", CONFIG_REFUSED, "DAWNDUSK_CONFIG=" },
      {root + "/a-directory", CONFIG_UNREADABLE, "cannot be read: it is a directory"},
      {"/dev/zero", CONFIG_UNREADABLE, "cannot be read: it is no plain file"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.value);
    ConfigPlaces places{c.value.c_str(), nullptr, nullptr, nullptr, program.c_str()};
    char out[HOST_PATH_MAX];
    EXPECT_EQ(config_choose(places, out, (int)sizeof out), c.source);
    EXPECT_EQ(std::string(out), c.value);  // named in the refusal
    char reason[CONFIG_REFUSAL_SIZE];
    config_refusal_text(c.source, out, reason, (int)sizeof reason);
    EXPECT_NE(std::string(reason).find(c.value), std::string::npos) << reason;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
  }
  // The null device is an empty configuration: every default holds.
  ConfigPlaces null_device{"/dev/null", nullptr, nullptr, nullptr, program.c_str()};
  char chosen[HOST_PATH_MAX];
  // The one device accepted here: /dev/zero is refused above, while /dev/null reads as an empty
  // file.
  EXPECT_EQ(config_choose(null_device, chosen, (int)sizeof chosen), CONFIG_FROM_ENVIRONMENT);
  EXPECT_STREQ(chosen, "/dev/null");
  // An empty value counts as unset: the next places are tried.
  ConfigPlaces empty{"", nullptr, nullptr, nullptr, program.c_str()};
  char out[HOST_PATH_MAX];
  EXPECT_EQ(config_choose(empty, out, (int)sizeof out), CONFIG_BESIDE_PROGRAM);
  EXPECT_EQ(std::string(out), beside);
}

// The first file that exists is the one used: one that cannot be read is
// named, never passed over for the next place. A link to nothing is no
// file, as for test -e.
TEST_F(ConfigLocate, AFileThatExistsButCannotBeReadIsNamedAtEveryStep) {
  // In order of precedence: the index decides which later files are made and which source is
  // expected.
  const char* steps[] = {"xdg/dawndusk/dawndusk.cfg", "etc/dawndusk/dawndusk.cfg", "bin/dawndusk.cfg"};
  const char* kinds[] = {"directory", "fifo", "zero", "denied", "dangling", "null"};
  for (int step = 0; step < 3; ++step)
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(steps[step]) + " " + kind);
      // Mode 0 does not stop root from reading, so this case could not fail as it must.
      if (std::string(kind) == "denied" && geteuid() == 0) continue;  // root reads it all the same
      std::filesystem::remove_all(root);
      std::filesystem::create_directories(root);
      // Every later place holds a good file, so passing over the bad one would give a different
      // source and path. The last step has no later place.
      for (int later = step + 1; later < 3; ++later) make(steps[later]);
      std::string path = root + "/" + steps[step];
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::string k = kind;
      if (k == "directory") std::filesystem::create_directories(path);
      if (k == "fifo") {
        // Opening a FIFO for reading normally waits for a writer, and there is none here: a choice
        // that simply opened the file would hang the test.
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      }
      // A read to the end of this device would never finish, so the kind of file has to be found
      // out first.
      if (k == "zero") std::filesystem::create_symlink("/dev/zero", path);
      if (k == "null") std::filesystem::create_symlink("/dev/null", path);
      // The link itself exists but its target does not, which must count as no file.
      if (k == "dangling") std::filesystem::create_symlink(root + "/nothing", path);
      if (k == "denied") {
        make(steps[step]);
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
      }
      std::string xdg = root + "/xdg", system = root + "/etc/dawndusk/dawndusk.cfg", program = root + "/bin/dawndusk";
      ConfigPlaces places{nullptr, xdg.c_str(), nullptr, system.c_str(), program.c_str()};
      char out[HOST_PATH_MAX];
      ConfigSource source = config_choose(places, out, (int)sizeof out);
      if (k == "dangling") {
        EXPECT_NE(source, CONFIG_UNREADABLE);
        // At the last step no other place is left, so the check only asks that the dangling path
        // is not the one returned.
        EXPECT_NE(std::string(out), path);  // the next place that exists
      } else if (k == "null") {
        // Relies on the sources for user, system and beside the program being consecutive
        // enumerators in the order of steps; step 1 must give CONFIG_FROM_SYSTEM.
        EXPECT_EQ(source, (ConfigSource)(CONFIG_FROM_USER + step));
        EXPECT_EQ(std::string(out), path);
      } else {
        EXPECT_EQ(source, CONFIG_UNREADABLE);
        EXPECT_EQ(std::string(out), path);
      }
    }
}

// None of these paths need exist: config_user_file only builds the name, and a slash at the end of
// the directory is not doubled.
TEST(ConfigUserFile, XdgWhenAbsoluteElseHome) {
  const struct {
    const char* xdg;
    const char* home;
    // False when neither variable gives a usable directory; an empty home counts as none, and out
    // is then empty.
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
  // The full path would take 29 characters of directory, 22 of "/dawndusk/dawndusk.cfg" and a NUL,
  // 52 bytes in all. It must be dropped whole, since a cut path could name some other file.
  char small[24];
  EXPECT_FALSE(config_user_file(places, small, (int)sizeof small));
  EXPECT_STREQ(small, "");
}

}  // namespace
