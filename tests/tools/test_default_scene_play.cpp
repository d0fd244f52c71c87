// The built default scene played for three seconds on the headless GL
// device at 1920 x 1080: the fish swim and stay in their rectangles (or
// come back to them), the plants sway at their speeds and show on the
// bottom edge, the bubbles rise, and the frames show a moving picture, not
// one colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/plant.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/random.h"
#include "tests/effects/scene_play.h"
#include "tools/scenebuild/default_scene.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr float kFrameStep = 0.1f;

// Standard deviation of the green channel over the frame.
double Spread(const gfx::Pixels& p) {
  double sum = 0, squares = 0;
  const size_t n = p.rgba.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    const double g = p.rgba[i * 4 + 1];
    sum += g;
    squares += g * g;
  }
  const double mean = sum / double(n);
  return std::sqrt(std::max(0.0, squares / double(n) - mean * mean));
}

// Mean difference inside the rectangle [x0, x1) x [y0, y1) (pixels from
// the top).
double MeanDifferenceIn(const gfx::Pixels& a, const gfx::Pixels& b, uint32_t x0, uint32_t x1, uint32_t y0,
                        uint32_t y1) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c, ++n) {
        const size_t i = (size_t(y) * a.width + x) * 4 + size_t(c);
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
      }
  return n ? sum / double(n) : 0.0;
}

