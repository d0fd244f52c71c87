// Every path by which a particle system writes quads draws on the frame's
// drawn area: the depth quads of flight through space, the rays of light,
// the strips of the lines and the shooting lines' trails, the particles'
// own quads (a burst's, a swarm's plain squares, a firefly's trail). Each
// row asks for many times the area and covers at most it with the bounds
// on, all of it with them off; made wholly transparent, it covers nothing
// and takes none. A glow's or a multiply's passes come from the same area:
// past it the glow or the multiply is not drawn that frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "particles/core/particle_effect.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/through_space.h"
#include "scene/paths/smart_point.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

constexpr uint32_t kW = 320, kH = 180;
constexpr double kLimit = 2.0;  // screens of drawn area a frame
const math::Vec3 kMiddle(160, 90, 0);

// Screens the quads of every batch cover as the drawn area counts them:
// each quad's box, at most the screen each way.
double ScreensDrawn(TPX_ParticleSystemMech& mech) {
  double screens = 0.0;
  for (int32_t b = 0; b < mech.BatchCount(); ++b) {
    ParticleBatch& batch = *mech.Batch(b);
    if (batch.QuadCount() == 0 || !batch.Lock()) continue;
    for (int32_t k = 0; k < batch.QuadCount(); ++k) {
      const DX_V::PCT* q = batch.Quad(k);
      float left = q[0].x, right = left, top = q[0].y, bottom = top;
      for (int i = 1; i < 4; ++i) {
        left = std::min(left, q[i].x);
        right = std::max(right, q[i].x);
        top = std::min(top, q[i].y);
        bottom = std::max(bottom, q[i].y);
      }
      const double w = std::min(double(right - left), double(kW)), h = std::min(double(bottom - top), double(kH));
      if (std::isfinite(w * h)) screens += w * h / (double(kW) * kH);
    }
    batch.Unlock();
  }
  return screens;
}

// The longest side of a quad's box in batch `b`.
float LargestSide(TPX_ParticleSystemMech& mech, int32_t b) {
  ParticleBatch& batch = *mech.Batch(b);
  float most = 0.0f;
  if (!batch.Lock()) return most;
  for (int32_t k = 0; k < batch.QuadCount(); ++k) {
    const DX_V::PCT* q = batch.Quad(k);
    for (int i = 1; i < 4; ++i) most = std::max({most, std::fabs(q[i].x - q[0].x), std::fabs(q[i].y - q[0].y)});
  }
  batch.Unlock();
  return most;
}

