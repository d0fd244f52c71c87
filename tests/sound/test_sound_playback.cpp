// Sound objects of scenes read from documents, played through their slides
// on a loopback device in frames of 50 ms: WAV loops and single plays, the
// MP3's gain, restarts and stop, leaving and entering a slide, the files an
// MP3 object writes, the master level over both, and the player handing
// its device to them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/sound/buffer.h"
#include "platform/sound/levels.h"
#include "platform/sound/stream.h"
#include "player/sound_services.h"
#include "scene/timing/time_line.h"
#include "tests/sound/sound_objects_test_util.h"

namespace {

using namespace soundobjtest;
using soundtest::kToneLevel;

constexpr double kFrame = 0.05;
constexpr size_t kFrameSamples = kRate / 20;
constexpr size_t kWindow = kRate / 100;  // 10 ms
const double kToneRms = kToneLevel / std::sqrt(2.0);

// The show advanced frame by frame, each frame's sound mixed after it.
struct Driver {
  SoundRig& rig;
  ZQ_SlideShow_Light& show;
  double t = 0;

  std::vector<float> Frames(int n, const std::function<void()>& afterUpdate = {}) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      show.Update(t);
      t += kFrame;
      if (afterUpdate) afterUpdate();
      std::vector<float> b = rig.Play(kFrameSamples, kFrameSamples);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

size_t Frames(const std::vector<float>& s) { return s.size() / 2; }

// Lengths (in 10 ms windows) of the stretches that sound in `s`.
std::vector<size_t> SoundingStretches(const std::vector<float>& s, double threshold) {
  std::vector<size_t> stretches;
  size_t run = 0;
  for (size_t at = 0; at + kWindow <= Frames(s); at += kWindow) {
    const soundtest::Levels l = soundtest::Rms(s, at, at + kWindow);
    if (std::max(l.left, l.right) > threshold) {
      ++run;
    } else if (run > 0) {
      stretches.push_back(run);
      run = 0;
    }
  }
  if (run > 0) stretches.push_back(run);
  return stretches;
}

TEST(SoundPlayback, WavLoopsWithoutAGapAndBothListsStopWhenTheSlideIsLeft) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  const FileLinkKey rightKey{u"sounds.dll", 3002};
  // 0.5 s of 440 Hz: 220 whole periods, so the loop is seamless. The second
  // list's sound is in the left channel, the first list's in the right.
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    Carry(manager, kWavKey, sound::MakeRiffWave({2, 16, kRate}, soundtest::Bytes(soundtest::Tone(440, 0, 0.5))));
    Carry(manager, rightKey, sound::MakeRiffWave({2, 16, kRate}, soundtest::Bytes(soundtest::Tone(0, 440, 0.5))));
    auto a = PlainSlide(0.5f, 2.0f, 0.5f);
    a->SecondConstructors().push_back(WavObject());
    a->FirstConstructors().push_back(WavObject(rightKey));
    root.Slides().emplace_back(std::move(a));
    root.Slides().emplace_back(PlainSlide(0.5f, 0.5f, 0.5f));
  });
  ASSERT_TRUE(scene.root);
  scene.root->BuildRenderObjects();
  ZQ_SlideContainer& a = scene.Slide(0);
  Driver d{rig, *scene.root};

  // Slide 0 begins faded in and is left at slide time 3, frame 51.
  const std::vector<float> on = d.Frames(51);
  for (size_t at = 0; at + kFrameSamples <= Frames(on); at += kFrameSamples) {
    const soundtest::Levels l = soundtest::Rms(on, at, at + kFrameSamples);
    EXPECT_NEAR(l.left / kToneRms, 1.0, 0.01) << "window at " << at;
    EXPECT_NEAR(l.right / kToneRms, 1.0, 0.01) << "window at " << at;
  }
  EXPECT_TRUE(SoundOf(a.SecondObjects(), 0).Active());

  const std::vector<float> left = d.Frames(1);
  EXPECT_EQ(scene.root->CurrentSlideIndex(), 1);
  EXPECT_FALSE(SoundOf(a.SecondObjects(), 0).Active());
  EXPECT_FALSE(SoundOf(a.FirstObjects(), 0).Active());
  EXPECT_TRUE(a.FirstObjects()[0]->Enabled()) << "the base flag stays";
  EXPECT_TRUE(soundtest::AllZero(d.Frames(20)));

  // Back on slide 0 (slide 1 silent all along), both sound again.
  for (int waited = 0; waited < 100; ++waited) {
    const std::vector<float> f = d.Frames(1);
    if (scene.root->CurrentSlideIndex() == 0) break;
    EXPECT_TRUE(soundtest::AllZero(f)) << "slide 1, frame " << waited;
  }
  ASSERT_EQ(scene.root->CurrentSlideIndex(), 0);
  EXPECT_TRUE(SoundOf(a.FirstObjects(), 0).Active());
  const soundtest::Levels back = soundtest::Rms(d.Frames(4), kFrameSamples, 4 * kFrameSamples);
  EXPECT_NEAR(back.left / kToneRms, 1.0, 0.01);
  EXPECT_NEAR(back.right / kToneRms, 1.0, 0.01);
}

