// A slide with one explosion over a dark picture, on a gradient and a noise
// picture the test draws, seed 7 and a random time line, read back by the
// scene opener and played headless for 4 s: lit at the centre while the
// time line is on, another shape at the next burst, nothing drawn while
// off, and the same frames in every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/fx_obj.h"
#include "platform/gfx/image_write.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "scene/timing/legacy_time_line.h"
#include "scene/timing/time_line.h"
#include "tests/effects/scene_play.h"

namespace {

int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

// The largest difference of a colour channel between two pixels.
int Difference(gfx::Color a, gfx::Color b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, shift) - Channel(b, shift)));
  return d;
}

constexpr uint32_t kW = 1280, kH = 720;
constexpr uint32_t kNight = 0xFF101820u;
constexpr int kFramesPerSecond = 30;

// A w x h PNG whose pixel (x, y) has the colour of colour(u, v) (ARGB, u
// and v the pixel's middle as fractions of the picture).
template <class F>
std::vector<uint8_t> PngOf(uint32_t w, uint32_t h, F colour) {
  gfx::Pixels p{w, h, {}};
  p.rgba.reserve(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = colour((x + 0.5) / w, (y + 0.5) / h);
      for (int shift : {16, 8, 0, 24}) p.rgba.push_back(uint8_t(c >> shift));
    }
  return gfx::EncodePng(p);
}

FileLinkKey CarryPng(ZQ_DocResManager& manager, const char16_t* name, std::vector<uint8_t> png) {
  const FileLinkKey key{name, 0};
  ResourceRecord record(key.name);
  record.SetData(std::move(png));
  manager.Tables().rawRecords[key] = {std::move(record)};
  return key;
}

uint32_t Grey(double v) {
  const uint32_t g = uint32_t(std::clamp(v, 0.0, 1.0) * 255.0);
  return 0xFF000000u | g << 16 | g << 8 | g;
}

