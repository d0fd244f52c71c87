// Flow and rain: motion along the angle and the wander scaled by the size
// factor, every stored angle, the sprites drawn while the time line fades,
// the wander's re-draws, a new sprite's draws, the order of the controls
// and the group hidden while a sprite waits, the axes, old records'
// controls and orientation, rain's alpha, and the records as byte fixtures
// read through the class registry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/flow_constructor.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/resman/document_budget.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/sprite_record_bytes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SetLineValue;
using sprite_test::SpriteFields;
using sprite_test::SpriteScope;

// Tests that a flow control moves, fades and wraps its sprites as its settings or its record say.
// A test sets up a control or reads one from bytes, MakeObj builds an object that plays its own
// copy, and Update steps that object through scene time. The device is declared before the scope
// that points at it, so it is destroyed after it. The classes must be registered before a record
// is read by name, and the fixed seed makes the random draws repeatable.
struct FlowFixture : ::testing::Test {
  gfx::RecordingDevice device{1000, 1000};
  SpriteScope scope{&device, 1000, 1000};

  FlowFixture() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    plat::SRand(1);
  }
};

// The object plays its own copy of the control, so values worked out at cloning are read here and
// not from the control the test set up. The cast is unchecked: pass an object made from a flow
// control.
ZQ_FlowConstructor& FlowOf(const ZQ_SpriteArrayObj& obj) { return static_cast<ZQ_FlowConstructor&>(obj.Control()); }

// The object read from the bytes through the class registry.
template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  // Bytes left over would mean that the reader took fewer fields than the record holds.
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_NE(read, nullptr);
  if (!read) return nullptr;
  // The exact class is wanted here; the dynamic_cast below would also accept a class derived from
  // T.
  EXPECT_EQ(typeid(*read), typeid(T));
  return std::unique_ptr<T>(dynamic_cast<T*>(read.release()));
}

TEST_F(FlowFixture, MovesAlongTheAngleScaledByTheSizeFactor) {
  for (float factor : {1.0f, 0.5f}) {
    ZQ_FlowConstructor flow;
    flow.SetFlowSpeed(100.0f);
    flow.Angle().Store(90u);  // as a reader stores it: the clone turns it
    flow.Size().SetValue(10u);
    // Equal limits fix the factor, which could otherwise lie anywhere between them.
    flow.SetSizeFactors(factor, factor);
    flow.LateralAmplitude().Store(2u);  // 6 pixels a second
    auto obj = MakeObj(flow);
    const ZQ_FlowConstructor& clone = FlowOf(*obj);
    EXPECT_NEAR(clone.DirectionVector().x, 0.0f, 1e-4f);
    EXPECT_NEAR(clone.DirectionVector().y, -100.0f, 1e-4f) << "90 degrees is up";
    EXPECT_NEAR(clone.LateralVector().x, 1.0f, 1e-6f);
    SpriteParticle& s = obj->Sprites().front();
    s.position = {500.0f, 500.0f, 0.0f};
    s.velocity.z = 0.5f;  // the wander: half the amplitude along the lateral vector (right)
    // An update at time 0 sets the start, so the next one covers a step of 0.1 s.
    obj->Update(0.0f);
    obj->Update(0.1f);
    // At factor 0.5 the step to the right is 0.1 * 0.5 * 6 * 0.5 = 0.15 pixels and the step up is
    // 5 pixels: a sprite of half the size covers half the way.
    EXPECT_NEAR(s.position.x, 500.0f + 0.1f * 0.5f * 6.0f * factor, 1e-4f) << factor;
    EXPECT_NEAR(s.position.y, 500.0f - 10.0f * factor, 1e-4f) << factor;
    EXPECT_FLOAT_EQ(s.halfHeight, 5.0f * factor);
  }
}