TEST(SoundPlayback, WavOnARandomLinePlaysOncePerOnPhase) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  // 0.2 s: four frames, so the sound ends on the last frame its line is on.
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    Carry(manager, kWavKey, WavTone(441, 0.2));
    ScopedDocResManager authoring(&manager);
    auto wav = WavObject();
    // As an editor sets it up: the sound loaded, then its random line.
    ASSERT_TRUE(wav->LoadWave());
    wav->Timing().Kind().SetValue(1);
    auto* line = dynamic_cast<TPX_RandomTimeLine*>(wav->Timing().Current());
    ASSERT_NE(line, nullptr);
    wav->ConfigureTimeLine(line, 0);
    line->OffRange().Low().SetValue(30u);
    line->OffRange().High().SetValue(30u);
    auto slide = PlainSlide();
    slide->SecondConstructors().push_back(std::move(wav));
    root.Slides().emplace_back(std::move(slide));
  });
  ASSERT_TRUE(scene.root);
  scene.root->BuildRenderObjects();
  ZQ_Sound& sound = SoundOf(scene.Slide(0).SecondObjects(), 0);
  auto* line = dynamic_cast<TPX_RandomTimeLine*>(sound.Sound().Timing().Current());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->OnRange().Low().Value(), 20u);
  EXPECT_EQ(line->FadeIn().Value(), 0u);

  Driver d{rig, *scene.root};
  int phases = 0, previous = TPX_Timing::kOff;
  const std::vector<float> s = d.Frames(80, [&] {
    const int state = line->GetState();
    phases += state == TPX_Timing::kOn && previous != TPX_Timing::kOn;
    previous = state;
  });
  const std::vector<size_t> stretches = SoundingStretches(s, kToneRms * 0.5);
  EXPECT_GE(phases, 4);
  ASSERT_EQ(int(stretches.size()), phases);
  for (size_t n : stretches) EXPECT_NEAR(double(n), 20.0, 1.0) << "each phase plays the sound once";
}

TEST(SoundPlayback, WavOnAManualLinePlaysAgainWhileOnAndRunsToItsEnd) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  // 0.2 s of tone and 0.1 s of silence, on for 1 s of every 2 s.
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    std::vector<int16_t> pcm = soundtest::Tone(441, 441, 0.2);
    const std::vector<int16_t> rest = soundtest::Tone(0, 0, 0.1);
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    Carry(manager, kWavKey, sound::MakeRiffWave({2, 16, kRate}, soundtest::Bytes(pcm)));
    auto wav = WavObject();
    wav->Timing().Kind().SetValue(2);
    auto* line = dynamic_cast<TPX_ManualTimeLine*>(wav->Timing().Current());
    ASSERT_NE(line, nullptr);
    line->Period().SetValue(200u);
    line->Intervals().Insert({0.0f, 1.0f, 0.0f, 1.0f});
    auto slide = PlainSlide();
    slide->SecondConstructors().push_back(std::move(wav));
    root.Slides().emplace_back(std::move(slide));
  });
  ASSERT_TRUE(scene.root);
  scene.root->BuildRenderObjects();
  ZQ_Sound& sound = SoundOf(scene.Slide(0).SecondObjects(), 0);
  const TPX_Timing* line = sound.Sound().Timing().Current();
  ASSERT_NE(line, nullptr);
  Driver d{rig, *scene.root};
  // To the start of an on phase, then through it and the off phase.
  for (int i = 0; i < 60 && line->GetState() == TPX_Timing::kOn; ++i) d.Frames(1);
  for (int i = 0; i < 60 && line->GetState() != TPX_Timing::kOn; ++i) d.Frames(1);
  ASSERT_EQ(line->GetState(), TPX_Timing::kOn);
  std::vector<float> on;
  while (line->GetState() == TPX_Timing::kOn && Frames(on) < 2 * kRate) {
    const std::vector<float> f = d.Frames(1);
    on.insert(on.end(), f.begin(), f.end());
  }
  const std::vector<size_t> stretches = SoundingStretches(on, kToneRms * 0.5);
  // The first play began with the frame that turned the line on, before
  // this record; the last may be cut by the end of the phase.
  EXPECT_GE(stretches.size(), 3u) << "it starts again each time it ends";
  for (size_t i = 1; i + 1 < stretches.size(); ++i) EXPECT_NEAR(double(stretches[i]), 20.0, 1.0) << i;
  auto* buffer = static_cast<ZQ_WAV_Constructor&>(sound.Sound()).Buffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(buffer->IsLooping());
  // Off: a sound started before runs to its end, then silence.
  d.Frames(7);
  EXPECT_FALSE(buffer->IsPlaying());
  EXPECT_TRUE(soundtest::AllZero(d.Frames(5)));
}

