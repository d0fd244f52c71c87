#include "tools/scenebuild/default_scene.h"

#include <stdexcept>
#include <string>

#include "classes/all_classes.h"
#include "document/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "platform/gfx/image_write.h"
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
  return seeds;
}

}  // namespace scenebuild
