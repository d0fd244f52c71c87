// The default scene built at build time: as the program's "DZQ" 107 and as
// a document file it opens through the program's reading code with one
// slide whose underwater layer shows the underwater picture, with five fish
// objects, three plants and a flow of bubbles over it whose pictures the
// document carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <iterator>
#include <typeinfo>

#include "classes/all_classes.h"
#include "document/class_registry.h"
#include "scene/resman/doc_res_manager.h"
#include "effects/layers/fake_underwater.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/plant.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/image.h"
#include "platform/gfx/recording_device.h"
#include "platform/res/program_resources.h"
#include "platform/sound/device.h"
#include "platform/text.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"
#include "tests/effects/effects_test_util.h"
#include "tests/objects/sprites/sprite_draws.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_ambience.h"

namespace {

// Reads the scene the build wrote, byte for byte. A file that cannot be opened gives an empty
// vector rather than an error here, and the size check in TheEmbeddedDocumentOpens then reports
// the path.
std::vector<uint8_t> BuiltFile() {
  std::ifstream in(DP_DEFAULT_SCENE_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built document as the program embeds it, for each test only (the
// embedding tests check that this program has no 107 of its own).
struct DefaultScene : ::testing::Test {
  // Declared ahead of the table because members are initialised in order of declaration and the
  // table takes this buffer's address and size. Resizing or replacing the vector later would leave
  // the table pointing at old memory.
  std::vector<uint8_t> file = BuiltFile();
  res::ProgramResourceEntry table[1] = {{u"DZQ", 0, kEmbeddedSceneId, file.data(), file.size()}};
  // Declared last so that it is destroyed first, while the table and the bytes it was given still
  // exist.
  std::unique_ptr<res::ProgramResourceRegistration> registration;

  DefaultScene() {
    RegisterAllClasses();
    registration = std::make_unique<res::ProgramResourceRegistration>(table);
  }
  // Runs after the test body's own scene is gone and before the members are destroyed, so the
  // thread's manager is released while the embedded bytes are still there, and the next test
  // starts without it.
  ~DefaultScene() override { ReleaseThreadDocResManager(); }
};

// Shared by the tests that open the scene as a resource and as a file, so both ways in are held to
// the same values. A failed ASSERT leaves only this helper, not the test that called it.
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
  // typeid on the reference gives the object's dynamic type, so a class derived from the expected
  // one fails too. The match is also what makes the static_cast below valid.
  ASSERT_EQ(typeid(layer), typeid(FakeUndervater)) << "the underwater layer";
  const auto& water = static_cast<const FakeUndervater&>(*slide.Light()).Underwater();
  EXPECT_EQ(water.Amplitude().Value(), 18u);
  EXPECT_EQ(water.Frequency().Value(), 50u);
  // The same key is used twice: the layer must link to it and the manager's raw records must hold
  // it. Together these show that the picture comes with the document and the link does not point
  // outside it.
  const FileLinkKey key{tpx_string(scenebuild::kPictureName), 0};
  EXPECT_EQ(slide.Light()->ImageLink().Key(), key);
  ASSERT_NE(root.DocResManager(), nullptr);
  const auto& raw = root.DocResManager()->Tables().rawRecords;
  ASSERT_EQ(raw.count(key), 1u);
  // A single record means a still picture; the fish further down have one record per frame under
  // one key.
  ASSERT_EQ(raw.at(key).size(), 1u);
  gfx::DecodedImage picture;
  std::string error;
  ASSERT_TRUE(gfx::DecodeImage(raw.at(key).front().Bytes(), &picture, &error)) << error;
  EXPECT_EQ(picture.pixels.width, 1920u);
  EXPECT_EQ(picture.pixels.height, 1080u);
}

// Both list positions follow from the builder's own table, so a placement added there shifts the
// fish by itself. With three plants the bubbles are at 0, the plants at 1 to 3 and the first fish
// at 4.
constexpr size_t kPlantCount = std::size(scenebuild::kPlants);
constexpr size_t kFirstFish = 1 + kPlantCount;

// The plant at list place i (after the bubbles, the last placement first).
const scenebuild::PlantPlacement& PlantAt(size_t i) { return scenebuild::kPlants[kPlantCount - i]; }

// The slide's objects from the front: the bubbles, the plants, then the
// fish from the nearest to the farthest (the layer draws the list last
// first).
void ExpectTheFishAndBubbles(const ZQ_SlideContainer& slide) {
  const auto& objects = slide.FirstConstructors();
  // With three plants and five fish this is 4 + 5 = 9 objects. It has to be an ASSERT, as the
  // indexing below relies on the count.
  ASSERT_EQ(objects.size(), kFirstFish + std::size(scenebuild::kFish));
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
  // The top and bottom edges share one mode and one set of times, while the left and right edges
  // have the other mode, whose times are not checked.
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
  for (size_t i = kFirstFish; i < objects.size(); ++i) {
    // The builder's table runs opposite to the slide's list. With 9 objects, place 4 takes kFish[9
    // - 1 - 4] = kFish[4] and place 8 takes kFish[0].
    const scenebuild::FishPlacement& p = scenebuild::kFish[objects.size() - 1 - i];
    ASSERT_EQ(typeid(*objects[i]), typeid(ZQ_FishConstructor)) << i;
    const auto& fish = static_cast<const ZQ_FishConstructor&>(*objects[i]);
    // Floats are compared exactly on purpose: the document must give back the very values the
    // builder's table holds.
    EXPECT_EQ(fish.LeftFraction(), p.left) << i;
    EXPECT_EQ(fish.RightFraction(), p.right) << i;
    EXPECT_EQ(fish.TopFraction(), p.top) << i;
    EXPECT_EQ(fish.BottomFraction(), p.bottom) << i;
    // This and the range checks below test the builder's table as much as the reading: a placement
    // moved outside these limits fails here even if it is stored and read correctly.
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
    // Counts fish objects, not species, so a second placement that needs the flip would change the
    // expected total below.
    flipped += fish.FlipHorizontal().Value() != 0;
  }
  EXPECT_EQ(flipped, 1) << "the one picture that faces left";
}

// Three plants, each a 256 x 512 picture standing on the bottom edge.
void ExpectThePlants(const ZQ_SlideContainer& slide) {
  const auto& objects = slide.FirstConstructors();
  // At least, not exactly: only the places up to the last plant are read here, and the exact
  // length is checked with the fish.
  ASSERT_GE(objects.size(), kFirstFish);
  std::vector<unsigned> speeds;
  for (size_t i = 1; i < kFirstFish; ++i) {
    // PlantAt is valid for places 1 to kPlantCount only. Place 1 gives kPlants[2] and place 3
    // gives kPlants[0]; place 0, the bubbles, would index one past the end of the table.
    const scenebuild::PlantPlacement& p = PlantAt(i);
    ASSERT_EQ(typeid(*objects[i]), typeid(ZQ_Plant)) << i;
    const auto& plant = static_cast<const ZQ_Plant&>(*objects[i]);
    speeds.push_back(plant.Speed().Value());
    EXPECT_EQ(plant.Frequency().Value(), 50u);
    EXPECT_EQ(plant.WMagnitude().Value(), 35u);
    EXPECT_EQ(plant.BMagnitude().Value(), 35u);
    // The height follows from the picture and the scene: a 512 high plant standing on 1080 has its
    // centre at 1080 - 256 = 824. The corners below are that centre plus or minus 256 down and 128
    // across, so 568 to 1080.
    const math::Vec3 centre(p.x, 824.0f, 0.0f);
    EXPECT_EQ(plant.Position().Value(), centre) << i;
    EXPECT_EQ(plant.Rectangle().Corner(0).Value(), math::Vec3(p.x - 128, 568, 0)) << "left-top " << i;
    EXPECT_EQ(plant.Rectangle().Corner(1).Value(), math::Vec3(p.x - 128, 1080, 0)) << "left-bottom " << i;
    EXPECT_EQ(plant.Rectangle().Corner(2).Value(), math::Vec3(p.x + 128, 568, 0)) << "right-top " << i;
    EXPECT_EQ(plant.Rectangle().Corner(3).Value(), math::Vec3(p.x + 128, 1080, 0)) << "right-bottom " << i;
    EXPECT_EQ(plant.BlendMode().Value(), int32_t(0xCDCDCDCDu));
    EXPECT_FALSE(plant.NeedsBackground());
    EXPECT_EQ(plant.Colour().Color().Value(), 0x00FFFFFFu);
    EXPECT_EQ(plant.Colour().Transparency().Value(), 0u);
    EXPECT_EQ(plant.HorizontalFlip().Value(), 0);
    EXPECT_EQ(plant.VerticalFlip().Value(), 0);
    EXPECT_EQ(plant.Packed(), 0);
    // ItPlaysOnADevice looks for this same link in the recorded draws, there written as
    // "common_res.dll:112".
    EXPECT_EQ(plant.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 112}));
    ASSERT_EQ(plant.ImageLinks().size(), 1u);
    EXPECT_EQ(plant.ImageLinks()[0].Key(), (FileLinkKey{scenebuild::PlantPictureName(p.shape), 0}));
    // One sum stands for four checks against zero, so a failure shows the total and not which of
    // the values is off.
    EXPECT_EQ(plant.Lifetime().Value() + plant.EmissionRate().Value() + plant.Size().Value() +
                  plant.StartSpeed().Value(),
              0u);
    EXPECT_EQ(plant.EmissionSwitch().Value(), 0);
    EXPECT_TRUE(plant.Origins().empty());
    EXPECT_TRUE(plant.KeepGuid());
  }
  // Sorted so that the check does not depend on which plant has which speed. All three must
  // differ, because the playing test tells the plants' sway apart by them.
  std::sort(speeds.begin(), speeds.end());
  EXPECT_EQ(speeds, (std::vector<unsigned>{47, 50, 53}));
}

// The pictures the manager carries: an animation of 16 PNG frames with
// their durations per species, the bubble as one strip of 8 frames.
void ExpectTheSpritePictures(const ZQ_DocResManager& manager) {
  // Looks at the manager's tables as the opener left them. It has to run before anything asks for
  // the fish pictures, since it expects their texture sets to be still undecoded.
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
    // Compares the encoded bytes of two frames a quarter of the 16 frame cycle apart. The
    // four-iterator form of equal also copes with frames of different lengths, which simply count
    // as different.
    const std::span<const uint8_t> first = frames[0].Bytes(), fifth = frames[4].Bytes();
    EXPECT_FALSE(std::equal(first.begin(), first.end(), fifth.begin(), fifth.end())) << "the tail swings";
    const std::vector<float> durations(16, scenebuild::FishFrameDuration(species));
    EXPECT_EQ(tables.frameDurations.at(key), durations);
    ASSERT_EQ(tables.textureSets.count(key), 1u);
    // Its 16 pictures are decoded when something first asks for them.
    EXPECT_EQ(tables.unmadeSets.count(key), 1u);
    // The set exists with its durations but without textures, so the timing of an animation can be
    // known before its pictures are decoded.
    EXPECT_TRUE(tables.textureSets.at(key).textures.empty());
    EXPECT_EQ(tables.textureSets.at(key).durations, durations);
  }
  // The loop above compares the document with the builder's function, so a changed function would
  // still agree with itself. These fixed values pin it: 16 frames take 0.64 s, 0.32 s and 0.256 s.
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
  // The 8 matches the frame count checked on the flow object, which divides the strip. If the two
  // disagreed, frames would be cut across their edges.
  EXPECT_EQ(strip.pixels.width, 8 * strip.pixels.height) << "8 square frames side by side";
  // The strip is one record with no durations of its own; its pace is the flow object's atlas
  // frame rate.
  EXPECT_EQ(tables.frameDurations.count(bubble), 0u);