TEST(SoundPlayback, Mp3StartsAtItsGainRestartsWhileOnAndStopsWhenOff) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager&) {
    // 0.2 s of tone, then 0.1 s of silence: each restart shows as a new
    // stretch of sound. Volume 50: -2000 mB, a tenth of the level. On for
    // 1 s of a 2 s period.
    std::vector<int16_t> pcm = soundtest::Tone(500, 500, 0.2);
    const std::vector<int16_t> rest = soundtest::Tone(0, 0, 0.1);
    pcm.insert(pcm.end(), rest.begin(), rest.end());
    auto mp3 = Mp3Object(soundtest::Mp3(pcm), 50);
    mp3->Timing().Kind().SetValue(2);
    auto* line = dynamic_cast<TPX_ManualTimeLine*>(mp3->Timing().Current());
    ASSERT_NE(line, nullptr);
    line->Period().SetValue(200u);
    line->Intervals().Insert({0.0f, 1.0f, 0.0f, 1.0f});
    auto slide = PlainSlide();
    slide->SecondConstructors().push_back(std::move(mp3));
    root.Slides().emplace_back(std::move(slide));
  });
  ASSERT_TRUE(scene.root);
  scene.root->BuildRenderObjects();
  const TPX_Timing* line = SoundOf(scene.Slide(0).SecondObjects(), 0).Sound().Timing().Current();
  ASSERT_NE(line, nullptr);
  Driver d{rig, *scene.root};
  const double expected = kToneRms * 0.1;

  // The frames mixed, split by the line's state after each frame's update.
  std::vector<std::vector<float>> phases(1);
  std::vector<int> states;
  for (int i = 0; i < 100 && phases.size() < 4; ++i) {
    const std::vector<float> f = d.Frames(1);
    const int state = line->GetState();
    if (!states.empty() && state != states.back()) phases.emplace_back();
    if (states.empty() || state != states.back()) states.push_back(state);
    phases.back().insert(phases.back().end(), f.begin(), f.end());
  }
  ASSERT_EQ(phases.size(), 4u);
  ASSERT_EQ(states.front(), TPX_Timing::kOn) << "the line starts on";

  // The very first block already at the object's gain (no glide from full
  // level): as loud as the same sound a few frames on, and within the
  // encoder's loss of the level asked for.
  const std::vector<float>& first = phases[0];
  const soundtest::Levels start = soundtest::Rms(first, 0, kFrameSamples);
  const soundtest::Levels later = soundtest::Rms(first, 2 * kFrameSamples, 3 * kFrameSamples);
  EXPECT_NEAR(start.left / later.left, 1.0, 0.02) << "the first block is at the object's own gain";
  EXPECT_NEAR(start.left / expected, 1.0, 0.06);
  EXPECT_NEAR(start.right / expected, 1.0, 0.06);

  // Played again from its start each time it ends while the line is on.
  // The first on phase may be cut: only its whole 0.3 s cycles count.
  const std::vector<size_t> stretches = SoundingStretches(first, expected * 0.5);
  EXPECT_GE(stretches.size(), Frames(first) / (kRate * 3 / 10)) << "it restarts while its line stays on";
  for (size_t i = 0; i + 1 < stretches.size(); ++i) EXPECT_NEAR(double(stretches[i]), 20.0, 1.0) << i;

  // Off: silent from the frame the line turned off; on again: it sounds.
  EXPECT_TRUE(soundtest::AllZero(phases[1])) << Frames(phases[1]) / kFrameSamples << " frames off";
  EXPECT_GT(soundtest::Rms(phases[2], 0, kFrameSamples).left, expected * 0.5);
}

