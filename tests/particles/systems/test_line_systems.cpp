// The line systems' shared pieces on the recording device: the strip quads
// and their mitres, the strip builder on segment records made by hand, the
// backgrounds a line asks for and takes, and the draws of each blend.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "particles/core/particle_effect.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/line_systems.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Checks the line systems without a screen. The strip quad test calls the quad builder directly on
// hand-made vertex pairs. The strip tests start a static line, swap its segment records for evenly
// spaced ones, call the builder for a stretch and read the vertices back from batch 0 for the
// strip and batch 1 for the head. The draw tests run a growing line for one update, render it to a
// counting layer and inspect the recorded draws. There, the number of backgrounds a system asks
// for has to match the number its render takes.
constexpr uint32_t kW = 320, kH = 180;
const std::string kParticleFx = "common_res.dll:201";

// Position may be off by a thousandth of a unit, while v is held to 1e-5, because it comes from a
// division of lengths and a small error there would slide the texture.
void ExpectAt(const DX_V::PCT& v, math::Vec3 at, float u, float along, const std::string& what) {
  EXPECT_NEAR(v.x, at.x, 1e-3f) << what;
  EXPECT_NEAR(v.y, at.y, 1e-3f) << what;
  EXPECT_NEAR(v.z, at.z, 1e-3f) << what;
  EXPECT_FLOAT_EQ(v.u, u) << what;
  EXPECT_NEAR(v.v, along, 1e-5f) << what;
}

// --- strip quads ------------------------------------------------------------------

TEST(StripQuads, TheCurrentEdgesAreMitredToTheChordAndCappedAtTwiceTheWidth) {
  // The chord from P to C runs along x, so the tangent's angle is the angle to the chord. The
  // expected h is half the width over the squared cosine of that angle: 10 / 0.75 = 13.33 at 30
  // degrees, 10 / 0.5 = 20 at 45, 10 / 0.25 = 40 at 60. At 90 degrees the cosine is 0 and the cap
  // of 40, twice the width of 20, takes over.
  const struct {
    math::Vec3 tangent;
    float h;
  } cases[] = {
      {{1, 0, 0}, 10},                       // straight on: half the width
      {{0.8660254f, 0.5f, 0}, 10 / 0.75f},   // a turn of 30 degrees
      {{0.70710678f, 0.70710678f, 0}, 20},   // 45 degrees: 2 x the half width
      {{0, 1, 0}, 40},                       // a right angle: capped
      {{0.5f, 0.8660254f, 0}, 40},           // 60 degrees: at the cap
  };
  const float alpha = 128.0f / 255.0f;
  for (const auto& c : cases) {
    const std::string at = "tangent " + std::to_string(c.tangent.x) + ", " + std::to_string(c.tangent.y);
    // P is a finished pair with along 2 and C below has along 1, so the v values in the quad show
    // which pair a vertex was taken from.
    const LineVertexPair P = StripPair({0, 0, 0}, {1, 0, 0}, 20, 0x000080FFu, alpha, 2.0f);
    LineVertexPair C;
    C.centre = {10, 0, 0};
    C.tangent = c.tangent;
    C.color = 0x000080FFu;
    C.alpha = alpha;
    C.along = 1.0f;
    DX_V::PCT q[4];
    BuildStripQuad(q, P, 20, C);
    // The tangent turned a quarter turn, (x, y) to (-y, x). For a tangent along +x this gives +y,
    // so the plus edge lies at positive y.
    const math::Vec3 n(-c.tangent.y, c.tangent.x, 0);
    ExpectAt(q[0], C.centre + n * c.h, 1, 1, at + ", current plus");
    ExpectAt(q[1], {0, 10, 0}, 1, 2, at + ", previous plus");
    ExpectAt(q[2], C.centre - n * c.h, 0, 1, at + ", current minus");
    ExpectAt(q[3], {0, -10, 0}, 0, 2, at + ", previous minus");
    // The builder writes into C as well as into q. The finished edge in C lets the same pair serve
    // as the previous one of the next quad.
    ExpectNear(C.plus, C.centre + n * c.h, 1e-3f, at + ": the pair is completed");
    EXPECT_EQ(C.flag, 1) << at;
    // The colour 0x000080FF holds red FF in its low byte, then green 80 and blue 00. The vertex
    // wants alpha, red, green, blue from the top, and alpha 128/255 gives 80, hence 0x80FF8000.
    for (const DX_V::PCT& v : q) EXPECT_EQ(v.diffuse, 0x80FF8000u) << at << ": A, R, G, B from the high byte";
  }

  // On the previous centre: a copy of it, a quad of no area.
  const LineVertexPair P = StripPair({3, 4, 0}, {0, 1, 0}, 20, 0x00FFFFFFu, 1.0f, 0.5f);
  // With both centres equal the chord has no direction to mitre against. The tangent and alpha set
  // here differ from P's on purpose, so the checks below can tell that C took over P's values and
  // not its own.
  LineVertexPair C;
  C.centre = P.centre;
  C.tangent = {1, 0, 0};
  C.alpha = 0.25f;
  DX_V::PCT q[4];
  BuildStripQuad(q, P, 20, C);
  EXPECT_EQ(C.tangent, P.tangent);
  EXPECT_EQ(C.alpha, 1.0f);
  EXPECT_EQ(C.flag, 0);
  // The current and the previous vertices coincide on both edges, with P's v of 0.5, so nothing is
  // rasterised and the strip can go on from this pair.
  ExpectAt(q[0], P.plus, 1, 0.5f, "current plus");
  ExpectAt(q[1], P.plus, 1, 0.5f, "previous plus");
  ExpectAt(q[2], P.minus, 0, 0.5f, "current minus");
  EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);
}

