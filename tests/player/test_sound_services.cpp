// The program's sound through the app and its event loop, on a loopback
// device: the scene's playlist in order and forever, files it cannot play,
// volume and mute, pause, close, and the audio folder the scene's files go to.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sys/audio_temp_dir.h"
#include "platform/sys/event_loop.h"
#include "player/sound_services.h"
#include "player/wallpaper_app.h"
#include "player_test_util.h"
#include "scene/slides/audio_file.h"
#include "tests/common/sound_fixtures.h"

using player::AppOptions;
using player::PlayerSettings;
using player::WallpaperApp;
using playertest::TempDir;
using soundtest::kRate;
using testsupport::EnvGuard;

namespace {

// An entry may hold bytes that are damaged or empty. The tests use both to see what the playlist
// passes over.
struct AudioEntry {
  std::u16string name;
  std::vector<uint8_t> bytes;
};

// Builds a document with one bare slide and the given files in list order, then saves it to bytes,
// so that the app gets its scene through the ordinary loader. Equal names are not merged: two
// entries called one.mp3 become two audio files.
std::vector<uint8_t> SceneWithAudio(const std::vector<AudioEntry>& files) {
  RegisterAllClasses();
  ZQ_SlideShow_Light root;
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(MakeSafe<ZQ_2D_Light>());
  root.Slides().emplace_back(std::move(slide));
  for (const AudioEntry& f : files) {
    NamedBlob data(f.name);
    // The entries are const, so the bytes are copied here and the copy is handed over. The name
    // goes in twice, to the blob and to the audio file.
    data.SetData(std::vector<uint8_t>(f.bytes));
    root.AudioFiles().emplace_back(std::make_unique<ZQ_AudioFile>(f.name, std::move(data)));
  }
  ZQ_DocResManager manager;
  return SaveSceneDocument(root, manager);
}

// 0.2 s of a tone.
std::vector<uint8_t> Track(double hz) { return soundtest::Mp3(soundtest::Tone(hz, hz, 0.2)); }
// An MPEG audio frame starts with eleven set bits. The byte 0x5A is 01011010, so a run of it holds
// no such start and a decoder finds no frame.
std::vector<uint8_t> Damaged() { return std::vector<uint8_t>(3000, 0x5A); }

// The order of the members matters: the folder comes first because TMPDIR and the settings path
// are made from it, and the app comes last because it is built on the loop and the settings.
// Lambdas keep `this`, so a rig must stay where it was made.
struct SoundRig {
  TempDir dir;
  EnvGuard tmpdir{"TMPDIR", dir.path().string()};
  sys::EventLoop loop;
  PlayerSettings settings{dir.path() / "settings.reg"};
  // Not owned: the app holds the device. It stays null until the factory below has run, and for
  // good when the rig has no device.
  sound::Device* sound = nullptr;
  std::unique_ptr<WallpaperApp> app;

  explicit SoundRig(const std::vector<AudioEntry>& files, bool withDevice = true) {
    AppOptions o;
    o.target.monitors = {playertest::Mon(0, 0, 64, 40)};
    o.target.windowRect = sys::Rect{0, 0, 64, 40};
    o.target.makeDevice = playertest::RecordingFactory(nullptr, 64, 40);
    o.soundDevice = [this, withDevice](std::string* why) -> std::unique_ptr<sound::Device> {
      // The reason given here is the text that comes back in brackets in the line about the
      // missing sound device.
      if (!withDevice) {
        *why = "none here";
        return nullptr;
      }
      auto d = sound::Device::OpenLoopback(kRate, why);
      // The pointer is taken before ownership passes to the app. Rendering goes through it later.
      sound = d.get();
      return d;
    };
    app = std::make_unique<WallpaperApp>(loop, settings, std::move(o));
    player::SceneOpeners openers = playertest::TestSceneOpeners();
    // The opener holds its own copy of the saved scene and gives it for whatever number is asked.
    // A resume can therefore load the same scene afresh.
    openers.fromResource = [bytes = SceneWithAudio(files)](int32_t) { return LoadSceneFromMemory(bytes); };
    app->Player().SetSceneOpeners(openers);
    loop.SetHandler([this](const sys::Message& m) { app->HostWindowProc(m); });
  }
  ~SoundRig() { app.reset(); }

