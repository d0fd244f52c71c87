// The bling on the recording device: its glints' geometry in both layers
// (size factor, angle offset, minimum size), their colours and the time
// line's value in their alpha, the random phases it starts them at, the
// cycle that never loses a point and restarts from nothing, a cycle of no
// length, a shrink without growth taking the size below nothing, a common
// angle kept within one turn after weeks of spinning, and its drawing:
// both layers joined, then the composite, nothing without a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "objects/generators/particle_processes.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

struct BlingTest : GeneratorDrawTest {
  BlingTest() {
    glintA = NamedTexture(device, "glint_a");
    glintB = NamedTexture(device, "glint_b");
    bling.ImageLinks().push_back(StoredPicture(scope.manager, {u"glint_a.png", 1}, {glintA}));
    bling.ImageLinks().push_back(StoredPicture(scope.manager, {u"glint_b.png", 2}, {glintB}));
    bling.BrushSize().Store(40);
    bling.GrowTime().SetValue(50u);
    bling.ShrinkTime().SetValue(50u);
  }
  // n points along a row, not turned.
  void Points(int n) {
    for (int i = 0; i < n; ++i) {
      bling.BrushPoints().push_back(PointAt(100.0f + 50.0f * float(i), 100.0f));
      bling.BrushPoints().back().extra[4] = 0.0f;
    }
  }

  ZQ_Bling bling;
  TextureRef glintA, glintB;
};

TEST_F(BlingTest, GlintsAreSquaresOfTheirSizeFactorTurnedByTheirOffset) {
  bling.MinimumSize().SetValue(100u);  // always at full size
  bling.SpinSpeed().SetValue(0u);
  ParticleState p = PointAt(200, 150);
  p.extra[1] = 1.5f;
  p.extra[4] = kPi / 2;
  bling.BrushPoints().push_back(p);
  auto object = RenderObjectOf(bling);
  ASSERT_EQ(object->LayerCount(), 2);
  // 40 x 1.5 = 60 across, turned a quarter.
  const std::vector<Vec3> corners = {Vec3(170, 120, 0), Vec3(230, 120, 0), Vec3(170, 180, 0), Vec3(230, 180, 0)};
  for (double t : {0.1, 0.5, 2.0}) {
    object->Update(t);
    for (int32_t l : {0, 1}) {
      SCOPED_TRACE(l);
      EXPECT_EQ(object->Count(l), 1);
      ExpectCorners(LayerQuad(*object, l), corners);
    }
  }
}

TEST_F(BlingTest, LayerOneTakesTheFirstColourAndLayerZeroTheSecond) {
  bling.MinimumSize().SetValue(100u);
  bling.Colour().Color().Store(0x000000FFu);  // red
  bling.SecondColour().Color().Store(0x0000FF00u);  // green
  bling.SecondColour().Transparency().SetValue(50u);
  Points(1);
  auto object = RenderObjectOf(bling);
  object->Update(0.1);
  for (const DX_V::PCT& v : LayerQuad(*object, 1)) EXPECT_EQ(v.diffuse, 0xFFFF0000u);
  for (const DX_V::PCT& v : LayerQuad(*object, 0)) EXPECT_EQ(v.diffuse, 0x7F00FF00u);
}

TEST_F(BlingTest, TheTimeLinesValueScalesEveryGlintsAlpha) {
  bling.MinimumSize().SetValue(100u);
  bling.Colour().Color().Store(0x000000FFu);
  bling.SecondColour().Transparency().SetValue(50u);
  InstallTestTimeLine(bling.Timing(), 0.25f);
  Points(1);
  bling.BrushPoints()[0].channels[ParticleState::kAlpha] = 0.5f;
  auto object = RenderObjectOf(bling);
  object->Update(0.1);
  // 255 and 127 by a quarter and by half the point's alpha.
  for (const DX_V::PCT& v : LayerQuad(*object, 1)) EXPECT_EQ(v.diffuse, 0x20FF0000u);
  for (const DX_V::PCT& v : LayerQuad(*object, 0)) EXPECT_EQ(v.diffuse >> 24, 0x10u);
}

TEST_F(BlingTest, EachGlintStartsAtARandomPhaseOfItsCycle) {
  Points(3);
  plat::SRand(1);
  auto object = RenderObjectOf(bling);
  const ParticleStateList& points = RunningCopy<ZQ_Bling>(*object).BrushPoints();
  const float lives[] = {0.001251f, 0.563585f, 0.193304f};
  const float sizes[] = {0.002503f, 0.676302f, 0.386609f};
  ASSERT_EQ(points.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(points[i].channels[ParticleState::kLife], lives[i], 1e-5f) << i;
    EXPECT_NEAR(points[i].channels[ParticleState::kSize], sizes[i], 1e-5f) << i;
    EXPECT_EQ(points[i].Processes().size(), 3u);
  }
  EXPECT_TRUE(bling.BrushPoints()[0].Processes().empty()) << "only the running copy glints";
}