// --- the strip builder ------------------------------------------------------------

class LineStrip : public SystemTest {
 protected:
  // The picture is square, so its aspect is 1 and one texture repeat is as long as the strip is
  // wide.
  LineStrip() : SystemTest(kW, kH) { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  // A running static line, 16 wide, head 5 beside and 3 ahead of its end,
  // on records 8 apart along x.
  std::unique_ptr<RunningSystem<TPX_StaticLineCtrl>> OnRecords(int32_t records, unsigned width = 16) {
    // The 100 unit path is just a way to get a valid line. The records put in after the start
    // replace its segments, and the stretches in the tests below are measured along those.
    TPX_StaticLineCtrl line = StraightLine<TPX_StaticLineCtrl>(picture, {0, 0, 0}, {100, 0, 0}, width);
    line.SideOffset().Store(5.0f);
    line.ForwardOffset().Store(3.0f);
    auto run = std::make_unique<RunningSystem<TPX_StaticLineCtrl>>(line);
    (*run)->Segments() = RecordsAlongX(records, 8);
    return run;
  }

  // Batch 0 holds the strip and batch 1 the head; the tests rely on this order.
  static ParticleBatch& Strip(const RunningSystem<TPX_StaticLineCtrl>& run) { return *run.Mech().Batch(0); }
  static Particle& Head(const RunningSystem<TPX_StaticLineCtrl>& run) { return *run->HeadList().Front(); }

  ZQ_ImageFileLink picture;
};

// Looks at the state right after the start, before a strip is built: the head still sits at (500,
// 500, 0), and the strip already has the default particle effect.
TEST_F(LineStrip, AttachingMakesTwoBatchesAndOneHead) {
  auto run = OnRecords(10);
  EXPECT_EQ(run->Mech().BatchCount(), 2);
  EXPECT_TRUE((*run)->StripAppearance().Flags() & ParticleAppearance::kFlagScaleToTexture);
  ASSERT_EQ((*run)->HeadList().Size(), 1u);
  EXPECT_EQ(Head(*run).position, math::Vec3(500, 500, 0));
  EXPECT_EQ((*run)->GetKind(), 9);
  ASSERT_TRUE((*run)->StripAppearance().Effect());
  EXPECT_EQ((*run)->StripAppearance().Effect()->Name(), kParticleFx);
}

// The stretch from 4 to 28 crosses the record boundaries at 8, 16 and 24, which gives three quads,
// and the rest from 24 to 28 gives the fourth.
TEST_F(LineStrip, OneQuadPerBoundaryCrossedAndOneForTheEndThenTheHead) {
  auto run = OnRecords(10);
  (*run)->BuildLineStrip(4, 28);
  ASSERT_EQ(Strip(*run).QuadCount(), 4);
  // Four vertices a quad, in the order current plus, previous plus, current minus, previous minus;
  // vertex k of quad i is at i * 4 + k.
  std::vector<DX_V::PCT> v = BatchVertices(Strip(*run));
  // v counts texture lengths (16 x aspect 1) back from the stretch's end.
  ExpectAt(v[1], {4, 8, 0}, 1, 1.5f, "quad 0, previous plus");
  // At x = 8 there are 28 - 8 = 20 units left to the end, and 20 / 16 = 1.25 repeats. The start at
  // 4 has 24 left, which is 1.5.
  ExpectAt(v[0], {8, 8, 0}, 1, 1.25f, "quad 0, current plus");
  ExpectAt(v[3 * 4 + 2], {28, -8, 0}, 0, 0, "quad 3, current minus");
  EXPECT_EQ(v[0].diffuse, 0xFFFF8000u);
  // The end at 28 plus 3 ahead gives x = 31, and 5 to the plus side gives y = 5.
  ExpectNear(Head(*run).position, {31, 5, 0}, 1e-4f, "5 beside, 3 ahead");
  ExpectNear(Head(*run).velocity, {1, 0, 0}, 1e-6f, "along the end");
  EXPECT_EQ(run->Mech().Batch(1)->QuadCount(), 1) << "the head is filled";

  // Ending on a boundary adds no quad of its own.
  (*run)->BuildLineStrip(0, 32);
  // 0 to 32 ends exactly on the boundary at 32. The boundaries at 8, 16, 24 and 32 give four
  // quads, and a fifth from 32 to 32 would have no length.
  ASSERT_EQ(Strip(*run).QuadCount(), 4);
  v = BatchVertices(Strip(*run));
  ExpectAt(v[3 * 4], {32, 8, 0}, 1, 0, "quad 3, current plus");
  ExpectNear(Head(*run).position, {35, 5, 0}, 1e-4f, "at the end");

  // No length: no quads, the head and its batch where they were.
  const std::vector<DX_V::PCT> head = BatchVertices(*run->Mech().Batch(1));
  // One stretch is empty, 10 to 10, the other runs backwards, 10 to 9. Both must clear the strip
  // left by the call before, yet leave the head as it was.
  for (float to : {10.0f, 9.0f}) {
    (*run)->BuildLineStrip(10, to);
    EXPECT_EQ(Strip(*run).QuadCount(), 0) << to;
    ExpectNear(Head(*run).position, {35, 5, 0}, 1e-4f, "not moved");
    const std::vector<DX_V::PCT> after = BatchVertices(*run->Mech().Batch(1));
    ASSERT_EQ(after.size(), head.size());
    EXPECT_EQ(after[0].x, head[0].x);
  }
}

// The stretch asks for 2400000 / 8 = 300000 quads, more than a batch may hold. The strip stops at
// the limit, but the walk has to go on, since the head's place depends on the far end.
TEST_F(LineStrip, AStretchBeyondABatchFillsItAndTheHeadStillReachesItsEnd) {
  auto run = OnRecords(400000);
  (*run)->BuildLineStrip(0, 2400000);
  ParticleBatch& strip = Strip(*run);
  EXPECT_EQ(strip.QuadCount(), kMaxParticles);
  EXPECT_EQ(strip.Capacity(), kMaxParticles) << "nothing beyond";
  // The quads can be read between Lock and Unlock, so a failed lock has to end the test here.
  ASSERT_TRUE(strip.Lock());
  EXPECT_FLOAT_EQ(strip.Quad(kMaxParticles - 1)[0].x, float(kMaxParticles) * 8.0f);
  strip.Unlock();
  // Near 2.4 million a float moves in steps of 0.25, so the tolerance is wider here than
  // elsewhere.
  ExpectNear(Head(*run).position, {2400003, 5, 0}, 0.5f, "the whole stretch walked");
}

TEST_F(LineStrip, WithoutATextureLengthTheStripHasNoRepeatAndNoNumberIsLost) {
  // Width 0 makes the texture length 0 as well. Dividing by it would give infinite or undefined v
  // values; the builder must give 0 and still write its four quads.
  auto run = OnRecords(10, 0);
  (*run)->BuildLineStrip(4, 28);
  const std::vector<DX_V::PCT> v = BatchVertices(Strip(*run));
  ASSERT_EQ(v.size(), 16u);
  for (const DX_V::PCT& p : v) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "width 0: no area";
    EXPECT_EQ(p.v, 0.0f);
  }
}

