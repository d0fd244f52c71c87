// A document with one object of each light and placed sprite class over a
// dark picture, each on a picture the test draws, read back by the scene
// opener and played: every object is one indexed draw of all its quads,
// and headless for 4 s the rays and the fog move, the lightning's column is
// lit only while a flash is on, and no frame is a single colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/sprites/sprite_draws.h"

namespace {

constexpr uint32_t kW = 1280, kH = 720;
constexpr uint32_t kNight = 0xFF101820u;
// The objects in the slide's list, and the scene columns they keep to.
enum : size_t { kRays, kFog, kSparkles, kPlaced, kFlower, kDischarge, kGrass, kLightning, kObjects };
// The limits follow from the fractions set below times 1280. The rays start between 0 and 0.07,
// which is 0 to about 90, and get room for half their width and 4 s of drift. The fog's 0.25 to
// 0.35 is 320 to 448, and the lightning's left edge of 0.88 is about 1126. Change a fraction and
// its column must follow.
constexpr uint32_t kRaysRight = 150, kFogLeft = 330, kFogRight = 440, kLightningLeft = 1100;

using Rgba = std::array<uint8_t, 4>;

// A w x h PNG whose pixel (x, y) is rgba(x, y, w, h).
template <class F>
std::vector<uint8_t> Png(uint32_t w, uint32_t h, F rgba) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  // Four bytes a pixel; the loops go row by row because the rows of the picture are stored one
  // after another.
  p.rgba.reserve(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Sampled at pixel centres, so a shape around w / 2 comes out symmetric: in a width of 16
      // the columns 7 and 8 are at 7.5 and 8.5, both half a pixel from the middle.
      const Rgba c = rgba(float(x) + 0.5f, float(y) + 0.5f, float(w), float(h));
      p.rgba.insert(p.rgba.end(), c.begin(), c.end());
    }
  return gfx::EncodePng(p);
}

// The clamp comes before the cast because callers pass values below 0, and converting a negative
// float to an unsigned byte is undefined. The cast truncates, so 0.5 becomes 127.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// White fading out with the distance from the middle (0 at the edge).
Rgba SoftDisc(float x, float y, float w, float h, Rgba tint = {255, 255, 255, 255}) {
  // Maps the picture to -1..1 on both axes. In the corners the distance reaches about 1.4, so the
  // alpha goes below 0 there and Byte cuts it to 0.
  const float dx = 2.0f * x / w - 1.0f, dy = 2.0f * y / h - 1.0f;
  return {tint[0], tint[1], tint[2], Byte(1.0f - std::sqrt(dx * dx + dy * dy))};
}

// Holds the manager by reference, so the manager must outlive it. Carry files a PNG under a key
// and returns that same key, which is what links an object to its picture.
struct Pictures {
  ZQ_DocResManager& manager;
  FileLinkKey Carry(const char16_t* name, std::vector<uint8_t> png) {
    const FileLinkKey key{name, 0};
    ResourceRecord record(key.name);
    record.SetData(std::move(png));
    // Assigning replaces whatever was filed under this key, so two pictures of one document need
    // different names.
    manager.Tables().rawRecords[key] = {std::move(record)};
    return key;
  }
};

template <class T>
std::unique_ptr<T> Sprites(const FileLinkKey& picture, unsigned count, unsigned size) {
  auto c = std::make_unique<T>();
  c->Image().SetKey(picture);
  c->SpriteCount().SetValue(count);
  c->Size().SetValue(size);
  return c;
}

// Builds on Sprites with a count of one, then gives that single sprite its own place and angle
// instead of a range of fractions to be scattered in.
template <class T>
std::unique_ptr<T> Placed(const FileLinkKey& picture, int32_t x, int32_t y, unsigned size, unsigned angle) {
  auto c = Sprites<T>(picture, 1, size);
  c->Box().First().Store(x);
  c->Box().Second().Store(y);
  c->Angle().SetValue(angle);
  return c;
}

