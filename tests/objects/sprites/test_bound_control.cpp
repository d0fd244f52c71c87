// The bounds control, tables of frames per mode: wrap with fades (and fade
// times of 0, the place over each opposite edge, waits whose limits are not
// ordered), bounce and leave and return at each side; the side tests with
// mirrored sprites; sides and modes that never take a sprite; the record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/sprites/bound_control.h"
#include "objects/sprites/flow_constructor.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "tests/objects/sprites/sprite_record_bytes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::SpriteScope;

// A control on one side of a rectangle 100..900 x 100..900 of a 1000 x 1000
// scene; each frame moves the sprite by its velocity unless it waits, as
// its object would, and hands it to the control.
struct BoundFixture : ::testing::Test {
  gfx::RecordingDevice device{1000, 1000};
  SpriteScope scope{&device, 1000, 1000};
  ZQ_FlowConstructor owner;
  ZQ_BoundControl control;
  SpriteParticle s;
  double total = 0.0;

  BoundFixture() {
    owner.SetFractions(0.1f, 0.9f, 0.1f, 0.9f);
    s.halfWidth = s.halfHeight = 10.0f;
    s.direction = {1.0f, 1.0f, 0.0f};
  }
  void Use(int32_t side, int32_t mode, unsigned fadeOut = 0, unsigned fadeIn = 0, unsigned minWait = 0,
           unsigned maxWait = 0) {
    control.SetSide(&owner, side);
    control.Mode().SetValue(mode);
    control.FadeOutTime().SetValue(fadeOut);
    control.FadeInTime().SetValue(fadeIn);
    control.MinWait().SetValue(minWait);
    control.MaxWait().SetValue(maxWait);
  }
  bool Frame(float step = 0.125f) {
    total += step;
    owner.SetClock(step, total, float(total));
    if (!s.waiting) s.position += s.velocity * step;
    return control.Apply(s, owner);
  }
};

// What a frame leaves in the sprite.
struct Expected {
  bool taken;
  int32_t side;
  float alpha;
  int waiting;
  float x, y;
};

void ExpectFrames(BoundFixture& f, const std::vector<Expected>& frames, float step = 0.125f) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const Expected& e = frames[i];
    EXPECT_EQ(f.Frame(step), e.taken) << "frame " << i;
    EXPECT_EQ(f.s.boundSide, e.side) << "frame " << i;
    EXPECT_FLOAT_EQ(f.s.alpha, e.alpha) << "frame " << i;
    EXPECT_EQ(f.s.waiting, e.waiting) << "frame " << i;
    EXPECT_FLOAT_EQ(f.s.position.x, e.x) << "frame " << i;
    EXPECT_FLOAT_EQ(f.s.position.y, e.y) << "frame " << i;
  }
}

TEST_F(BoundFixture, WrapFadesOutWaitsAndFadesInAlongTheOppositeSide) {
  Use(ZQ_BoundControl::kTop, ZQ_BoundControl::kWrap, 500, 250, 1000, 1000);
  s.position = {500.0f, 95.0f, 0.0f};
  s.velocity = {0.0f, -40.0f, 0.0f};
  // The wait is drawn first, then the place along the bottom edge.
  plat::SRand(5);
  plat::Rand();
  const float x = float(plat::Rand()) / 32767.0f * 800.0f + 100.0f;
  plat::SRand(5);
  ExpectFrames(*this, {
                          {false, -1, 1.0f, 0, 500, 90},  // inside with its lower half
                          {true, 0, 1.0f, 0, 500, 85},    // wholly above the top at alpha 1: taken
                          {true, 0, 0.75f, 0, 500, 80},   // fading out over 0.5 s while it moves
                          {true, 0, 0.5f, 0, 500, 75},
                          {true, 0, 0.25f, 0, 500, 70},
                          {true, 0, 0.0f, 0, 500, 65},
                          {true, -1, 0.0f, 1, 500, 60},  // at 0: waiting, let go for the move
                          {true, 0, 0.0f, 1, x, 909},    // not moved, then just below the bottom
                      });
  EXPECT_EQ(s.fadeInPending, 1);
  // One second of waiting in place (8 frames reach it, the 9th passes it).
  std::vector<Expected> wait(8, {true, 0, 0.0f, 1, x, 909});
  wait.push_back({true, 0, 0.5f, 0, x, 909});  // moves again from the next frame, fading in
  wait.push_back({true, 0, 1.0f, 0, x, 904});
  wait.push_back({true, -1, 1.0f, 0, x, 899});  // released one frame after alpha 1
  ExpectFrames(*this, wait);
  EXPECT_EQ(s.fadeInPending, 0);
}

