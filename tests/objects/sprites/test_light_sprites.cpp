// God rays, sparkles, fog and lightning: the rays' lean for every tilt and
// their placement across the scene height, the pulse that places a ray or a
// glint anew below its lower limit, the glints' growth with their alpha,
// the fog's bounces and its turn that keeps unit axes, and the lightning's
// flashes, flicker and pauses in a seeded run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/light_sprites.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SpriteScope;

constexpr float kFrame = 1.0f / 60.0f;

// The device is declared before the scope because the scope takes its address, and members are
// built in that order. The fixed seed makes each test repeatable; tests that predict single draws
// seed again themselves.
struct LightSprites : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device, 1920, 1080};

  LightSprites() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    plat::SRand(5);
  }
};

// Repeats how the sprites turn a random number into 0..1, so a test can work out the values to
// expect. Use one call per declarator: these run in order, whereas two calls inside one expression
// may run in either order.
float Draw() { return float(plat::Rand()) / 32767.0f; }

TEST_F(LightSprites, GodRaysLeanByTheirTilt) {
  // The skew is minus the cotangent of the tilt, so 80 degrees gives -0.17633. Multiples of 180
  // would be infinite and come out as for 1 degree, -57.290. Large tilts wrap first: 4294967295 is
  // 255 modulo 360, and minus the cotangent of 255 degrees is -0.26795.
  const struct {
    unsigned tilt;
    float skew, tolerance;
  } cases[] = {
      {90, 0.0f, 1e-6f},       {80, -0.17633f, 1e-5f},  {100, 0.17633f, 1e-5f},  {280, 0.17633f, 1e-5f},
      {260, -0.17633f, 1e-5f}, {450, 0.0f, 1e-6f},      {0, -57.290f, 1e-3f},    {180, -57.290f, 1e-3f},
      {360, -57.290f, 1e-3f},  {359, 57.290f, 1e-3f},   {540, -57.290f, 1e-3f},  {4294967295u, -0.26795f, 1e-5f},
  };
  for (const auto& c : cases) {
    ZQ_GodRayConstructor rays;
    rays.Tilt().SetValue(c.tilt);
    SpriteParticle s;
    rays.InitSprite(s);
    EXPECT_NEAR(s.yAxis.x, c.skew, c.tolerance) << c.tilt;
    // The y axis is sheared, not turned: its vertical part stays 1, so a leaning ray still covers
    // the full height.
    EXPECT_EQ(s.yAxis.y, 1.0f);
  }
}

TEST_F(LightSprites, GodRaysStandAcrossTheSceneHeight) {
  ZQ_GodRayConstructor rays;
  // On a scene 1920 wide, 0.25 to 0.75 is 480 to 1440, the limits checked below. The size of 60
  // gives a half width of 30, and the size factors are set to show that rays ignore them.
  rays.SetFractions(0.25f, 0.75f, 0.0f, 1.0f);
  rays.SpriteCount().SetValue(50u);
  rays.Size().SetValue(60u);
  rays.SetSizeFactors(0.5f, 2.0f);
  auto obj = MakeObj(rays);
  for (const SpriteParticle& s : obj->Sprites()) {
    EXPECT_GE(s.position.x, 480.0f);
    EXPECT_LE(s.position.x, 1440.0f);
    EXPECT_EQ(s.position.y, 540.0f);
    EXPECT_EQ(s.halfHeight, 540.0f);
    EXPECT_EQ(s.halfWidth, 30.0f) << "no size factor";
    EXPECT_GE(s.velocity.x, -10.0f);
    EXPECT_LE(s.velocity.x, 10.0f);
  }
  // The draws in their order: x, the sideways speed, alpha.
  plat::SRand(21);
  const float x = Draw() * 960.0f + 480.0f, vx = Draw() * 20.0f - 10.0f, alpha = Draw();
  // The same seed again, so InitSprite meets the very numbers worked out above. One extra or
  // swapped draw in it would shift every value after it.
  plat::SRand(21);
  SpriteParticle s;
  obj->Control().InitSprite(s);
  EXPECT_FLOAT_EQ(s.position.x, x);
  EXPECT_FLOAT_EQ(s.velocity.x, vx);
  EXPECT_FLOAT_EQ(s.alpha, alpha);
}