// The objects must be pushed in the order of the enum above, since the tests index the opened
// slide with kLightning and expect kObjects entries. The manager has to live until the save at the
// end, which reads the pictures from it.
std::vector<uint8_t> LightAndPlacedDocument() {
  ZQ_DocResManager manager;
  Pictures pictures{manager};
  const FileLinkKey night = pictures.Carry(u"night.png", Png(kW, kH, [](float, float, float, float) {
    return Rgba{0x18, 0x10, 0x20, 0xFF};  // the colour kNight
  }));
  const FileLinkKey ray = pictures.Carry(u"ray.png", Png(16, 64, [](float x, float, float w, float) {
    return Rgba{255, 250, 220, Byte(1.0f - std::fabs(2.0f * x / w - 1.0f))};
  }));
  const FileLinkKey glint = pictures.Carry(u"glint.png", Png(16, 16, [](float x, float y, float w, float h) {
    return SoftDisc(x, y, w, h);
  }));
  const FileLinkKey cloud = pictures.Carry(u"cloud.png", Png(64, 64, [](float x, float y, float w, float h) {
    return SoftDisc(x, y, w, h, {200, 200, 210, 255});
  }));
  // The bolt is a band 6 pixels wide that swings 6 pixels to each side of the middle. Everything
  // else is fully transparent, so the sprite's quad itself leaves no mark on the scene.
  const FileLinkKey flash = pictures.Carry(u"flash.png", Png(32, 32, [](float x, float y, float w, float) {
    const bool bolt = std::fabs(x - (w / 2 + 6.0f * std::sin(y / 4.0f))) < 3.0f;
    return bolt ? Rgba{230, 235, 255, 255} : Rgba{0, 0, 0, 0};
  }));
  // The disc is given h / 2 as its height, so the blossom is a full circle in the upper 32 rows;
  // the stem below it is 4 pixels wide.
  const FileLinkKey flower = pictures.Carry(u"flower.png", Png(32, 64, [](float x, float y, float w, float h) {
    if (y < h / 2) return SoftDisc(x, y, w, h / 2, {240, 80, 120, 255});
    return std::fabs(x - w / 2) < 2.0f ? Rgba{40, 160, 40, 255} : Rgba{0, 0, 0, 0};
  }));
  // The blade widens downwards. The extra 0.5 keeps the tip visible: in the top row the limit is 4
  // * 0.5 / 32 + 0.5 = 0.5625, which takes in the two middle columns; without it that row would be
  // empty.
  const FileLinkKey blade = pictures.Carry(u"blade.png", Png(8, 32, [](float x, float y, float w, float h) {
    return std::fabs(x - w / 2) < (w / 2) * (y / h) + 0.5f ? Rgba{60, 200, 60, 255} : Rgba{0, 0, 0, 0};
  }));
  // Four frames of 32 pixels side by side, matching the 4 given to SetAtlas. The swing grows from
  // 8 to 14 pixels and the wave gets longer from frame to frame, so no two frames look alike.
  const FileLinkKey strip = pictures.Carry(u"sparks.png", Png(128, 32, [](float x, float y, float, float) {
    const float frame = std::floor(x / 32.0f), u = x - 32.0f * frame;
    const bool arc = std::fabs(y - (16.0f + (8.0f + 2.0f * frame) * std::sin(u / (3.0f + frame)))) < 2.0f;
    return arc ? Rgba{180, 200, 255, 255} : Rgba{0, 0, 0, 0};
  }));

  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(night);
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  auto& list = slide->FirstConstructors();

  auto rays = Sprites<ZQ_GodRayConstructor>(ray, 3, 40);
  rays->SetFractions(0.0f, 0.07f, 0.0f, 1.0f);
  rays->SetAlphaRange(0.5f, 0.2f, 1.0f);
  rays->BlendMode().SetValue(1);
  list.push_back(std::move(rays));
  auto fog = Sprites<ZQ_FogConstructor>(cloud, 3, 120);
  fog->SetFractions(0.25f, 0.35f, 0.2f, 0.8f);
  fog->SetMaxDrifts(20.0f, 20.0f);
  fog->SetAlphaRange(0.4f, 0.2f, 1.0f);
  list.push_back(std::move(fog));
  auto sparkles = Sprites<ZQ_SparkleConstructor>(glint, 10, 24);
  sparkles->SetFractions(0.45f, 0.55f, 0.1f, 0.9f);
  sparkles->SetAlphaRange(0.8f, 0.0f, 1.0f);
  list.push_back(std::move(sparkles));
  list.push_back(Placed<ZQ_StatObjConstructor>(flower, 880, 180, 80, 30));
  auto swaying = Placed<ZQ_FlowerConstructor>(flower, 880, 400, 100, 0);
  swaying->SetAmplitude(10.0f);
  list.push_back(std::move(swaying));
  auto discharge = Placed<ZQ_DischargeConstructor>(strip, 880, 600, 100, 0);
  discharge->SetAtlas(4, 12.0f, true);
  discharge->BlendMode().SetValue(1);
  list.push_back(std::move(discharge));
  auto grass = Sprites<ZQ_GrassConstructor>(blade, 20, 60);
  grass->SetFractions(0.76f, 0.84f, 0.0f, 1.0f);
  list.push_back(std::move(grass));
  // One sprite alone, so that the alpha of the first sprite speaks for the whole lightning column
  // in the playing test.
  auto lightning = Sprites<ZQ_LightingConstructor>(flash, 1, 100);
  lightning->SetFractions(0.88f, 1.0f, 0.1f, 0.9f);
  // Pauses are in hundredths of a second, so 40 to 60 means 0.4 to 0.6 s, short enough for several
  // flashes within the 4 s played.
  lightning->Pause().Low().SetValue(40u);
  lightning->Pause().High().SetValue(60u);
  list.push_back(std::move(lightning));

  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// Pixels of columns [x0, x1) that differ from the picture's colour by more
// than a little; every `every`-th pixel of every `every`-th row.
int LitPixels(const gfx::Pixels& px, uint32_t x0, uint32_t x1, uint32_t every = 1) {
  int n = 0;
  for (uint32_t y = 0; y < px.height; y += every)
    for (uint32_t x = x0; x < x1; x += every) {
      const gfx::Color c = px.At(x, y);
      int d = 0;
      // Takes the largest difference of the three colour channels and leaves alpha out. Both sides
      // become int before the subtraction, as an unsigned difference would wrap around for a
      // darker pixel.
      for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((c >> shift) & 0xFF) - int((kNight >> shift) & 0xFF)));
      n += d > 24;
    }
  return n;
}

