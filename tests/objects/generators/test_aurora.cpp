// Twinkling stars and the aurora on the recording device: the stars'
// flicker from the seeded sequence about each star's own size, their
// clock's speed, the target their first draw prepares, the first of two
// pictures; the aurora's rays stretched, brightened and swayed
// by the three waves while the points stay, a sway direction past a full
// turn, and rays that stand still without amplitudes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "objects/generators/particle_processes.h"
#include "painted_test_util.h"
#include "platform/random.h"

namespace {

using math::Vec3;

// Returns the point's single process as a flicker. A failed expectation does not stop the test, so
// a static stand-by flicker of zeros keeps the returned reference valid when the process is
// missing or of another type.
const PTwinkle& TwinkleOf(const ParticleState& p) {
  static const PTwinkle none(0, 0, 0, 0);
  const PTwinkle* t = p.Processes().size() == 1 ? dynamic_cast<const PTwinkle*>(p.Processes()[0].get()) : nullptr;
  EXPECT_TRUE(t) << "one flicker a point";
  return t ? *t : none;
}

// Four stars in a row at x 20, 40, 60 and 80, each 8 across at size 1. The tests change this
// template before building an object, whose running copy does the flickering.
struct TwinklingStarsTest : GeneratorDrawTest {
  TwinklingStarsTest() {
    star = NamedTexture(device, "star");
    stars.ImageLinks().push_back(StoredPicture(scope.manager, {u"star.png", 1}, {star}));
    stars.BrushSize().Store(8);
    for (int i = 0; i < 4; ++i) stars.BrushPoints().push_back(PointAt(20.0f + 20.0f * float(i), 30.0f));
  }
  ZQ_TwinklingStars stars;
  TextureRef star;
};

TEST_F(TwinklingStarsTest, EveryStarFlickersFromTheSeededSequence) {
  // Seeded right before the object is built, so that whatever the build and the first update draw
  // comes from the start of the sequence. One more or one fewer draw, or another order, shifts the
  // numbers below.
  plat::SRand(1);
  auto object = RenderObjectOf(stars);
  const ParticleStateList& points = RunningCopy<ZQ_TwinklingStars>(*object).BrushPoints();
  object->Update(0.1);
  // Three stars stay at their size and the fourth flashes to about 1.45 times it; the holds are
  // the seconds each state lasts.
  const float sizes[] = {1.0f, 1.0f, 1.0f, 1.447981f};
  const float holds[] = {1.496246f, 2.060103f, 1.303708f, 0.2f};
  ASSERT_EQ(points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(points[i].channels[ParticleState::kSize], sizes[i], 1e-5f) << i;
    EXPECT_NEAR(TwinkleOf(points[i]).hold, holds[i], 1e-5f) << i;
    // The quads follow at once.
    const QuadVertices q = LayerQuad(*object, 0, int32_t(i));
    // Vertex 3 is on the right and vertex 0 on the left, so the difference is the width: 8 x
    // 1.447981 = 11.58 for the flashing star.
    EXPECT_NEAR(q[3].x - q[0].x, 8.0f * sizes[i], 1e-4f) << i;
  }
  EXPECT_TRUE(stars.BrushPoints()[0].Processes().empty()) << "only the running copy flickers";
}

TEST_F(TwinklingStarsTest, EachStarFlickersAboutItsOwnSize) {
  const float own[] = {0.5f, 0.25f, 0.8f, 0.1f};
  // The point's own size becomes the flicker's base, and the flash multiplies it: the last star
  // goes from 0.1 to 0.1448 and is 1.158 wide. A flicker that wrote its factor alone would lose
  // these sizes.
  for (size_t i = 0; i < 4; ++i) stars.BrushPoints()[i].channels[ParticleState::kSize] = own[i];
  plat::SRand(1);
  auto object = RenderObjectOf(stars);
  const ParticleStateList& points = RunningCopy<ZQ_TwinklingStars>(*object).BrushPoints();
  object->Update(0.1);
  // The draws of the flickers above: three at their size, one flashing.
  const float factor[] = {1.0f, 1.0f, 1.0f, 1.447981f};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(TwinkleOf(points[i]).base, own[i]) << i;
    EXPECT_NEAR(points[i].channels[ParticleState::kSize], own[i] * factor[i], 1e-5f) << i;
    const QuadVertices q = LayerQuad(*object, 0, int32_t(i));
    EXPECT_NEAR(q[3].x - q[0].x, 8.0f * own[i] * factor[i], 1e-4f) << i;
  }
}

TEST_F(TwinklingStarsTest, TwinkleValue100DoublesTheStep) {
  for (unsigned value : {0u, 100u}) {
    SCOPED_TRACE(value);
    stars.TwinkleSpeed().SetValue(value);
    auto object = RenderObjectOf(stars);
    // This update leaves the timer at 0, so the next one shows the step alone: 0.05 s as it is at
    // value 0, twice that at value 100. Both stay below the shortest hold, so no new hold resets
    // the timer.
    object->Update(0.1);  // every flicker starts a hold of at least 0.2 s
    object->Update(0.15);
    for (const ParticleState& p : RunningCopy<ZQ_TwinklingStars>(*object).BrushPoints())
      EXPECT_NEAR(TwinkleOf(p).timer, value == 0 ? 0.05f : 0.1f, 1e-6f);
  }
}

