// The origin generator and the smoke on the recording device: records
// released at the rate and the time line's value (strictly past each
// interval, none without a rate, never past a layer's room), the warm-up,
// a puff's way, growth, fades and turn from its routines and the draws of
// its making, its fade-in by the time line's value then, a puff of no
// life, a copy without records, and the puffs' drawing: fixed-function
// without an effect, nothing without a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "objects/generators/smoke.h"
#include "generator_test_util.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

struct SmokeTest : GeneratorDrawTest {
  SmokeTest() {
    puff = NamedTexture(device, "puff");
    smoke.ImageLinks().push_back(StoredPicture(scope.manager, {u"puff.png", 1}, {puff}));
    smoke.Position().Store(Vec3(300, 200, 0));
    // Speeds run at 0.02 per unit, so 50 is a factor of 1 and the seconds passed to Update are the
    // puffs' own seconds.
    smoke.OriginSpeed().SetValue(50u);  // real time
    smoke.OriginSize().Store(40);
  }
  ZQ_Smoke smoke;
  TextureRef puff;
};

TEST_F(SmokeTest, RecordsLeaveOncePerIntervalOfTheRateAndValue) {
  // The interval is 1 / (rate x value). At rate 4 and value 0.5 it is 0.5 s, so 1.3 s release two
  // records and leave 0.3 s; at value 1 it is 0.25 s, and 0.6 s leave 0.1.
  const struct {
    unsigned rate;
    float value, dt;
    size_t released;
    double left;
  } cases[] = {
      {4, 0.5f, 1.3f, 2, 0.3},  // one every 0.5 s
      {4, 0.5f, 0.5f, 0, 0.5},  // strictly past the interval
      {4, 1.0f, 0.6f, 2, 0.1},
      {4, 0.0f, 1.3f, 0, 1.3},  // no value: no interval, nothing divided
      {0, 1.0f, 1.3f, 0, 1.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " at " << c.value << " for " << c.dt);
    ZQ_Smoke g = smoke;
    g.OriginRate().Store(c.rate);
    // 100 stands for 4 s, longer than every time in the table, so no record can die before it is
    // counted.
    g.OriginLifetime().SetValue(100u);
    InstallTestTimeLine(g.Timing(), c.value);
    g.EmitOrigins(c.dt);
    EXPECT_EQ(g.Records().size(), c.released);
    EXPECT_NEAR(g.Accumulator(), c.left, 1e-6);
  }
}

TEST_F(SmokeTest, TheWarmUpLeavesFiveSecondsOfPuffs) {
  smoke.OriginRate().Store(3);
  smoke.OriginLifetime().SetValue(12u);  // 0.48 s
  InstallTestTimeLine(smoke.Timing(), 0.5f);  // one every 2/3 s
  auto object = RenderObjectOf(smoke);
  const ZQ_Smoke& run = RunningCopy<ZQ_Smoke>(*object);
  ASSERT_EQ(run.Records().size(), 1u);
  // The seventh puff falls due at 7 x 2/3 = 4.667 s. Released at 4.7 s, it has aged 0.3 s by the
  // end of the warm-up, which leaves 0.48 - 0.3 = 0.18 s. The sixth, due at 4 s, is long gone.
  EXPECT_NEAR(run.Records()[0].life, 0.18f, 1e-5f);
  EXPECT_TRUE(smoke.Records().empty()) << "only the running copy smokes";
}