TEST_F(BoundFixture, WrapWithFadeTimesOfZeroJumps) {
  Use(ZQ_BoundControl::kRight, ZQ_BoundControl::kWrap, 0, 0, 0, 0);
  s.position = {911.0f, 500.0f, 0.0f};
  s.velocity = {40.0f, 0.0f, 0.0f};
  plat::SRand(9);
  plat::Rand();  // the wait
  const float y = float(plat::Rand()) / 32767.0f * 800.0f + 100.0f;
  plat::SRand(9);
  ExpectFrames(*this, {
                          {true, 3, 1.0f, 0, 916, 500},
                          {true, 3, 0.0f, 0, 921, 500},  // out at once
                          {true, -1, 0.0f, 1, 926, 500},
                          {true, 3, 0.0f, 1, 91, y},   // just left of the left edge
                          {true, 3, 1.0f, 0, 91, y},   // a wait of 0: in at once
                          {true, -1, 1.0f, 0, 96, y},  // and let go
                      });
}

TEST_F(BoundFixture, WrapPutsAFadedSpriteOverTheOppositeEdgeByAPixel) {
  // Wholly out at alpha 0: just beyond the opposite edge, overlapping it by
  // one pixel, at a random place along it.
  const struct {
    int32_t side;
    float x, y;
    bool alongX;  // the random coordinate
    float fixed;  // the other one
  } cases[] = {
      {ZQ_BoundControl::kTop, 500, 80, true, 909},      // hh + bottom - 1
      {ZQ_BoundControl::kBottom, 500, 920, true, 91},   // top - hh + 1
      {ZQ_BoundControl::kLeft, 80, 500, false, 909},    // hw + right - 1
      {ZQ_BoundControl::kRight, 920, 500, false, 91},   // left - hw + 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    Use(c.side, ZQ_BoundControl::kWrap);
    s.position = {c.x, c.y, 0.0f};
    s.alpha = 0.0f;
    s.boundSide = -1;
    s.fadeInPending = 0;
    plat::SRand(21);
    const float along = float(double(plat::Rand()) / 32767.0 * 800.0 + 100.0);
    plat::SRand(21);
    ASSERT_TRUE(control.Apply(s, owner));
    EXPECT_EQ(s.boundSide, c.side);
    EXPECT_EQ(s.fadeInPending, 1);
    EXPECT_NEAR(s.position.x, c.alongX ? along : c.fixed, 1e-3f);
    EXPECT_NEAR(s.position.y, c.alongX ? c.fixed : along, 1e-3f);
  }
}

TEST_F(BoundFixture, WaitsLieBetweenTheLimitsInEitherOrder) {
  for (auto [lo, hi] : {std::pair{2000u, 1000u}, std::pair{1000u, 2000u}}) {
    Use(ZQ_BoundControl::kLeft, ZQ_BoundControl::kLeaveAndReturn, 0, 0, lo, hi);
    // The first wait: rand() / 32767 x (max - min) + min, in seconds.
    plat::SRand(3);
    const double r = double(plat::Rand()) / 32767.0;
    plat::SRand(3);
    float least = 10.0f, most = 0.0f;
    for (int i = 0; i < 50; ++i) {
      s = SpriteParticle{};
      s.halfWidth = s.halfHeight = 10.0f;
      s.position = {50.0f, 500.0f, 0.0f};
      ASSERT_TRUE(control.Apply(s, owner));
      if (i == 0) {
        EXPECT_NEAR(s.waitDeadline, (r * (double(hi) - lo) + lo) / 1000.0, 1e-5) << lo << " " << hi;
      }
      least = std::min(least, s.waitDeadline);
      most = std::max(most, s.waitDeadline);
    }
    EXPECT_GE(least, 1.0f) << lo << " " << hi;
    EXPECT_LE(most, 2.0f) << lo << " " << hi;
    EXPECT_GT(most - least, 0.5f) << "random waits";
  }
}

