#pragma once
// Helpers of the sound-object tests: WAV files of test tones, a rig with a
// loopback sound device, a recording drawing device and a private audio
// folder, and scenes saved and read back as documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "classes/all_classes.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/recording_device.h"
#include "platform/sound/device.h"
#include "platform/sound/riff_wave.h"
#include "platform/sys/audio_temp_dir.h"
#include "sound/current_sound_device.h"
#include "sound/mp3_constructor.h"
#include "sound/wav_constructor.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/sound_fixtures.h"
#include "tests/common/temp_files.h"

namespace soundobjtest {

using soundtest::kRate;

// The module resource the WAV objects of the tests link; the documents
// carry it.
inline const FileLinkKey kWavKey{u"sounds.dll", 3001};

// 16-bit stereo of a tone in both channels.
inline std::vector<uint8_t> WavTone(double hz, double seconds, double level = soundtest::kToneLevel) {
  return sound::MakeRiffWave({2, 16, kRate}, soundtest::Bytes(soundtest::Tone(hz, hz, seconds, level)));
}

inline void Carry(ZQ_DocResManager& manager, const FileLinkKey& key, std::vector<uint8_t> bytes) {
  ResourceRecord record(int32_t(key.id), key.name);
  record.SetData(std::move(bytes));
  manager.GetRawRecords(key) = {std::move(record)};
}

inline std::unique_ptr<ZQ_SlideContainer> PlainSlide(float fadeIn = 0.5f, float show = 10.0f, float fadeOut = 0.5f) {
  auto s = std::make_unique<ZQ_SlideContainer>();
  s->FadeIn().Assign(fadeIn);
  s->ShowTime().Assign(show);
  s->FadeOut().Assign(fadeOut);
  s->SetLight(MakeSafe<ZQ_2D_Light>());
  return s;
}

inline std::unique_ptr<ZQ_MP3_Constructor> Mp3Object(std::vector<uint8_t> bytes, unsigned volume = 100,
                                                     std::u16string name = u"music.mp3") {
  auto o = std::make_unique<ZQ_MP3_Constructor>();
  o->Data().SetName(name);
  o->Data().SetData(std::move(bytes));
  o->Volume().Assign(volume);
  return o;
}

inline std::unique_ptr<ZQ_WAV_Constructor> WavObject(const FileLinkKey& key = kWavKey) {
  auto o = std::make_unique<ZQ_WAV_Constructor>();
  o->SoundLink().SetKey(key);
  return o;
}

// A loopback sound device (or none), a drawing device, a render context and
// a private audio folder for one test.
struct SoundRig {
  testsupport::TempDir dir;
  testsupport::EnvGuard tmpdir{"TMPDIR", dir.path().string()};
  std::unique_ptr<sound::Device> audio;
  ScopedCurrentSoundDevice soundSlot;
  gfx::RecordingDevice graphics{64, 40};
  ScopedCurrentDevice graphicsSlot{&graphics};
  RenderContext context;
  ScopedRenderContext contextSlot{&context};

  explicit SoundRig(bool withDevice = true) : audio(withDevice ? Open() : nullptr), soundSlot(audio.get()) {
    RegisterAllClasses();
  }
  ~SoundRig() { sys::ReleaseAudioTempDir(); }

  static std::unique_ptr<sound::Device> Open() {
    std::string why;
    auto d = sound::Device::OpenLoopback(kRate, &why);
    EXPECT_NE(d, nullptr) << why;
    return d;
  }

  // Mixes the next frames, feeding the streams between blocks.
  std::vector<float> Play(size_t frames, size_t block = 1024) {
    std::vector<float> out;
    out.reserve(frames * 2);
    for (size_t done = 0; done < frames; done += block) {
      std::vector<float> b = audio->Render(std::min(block, frames - done));
      out.insert(out.end(), b.begin(), b.end());
      audio->Pump();
    }
    return out;
  }

  size_t FilesInFolder() const {
    std::optional<std::filesystem::path> f = sys::AudioTempDir().Folder();
    if (!f || !std::filesystem::exists(*f)) return 0;
    return size_t(std::distance(std::filesystem::directory_iterator(*f), {}));
  }
};

// A scene built by `fill`, saved as a document and read back as the player
// reads one: its manager becomes the thread's current one while it lives.
struct LoadedScene {
  std::unique_ptr<ZQ_SlideShow_Light> root;

  explicit LoadedScene(const std::function<void(ZQ_SlideShow_Light&, ZQ_DocResManager&)>& fill) {
    RegisterAllClasses();
    std::vector<uint8_t> bytes;
    {
      ZQ_SlideShow_Light made;
      ZQ_DocResManager manager;
      fill(made, manager);
      bytes = SaveSceneDocument(made, manager);
    }
    root = LoadSceneFromMemory(bytes);
  }
  ~LoadedScene() {
    root.reset();
    ReleaseThreadDocResManager();
  }
  ZQ_SlideContainer& Slide(size_t i) const { return *root->Slides()[i]; }
};

// The render object of a slide's list.
inline ZQ_Sound& SoundOf(const std::vector<ZQ_SafePtr<ZQ_ABObj>>& list, size_t i) {
  return dynamic_cast<ZQ_Sound&>(*list.at(i));
}

}  // namespace soundobjtest