TEST(SoundPlayback, AnMp3FileIsWrittenOnlyForWhatPlaysAndGoesWithItsSlide) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  std::filesystem::path file;
  {
    LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager&) {
      auto slide = PlainSlide();
      slide->FirstConstructors().push_back(Mp3Object(soundtest::Mp3(soundtest::Tone(400, 400, 0.2)), 100,
                                                     u"C:\\music\\..\\rain drop.mp3"));
      root.Slides().emplace_back(std::move(slide));
    });
    ASSERT_TRUE(scene.root);
    EXPECT_EQ(rig.FilesInFolder(), 0u) << "the document object, never played, makes no file";
    scene.root->BuildRenderObjects();
    auto& mp3 = static_cast<ZQ_MP3_Constructor&>(SoundOf(scene.Slide(0).FirstObjects(), 0).Sound());
    file = mp3.TempPath();
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(file.parent_path(), sys::AudioTempDir().Folder());
    EXPECT_EQ(file.filename().string().find(".."), std::string::npos);
    EXPECT_EQ(rig.FilesInFolder(), 1u);
    Driver d{rig, *scene.root};
    EXPECT_GT(soundtest::Rms(d.Frames(3), 0, kFrameSamples * 3).left, kToneRms * 0.5);
    EXPECT_TRUE(std::filesystem::exists(file)) << "while it plays";

    // A clone of the playing object shares neither its stream nor its file.
    std::unique_ptr<ZQ_Sound_Ctrl> copy = mp3.Clone();
    auto& copied = static_cast<ZQ_MP3_Constructor&>(*copy);
    EXPECT_EQ(copied.Stream(), nullptr);
    EXPECT_TRUE(copied.TempPath().empty());
    EXPECT_EQ(copied.Data().Size(), mp3.Data().Size());
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "gone with its slide";
  EXPECT_EQ(rig.FilesInFolder(), 0u);
}

TEST(SoundPlayback, TheMasterLevelGovernsBothKinds) {
  SoundRig rig;
  ASSERT_TRUE(rig.audio);
  LoadedScene scene([&](ZQ_SlideShow_Light& root, ZQ_DocResManager& manager) {
    Carry(manager, kWavKey, WavTone(440, 0.5));
    auto slide = PlainSlide();
    slide->SecondConstructors().push_back(WavObject());
    slide->SecondConstructors().push_back(Mp3Object(soundtest::Mp3(soundtest::Tone(600, 600, 0.5))));
    root.Slides().emplace_back(std::move(slide));
  });
  ASSERT_TRUE(scene.root);
  scene.root->BuildRenderObjects();
  Driver d{rig, *scene.root};
  EXPECT_GT(soundtest::Rms(d.Frames(4), kFrameSamples, 4 * kFrameSamples).left, kToneRms);
  rig.audio->SetPrimaryVolume(sound::kSilence);
  d.Frames(3);  // the gain glides down
  EXPECT_TRUE(soundtest::AllZero(d.Frames(10)));
}

TEST(SoundPlayback, ThePlayersDeviceIsTheOneTheObjectsPlayOn) {
  testsupport::TempDir dir;
  testsupport::EnvGuard tmpdir{"TMPDIR", dir.path().string()};
  ASSERT_TRUE(player::StartDirectSound([](std::string* why) { return sound::Device::OpenLoopback(kRate, why); }));
  EXPECT_NE(CurrentSoundDevice(), nullptr);
  EXPECT_EQ(CurrentSoundDevice(), player::SoundDevice());
  player::CloseDirectSound();
  EXPECT_EQ(CurrentSoundDevice(), nullptr) << "nothing plays on a closed device";
  sys::ReleaseAudioTempDir();
}

}  // namespace