  // Both values are written before InitHostWindow, so that the first start already finds them.
  // Mute has to be written even when false, because fresh settings are muted and every tone would
  // be silent.
  bool Start(bool mute = false, int32_t volume = 100) {
    settings.SetMute(mute ? 1 : 0);
    settings.SetSoundVolume(volume);
    const bool ok = app->InitHostWindow();
    loop.KillTimer(sys::kFrameTimerId);  // frames are not what is tested here
    return ok;
  }
  // Does not wait: it returns as soon as the queue is empty. A Quit message ends it too, taken
  // from the queue but not dispatched.
  void Serve() {
    sys::Message m;
    while (loop.PeekMessage(m) && m.id != sys::msg::Quit) loop.Dispatch(m);
  }
  // Renders in blocks, feeding the streams and serving the loop between them.
  std::vector<float> Play(size_t frames, size_t block = 1024) {
    std::vector<float> out;
    for (size_t done = 0; done < frames; done += block) {
      // The last block is cut to what is left: 2500 frames are rendered as 1024, 1024 and 452. The
      // result holds two samples a frame, left and right in turn.
      std::vector<float> b = sound->Render(std::min(block, frames - done));
      out.insert(out.end(), b.begin(), b.end());
      // Feeding comes before serving, so that messages posted by the rendering or by the feeding
      // are handled before the next block. Without this step a playlist could not move on in the
      // middle of a call.
      sound->Pump();
      Serve();
    }
    return out;
  }
  size_t FilesInFolder() {
    // No folder and a folder already removed both count as 0, so a test can ask at any time, also
    // after a pause.
    std::optional<std::filesystem::path> f = sys::AudioTempDir().Folder();
    if (!f || !std::filesystem::exists(*f)) return 0;
    return size_t(std::distance(std::filesystem::directory_iterator(*f), {}));
  }
};

// Lines of `err` that begin with `start` (other lines, such as a missing
// module's, come once per process).
size_t Lines(const std::string& err, const std::string& start) {
  size_t n = 0;
  for (size_t at = 0; at < err.size();) {
    const size_t end = err.find('\n', at);
    // A match adds 1. compare() clips at the end of the text, so a last line shorter than `start`
    // cannot match, and since `start` has no line break a match stays within its line.
    n += err.compare(at, start.size(), start) == 0;
    // A last line without a line break has been counted by now. With one, `at` reaches the size
    // and the loop ends by itself.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// The tones heard one after another (each stretch's frequency from its zero
// crossings, given as its index in `tones`, 1-based).
std::vector<int> Heard(const std::vector<float>& s, const std::vector<double>& tones) {
  std::vector<int> seq;
  // At 300 Hz a window holds 9 periods and at 1200 Hz 36, enough crossings to tell the tones
  // apart.
  const size_t window = 1323;  // 30 ms
  for (size_t at = 0; at + window <= s.size() / 2; at += window) {
    const double f = soundtest::Frequency(s, at, at + window);
    for (size_t i = 0; i < tones.size(); ++i) {
      if (std::abs(f - tones[i]) < tones[i] * 0.08) {
        if (seq.empty() || seq.back() != int(i + 1)) seq.push_back(int(i + 1));
      }
    }
  }
  return seq;
}

// The expected levels fit straight lines: 40 is 60 % below full, which gives -2400 of the
// playlist's -4000 and -3000 of the primary's -5000. Volume 0 is thus still above the -10000 of
// mute, and mute wins whatever the volume is.
TEST(SoundVolumes, PlaylistAndPrimaryLevelsOfTheSettings) {
  struct Case {
    int32_t volume;
    bool mute;
    int32_t playlist, primary;
  } cases[] = {{100, false, 0, 0},           {40, false, -2400, -3000},    {0, false, -4000, -5000},
               {100, true, -10000, -10000}, {0, true, -10000, -10000}};
  for (const Case& c : cases) {
    EXPECT_EQ(player::PlaylistVolume(c.volume, c.mute), c.playlist) << c.volume;
    EXPECT_EQ(player::PrimaryVolume(c.volume, c.mute), c.primary) << c.volume;
  }
}

TEST(Playlist, PlaysTheScenesFilesInOrderAndStartsOverAtTheEnd) {
  SoundRig rig({{u"one.mp3", Track(300)}, {u"music\\two.mp3", Track(600)}, {u"three.mp3", Track(1200)}});
  ASSERT_TRUE(rig.Start(false, 40));
  ASSERT_TRUE(rig.sound);
  EXPECT_EQ(player::PlaylistStream()->Volume(), -2400);
  EXPECT_EQ(rig.sound->PrimaryVolume(), -3000);
  // Three files take about 0.6 s, so 0.9 s reaches well into the second round. A fifth tone may
  // have begun by then, which is why the comparison below looks at the first four.
  const std::vector<float> s = rig.Play(kRate * 9 / 10);
  const std::vector<int> heard = Heard(s, {300, 600, 1200});
  ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 4), (std::vector<int>{1, 2, 3, 1}));
  EXPECT_EQ(rig.FilesInFolder(), 3u);
}

TEST(Playlist, NoFilesNothingOneFileRepeatsADamagedFileIsSkipped) {
  {
    // Each case has its own rig in its own scope, because the playlist stream and the sound device
    // are reached through functions of the whole program and must go with one app before the next
    // is made.
    SoundRig rig({});
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(soundtest::AllZero(rig.Play(kRate / 2)));
    EXPECT_EQ(player::GetPlaylistEvent(), -1);
  }
  {
    SoundRig rig({{u"one.mp3", Track(600)}});
    ASSERT_TRUE(rig.Start());
    // 0.6 s is about three lengths of the file. The stretch measured, 0.50 to 0.55 s, lies in the
    // third pass.
    const std::vector<float> s = rig.Play(kRate * 6 / 10);
    // Still the tone after two ends.
    EXPECT_NEAR(soundtest::Frequency(s, kRate / 2, kRate / 2 + 2205), 600, 600 * 0.05);
    EXPECT_TRUE(player::PlaylistStream()->IsRunning());
  }
  {
    SoundRig rig({{u"one.mp3", Track(300)}, {u"bad.mp3", Damaged()}, {u"three.mp3", Track(1200)}});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.Start());
    const std::vector<float> s = rig.Play(kRate * 7 / 10);
    const std::string err = testing::internal::GetCapturedStderr();
    // Every line of the program must be one about common_res.dll, which may or may not come in
    // this test. Skipping one damaged file among good ones is therefore silent.
    EXPECT_EQ(Lines(err, "driftpane: "), Lines(err, "driftpane: common_res.dll")) << err;
    // Index 2 stands for three.mp3 here, since the damaged file has no tone. 1, 2, 1 means that
    // the playlist stepped over it and still started over.
    const std::vector<int> heard = Heard(s, {300, 1200});
    ASSERT_GE(heard.size(), 3u) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 3), (std::vector<int>{1, 2, 1}));
  }
}