TEST_F(BoundFixture, BounceTurnsOnTouchPushesBackAndLetsGo) {
  // 5 pixels a frame towards the side: the frame it touches it turns, the
  // next it is one pixel inside (hw + left + 1, right - hw - 1, ...) and let go.
  const struct {
    int32_t side;
    float x, y, vx, vy;
    std::vector<Expected> frames;
    math::Vec3 direction;
  } cases[] = {
      {ZQ_BoundControl::kLeft,
       118, 500, -40, 0,
       {{false, -1, 1.0f, 0, 113, 500}, {true, 2, 1.0f, 0, 108, 500}, {true, -1, 1.0f, 0, 111, 500}},
       {-1, 1, 0}},
      {ZQ_BoundControl::kRight,
       882, 500, 40, 0,
       {{false, -1, 1.0f, 0, 887, 500}, {true, 3, 1.0f, 0, 892, 500}, {true, -1, 1.0f, 0, 889, 500}},
       {-1, 1, 0}},
      {ZQ_BoundControl::kTop,
       500, 118, 0, -40,
       {{false, -1, 1.0f, 0, 500, 113}, {true, 0, 1.0f, 0, 500, 108}, {true, -1, 1.0f, 0, 500, 111}},
       {1, -1, 0}},
      {ZQ_BoundControl::kBottom,
       500, 883, 0, 40,
       {{false, -1, 1.0f, 0, 500, 888}, {true, 1, 1.0f, 0, 500, 893}, {true, -1, 1.0f, 0, 500, 889}},
       {1, -1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    Use(c.side, ZQ_BoundControl::kBounce);
    s.position = {c.x, c.y, 0.0f};
    s.velocity = {c.vx, c.vy, 0.0f};
    s.direction = {1.0f, 1.0f, 0.0f};
    ExpectFrames(*this, c.frames);
    EXPECT_EQ(s.direction, c.direction);
  }
}

TEST_F(BoundFixture, LeaveAndReturnHoldsOutsideThenComesBack) {
  // Wholly out: turned and waiting 0.25 s, held at most one pixel inside
  // the band where it is wholly out (hw + right - 1, left - hw + 1, ...),
  // then back in play; its object moves it back.
  const struct {
    int32_t side;
    float x, y, vx, vy;
    std::vector<Expected> frames;
    float backX, backY;
  } cases[] = {
      {ZQ_BoundControl::kRight, 901, 500, 40, 0,
       {{false, -1, 1.0f, 0, 906, 500}, {true, 3, 1.0f, 1, 911, 500}, {true, 3, 1.0f, 1, 909, 500},
        {true, 3, 1.0f, 1, 909, 500}, {true, -1, 1.0f, 0, 909, 500}},
       904, 500},
      {ZQ_BoundControl::kLeft, 99, 500, -40, 0,
       {{false, -1, 1.0f, 0, 94, 500}, {true, 2, 1.0f, 1, 89, 500}, {true, 2, 1.0f, 1, 91, 500},
        {true, 2, 1.0f, 1, 91, 500}, {true, -1, 1.0f, 0, 91, 500}},
       96, 500},
      {ZQ_BoundControl::kBottom, 500, 901, 0, 40,
       {{false, -1, 1.0f, 0, 500, 906}, {true, 1, 1.0f, 1, 500, 911}, {true, 1, 1.0f, 1, 500, 909},
        {true, 1, 1.0f, 1, 500, 909}, {true, -1, 1.0f, 0, 500, 909}},
       500, 904},
      {ZQ_BoundControl::kTop, 500, 99, 0, -40,
       {{false, -1, 1.0f, 0, 500, 94}, {true, 0, 1.0f, 1, 500, 89}, {true, 0, 1.0f, 1, 500, 91},
        {true, 0, 1.0f, 1, 500, 91}, {true, -1, 1.0f, 0, 500, 91}},
       500, 96},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    Use(c.side, ZQ_BoundControl::kLeaveAndReturn, 0, 0, 250, 250);
    s.position = {c.x, c.y, 0.0f};
    s.velocity = {c.vx, c.vy, 0.0f};
    s.direction = {1.0f, 1.0f, 0.0f};
    ExpectFrames(*this, c.frames);
    EXPECT_EQ(c.vx != 0.0f ? s.direction.x : s.direction.y, -1.0f) << "turned along its axis";
    s.velocity.x *= s.direction.x;
    s.velocity.y *= s.direction.y;
    ExpectFrames(*this, {{false, -1, 1.0f, 0, c.backX, c.backY}});
  }
}

TEST_F(BoundFixture, OutTestsTakeAbsoluteHalfSizesTouchTestsSigned) {
  const struct {
    int32_t side;
    float x, y, hw, hh;
    bool out, touch;
  } cases[] = {
      {ZQ_BoundControl::kLeft, 95, 500, 10, 10, false, true},
      {ZQ_BoundControl::kLeft, 95, 500, -10, 10, false, false},  // mirrored: touches only when wholly out
      {ZQ_BoundControl::kLeft, 85, 500, -10, 10, true, true},
      {ZQ_BoundControl::kRight, 905, 500, 10, 10, false, true},
      {ZQ_BoundControl::kRight, 905, 500, -10, 10, false, false},
      {ZQ_BoundControl::kRight, 915, 500, -10, 10, true, true},
      {ZQ_BoundControl::kTop, 500, 95, -10, 10, false, true},  // the half width does not matter
      {ZQ_BoundControl::kTop, 500, 95, 10, -10, false, false},  // nor is a negative half height out
      {ZQ_BoundControl::kTop, 500, 85, 10, -10, true, true},
      {ZQ_BoundControl::kBottom, 500, 911, -10, 10, true, true},
      {ZQ_BoundControl::kBottom, 500, 905, 10, -10, false, false},
      {ZQ_BoundControl::kBottom, 500, 915, 10, -10, true, true},
  };
  for (const auto& c : cases) {
    control.SetSide(&owner, c.side);
    s.position = {c.x, c.y, 0.0f};
    s.halfWidth = c.hw;
    s.halfHeight = c.hh;
    EXPECT_EQ(control.IsOut(s), c.out) << c.side << " " << c.x << "," << c.y << " " << c.hw << " " << c.hh;
    EXPECT_EQ(control.IsTouching(s), c.touch) << c.side << " " << c.x << "," << c.y << " " << c.hw << " " << c.hh;
  }
}

TEST_F(BoundFixture, SidesOutsideTheFourAndUnknownModesNeverTakeASprite) {
  s.position = {500.0f, 50.0f, 0.0f};  // wholly above the top
  s.alpha = 0.0f;
  for (int32_t mode : {0, 1, 2}) {
    Use(7, mode);
    EXPECT_EQ(control.Side(), 7);
    EXPECT_TRUE(control.IsOut(s)) << "the top tests";
    EXPECT_FALSE(control.Apply(s, owner)) << mode;
    EXPECT_EQ(s.boundSide, -1);
  }
  Use(ZQ_BoundControl::kTop, 5);
  EXPECT_FALSE(control.Apply(s, owner));
  EXPECT_EQ(s.boundSide, -1);
  EXPECT_EQ(s.position.y, 50.0f);
  // Another side's sprite is not this control's.
  Use(ZQ_BoundControl::kTop, ZQ_BoundControl::kWrap);
  s.boundSide = ZQ_BoundControl::kLeft;
  EXPECT_FALSE(control.Apply(s, owner));
}

TEST(BoundControlRecord, ReadsAndWritesItsFiveValues) {
  Bytes b;
  sprite_test::BoundRecord(b, 2, 500, 250, 1000, 3000);
  FixtureReader r(b);
  ZQ_BoundControl c;
  c.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(c.Mode().Value(), 2);
  EXPECT_EQ(c.FadeOutTime().Value(), 500u);
  EXPECT_EQ(c.FadeInTime().Value(), 250u);
  EXPECT_EQ(c.MinWait().Value(), 1000u);
  EXPECT_EQ(c.MaxWait().Value(), 3000u);
  EXPECT_EQ(c.Side(), -1) << "the side is the owner's to give";
  RoundTrip trip;
  c.Save(trip.writer);
  EXPECT_EQ(trip.out.Bytes(), b.Data());

  ZQ_BoundControl copy;
  copy.CopyFrom(c);
  EXPECT_EQ(copy.Mode().Value(), 2);
  EXPECT_EQ(copy.MaxWait().Value(), 3000u);
  EXPECT_EQ(copy.Side(), -1);
}

}  // namespace
