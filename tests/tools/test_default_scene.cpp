// The default scene built at build time: as the program's "DZQ" 107 and as
// a document file it opens through the program's reading code with one
// slide whose underwater layer shows the underwater picture, with five fish
// objects and a flow of bubbles over it whose pictures the document carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <iterator>
#include <typeinfo>

#include "classes/all_classes.h"
#include "document/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/sprite_array_obj.h"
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

// The slide's objects from the front: the bubbles, then the fish from the
// nearest to the farthest (the layer draws the list last first).
void ExpectTheFishAndBubbles(const ZQ_SlideContainer& slide) {
  const auto& objects = slide.FirstConstructors();
  ASSERT_EQ(objects.size(), 1 + std::size(scenebuild::kFish));
  ASSERT_EQ(typeid(*objects[0]), typeid(ZQ_FlowConstructor));
  const auto& flow = static_cast<const ZQ_FlowConstructor&>(*objects[0]);
  EXPECT_EQ(flow.Angle().Value(), 90u);
  EXPECT_EQ(flow.FlowSpeed(), 60.0f);
  EXPECT_EQ(flow.LateralAmplitude().Value(), 10u);
  EXPECT_EQ(flow.WanderRate().Value(), 2u);
  EXPECT_EQ(flow.SpriteCount().Value(), 40u);
  EXPECT_EQ(flow.Size().Value(), 24u);
  EXPECT_EQ(flow.MinSizeFactor(), 0.5f);
  EXPECT_EQ(flow.MaxSizeFactor(), 1.0f);
  EXPECT_EQ(flow.Opacity().Value(), 20u);
  EXPECT_TRUE(flow.AnimateAtlas());
  EXPECT_EQ(flow.AtlasFrameCount(), 8u);
  EXPECT_EQ(flow.AtlasFrameRate(), 8.0f);
  EXPECT_EQ(flow.Image().Key(), (FileLinkKey{u"bubble.png", 0}));
  for (int32_t side : {ZQ_BoundControl::kTop, ZQ_BoundControl::kBottom}) {
    const ZQ_BoundControl& c = flow.Bounds(side);
    EXPECT_EQ(c.Mode().Value(), 0) << side;
    EXPECT_EQ(c.FadeOutTime().Value(), 500u);
    EXPECT_EQ(c.FadeInTime().Value(), 500u);
    EXPECT_EQ(c.MinWait().Value(), 0u);
    EXPECT_EQ(c.MaxWait().Value(), 2000u);
  }
  EXPECT_EQ(flow.Bounds(ZQ_BoundControl::kLeft).Mode().Value(), 1);
  EXPECT_EQ(flow.Bounds(ZQ_BoundControl::kRight).Mode().Value(), 1);

  int flipped = 0;
  for (size_t i = 1; i < objects.size(); ++i) {
    const scenebuild::FishPlacement& p = scenebuild::kFish[objects.size() - 1 - i];
    ASSERT_EQ(typeid(*objects[i]), typeid(ZQ_FishConstructor)) << i;
    const auto& fish = static_cast<const ZQ_FishConstructor&>(*objects[i]);
    EXPECT_EQ(fish.LeftFraction(), p.left) << i;
    EXPECT_EQ(fish.RightFraction(), p.right) << i;
    EXPECT_EQ(fish.TopFraction(), p.top) << i;
    EXPECT_EQ(fish.BottomFraction(), p.bottom) << i;
    EXPECT_GE(fish.TopFraction(), 0.25f) << "in the lower three quarters";
    EXPECT_EQ(fish.SpriteCount().Value(), p.count) << i;
    EXPECT_GE(p.count, 1u);
    EXPECT_LE(p.count, 3u);
    EXPECT_EQ(fish.Size().Value(), p.size) << i;
    EXPECT_GE(p.size, 96u);
    EXPECT_LE(p.size, 180u);
    EXPECT_EQ(fish.MaxSpeedX(), p.maxSpeedX) << i;
    EXPECT_EQ(fish.MaxSpeedY(), p.maxSpeedY) << i;
    EXPECT_GE(p.maxSpeedX, 40.0f);
    EXPECT_LE(p.maxSpeedX, 90.0f);
    EXPECT_GE(p.maxSpeedY, 15.0f);
    EXPECT_LE(p.maxSpeedY, 30.0f);
    EXPECT_EQ(fish.Image().Key(), (FileLinkKey{scenebuild::FishPictureName(p.species), 0})) << i;
    flipped += fish.FlipHorizontal().Value() != 0;
  }
  EXPECT_EQ(flipped, 1) << "the one picture that faces left";
}

