// The built default scene played for three seconds on the headless GL
// device at 1920 x 1080: the fish swim and stay in their rectangles (or
// come back to them), the bubbles rise, and the frames show a moving
// picture, not one colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/sprite_array_obj.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/effects/effects_test_util.h"

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr float kFrameStep = 0.1f;

// Mean of the absolute differences per channel, 0..255.
double MeanDifference(const gfx::Pixels& a, const gfx::Pixels& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i)
    if (i % 4 != 3) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / (double(a.rgba.size()) * 3.0 / 4.0);
}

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

TEST(DefaultScenePlay, FishSwimInTheirRectanglesAndBubblesRise) {
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(kWidth, kHeight, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  {
    ScopedCurrentDevice scoped(device.get());
    SetCaptureSizeRequest({kWidth, kHeight, 1});
    ViewRectStack::Clear();
    RegisterAllClasses();
    plat::SRand(1);
    std::unique_ptr<ZQ_SlideShow_Light> root = LoadSceneFromFile(std::filesystem::path(DP_DEFAULT_SCENE_FILE));
    ASSERT_TRUE(root && root->DocResManager());
    // The module is not beside the tests: the document carries the effect.
    CarryShippedEffects(*root->DocResManager());
    root->SetRenderContext(std::make_unique<RenderContext>());
    root->BuildRenderObjects();
    ZQ_SlideContainer* slide = root->Slides()[0].Get();
    const auto& objects = slide->FirstObjects();
    ASSERT_EQ(objects.size(), 6u);
    std::vector<ZQ_SpriteArrayObj*> fish;
    for (size_t i = 1; i < objects.size(); ++i) {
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
    for (int i = 0; i <= 30; ++i) {
      const std::vector<float> before = bubbleHeights();
      root->Update(kFrameStep * float(i));
      device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
      slide->SetViewRect(Rect(float(kWidth), float(kHeight)));
      root->Render(false);
      if (i == 10 || i == 20 || i == 30) shots.push_back(device->ReadPixels(*device->GetBackBuffer()));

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

    ASSERT_EQ(shots.size(), 3u);
    for (const gfx::Pixels& p : shots) EXPECT_GT(Spread(p), 10.0) << "a picture, not one colour";
    EXPECT_GT(MeanDifference(shots[0], shots[1]), 0.0);
    EXPECT_GT(MeanDifference(shots[1], shots[2]), 0.0);

    root.reset();
    RenderContextSlot::Set(nullptr);
    ReleaseThreadDocResManager();
  }
  SetCaptureSizeRequest({});
  ViewRectStack::Clear();
}

}  // namespace