// The rows of a table play their systems through the fixture.
class DrawnArea : public SystemTest {
 public:
  DrawnArea() : SystemTest(kW, kH) { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  DocumentBudget& Budget() { return *scope.manager.Bounds(); }

  // The frames of a running system, each a new frame of the document.
  void Frames(TPX_ParticleSystemMech& mech, int n) {
    for (int f = 1; f <= n; ++f) {
      Budget().StartFrame();
      mech.Update(0.1 * f);
    }
  }

  ZQ_ImageFileLink picture;
};

// A path from left to right and back, `passes` times, through the middle.
template <class Line>
void Zigzag(Line& line, int passes) {
  line.Path().Points().clear();
  for (int i = 0; i <= passes; ++i)
    line.Path().AppendPoint(DX_SmartPnt(math::Vec3(i % 2 ? 310.0f : 10.0f, 90.0f + float(i % 3), 0.0f)), nullptr);
}

struct Row {
  std::string name;
  // Plays the system's frames; the screens its last frame's quads cover.
  std::function<double(DrawnArea&)> play;
};

// The rows, their colours `transparency` % transparent.
std::vector<Row> Rows(unsigned transparency) {
  const auto see = [transparency](ParticleAppearance& a) { a.Colour().Transparency().SetValue(transparency); };
  return {
      {"flight through space, near the eye",
       [see](DrawnArea& t) {
         TPX_ThroughSpaceCtrl s;
         s.Emitter().Rect().SetCentered(100, 100, kMiddle);
         s.VanishingPoint().Store(kMiddle);
         s.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         s.Appearance().Size().Store(20u);
         see(s.Appearance());
         RunningSystem<TPX_ThroughSpaceCtrl> run(s, 1, 0.0f);
         // Still particles 50 times their size: a screen each.
         for (int i = 0; i < 40; ++i) run->Particles().SpawnAt(kMiddle + math::Vec3(float(i % 7), 0, 0.02f));
         t.Frames(run.Mech(), 1);
         return ScreensDrawn(run.Mech());
       }},
      {"rays of light",
       [see](DrawnArea& t) {
         ZQ_RayOfLight r;
         r.Quad().SetCentered(280, 160, kMiddle);
         r.RayCount().Store(60u);
         r.Lifetime().SetValue(50u);
         r.Width().SetValue(150u);
         r.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         see(r.Appearance());
         RunningSystem<ZQ_RayOfLight> run(r);
         t.Frames(run.Mech(), 2);
         EXPECT_EQ(run->Particles().Size(), 60u) << "every ray lives";
         return ScreensDrawn(run.Mech());
       }},
      {"a growing line's strip",
       [see](DrawnArea& t) {
         TPX_GrovingLine line = StraightLine<TPX_GrovingLine>(t.picture, {0, 0, 0}, {0, 0, 0}, 100);
         Zigzag(line, 12);
         see(line.StripAppearance());
         see(line.Appearance());
         RunningSystem<TPX_GrovingLine> run(line);
         t.Frames(run.Mech(), 1);
         return ScreensDrawn(run.Mech());
       }},
      {"a shooting line's trails",
       [see](DrawnArea& t) {
         TPX_ShootingLine s;
         Zigzag(s, 8);
         s.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         s.Appearance().Size().Store(4u);
         s.TrailAppearance().ImageSet().MutableValue().frames.push_back(t.picture);
         s.Timing().Kind().Store(2);
         s.Counter().Lower().Store(0.05f);
         s.Counter().Upper().Store(0.05f);
         s.LineSpeed().SetValue(3000u);
         s.TrailLength().Store(100000u);
         s.TrailWidth().width.SetValue(100u);
         s.SparkSwitch().Store(1);
         see(s.Appearance());
         see(s.TrailAppearance());
         RunningSystem<TPX_ShootingLine> run(s);
         t.Frames(run.Mech(), 8);
         EXPECT_GE(run->Trails().size(), 10u);
         return ScreensDrawn(run.Mech());
       }},
      {"a burst's particles",
       [see](DrawnArea& t) {
         TPX_BurstPtclSys b;
         b.Emitter().Point().Store(kMiddle);
         b.Count().Store(40u);
         b.Range().Store(200u);
         b.Appearance().Size().Store(200u);
         b.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         see(b.Appearance());
         RunningSystem<TPX_BurstPtclSys> run(b);
         t.Frames(run.Mech(), 2);
         return ScreensDrawn(run.Mech());
       }},
      {"a swarm's plain squares",
       [see](DrawnArea& t) {
         TPX_BrownAnimation s;
         s.Emitter().Rect().SetCentered(100, 100, kMiddle);
         s.Count().Store(40u);
         s.Timing().Kind().Store(1);
         s.Appearance().Size().Store(2500u);  // 25 times the 8 x 8 picture
         s.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         see(s.Appearance());
         RunningSystem<TPX_BrownAnimation> run(s);
         t.Frames(run.Mech(), 2);
         return ScreensDrawn(run.Mech());
       }},
      {"a firefly's trail",
       [see](DrawnArea& t) {
         TPX_Firefly s;
         s.Emitter().Rect().SetCentered(100, 100, kMiddle);
         s.Count().Store(4u);
         s.Timing().Kind().Store(1);
         s.Appearance().Size().Store(1u);
         s.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         TPX_ParticleTracer& trail = s.Tracer();
         trail.Appearance().ImageSet().MutableValue().frames.push_back(t.picture);
         trail.Appearance().Size().Store(200u);
         trail.Counter().Rate().SetValue(500u);  // 100 a second for each firefly
         trail.Lifetime().SetValue(100u);
         see(s.Appearance());
         see(trail.Appearance());
         RunningSystem<TPX_Firefly> run(s);
         t.Frames(run.Mech(), 3);
         return ScreensDrawn(run.Mech());
       }},
  };
}

TEST_F(DrawnArea, EveryQuadWritingPathCoversAtMostTheFramesDrawnArea) {
  for (const Row& row : Rows(0)) {
    SCOPED_TRACE(row.name);
    double unbounded = 0.0;
    {
      ScopedBoundsOff off;
      unbounded = row.play(*this);
    }
    EXPECT_GE(unbounded, 3.0 * kLimit) << "the row asks for more than the drawn area";
    testing::internal::CaptureStderr();
    scope.manager.SetBounds(DocumentBudget::Make());
    Budget().SetDrawnLimit(kLimit);
    const double bounded = row.play(*this);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_LE(bounded, kLimit * (1.0 + 1e-6));
    EXPECT_GE(bounded, 0.5 * kLimit) << "the first quads are drawn";
    EXPECT_NE(told.find("meets its budget of 2 screens of quads a frame"), std::string::npos) << told;
  }
}

TEST_F(DrawnArea, AQuadThatShowsNothingCoversNothingAndTakesNoArea) {
  // Wholly transparent: the quads draw nothing, so they are not drawn.
  for (const Row& row : Rows(100)) {
    SCOPED_TRACE(row.name);
    for (const bool boundsOn : {true, false}) {
      SCOPED_TRACE(boundsOn ? "bounds on" : "bounds off");
      std::unique_ptr<ScopedBoundsOff> off = boundsOn ? nullptr : std::make_unique<ScopedBoundsOff>();
      scope.manager.SetBounds(DocumentBudget::Make());
      Budget().SetDrawnLimit(kLimit);
      EXPECT_EQ(row.play(*this), 0.0);
      EXPECT_EQ(Budget().DrawnLeft(), kLimit);
    }
  }
}

TEST_F(DrawnArea, ADepthQuadNearTheEyeIsAtMostTheSizeBound) {
  // 320 x 180: the bound is 4 x 367.2 units. 20 wide at a depth of 1/500
  // is 10,000 wide.
  const float bound = 4.0f * std::hypot(float(kW), float(kH));
  for (const bool boundsOn : {true, false}) {
    SCOPED_TRACE(boundsOn ? "bounds on" : "bounds off");
    std::unique_ptr<ScopedBoundsOff> off = boundsOn ? nullptr : std::make_unique<ScopedBoundsOff>();
    TPX_ThroughSpaceCtrl s;
    s.VanishingPoint().Store(kMiddle);
    s.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    s.Appearance().Size().Store(20u);
    RunningSystem<TPX_ThroughSpaceCtrl> run(s, 1, 0.0f);
    run->Particles().SpawnAt(kMiddle + math::Vec3(0, 0, 0.002f));
    run->Particles().SpawnAt(kMiddle + math::Vec3(0, 0, 1.0f));
    Frames(run.Mech(), 1);
    ASSERT_EQ(run.Mech().Batch(0)->QuadCount(), 2);
    EXPECT_NEAR(LargestSide(run.Mech(), 0), boundsOn ? bound : 10000.0f, 0.5f);
    ParticleBatch& batch = *run.Mech().Batch(0);
    ASSERT_TRUE(batch.Lock());
    EXPECT_FLOAT_EQ(batch.Quad(1)[2].x - batch.Quad(1)[0].x, 20.0f) << "at depth 1, its own size";
    batch.Unlock();
  }
}

// Near the eye, particles fly out past the screen's edges in quads larger
// than it: each counts only its part over the screen (and half a screen
// round it), so a starfield's stars streaming past the edges take nothing,
// however the field has turned.
TEST_F(DrawnArea, ADepthQuadPastTheScreenCountsOnlyItsPartOverIt) {
  for (const unsigned turn : {0u, 45u}) {
    SCOPED_TRACE(turn);
    TPX_ThroughSpaceCtrl s;
    s.VanishingPoint().Store(kMiddle);
    s.RotationSpeed().SetValue(turn);
    s.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    s.Appearance().Size().Store(20u);
    RunningSystem<TPX_ThroughSpaceCtrl> run(s, 1, 0.0f);
    // 1,468 wide (the size bound), their middles 2,500 and more away.
    for (int i = 0; i < 30; ++i)
      run->Particles().SpawnAt(kMiddle + math::Vec3(i % 2 ? 5.0f : -5.0f, float(i % 3) * 5.0f - 5.0f, 0.002f));
    Frames(run.Mech(), 1);
    EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 30) << "written all the same";
    EXPECT_LT(Budget().DrawnLimit() - Budget().DrawnLeft(), 1e-9) << "none over the screen";
    EXPECT_FALSE(Budget().DrawnMet());
    // One in front of the eye covers the screen: a screen, and its own cost.
    run->Particles().SpawnAt(kMiddle + math::Vec3(0, 0, 0.002f));
    Frames(run.Mech(), 1);
    EXPECT_NEAR(Budget().DrawnLimit() - Budget().DrawnLeft(),
                1.0 + DocumentBudget::kQuadPixels / (double(kW) * double(kH)), 1e-6);
  }
}