  // The plants: one still picture each, three shapes, standing on the
  // bottom row with clear water above and beside them.
  std::vector<std::vector<uint8_t>> plants;
  for (const scenebuild::PlantPlacement& p : scenebuild::kPlants) {
    const FileLinkKey key{scenebuild::PlantPictureName(p.shape), 0};
    ASSERT_EQ(tables.rawRecords.count(key), 1u);
    ASSERT_EQ(tables.rawRecords.at(key).size(), 1u);
    EXPECT_EQ(tables.frameDurations.count(key), 0u);
    gfx::DecodedImage picture;
    ASSERT_TRUE(gfx::DecodeImage(tables.rawRecords.at(key).front().Bytes(), &picture, &error)) << error;
    EXPECT_TRUE(picture.hasAlpha);
    const gfx::Pixels& px = picture.pixels;
    ASSERT_EQ(px.width, 256u);
    ASSERT_EQ(px.height, 512u);
    // Gives the four bytes of a pixel, red, green, blue, alpha, from rows stored without gaps. The
    // last pixel (255, 511) starts at (511 * 256 + 255) * 4 = 524284 of 524288 bytes.
    auto at = [&](uint32_t x, uint32_t y) { return &px.rgba[(size_t(y) * px.width + x) * 4]; };
    int rooted = 0;
    // Only fully opaque pixels of the last row count, so a soft edge that merely fades out near
    // the bottom does not pass for a stem.
    for (uint32_t x = 0; x < px.width; ++x) rooted += at(x, px.height - 1)[3] == 255;
    EXPECT_GT(rooted, 8) << "stems on the bottom row";
    // Alpha is never negative, so a sum of zero means that all four corners are fully clear.
    EXPECT_EQ(at(0, 0)[3] + at(255, 0)[3] + at(0, 511)[3] + at(255, 511)[3], 0) << "clear corners";
    size_t opaque = 0, green = 0;
    for (size_t i = 0; i < px.rgba.size(); i += 4) {
      // Pixels less than about half opaque are left out of both counts, so the colour of faint
      // edges does not matter.
      if (px.rgba[i + 3] < 128) continue;
      ++opaque;
      green += px.rgba[i + 1] > px.rgba[i] && px.rgba[i + 1] > px.rgba[i + 2];
    }
    // The picture has 256 * 512 = 131072 pixels, so the plant must cover more than 6553 of them
    // and, by the next check, fewer than 65536.
    EXPECT_GT(opaque, px.rgba.size() / 4 / 20) << "a cluster, not a few lines";
    EXPECT_LT(opaque, px.rgba.size() / 4 / 2) << "water between the leaves";
    // Equal counts mean that every pixel counted as opaque has more green than red and more green
    // than blue; a single grey or brown one fails.
    EXPECT_EQ(green, opaque) << "in greens";
    plants.push_back(px.rgba);
  }
  // Compared pair by pair, since three shapes could otherwise include a repeated one. The playing
  // test needs this too: it finds a plant's draw by its picture.
  EXPECT_NE(plants[0], plants[1]);
  EXPECT_NE(plants[1], plants[2]);
  EXPECT_NE(plants[0], plants[2]);
}