// One explosion of 480 pixels in the middle of a dark picture, seed 7, on a
// random time line: fading in for 0.25 s, on for 1 s, fading out for
// 0.25 s, off for 0.5 s.
std::vector<uint8_t> ExplosionDocument() {
  RegisterSceneClasses();  // the time line is made by its class name
  ZQ_DocResManager manager;
  const FileLinkKey night = CarryPng(manager, u"night.png", PngOf(kW, kH, [](double, double) { return kNight; }));
  const FileLinkKey gradient = CarryPng(manager, u"fire.png", PngOf(64, 4, [](double u, double) {
    return uint32_t(u * 255) << 24 | 0xFF0000u | uint32_t(120 + 135 * u) << 8 | uint32_t(40 + 215 * u * u);
  }));
  const FileLinkKey noise = CarryPng(manager, u"noise.png", PngOf(64, 64, [](double u, double v) {
    const double a = 2 * std::numbers::pi * u, b = 2 * std::numbers::pi * v;
    return Grey(0.5 + 0.3 * std::sin(3 * a) * std::cos(2 * b) + 0.2 * std::sin(a + 4 * b));
  }));

  auto explosion = std::make_unique<ZQ_ExplosionConstructor>();
  explosion->Image().SetKey(gradient);
  explosion->SecondImage().SetKey(noise);
  explosion->Size().SetValue(480u);
  explosion->Centre().SetValue(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  explosion->Seed().SetValue(7u);
  AttachLegacyTimeLine(explosion->Timing(),
                       {.onLow = 100, .onHigh = 100, .offLow = 50, .offHigh = 50, .fadeIn = 25, .fadeOut = 25});

  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(night);
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  slide->FirstConstructors().push_back(std::move(explosion));
  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// Pixels that differ from the picture's colour by more than a little.
std::vector<bool> LitMask(const gfx::Pixels& px) {
  std::vector<bool> lit(size_t(px.width) * px.height);
  for (uint32_t y = 0; y < px.height; ++y)
    for (uint32_t x = 0; x < px.width; ++x) lit[size_t(y) * px.width + x] = Difference(px.At(x, y), kNight) > 24;
  return lit;
}

uint64_t Fingerprint(const gfx::Pixels& px) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : px.rgba) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct Played {
  std::vector<uint64_t> fingerprints;
  std::vector<int32_t> states;
  std::vector<std::vector<bool>> lit;  // of the frames `lit` asks for
};

class ExplosionScene : public ::testing::Test {
 protected:
  ExplosionScene() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
  ~ExplosionScene() override { ReleaseThreadDocResManager(); }

  // Four seconds at 30 frames a second.
  void Play(Played& out, const std::vector<int>& keep) {
    plat::SRand(3);
    HeadlessScenePlay scene(kW, kH);
    ASSERT_NO_FATAL_FAILURE(scene.Open(document));
    scene.Build();
    ZQ_SlideContainer* slide = scene.Slide(0);
    ASSERT_EQ(slide->FirstObjects().size(), 1u);
    slide->Light()->OnResetDevice();
    auto* obj = dynamic_cast<ZQ_FXObj*>(slide->FirstObjects()[0].Get());
    ASSERT_NE(obj, nullptr);
    const auto& c = static_cast<const ZQ_ExplosionConstructor&>(obj->Control());
    ASSERT_TRUE(c.GetEffect() && c.GradientTexture() && c.NoiseTexture());
    for (int f = 0; f <= 4 * kFramesPerSecond; ++f) {
      SCOPED_TRACE(f);
      slide->Update(double(f) / kFramesPerSecond);
      scene.DrawSlide(*slide);
      ASSERT_EQ(scene.Device().TakeGlError(), 0u);
      const gfx::Pixels px = scene.Shot();
      ASSERT_EQ(px.width, kW);
      const int32_t state = c.Timing().Current()->GetState();
      out.fingerprints.push_back(Fingerprint(px));
      out.states.push_back(state);
      const gfx::Color centre = px.At(kW / 2, kH / 2);
      if (state == TPX_Timing::kOn) {
        EXPECT_GT(Difference(centre, kNight), 60) << "lit at the centre while on";
      }
      if (state == TPX_Timing::kOff) {
        int drawn = 0;
        for (uint32_t y = 0; y < kH; y += 2)
          for (uint32_t x = 0; x < kW; x += 2) drawn += (px.At(x, y) & 0xFFFFFFu) != (kNight & 0xFFFFFFu);
        EXPECT_EQ(drawn, 0) << "nothing drawn while off";
      }
      if (std::find(keep.begin(), keep.end(), f) != keep.end()) out.lit.push_back(LitMask(px));
    }
  }

  const std::vector<uint8_t> document = ExplosionDocument();
};

TEST_F(ExplosionScene, FourSecondsPlayedHeadless) {
  // On from 0.25 s to 1.25 s: the same moment of two bursts, and two runs.
  const std::vector<int> keep = {12, 27};
  Played first, second;
  ASSERT_NO_FATAL_FAILURE(Play(first, keep));
  ASSERT_NO_FATAL_FAILURE(Play(second, {}));
  EXPECT_EQ(first.states[12], TPX_Timing::kOn);
  EXPECT_EQ(first.states[27], TPX_Timing::kOn);
  EXPECT_GT(std::count(first.states.begin(), first.states.end(), TPX_Timing::kOff), 20);
  EXPECT_GT(std::count(first.states.begin(), first.states.end(), TPX_Timing::kOn), 40);

  ASSERT_EQ(first.lit.size(), 2u);
  int litA = 0, changed = 0;
  for (size_t i = 0; i < first.lit[0].size(); ++i) {
    litA += first.lit[0][i];
    changed += first.lit[0][i] != first.lit[1][i];
  }
  EXPECT_GT(litA, 20000) << "a burst of some size";
  EXPECT_GT(changed, 1000) << "the next burst has another shape";
  EXPECT_EQ(first.fingerprints, second.fingerprints) << "every run the same";
}

}  // namespace