// The remainder by 360 has to be taken in whole numbers. 4294967295 is 360 * 11930464 + 255, but
// as a float it rounds to 4294967296, whose remainder is 256.
TEST_F(FlowFixture, EveryStoredAngleTurnsAsItsRemainder) {
  const struct {
    unsigned angle, same;
  } cases[] = {{400u, 40u}, {720u, 0u}, {4294967295u, 255u}, {360u, 0u}};
  for (const auto& c : cases) {
    ZQ_FlowConstructor a, b;
    a.SetFlowSpeed(100.0f);
    b.SetFlowSpeed(100.0f);
    a.Angle().Store(c.angle);
    b.Angle().Store(c.same);
    // The vectors and the matrix are worked out when a control is copied, so the copies are
    // compared. Equality can be exact because both angles come down to the same number before any
    // sine is taken.
    const ZQ_FlowConstructor ca(a), cb(b);
    EXPECT_EQ(ca.DirectionVector(), cb.DirectionVector()) << c.angle;
    EXPECT_EQ(ca.LateralVector(), cb.LateralVector()) << c.angle;
    EXPECT_TRUE(ca.DirectionMatrix() == cb.DirectionMatrix()) << c.angle;
    const float rad = float(c.same) * math::kPi / 180.0f;
    EXPECT_NEAR(ca.DirectionVector().x, 100.0f * std::cos(rad), 1e-3f) << c.angle;
    // The minus is there because y grows downwards on the screen. At 255 degrees the sprite goes
    // left and down: x is about -25.9 and y about +96.6.
    EXPECT_NEAR(ca.DirectionVector().y, -100.0f * std::sin(rad), 1e-3f) << c.angle;
  }
}

// The count is multiplied by the line's value and truncated: 10 * 0.45 = 4.5 gives 4. A single
// sprite is exempt, or 1 * 0.45 would truncate to 0 and it would vanish as soon as the line began
// to fade. The result stops at 16384, even for a stored count of 100000.
TEST_F(FlowFixture, SpritesDrawnFollowTheTimeLineAboveOne) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  const struct {
    unsigned count;
    float line;
    uint32_t drawn;
  } cases[] = {
      {1, 0.45f, 1},  {0, 0.45f, 0},  {10, 0.45f, 4},          {10, 0.46f, 4},  // 4.6: truncated
      {10, 1.0f, 10}, {10, 0.0f, 0}, {100000, 1.0f, 16384},
  };
  for (const auto& c : cases) {
    ZQ_FlowConstructor flow;
    flow.SpriteCount().Store(c.count);
    SetLineValue(flow, c.line);
    EXPECT_EQ(flow.GetSpriteCount(), c.drawn) << c.count << " at " << c.line;
  }
}

TEST_F(FlowFixture, WanderIsRedrawnAtItsRateAndNeverAtZero) {
  for (unsigned rate : {0u, 8u}) {
    ZQ_FlowConstructor flow;
    flow.LateralAmplitude().Store(10u);
    flow.WanderRate().Store(rate);
    flow.SpriteCount().SetValue(8u);
    flow.Size().SetValue(4u);
    auto obj = MakeObj(flow);
    std::vector<float> first;
    for (const SpriteParticle& s : obj->Sprites()) first.push_back(s.velocity.z);
    int changed = 0;
    // Three seconds of scene time, which at a rate of 8 gives each of the eight sprites several
    // decisions, so that some of them fall on odd draws.
    for (int i = 0; i <= 30; ++i) obj->Update(0.1f * float(i));
    for (size_t i = 0; i < first.size(); ++i) changed += obj->Sprites()[i].velocity.z != first[i];
    if (rate == 0) {
      EXPECT_EQ(changed, 0) << "a rate of 0 never re-draws";
    } else {
      EXPECT_GT(changed, 0) << "two re-draws a second, on odd draws";
    }
  }
  // Half a second after the last decision: a draw, and on an odd one
  // (seed 1 draws 41, then 18467) the wander's new value; seed 3 draws 48.
  for (auto [seed, odd] : {std::pair{1u, true}, std::pair{3u, false}}) {
    ZQ_FlowConstructor flow;
    flow.WanderRate().Store(8u);  // twice a second
    flow.SpriteCount().SetValue(1u);
    flow.Size().SetValue(4u);
    auto obj = MakeObj(flow);
    SpriteParticle& s = obj->Sprites().front();
    s.position = {500.0f, 500.0f, 0.0f};
    // None of these times is half a second after the last decision, so the one at 0.6 s is the
    // first that can draw.
    for (float t : {0.0f, 0.2f, 0.4f}) obj->Update(t);
    // A marker that differs from the value an odd draw would give, about 0.127, so a kept wander
    // and a new one can be told apart.
    s.velocity.z = 0.25f;
    // Seeded directly before the deciding update, so that its draws are the first two of the
    // sequence.
    plat::SRand(seed);
    obj->Update(0.6f);
    EXPECT_NEAR(s.velocity.z, odd ? 18467.0f / 32767.0f * 2.0f - 1.0f : 0.25f, 1e-6f) << seed;
    // The decision time moves on after an even draw as well, so the next decision is again half a
    // second away.
    EXPECT_FLOAT_EQ(s.decisionTime, float(FlowOf(*obj).ClockTotal())) << seed;
    // The next number shows how many were used: 6334 is the third of seed 1, after a decision and
    // a new value; 7196 is the second of seed 3, after the decision alone.
    EXPECT_EQ(plat::Rand(), odd ? 6334 : 7196) << seed;
  }
}