TEST_F(DefaultScene, TheEmbeddedDocumentOpens) {
  // A missing or truncated build result stops the test here with the path, before the opener sees
  // the bytes.
  ASSERT_GT(file.size(), 100000u) << DP_DEFAULT_SCENE_FILE;
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  ExpectTheUnderwaterSlide(*root);
  ExpectTheFishAndBubbles(*root->Slides()[0]);
  ExpectThePlants(*root->Slides()[0]);
  ExpectTheSpritePictures(*root->DocResManager());
  // Opening a scene also makes its manager the current one, which is the state the fixture's
  // destructor clears again.
  EXPECT_EQ(ZQ_DocResManager::Current(), root->DocResManager().get());
}

// Opens the file by its path instead of through the registered resource. The byte comparison at
// the end covers what the helpers do not look at: any field lost, reordered or rounded between
// reading and writing shows up there.
TEST_F(DefaultScene, TheBuiltFilePassesTheFileOpenerAndWritesBackTheSame) {
  auto root = LoadSceneFromFile(std::filesystem::path(DP_DEFAULT_SCENE_FILE));
  ExpectTheUnderwaterSlide(*root);
  ExpectTheFishAndBubbles(*root->Slides()[0]);
  ExpectThePlants(*root->Slides()[0]);
  // Written again from what was read: the same document.
  EXPECT_EQ(SaveSceneDocument(*root, *root->DocResManager()), file);
}