TEST(Playlist, AListOfDamagedFilesStopsAfterOneRoundWithOneLine) {
  SoundRig rig({{u"a.mp3", Damaged()}, {u"b.mp3", Damaged()}, {u"c.mp3", {}}});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(rig.Start());
  rig.Play(kRate / 2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err, "driftpane: "), Lines(err, "driftpane: common_res.dll") + 1) << err;
  // The list has three entries but the line speaks of 2: the one without bytes is not counted as a
  // music file.
  EXPECT_EQ(Lines(err, "driftpane: none of the scene's 2 music files can be played; the music stops"), 1u) << err;
  EXPECT_TRUE(rig.app->Player().Playlist().stopped);
  // Nothing keeps the loop busy.
  sys::Message m;
  // If the playlist kept trying the next file, each failure would lead to another message and the
  // queue would not run empty.
  EXPECT_FALSE(rig.loop.PeekMessage(m));
  EXPECT_FALSE(player::PlaylistStream()->IsRunning());
}

TEST(Playlist, MutedFromTheStartTheFirstBlockIsSilent) {
  SoundRig rig({{u"one.mp3", Track(600)}});
  ASSERT_TRUE(rig.Start(true));
  // Mute works through the level and not by holding the stream back: it runs and is silent, which
  // lets a later volume change be heard without a new start.
  EXPECT_TRUE(player::PlaylistStream()->IsRunning());
  EXPECT_TRUE(soundtest::AllZero(rig.Play(2048)));
  EXPECT_EQ(rig.sound->PrimaryVolume(), -10000);
  // Unmuted later: heard.
  rig.app->Player().ApplyVolume(100, false);
  const std::vector<float> s = rig.Play(kRate / 10);
  EXPECT_GT(soundtest::Rms(s, 1024, 2048).left, 0.05);
}

TEST(Playlist, PauseSilencesEverythingAndResumeStartsAtTheFirstFile) {
  SoundRig rig({{u"one.mp3", Track(300)}, {u"two.mp3", Track(600)}});
  ASSERT_TRUE(rig.Start());
  // A sound object's voice plays along.
  auto voice = rig.sound->CreateBuffer(sound::PcmFormat{2, 16, kRate},
                                       soundtest::Bytes(soundtest::Tone(900, 900, 1.0)));
  ASSERT_TRUE(voice);
  voice->Play(true);
  // 0.25 s is past the first file's 0.2 s. The 300 Hz heard after the resume therefore shows a
  // fresh start and not a continuation at 600 Hz. The voice's tone lasts 1 s, so its silence after
  // the pause is not its own end.
  rig.Play(kRate / 4);  // into the second file
  // Send handles the message before it returns, so the checks can follow without serving the loop.
  rig.loop.Send(sys::Message{sys::msg::Pause, 0, 0});
  EXPECT_FALSE(voice->IsPlaying());
  EXPECT_FALSE(player::PlaylistStream()->IsRunning());
  EXPECT_TRUE(soundtest::AllZero(rig.Play(kRate / 4)));
  EXPECT_EQ(rig.FilesInFolder(), 0u);  // they went with the scene

  rig.loop.Send(sys::Message{sys::msg::Resume, 0, 0});
  const std::vector<float> s = rig.Play(kRate / 10);
  // Frames 1323 to 3969 are 30 to 90 ms: past the very start and well inside the first file.
  EXPECT_NEAR(soundtest::Frequency(s, 1323, 1323 * 3), 300, 300 * 0.05);
  EXPECT_EQ(rig.FilesInFolder(), 2u);
}