// A head needs a place but no direction: one point is enough to show it, none leaves both batches
// empty.
TEST_F(LineStrip, APathWithoutLengthDrawsNoStripAndItsHeadAtTheFirstPoint) {
  const struct {
    const char* what;
    std::vector<math::Vec3> points;
    bool onePlace;  // records of no length at (50, 60)
    int32_t headQuads;
  } cases[] = {{"no points", {}, false, 0},
               {"one point", {{50, 60, 0}}, false, 1},
               {"records on one place", {{0, 0, 0}, {10, 0, 0}}, true, 1}};
  for (const auto& c : cases) {
    TPX_StaticLineCtrl line = StraightLine<TPX_StaticLineCtrl>(picture, {0, 0, 0}, {0, 0, 0});
    // The helper has already put two points into the path, so these go before the points of the
    // case are added.
    line.Path().Points().clear();
    for (const math::Vec3& p : c.points) line.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    RunningSystem<TPX_StaticLineCtrl> run(line);
    if (c.onePlace) {
      // In this case the path itself has length, but the three records do not. The builder meets a
      // list that is not empty and still has nothing to walk.
      run->Segments() = RecordsAlongX(3, 0);
      for (SegmentRecord& r : run->Segments()) r.position = {50, 60, 0};
    }
    run->BuildLineStrip(0, 100);
    EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 0) << c.what;
    EXPECT_EQ(run.Mech().Batch(1)->QuadCount(), c.headQuads) << c.what;
    if (c.headQuads) ExpectNear(run->HeadList().Front()->position, {50, 60, 0}, 0, c.what);
  }
}