// The order of setup matters: the device is current before the scene loads, the effects are in the
// manager and the render context is set before the render objects are built, and only then is the
// show updated and drawn.
TEST_F(DefaultScene, ItPlaysOnADevice) {
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice current{&device};
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  // The module is not beside the tests: the document carries its effects.
  CarryShippedEffects(*root->DocResManager());
  root->SetRenderContext(std::make_unique<RenderContext>());
  root->BuildRenderObjects();
  const ZQ_2D_Light& layer = *root->Slides()[0]->Light();
  ASSERT_TRUE(layer.Image().texture);
  EXPECT_EQ(layer.Image().width, 1920u);
  EXPECT_EQ(layer.Image().height, 1080u);
  root->Update(0.0f);
  // 30 s is well past the slide's 10 s of show time and 1 s of fade, so a show that tried to move
  // on would have done so by now.
  root->Update(30.0f);
  EXPECT_EQ(root->CurrentSlideIndex(), 0);
  EXPECT_EQ(root->FadeAlpha(), 0.0f) << "one slide never fades";
  // Drops what building and updating recorded, so that the draw counts below belong to exactly one
  // Render call.
  device.ClearRecords();
  root->Render(false);
  bool pictureDrawn = false;
  // One draw with the layer's picture in the first texture slot is enough; the other draws of the
  // frame use other pictures.
  for (const auto& d : device.Draws()) pictureDrawn |= d.state.textures[0] == layer.Image().texture;
  EXPECT_TRUE(pictureDrawn);

  const auto& objects = root->Slides()[0]->FirstObjects();
  // The render objects keep the order of the constructors, so the places worked out from the
  // builder's tables hold for both lists.
  ASSERT_EQ(objects.size(), kFirstFish + std::size(scenebuild::kFish));
  for (size_t i = 0; i < objects.size(); ++i) ASSERT_TRUE(objects[i]) << "render object " << i;

  // Every plant: one quad of its picture through the sway effect's "Main",
  // standing on the bottom edge.
  std::vector<ZQ_Plant*> plants;
  for (size_t i = 1; i < kFirstFish; ++i) {
    // A plant is not a render object itself but the generator inside one, hence the two casts.
    // Either one failing stops the test before the pointer is used.
    auto* object = dynamic_cast<ZQ_ParticlesObj*>(objects[i].Get());
    ASSERT_NE(object, nullptr) << i;
    auto* plant = dynamic_cast<ZQ_Plant*>(object->Generator());
    ASSERT_NE(plant, nullptr) << i;
    plants.push_back(plant);
    ASSERT_FALSE(plant->TextureSets().empty());
    // The picture serves as the plant's identity among the recorded draws, which works because no
    // two plants share one.
    const TextureRef picture = plant->TextureSets()[0].CurrentTexture();
    ASSERT_TRUE(picture) << i;
    int draws = 0;
    for (const auto& d : device.Draws()) {
      auto t = d.effectTextures.find("Texture");
      if (t == d.effectTextures.end() || t->second != picture) continue;
      ++draws;
      EXPECT_EQ(d.effect, "common_res.dll:112") << i;
      EXPECT_EQ(d.technique, "Main") << i;
      EXPECT_EQ(d.primitiveCount, 2u) << "one quad, plant " << i;
      // Starts the extents inside out, so the first vertex replaces all four. Had the draw no
      // vertices, they would keep these values and fail the checks below.
      float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
      for (const DX_V::PCT& v : d.Vertices<DX_V::PCT>()) {
        left = std::min(left, v.x), right = std::max(right, v.x);
        top = std::min(top, v.y), bottom = std::max(bottom, v.y);
      }
      // The quad must reach the device with the very corners stored in the document, so the effect
      // gets an unswayed quad and the sway itself is not visible in these vertices.
      EXPECT_EQ(left, PlantAt(i).x - 128.0f) << i;
      EXPECT_EQ(right, PlantAt(i).x + 128.0f) << i;
      EXPECT_EQ(top, 568.0f) << i;
      EXPECT_EQ(bottom, 1080.0f) << "on the bottom edge, plant " << i;
    }
    // Exactly one: none would mean the plant is not drawn, and two would mean it is drawn twice in
    // a frame.
    EXPECT_EQ(draws, 1) << "plant " << i;
  }
  // Each sways at its own speed: the times it hands its effect after one
  // step stand as its speeds.
  auto timeOf = [&](const ZQ_Plant* plant) {
    for (const auto& d : device.Draws()) {
      auto t = d.effectTextures.find("Texture");
      if (t != d.effectTextures.end() && t->second == plant->TextureSets()[0].CurrentTexture())
        return d.effectFloats.at("Time")[0];
    }
    // Reached when no draw carries the plant's picture. A negative time fails the check on the
    // reference, and for another plant it makes the ratio negative.
    return -1.0f;
  };
  // The last plant in the list is the reference, matching PlantAt(kPlantCount) below. Comparing
  // ratios leaves out the factor between speed and time: speeds of 53 and 50 must give times in
  // the ratio 1.06, whatever that factor is.
  const float reference = timeOf(plants.back());
  ASSERT_GT(reference, 0.0f);
  for (size_t j = 0; j < plants.size(); ++j)
    EXPECT_NEAR(timeOf(plants[j]) / reference, float(PlantAt(j + 1).speed) / float(PlantAt(kPlantCount).speed),
                1e-5f)
        << "plant " << j;

  // Every sprite object: its frames, and one indexed draw of all its quads.
  for (size_t i = 0; i < objects.size(); ++i) {
    // Skips the plants, which are checked above and are not sprite arrays; the cast below would
    // fail for them.
    if (i >= 1 && i < kFirstFish) continue;
    auto* sprites = dynamic_cast<ZQ_SpriteArrayObj*>(objects[i].Get());
    ASSERT_NE(sprites, nullptr) << i;
    const ParticleTextureFrames& frames = sprites->TextureFrames();
    if (i == 0) {
      ASSERT_EQ(frames.textures.size(), 1u) << "the bubble strip";
      // The aspect is height over width of the whole strip, 1 / 8 = 0.125, and not that of a
      // single frame.
      EXPECT_FLOAT_EQ(frames.aspect, 0.125f) << "8 square frames side by side";
    } else {
      ASSERT_EQ(frames.textures.size(), 16u) << i;
      EXPECT_EQ(frames.durations.size(), 16u) << i;
    }
    for (const TextureRef& t : frames.textures) EXPECT_TRUE(t) << i;
    EXPECT_TRUE(sprite_test::OneIndexedDrawOfAllQuads(device, *sprites)) << "object " << i;
  }
  root.reset();
  RenderContextSlot::Set(nullptr);
}

