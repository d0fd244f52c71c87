// An audio file written out for playing: into the private audio folder,
// never to the path its document names; the bytes go once written and stay
// when writing fails; the file goes with the audio file.
#include <gtest/gtest.h>

#include "platform/sys/audio_temp_dir.h"
#include "platform/text.h"
#include "scene/slides/audio_file.h"
#include "tests/common/temp_files.h"

using testsupport::EnvGuard;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

struct AudioFileWrite : ::testing::Test {
  TempDir tmp;
  EnvGuard tmpdir{"TMPDIR", tmp.path().string()};
  ~AudioFileWrite() override { sys::ReleaseAudioTempDir(); }

  static std::unique_ptr<ZQ_AudioFile> Make(const std::u16string& name, const std::string& bytes) {
    NamedBlob data(name);
    data.SetData(bytes.data(), uint32_t(bytes.size()));
    return std::make_unique<ZQ_AudioFile>(u"C:\\music\\song.mp3", std::move(data));
  }
};

TEST_F(AudioFileWrite, WritesOnceIntoTheFolderAndTheFileGoesWithIt) {
  // A name that is a path on this machine is only a name.
  const std::filesystem::path existing = tmp.path() / "song.mp3";
  testsupport::WriteAll(existing, "mine");
  auto file = Make(plat::FromUtf8(existing.string()), "ID3 music");
  ASSERT_TRUE(file->WriteToTempFolder());
  const std::filesystem::path written = file->WrittenFile();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.parent_path(), *sys::AudioTempDir().Folder());
  EXPECT_EQ(written.filename(), "1-song.mp3");
  EXPECT_EQ(ReadAll(written), "ID3 music");
  EXPECT_EQ(ReadAll(existing), "mine");
  EXPECT_EQ(file->Data().Name(), plat::FromUtf8(written.string()));
  EXPECT_EQ(file->Data().Size(), 0u);
  // Again: nothing new.
  EXPECT_TRUE(file->WriteToTempFolder());
  EXPECT_EQ(file->WrittenFile(), written);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(written.parent_path()), {}), 1);
  file.reset();
  EXPECT_FALSE(std::filesystem::exists(written));
}

TEST_F(AudioFileWrite, NoBytesNoFile) {
  auto file = Make(u"song.mp3", "");
  EXPECT_FALSE(file->WriteToTempFolder());
  EXPECT_TRUE(file->WrittenFile().empty());
  EXPECT_EQ(file->Data().Name(), u"song.mp3");
  EXPECT_FALSE(sys::AudioTempDir().Folder());
}

TEST_F(AudioFileWrite, AFailedWriteKeepsTheBytesAndSaysSoOnce) {
  const std::filesystem::path notADir = tmp.path() / "file";
  testsupport::WriteAll(notADir, "");
  EnvGuard bad("TMPDIR", notADir.string());
  auto file = Make(u"..\\..\\\x1b[31mred.mp3", "music");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(file->WriteToTempFolder());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("driftpane: the sound __31mred.mp3 stays unplayed: "), std::string::npos) << err;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
  EXPECT_EQ(file->Data().Size(), 5u);
  EXPECT_EQ(file->Data().Name(), u"..\\..\\\x1b[31mred.mp3");
  EXPECT_TRUE(file->WrittenFile().empty());
}

}  // namespace