// The expected values are drawn by hand in the order wander, x, y, then the seed is set again for
// InitSprite. Another order, or an extra draw, would shift every later number of a seeded run.
TEST_F(FlowFixture, ANewSpriteDrawsItsWanderBeforeItsPlace) {
  ZQ_FlowConstructor flow;
  flow.Size().SetValue(10u);
  plat::SRand(5);
  // A draw from 0 to 32767 is mapped to the range -1 to 1; the two places below are mapped to 0 to
  // 1000, the size of the scene.
  const float lateral = float(plat::Rand()) / 32767.0f * 2.0f - 1.0f;
  const float x = float(plat::Rand()) / 32767.0f * 1000.0f;
  const float y = float(plat::Rand()) / 32767.0f * 1000.0f;
  const int next = plat::Rand();
  plat::SRand(5);
  SpriteParticle s;
  flow.InitSprite(s);
  EXPECT_FLOAT_EQ(s.velocity.z, lateral);
  EXPECT_FLOAT_EQ(s.position.x, x);
  EXPECT_FLOAT_EQ(s.position.y, y);
  // The fourth number comes next, so InitSprite used exactly three.
  EXPECT_EQ(plat::Rand(), next);
}

TEST_F(FlowFixture, TheFirstControlThatTakesASpriteEndsTheAskingAndAWaitingSpriteHidesTheGroup) {
  ZQ_FlowConstructor flow;
  flow.SpriteCount().SetValue(1u);
  flow.Size().SetValue(20u);
  // With the factor fixed at 1 the half height is 10, which the place checked at the end depends
  // on.
  flow.SetSizeFactors(1.0f, 1.0f);
  auto obj = MakeObj(flow);
  SpriteParticle& s = obj->Sprites().front();
  s.position = {500.0f, 500.0f, 0.0f};
  obj->Update(0.0f);
  EXPECT_FALSE(FlowOf(*obj).IsExportGroupFull(1)) << "nothing waits";

  // Beyond the top and the left edge at once, faded out by the top control:
  // the top lets it go to wait, and the left control is not asked.
  s.position = {-50.0f, -50.0f, 0.0f};
  s.alpha = 0.0f;
  s.boundSide = ZQ_BoundControl::kTop;
  obj->Update(0.1f);
  EXPECT_EQ(s.boundSide, -1);
  EXPECT_EQ(s.waiting, 1);
  // The frame that lets a sprite go to wait does not place it yet.
  EXPECT_EQ(s.position, math::Vec3(-50.0f, -50.0f, 0.0f));
  EXPECT_TRUE(FlowOf(*obj).IsExportGroupFull(1)) << "a waiting sprite hides the group";
  // The next frame the top control, asked first, puts it over the bottom edge.
  obj->Update(0.2f);
  EXPECT_EQ(s.boundSide, ZQ_BoundControl::kTop);
  // The scene's height plus the half height less one: 1000 + 10 - 1 = 1009, so one pixel row of
  // the sprite shows.
  EXPECT_FLOAT_EQ(s.position.y, 1009.0f);
}

