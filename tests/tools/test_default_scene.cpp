// The default scene built at build time: as the program's "DZQ" 107 and as
// a document file it opens through the program's reading code with one
// slide whose underwater layer shows the underwater picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "classes/all_classes.h"
#include "document/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "platform/gfx/image.h"
#include "platform/gfx/recording_device.h"
#include "platform/res/program_resources.h"
#include "platform/sound/device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_ambience.h"

namespace {

std::vector<uint8_t> BuiltFile() {
  std::ifstream in(DP_DEFAULT_SCENE_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built document as the program embeds it, for each test only (the
// embedding tests check that this program has no 107 of its own).
struct DefaultScene : ::testing::Test {
  std::vector<uint8_t> file = BuiltFile();
  res::ProgramResourceEntry table[1] = {{u"DZQ", 0, kEmbeddedSceneId, file.data(), file.size()}};
  std::unique_ptr<res::ProgramResourceRegistration> registration;

  DefaultScene() {
    RegisterAllClasses();
    registration = std::make_unique<res::ProgramResourceRegistration>(table);
  }
  ~DefaultScene() override { ReleaseThreadDocResManager(); }
};

void ExpectTheUnderwaterSlide(const ZQ_SlideShow_Light& root) {
  ASSERT_EQ(root.Slides().size(), 1u);
  ASSERT_EQ(root.AudioFiles().size(), 1u);
  EXPECT_EQ(root.AudioFiles()[0]->FileName(), scenebuild::kAmbienceName);
  EXPECT_EQ(root.AudioFiles()[0]->Data().Name(), scenebuild::kAmbienceName);
  EXPECT_GT(root.AudioFiles()[0]->Data().Size(), 50000u);
  const ZQ_SlideContainer& slide = *root.Slides()[0];
  EXPECT_EQ(slide.Name().Value(), u"Underwater");
  EXPECT_EQ(slide.FadeIn().Value(), 1.0f);
  EXPECT_EQ(slide.ShowTime().Value(), 10.0f);
  ASSERT_NE(slide.Light(), nullptr);
  const ZQ_2D_Light& layer = *slide.Light();
  ASSERT_EQ(typeid(layer), typeid(FakeUndervater)) << "the underwater layer";
  const auto& water = static_cast<const FakeUndervater&>(*slide.Light()).Underwater();
  EXPECT_EQ(water.Amplitude().Value(), 18u);
  EXPECT_EQ(water.Frequency().Value(), 50u);
  const FileLinkKey key{tpx_string(scenebuild::kPictureName), 0};
  EXPECT_EQ(slide.Light()->ImageLink().Key(), key);
  ASSERT_NE(root.DocResManager(), nullptr);
  const auto& raw = root.DocResManager()->Tables().rawRecords;
  ASSERT_EQ(raw.count(key), 1u);
  ASSERT_EQ(raw.at(key).size(), 1u);
  gfx::DecodedImage picture;
  std::string error;
  ASSERT_TRUE(gfx::DecodeImage(raw.at(key).front().Bytes(), &picture, &error)) << error;
  EXPECT_EQ(picture.pixels.width, 1920u);
  EXPECT_EQ(picture.pixels.height, 1080u);
}

TEST_F(DefaultScene, TheEmbeddedDocumentOpens) {
  ASSERT_GT(file.size(), 100000u) << DP_DEFAULT_SCENE_FILE;
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  ExpectTheUnderwaterSlide(*root);
  EXPECT_EQ(ZQ_DocResManager::Current(), root->DocResManager().get());
}

TEST_F(DefaultScene, TheBuiltFilePassesTheFileOpenerAndWritesBackTheSame) {
  auto root = LoadSceneFromFile(std::filesystem::path(DP_DEFAULT_SCENE_FILE));
  ExpectTheUnderwaterSlide(*root);
  // Written again from what was read: the same document.
  EXPECT_EQ(SaveSceneDocument(*root, *root->DocResManager()), file);
}

TEST_F(DefaultScene, ItPlaysOnADevice) {
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice current{&device};
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  root->SetRenderContext(std::make_unique<RenderContext>());
  root->BuildRenderObjects();
  const ZQ_2D_Light& layer = *root->Slides()[0]->Light();
  ASSERT_TRUE(layer.Image().texture);
  EXPECT_EQ(layer.Image().width, 1920u);
  EXPECT_EQ(layer.Image().height, 1080u);
  root->Update(0.0f);
  root->Update(30.0f);
  EXPECT_EQ(root->CurrentSlideIndex(), 0);
  EXPECT_EQ(root->FadeAlpha(), 0.0f) << "one slide never fades";
  device.ClearRecords();
  root->Render(false);
  bool pictureDrawn = false;
  for (const auto& d : device.Draws()) pictureDrawn |= d.state.textures[0] == layer.Image().texture;
  EXPECT_TRUE(pictureDrawn);
  root.reset();
  RenderContextSlot::Set(nullptr);
}

// The music: 8 s exactly (so it repeats in step), soft, and faded at both
// ends so that the repeat has no seam.
TEST_F(DefaultScene, ItsMusicIsASoftSeamlessLoop) {
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  const NamedBlob& mp3 = root->AudioFiles()[0]->Data();
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "ambience.mp3";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp3.Data()), mp3.Size());
  }
  std::string why;
  auto device = sound::Device::OpenLoopback(scenebuild::kAmbienceRate, &why);
  ASSERT_TRUE(device) << why;
  auto stream = device->CreateStream(sound::VoiceKind::Playlist, &why);
  ASSERT_TRUE(stream && stream->Open(path, &why)) << why;
  EXPECT_EQ(stream->Duration(), 80'000'000);
  int ends = 0;
  stream->SetEndCallback([&] { ++ends; });
  stream->Run();
  std::vector<float> s;
  while (ends == 0 && s.size() < size_t(scenebuild::kAmbienceFrames) * 2 * 2) {
    std::vector<float> b = device->Render(4096);
    s.insert(s.end(), b.begin(), b.end());
    device->Pump();
  }
  ASSERT_EQ(ends, 1);
  auto rms = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(2 * (to - from)));
  };
  const size_t n = scenebuild::kAmbienceFrames, ms = scenebuild::kAmbienceRate / 1000;
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 0.3f) << "soft";
  EXPECT_GT(rms(n / 2 - 500 * ms, n / 2 + 500 * ms), 0.02) << "heard";
  EXPECT_LT(rms(0, 10 * ms), 0.002) << "faded in";
  EXPECT_LT(rms(n - 10 * ms, n), 0.002) << "faded out";
  root.reset();
}

TEST(DefaultSceneBuilder, SmallSeedDocumentsOpen) {
  RegisterAllClasses();
  for (const auto& [name, bytes] : scenebuild::BuildSeedDocuments()) {
    auto root = LoadSceneFromMemory(bytes);
    EXPECT_FALSE(root->Slides().empty()) << name;
  }
  ReleaseThreadDocResManager();
}

}  // namespace