TEST_F(LightSprites, AGodRayStandsHalfTheHeightOfItsRangeDown) {
  // The range's height, halved: from the scene's top whatever the top.
  const struct {
    float top, bottom, y;
  } cases[] = {{0.0f, 1.0f, 540.0f}, {0.2f, 1.0f, 432.0f}, {0.25f, 0.75f, 270.0f}};
  // For 0.2 to 1.0 this is 0.8 * 1080 / 2 = 432, although the middle of that range lies at 648.
  for (const auto& c : cases) {
    ZQ_GodRayConstructor rays;
    rays.SetFractions(0.0f, 1.0f, c.top, c.bottom);
    SpriteParticle s;
    rays.InitSprite(s);
    EXPECT_FLOAT_EQ(s.position.y, c.y) << c.top << " to " << c.bottom;
    EXPECT_EQ(s.halfHeight, 540.0f) << "as tall as the scene";
  }
}

TEST_F(LightSprites, AGodRayDecidesItsDriftOnlyAfterAQuarterSecondAndOnAnOddDraw) {
  ZQ_GodRayConstructor rays;
  rays.SetAlphaRange(0.0f, 0.0f, 1.0f);  // no pulse, no restart
  // Each case gets a new particle, because UpdateSprite changes the decision time and the speed in
  // place.
  const auto fresh = [] {
    SpriteParticle s;
    s.alpha = 0.5f;
    s.velocity = {3.0f, 0.0f, 0.0f};
    s.decisionTime = 1.0;
    return s;
  };
  // A quarter second since the last decision: not yet, and nothing drawn.
  SpriteParticle early = fresh();
  // The frame time is 0, so nothing moves. The second value is the clock that decisions are
  // measured by, and 1.25 - 1.0 is exactly 0.25 in binary, which tests that the comparison is
  // strict.
  rays.SetClock(0.0f, 1.25, 0.0);
  plat::SRand(3);
  // Notes the first number of the seed. If UpdateSprite drew anything, the next Rand would return
  // the second number instead.
  const int first = plat::Rand();
  plat::SRand(3);
  rays.UpdateSprite(early);
  EXPECT_EQ(plat::Rand(), first) << "no draw";
  EXPECT_EQ(early.decisionTime, 1.0);
  EXPECT_EQ(early.velocity, math::Vec3(3, 0, 0));

  bool seen[2] = {false, false};
  // Tries seeds until one with an odd and one with an even first draw has been checked, and skips
  // a parity already seen.
  for (unsigned seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
    plat::SRand(seed);
    // The first draw decides and the second becomes the speed. On an even draw the second goes
    // unused and the old speed of 3 must remain.
    const int parity = plat::Rand(), speed = plat::Rand();
    const bool odd = (parity & 1) != 0;
    if (seen[odd]) continue;
    seen[odd] = true;
    SpriteParticle s = fresh();
    rays.SetClock(0.0f, 1.2500001, 0.0);  // just past the quarter
    plat::SRand(seed);
    rays.UpdateSprite(s);
    // The time moves on for both parities, so an even draw also waits another quarter of a second
    // before the next decision.
    EXPECT_EQ(s.decisionTime, 1.2500001) << seed;
    const float vx = odd ? float(speed) / 32767.0f * 20.0f - 10.0f : 3.0f;
    EXPECT_FLOAT_EQ(s.velocity.x, vx) << (odd ? "odd: a new drift" : "even: kept");
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(LightSprites, AGodRayThatNeverFadesIsNeverPlacedAnew) {
  ZQ_GodRayConstructor rays;
  rays.SpriteCount().SetValue(8u);
  rays.Size().SetValue(40u);
  // With a pulse rate of 0 the alpha cannot reach its lower limit, which is what would place a ray
  // anew.
  rays.SetAlphaRange(0.0f, 0.0f, 1.0f);
  auto obj = MakeObj(rays);
  // A copy, since the updates below change the object's own sprites.
  std::vector<SpriteParticle> first(obj->Sprites().begin(), obj->Sprites().end());
  std::vector<float> lastX;
  for (const SpriteParticle& s : first) lastX.push_back(s.position.x);
  int changes = 0;
  for (int i = 0; i < 600; ++i) {
    obj->Update(kFrame * float(i));
    for (size_t k = 0; k < first.size(); ++k) {
      const SpriteParticle& s = obj->Sprites()[k];
      EXPECT_EQ(s.alpha, first[k].alpha);
      // At 10 pixels a second a frame moves a ray by at most 0.17 pixels, so being placed
      // elsewhere would stand out as a jump. The small addition covers float rounding.
      EXPECT_LE(std::fabs(s.position.x - lastX[k]), 10.0f * kFrame + 1e-3f) << "frame " << i;
      EXPECT_EQ(s.position.y, first[k].position.y);
      // Counts frames whose speed differs from the starting one, not the single redraws; one such
      // frame is enough for the check after the loop.
      changes += s.velocity.x != first[k].velocity.x;
      lastX[k] = s.position.x;
    }
  }
  EXPECT_GT(changes, 0) << "the sideways speed is drawn anew";
}

// A pulsing sprite with rate 1 between 0.3 and 0.8: it turns back at the
// top; at the bottom a ray and a glint start over elsewhere, a fog patch
// only turns back.
template <class T>
void ExpectPulse(bool restarts) {
  T c;
  c.Size().SetValue(20u);
  c.SetAlphaRange(1.0f, 0.3f, 0.8f);
  auto obj = MakeObj(c);
  // A reference kept over the whole run, so each update is seen through it. The values set next
  // replace the random start: at rate 1 the alpha moves by 0.05 a step, and without speed the
  // sprite stays put until something moves it.
  SpriteParticle& s = obj->Sprites().front();
  s.alpha = 0.5f;
  s.rate = 1.0f;
  s.velocity = {};
  int tops = 0, bottoms = 0;
  // About 10 s in steps of 0.05 s. A sweep between 0.3 and 0.8 takes about half a second, so at
  // least 4 turns at each end is a loose demand.
  for (int i = 0; i < 200; ++i) {
    const float rate = s.rate;
    const math::Vec3 at = s.position;
    obj->Update(0.05f * float(i));
    ASSERT_GE(s.alpha, 0.3f);
    ASSERT_LE(s.alpha, 0.8f);
    if (s.rate != rate && rate > 0.0f) {
      ++tops;
      // The alpha is set to the limit itself before the rate is negated, so an exact comparison
      // holds.
      EXPECT_EQ(s.alpha, 0.8f);
      EXPECT_EQ(s.rate, -rate);
    }
    if (s.rate != rate && rate < 0.0f) {
      ++bottoms;
      EXPECT_EQ(s.alpha, 0.3f);
      EXPECT_EQ(s.rate, -rate);
      // Compares two truths: the sprite jumped exactly when its class restarts. A new place could
      // by chance lie within a pixel of the old one, but the fixture's seed fixes the draws.
      EXPECT_EQ(math::Length(s.position - at) > 1.0f, restarts) << "frame " << i;
      // A restart may also draw a new speed, up to 25 pixels a second on each axis for a glint,
      // which would break the limit of half a pixel a step in the other branch.
      s.velocity = {};
    } else {
      // A ray may draw a new sideways speed (at most 10 pixels a second).
      EXPECT_LE(math::Length(s.position - at), 0.5f + 1e-3f) << "frame " << i;
    }
  }
  EXPECT_GE(tops, 4);
  EXPECT_GE(bottoms, 4);
}

TEST_F(LightSprites, RaysAndGlintsStartOverAtTheLowerLimitFogOnlyTurnsBack) {
  ExpectPulse<ZQ_GodRayConstructor>(true);
  ExpectPulse<ZQ_SparkleConstructor>(true);
  ExpectPulse<ZQ_FogConstructor>(false);
}

TEST_F(LightSprites, GlintsGrowWithTheirAlpha) {
  ZQ_SparkleConstructor glints;
  glints.Size().SetValue(40u);
  glints.SetAlphaRange(0.0f, 0.0f, 1.0f);
  // The half width goes 10, 15, 20 with the alpha, from half to all of size / 2. The half height
  // lags behind, 13.75 at an alpha of 0.5, and meets it again at both ends.
  const struct {
    float alpha, hw, hh;
  } cases[] = {{0.0f, 10.0f, 10.0f}, {0.5f, 15.0f, 13.75f}, {1.0f, 20.0f, 20.0f}};
  for (const auto& c : cases) {
    SpriteParticle s;
    s.alpha = c.alpha;
    glints.UpdateSprite(s);
    EXPECT_FLOAT_EQ(s.halfWidth, c.hw) << c.alpha;
    EXPECT_FLOAT_EQ(s.halfHeight, c.hh) << c.alpha;
  }
  // The draws in their order: vx, vy, the place, alpha.
  plat::SRand(8);
  // Glints draw their speed before their place, the other way round from fog, so the two
  // predictions cannot share an order.
  const float vx = Draw() * 50.0f - 25.0f, vy = Draw() * 50.0f - 25.0f;
  const float x = Draw() * 1920.0f, y = Draw() * 1080.0f, alpha = Draw();
  plat::SRand(8);
  SpriteParticle s;
  glints.InitSprite(s);
  EXPECT_EQ(s.velocity, (math::Vec3{vx, vy, 0.0f}));
  EXPECT_EQ(s.position, (math::Vec3{x, y, 0.0f}));
  EXPECT_EQ(s.alpha, alpha);
}

TEST_F(LightSprites, FogStartsHalfTransparentWithItsOwnTurn) {
  ZQ_FogConstructor fog;
  EXPECT_EQ(fog.MinAlpha(), 0.2f);
  EXPECT_EQ(fog.MaxAlpha(), 1.0f);
  EXPECT_EQ(fog.OpacityByte(), 127);
  EXPECT_EQ(fog.MaxDriftX(), 40.0f);
  EXPECT_EQ(fog.MaxDriftY(), 40.0f);
  fog.SetMaxDrifts(30.0f, 10.0f);
  // The draws in their order: the place, vx, vy, alpha, the turn.
  plat::SRand(13);
  const float x = Draw() * 1920.0f, y = Draw() * 1080.0f;
  // A limit of 30 gives speeds from -30 to 30, hence the factor 60 less 30; the vertical limit of
  // 10 works the same way.
  const float vx = Draw() * 60.0f - 30.0f, vy = Draw() * 20.0f - 10.0f, alpha = Draw();
  // The turn is at most 0.004 radians either way for each update, and the sprite keeps it as a
  // rotation matrix.
  const float turn = Draw() * 0.008f - 0.004f;
  plat::SRand(13);
  SpriteParticle s;
  fog.InitSprite(s);
  EXPECT_EQ(s.position, (math::Vec3{x, y, 0.0f}));
  EXPECT_EQ(s.velocity.x, vx);
  EXPECT_EQ(s.velocity.y, vy);
  EXPECT_EQ(s.alpha, alpha);
  EXPECT_EQ(s.transform, math::RotationZ(turn));
}

TEST_F(LightSprites, FogWithoutDriftHoldsItsPlaceAndKeepsTurning) {
  ZQ_FogConstructor fog;
  fog.SetMaxDrifts(0.0f, 0.0f);
  fog.SpriteCount().SetValue(3u);
  fog.Size().SetValue(100u);
  auto obj = MakeObj(fog);
  std::vector<math::Vec3> at;
  for (const SpriteParticle& s : obj->Sprites()) at.push_back(s.position);
  // The first update is at time 0 and turns the patch all the same, so 600 updates make 600 turns.
  for (int i = 0; i < 600; ++i) obj->Update(kFrame * float(i));
  for (size_t k = 0; k < at.size(); ++k) {
    const SpriteParticle& s = obj->Sprites()[k];
    EXPECT_EQ(s.position, at[k]);
    // Reads the angle back from the cosine and sine in the matrix. 600 turns of at most 0.004 make
    // 2.4 radians, which is below pi, so atan2 does not wrap and the angles can be compared
    // directly.
    const float turn = std::atan2(s.transform.m[0][1], s.transform.m[0][0]);
    EXPECT_NEAR(std::atan2(s.xAxis.y, s.xAxis.x), 600.0f * turn, 1e-3f) << "per frame, not per second";
    EXPECT_NEAR(std::atan2(-s.yAxis.x, s.yAxis.y), 600.0f * turn, 1e-3f);
  }
}

TEST_F(LightSprites, FogBouncesOffEachEdgeOnItsOwn) {
  ZQ_FogConstructor fog;
  fog.SetFractions(0.25f, 0.75f, 0.25f, 0.75f);  // 480..1440 x 270..810
  // A speed flips when the patch is past an edge and still heading outwards. The last row is past
  // the right edge at 1450 but already moving back, so it keeps its speed; flipping it again would
  // hold it outside.
  const struct {
    math::Vec3 at, velocity, after;
  } cases[] = {
      {{900, 820, 0}, {5, 7, 0}, {5, -7, 0}},     {{900, 260, 0}, {5, -7, 0}, {5, 7, 0}},
      {{470, 500, 0}, {-5, 7, 0}, {5, 7, 0}},     {{1450, 500, 0}, {5, 7, 0}, {-5, 7, 0}},
      {{1450, 820, 0}, {5, 7, 0}, {-5, -7, 0}},   {{470, 260, 0}, {-5, -7, 0}, {5, 7, 0}},
      {{900, 500, 0}, {-5, -7, 0}, {-5, -7, 0}},  {{1450, 500, 0}, {-5, 7, 0}, {-5, 7, 0}},
  };
  for (const auto& c : cases) {
    SpriteParticle s;
    s.position = c.at;
    s.velocity = c.velocity;
    fog.UpdateSprite(s);  // the clock stands: nothing moves
    EXPECT_EQ(s.velocity, c.after) << c.at.x << "," << c.at.y;
  }
}

TEST_F(LightSprites, FogAxesStayOfUnitLengthOverAMillionTurns) {
  ZQ_FogConstructor fog;
  SpriteParticle s;
  s.transform = math::RotationZ(0.0037f);
  // Each turn multiplies the axes once more, and the rounding errors add up unless the lengths are
  // restored. At 60 frames a second a million updates are over four and a half hours.
  for (int i = 0; i < 1000000; ++i) fog.UpdateSprite(s);
  EXPECT_NEAR(math::Length(s.xAxis), 1.0f, 1e-5f);
  EXPECT_NEAR(math::Length(s.yAxis), 1.0f, 1e-5f);
  EXPECT_NEAR(math::Dot(s.xAxis, s.yAxis), 0.0f, 1e-3f);
}

TEST_F(LightSprites, LightningPausesAsItsRangeSays) {
  // Hundredths of a second become seconds, so 300 is 3.0. With the high end below the low one the
  // low end counts, as 500 and 100 give 5.0. The last row runs over the full unsigned range and
  // must still give a finite pause.
  const struct {
    unsigned low, high;
    float lowest, highest;
  } cases[] = {{300, 300, 3.0f, 3.0f}, {500, 100, 5.0f, 5.0f}, {100, 500, 1.0f, 5.0f}, {0, 4294967295u, 0.0f, 42949672.0f}};
  for (const auto& c : cases) {
    ZQ_LightingConstructor flashes;
    flashes.Pause().Low().SetValue(c.low);
    flashes.Pause().High().SetValue(c.high);
    for (int k = 0; k < 20; ++k) {
      flashes.SetClock(kFrame, 10.0, 10.0);
      SpriteParticle s;
      // One frame takes 0.1 off the alpha, so 0.05 ends the flash now and makes UpdateSprite draw
      // a pause. The decision time equals the clock, so no re-flash is due that could get in the
      // way.
      s.alpha = 0.05f;  // out this frame
      s.decisionTime = 10.0;
      flashes.UpdateSprite(s);
      EXPECT_EQ(s.alpha, 0.0f);
      EXPECT_EQ(s.decisionTime, 10.0) << "timed from the local time";
      ASSERT_TRUE(std::isfinite(s.pause)) << c.high;
      EXPECT_GE(s.pause, c.lowest) << c.low << " " << c.high;
      EXPECT_LE(s.pause, c.highest) << c.low << " " << c.high;
    }
  }
}

TEST_F(LightSprites, ANewFlashLiesInsideTheRectangleLeaningAndMirrored) {
  ZQ_LightingConstructor flashes;
  EXPECT_EQ(flashes.BlendMode().Value(), 1) << "additive";
  flashes.SetFractions(0.5f, 1.0f, 0.0f, 0.5f);
  flashes.Size().SetValue(200u);
  flashes.SpriteCount().SetValue(40u);
  auto obj = MakeObj(flashes);
  int mirrored = 0;
  for (const SpriteParticle& s : obj->Sprites()) {
    EXPECT_EQ(s.alpha, 0.0f);
    // Uses the half sizes as they are before the lean, so it is the upright box that must fit into
    // 960 to 1920 by 0 to 540.
    EXPECT_GE(s.position.x - s.halfWidth, 960.0f);
    EXPECT_LE(s.position.x + s.halfWidth, 1920.0f);
    EXPECT_GE(s.position.y - s.halfHeight, 0.0f);
    EXPECT_LE(s.position.y + s.halfHeight, 540.0f);
    EXPECT_NEAR(math::Length(s.xAxis), 1.0f, 1e-5f);
    EXPECT_NEAR(math::Dot(s.xAxis, s.yAxis), 0.0f, 1e-5f);
    // Read from the y axis, because mirroring negates the x axis and would change an angle taken
    // from there.
    EXPECT_LE(std::fabs(std::atan2(-s.yAxis.x, s.yAxis.y)), 0.3926991f + 1e-5f) << "at most 22.5 degrees";
    mirrored += s.xAxis.x < 0.0f;
  }
  EXPECT_GT(mirrored, 0);
  EXPECT_LT(mirrored, 40);
}

TEST_F(LightSprites, AFlashIsMirroredOnAnOddDrawAfterItsPlaceAndLean) {
  ZQ_LightingConstructor flashes;
  flashes.Size().SetValue(100u);
  bool seen[2] = {false, false};
  for (unsigned seed = 1; seed < 40 && !(seen[0] && seen[1]); ++seed) {
    plat::SRand(seed);
    plat::Rand();
    plat::Rand();  // x and y
    // The range is pi / 4 wide and centred on 0, so a flash leans by at most pi / 8 to either
    // side.
    const float lean = Draw() * 0.7853982f - 0.3926991f;
    const bool odd = (plat::Rand() & 1) != 0;
    if (seen[odd]) continue;
    seen[odd] = true;
    SpriteParticle s;
    // InitSprite gets a bare particle here, so the size factor and the aspect are given by hand.
    s.sizeFactor = 1.0f;
    s.aspect = 1.0f;
    plat::SRand(seed);
    flashes.InitSprite(s);
    // A mirrored flash has its whole x axis negated while the y axis keeps the lean, so the
    // picture flips sideways without leaning the other way.
    const float mirror = odd ? -1.0f : 1.0f;
    EXPECT_NEAR(s.xAxis.x, mirror * std::cos(lean), 1e-5f) << seed;
    EXPECT_NEAR(s.xAxis.y, mirror * std::sin(lean), 1e-5f) << seed;
    EXPECT_NEAR(s.yAxis.x, -std::sin(lean), 1e-5f) << seed;
    EXPECT_NEAR(s.yAxis.y, std::cos(lean), 1e-5f) << seed;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

// What one frame of a lightning run showed.
struct FlashFrame {
  // The first is the time given to Update, the second the control's own clock after it; decision
  // times are compared with the second.
  double t, total;
  float alpha;
  double decisionTime;
};

// One sprite, pauses of 1 s, frames of 1/60 s for 20 s; before each frame
// the generator is seeded from `seed` and the frame's number when
// `reseedEachFrame`, so that the draw the frame looks at is known.
std::vector<FlashFrame> LightningRun(unsigned seed, bool reseedEachFrame, std::vector<bool>* odd = nullptr) {
  ZQ_LightingConstructor flashes;
  flashes.Pause().Low().SetValue(100u);
  flashes.Pause().High().SetValue(100u);
  flashes.Size().SetValue(100u);
  // Seeded before the object is made, since placing its first flash already uses draws.
  plat::SRand(seed);
  auto obj = MakeObj(flashes);
  const SpriteParticle& s = obj->Sprites().front();
  std::vector<FlashFrame> frames;
  for (int i = 0; i <= 1200; ++i) {
    if (reseedEachFrame) {
      // Looks at the frame's first draw and then seeds again, so the update meets that same
      // number. One entry is pushed per frame, which keeps the parities in step with the returned
      // frames.
      plat::SRand(seed + unsigned(i));
      if (odd) odd->push_back((plat::Rand() & 1) != 0);
      plat::SRand(seed + unsigned(i));
    }
    const double t = double(i) / 60.0;
    obj->Update(t);
    frames.push_back({t, obj->Control().ClockTotal(), s.alpha, s.decisionTime});
  }
  return frames;
}

TEST_F(LightSprites, LightningFlashesFlickersOutAndWaitsItsPause) {
  std::vector<bool> odd;
  const std::vector<FlashFrame> run = LightningRun(400, true, &odd);
  EXPECT_EQ(run[0].alpha, 0.0f) << "no flash at t = 0";
  EXPECT_EQ(run[1].alpha, 1.0f) << "the first frame with t > 0 flashes";
  // Starts at 1 for the flash of frame 1, which is checked above; the loop begins at frame 2
  // because it compares each frame with the one before.
  int reflashes = 0, flashes = 1;
  double outAt = -1.0;
  for (size_t i = 2; i < run.size(); ++i) {
    const FlashFrame &was = run[i - 1], &now = run[i];
    // A fade of 0.1 a frame brings the alpha from 1 to about 0.1 in nine frames, which is 0.15 s,
    // so the chance to flash again comes just before the flash would go out.
    const bool due = was.alpha != 0.0f && now.total - was.decisionTime > 0.15;
    if (was.alpha != 0.0f && now.alpha == 1.0f) {
      ++reflashes;
      EXPECT_TRUE(due && odd[i]) << "a re-flash only on an odd draw 0.15 s after the last, frame " << i;
      EXPECT_GE(now.total - was.decisionTime, 0.15);
    } else if (was.alpha != 0.0f) {
      // The other direction of the rule: once a re-flash is due and the draw is odd, the sprite
      // may not simply go on fading.
      EXPECT_FALSE(due && odd[i]) << "frame " << i;
      if (now.alpha > 0.0f) {
        EXPECT_NEAR(was.alpha - now.alpha, 0.1f, 1e-5f) << "frame " << i;
      } else {
        EXPECT_LE(was.alpha, 0.1f + 1e-5f);
        outAt = now.t;
      }
    } else if (now.alpha != 0.0f) {
      ++flashes;
      EXPECT_EQ(now.alpha, 1.0f);
      ASSERT_GE(outAt, 0.0);
      // The pause must be over, not just reached, so the flash comes on the first frame more than
      // 1 s after going out, at most one frame late. The 1e-9 allows for rounding in the times.
      EXPECT_GT(now.t - outAt, 1.0) << "frame " << i;
      EXPECT_LE(now.t - outAt, 1.0 + 1.0 / 60.0 + 1e-9) << "frame " << i;
    }
  }
  EXPECT_GE(reflashes, 3);
  EXPECT_GE(flashes, 10);
}

TEST_F(LightSprites, TheSameSeedFlashesAtTheSameTimes) {
  auto flashTimes = [](unsigned seed) {
    std::vector<double> times;
    const std::vector<FlashFrame> run = LightningRun(seed, false);
    // Collects re-flashes too, as they also set the alpha to 1. With pauses fixed at 1 s, it is
    // the re-flash draws that make the times differ between seeds.
    for (size_t i = 1; i < run.size(); ++i)
      if (run[i].alpha == 1.0f) times.push_back(run[i].t);
    return times;
  };
  const std::vector<double> a = flashTimes(77);
  EXPECT_GE(a.size(), 10u);
  EXPECT_EQ(flashTimes(77), a);
  EXPECT_NE(flashTimes(78), a);
}

TEST_F(LightSprites, LightningIgnoresTheTimeLineValue) {
  ZQ_LightingConstructor flashes;
  InstallTestTimeLine(flashes.Timing(), 0.5f);
  EXPECT_EQ(flashes.GetVertexColor(0xFF123456u), 0xFF123456u);
  ZQ_SparkleConstructor glints;
  InstallTestTimeLine(glints.Timing(), 0.5f);
  // At a time line value of 0.5 the alpha 0xFF becomes 127.5, cut to 0x7F, and the colour bytes
  // stay as they are.
  EXPECT_EQ(glints.GetVertexColor(0xFF123456u), 0x7F123456u) << "the others fade with it";
}

}  // namespace