TEST_F(FlowFixture, AxesFollowTheOrientationMode) {
  const struct {
    int32_t mode;
    unsigned angle;
    math::Vec3 x, y;
  } cases[] = {
      {0, 90, {1, 0, 0}, {0, 1, 0}},
      {1, 90, {0, -1, 0}, {1, 0, 0}},  // turned with the motion
      {2, 180, {-1, 0, 0}, {0, 1, 0}},  // facing the way it moves
      {3, 90, {1, 0, 0}, {0, -1, 0}},
  };
  // At 90 degrees the motion is up, (0, -1). Mode 1 lays the x axis along it, while mode 3 keeps x
  // and turns only the y axis over; mode 2 at 180 degrees mirrors x.
  for (const auto& c : cases) {
    ZQ_FlowConstructor flow;
    flow.SetFlowSpeed(50.0f);
    flow.Angle().Store(c.angle);
    flow.Orientation().Store(c.mode);
    flow.Size().SetValue(10u);
    auto obj = MakeObj(flow);
    SpriteParticle& s = obj->Sprites().front();
    s.position = {500.0f, 500.0f, 0.0f};
    obj->Update(0.1f);
    EXPECT_NEAR(s.xAxis.x, c.x.x, 1e-5f) << c.mode;
    EXPECT_NEAR(s.xAxis.y, c.x.y, 1e-5f) << c.mode;
    EXPECT_NEAR(s.yAxis.x, c.y.x, 1e-5f) << c.mode;
    EXPECT_NEAR(s.yAxis.y, c.y.y, 1e-5f) << c.mode;
  }
}

// A "ZQ_FlowConstructor" record of the version: angle 90, amplitude 10,
// wander 2, speed 100, the orientation from version 2 and the controls
// from version 4.
Bytes FlowRecord(uint32_t version, int32_t orientation = 0, const SpriteFields& f = {}, float speed = 100.0f) {
  // The order of the writes is the layout. Version 3 has the orientation but no controls, so the
  // two conditions must stay apart.
  Bytes b;
  b.Header(u"ZQ_FlowConstructor", version).U32(90).U32(10).U32(2).F32(speed);
  if (version >= 2) b.I32(orientation);
  if (version >= 4) {
    // The four controls go in the order of the sides 0 to 3, each with its mode, two fade times,
    // and least and greatest wait. No side number is given, so the place in the record decides the
    // side.
    sprite_test::BoundRecord(b, 0, 500, 500, 0, 2000);
    sprite_test::BoundRecord(b, 0, 500, 500, 0, 2000);
    sprite_test::BoundRecord(b, 1, 0, 0, 0, 0);
    sprite_test::BoundRecord(b, 2, 0, 0, 100, 300);
  }
  return sprite_test::SpriteBaseRecord(b, f);
}

TEST_F(FlowFixture, Version4RecordFromBytesAndWrittenBackByteForByte) {
  const Bytes b = FlowRecord(4, 3);
  auto flow = ReadAs<ZQ_FlowConstructor>(b);
  ASSERT_TRUE(flow);
  EXPECT_EQ(flow->Angle().Value(), 90u);
  EXPECT_EQ(flow->LateralAmplitude().Value(), 10u);
  EXPECT_EQ(flow->WanderRate().Value(), 2u);
  EXPECT_EQ(flow->FlowSpeed(), 100.0f);
  EXPECT_EQ(flow->Orientation().Value(), 3);
  EXPECT_EQ(flow->Bounds(0).FadeOutTime().Value(), 500u);
  EXPECT_EQ(flow->Bounds(1).MaxWait().Value(), 2000u);
  EXPECT_EQ(flow->Bounds(2).Mode().Value(), 1);
  EXPECT_EQ(flow->Bounds(3).Mode().Value(), 2);
  EXPECT_EQ(flow->Bounds(3).MinWait().Value(), 100u);
  for (int32_t side = 0; side < 4; ++side) EXPECT_EQ(flow->Bounds(side).Side(), side);
  EXPECT_EQ(flow->SpriteCount().Value(), 3u);
  EXPECT_EQ(flow->OpacityByte(), 204);

  // Saving is compared with the fixture itself, so a field that is left out, added or written in
  // another order shows up even if the reader would accept it.
  RoundTrip trip;
  flow->Save(trip.writer);
  EXPECT_EQ(trip.out.Bytes(), b.Data());

  // The control as read keeps the stored numbers; its copy works out the results used in play:
  // amplitude 10 becomes 30 pixels a second and wander rate 2 becomes 0.5 a second.
  const ZQ_FlowConstructor clone(*flow);
  EXPECT_FLOAT_EQ(clone.LateralAmplitude().Result(), 30.0f);
  EXPECT_FLOAT_EQ(clone.WanderRate().Result(), 0.5f);
  EXPECT_EQ(clone.Bounds(3).Mode().Value(), 2);
  EXPECT_EQ(clone.Bounds(3).Side(), 3);
  ExpectEveryTruncationFails(b);
}

