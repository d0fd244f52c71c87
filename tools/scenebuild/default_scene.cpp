#include "tools/scenebuild/default_scene.h"

#include <stdexcept>
#include <string>

#include "classes/all_classes.h"
#include "document/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "platform/sound/riff_wave.h"
#include "platform/gfx/image_write.h"
#include "player/sound/mp3_constructor.h"
#include "player/sound/wav_constructor.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"
#include "tools/scenebuild/mp3/mp3_encoder.h"
#include "tools/scenebuild/underwater_ambience.h"
#include "tools/scenebuild/underwater_picture.h"

namespace scenebuild {
namespace {

const FileLinkKey kPictureKey{tpx_string(kPictureName), 0};

std::unique_ptr<ZQ_SlideContainer> UnderwaterSlide() {
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->Name().Store(u"Underwater");
  // The picture and everything over it seen through moving water.
  auto layer = std::make_unique<FakeUndervater>();
  layer->ImageLink().SetKey(kPictureKey);
  layer->Underwater().Amplitude().SetValue(kUnderwaterAmplitude);
  layer->Underwater().Frequency().SetValue(kUnderwaterFrequency);
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  return slide;
}

// The music: the ambience as an MP3 in the root's audio list.
std::unique_ptr<ZQ_AudioFile> UnderwaterAmbience() {
  std::string why;
  std::vector<uint8_t> mp3 = EncodeMp3(MakeUnderwaterAmbience(), kAmbienceRate, kAmbienceKbps, &why);
  if (mp3.empty()) throw std::runtime_error("the ambience cannot be encoded: " + why);
  NamedBlob data{tpx_string(kAmbienceName)};
  data.SetData(std::move(mp3));
  return std::make_unique<ZQ_AudioFile>(tpx_string(kAmbienceName), std::move(data));
}

// One MP3 and one WAV object in each object list of the slide, the WAV's
// resource carried by the document.
void AddSoundObjects(SceneParts& parts) {
  std::vector<int16_t> tone(2 * 4410);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i / 2) % 100 < 50 ? 4000 : -4000);
  std::string why;
  std::vector<uint8_t> mp3 = EncodeMp3(tone, 44100, 64, &why);
  if (mp3.empty()) throw std::runtime_error("the seed sound cannot be encoded: " + why);
  std::vector<uint8_t> pcm(400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i % 20 < 10 ? 96 : 160);
  const FileLinkKey wav{u"sounds.dll", 3001};
  ResourceRecord record(int32_t(wav.id), wav.name);
  record.SetData(sound::MakeRiffWave({1, 8, 8000}, pcm));
  parts.manager->Tables().rawRecords[wav] = {std::move(record)};
  ZQ_SlideContainer& slide = *parts.root->Slides().front();
  for (auto* list : {&slide.FirstConstructors(), &slide.SecondConstructors()}) {
    auto music = std::make_unique<ZQ_MP3_Constructor>();
    music->Data().SetName(u"C:\\sounds\\seed.mp3");
    music->Data().SetData(std::vector<uint8_t>(mp3));
    music->Volume().Assign(80);
    list->push_back(std::move(music));
    auto drop = std::make_unique<ZQ_WAV_Constructor>();
    drop->SoundLink().SetKey(wav);
    drop->Balance().Assign(20);
    drop->Timing().Kind().SetValue(1);
    list->push_back(std::move(drop));
  }
}

std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
  return gfx::EncodeJpeg(MakeUnderwaterPicture(width, height), 90);
}

}  // namespace

SceneParts MakeDefaultScene(const std::vector<uint8_t>& picture) {
  RegisterAllClasses();
  SceneParts parts;
  parts.root = std::make_unique<ZQ_SlideShow_Light>();
  parts.root->Slides().emplace_back(UnderwaterSlide());
  parts.manager = std::make_unique<ZQ_DocResManager>();
  ResourceRecord record(kPictureKey.name);
  record.SetData(std::vector<uint8_t>(picture));
  parts.manager->Tables().rawRecords[kPictureKey] = {std::move(record)};
  return parts;
}

std::vector<uint8_t> BuildDefaultScene(uint32_t width, uint32_t height) {
  SceneParts parts = MakeDefaultScene(Picture(width, height));
  parts.root->AudioFiles().emplace_back(UnderwaterAmbience());
  return SaveSceneDocument(*parts.root, *parts.manager);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSeedDocuments() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  const std::vector<uint8_t> small = Picture(32, 18);
  {
    SceneParts parts = MakeDefaultScene(small);
    seeds.emplace_back("default_small.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // Three slides, one staying, and two audio files.
    SceneParts parts = MakeDefaultScene(small);
    for (int i = 0; i < 2; ++i) {
      auto slide = UnderwaterSlide();
      slide->FadeIn().Assign(0.5f + i);
      slide->ShowTime().Assign(2.0f);
      slide->SwitchingMode().Assign(i);
      parts.root->Slides().emplace_back(std::move(slide));
    }
    for (int i = 0; i < 2; ++i) {
      NamedBlob data(i == 0 ? u"song.mp3" : u"sounds\\drop.wav");
      data.SetData(std::vector<uint8_t>(16, uint8_t(i + 1)));
      parts.root->AudioFiles().emplace_back(std::make_unique<ZQ_AudioFile>(u"C:\\music\\x", std::move(data)));
    }
    seeds.emplace_back("three_slides_audio.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    // A layer linking a module picture the document does not carry.
    SceneParts parts = MakeDefaultScene(small);
    parts.root->Slides().emplace_back(std::make_unique<ZQ_SlideContainer>());
    seeds.emplace_back("module_layer.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  {
    SceneParts parts = MakeDefaultScene(small);
    AddSoundObjects(parts);
    seeds.emplace_back("sound_objects.kwd", SaveSceneDocument(*parts.root, *parts.manager));
  }
  return seeds;
}

}  // namespace scenebuild
