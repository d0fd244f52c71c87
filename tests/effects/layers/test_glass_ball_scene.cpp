// A document written through the writing archive with a rocking glass-ball
// slide, read back by the scene opener and played headless: over 30 frames
// the picture changes, is never black, and no vertex or transform of the
// ball is ever NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "effects/layers/glass_ball.h"
#include "tests/effects/scene_play.h"

namespace {

// At 320 by 180 a frame has 57600 pixels, so the limit of kW * kH / 20 used below allows fewer
// than 2880 black ones.
constexpr uint32_t kW = 320, kH = 180;

// Each object moves into its owner, the layer into the slide and the slide into the root, so all
// settings are stored before the moves; afterwards the local pointers are empty.
std::vector<uint8_t> GlassBallDocument() {
  ZQ_SlideShow_Light root;
  auto layer = std::make_unique<ZQ_GlassBallLight>();
  layer->GetMotion().SetValue(ZQ_GlassBallLight::kRock);
  layer->Speed().SetValue(200);
  layer->ShowStand().SetValue(1);
  layer->GradientTop().SetValue(0x00402010u);
  layer->GradientBottom().SetValue(0x00FFC080u);
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  root.Slides().emplace_back(std::move(slide));
  ZQ_DocResManager manager;
  return SaveSceneDocument(root, manager);
}

// Every float of a buffer of vertices whose first `floats` fields are floats.
template <class V>
bool FinitePositions(const ZQ_SimpleMesh<V>& mesh, int floats) {
  // A mesh without a buffer passes, so a true result says only that no bad float was found, not
  // that the mesh was built.
  if (!mesh.vertices.buffer) return true;
  const uint8_t* data = mesh.vertices.buffer->Data();
  for (int32_t v = 0; v < mesh.vertices.count; ++v)
    for (int k = 0; k < floats; ++k) {
      float f;
      // Vertices lie sizeof(V) bytes apart and field k sits 4 * k bytes into its vertex. The copy
      // through memcpy reads the float without aliasing the byte buffer as another type.
      std::memcpy(&f, data + size_t(v) * sizeof(V) + 4 * size_t(k), 4);
      if (!std::isfinite(f)) return false;
    }
  return true;
}

bool FiniteMatrix(const math::Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

TEST(GlassBallScene, ARockingBallPlaysFramesThatChangeAndAreNeverBlack) {
  RegisterAllClasses();
  // The ball's motion is shared state outside any one layer, so it is reset before the document is
  // made and again at the end, after the inner block has destroyed the scene. Otherwise other
  // tests in the process could start from this rocking state.
  ZQ_GlassBallLight::ResetSharedMotion();
  const std::vector<uint8_t> bytes = GlassBallDocument();
  {
    HeadlessScenePlay scene(kW, kH);
    ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
    scene.Build();
    gfx::GlDevice& device = scene.Device();
    ZQ_SlideContainer* slide = scene.Slide(0);
    auto* layer = dynamic_cast<ZQ_GlassBallLight*>(slide->Light());
    ASSERT_NE(layer, nullptr);
    // These values differ from nothing but what the document stored, so they show that the
    // settings came through writing and reading.
    EXPECT_EQ(layer->Speed().Value(), 200u);
    EXPECT_EQ(layer->GradientBottom().Value(), 0x00FFC080u);
    layer->OnResetDevice();

    std::vector<gfx::Pixels> frames;
    for (int f = 0; f < 30; ++f) {
      SCOPED_TRACE(f);
      // Time runs from 0.0 to 2.9 in steps of 0.1, and the update comes before the draw so that
      // each shot shows its own moment.
      slide->Update(f * 0.1);
      scene.DrawSlide(*slide);
      ASSERT_EQ(device.TakeGlError(), 0u);
      frames.push_back(scene.Shot());
      EXPECT_LT(BlackPixels(frames.back()), int(kW * kH / 20)) << "the gradient and the ball, not black";
      EXPECT_TRUE(FinitePositions(layer->BackgroundQuad(), 4));
      for (const ScreenQuad& q : layer->ScrollQuads()) EXPECT_TRUE(FinitePositions(q, 4));
      for (const ScreenColorQuad& q : layer->Bars()) EXPECT_TRUE(FinitePositions(q, 4));
      for (auto s : {gfx::TransformState::World, gfx::TransformState::View, gfx::TransformState::Projection,
                     gfx::TransformState::Texture1})
        EXPECT_TRUE(FiniteMatrix(device.GetTransform(s))) << gfx::ToString(s);
    }
    EXPECT_TRUE(layer->BumpMap() && layer->Mask());
    int changes = 0;
    // Thirty frames give 29 neighbouring pairs. More than 20 must differ, so at most 8 pairs may
    // be equal, as can happen where the motion is slow.
    for (size_t i = 1; i < frames.size(); ++i) changes += frames[i].rgba != frames[i - 1].rgba;
    EXPECT_GT(changes, 20) << "the ball's content rocks";
    EXPECT_NE(frames.front().rgba, frames.back().rgba);
  }
  ZQ_GlassBallLight::ResetSharedMotion();
}

}  // namespace