TEST_F(FlowFixture, OlderRecordsOrientationAndControls) {
  const struct {
    uint32_t version;
    int32_t stored, read;
  } cases[] = {{1, 5, 0}, {2, 5, 1}, {2, 0, 0}, {3, 5, 5}};
  for (const auto& c : cases) {
    auto flow = ReadAs<ZQ_FlowConstructor>(FlowRecord(c.version, c.stored));
    ASSERT_TRUE(flow);
    // Version 1 has no such field, so the 5 is not even written and 0 is read. Version 2 holds a
    // yes or no, where 5 counts as 1. From version 3 on the number is a mode and is kept as it is,
    // even 5.
    EXPECT_EQ(flow->Orientation().Value(), c.read) << c.version << " " << c.stored;
    EXPECT_EQ(flow->FlowSpeed(), 100.0f);
    for (int32_t side = 0; side < 4; ++side) {
      const ZQ_BoundControl& b = flow->Bounds(side);
      EXPECT_EQ(b.Mode().Value(), 0) << c.version;
      // The times are unsigned, so a sum of 0 stands for four zeros.
      EXPECT_EQ(b.FadeOutTime().Value() + b.FadeInTime().Value() + b.MinWait().Value() + b.MaxWait().Value(), 0u);
      EXPECT_EQ(b.Side(), side);
    }
  }
}

TEST_F(FlowFixture, SpeedsThatAreNotNumbersStandStill) {
  SpriteFields f;
  f.count = 2;
  for (float speed : {std::nanf(""), INFINITY, -INFINITY}) {
    auto flow = ReadAs<ZQ_FlowConstructor>(FlowRecord(4, 0, f, speed));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->FlowSpeed(), 0.0f) << speed;
    // Without this the wander would move the sprites sideways and hide what the speed does.
    flow->LateralAmplitude().Store(0u);
    auto obj = MakeObj(*flow);
    // Away from the edges, where the controls would move them.
    for (SpriteParticle& s : obj->Sprites()) s.position = {500.0f, 500.0f, 0.0f};
    for (int i = 0; i <= 5; ++i) obj->Update(0.1f * float(i));
    // Exact equality also catches a position that has become NaN, since NaN equals nothing.
    for (const SpriteParticle& s : obj->Sprites()) EXPECT_EQ(s.position, math::Vec3(500.0f, 500.0f, 0.0f)) << speed;
  }
}

TEST_F(FlowFixture, Version1RecordWrapsAtOnceAtFullAlpha) {
  SpriteFields f;
  f.count = 1;
  f.size = 20;
  auto flow = ReadAs<ZQ_FlowConstructor>(FlowRecord(1, 0, f));
  ASSERT_TRUE(flow);
  for (int32_t side = 0; side < 4; ++side) {
    const ZQ_BoundControl& c = flow->Bounds(side);
    EXPECT_EQ(c.Mode().Value(), 0);
    EXPECT_EQ(c.FadeOutTime().Value() + c.FadeInTime().Value() + c.MinWait().Value() + c.MaxWait().Value(), 0u);
  }
  {
    // Written at the newest version, it reads back the same.
    RoundTrip trip;
    flow->Save(trip.writer);
    // The bytes just saved are the input of a fresh reader, so this covers the step from a version
    // 1 record to the newest layout.
    FixtureReader again(Bytes().Raw(trip.out.Bytes()));
    auto read = again.ar.ReadSceneObject();
    ASSERT_EQ(typeid(*read), typeid(ZQ_FlowConstructor));
    EXPECT_EQ(static_cast<ZQ_FlowConstructor&>(*read).Angle().Value(), 90u);
  }

  flow->LateralAmplitude().Store(0u);
  auto obj = MakeObj(*flow);
  SpriteParticle& s = obj->Sprites().front();
  // Three frames of 10 pixels take the centre from 15 to -15. At -5 the lower 5 pixels were still
  // in view, with a half height of 10.
  s.position = {500.0f, 15.0f, 0.0f};
  std::vector<float> alphas, ys;
  for (int i = 0; i <= 9; ++i) {
    obj->Update(0.1f * float(i));
    alphas.push_back(s.alpha);
    ys.push_back(s.position.y);
  }
  // Up 10 pixels a frame: wholly out at -15, gone the next frame, let go,
  // then along the bottom at full alpha, moving again.
  EXPECT_EQ(alphas, (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 1, 1, 1}));
  EXPECT_NEAR(ys[3], -15.0f, 1e-3f);
  EXPECT_FLOAT_EQ(ys[6], 1009.0f) << "one pixel over the bottom edge";
  EXPECT_FLOAT_EQ(ys[7], 1009.0f) << "a wait of 0 s";
  // Frames 8 and 9 each move it up 10 pixels from 1009.
  EXPECT_NEAR(ys[9], 989.0f, 1e-3f);
  EXPECT_EQ(s.boundSide, -1);
}