TEST_F(TwinklingStarsTest, TheFirstDrawPreparesTheTarget) {
  auto object = RenderObjectOf(stars);
  ZQ_TwinklingStars& run = RunningCopy<ZQ_TwinklingStars>(*object);
  // Building the object leaves the stars without a target; it appears during Draw. Code that asks
  // for it earlier has to expect null.
  EXPECT_EQ(run.RenderTarget(), nullptr);
  object->Update(0.1);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_TRUE(run.RenderTarget() && run.RenderTarget()->Current());
  // First the stars go into the target as a mask, then the target is composited. Four stars of two
  // triangles each make the 8 primitives of the first draw.
  ASSERT_EQ(device.Draws().size(), 2u);
  EXPECT_EQ(device.Draws()[0].technique, "BlendMask");
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Texture1"), star);
  EXPECT_EQ(device.Draws()[0].primitiveCount, 8u) << "four stars";
  EXPECT_EQ(device.Draws()[0].state.renderTarget, run.RenderTarget()->Current()->GetSurfaceLevel(0));
  EXPECT_EQ(device.Draws()[1].technique, "CommonTex");
}

TEST_F(TwinklingStarsTest, WithTwoImageLinksTheStarsDrawWithTheFirst) {
  const TextureRef other = NamedTexture(device, "other");
  // A second picture adds neither a layer nor a draw: the count stays at two and the mask still
  // reads the first picture.
  stars.ImageLinks().push_back(StoredPicture(scope.manager, {u"other.png", 2}, {other}));
  auto object = RenderObjectOf(stars);
  object->Update(0.1);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 2u);
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Texture1"), star);
}

TEST_F(TwinklingStarsTest, AddPointAddsAFlickeringStarOfRandomOpacity) {
  auto object = RenderObjectOf(stars);
  ZQ_TwinklingStars& run = RunningCopy<ZQ_TwinklingStars>(*object);
  object->Update(0.1);
  // Seeded after the update, so that AddPoint gets the first number of the sequence, about
  // 0.001251: 0.5 + 0.001251 / 2 = 0.500626.
  plat::SRand(1);
  run.AddPoint(Vec3(5, 6, 0), 0, 0, 0, 0);
  ASSERT_EQ(run.BrushPoints().size(), 5u);
  const ParticleState& p = run.BrushPoints().back();
  EXPECT_EQ(p.position, Vec3(5, 6, 0));
  EXPECT_NEAR(p.channels[ParticleState::kAlpha], 0.500626f, 1e-6f) << "0.5 + half the first draw";
  EXPECT_EQ(TwinkleOf(p).base, 1.0f);
  // The point list and the quads differ in length between AddPoint and the next Update, so the
  // list's size cannot stand for the number of quads to draw.
  EXPECT_EQ(object->Count(0), 4) << "the quads wait for the next Update";
  object->Update(0.2);
  EXPECT_EQ(object->Count(0), 5);
}

// One ray, 20 wide and 100 high about (100, 200), with a different amplitude for each wave so that
// a mix-up of two waves shows in the numbers.
struct AuroraTest : GeneratorDrawTest {
  AuroraTest() {
    ray = NamedTexture(device, "ray");
    aurora.ImageLinks().push_back(StoredPicture(scope.manager, {u"ray.png", 1}, {ray}));
    aurora.BrushSize().Store(20);
    aurora.RayHeight().Store(100);
    aurora.Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(50u);  // 0.5
    aurora.Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(25u);  // 0.25
    aurora.Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(10u);  // 10 pixels
    aurora.Colour().Transparency().SetValue(50u);
    ParticleState p = PointAt(100, 200);
    // The life channel serves as the ray's phase in the waves. At half pi the sine is 1, so each
    // amplitude acts in full.
    p.channels[ParticleState::kLife] = std::numbers::pi_v<float> / 2;  // every wave at its top
    aurora.BrushPoints().push_back(p);
  }
  ZQ_Aurora aurora;
  TextureRef ray;
};

TEST_F(AuroraTest, TheWavesStretchBrightenAndSwayTheRay) {
  auto object = RenderObjectOf(aurora);
  // At time 0 the clocks have not advanced, which leaves the phase at exactly half pi.
  object->Update(0.0);
  // 150 high, 1.25 bright, 10 to the right.
  const QuadVertices q = LayerQuad(*object);
  // The height 100 x (1 + 0.5) = 150 spreads evenly about y 200, from 125 to 275. The width stays
  // 20 and its centre moves from 100 to 110.
  ExpectCorners(q, {Vec3(100, 275, 0), Vec3(100, 125, 0), Vec3(120, 275, 0), Vec3(120, 125, 0)});
  // Half transparency gives an alpha of 127, and 127 x 1.25 = 158.75 comes out as 159.
  EXPECT_EQ(q[0].diffuse >> 24, 159u) << "127 x 1.25";
  // The waves go into the quad alone. Written back into the point, the sway would add up from one
  // update to the next.
  EXPECT_EQ(RunningCopy<ZQ_Aurora>(*object).BrushPoints()[0].position, Vec3(100, 200, 0)) << "the point stays";
}