// --- backgrounds and draws --------------------------------------------------------

class LineDraws : public LineStrip {
 protected:
  // Runs before any line starts, so that the layer already has a grey slide to hand out as the
  // background.
  LineDraws() {
    SetCaptureSizeRequest({kW, kH, 1});
    layer.Show(SolidTexture(device, kW, kH, 0xFF808080u), kW, kH);
  }

  // A growing line across the screen, its whole path drawn once.
  std::unique_ptr<RunningSystem<TPX_GrovingLine>> Running(int32_t blend, int32_t lineGlow = 0, int32_t head = 0,
                                                          int32_t headGlow = 0) {
    TPX_GrovingLine line = StraightLine<TPX_GrovingLine>(picture, {20, 90, 0}, {300, 90, 0});
    line.StripAppearance().BlendMode().Store(blend);
    line.StripAppearance().GlowMode().Store(lineGlow);
    line.HeadSwitch().Store(head);
    line.Appearance().GlowMode().Store(headGlow);
    auto run = std::make_unique<RunningSystem<TPX_GrovingLine>>(line);
    // The update builds the strip that the render then draws; the tests call no builder
    // themselves.
    run->Mech().Update(0.1);
    return run;
  }

  // Clears the records first, so that the draws of the start and the update don't count. The
  // number of users is a local copy here; a test that needs what is left of it calls Render
  // itself.
  std::vector<gfx::RecordedDraw> RenderFrame(TPX_ParticleSystemMech& mech, int32_t users = 0) {
    device.ClearRecords();
    mech.Render(layer, &users);
    return device.Draws();
  }

  CountingLayer layer;
};

