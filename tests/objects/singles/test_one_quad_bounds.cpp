// The one-quad objects against the document's bounds, on the recording
// device: a quad whose corners lie far apart is drawn within the size
// bound; each frame the quad (as often as the object draws it: a text with
// its shadow three times) and its glow's passes come from the frame's
// drawn area, the first objects' first, and what finds no room is not
// drawn that frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "objects/singles/static_object.h"
#include "objects/text/particle_text.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

using singles_test::FrameDraws;

struct OneQuadBounds : SystemTest {
  OneQuadBounds() {
    picture = singles_test::CarryTextPicture(scope.manager);
    singles_test::CarryTextEffect(scope);
  }
  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  template <class T>
  T Showing(float w, float h) {
    return singles_test::Showing<T>(picture, w, h, math::Vec3(160, 90, 0));
  }

  // One frame of the objects in their order: the quads each batch draws.
  template <class T>
  std::vector<int32_t> Frame(const std::vector<std::unique_ptr<RunningSystem<T>>>& runs) {
    Budget().StartFrame();
    std::vector<int32_t> quads;
    for (const auto& run : runs) run->Mech().Update(0.1);
    for (const auto& run : runs) quads.push_back(run->Mech().Batch(0)->QuadCount());
    return quads;
  }

  ZQ_ImageFileLink picture;
};

TEST_F(OneQuadBounds, AHugeQuadIsDrawnWithinTheSizeBound) {
  // Exact in floats about the middle.
  const float huge = 16777216.0f;
  RunningSystem<TPX_StaticObject> run(Showing<TPX_StaticObject>(huge, huge / 2.0f));
  const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.0);
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<DX_V::PCT> v = draws[0].Vertices<DX_V::PCT>();
  ASSERT_GE(v.size(), 4u);
  float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y;
  for (size_t i = 0; i < 4; ++i) {
    left = std::min(left, v[i].x), right = std::max(right, v[i].x);
    top = std::min(top, v[i].y), bottom = std::max(bottom, v[i].y);
  }
  EXPECT_NEAR(right - left, DocumentBudget::SizeBound(), 1.0f);
  EXPECT_NEAR(bottom - top, DocumentBudget::SizeBound(), 1.0f);
  EXPECT_NEAR(0.5f * (left + right), 160.0f, 1.0f) << "about the middle";
  EXPECT_NEAR(0.5f * (top + bottom), 90.0f, 1.0f);
}

TEST_F(OneQuadBounds, QuadsPastTheDrawnAreaAreNotDrawnThatFrame) {
  // Screen-sized quads, not turning: a screen each.
  std::vector<std::unique_ptr<RunningSystem<TPX_StaticObject>>> objects;
  for (int i = 0; i < 5; ++i) {
    TPX_StaticObject o = Showing<TPX_StaticObject>(320, 180);
    o.TurnSpeed().SetValue(0u);
    objects.push_back(std::make_unique<RunningSystem<TPX_StaticObject>>(o));
  }
  Budget().SetDrawnLimit(3.5);
  for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(Frame(objects), (std::vector<int32_t>{1, 1, 1, 0, 0})) << frame;
  // A text draws its quad twice, three times with its shadow.
  std::vector<std::unique_ptr<RunningSystem<ZQ_StaticText>>> texts;
  for (int i = 0; i < 3; ++i) {
    ZQ_StaticText t = Showing<ZQ_StaticText>(320, 180);
    t.TurnSpeed().SetValue(0u);
    t.Shadow().SetValue(1);
    texts.push_back(std::make_unique<RunningSystem<ZQ_StaticText>>(t));
  }
  Budget().SetDrawnLimit(6.5);
  EXPECT_EQ(Frame(texts), (std::vector<int32_t>{1, 1, 0}));
}

TEST_F(OneQuadBounds, AGlowsPassesComeFromTheDrawnArea) {
  SetCaptureSizeRequest({320, 180, 1});
  TPX_StaticObject o = Showing<TPX_StaticObject>(32, 18);
  o.TurnSpeed().SetValue(0u);
  o.Appearance().GlowMode().Store(1);
  o.Appearance().GlowBlurPasses().Store(16);
  RunningSystem<TPX_StaticObject> first(o), second(o);
  const double glow = first->Appearance().GlowPassScreens();
  ASSERT_GT(glow, 2.0);
  // Room for one glow and a quad: the first draws its particles into the
  // glow's target and its quad; the second, past the area, nothing.
  Budget().SetDrawnLimit(glow + 0.5);
  Budget().StartFrame();
  EXPECT_EQ(FrameDraws(device, first.Mech(), 0.1).size(), 2u);
  EXPECT_TRUE(first->Appearance().GlowDraws(&first.Mech(), 0));
  EXPECT_EQ(FrameDraws(device, second.Mech(), 0.1).size(), 0u);
  EXPECT_FALSE(second->Appearance().GlowDraws(&second.Mech(), 0));
  EXPECT_NEAR(Budget().DrawnLimit() - Budget().DrawnLeft(), glow + 0.5, 1e-9);
}

}  // namespace
