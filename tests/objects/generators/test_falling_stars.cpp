// The falling stars on the recording device: the stars due and where the
// seeded sequence puts them, their flight, fades, spin and end, a star of
// no time at all, the four layers (stars and trails with their glows), the
// passes that draw them, the background they ask for whenever they draw,
// the region of an object not placed yet, and lists that never outgrow a
// layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/generators/particle_processes.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

// Holds the generator as a document would, with four carried pictures and a region. A test sets
// values on it first, then either calls EmitStars on it directly or builds an object with
// RenderObjectOf and works on the running copy inside. The pictures must be added in the order
// star, trail, star glow, trail glow, because the draw test expects each layer to use the picture
// set of its own number.
struct FallingStarsTest : GeneratorDrawTest {
  FallingStarsTest() {
    const char16_t* names[] = {u"star.png", u"trail.png", u"star_glow.png", u"trail_glow.png"};
    for (int i = 0; i < 4; ++i) {
      // Each picture gets a texture of its own, so a recorded draw shows which set was bound.
      frames[i] = NamedTexture(device, std::string(1, char('a' + i)));
      stars.ImageLinks().push_back(StoredPicture(scope.manager, {names[i], i + 1}, {frames[i]}));
    }
    stars.StarRate().SetValue(50u);  // one a second
    stars.Region().SetCentered(1000, 500, Vec3(500, 250, 0));  // (0, 0) to (1000, 500)
  }

  // Two stars from seed 1: the count drawn first (2 of the 2 due), then
  // each star's draws.
  static void EmitTwo(ZQ_FallingStars& g) {
    plat::SRand(1);
    g.EmitStars(1.0);
    // A failed ASSERT returns only from this helper, so the calling test carries on after it.
    ASSERT_EQ(g.Origins().size(), 2u);
  }

  // The running copy at generator time 0.8, so that its next Update of
  // 0.2 s emits the two stars of seed 1.
  ZQ_FallingStars& RunUntilTwoStars(ZQ_ParticlesObj& object) {
    ZQ_FallingStars& run = RunningCopy<ZQ_FallingStars>(object);
    // Generator time then runs from 0.8 to 1.0, which at one star a second brings the stars due.
    // The seed is set right before the Update, so that nothing drawn while the object was built
    // shifts the sequence. The reference returned belongs to the object and lasts no longer than
    // it does.
    run.SetClock(0.8, 0.0);
    plat::SRand(1);
    object.Update(0.2);
    return run;
  }

  ZQ_FallingStars stars;
  TextureRef frames[4];
};

template <class P>
const P& ProcessOf(const ParticleState& p, size_t i) {
  static const P none = P(0.0f);
  const P* q = i < p.Processes().size() ? dynamic_cast<const P*>(p.Processes()[i].get()) : nullptr;
  EXPECT_TRUE(q) << "process " << i;
  return q ? *q : none;
}

TEST_F(FallingStarsTest, TheCountIsDrawnEveryTimeAndTheStarsFromTheRegion) {
  // The spin follows from the fall speed here: the same value 10 gives both figures.
  stars.FallSpeed().SetValue(10u);  // 80 pixels a second, spin 0.16 a second
  stars.FadeInTime().SetValue(20u);
  stars.ShineTime().SetValue(50u);
  stars.FadeOutTime().SetValue(30u);
  plat::SRand(1);
  // At one a second only half a star is due at 0.5. The count time must stay at 0, or that half
  // would be lost and the call at 1.0 would again see only half a second.
  stars.EmitStars(0.5);
  EXPECT_TRUE(stars.Origins().empty()) << "no star due yet";
  EXPECT_EQ(stars.StarRate().LastCountTime(), 0.0) << "the half star still counts";
  stars.EmitStars(1.0);
  EXPECT_EQ(stars.StarRate().LastCountTime(), 1.0);
  const struct {
    float x, y, angle;
  } want[] = {{808.7405f, 96.6521f, 3.67572f}, {895.9624f, 175.1457f, 5.17006f}};
  ASSERT_EQ(stars.Origins().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ParticleState& s = stars.Origins()[i];
    EXPECT_NEAR(s.position.x, want[i].x, 1e-3f);
    EXPECT_NEAR(s.position.y, want[i].y, 1e-3f);
    EXPECT_EQ(s.position.z, 0.0f);
    EXPECT_EQ(s.start, s.position);
    EXPECT_EQ(s.channels[ParticleState::kAlpha], 0.0f);
    EXPECT_NEAR(s.channels[ParticleState::kAngle], want[i].angle, 1e-4f);
    // The places in this list matter to the tests: the age limit is read at 0 and the spin at 3.
    // The limit is 0.2 + 0.5 + 0.3 = 1 second.
    ASSERT_EQ(s.Processes().size(), 5u);
    EXPECT_FLOAT_EQ(ProcessOf<PAgeConst>(s, 0).maximum, 1.0f) << "fade-in + shine + fade-out";
    EXPECT_FLOAT_EQ(ProcessOf<PSpin>(s, 3).rate, 0.16f) << "both spin the positive way";
  }
}