// Pixels of columns [x0, x1) whose colour differs between two frames.
int ChangedPixels(const gfx::Pixels& a, const gfx::Pixels& b, uint32_t x0, uint32_t x1) {
  int n = 0;
  // The mask drops the alpha byte. Both frames must have the same size, since the loop goes by the
  // height of the first.
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = x0; x < x1; ++x) n += (a.At(x, y) & 0xFFFFFFu) != (b.At(x, y) & 0xFFFFFFu);
  return n;
}

// The document is a member initialiser, so it is built and saved before the constructor's body
// registers the classes; the tests load it after that.
struct LightPlacedScene : ::testing::Test {
  LightPlacedScene() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
  ~LightPlacedScene() override { ReleaseThreadDocResManager(); }
  const std::vector<uint8_t> document = LightAndPlacedDocument();
};

TEST_F(LightPlacedScene, EachObjectIsOneIndexedDrawOfAllItsQuads) {
  gfx::RecordingDevice device{kW, kH};
  ScopedCurrentDevice current{&device};
  auto root = LoadSceneFromMemory(document);
  root->SetRenderContext(std::make_unique<RenderContext>());
  root->BuildRenderObjects();
  root->Update(0.0);
  root->Update(1.0);
  // Drops what building and updating recorded, so the check below sees the draws of this one
  // Render.
  device.ClearRecords();
  root->Render(false);
  const auto& objects = root->Slides()[0]->FirstObjects();
  ASSERT_EQ(objects.size(), size_t(kObjects));
  for (size_t i = 0; i < objects.size(); ++i) {
    auto* sprites = dynamic_cast<ZQ_SpriteArrayObj*>(objects[i].Get());
    ASSERT_NE(sprites, nullptr) << i;
    // Stops here when the picture was not found, so that a lost link shows up as such and not as a
    // missing draw.
    ASSERT_TRUE(sprites->CurrentFrameTexture()) << "the picture of object " << i;
    EXPECT_TRUE(sprite_test::OneIndexedDrawOfAllQuads(device, *sprites)) << "object " << i;
  }
  // The scene is destroyed while the device is still alive and current; the slot is cleared
  // afterwards so that no context carries over to the next test.
  root.reset();
  RenderContextSlot::Set(nullptr);
}

TEST_F(LightPlacedScene, FourSecondsPlayedHeadless) {
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(document));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_EQ(slide->FirstObjects().size(), size_t(kObjects));
  slide->Light()->OnResetDevice();
  auto* lightning = dynamic_cast<ZQ_SpriteArrayObj*>(slide->FirstObjects()[kLightning].Get());
  ASSERT_NE(lightning, nullptr);
  // typeid of a reference gives the dynamic type, so this confirms that the index kLightning still
  // points at the lightning.
  ASSERT_EQ(typeid(lightning->Control()), typeid(ZQ_LightingConstructor));

  gfx::Pixels early, late;
  int litFrames = 0, darkFrames = 0;
  // 241 frames, since both ends count: frame 240 is at exactly 4 s. Update gets the absolute time,
  // not the step.
  for (int f = 0; f <= 240; ++f) {
    SCOPED_TRACE(f);
    slide->Update(f / 60.0);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    gfx::Pixels px = scene.Shot();
    ASSERT_EQ(px.width, kW);
    // Steps of 4 both ways look at one pixel in 16, so the limit of 2000 pixels is divided by 16
    // as well, to 125.
    EXPECT_GT(LitPixels(px, 0, kW, 4), 2000 / 16) << "not one colour";
    const float alpha = lightning->Sprites().front().alpha;
    const int lit = LitPixels(px, kLightningLeft, kW);
    if (lit > 0) {
      EXPECT_GT(alpha, 0.0f) << "lit only while a flash is on";
      ++litFrames;
    } else {
      // Not compared with 0, because a flash that has almost faded can stay within the tolerance
      // of LitPixels and count as dark.
      EXPECT_LT(alpha, 0.2f) << "a bright flash shows";
      ++darkFrames;
    }
    // Moving the picture out is fine at this point, as the frame's counts are done. Frames 30 and
    // 200 are almost 3 s apart, which gives the slow drift time to show.
    if (f == 30) early = std::move(px);
    if (f == 200) late = std::move(px);
  }
  // Loose lower bounds, as the number of lit frames depends on the draws for pauses and
  // re-flashes.
  EXPECT_GE(litFrames, 20);
  EXPECT_GE(darkFrames, 60);
  EXPECT_GT(ChangedPixels(early, late, 0, kRaysRight), 500) << "the rays drift and pulse";
  EXPECT_GT(ChangedPixels(early, late, kFogLeft, kFogRight), 500) << "the fog drifts, pulses and turns";
}

}  // namespace