// The music: 8 s exactly (so it repeats in step), soft, and faded at both
// ends so that the repeat has no seam.
TEST_F(DefaultScene, ItsMusicIsASoftSeamlessLoop) {
  auto root = LoadSceneFromResource(kEmbeddedSceneId);
  // A reference into the scene's own data, so the scene has to live at least until the bytes are
  // written out.
  const NamedBlob& mp3 = root->AudioFiles()[0]->Data();
  testsupport::TempDir dir;
  const std::filesystem::path path = dir.path() / "ambience.mp3";
  {
    // The inner block closes the file, and so flushes it, before the stream opens it by its path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(mp3.Data()), mp3.Size());
  }
  std::string why;
  // Rendered at the music's own rate, so that a frame of output stands for a frame of the music
  // and the positions below can be counted in its frames.
  auto device = sound::Device::OpenLoopback(scenebuild::kAmbienceRate, &why);
  ASSERT_TRUE(device) << why;
  auto stream = device->CreateStream(sound::VoiceKind::Playlist, &why);
  ASSERT_TRUE(stream && stream->Open(path, &why)) << why;
  // The duration is in units of 100 ns, 10,000,000 to the second, so 8 s is 80,000,000.
  EXPECT_EQ(stream->Duration(), 80'000'000);
  int ends = 0;
  stream->SetEndCallback([&] { ++ends; });
  stream->Run();
  std::vector<float> s;
  // The length limit is a way out if the end is never reported: frames times 2 channels times 2 is
  // twice the music's length. The ASSERT after the loop then fails instead of the test hanging.
  while (ends == 0 && s.size() < size_t(scenebuild::kAmbienceFrames) * 2 * 2) {
    std::vector<float> b = device->Render(4096);
    s.insert(s.end(), b.begin(), b.end());
    device->Pump();
  }
  ASSERT_EQ(ends, 1);
  // Takes a range in frames, doubles it for the two interleaved channels and averages over both.
  // The range must not be empty, as its length is the divisor.
  auto rms = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(2 * (to - from)));
  };
  const size_t n = scenebuild::kAmbienceFrames, ms = scenebuild::kAmbienceRate / 1000;
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 0.3f) << "soft";
  // One second around the middle must be heard, or silence would pass the checks for softness and
  // for the fades.
  EXPECT_GT(rms(n / 2 - 500 * ms, n / 2 + 500 * ms), 0.02) << "heard";
  // The limit for the first and last 10 ms is a tenth of the level the middle must exceed, so the
  // end meets the start close to silence.
  EXPECT_LT(rms(0, 10 * ms), 0.002) << "faded in";
  EXPECT_LT(rms(n - 10 * ms, n), 0.002) << "faded out";
  root.reset();
}