TEST_F(FallingStarsTest, StarsFlyAlongTheDirectionAnticlockwise) {
  // Half a second at 80 pixels a second makes 40 pixels. As y grows downwards, 90 degrees is a
  // move of -40 in y, and 450 gives the same as 90 because whole turns drop out.
  const struct {
    unsigned direction;
    float dx, dy;
  } cases[] = {{90, 0, -40}, {0, 40, 0}, {450, 0, -40}, {180, -40, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    // A new generator for each case starts with no stars and a count time of 0, so EmitTwo finds
    // the same stars due each time.
    ZQ_FallingStars g;
    g.StarRate().SetValue(50u);
    g.Region() = stars.Region();
    g.FallSpeed().SetValue(10u);
    g.Direction().SetValue(c.direction);
    g.ShineTime().SetValue(100u);
    EmitTwo(g);
    UpdateParticleList(g.Origins(), 0.5f);
    for (const ParticleState& s : g.Origins()) {
      EXPECT_NEAR(s.position.x - s.start.x, c.dx, 1e-3f);
      EXPECT_NEAR(s.position.y - s.start.y, c.dy, 1e-3f);
    }
  }
}

TEST_F(FallingStarsTest, AStarFadesInShinesFadesOutSpinsAndEnds) {
  stars.FallSpeed().SetValue(10u);
  stars.FadeInTime().SetValue(50u);
  stars.ShineTime().SetValue(100u);
  stars.FadeOutTime().SetValue(50u);
  EmitTwo(stars);
  const float angle = stars.Origins()[0].channels[ParticleState::kAngle];
  const float spin = ProcessOf<PSpin>(stars.Origins()[0], 3).rate;
  EXPECT_FLOAT_EQ(std::fabs(spin), 0.16f);
  // Step k is age k / 8. The fade-in ends at 0.5 (step 4), the shine at 1.5 (step 12) and the
  // fade-out at 2 (step 16). So step 14, age 1.75, is halfway through the fade-out, and step 15
  // leaves a quarter.
  const struct {
    int step;
    float alpha;
  } marks[] = {{2, 0.5f}, {4, 1.0f}, {8, 1.0f}, {12, 1.0f}, {14, 0.5f}, {15, 0.25f}};
  size_t next = 0;
  for (int k = 1; k <= 16; ++k) {
    // An eighth of a second is exact in binary, so the ages add up without rounding and the star
    // ends on step 16 precisely, not one step later.
    UpdateParticleList(stars.Origins(), 0.125f);
    if (k == 16) {
      EXPECT_TRUE(stars.Origins().empty()) << "ended at age 2";
      break;
    }
    ASSERT_EQ(stars.Origins().size(), 2u) << "age " << 0.125 * k;
    const ParticleState& s = stars.Origins()[0];
    EXPECT_NEAR(s.channels[ParticleState::kAngle], angle + spin * 0.125f * float(k), 1e-5f);
    if (next < std::size(marks) && marks[next].step == k) {
      EXPECT_NEAR(s.channels[ParticleState::kAlpha], marks[next].alpha, 1e-6f) << "age " << 0.125 * k;
      ++next;
    }
  }
  // Shows that no mark was skipped; a step missing from the loop would otherwise pass unnoticed.
  EXPECT_EQ(next, std::size(marks));
}

TEST_F(FallingStarsTest, AStarOfNoTimeIsDrawnOnceTransparentThenGone) {
  // The three times are left unset, so the star's whole life is zero. It still has to survive the
  // update that emits it, with alpha 0, and go at the next one.
  stars.StarSize().Store(10);
  auto object = RenderObjectOf(stars);
  ZQ_FallingStars& run = RunUntilTwoStars(*object);
  ASSERT_EQ(run.Origins().size(), 2u);
  ASSERT_EQ(object->Count(ZQ_FallingStars::kStars), 2);
  for (int32_t i = 0; i < 2; ++i)
    for (const DX_V::PCT& v : LayerQuad(*object, ZQ_FallingStars::kStars, i)) EXPECT_EQ(v.diffuse >> 24, 0u);
  // Update takes the time reached, not a step: after 0.2 this moves the object on by 0.1 s.
  object->Update(0.3);
  EXPECT_TRUE(run.Origins().empty());
  EXPECT_EQ(object->Count(ZQ_FallingStars::kStars), 0);
  EXPECT_EQ(object->Count(ZQ_FallingStars::kStarGlows), 0);
}

TEST_F(FallingStarsTest, StarsTrailsAndTheirGlowsFillTheFourLayers) {
  stars.StarSize().Store(20);
  stars.GlowSize().SetValue(25u);  // twice the size
  stars.Size().SetValue(50u);  // trails half a star
  stars.EmissionRate().SetValue(50u);  // 100 trail particles a second a star
  stars.EmissionSwitch().Store(1);
  stars.Lifetime().SetValue(100u);
  stars.FadeInTime().SetValue(50u);
  stars.ShineTime().SetValue(100u);
  stars.Colour().Color().Store(0x000000FFu);  // red
  stars.SecondColour().Color().Store(0x00FF0000u);  // blue, half transparent
  stars.SecondColour().Transparency().SetValue(50u);
  auto object = RenderObjectOf(stars);
  ASSERT_EQ(object->LayerCount(), 4);
  ZQ_FallingStars& run = RunUntilTwoStars(*object);
  // Put on the running copy, since that is what the object draws from. Its 0.4 multiplies the
  // alpha of the vertices checked below.
  InstallTestTimeLine(run.Timing(), 0.4f);
  // The step is 0.1 s of a 0.5 s fade-in. It also gives the stars time to leave trails, as they
  // were emitted only at the end of the update before.
  object->Update(0.3);  // a fifth of the fade-in: alpha 0.2
  const ParticleStateList& starList = run.Origins();
  const ParticleStateList& trails = run.Particles();
  ASSERT_EQ(starList.size(), 2u);
  ASSERT_FALSE(trails.empty());
  EXPECT_EQ(object->Count(ZQ_FallingStars::kStars), 2);
  EXPECT_EQ(object->Count(ZQ_FallingStars::kStarGlows), 2);
  EXPECT_EQ(object->Count(ZQ_FallingStars::kTrails), int32_t(trails.size()));
  EXPECT_EQ(object->Count(ZQ_FallingStars::kTrailGlows), int32_t(trails.size()));

  const ParticleState& s = starList[0];
  // Corners 0 and 2 lie along one edge, 0 and 1 along the other, and 0 and 3 are opposite, so
  // their midpoint is the star's centre.
  const QuadVertices star = LayerQuad(*object, ZQ_FallingStars::kStars);
  // Turned by its angle, 20 across each way.
  const Vec3 across(star[2].x - star[0].x, star[2].y - star[0].y, 0), down(star[0].x - star[1].x, star[0].y - star[1].y, 0);
  EXPECT_NEAR(math::Length(across), 20.0f, 1e-3f);
  EXPECT_NEAR(math::Length(down), 20.0f, 1e-3f);
  EXPECT_NEAR(across.x, 20.0f * std::cos(s.channels[ParticleState::kAngle]), 1e-3f);
  EXPECT_NEAR((star[0].x + star[3].x) / 2, s.position.x, 1e-3f);
  // Red at 0.2 x the value 0.4; the glow blue at half of that.
  for (const DX_V::PCT& v : star) EXPECT_EQ(v.diffuse, 0x14FF0000u);
  // SquareAround takes half the side: 20 here means a glow 40 across, twice the star. Unlike the
  // star, the glow is not turned. Its alpha is 0.2 x 0.4 x 0.5 x 255 = 10.2, cut to 0x0A, as the
  // star's 20.4 is cut to 0x14.
  ExpectCorners(LayerQuad(*object, ZQ_FallingStars::kStarGlows), SquareAround(s.position, 20), 1e-3f);
  for (const DX_V::PCT& v : LayerQuad(*object, ZQ_FallingStars::kStarGlows)) EXPECT_EQ(v.diffuse, 0x0A0000FFu);
  // Trails: 10 across, their glows 20, with the alpha their star had.
  const ParticleState& t = trails[0];
  EXPECT_FLOAT_EQ(t.channels[ParticleState::kAlpha], s.channels[ParticleState::kAlpha]);
  ExpectCorners(LayerQuad(*object, ZQ_FallingStars::kTrails), SquareAround(t.position, 5), 1e-3f);
  ExpectCorners(LayerQuad(*object, ZQ_FallingStars::kTrailGlows), SquareAround(t.position, 10), 1e-3f);
}

TEST_F(FallingStarsTest, DrawsStarsAndTrailsThenTheGlowsThenTheComposite) {
  stars.StarSize().Store(10);
  stars.EmissionRate().SetValue(50u);
  stars.EmissionSwitch().Store(1);
  stars.Lifetime().SetValue(100u);
  stars.ShineTime().SetValue(100u);
  auto object = RenderObjectOf(stars);
  ZQ_FallingStars& run = RunUntilTwoStars(*object);
  object->Update(0.3);
  RenderTargetPair* target = run.RenderTarget();
  ASSERT_TRUE(target && target->Current()) << "prepared by the attach";
  // Both targets are noted before Draw, so that the passes are compared with the pair as it stood
  // when drawing began.
  const TextureRef before = target->Current(), after = target->Target(target->Index() + 1);
  const TextureRef background = NamedTexture(device, "background");
  layer.GetBackgroundTexture() = background;
  device.ClearRecords();
  object->Draw(layer);
  const struct {
    int32_t layer;
    int set;
    const TextureRef& target;
  } passes[] = {{0, 0, before}, {1, 1, before}, {3, 3, after}, {2, 2, after}};
  // Trail glows come before star glows. The four layer passes fill two targets, and the fifth draw
  // joins both with the background onto the back buffer.
  ASSERT_EQ(device.Draws().size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const gfx::RecordedDraw& d = device.Draws()[i];
    EXPECT_EQ(d.effect, "common_res.dll:3016");
    EXPECT_EQ(d.technique, "BlendMask_Max");
    EXPECT_EQ(d.effectTextures.at("Texture1"), frames[passes[i].set]);
    EXPECT_EQ(d.state.stream, object->Layer(passes[i].layer).vertices.buffer);
    EXPECT_EQ(d.primitiveCount, 2u * uint32_t(object->Count(passes[i].layer)));
    EXPECT_EQ(d.state.renderTarget, passes[i].target->GetSurfaceLevel(0));
  }
  const gfx::RecordedDraw& main = device.Draws().back();
  EXPECT_EQ(main.technique, "Main");
  EXPECT_EQ(main.effectTextures.at("Texture1"), background);
  EXPECT_EQ(main.effectTextures.at("Texture2"), after) << "the glows";
  EXPECT_EQ(main.effectTextures.at("Texture3"), before) << "the target drawn first: stars and trails";
  EXPECT_EQ(main.state.renderTarget, device.GetBackBuffer());
  ASSERT_EQ(layer.events.size(), 2u);
  EXPECT_EQ(layer.events[0].what, "Push(640, 360, 3)");
  EXPECT_EQ(layer.events[1].what, "Pop");
}

TEST_F(FallingStarsTest, ItAsksForTheBackgroundWheneverItDraws) {
  stars.StarSize().Store(10);
  // A draw that cannot be made is neither counted nor taken.
  auto expectNoDraw = [&](const ZQ_FallingStars& g) {
    auto object = RenderObjectOf(g);
    RunUntilTwoStars(*object);
    EXPECT_EQ(object->NeedsBackground(), 0);
    device.ClearRecords();
    // One user of the background is left waiting. Had the object taken the picture, this count
    // would have changed.
    int32_t users = 1;
    object->Render(layer, &users);
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_EQ(users, 1) << "nothing taken";
  };
  device.SetMaxRenderTargetSize(64);  // no target can be made
  expectNoDraw(stars);
  // Restored first, so that in the next case only the missing fourth picture can stop the draw.
  // That case works on a copy, because the loop below needs all four.
  device.SetMaxRenderTargetSize(16384);
  ZQ_FallingStars three = stars;
  three.ImageLinks().pop_back();
  expectNoDraw(three);
  // The Part's blend test would leave modes 0 and 3 without the picture
  // drawn so far, which its composite reads.
  for (int32_t mode : {0, 1, 2, 3, int32_t(0xCDCDCDCDu)}) {
    SCOPED_TRACE(mode);
    stars.BlendMode().Store(mode);
    auto object = RenderObjectOf(stars);
    EXPECT_EQ(object->NeedsBackground(), 1);
    object->SetEnabled(false);
    EXPECT_EQ(object->NeedsBackground(), 0);
  }
}

TEST_F(FallingStarsTest, AnObjectNotPlacedYetTakesTheSceneAsItsRegion) {
  // Set before the object is built, as the running copy already has its region when it is first
  // looked at. With the flag kept, the region stays 1000 by 500; without it, it becomes the
  // scene's 800 by 600.
  scope.manager.Settings().sceneWidth = 800;
  scope.manager.Settings().sceneHeight = 600;
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    stars.SetKeepGuid(keep);
    auto object = RenderObjectOf(stars);
    const ZQ_FallingStars& run = RunningCopy<ZQ_FallingStars>(*object);
    const Vec3 far = keep ? Vec3(1000, 500, 0) : Vec3(800, 600, 0);
    EXPECT_EQ(run.Region().Corner(0).Value(), Vec3(0, 0, 0));
    EXPECT_EQ(run.Region().Corner(1).Value(), Vec3(0, far.y, 0));
    EXPECT_EQ(run.Region().Corner(2).Value(), Vec3(far.x, 0, 0));
    EXPECT_EQ(run.Region().Corner(3).Value(), far);
    EXPECT_EQ(run.KeepGuid(), keep) << "the flag is left as it is";
  }
}

