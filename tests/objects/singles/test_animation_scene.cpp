// A document written through the writing archive with a path animation on
// three points, a reversed two-frame static animation and a Brownian
// animation of 20 in a 400 x 300 rectangle over a black picture, read back
// by the scene opener and played headless at 1280 x 720 for 3 s: the path
// quad's light moves along the path, the wanderers stay in their
// rectangle, the static animation shows both its frames, and the graphics
// layer logs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "animation_test_util.h"
#include "platform/random.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/generators/generator_scene_util.h"

namespace {

using math::Vec3;

constexpr uint32_t kW = 1280, kH = 720;
const FileLinkKey kPicture{u"night.png", 0};
// The path runs along the bottom of the screen, red.
const std::vector<Vec3> kPath = {{100, 620, 0}, {700, 620, 0}, {700, 680, 0}};
constexpr uint32_t kPathTop = 560;
// The wanderers, yellow, 32 pixels across, in (100, 100) - (500, 400).
constexpr float kLeft = 100, kTop = 100, kRight = 500, kBottom = 400, kHalfQuad = 16;
// The static animation's rectangle, green then blue, about (1000, 150).
constexpr uint32_t kStillX = 1000, kStillY = 150;

gfx::Color Solid(uint32_t, uint32_t, gfx::Color c) { return c; }

std::vector<uint8_t> AnimationDocument() {
  ZQ_DocResManager manager;
  Carry(manager, kPicture, {Png(kW, kH, [](uint32_t, uint32_t) { return 0xFF000000u; })});
  const FileLinkKey walker{u"walker", 0}, frames{u"frames", 0}, mote{u"mote", 0};
  Carry(manager, walker, {Disc(32, 0xFF2020), Disc(32, 0xFF2020)}, 0.1f);
  Carry(manager, frames,
        {Png(8, 8, [](uint32_t x, uint32_t y) { return Solid(x, y, 0xFF00FF00u); }),
         Png(8, 8, [](uint32_t x, uint32_t y) { return Solid(x, y, 0xFF0000FFu); })},
        0.25f);
  Carry(manager, mote, {Disc(32, 0xFFFF00)});

  auto path = std::make_unique<ZQ_PathAnimtion>();
  path->ImageLinks() = {ZQ_ImageFileLink(walker)};
  animation_test::SetPoints(*path, kPath);
  path->MotionSpeed().SetValue(100u);  // 300 pixels a second
  path->QuadSize().SetValue(100u);

  auto still = std::make_unique<ZQ_StaticAnimation>();
  still->ImageLinks() = {ZQ_ImageFileLink(frames)};
  still->Rectangle().SetCentered(200, 100, Vec3(kStillX, kStillY, 0));
  still->FrameSpeed().SetValue(100u);
  still->Reverse().Store(1);

  auto brown = std::make_unique<ZQ_BrownAnimation>();
  brown->ImageLinks() = {ZQ_ImageFileLink(mote)};
  brown->Region().SetCentered(kRight - kLeft, kBottom - kTop, Vec3((kLeft + kRight) / 2, (kTop + kBottom) / 2, 0));
  brown->Count().Store(20);
  brown->QuadSize().SetValue(100u);
  brown->WanderSpeed().SetValue(10u);  // 0.4

  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(path));
  objects.push_back(std::move(still));
  objects.push_back(std::move(brown));
  return SlideDocument(manager, kPicture, std::move(objects));
}

// The distance from p to the polyline.
float DistanceToPath(Vec3 p) {
  float best = 1e9f;
  for (size_t i = 0; i + 1 < kPath.size(); ++i) {
    const Vec3 a = kPath[i], d = kPath[i + 1] - a;
    const float t = std::clamp(math::Dot(p - a, d) / math::Dot(d, d), 0.0f, 1.0f);
    best = std::min(best, math::Length(p - (a + d * t)));
  }
  return best;
}

bool Lit(gfx::Color c) { return (c & 0xFFFFFFu) != 0; }
// Past the faint rim of a disc: within three quarters of its radius.
bool Bright(gfx::Color c) { return ((c >> 16) & 0xFFu) > 64; }

TEST(AnimationScene, PathStaticAndBrownianPlay) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  LoggedLines logged;
  {
    const std::vector<uint8_t> bytes = AnimationDocument();
    plat::SRand(5);
    HeadlessScenePlay scene(kW, kH);
    ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
    scene.Build();
    ZQ_SlideContainer* slide = scene.Slide(0);
    ASSERT_EQ(slide->FirstObjects().size(), 3u);

    std::vector<Vec3> centroids;
    bool green = false, blue = false;
    int brownLit = 0;
    for (int f = 0; f <= 60; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const gfx::Pixels px = scene.PlayFrame(*slide, f / 20.0);
      // The path quad's red light, below the rest.
      double sx = 0, sy = 0, n = 0;
      for (uint32_t y = kPathTop; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x)
          if (Lit(px.At(x, y))) {
            sx += x + 0.5;
            sy += y + 0.5;
            ++n;
          }
      ASSERT_GT(n, 50) << "the path quad shows";
      const Vec3 centroid(float(sx / n), float(sy / n), 0);
      EXPECT_LT(DistanceToPath(centroid), 3.0f) << centroid.x << ", " << centroid.y;
      if (f % 20 == 0) centroids.push_back(centroid);
      // The wanderers: nothing bright outside their rectangle, give or
      // take half a quad (a particle overshoots by a step or two before it
      // turns back).
      for (uint32_t y = 0; y < kPathTop; ++y)
        for (uint32_t x = 0; x < 800; ++x) {
          if (!Bright(px.At(x, y))) continue;
          ++brownLit;
          const bool inside = x + 0.5f >= kLeft - kHalfQuad && x + 0.5f <= kRight + kHalfQuad &&
                              y + 0.5f >= kTop - kHalfQuad && y + 0.5f <= kBottom + kHalfQuad;
          ASSERT_TRUE(inside) << x << ", " << y;
        }
      const gfx::Color c = px.At(kStillX, kStillY);
      green |= c == 0xFF00FF00u;
      blue |= c == 0xFF0000FFu;
      EXPECT_TRUE(c == 0xFF00FF00u || c == 0xFF0000FFu) << std::hex << c;
    }
    ASSERT_EQ(centroids.size(), 4u);
    for (size_t i = 1; i < centroids.size(); ++i)
      EXPECT_GT(math::Length(centroids[i] - centroids[i - 1]), 100.0f) << "it travels, second " << i;
    EXPECT_GT(brownLit, 61 * 20 * 50) << "the wanderers show";
    EXPECT_TRUE(green && blue) << "both frames";
  }
  EXPECT_TRUE(logged.lines.empty()) << logged.lines.front();
}

}  // namespace