// The pictures the manager carries: an animation of 16 PNG frames with
// their durations per species, the bubble as one strip of 8 frames.
void ExpectTheSpritePictures(const ZQ_DocResManager& manager) {
  const DocResourceTables& tables = manager.Tables();
  for (scenebuild::FishSpecies species :
       {scenebuild::FishSpecies::Clown, scenebuild::FishSpecies::Tang, scenebuild::FishSpecies::Angel}) {
    const FileLinkKey key{scenebuild::FishPictureName(species), 0};
    ASSERT_EQ(tables.rawRecords.count(key), 1u);
    const auto& frames = tables.rawRecords.at(key);
    ASSERT_EQ(frames.size(), 16u);
    for (const ResourceRecord& frame : frames) {
      gfx::DecodedImage picture;
      std::string error;
      ASSERT_TRUE(gfx::DecodeImage(frame.Bytes(), &picture, &error)) << error;
      EXPECT_TRUE(picture.hasAlpha);
      EXPECT_EQ(picture.pixels.width, 128u);
      EXPECT_EQ(picture.pixels.height, 64u);
    }
    const std::span<const uint8_t> first = frames[0].Bytes(), fifth = frames[4].Bytes();
    EXPECT_FALSE(std::equal(first.begin(), first.end(), fifth.begin(), fifth.end())) << "the tail swings";
    const std::vector<float> durations(16, scenebuild::FishFrameDuration(species));
    EXPECT_EQ(tables.frameDurations.at(key), durations);
    ASSERT_EQ(tables.textureSets.count(key), 1u);
    EXPECT_EQ(tables.textureSets.at(key).textures.size(), 16u);
    EXPECT_EQ(tables.textureSets.at(key).durations, durations);
  }
  EXPECT_EQ(scenebuild::FishFrameDuration(scenebuild::FishSpecies::Clown), 0.04f);
  EXPECT_EQ(scenebuild::FishFrameDuration(scenebuild::FishSpecies::Tang), 0.02f);
  EXPECT_EQ(scenebuild::FishFrameDuration(scenebuild::FishSpecies::Angel), 0.016f);
  const FileLinkKey bubble{u"bubble.png", 0};
  ASSERT_EQ(tables.rawRecords.count(bubble), 1u);
  ASSERT_EQ(tables.rawRecords.at(bubble).size(), 1u);
  gfx::DecodedImage strip;
  std::string error;
  ASSERT_TRUE(gfx::DecodeImage(tables.rawRecords.at(bubble).front().Bytes(), &strip, &error)) << error;
  EXPECT_TRUE(strip.hasAlpha);
  EXPECT_EQ(strip.pixels.width, 8 * strip.pixels.height) << "8 square frames side by side";
  EXPECT_EQ(tables.frameDurations.count(bubble), 0u);
}

TEST_F(DefaultScene, TheEmbeddedDocumentOpens) {
  ASSERT_GT(file.size(), 100000u) << DP_DEFAULT_SCENE_FILE;
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  ExpectTheUnderwaterSlide(*root);
  ExpectTheFishAndBubbles(*root->Slides()[0]);
  ExpectTheSpritePictures(*root->DocResManager());
  EXPECT_EQ(ZQ_DocResManager::Current(), root->DocResManager().get());
}

TEST_F(DefaultScene, TheBuiltFilePassesTheFileOpenerAndWritesBackTheSame) {
  auto root = LoadSceneFromFile(std::filesystem::path(DP_DEFAULT_SCENE_FILE));
  ExpectTheUnderwaterSlide(*root);
  ExpectTheFishAndBubbles(*root->Slides()[0]);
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

  // Every sprite object: its frames, and one indexed draw of all its quads.
  const auto& objects = root->Slides()[0]->FirstObjects();
  ASSERT_EQ(objects.size(), 6u);
  for (size_t i = 0; i < objects.size(); ++i) {
    auto* sprites = dynamic_cast<ZQ_SpriteArrayObj*>(objects[i].Get());
    ASSERT_NE(sprites, nullptr) << i;
    const ParticleTextureFrames& frames = sprites->TextureFrames();
    if (i == 0) {
      ASSERT_EQ(frames.textures.size(), 1u) << "the bubble strip";
      EXPECT_FLOAT_EQ(frames.aspect, 0.125f) << "8 square frames side by side";
    } else {
      ASSERT_EQ(frames.textures.size(), 16u) << i;
      EXPECT_EQ(frames.durations.size(), 16u) << i;
    }
    for (const TextureRef& t : frames.textures) EXPECT_TRUE(t) << i;
    int draws = 0;
    for (const auto& d : device.Draws()) {
      if (d.state.stream != sprites->vertices.buffer) continue;
      ++draws;
      EXPECT_TRUE(d.indexed) << i;
      EXPECT_EQ(d.primitiveCount, 2u * uint32_t(sprites->GetSpriteCount())) << i;
    }
    EXPECT_EQ(draws, 1) << "object " << i;
  }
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