TEST_F(SmokeTest, APuffRisesGrowsFadesInAndOut) {
  smoke.Wind().SetValue(50u);  // no wind
  smoke.Sector().SetValue(90u);  // straight up
  smoke.OriginLifetime().SetValue(25u);  // 1 s
  auto object = RenderObjectOf(smoke);
  ZQ_Smoke& run = RunningCopy<ZQ_Smoke>(*object);
  ASSERT_TRUE(run.Records().empty()) << "no rate";
  // Without a rate nothing is released, so this hand-made puff is the only one and its numbers can
  // be followed step by step.
  run.Records().push_back(run.CreateOrigin());
  // The reference points into the vector, so it holds only while the puff lives and no record is
  // added. It is not used after the puff's end below.
  const EmissionRecord& r = run.Records()[0];
  EXPECT_EQ(r.life, 1.0f);
  EXPECT_EQ(r.size, 0.5f);
  EXPECT_EQ(r.alpha, 0.0f);
  EXPECT_EQ(r.acceleration, Vec3(0, 0, 0));
  EXPECT_EQ(r.Routines().size(), 5u);
  object->Update(0.1);
  ASSERT_EQ(run.Records().size(), 1u);
  EXPECT_NEAR(r.position.x, 300.0f, 1e-4f);
  // It rises at 100 a second, and up is towards smaller y: 200 - 100 x 0.1 = 190.
  EXPECT_NEAR(r.position.y, 190.0f, 1e-4f);
  EXPECT_NEAR(r.size, 0.6f, 1e-6f);
  EXPECT_NEAR(r.alpha, 0.4f, 1e-6f) << "in by 5 a second, out by 1";
  // An alpha of 0.4 is 0.4 x 255 = 102, or 0x66.
  for (const DX_V::PCT& v : LayerQuad(*object)) EXPECT_EQ(v.diffuse, 0x66FFFFFFu);
  // 40 x 0.6 = 24 across, along its axes.
  const QuadVertices q = LayerQuad(*object);
  EXPECT_NEAR(math::Length(Vec3(q[2].x - q[0].x, q[2].y - q[0].y, 0)), 24.0f, 1e-3f);
  EXPECT_NEAR(math::Length(Vec3(q[0].x - q[1].x, q[0].y - q[1].y, 0)), 24.0f, 1e-3f);
  // After the first fifth it only fades, by 1 a second, packed no lower
  // than transparent, and ends once its life is past.
  object->Update(0.25);
  // The step of 0.15 s ends past the first fifth of the life, so nothing is faded in any more: 0.4
  // - 0.15 = 0.25.
  EXPECT_NEAR(r.alpha, 0.25f, 1e-5f);
  object->Update(0.4);
  object->Update(0.6);
  // The alpha itself may run below zero, 0.25 - 0.15 - 0.2 = -0.1; only the packing into the
  // vertex colour stops at 0.
  EXPECT_NEAR(r.alpha, -0.1f, 1e-5f);
  for (const DX_V::PCT& v : LayerQuad(*object)) EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
  for (double t : {0.8, 1.0, 1.1}) object->Update(t);
  EXPECT_TRUE(run.Records().empty());
  EXPECT_EQ(object->Count(0), 0);
}