TEST(Playlist, CloseStopsEveryVoiceAtFullMasterAndTheFolderGoesWithTheApp) {
  // Kept outside the rig's scope, because the path is needed after the app has gone.
  std::optional<std::filesystem::path> folder;
  {
    SoundRig rig({{u"one.mp3", Track(300)}});
    ASSERT_TRUE(rig.Start(false, 40));
    folder = sys::AudioTempDir().Folder();
    ASSERT_TRUE(folder);
    rig.loop.Send(sys::Message{sys::msg::Close, 0, 0});
    // The start at volume 40 had set -3000, so 0 shows that closing put the master back to full.
    // The device itself lives on until the app is destroyed, which is why it can still be asked
    // here.
    EXPECT_EQ(rig.sound->PrimaryVolume(), 0);
    EXPECT_FALSE(player::PlaylistStream()->IsRunning());
    EXPECT_TRUE(soundtest::AllZero(rig.sound->Render(2048)));
  }
  EXPECT_FALSE(std::filesystem::exists(*folder));
  EXPECT_EQ(player::SoundDevice(), nullptr);
  EXPECT_EQ(player::PlaylistStream(), nullptr);
}

TEST(AudioFolder, ASecondStartOfTheSameSceneWritesNothing) {
  SoundRig rig({{u"one.mp3", Track(300)}, {u"one.mp3", Track(600)}});
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.FilesInFolder(), 2u);  // equal names, files of their own
  // The files already written are used again: the count stays at 2 where a second writing would
  // have made it 4.
  rig.app->Player().StartScene();
  EXPECT_EQ(rig.FilesInFolder(), 2u);
  // Silent until the volume is applied, then from the first file again.
  EXPECT_TRUE(soundtest::AllZero(rig.sound->Render(1024)));
  rig.app->Player().ApplyVolume(100, false);
  const std::vector<float> s = rig.Play(kRate / 10);
  EXPECT_NEAR(soundtest::Frequency(s, 1323, 1323 * 3), 300, 300 * 0.05);
}

TEST(AudioFolder, AnUnwritableFolderKeepsTheBytesAndSaysSoOnce) {
  SoundRig rig({{u"one.mp3", Track(300)}});
  const std::filesystem::path notADir = rig.dir.path() / "file";
  testsupport::WriteAll(notADir, "");
  // Made after the rig, so it replaces the rig's own TMPDIR, and before Start, which is when the
  // files are written. A folder cannot be created below a regular file, so every write fails.
  EnvGuard bad("TMPDIR", notADir.string());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(rig.Start());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err, "driftpane: "), Lines(err, "driftpane: common_res.dll") + 1) << err;
  EXPECT_EQ(Lines(err, "driftpane: the sound one.mp3 stays unplayed: "), 1u) << err;
  const ZQ_AudioFile& file = *rig.app->Player().Root()->AudioFiles()[0];
  // The bytes stay in memory as long as no file holds them.
  EXPECT_GT(file.Data().Size(), 0u);
  EXPECT_TRUE(file.WrittenFile().empty());
  EXPECT_TRUE(soundtest::AllZero(rig.Play(4096)));
}

TEST(AudioFolder, WithoutADeviceNothingIsWrittenAndItIsSaidOnce) {
  SoundRig rig({{u"one.mp3", Track(300)}}, false);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(rig.Start());
  rig.Serve();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err, "driftpane: "), Lines(err, "driftpane: common_res.dll") + 1) << err;
  EXPECT_EQ(Lines(err, "driftpane: no sound device (none here); playing without sound"), 1u) << err;
  // The folder is not even created when there is nothing to play on, and the scene runs all the
  // same.
  EXPECT_FALSE(sys::AudioTempDir().Folder());
  EXPECT_EQ(player::SoundDevice(), nullptr);
  EXPECT_TRUE(rig.app->Player().HasScene());
  rig.app->Player().NextTrack();  // nothing to play it on
}

}  // namespace