TEST_F(AuroraTest, ASwayDirectionPastAFullTurnTurnsByTheRest) {
  // 450 degrees leave 90 after a full turn, which points down: the 10 pixels of sway go into y and
  // none into x.
  aurora.SwayDirection().Store(450);
  auto object = RenderObjectOf(aurora);
  object->Update(0.0);
  const QuadVertices q = LayerQuad(*object);
  // Vertices 0 and 3 are opposite corners, so their mean is the ray's centre whatever its height.
  EXPECT_NEAR((q[0].x + q[3].x) / 2, 100.0f, 1e-4f);
  EXPECT_NEAR((q[0].y + q[3].y) / 2, 210.0f, 1e-4f);
}

TEST_F(AuroraTest, WithoutAmplitudesEveryFrameIsTheSame) {
  for (auto i : {ZQ_Aurora::kHeightWave, ZQ_Aurora::kBrightnessWave, ZQ_Aurora::kSwayWave})
    aurora.Waves(i).amplitude.SetValue(0u);
  auto object = RenderObjectOf(aurora);
  object->Update(0.0);
  const QuadVertices first = LayerQuad(*object);
  // The plain ray: 20 x 100 about its point, with no stretch and no sway.
  ExpectCorners(first, {Vec3(90, 250, 0), Vec3(90, 150, 0), Vec3(110, 250, 0), Vec3(110, 150, 0)});
  // The clocks still run at these times, but a sine times 0 adds nothing, so the comparison with
  // the first frame can be exact.
  for (double t : {0.5, 3.0, 20.0}) {
    object->Update(t);
    const QuadVertices q = LayerQuad(*object);
    for (size_t v = 0; v < 4; ++v) {
      EXPECT_EQ(q[v].x, first[v].x);
      EXPECT_EQ(q[v].y, first[v].y);
      EXPECT_EQ(q[v].diffuse, first[v].diffuse);
    }
  }
}

TEST_F(AuroraTest, TheWavesMoveWithTheirClocks) {
  auto object = RenderObjectOf(aurora);
  object->Update(0.0);
  const QuadVertices before = LayerQuad(*object);
  // Five steps of 0.2 s: each clock at 1 s x 0.03.
  for (int f = 1; f <= 5; ++f) object->Update(0.2 * f);
  const QuadVertices q = LayerQuad(*object);
  const double phase = std::numbers::pi / 2 + 0.03;
  // The sine is now 0.99955, which makes the ray about 149.98 high. The difference is negative
  // because vertex 1 is the top corner and y grows downwards.
  EXPECT_NEAR(q[1].y - q[0].y, -(std::sin(phase) * 0.5 + 1) * 100, 1e-3);
  EXPECT_NEAR(q[0].x, 90 + std::sin(phase) * 10, 1e-3);
  // The bottom edge moves only about 0.01 pixels, so a near comparison could miss it; any
  // difference at all shows that the wave has moved.
  EXPECT_NE(q[0].y, before[0].y);
}

TEST_F(AuroraTest, DrawsItsLayerJoinedThenTheComposite) {
  aurora.BlendMode().Store(1);
  layer.GetBackgroundTexture() = NamedTexture(device, "background");
  auto object = RenderObjectOf(aurora);
  // The aurora has its target before the first draw, unlike the stars. The pointer comes from this
  // object's running copy and is not used once the object is replaced below.
  RenderTargetPair* target = RunningCopy<ZQ_Aurora>(*object).RenderTarget();
  ASSERT_TRUE(target && target->Current()) << "prepared by the attach";
  object->Update(0.0);
  device.ClearRecords();
  object->Draw(layer);
  // The one layer is drawn once per pass of the join, as draws 0 and 1; draw 2 then blends the
  // finished target, read as Texture2, by the chosen mode.
  ASSERT_EQ(device.Draws().size(), 3u) << "the join's two passes and the composite";
  EXPECT_EQ(device.Draws()[0].technique, "JoinMask");
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Texture1"), ray);
  EXPECT_EQ(device.Draws()[2].technique, "Blend_ScreenTex");
  EXPECT_EQ(device.Draws()[2].effectTextures.at("Texture2"), target->Current());

  aurora.ImageLinks()[0] = ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9});
  // The link was changed on the template, so a new object is needed for it to count. With no frame
  // to draw, the composite is left out as well.
  object = RenderObjectOf(aurora);
  object->Update(0.0);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty()) << "without a frame, not even the composite";
}

}  // namespace
