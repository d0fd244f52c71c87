// The private audio folder: names from documents become plain file names
// inside it, every file is new, links are not followed, and only what it
// made is removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sys/audio_temp_dir.h"
#include "sys_test_util.h"

using systest::EnvGuard;
using systest::ReadAll;
using systest::TempDir;

namespace {

// Only a view: the string made from a literal lives until the end of the full expression, which
// covers the call it is passed to, so the span must not be kept longer.
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// lstat reports on a link itself and not on its target. The mask drops the file type and keeps the
// permission bits with setuid, setgid and sticky.
unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// `tmp` comes first because the variable is set from its path. Destruction runs the other way, so
// the override ends before the directory goes.
struct AudioFolder : ::testing::Test {
  TempDir tmp;
  EnvGuard tmpdir{"TMPDIR", tmp.path().string()};
};

TEST_F(AudioFolder, NamesFromDocumentsBecomeFilesDirectlyInThePrivateFolder) {
  const std::string longName(300, 'n');
  // A base name is what follows the last slash of either kind, without leading dots, or "audio" if
  // nothing is left. It holds at most 96 characters and keeps its extension: 92 + 4 for the long
  // one. Each unsuitable character becomes one underscore, and a two-byte UTF-8 letter counts as
  // one character.
  struct Case {
    std::string name, base;
  } cases[] = {
      {"../../x", "x"},
      {"a/b", "b"},
      {"C:\\music\\x.mp3", "x.mp3"},
      {"", "audio"},
      {".hidden", "hidden"},
      {"..", "audio"},
      {longName + ".mp3", std::string(92, 'n') + ".mp3"},
      {longName, std::string(96, 'n')},
      {"a b;$(rm -rf ~).mp3", "a_b___rm_-rf___.mp3"},
      {"M\xC3\xBCsik.mp3", "M_sik.mp3"},
  };
  sys::AudioTempFolder folder;
  // The folder is made with the first file, not with the object.
  EXPECT_FALSE(folder.Folder());
  int n = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(sys::AudioFileBaseName(c.name), c.base) << c.name;
    std::string why;
    const std::string bytes = "bytes of " + c.name;
    std::optional<std::filesystem::path> p = folder.CreateFile(c.name, Span(bytes), &why);
    ASSERT_TRUE(p) << why;
    ASSERT_TRUE(folder.Folder());
    EXPECT_EQ(p->parent_path(), *folder.Folder()) << c.name;
    // The number in front counts the files of this folder from 1, which keeps equal base names
    // apart.
    EXPECT_EQ(p->filename().string(), std::to_string(++n) + "-" + c.base);
    EXPECT_LE(p->filename().string().size(), 96u + 4u);
    EXPECT_EQ(Mode(*p), 0600u);
    EXPECT_EQ(ReadAll(*p), bytes);
  }
  EXPECT_EQ(folder.Folder()->parent_path(), tmp.path());
  EXPECT_TRUE(folder.Folder()->filename().string().starts_with("driftpane-audio-"));
  EXPECT_EQ(Mode(*folder.Folder()), 0700u);
}

TEST_F(AudioFolder, EqualNamesGetFilesOfTheirOwnAndAPlantedLinkIsNotFollowed) {
  sys::AudioTempFolder folder;
  auto a = folder.CreateFile("song.mp3", Span("first"));
  auto b = folder.CreateFile("sounds\\song.mp3", Span("second"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(ReadAll(*a), "first");
  EXPECT_EQ(ReadAll(*b), "second");

  // Someone puts a link where the next file would go.
  const std::filesystem::path victim = tmp.path() / "victim";
  systest::WriteAll(victim, "keep");
  // Two files exist, so 3 is the number the next one would get. If the naming scheme changes, this
  // path has to change with it or the link is no longer in the way.
  const std::filesystem::path trap = *folder.Folder() / "3-song.mp3";
  ASSERT_EQ(symlink(victim.c_str(), trap.c_str()), 0);
  auto c = folder.CreateFile("song.mp3", Span("third"));
  ASSERT_TRUE(c);
  // A name already taken makes it move on to another one; it neither fails nor writes through the
  // link.
  EXPECT_NE(*c, trap);
  EXPECT_EQ(ReadAll(*c), "third");
  EXPECT_EQ(ReadAll(victim), "keep");
}

TEST_F(AudioFolder, RemovesOnlyWhatItMadeAndGoesWithItsFiles) {
  std::filesystem::path dir;
  {
    sys::AudioTempFolder folder;
    auto a = folder.CreateFile("a.mp3", Span("a"));
    auto b = folder.CreateFile("b.mp3", Span("b"));
    ASSERT_TRUE(a && b);
    dir = *folder.Folder();
    const std::filesystem::path foreign = dir / "foreign.mp3";
    systest::WriteAll(foreign, "x");
    // Being in the folder is not enough: Remove accepts only paths this object handed out and has
    // not yet removed.
    EXPECT_FALSE(folder.Remove(foreign));
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_FALSE(folder.Remove(tmp.path() / "a.mp3"));
    EXPECT_TRUE(folder.Remove(*a));
    EXPECT_FALSE(std::filesystem::exists(*a));
    EXPECT_FALSE(folder.Remove(*a));
    EXPECT_TRUE(std::filesystem::exists(*b));
  }
  // The whole folder goes with the object, including b.mp3 and the foreign file that Remove
  // refused.
  EXPECT_FALSE(std::filesystem::exists(dir));

  // The process-wide one: released, a new folder next time.
  auto first = sys::AudioTempDir().CreateFile("x", Span("1"));
  ASSERT_TRUE(first);
  sys::ReleaseAudioTempDir();
  EXPECT_FALSE(std::filesystem::exists(first->parent_path()));
  // The object in use after the release has no record of the earlier files, so their paths are
  // refused.
  EXPECT_FALSE(sys::AudioTempDir().Remove(*first));
  auto second = sys::AudioTempDir().CreateFile("x", Span("2"));
  ASSERT_TRUE(second);
  EXPECT_NE(second->parent_path(), first->parent_path());
  // Released here because this folder is shared by the process and would otherwise outlive the
  // test and its temporary directory.
  sys::ReleaseAudioTempDir();
}

TEST_F(AudioFolder, AFolderThatCannotBeMadeIsAReason) {
  const std::filesystem::path file = tmp.path() / "not-a-dir";
  systest::WriteAll(file, "");
  // Overrides the fixture's value with a regular file, under which no directory can be made.
  EnvGuard bad("TMPDIR", file.string());
  sys::AudioTempFolder folder;
  std::string why;
  EXPECT_FALSE(folder.CreateFile("a.mp3", Span("a"), &why));
  EXPECT_NE(why.find(file.string()), std::string::npos) << why;
  EXPECT_FALSE(folder.Folder());
  // Relative: the system's /tmp.
  EnvGuard relative("TMPDIR", "relative/dir");
  // The same object succeeds after its failure, so TMPDIR is read again at each attempt until a
  // folder exists.
  auto p = folder.CreateFile("a.mp3", Span("a"), &why);
  ASSERT_TRUE(p) << why;
  EXPECT_EQ(p->parent_path().parent_path(), std::filesystem::path("/tmp"));
}

}  // namespace