// A burst of one still particle 60 wide, glowing: its glow targets are half
// the screen each way.
class GlowPasses : public DrawnArea {
 protected:
  GlowPasses() {
    SetCaptureSizeRequest({kW, kH, 1});
    layer.Show(SolidTexture(device, kW, kH, 0xFF808080u), kW, kH);
  }

  std::unique_ptr<RunningSystem<TPX_BurstPtclSys>> Glowing() {
    TPX_BurstPtclSys b;
    b.Emitter().Point().Store(kMiddle);
    b.ParticleSpeed().SetValue(0u);
    b.Count().Store(1u);
    b.Range().Store(100u);
    b.Appearance().Size().Store(60u);
    b.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    b.Appearance().GlowMode().Store(1);
    b.Appearance().GlowBlurPasses().Store(2);
    return std::make_unique<RunningSystem<TPX_BurstPtclSys>>(b);
  }

  CountingLayer layer;
};

TEST_F(GlowPasses, AGlowsPassesAndItsSecondDrawOfTheQuadsComeFromTheDrawnArea) {
  // The quad, 0.0625 screens and its own cost, drawn again into a target of
  // a quarter of the screen: 1.25 times. The passes: the target cleared,
  // six blur passes of a clear and a draw, 13 quarters, and the glow laid
  // over the slide.
  const double quad = DocumentBudget::kQuadPixels / (double(kW) * double(kH));
  const double quads = (0.0625 + quad) * 1.25, passes = 0.25 * 13 + 1;
  auto run = Glowing();
  const ParticleAppearance& a = (*run)->Appearance();
  EXPECT_DOUBLE_EQ(a.QuadDraws(), 1.25);
  EXPECT_DOUBLE_EQ(a.GlowPassScreens(), passes);
  const struct {
    double limit;
    bool glows;
  } rows[] = {{10.0, true}, {passes + quads, true}, {passes, false}, {1.0, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "a drawn area of " << r.limit << " screens");
    Budget().SetDrawnLimit(r.limit);
    testing::internal::CaptureStderr();
    Frames(run->Mech(), 2);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(run->Mech().Batch(0)->QuadCount(), 1);
    EXPECT_EQ(a.GlowDraws(&run->Mech(), 0), r.glows);
    EXPECT_NEAR(Budget().DrawnLeft(), r.glows ? r.limit - quads - passes : 0.0, 1e-9);
    device.ClearRecords();
    int32_t users = 0;
    run->Mech().Render(layer, &users);
    size_t blurs = 0;
    for (const gfx::RecordedDraw& d : device.Draws()) blurs += d.effect == "common_res.dll:202";
    EXPECT_EQ(blurs, r.glows ? 6u : 0u) << "the blur's passes";
  }
  ScopedBoundsOff off;
  Frames(run->Mech(), 1);
  EXPECT_TRUE(a.GlowDraws(&run->Mech(), 0)) << "bounds off";
}

