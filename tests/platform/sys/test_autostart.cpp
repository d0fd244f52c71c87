/*
 * Checks that the autostart entry written for a program is the one the query accepts, and that
 * entries which would not start that program with -d are not counted. Each test has its own
 * temporary XDG_CONFIG_HOME, and the entry file under it is the state the calls share. Some tests
 * write through SetAutorun and read back with IsAutorunSet; others put text in the file by hand to
 * try forms the writer does not produce. Quoting is also checked without the file, by feeding
 * DesktopExecValue's result to ParseDesktopExec.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/autostart.h"
#include "platform/sys/xdg_paths.h"
#include "sys_test_util.h"

namespace fs = std::filesystem;

namespace {

// dir has to stay the first member, because the initialisers of config and entry both call
// dir.path().
class AutostartTest : public ::testing::Test {
 protected:
  systest::TempDir dir;
  systest::EnvGuard config{"XDG_CONFIG_HOME", dir.path().string()};
  fs::path entry = dir.path() / "autostart" / "driftpane.desktop";
};

// exec goes in as it stands, so callers supply their own quoting. extra follows Exec within the
// same group and needs its own newline.
std::string EntryWithExec(const std::string& exec, const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=Driftpane\nExec=" + exec + "\n" + extra;
}

}  // namespace

TEST_F(AutostartTest, EnableQueryDisable) {
  const fs::path program = "/usr/local/bin/driftpane";
  EXPECT_EQ(sys::AutostartEntryPath(), entry);
  EXPECT_FALSE(sys::IsAutorunSet(program));
  std::string error;
  ASSERT_TRUE(sys::SetAutorun(program, &error)) << error;
  // The whole text is compared, so a changed, added or reordered key fails here. The path is
  // quoted even though nothing in it needs quoting, while -d stays bare.
  EXPECT_EQ(systest::ReadAll(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Driftpane\n"
            "Comment=Animated desktop wallpaper\n"
            "Exec=\"/usr/local/bin/driftpane\" -d\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(sys::IsAutorunSet(program));
  // The same file name in another directory does not match: the full path counts.
  EXPECT_FALSE(sys::IsAutorunSet("/usr/bin/driftpane"));
  ASSERT_TRUE(sys::ClearAutorun(&error)) << error;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(sys::IsAutorunSet(program));
  EXPECT_TRUE(sys::ClearAutorun());  // nothing left to remove
}

TEST_F(AutostartTest, AwkwardPathsAreQuotedAndReadBack) {
  const std::string paths[] = {
      "/opt/my apps/driftpane", "/a\"b/c$d`e\\f", "/100%/driftpane", "/tab\there/x", "/new\nline/x",
      "/semi;colon/(x)*?#~|&<>'",
  };
  for (const std::string& p : paths) {
    std::string error;
    ASSERT_TRUE(sys::SetAutorun(p, &error)) << p << error;
    EXPECT_TRUE(sys::IsAutorunSet(p)) << p << "\n" << systest::ReadAll(entry);
    const auto args = sys::ParseDesktopExec(sys::DesktopExecValue({p, "-d"}));
    ASSERT_TRUE(args) << p;
    EXPECT_EQ(*args, (std::vector<std::string>{p, "-d"}));
  }
  // Inside quotes \, ", ` and $ take a backslash, which the string escapes of
  // the file double again; % is doubled.
  EXPECT_EQ(sys::DesktopExecValue({"/a b/c\"d$e\\f%g", "-d"}), "\"/a b/c\\\\\"d\\\\$e\\\\\\\\f%%g\" -d");
  // An empty argument needs its pair of quotes, or it would vanish when the line is split again.
  EXPECT_EQ(sys::DesktopExecValue({"/x", "two words", ""}), "\"/x\" \"two words\" \"\"");
}

TEST_F(AutostartTest, EntriesThatDoNotRunThisProgramWithDelayDoNotCount) {
  const fs::path program = "/usr/bin/driftpane";
  const std::string cases[] = {
      EntryWithExec("\"/usr/bin/driftpane\""),                 // no -d
      EntryWithExec("\"/usr/bin/driftpane\" -d -x"),
      EntryWithExec("\"/usr/bin/driftpane\" -D"),
      EntryWithExec("\"/usr/bin/driftpane -d\""),              // one argument
      EntryWithExec("\"/usr/bin/driftpane\" -d", "Hidden=true\n"),
      EntryWithExec("\"/usr/bin/driftpane\" -d", "X-GNOME-Autostart-enabled=false\n"),
      EntryWithExec("\"/usr/bin/driftpane -d"),                // unterminated quote
      EntryWithExec("\"/usr/bin/driftpane\" %f -d"),           // field code
      "[Other]\nExec=\"/usr/bin/driftpane\" -d\n",             // wrong group
      "",
  };
  // Nothing in this test calls SetAutorun, so the directory for the entry has to be made here.
  fs::create_directories(entry.parent_path());
  for (const std::string& text : cases) {
    systest::WriteAll(entry, text);
    EXPECT_FALSE(sys::IsAutorunSet(program)) << text;
  }
  // Unquoted and hand-written entries that do run it count.
  systest::WriteAll(entry, EntryWithExec("/usr/bin/driftpane -d"));
  EXPECT_TRUE(sys::IsAutorunSet(program));
  // Tolerated here are a leading comment, CRLF line ends, blanks around the equals sign, doubled
  // and trailing blanks, and an explicit Hidden=false.
  systest::WriteAll(entry, "# comment\n[Desktop Entry]\r\nExec = \"/usr/bin/driftpane\"  -d \r\nHidden=false\n");
  EXPECT_TRUE(sys::IsAutorunSet(program));
}

TEST_F(AutostartTest, PathsADesktopEntryCannotHoldAreRefused) {
  // The explicit length 6 keeps the NUL and the x after it; without it the string would end as
  // "/nul", an ordinary absolute path. The byte 0xff cannot occur in UTF-8.
  for (const std::string& p : {std::string("relative/driftpane"), std::string("/bad\xff/utf8"),
                               std::string("/with=equals/driftpane"), std::string("/nul\0x", 6)}) {
    std::string error;
    EXPECT_FALSE(sys::SetAutorun(p, &error)) << p;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AutostartTest, TheRunningProgramsPathIsAbsolute) {
  const fs::path self = sys::ProgramPath();
  ASSERT_TRUE(self.is_absolute()) << self;
  ASSERT_TRUE(sys::SetAutorun(self));
  EXPECT_TRUE(sys::IsAutorunSet(self));
}