// A strip blend of 1 takes one background, a glow of 2 or 3 takes one, and a head's glow counts
// only while the head is shown. The first row adds up to 1 + 1 + 1 = 3; the row with a head glow
// of 2 and the head off gives 0.
TEST_F(LineDraws, BackgroundIsAskedForAndTakenByEachSamplingDrawThatDraws) {
  const struct {
    int32_t blend, lineGlow, head, headGlow;
    bool effect;
    int32_t count;
  } cases[] = {
      {1, 2, 1, 2, true, 3},  {2, 0, 0, 0, true, 0},  {0, 3, 0, 0, true, 1}, {0, 0, 0, 2, true, 0},
      {1, 0, 0, 0, false, 0}, {1, 0, 0, 0, true, 1},  {0, 0, 1, 2, true, 1}, {-1, 1, 1, 1, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend " << c.blend << ", line glow " << c.lineGlow << ", head " << c.head
                                    << ", head glow " << c.headGlow << (c.effect ? "" : ", no effect"));
    auto run = Running(c.blend, c.lineGlow, c.head, c.headGlow);
    // Removed after the start, since starting is what gives the strip its effect.
    if (!c.effect) (*run)->StripAppearance().SetEffect(nullptr);
    EXPECT_EQ(run->Mech().NeedsBackground(), c.count);
    int32_t users = c.count;
    // The layer is shared by the cases, so its counters start again for each.
    layer.takes = layer.ends = 0;
    // Each take lowers users by one, and the one that reaches 0 ends the capture. Asking for more
    // than is taken would leave the capture open, which the checks below would show.
    if (users > 0) layer.BeginSceneCapture();
    run->Mech().Render(layer, &users);
    EXPECT_EQ(layer.takes, c.count);
    EXPECT_EQ(users, 0);
    EXPECT_EQ(layer.ends, c.count > 0 ? 1 : 0) << "the capture ends with the last take";
    EXPECT_FALSE(layer.Capturing());
    run->Mech().SetEnabled(false);
    EXPECT_EQ(run->Mech().NeedsBackground(), 0) << "disabled";
  }
}

TEST_F(LineDraws, BlendZeroDrawsTheStripNormallyWithItsFrame) {
  auto run = Running(0);
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(run->Mech());
  ASSERT_EQ(draws.size(), 1u) << "the head is not shown";
  EXPECT_EQ(draws[0].effect, kParticleFx);
  EXPECT_EQ(draws[0].technique, "BlendNormal");
  EXPECT_EQ(draws[0].effectTextures.at("Texture0"), (*run)->StripAppearance().CurrentTexture());
  EXPECT_EQ(draws[0].state.renderTarget, device.GetBackBuffer());
  // Two triangles a quad.
  EXPECT_EQ(draws[0].primitiveCount, 2u * uint32_t(run->Mech().Batch(0)->QuadCount()));
  EXPECT_EQ(layer.takes, 0);
}