TEST(DefaultScenePlay, FishSwimInTheirRectanglesPlantsSwayAndBubblesRise) {
  RegisterAllClasses();
  plat::SRand(1);
  HeadlessScenePlay scene(kWidth, kHeight);
  ASSERT_NO_FATAL_FAILURE(scene.Open(std::filesystem::path(DP_DEFAULT_SCENE_FILE)));
  scene.Build();
  ZQ_SlideShow_Light* root = &scene.Root();
  ZQ_SlideContainer* slide = scene.Slide(0);
  const auto& objects = slide->FirstObjects();
  constexpr size_t kFirstFish = 1 + std::size(scenebuild::kPlants);
  ASSERT_EQ(objects.size(), kFirstFish + std::size(scenebuild::kFish));
  for (size_t i = 0; i < objects.size(); ++i) ASSERT_TRUE(objects[i]) << "render object " << i;
  std::vector<ZQ_ParticlesObj*> plantObjects;
  std::vector<const ZQ_Plant*> plants;
  for (size_t i = 1; i < kFirstFish; ++i) {
    plantObjects.push_back(dynamic_cast<ZQ_ParticlesObj*>(objects[i].Get()));
    ASSERT_NE(plantObjects.back(), nullptr) << "plant " << i;
    plants.push_back(dynamic_cast<const ZQ_Plant*>(plantObjects.back()->Generator()));
    ASSERT_NE(plants.back(), nullptr) << "plant " << i;
    ASSERT_TRUE(plants.back()->Effect()) << "the sway effect compiles";
  }
  std::vector<ZQ_SpriteArrayObj*> fish;
  for (size_t i = kFirstFish; i < objects.size(); ++i) {
    fish.push_back(dynamic_cast<ZQ_SpriteArrayObj*>(objects[i].Get()));
    ASSERT_NE(fish.back(), nullptr);
    ASSERT_TRUE(fish.back()->FrameTexture()) << "fish " << i;
  }
  auto* bubbles = dynamic_cast<ZQ_SpriteArrayObj*>(objects[0].Get());
  ASSERT_NE(bubbles, nullptr);
  ASSERT_TRUE(bubbles->FrameTexture());

  std::vector<std::vector<math::Vec3>> start;
  for (ZQ_SpriteArrayObj* f : fish) {
    start.emplace_back();
    for (const SpriteParticle& s : f->Sprites()) start.back().push_back(s.position);
  }
  // How far the bubbles rise, frame by frame on average, leaving out those
  // that wrapped round to the bottom in that frame (over all of them the
  // mean height can grow while the ones near the top come back below).
  double rise = 0.0;
  auto bubbleHeights = [&] {
    std::vector<float> y;
    for (const SpriteParticle& s : bubbles->Sprites()) y.push_back(s.position.y);
    return y;
  };

  std::vector<gfx::Pixels> shots;
  std::vector<double> plantTimes;
  for (int i = 0; i <= 30; ++i) {
    const std::vector<float> before = bubbleHeights();
    root->Update(kFrameStep * float(i));
    scene.DrawShow(*slide);
    if (i == 10 || i == 20 || i == 30) shots.push_back(scene.Shot());
    if (i == 10)
      for (const ZQ_Plant* p : plants) plantTimes.push_back(p->LocalTime());

    const std::vector<float> after = bubbleHeights();
    double moved = 0.0;
    int counted = 0;
    for (size_t k = 0; k < after.size(); ++k) {
      if (std::fabs(after[k] - before[k]) > 100.0f) continue;
      moved += after[k] - before[k];
      ++counted;
    }
    if (counted) rise += moved / counted;

    for (size_t j = 0; j < fish.size(); ++j) {
      const auto& c = static_cast<const ZQ_FishConstructor&>(fish[j]->Control());
      const float mx = c.MaxSpeedX() * kFrameStep * 2.0f + 1.0f, my = c.MaxSpeedY() * kFrameStep * 2.0f + 1.0f;
      for (const SpriteParticle& s : fish[j]->Sprites()) {
        const float hw = std::fabs(s.halfWidth);
        EXPECT_GE(s.position.x, c.LeftFraction() * kWidth - hw - mx) << "fish " << j << " at frame " << i;
        EXPECT_LE(s.position.x, c.RightFraction() * kWidth + hw + mx) << "fish " << j << " at frame " << i;
        EXPECT_GE(s.position.y, c.TopFraction() * kHeight - my) << "fish " << j << " at frame " << i;
        EXPECT_LE(s.position.y, c.BottomFraction() * kHeight + my) << "fish " << j << " at frame " << i;
      }
    }
  }
  for (size_t j = 0; j < fish.size(); ++j)
    for (size_t k = 0; k < start[j].size(); ++k)
      EXPECT_NE(fish[j]->Sprites()[k].position, start[j][k]) << "fish " << j << " sprite " << k << " swims";
  EXPECT_LT(rise, -60.0) << "the bubbles rise (y grows downwards)";

  // Each plant's clock went on at its own speed over the last two
  // seconds: 0.94 : 1.06 : 1.0.
  ASSERT_EQ(plantTimes.size(), plants.size());
  std::vector<double> swayed;
  for (size_t j = 0; j < plants.size(); ++j) {
    swayed.push_back(plants[j]->LocalTime() - plantTimes[j]);
    const double speed = double(plants[j]->Speed().Value()) * 0.02;
    EXPECT_NEAR(swayed[j], speed * 2.0, 1e-3) << "plant " << j;
  }
  EXPECT_NEAR(swayed[2] / swayed[0], 0.94, 1e-3) << "the list holds them right to left";
  EXPECT_NEAR(swayed[1] / swayed[0], 1.06, 1e-3);

  // The last frame drawn once more without the plants: they show in their
  // rectangles on the bottom edge, and nothing else changes (drawing
  // moves nothing).
  ASSERT_FALSE(shots.empty());
  for (ZQ_ParticlesObj* p : plantObjects) p->SetEnabled(false);
  scene.DrawShow(*slide);
  const gfx::Pixels without = scene.Shot();
  for (ZQ_ParticlesObj* p : plantObjects) p->SetEnabled(true);
  for (const scenebuild::PlantPlacement& p : scenebuild::kPlants) {
    const uint32_t x = uint32_t(p.x);
    EXPECT_GT(MeanDifferenceIn(shots.back(), without, x - 100, x + 100, kHeight - 300, kHeight), 8.0)
        << "the plant at " << p.x;
  }
  EXPECT_LT(MeanDifferenceIn(shots.back(), without, 0, kWidth, 0, kHeight - 600), 0.5) << "above the plants";

  ASSERT_EQ(shots.size(), 3u);
  for (const gfx::Pixels& p : shots) EXPECT_GT(Spread(p), 10.0) << "a picture, not one colour";
  EXPECT_GT(MeanDifference(shots[0], shots[1]), 0.0);
  EXPECT_GT(MeanDifference(shots[1], shots[2]), 0.0);
}

}  // namespace