TEST_F(FlowFixture, RainRecordIsAWholeFlowRecord) {
  Bytes b;
  b.Header(u"ZQ_RainConstructor", 1);
  // The flow record goes in with its own header, name and version, behind the rain header; rain
  // adds no fields of its own.
  b.Raw(FlowRecord(4, 1).Data());
  auto rain = ReadAs<ZQ_RainConstructor>(b);
  ASSERT_TRUE(rain);
  EXPECT_EQ(rain->Angle().Value(), 90u) << "the record's, not the preset's";
  EXPECT_EQ(rain->FlowSpeed(), 100.0f);
  EXPECT_EQ(rain->Orientation().Value(), 1);
  RoundTrip trip;
  rain->Save(trip.writer);
  EXPECT_EQ(trip.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);

  const ZQ_RainConstructor preset;
  // The minus sine of 270 degrees is +1, so the preset falls straight down.
  EXPECT_EQ(preset.Angle().Value(), 270u);
  EXPECT_EQ(preset.FlowSpeed(), 2000.0f);
  EXPECT_EQ(preset.MinSizeFactor(), 0.5f);
  EXPECT_EQ(preset.MaxSizeFactor(), 1.0f);
  EXPECT_EQ(preset.Orientation().Value(), 1);
}

TEST_F(FlowFixture, RainWithoutAlphaRateKeepsItsAlphaAndStandsUpright) {
  ZQ_RainConstructor rain;
  // The arguments are the rate, the lower limit and the upper limit. With a rate of 0 each sprite
  // should keep the alpha it was made with.
  rain.SetAlphaRange(0.0f, 0.0f, 1.0f);
  rain.SpriteCount().SetValue(6u);
  rain.Size().SetValue(16u);
  auto obj = MakeObj(rain);
  std::vector<float> alphas;
  for (const SpriteParticle& s : obj->Sprites()) {
    alphas.push_back(s.alpha);
    EXPECT_NEAR(s.xAxis.x, 1.0f, 1e-5f) << "the two turns cancel";
    EXPECT_NEAR(s.yAxis.y, 1.0f, 1e-5f);
  }
  for (int i = 0; i <= 20; ++i) obj->Update(0.1f * float(i));
  const ZQ_RainConstructor& clone = static_cast<const ZQ_RainConstructor&>(obj->Control());
  for (size_t i = 0; i < alphas.size(); ++i) {
    const SpriteParticle& s = obj->Sprites()[i];
    EXPECT_EQ(s.alpha, alphas[i]) << i;
    // The top byte of the colour is the control's opacity times the sprite's alpha, truncated.
    EXPECT_EQ(s.color >> 24, uint32_t(float(clone.OpacityByte()) * alphas[i])) << i;
  }
  EXPECT_TRUE(clone.IsExportGroupFull(2));
  EXPECT_FALSE(clone.IsExportGroupFull(1));
}

TEST_F(FlowFixture, RainPulsesBetweenTheLimitsAndStartsOverBelowTheLowerOne) {
  ZQ_RainConstructor rain;
  rain.SetAlphaRange(0.5f, 0.2f, 0.8f);
  rain.SpriteCount().SetValue(1u);
  rain.Size().SetValue(16u);
  auto obj = MakeObj(rain);
  SpriteParticle& s = obj->Sprites().front();
  // Alpha and rate are set by hand so that the run begins with a known fall. At 0.5 a second the
  // way from 0.5 to 0.2 takes 0.6 s and a rise to 0.8 another 1.2 s, which fits into the 4 s
  // below.
  s.alpha = 0.5f;
  s.rate = -0.5f;
  float least = 1.0f, most = 0.0f;
  for (int i = 1; i <= 40; ++i) {
    obj->Update(0.1f * float(i));
    least = std::min(least, s.alpha);
    most = std::max(most, s.alpha);
  }
  // Both limits are met exactly: alpha reaches them and does not step past them.
  EXPECT_FLOAT_EQ(least, 0.2f);
  EXPECT_FLOAT_EQ(most, 0.8f);
}

}  // namespace