TEST_F(BlingTest, TheCycleRestartsAndNeverLosesAPoint) {
  Points(5);
  bling.GlintSpeed().SetValue(50u);  // real time
  bling.SpinSpeed().SetValue(0u);  // unturned: a quad's width shows its size's sign
  plat::SRand(7);
  auto object = RenderObjectOf(bling);
  const ParticleStateList& points = RunningCopy<ZQ_Bling>(*object).BrushPoints();
  float largest = 0;
  int restarts = 0;
  std::vector<float> last(5, 0.0f);
  for (int f = 1; f <= 180; ++f) {
    object->Update(f / 60.0);
    ASSERT_EQ(points.size(), 5u);
    ASSERT_EQ(object->Count(0), 5);
    for (size_t i = 0; i < 5; ++i) {
      const float life = points[i].channels[ParticleState::kLife];
      EXPECT_GE(life, 0.0f);
      EXPECT_LT(life, 1.0f);
      if (life < last[i]) {
        ++restarts;
        EXPECT_EQ(life, 0.0f) << "restarted in this frame";
        EXPECT_EQ(points[i].channels[ParticleState::kSize], 0.0f) << "from nothing";
      }
      last[i] = life;
      EXPECT_EQ(points[i].Processes().size(), 3u);
      const QuadVertices q = LayerQuad(*object, 0, int32_t(i));
      const float width = q[3].x - q[0].x;
      // Steps that do not meet the windows' ends take the size a few steps
      // past 0 or 1, and the glint is drawn at that size.
      const float size = points[i].channels[ParticleState::kSize];
      EXPECT_NEAR(width, 40.0f * size, 1e-3f);
      EXPECT_GT(size, -0.15f);
      EXPECT_LT(size, 1.15f);
      largest = std::max(largest, width);
    }
  }
  EXPECT_GE(restarts, 10) << "3 s of a 1 s cycle";
  EXPECT_GT(largest, 38.0f) << "grown to full size between";
}

TEST_F(BlingTest, ACycleOfNoLengthKeepsEveryGlintAtTheMinimumSize) {
  bling.GrowTime().SetValue(0u);
  bling.ShrinkTime().SetValue(0u);
  bling.MinimumSize().SetValue(50u);
  bling.SpinSpeed().SetValue(0u);
  Points(2);
  auto object = RenderObjectOf(bling);
  for (int f = 1; f <= 10; ++f) {
    object->Update(f * 0.05);
    for (int32_t l : {0, 1}) {
      for (int32_t i = 0; i < 2; ++i) {
        const QuadVertices q = LayerQuad(*object, l, i);
        ASSERT_TRUE(FiniteQuad(q));
        EXPECT_NEAR(q[3].x - q[0].x, 20.0f, 1e-4f) << "half of 40";
      }
    }
  }
  for (const ParticleState& p : RunningCopy<ZQ_Bling>(*object).BrushPoints()) {
    EXPECT_EQ(p.channels[ParticleState::kSize], 0.0f);
    for (float c : p.channels) EXPECT_TRUE(std::isfinite(c));
  }
}

TEST_F(BlingTest, WithoutAGrowTimeTheShrinkTakesTheSizeBelowNothing) {
  // The size channel falls from 0 to -1 over the shrink; a negative size
  // draws the glint mirrored.
  const struct {
    unsigned minimum;
    float at0, at1;  // the width at the cycle's start and end
  } cases[] = {
      {0u, 0.0f, -40.0f},  // a mirrored glint growing to full size
      {50u, 20.0f, 0.0f},  // half size shrinking to nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minimum);
    bling.GlintSpeed().SetValue(50u);  // real time
    bling.GrowTime().SetValue(0u);
    bling.ShrinkTime().SetValue(100u);  // 1 s
    bling.MinimumSize().SetValue(c.minimum);
    bling.SpinSpeed().SetValue(0u);
    bling.BrushPoints().clear();
    Points(1);
    plat::SRand(3);
    auto object = RenderObjectOf(bling);
    const ParticleState& p = RunningCopy<ZQ_Bling>(*object).BrushPoints()[0];
    float lowest = 1e9f, highest = -1e9f;
    for (int f = 1; f <= 120; ++f) {
      object->Update(f / 60.0);
      const float life = p.channels[ParticleState::kLife];
      ASSERT_NEAR(p.channels[ParticleState::kSize], -life, 1e-5f) << f;
      const float width = c.at0 + (c.at1 - c.at0) * life;
      for (int32_t l : {0, 1}) ExpectCorners(LayerQuad(*object, l), SquareAround(Vec3(100, 100, 0), width / 2), 1e-3f);
      lowest = std::min(lowest, width);
      highest = std::max(highest, width);
    }
    // The whole shrink is seen, from one end to the other.
    EXPECT_LT(lowest, std::min(c.at0, c.at1) + 1.0f);
    EXPECT_GT(highest, std::max(c.at0, c.at1) - 1.0f);
  }
}