TEST_F(GlowPasses, AMultiplyingStripWhosePassesDoNotFitIsNotDrawn) {
  // A strip 280 x 20; the multiply's picture cleared, the slide taken and
  // the picture laid over it: three screens.
  TPX_GrovingLine line = StraightLine<TPX_GrovingLine>(picture, {20, 90, 0}, {300, 90, 0});
  line.StripAppearance().BlendMode().Store(LineAppearance::kBlendMultiply);
  RunningSystem<TPX_GrovingLine> run(line);
  EXPECT_DOUBLE_EQ(run->StripAppearance().MultiplyPassScreens(), 3.0);
  for (const auto& [limit, multiplies] : {std::pair{10.0, true}, std::pair{2.0, false}}) {
    SCOPED_TRACE(testing::Message() << "a drawn area of " << limit << " screens");
    Budget().SetDrawnLimit(limit);
    testing::internal::CaptureStderr();
    Frames(run.Mech(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(run.Mech().Batch(0)->QuadCount(), 0);
    EXPECT_EQ(run.Mech().NeedsBackground(), multiplies ? 1 : 0);
    device.ClearRecords();
    int32_t users = run.Mech().NeedsBackground();
    if (users > 0) layer.BeginSceneCapture();
    run.Mech().Render(layer, &users);
    size_t ours = 0;
    for (const gfx::RecordedDraw& d : device.Draws()) ours += d.effect == "common_res.dll:201";
    EXPECT_EQ(ours, multiplies ? 2u : 0u) << "the strip into its picture, the multiply";
  }
}

}  // namespace