TEST_F(SmokeTest, APuffFadesInAtFiveTimesTheTimeLinesValueAtItsMaking) {
  // The fade-in runs at 5 x value and the fade-out at 1 a second, so after 0.1 s the alpha is (5 x
  // value - 1) x 0.1: 0.4 at 1, 0.15 at 0.5 and 0.025 at 0.25.
  const struct {
    float value;
    float alpha;  // after 0.1 s, faded out by 0.1 meanwhile
  } cases[] = {
      {1.0f, 0.4f},
      {0.5f, 0.15f},
      {0.25f, 0.025f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ZQ_Smoke g = smoke;
    g.OriginLifetime().SetValue(25u);  // 1 s
    TestTimeLine& line = InstallTestTimeLine(g.Timing(), c.value);
    auto object = RenderObjectOf(g);
    ZQ_Smoke& run = RunningCopy<ZQ_Smoke>(*object);
    run.Records().push_back(run.CreateOrigin());
    line.SetValue(1.0f);  // the rate was taken at the making
    object->Update(0.1);
    ASSERT_EQ(run.Records().size(), 1u);
    EXPECT_NEAR(run.Records()[0].alpha, c.alpha, 1e-6f);
  }
}

TEST_F(SmokeTest, ThePuffsDrawsComeInOrderAndTheWindPushes) {
  smoke.Wind().SetValue(75u);  // 50 to the right
  smoke.Sector().SetValue(90u);
  smoke.Sector().Width().Store(30u);
  smoke.OriginLifetime().SetValue(25u);
  plat::SRand(9);
  // A generator with the same seed as the thread's stream foretells each draw. The puff is made
  // straight from the generator, with no render object in between that could use up numbers.
  Lcg lcg(9);
  const EmissionRecord r = smoke.CreateOrigin();
  const float a = lcg.Unit() * 60.0f - 30.0f;  // the sector, walked clockwise
  // The draw lies within 30 degrees either side of the sector's 90. Taking it from 360 turns the
  // angle over, since screen y points down: at a = 0 it gives 270 degrees, straight up.
  const double phi = (360.0 - (90.0 + a)) * std::numbers::pi / 180.0;
  EXPECT_NEAR(r.velocity.x, 100.0 * std::cos(phi), 1e-3);
  EXPECT_NEAR(r.velocity.y, 100.0 * std::sin(phi), 1e-3);
  // Wind counts from 50 in steps of 2, so 75 pushes with (75 - 50) x 2 = 50 to the right, and 50
  // means none.
  EXPECT_EQ(r.acceleration, Vec3(50, 0, 0));
  const float turn = lcg.Unit() * 100.0f - 50.0f;
  ASSERT_EQ(r.Routines().size(), 5u);
  EXPECT_EQ(r.Routines()[4].routine, &EmissionRecord::Turn);
  EXPECT_FLOAT_EQ(r.Routines()[4].args[0], turn);
  // The third draw picks the starting turn of the picture. The second axis is the first turned by
  // a quarter, so the puff begins as an unskewed square.
  const double axes = lcg.Unit() * 2.0 * std::numbers::pi;
  EXPECT_NEAR(r.axisA.x, std::cos(axes), 1e-5);
  EXPECT_NEAR(r.axisA.y, std::sin(axes), 1e-5);
  EXPECT_NEAR(r.axisB.x, -std::sin(axes), 1e-5);
  EXPECT_NEAR(r.axisB.y, std::cos(axes), 1e-5);
  EXPECT_EQ(plat::Rand(), lcg.Next()) << "three draws, no more";
}

TEST_F(SmokeTest, TurningKeepsTheAxesUnitLength) {
  EmissionRecord r;
  r.axisA = Vec3(1, 0, 0);
  r.axisB = Vec3(0, 1, 0);
  r.AddRoutine(EmissionRecord::Turn, {37.0f});
  // Nearly half an hour of steps at 60 a second. Each turn rounds a little, and without correction
  // the lengths would drift and the puff would slowly swell or shrink.
  for (int i = 0; i < 100000; ++i) r.RunRoutines(1.0f / 60.0f);
  EXPECT_NEAR(math::Length(r.axisA), 1.0f, 1e-6f);
  EXPECT_NEAR(math::Length(r.axisB), 1.0f, 1e-6f);
  EXPECT_NEAR(math::Dot(r.axisA, r.axisB), 0.0f, 1e-4f);
}

TEST_F(SmokeTest, APuffOfNoLifeIsDrawnOnceTransparentThenGone) {
  smoke.OriginLifetime().SetValue(0u);
  auto object = RenderObjectOf(smoke);
  ZQ_Smoke& run = RunningCopy<ZQ_Smoke>(*object);
  // Replaces whatever the running copy holds with exactly one new puff of life 0.
  run.Records().assign(1, run.CreateOrigin());
  // A step of 0 ages nothing, so the puff is still there to be drawn, though with alpha 0.
  object->Update(0.0);
  ASSERT_EQ(object->Count(0), 1);
  for (const DX_V::PCT& v : LayerQuad(*object)) EXPECT_EQ(v.diffuse >> 24, 0u);
  for (float c : {LayerQuad(*object)[0].x, LayerQuad(*object)[3].y}) EXPECT_TRUE(std::isfinite(c));
  // Growth is spread over the life, so a life of 0 has to be caught before dividing.
  EXPECT_EQ(run.Records()[0].Routines()[1].args[0], 0.0f) << "no growth rather than an infinite one";
  object->Update(0.05);
  EXPECT_TRUE(run.Records().empty());
  EXPECT_EQ(object->Count(0), 0);
}

TEST_F(SmokeTest, AHugeRateFillsOneLayerAndOwesNothing) {
  smoke.OriginRate().Store(4000000000u);
  smoke.OriginLifetime().SetValue(250u);
  auto object = RenderObjectOf(smoke);
  const ZQ_Smoke& run = RunningCopy<ZQ_Smoke>(*object);
  object->Update(0.1);
  EXPECT_EQ(run.Records().size(), ZQ_Smoke::kMaxRecords);
  EXPECT_EQ(object->Count(0), int32_t(ZQ_Smoke::kMaxRecords));
  // A step of 0.1 s at this rate makes 400 million records due. Those beyond the layer's room are
  // dropped, not carried over, or later updates would be working them off for ever.
  EXPECT_LT(run.Accumulator(), 1.0 / 4e9) << "below one interval";
  EXPECT_GE(run.Accumulator(), 0.0);
}

TEST_F(SmokeTest, ACopyKeepsTheClockButNoRecords) {
  smoke.OriginRate().Store(10);
  smoke.OriginLifetime().SetValue(100u);
  // At 10 a second, 1.05 s release ten records and leave 0.05 s in the accumulator.
  smoke.EmitOrigins(1.05f);
  ASSERT_EQ(smoke.Records().size(), 10u);
  smoke.AdvanceClock(0.1);
  const ZQ_Smoke copy = smoke;
  EXPECT_TRUE(copy.Records().empty());
  // The rest of the interval travels with the copy, so its next puff comes when the original's
  // would have. Advancing the clock did not touch it.
  EXPECT_NEAR(copy.Accumulator(), 0.05, 1e-6);
  EXPECT_EQ(copy.OriginSpeed().Elapsed(), smoke.OriginSpeed().Elapsed());
  EXPECT_EQ(copy.OriginSpeed().LastTime(), 0.1);
}

TEST_F(SmokeTest, WithoutAnEffectThePuffsDrawFixedFunction) {
  smoke.OriginRate().Store(5);
  smoke.OriginLifetime().SetValue(50u);
  auto object = RenderObjectOf(smoke);
  object->Update(0.1);
  const int32_t puffs = object->Count(0);
  ASSERT_GT(puffs, 0);
  // What an earlier draw may have left does not decide how the puffs look.
  device.SetRenderState(gfx::RenderState::CullMode, uint32_t(gfx::Cull::CW));
  // These states are deliberately set to values that would spoil the puffs, so the checks below
  // pass only if the draw sets each of them itself.
  device.SetRenderState(gfx::RenderState::ZEnable, 1);
  device.SetRenderState(gfx::RenderState::BlendOp, uint32_t(gfx::BlendOp::Max));
  device.SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  device.SetTextureStageState(1, gfx::TextureStageState::ColorOp, gfx::TextureOp::Modulate);
  // Cleared after the states were set, so only what Draw does is recorded; the device still keeps
  // the states.
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_TRUE(d.effect.empty());
  EXPECT_TRUE(d.technique.empty());
  EXPECT_EQ(d.state.textures[0], puff);
  EXPECT_EQ(d.state.stream, object->Layer(0).vertices.buffer);
  EXPECT_EQ(d.primitiveCount, 2u * uint32_t(puffs));
  EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer()) << "straight onto the picture";
  auto render = [&](gfx::RenderState k) { return d.state.Render(k); };
  auto stage = [&](uint32_t i, gfx::TextureStageState k) { return d.state.Stage(i, k); };
  EXPECT_EQ(render(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(render(gfx::RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
  EXPECT_EQ(render(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
  EXPECT_EQ(render(gfx::RenderState::BlendOp), uint32_t(gfx::BlendOp::Add));
  EXPECT_EQ(render(gfx::RenderState::CullMode), uint32_t(gfx::Cull::None));
  EXPECT_EQ(render(gfx::RenderState::ZEnable), 0u);
  EXPECT_EQ(stage(0, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(stage(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
  // Alpha is the texture's times the vertex colour's. The puff's fade lives in the vertex colour,
  // so without this product it would never show.
  EXPECT_EQ(stage(0, gfx::TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Texture));
  EXPECT_EQ(stage(0, gfx::TextureStageState::AlphaArg2), uint32_t(gfx::TextureArg::Diffuse));
  // Disabling stage 1 ends the chain of texture stages, so what an earlier draw set up there
  // cannot colour the puffs.
  EXPECT_EQ(stage(1, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
  EXPECT_EQ(RunningCopy<ZQ_Smoke>(*object).RenderTarget(), nullptr) << "no target is made";
}

TEST_F(SmokeTest, WithoutAFrameNothingIsDrawnOrAskedFor) {
  smoke.OriginRate().Store(5);
  smoke.OriginLifetime().SetValue(50u);
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    smoke.BlendMode().Store(mode);
    for (bool frame : {true, false}) {
      ZQ_Smoke g = smoke;
      // The link names a file that gives no picture, so this copy still has puffs but no frame to
      // draw them with.
      if (!frame) g.ImageLinks().assign(1, ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9}));
      auto object = RenderObjectOf(g);
      object->Update(0.1);
      // Only modes 1 and 2 need the picture behind the puffs, and without a frame even those must
      // not ask for it, since nothing would use it.
      EXPECT_EQ(object->NeedsBackground(), frame && (mode == 1 || mode == 2) ? 1 : 0);
      device.ClearRecords();
      object->Draw(layer);
      EXPECT_EQ(device.Draws().size(), frame ? 1u : 0u);
    }
  }
}

}  // namespace