// Every seed opens and fits the fuzz run's smallest -max_len (16 KiB) whole,
// and every class of every registry has a document of its own that stores it.
TEST(DefaultSceneBuilder, SmallSeedDocumentsOpenOneForEveryClass) {
  // This test does without the fixture, so it registers the classes itself and releases the
  // thread's manager itself further down.
  RegisterAllClasses();
  const auto seeds = scenebuild::BuildSeedDocuments();
  for (const auto& [name, bytes] : seeds) {
    // Each scene is destroyed at the end of its turn, so the manager is released below only after
    // the last one has gone.
    auto root = LoadSceneFromMemory(bytes);
    EXPECT_FALSE(root->Slides().empty()) << name;
    EXPECT_LE(bytes.size(), 16384u) << name;
  }
  ReleaseThreadDocResManager();
  std::vector<std::u16string> classes;
  // The second parameter is generic because the four registries hold different kinds of entry;
  // only the name is used.
  auto add = [&](std::u16string_view name, const auto&) { classes.emplace_back(name); };
  ReaderRegistry().ForEach(add);
  LightReaderRegistry().ForEach(add);
  SlideReaderRegistry().ForEach(add);
  TimeLineReaderRegistry().ForEach(add);
  // A floor on the count, since with empty registries the loop below would check nothing and pass.
  EXPECT_GE(classes.size(), 40u);
  for (const std::u16string& c : classes) {
    const std::string file = "class_" + plat::ToUtf8(c) + ".kwd";
    auto it = std::find_if(seeds.begin(), seeds.end(), [&](const auto& seed) { return seed.first == file; });
    ASSERT_NE(it, seeds.end()) << file;
    // The record's header names the class in UTF-16.
    std::vector<uint8_t> stored;
    // Writes each character low byte first, as the document stores it: 'Z', 0x5A, becomes 5A 00.
    for (char16_t ch : c) stored.insert(stored.end(), {uint8_t(ch), uint8_t(ch >> 8)});
    EXPECT_NE(std::search(it->second.begin(), it->second.end(), stored.begin(), stored.end()), it->second.end()) << file;
  }
}

}  // namespace