TEST_F(FallingStarsTest, NeitherStarsNorTrailsOutgrowALayer) {
  // Both rates are close to the top of 32 bits, so the number due is far beyond a layer even after
  // 0.1 s. The long times keep stars and trails from ending within the 0.8 s played, so the lists
  // can only fill up.
  stars.StarRate().SetValue(4000000000u);
  stars.EmissionRate().SetValue(4000000000u);
  stars.EmissionSwitch().Store(1);
  stars.ShineTime().SetValue(100000u);
  stars.Lifetime().SetValue(100000u);
  auto object = RenderObjectOf(stars);
  const ZQ_FallingStars& run = RunningCopy<ZQ_FallingStars>(*object);
  plat::SRand(3);
  for (int f = 1; f <= 8; ++f) {
    object->Update(0.1 * f);
    ASSERT_LE(run.Origins().size(), ZQ_FallingStars::kMaxQuads);
    ASSERT_LE(run.Particles().size(), ZQ_FallingStars::kMaxQuads);
  }
  EXPECT_EQ(run.Origins().size(), ZQ_FallingStars::kMaxQuads) << "filled, and no further";
  EXPECT_EQ(run.Particles().size(), ZQ_FallingStars::kMaxQuads);
  EXPECT_EQ(object->Count(ZQ_FallingStars::kTrailGlows), int32_t(ZQ_FallingStars::kMaxQuads));
  // With the list full no star can be added, yet the time counted to keeps up with the
  // generator's, so no backlog of due stars builds up.
  EXPECT_EQ(run.StarRate().LastCountTime(), run.GeneratorTime()) << "the count still moves";
}

}  // namespace