TEST_F(BlingTest, WeeksOfSpinningKeepTheAngleWithinATurn) {
  bling.MinimumSize().SetValue(100u);
  bling.SpinSpeed().SetValue(100u);  // 2 radians a second
  ParticleState p = PointAt(300, 200);
  p.extra[4] = 0.3f;
  bling.BrushPoints().push_back(p);
  auto object = RenderObjectOf(bling);
  ZQ_Bling& run = RunningCopy<ZQ_Bling>(*object);
  const double days30 = 30.0 * 86400.0 * 2.0;
  run.SpinSpeed().SetClock(0.0f, days30, 0.0);
  object->Update(0.1);
  const double angle = run.SpinAngle();
  EXPECT_GE(angle, 0.0);
  EXPECT_LT(angle, 2.0 * std::numbers::pi);
  // The corners the unwrapped angle gives, in double.
  const double turn = days30 + 0.2 + 0.3;
  const double c = std::cos(turn) * 20.0, s = std::sin(turn) * 20.0;
  const QuadVertices q = LayerQuad(*object);
  ExpectCorners(q, {Vec3(float(300 - c - s), float(200 - s + c), 0), Vec3(float(300 - c + s), float(200 - s - c), 0),
                    Vec3(float(300 + c - s), float(200 + s + c), 0), Vec3(float(300 + c + s), float(200 + s - c), 0)},
                1e-3f);
}

TEST_F(BlingTest, DrawsBothLayersJoinedThenTheComposite) {
  Points(2);
  bling.BlendMode().Store(3);
  auto object = RenderObjectOf(bling);
  RenderTargetPair* target = RunningCopy<ZQ_Bling>(*object).RenderTarget();
  ASSERT_TRUE(target && target->Current()) << "prepared by the attach";
  object->Update(0.1);
  device.ClearRecords();
  object->Draw(layer);
  const uint32_t passes = 2;  // of the join
  ASSERT_EQ(device.Draws().size(), 2 * passes + 1);
  for (uint32_t i = 0; i < 2 * passes; ++i) {
    const gfx::RecordedDraw& d = device.Draws()[i];
    const int32_t l = i < passes ? 0 : 1;
    EXPECT_EQ(d.technique, "JoinMask");
    EXPECT_EQ(d.effectTextures.at("Texture1"), l == 0 ? glintA : glintB);
    EXPECT_EQ(d.state.stream, object->Layer(l).vertices.buffer);
    EXPECT_EQ(d.primitiveCount, 4u) << "two quads";
    EXPECT_EQ(d.state.renderTarget, target->Current()->GetSurfaceLevel(0));
  }
  const gfx::RecordedDraw& composite = device.Draws().back();
  EXPECT_EQ(composite.technique, "Blend_SumTex");
  EXPECT_EQ(composite.effectFloats.at("TargetPremultiplied")[0], 0.0f);
  EXPECT_EQ(composite.state.renderTarget, device.GetBackBuffer());
}

TEST_F(BlingTest, ASetWithoutAFrameIsSkippedAndWithoutAnyNothingIsDrawn) {
  Points(1);
  bling.ImageLinks()[0] = ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9});
  auto object = RenderObjectOf(bling);
  object->Update(0.1);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 3u) << "layer 1's passes and the composite";
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Texture1"), glintB);

  bling.ImageLinks()[1] = ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9});
  object = RenderObjectOf(bling);
  object->Update(0.1);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
  EXPECT_EQ(CountCalls("Clear("), 0u) << "not even the target";
}

TEST_F(BlingTest, AddPointStartsAGlintOfItsSizeAndTurn) {
  auto object = RenderObjectOf(bling);
  ZQ_Bling& run = RunningCopy<ZQ_Bling>(*object);
  run.AddPoint(Vec3(10, 20, 0), 2.0f, 0.0f, 0.25f, 0.0f);
  ASSERT_EQ(run.BrushPoints().size(), 1u);
  const ParticleState& p = run.BrushPoints()[0];
  EXPECT_EQ(p.position, Vec3(10, 20, 0));
  EXPECT_EQ(p.extra[1], 2.0f);
  EXPECT_FLOAT_EQ(p.extra[4], kPi / 2);
  EXPECT_EQ(p.Processes().size(), 3u);
  EXPECT_GE(p.channels[ParticleState::kLife], 0.0f);
  EXPECT_LT(p.channels[ParticleState::kLife], 1.0f);
}

}  // namespace
