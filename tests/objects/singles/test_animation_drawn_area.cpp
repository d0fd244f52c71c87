// The frame animations against the frame's drawn area, on the recording
// device: drawn straight onto the slide, through no target of their own
// (the static one through its effect), each frame they count at most what
// their quads cover and no pass, so that a slide of a hundred or more
// small animations fits the least drawn area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene/render/view_state.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/generators/tex_generator_test_util.h"
#include "tests/objects/singles/animation_test_util.h"

namespace {

using math::Vec3;

struct AnimationDrawnArea : animation_test::AnimationTest {
  AnimationDrawnArea() { scope.context.SetupView(0, 0, 640, 360, 640, 360, 640, 360, kPictureFit, false); }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }
};

TEST_F(AnimationDrawnArea, AnAnimationCountsAtMostItsQuadsAndNoPass) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<ZQ_ParticlesObj>(const ZQ_ImageFileLink&)> make;
  } classes[] = {
      {"static",
       [](const ZQ_ImageFileLink& link) {
         ZQ_StaticAnimation g;
         g.ImageLinks() = {link};
         g.Rectangle().SetCentered(64, 32, Vec3(200, 100, 0));
         return RenderObjectOf(g);
       }},
      {"path",
       [](const ZQ_ImageFileLink& link) {
         ZQ_PathAnimtion g;
         g.ImageLinks() = {link};
         animation_test::SetPoints(g, {Vec3(100, 100, 0), Vec3(400, 100, 0)});
         return RenderObjectOf(g);
       }},
      {"Brownian",
       [](const ZQ_ImageFileLink& link) {
         ZQ_BrownAnimation g;
         g.ImageLinks() = {link};
         g.Region().SetCentered(400, 200, Vec3(300, 200, 0));
         g.Count().Store(2);
         g.QuadSize().SetValue(50u);
         return RenderObjectOf(g);
       }},
  };
  for (const auto& c : classes) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ZQ_ParticlesObj> object = c.make(picture);
    for (double t : {0.1, 0.2}) {
      Budget().StartFrame();
      const double before = Budget().DrawnLeft();
      object->Update(t);
      const double counted = before - Budget().DrawnLeft();
      double quads = 0.0;
      for (const BoundsRect& r : object->QuadRects(0))
        if (r.right > r.left && r.bottom > r.top)
          quads += ((r.right - r.left) * (r.bottom - r.top) + DocumentBudget::kQuadPixels) / (640.0 * 360.0);
      device.ClearRecords();
      object->Draw(layer);
      ASSERT_FALSE(device.Draws().empty());
      EXPECT_EQ(CountCalls("Clear("), 0u) << "no target of its own";
      EXPECT_LE(counted, quads + 1e-9) << "at most its quads and their own cost, and no pass";
    }
  }
}

// 200 small static and 200 path animations, a slide an author may make, all
// drawn in one frame of the least drawn area.
TEST_F(AnimationDrawnArea, TwoHundredOfEachFitTheLeastDrawnArea) {
  std::vector<std::unique_ptr<ZQ_ParticlesObj>> objects;
  for (int i = 0; i < 200; ++i) {
    ZQ_StaticAnimation still;
    still.ImageLinks() = {picture};
    still.Rectangle().SetCentered(48, 48, Vec3(float(20 + i % 20 * 30), float(20 + i / 20 * 30), 0));
    objects.push_back(RenderObjectOf(still));
    ZQ_PathAnimtion path;
    path.ImageLinks() = {picture};
    animation_test::SetPoints(path, {Vec3(float(10 + i % 20 * 30), 50, 0), Vec3(float(10 + i % 20 * 30), 300, 0)});
    objects.push_back(RenderObjectOf(path));
  }
  Budget().SetDrawnLimit(DocumentBudget::kDrawnScreens);
  Budget().StartFrame();
  for (const auto& o : objects) o->Update(0.1);
  EXPECT_FALSE(Budget().DrawnMet());
  for (const auto& o : objects) {
    device.ClearRecords();
    o->Draw(layer);
    EXPECT_EQ(device.Draws().size(), 1u);
  }
}

}  // namespace
