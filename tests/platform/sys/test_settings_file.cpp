/*
 * Drives the settings store through real files: registry-style text in which a key line is
 * followed by name=value lines. Tests put a file in a temporary directory, read or change it
 * through a SettingsFile, then compare the bytes on disk or read again through a second object,
 * which shows what was saved and not just held in memory. Three outcomes are told apart: a missing
 * or malformed value gives the caller's fallback, a change that cannot be saved stays in memory,
 * and a damaged file is left untouched. A rewrite has to keep foreign lines, line ends and links
 * as they were.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/sys/settings_file.h"
#include "sys_test_util.h"

namespace fs = std::filesystem;
using sys::SettingsFile;
using sys::kSettingsKey;
namespace setting = sys::setting;
using systest::ReadAll;
using systest::WriteAll;

namespace {

// The members are built in this order and the later ones use dir, so dir has to stay first.
// XDG_CONFIG_HOME points into it, which keeps DefaultPath() away from the settings of the user who
// runs the tests.
class SettingsFileTest : public ::testing::Test {
 protected:
  systest::TempDir dir;
  systest::EnvGuard config{"XDG_CONFIG_HOME", dir.path().string()};
  fs::path file = dir.path() / "driftpane" / "settings.reg";

  // The directory is made here and not by the fixture, because some tests need it absent or put a
  // plain file in its place.
  void Put(const std::string& text) {
    fs::create_directories(file.parent_path());
    WriteAll(file, text);
  }
};

// As the registry editor exports it: CRLF, other keys, other value types,
// a continued hex list and a comment.
const char kExported[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zentrova]\r\n"
    "\"Other\"=\"kept\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\r\n"
    "; written by hand\r\n"
    "\"SleepTime\"=dword:00000002\r\n"
    "\"\\\"Icon smoothing\\\"\"=dword:00000001\r\n"
    "\"PicPos\"=hex(4):01,00,00,00\r\n"
    "\"Mute\"=\"0\"\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n"
    "\"Show dialog\"=dword:00000000\r\n"
    "\r\n";

}  // namespace

TEST_F(SettingsFileTest, DefaultPathFollowsXdgConfigHome) {
  EXPECT_EQ(SettingsFile::DefaultPath(), file);
  // A relative XDG_CONFIG_HOME is passed over, and the path is built from HOME and .config
  // instead.
  systest::EnvGuard relative("XDG_CONFIG_HOME", std::string("relative/dir"));
  systest::EnvGuard home("HOME", dir.path().string());
  EXPECT_EQ(SettingsFile::DefaultPath(), dir.path() / ".config" / "driftpane" / "settings.reg");
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt) {
  SettingsFile s(SettingsFile::DefaultPath());
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 1u);
  // Without a fallback the result is empty when the value is missing, so a caller can tell that
  // from a stored 0.
  EXPECT_FALSE(s.ReadDword(kSettingsKey, setting::Mute));
  EXPECT_FALSE(s.IsDamaged());
  EXPECT_FALSE(fs::exists(file));

  // This write makes the file and its missing directory. The next one finds the key in place and
  // adds its line below the first.
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 2));
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::IconSmoothing, 1));
  EXPECT_EQ(ReadAll(file),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n"
            "\"SleepTime\"=dword:00000002\n"
            "\"\\\"Icon smoothing\\\"\"=dword:00000001\n"
            "\n");
  // The owner may read and write, group and others may do nothing; the nine permission bits are
  // compared exactly.
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, CreatingTheKeyWritesItOnceAndKeepsWhatIsThere) {
  SettingsFile s(file);
  ASSERT_TRUE(s.CreateKey(kSettingsKey));
  EXPECT_EQ(ReadAll(file), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\n");
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::Mute, 0));
  const std::string written = ReadAll(file);
  EXPECT_NE(written.find("\"Mute\"=dword:00000000\n"), std::string::npos) << written;
  // Present already: nothing is rewritten, whatever the key's spelling.
  ASSERT_TRUE(s.CreateKey("hkey_current_user\\software\\zentrova\\loomcraft"));
  EXPECT_EQ(ReadAll(file), written);
  // An exported file with other keys gets the key at its end.
  Put(kExported);
  // The appended key line and the blank line after it end in CRLF like the rest of this file,
  // whereas a new file gets plain LF.
  SettingsFile other(file);
  ASSERT_TRUE(other.CreateKey("HKEY_CURRENT_USER\\Software\\Other"));
  EXPECT_EQ(ReadAll(file), std::string(kExported) + "[HKEY_CURRENT_USER\\Software\\Other]\r\n\r\n");
}

TEST_F(SettingsFileTest, AKeyThatCannotBeCreatedIsSaidOnceAndDefaultsStay) {
  WriteAll(dir.path() / "driftpane", "not a directory");
  SettingsFile s(file);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.CreateKey(kSettingsKey));
  EXPECT_FALSE(s.CreateKey(kSettingsKey));
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 1u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("driftpane: settings file"), std::string::npos) << err;
  // The first and the last match are the same place, so the two failed calls gave one message
  // between them; the check above rules out that both searches found nothing.
  EXPECT_EQ(err.find("driftpane:"), err.rfind("driftpane:")) << err;

  // A damaged file is left as it is, and said once.
  fs::remove(dir.path() / "driftpane");
  Put("garbage\n");
  SettingsFile damaged(file);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(damaged.CreateKey(kSettingsKey));
  EXPECT_EQ(damaged.ReadDword(kSettingsKey, setting::PicPos, 2), 2u);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("using defaults"), std::string::npos) << err;
  EXPECT_EQ(err.find("driftpane:"), err.rfind("driftpane:")) << err;
  EXPECT_EQ(ReadAll(file), "garbage\n");
}

TEST_F(SettingsFileTest, AllSixValuesRoundTripThroughAFreshReader) {
  // 0 and 0xFFFFFFFF are the ends of the range; neither may be mistaken for a missing value.
  const std::pair<std::string_view, uint32_t> values[] = {
      {setting::SleepTime, 3},   {setting::Mute, 0},          {setting::IconSmoothing, 1},
      {setting::PicPos, 0},      {setting::SoundVolume, 40},  {setting::ShowDialog, 0xFFFFFFFFu},
  };
  {
    // The writer is gone before the reader opens the file, so the values can only come from disk.
    SettingsFile w(file);
    for (auto [name, v] : values) ASSERT_TRUE(w.WriteDword(kSettingsKey, name, v)) << name;
  }
  SettingsFile r(file);
  // 12345 is none of the stored values, so a lost one cannot pass for a match.
  for (auto [name, v] : values) EXPECT_EQ(r.ReadDword(kSettingsKey, name, 12345), v) << name;
  // The quoted name is its own value: "Icon smoothing" without quotes is not it.
  EXPECT_FALSE(r.ReadDword(kSettingsKey, "Icon smoothing"));
}

TEST_F(SettingsFileTest, ReadsAnExportedFileAndRewritesOnlyTheChangedLine) {
  Put(kExported);
  SettingsFile s(file);
  EXPECT_FALSE(s.IsDamaged());
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 2u);
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::IconSmoothing, 0), 1u);
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::PicPos, 2), 1u);       // hex(4) is a DWORD too
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::Mute, 1), 1u);         // a string is not
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::ShowDialog, 1), 0u);
  // Plain hex is binary data and not a DWORD, so the fallback comes back although the value
  // exists.
  EXPECT_EQ(s.ReadDword(kSettingsKey, "Blob", 9), 9u);
  EXPECT_EQ(s.ReadDword("HKEY_CURRENT_USER\\Software\\Zentrova", "Other", 9), 9u);

  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 0));
  // The expected text is the input with fourteen characters replaced, so the comparison also
  // covers the CRLFs, the comment, the string values and the continued Blob lines.
  std::string expected = kExported;
  expected.replace(expected.find("dword:00000002"), 14, "dword:00000000");
  EXPECT_EQ(ReadAll(file), expected);

  // A new value goes to the end of its key, before the blank line.
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SoundVolume, 100));
  // The last pair of CRLFs is the end of the key's last value and the blank line; the new line
  // goes between them. 100 is 64 in hexadecimal.
  expected.replace(expected.rfind("\r\n\r\n"), 4, "\r\n\"SoundVolume\"=dword:00000064\r\n\r\n");
  EXPECT_EQ(ReadAll(file), expected);
}

// Continued values join their lines without the backslashes and the blanks
// around them; a file of continuation lines up to the cap reads whole (the
// reader once copied the value for every line: minutes for this file under
// the sanitizers), and its lines come back unchanged when another is written.
TEST_F(SettingsFileTest, ContinuedValuesUpToTheCapAreReadAndKept) {
  const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n";
  // Joined, the three lines read hex(4):02,00,00,00, low byte first, which is 2. Blanks stand on
  // both sides of the first backslash, and a tab opens the last line.
  Put(head + "\"PicPos\"=  hex(4):02, \\  \n   00,\\\n\t00,00\n");
  SettingsFile joined(file);
  EXPECT_EQ(joined.ReadDword(kSettingsKey, setting::PicPos, 9), 2u);

  std::string text = head + "\"Blob\"=hex:00,\\\n";
  const std::string line = "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,\\\n";
  // The tail is counted in the loop's limit, so the file ends at the cap or less than one line
  // short of it. SleepTime stands last and is found only by a reader that gets past the whole of
  // Blob.
  const std::string tail = "  ff\n\"SleepTime\"=dword:00000003\n";
  while (text.size() + line.size() + tail.size() <= SettingsFile::kMaxFileBytes) text += line;
  text += tail;
  Put(text);
  SettingsFile s(file);
  EXPECT_FALSE(s.IsDamaged());
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 3u);
  EXPECT_EQ(s.ReadDword(kSettingsKey, "Blob", 9), 9u);
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 0));
  // The text ends in 03 and a newline; those three characters give way to 00 and a newline, and
  // nothing else may differ.
  EXPECT_EQ(ReadAll(file), text.substr(0, text.size() - 3) + "00\n");

  // A file whose last line continues: a value added after it stays a value.
  Put(head + "\"Blob\"=hex:01,\\\n");
  SettingsFile dangling(file);
  // Blob's line still asks for a continuation. A new line simply put below it would be read as
  // more of Blob, and PicPos would be lost.
  ASSERT_TRUE(dangling.WriteDword(kSettingsKey, setting::PicPos, 2));
  EXPECT_EQ(SettingsFile(file).ReadDword(kSettingsKey, setting::PicPos, 9), 2u) << ReadAll(file);
}

TEST_F(SettingsFileTest, KeysAndNamesCompareWithoutCase) {
  // Besides the changed case, the key has a trailing backslash and the type is in capitals; both
  // must still match.
  Put("REGEDIT4\n\n[hkey_current_user\\SOFTWARE\\zentrova\\LOOMCRAFT\\]\n\"sleeptime\"=DWORD:0000000A\n");
  SettingsFile s(file);
  EXPECT_EQ(s.ReadDword(kSettingsKey, "SleepTime", 1), 10u);
  EXPECT_EQ(s.ReadDword("HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft", "SLEEPTIME", 1), 10u);
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 2));
  // The key line stays as the file spells it, while the value's line is written anew with the
  // caller's spelling of the name.
  EXPECT_EQ(ReadAll(file), "REGEDIT4\n\n[hkey_current_user\\SOFTWARE\\zentrova\\LOOMCRAFT\\]\n\"SleepTime\"=dword:00000002\n");
}

TEST_F(SettingsFileTest, MalformedValuesReadAsMissing) {
  // Among them are no digits, nine digits, a sign, three or five bytes where hex(4) needs four, a
  // byte of 100, which is over ff, and names with a quote missing.
  const char* lines[] = {
      "\"SleepTime\"=dword:",          "\"SleepTime\"=dword:123456789", "\"SleepTime\"=dword:12g4",
      "\"SleepTime\"=dword:-1",        "\"SleepTime\"=hex(4):01,02,03", "\"SleepTime\"=hex(4):01,02,03,04,05",
      "\"SleepTime\"=hex(4):100,0,0,0", "\"SleepTime\"=-",              "\"SleepTime\"=hex:01,00,00,00",
      "\"SleepTime\"",                  "\"SleepTime=dword:00000001",    "SleepTime=dword:00000001",
  };
  for (const char* line : lines) {
    Put(std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n") + line + "\n");
    SettingsFile s(file);
    // A bad line does not make the file damaged. Its value is treated as absent, so the fallback
    // 77 comes back.
    EXPECT_FALSE(s.IsDamaged()) << line;
    EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 77), 77u) << line;
  }
}

TEST_F(SettingsFileTest, LastDuplicateWinsAndAWriteLeavesOneEntry) {
  // The key appears twice, with PicPos 1 and then 0. Reading takes the later one. The write drops
  // the first entry and changes the second in place, so an older value cannot resurface; both key
  // lines stay.
  Put("REGEDIT4\n\n"
      "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"PicPos\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"PicPos\"=dword:00000000\n");
  SettingsFile s(file);
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::PicPos, 2), 0u);
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::PicPos, 2));
  EXPECT_EQ(ReadAll(file),
            "REGEDIT4\n\n"
            "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"PicPos\"=dword:00000002\n");
}

// Found by fuzzing: a key line with two carriage returns lost one when the
// file was written back, and became a key only then, taking the new value.
TEST_F(SettingsFileTest, AKeyLineEndingInSeveralCarriageReturnsIsAKeyBeforeAndAfterAWrite) {
  // [Other] counts as a key despite its extra carriage return, so Mute belongs to it and must be
  // absent under the settings key, both now and once the file has been rewritten.
  Put("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n"
      "[Other]\r\r\n\"Mute\"=dword:00000000\n");
  SettingsFile s(file);
  EXPECT_FALSE(s.ReadDword(kSettingsKey, setting::Mute).has_value());
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::PicPos, 2));
  SettingsFile again(file);
  EXPECT_EQ(again.ReadDword(kSettingsKey, setting::PicPos), 2u);
  EXPECT_FALSE(again.ReadDword(kSettingsKey, setting::Mute).has_value());
}

// Found by fuzzing: a last value whose text ends in a backslash as well as
// its line ("\\") read on past the blank line written after it, taking the
// key and the value written there. Whatever the file ended with, a value
// written reads back, and the other values read as before.
TEST_F(SettingsFileTest, AValueWrittenAfterALastLineEndingInBackslashesReadsBack) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n";
  // As stored, these end in one backslash, two backslashes, two and a newline, a continuation line
  // holding only backslashes, and an unknown type with two backslashes before its CRLF.
  const std::string ends[] = {"\"Blob\"=hex:00,01,\\", "\"Blob\"=hex:00,01,\\\\", "\"Blob\"=hex:00,01,\\\\\n",
                              "\"Blob\"=hex:00,\\\n \\\\\n", "\"Blob\"=dworENT_USER\\\\\r\n"};
  for (const std::string& end : ends) {
    // SleepTime comes to stand under no key, under another key or under the settings key. In the
    // first two cases the write has to add the settings key as well, and an open last line could
    // swallow that key line.
    for (const std::string& before : {std::string(), std::string("[HKEY_CURRENT_USER\\Software\\Other]\n"), key}) {
      const std::string text = "REGEDIT4\n\"Mute\"=dword:00000000\n" + before + "\"SleepTime\"=dword:00000003\n" + end;
      Put(text);
      SettingsFile s(file);
      ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::PicPos, 2)) << text;
      SettingsFile again(file);
      EXPECT_EQ(again.ReadDword(kSettingsKey, setting::PicPos), 2u) << text << "\nbecame\n" << ReadAll(file);
      // SleepTime belongs to the settings key only where that key stands before it. A key line
      // lost or misplaced by the write would make it vanish or appear.
      EXPECT_EQ(again.ReadDword(kSettingsKey, setting::SleepTime).has_value(), before == key) << ReadAll(file);
    }
  }
}

TEST_F(SettingsFileTest, DeleteRemovesTheValue) {
  Put(kExported);
  SettingsFile s(file);
  ASSERT_TRUE(s.DeleteValue(kSettingsKey, setting::IconSmoothing));
  EXPECT_FALSE(s.ReadDword(kSettingsKey, setting::IconSmoothing));
  std::string expected = kExported;
  const std::string line = "\"\\\"Icon smoothing\\\"\"=dword:00000001\r\n";
  // The whole line goes, its CRLF included, and the rest stays byte for byte.
  expected.erase(expected.find(line), line.size());
  EXPECT_EQ(ReadAll(file), expected);
  EXPECT_FALSE(SettingsFile(file).ReadDword(kSettingsKey, setting::IconSmoothing));
  // Deleting a value that is not there succeeds and leaves the file as it is.
  EXPECT_TRUE(s.DeleteValue(kSettingsKey, "Absent"));
  EXPECT_EQ(ReadAll(file), expected);
}

TEST_F(SettingsFileTest, ChangesMadeMeanwhileByOthersAreKept) {
  Put("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"SleepTime\"=dword:00000001\n");
  SettingsFile s(file);
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 0), 1u);
  Put("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"SleepTime\"=dword:00000001\n"
      "\"Added\"=dword:00000005\n");
  // The write has to start from what is on disk now; going by what s read earlier would drop
  // Added.
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::Mute, 0));
  SettingsFile again(file);
  EXPECT_EQ(again.ReadDword(kSettingsKey, "Added", 0), 5u);
  EXPECT_EQ(again.ReadDword(kSettingsKey, setting::Mute, 1), 0u);
}

TEST_F(SettingsFileTest, DamagedFilesGiveDefaultsAndAreNeverOverwritten) {
  // Among them are a NUL byte, kept in the string by the explicit length of 11, a file without its
  // header line, and one that is nine bytes over the size cap.
  const std::string cases[] = {
      std::string("REGEDIT4\n\0\n", 11),
      "garbage\n[HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft]\n\"SleepTime\"=dword:00000000\n",
      "",
      "\n\n  \n",
      std::string("REGEDIT4\n") + std::string(SettingsFile::kMaxFileBytes, ';'),
  };
  for (const std::string& text : cases) {
    Put(text);
    SettingsFile s(file);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.IsDamaged());
    // The second case does hold a SleepTime of 0, yet the fallback 1 is returned: no value is
    // salvaged from a damaged file.
    EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 1u);
    // False means not saved, but the value is held in memory and read back below.
    EXPECT_FALSE(s.WriteDword(kSettingsKey, setting::SleepTime, 2));
    EXPECT_FALSE(s.WriteDword(kSettingsKey, setting::PicPos, 0));
    const std::string err = testing::internal::GetCapturedStderr();
    // Kept for the session, said once, file untouched.
    EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SleepTime, 1), 2u);
    EXPECT_EQ(s.ReadDword(kSettingsKey, setting::PicPos, 2), 0u);
    size_t count = 0;
    for (size_t p = err.find("kept for this session"); p != std::string::npos;
         p = err.find("kept for this session", p + 1))
      ++count;
    EXPECT_EQ(count, 1u) << err;
    EXPECT_EQ(ReadAll(file), text);
    // One entry in the directory means that no temporary or backup file was left beside the
    // damaged one.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  }
}

TEST_F(SettingsFileTest, UnwritableFileKeepsTheSessionValueAndSavesItLater) {
  // A plain file where the directory should be: even root cannot write there.
  WriteAll(dir.path() / "driftpane", "not a directory");
  SettingsFile s(file);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.WriteDword(kSettingsKey, setting::SoundVolume, 40));
  EXPECT_FALSE(s.WriteDword(kSettingsKey, setting::Mute, 0));
  // A delete that cannot be saved fails as well, and adds no second message.
  EXPECT_FALSE(s.DeleteValue(kSettingsKey, setting::PicPos));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("kept for this session only"), std::string::npos) << err;
  EXPECT_EQ(err.find("kept for this session"), err.rfind("kept for this session")) << err;
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::SoundVolume, 100), 40u);
  EXPECT_EQ(s.ReadDword(kSettingsKey, setting::Mute, 1), 0u);

  fs::remove(dir.path() / "driftpane");
  // With the path free again, one successful write takes the two held values to disk along with
  // its own.
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 0));
  SettingsFile again(file);
  EXPECT_EQ(again.ReadDword(kSettingsKey, setting::SoundVolume, 100), 40u);
  EXPECT_EQ(again.ReadDword(kSettingsKey, setting::Mute, 1), 0u);
  EXPECT_EQ(again.ReadDword(kSettingsKey, setting::SleepTime, 1), 0u);
}

TEST_F(SettingsFileTest, RewriteReplacesTheFileInOneRename) {
  Put(kExported);
  // A reader holding the old file keeps seeing the whole old content: the
  // new content went to another inode, never into the old file.
  const int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat before, after;
  // The open descriptor keeps the old inode in use, so its number cannot be given to the new file
  // and comparing the two means something.
  ASSERT_EQ(fstat(fd, &before), 0);
  SettingsFile s(file);
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::SleepTime, 3));
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  // sizeof counts the closing NUL, so the buffer is one byte larger than the old file. A read of
  // sizeof - 1 bytes therefore shows that the file did not grow.
  std::string old(sizeof kExported, '\0');
  const ssize_t n = pread(fd, old.data(), old.size(), 0);
  close(fd);
  ASSERT_EQ(n, static_cast<ssize_t>(sizeof kExported - 1));
  old.resize(static_cast<size_t>(n));
  EXPECT_EQ(old, kExported);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ASymlinkedFileIsUpdatedWhereItPoints) {
  fs::create_directories(file.parent_path());
  const fs::path real = dir.path() / "dotfiles.reg";
  WriteAll(real, "REGEDIT4\n");
  fs::create_symlink(real, file);
  SettingsFile s(file);
  ASSERT_TRUE(s.WriteDword(kSettingsKey, setting::PicPos, 1));
  // Renaming a new file over the link would turn it into a plain file and leave the real one
  // stale, so the link has to be followed first.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
  EXPECT_NE(ReadAll(real).find("\"PicPos\"=dword:00000001"), std::string::npos);
}

TEST(SettingsNames, QuotingEscapesBackslashAndQuote) {
  // The inner quotes are part of the name itself: they are escaped, and then an outer pair is
  // added.
  EXPECT_EQ(SettingsFile::QuoteName("\"Icon smoothing\""), "\"\\\"Icon smoothing\\\"\"");
  EXPECT_EQ(SettingsFile::QuoteName("a\\b"), "\"a\\\\b\"");
  systest::TempDir dir;
  const fs::path f = dir.path() / "s.reg";
  SettingsFile s(f);
  // An equals sign and brackets inside a name must not be taken for the end of the name or for a
  // key line.
  const std::string odd = "back\\slash \"quoted\" = [x]";
  ASSERT_TRUE(s.WriteDword(kSettingsKey, odd, 6));
  EXPECT_EQ(SettingsFile(f).ReadDword(kSettingsKey, odd, 0), 6u);
  // A name with a line break is refused, as it would split the entry over two lines.
  EXPECT_FALSE(s.WriteDword(kSettingsKey, "line\nbreak", 1));
}