TEST_F(LineDraws, BlendOneMultipliesTheStripsPictureOverTheSlideDrawnSoFar) {
  auto run = Running(1, 1, 1);
  const LineAppearance& strip = (*run)->StripAppearance();
  ASSERT_TRUE(strip.Picture().Texture());
  EXPECT_EQ(strip.Picture().width, int32_t(kW));
  EXPECT_EQ(strip.Picture().height, int32_t(kH));
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(run->Mech(), 1);
  EXPECT_EQ(layer.takes, 1);
  // The glow's pass, the blur, the glow; the strip into the picture; the
  // multiply; the head.
  ASSERT_GE(draws.size(), 4u);
  EXPECT_EQ(draws[0].technique, "BlendNormal") << "the glow's pass is a normal one";
  EXPECT_NE(draws[0].state.renderTarget, device.GetBackBuffer());
  // Points into draws, which has to outlive it. The filter drops the blur's draws, which use
  // another effect, so the indexes below don't depend on how many passes the blur has.
  std::vector<const gfx::RecordedDraw*> ours;
  for (const gfx::RecordedDraw& d : draws)
    if (d.effect == kParticleFx) ours.push_back(&d);
  ASSERT_EQ(ours.size(), 5u);
  EXPECT_EQ(ours[1]->technique, "DrawGlowNormal");
  EXPECT_EQ(ours[2]->technique, "BlendNormal");
  EXPECT_EQ(ours[2]->state.renderTarget, strip.Picture().Texture()->GetSurfaceLevel(0)) << "into the picture";
  const gfx::RecordedDraw& multiply = *ours[3];
  EXPECT_EQ(multiply.technique, "BlendMultiplay");
  EXPECT_EQ(multiply.state.renderTarget, device.GetBackBuffer());
  EXPECT_EQ(multiply.effectTextures.at("Background"), layer.GetBackgroundTexture());
  // Without this check the line above would also pass with both textures null.
  EXPECT_NE(multiply.effectTextures.at("Background"), nullptr);
  EXPECT_EQ(multiply.effectTextures.at("Texture0"), strip.Picture().Texture());
  EXPECT_EQ(multiply.effectFloats.at("MultiplyAmount"), std::vector<float>{1.0f});
  // The strip was already drawn into the picture, so the multiply draws one quad over the screen
  // and not the strip's own quads.
  EXPECT_EQ(multiply.vertexCount, 4u) << "the whole picture";
  EXPECT_EQ(ours[4]->technique, "BlendNormal") << "the head sets its own technique";
  EXPECT_EQ(ours[4]->effectTextures.at("Texture0"), (*run)->Appearance().CurrentTexture());
}

TEST_F(LineDraws, AMultiplyWithoutItsPictureDrawsTheSlideUnchanged) {
  // Set before the line starts, because the strip's picture is created by then; at this limit the
  // creation fails.
  device.SetMaxRenderTargetSize(1);
  auto run = Running(1);
  EXPECT_FALSE((*run)->StripAppearance().Picture().Texture());
  // The line still asks for the background and takes it, so the count of users stays right
  // although there is no picture to multiply.
  EXPECT_EQ(run->Mech().NeedsBackground(), 1);
  const std::vector<gfx::RecordedDraw> draws = RenderFrame(run->Mech(), 1);
  EXPECT_EQ(layer.takes, 1);
  ASSERT_EQ(draws.size(), 1u) << "the strip is not drawn onto the slide";
  EXPECT_EQ(draws[0].technique, "BlendMultiplay");
  EXPECT_EQ(draws[0].effectFloats.at("MultiplyAmount"), std::vector<float>{0.0f});
}

TEST_F(LineDraws, ALinkedEffectIsKeptOnlyWithEveryTechniqueTheStripSelects) {
  // The shader just passes the colour on. What the test varies is which technique names an effect
  // has.
  const std::string pass = " { pass { fragment { void main() { dp_Color = v_Diffuse; } } } }\n";
  std::string particles, lines;
  for (std::string_view t : particle_fx::kTechniques) particles += "technique " + std::string(t) + pass;
  for (std::string_view t : particle_fx::kLineTechniques) lines += "technique " + std::string(t) + pass;
  scope.CarryEffect(300, particles);
  scope.CarryEffect(301, lines);
  const struct {
    int32_t id, blend;
    // Effect 300 has the particle techniques, which is enough for blend 0. Blend 1 needs one of
    // the line techniques, so there 300 is dropped for the default effect, while 301 is kept.
    std::string used;
  } cases[] = {{300, 0, "common_res.dll:300"}, {300, 1, kParticleFx}, {301, 1, "common_res.dll:301"}};
  for (const auto& c : cases) {
    TPX_GrovingLine line = StraightLine<TPX_GrovingLine>(picture, {20, 90, 0}, {300, 90, 0});
    line.StripAppearance().EffectLink().SetKey({u"common_res.dll", c.id});
    line.StripAppearance().BlendMode().Store(c.blend);
    RunningSystem<TPX_GrovingLine> run(line);
    ASSERT_TRUE(run->StripAppearance().Effect()) << c.id;
    EXPECT_EQ(run->StripAppearance().Effect()->Name(), c.used) << c.id << ", blend " << c.blend;
  }
}

}  // namespace
