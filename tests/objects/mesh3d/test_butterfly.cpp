// The butterfly on the recording device: its record of either version read
// by class name and written back, every cut failing; a seeded flight at
// 1920 x 1080 with its decisions and draws; the wing beat, the bob, the
// pitch and the order of the body's transforms; the edges of the rectangle
// and the glide they start; the size watcher; decisions after a restart;
// and what is drawn with and without a wing picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using mesh3d_test::CarryButterflyMeshes;
using mesh3d_test::Flyer;
using mesh3d_test::MakeArray;
using mesh3d_test::Object3DFields;
using mesh3d_test::Object3DRecord;
using mesh3d_test::Scope;
using mesh3d_test::SolidTexture;

// Angles in these tests are in degrees: multiplying by this gives the radians the math functions
// take, and dividing by it turns a result of atan2 back into degrees.
constexpr float kDegrees = math::kPi / 180.0f;

// The tolerance is absolute and the same for each element, so callers use 1e-5 for bare rotations
// and 1e-3 or more for world matrices, whose translation row holds positions in the hundreds. A
// mismatch does not stop the loop, so every wrong element is reported.
void ExpectMatrixNear(const math::Matrix& got, const math::Matrix& want, float tolerance, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

// --- the record ------------------------------------------------------------------

struct ButterflyFields {
  // Version 2 is the first that stores the wing scale; with version 1, wingScale below is not
  // written.
  uint32_t version = 2;
  uint32_t first = 60, second = 70;
  float wingScale = 0.75f;
  // Filled by position, so the order must follow Object3DFields: count 3, size 80, wing picture,
  // wing mesh, view version 2, flag 1, speed 60, name.
  Object3DFields base{3, 80, u"common_res.dll", 3101, u"common_res.dll", 69, 2, 1, 60, u"butterflies"};
};

// The order of the calls is the layout of the record: body picture, body mesh, the two extra
// values, the wing scale, then the record of the base control, which carries the wing's picture
// and mesh.
Bytes ButterflyRecord(const ButterflyFields& f) {
  Bytes b;
  b.Header(u"ZQ_ButterflyConstructor", f.version);
  b.Str(u"body.png").U64(77).Str(u"common_res.dll").U64(68);
  b.U32(f.first).U32(f.second);
  if (f.version > 1) b.F32(f.wingScale);
  return Object3DRecord(b, f.base);
}

struct ButterflyRecordTest : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};

  // The classes are registered before any record is read, because a scene object is made from the
  // class name in its header.
  ButterflyRecordTest() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }
};

TEST_F(ButterflyRecordTest, ReadByNameAndWrittenBackByteForByte) {
  const Bytes b = ButterflyRecord({});
  const std::unique_ptr<ZQ_ButterflyConstructor> butterfly = mesh3d_test::ReadAs<ZQ_ButterflyConstructor>(b);
  ASSERT_TRUE(butterfly);
  EXPECT_EQ(butterfly->BodyImage().Key(), (FileLinkKey{u"body.png", 77}));
  EXPECT_EQ(butterfly->BodyMesh().Key(), (FileLinkKey{u"common_res.dll", 68}));
  // The two extra values are stored side by side with the same type. Different numbers, 60 and 70,
  // make a swap show, and neither is the default of 50.
  EXPECT_EQ(butterfly->FirstExtra().Value(), 60u);
  EXPECT_EQ(butterfly->SecondExtra().Result(), 70.0f);
  EXPECT_EQ(butterfly->WingScale(), 0.75f);
  EXPECT_EQ(butterfly->Count().Value(), 3u);
  EXPECT_EQ(butterfly->Size().Value(), 80u);
  EXPECT_EQ(butterfly->Image().Key(), (FileLinkKey{u"common_res.dll", 3101}));
  EXPECT_EQ(butterfly->Mesh().Key(), (FileLinkKey{u"common_res.dll", 69}));
  EXPECT_TRUE(butterfly->Flag());
  EXPECT_EQ(butterfly->Speed().Value(), 60u);
  EXPECT_EQ(butterfly->Name(), u"butterflies");

  // The fixture uses version 2 of both the butterfly and the view record, so equal bytes also
  // require the writer to write those versions.
  RoundTrip rt;
  ASSERT_TRUE(butterfly->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
  ExpectEveryTruncationFails(b);
}

TEST_F(ButterflyRecordTest, AnOldRecordKeepsWingScale1AndOnlyAChangedExtraValueTells) {
  // Counts the change notices of the one value it is attached to.
  struct Watch final : MediaControl {
    int calls = 0;
    void OnParamChanged(MediaControl*) override { ++calls; }
  };
  const struct {
    const char* what;
    uint32_t version;
    // The first number goes into the record, the second is what the control must hold after
    // reading. For version 1 the first is not written at all.
    float stored, wingScale;
  } cases[] = {
      {"version 1", 1, 0.0f, 1.0f},
      {"version 2", 2, 0.5f, 0.5f},
      {"a wing scale that is not a number", 2, std::nanf(""), 1.0f},
      {"an infinite wing scale", 2, INFINITY, 1.0f},
  };
  for (const auto& c : cases) {
    ButterflyFields fields;
    fields.version = c.version;
    fields.first = 50;
    fields.second = 70;
    fields.wingScale = c.stored;
    const Bytes b = ButterflyRecord(fields);
    ZQ_ButterflyConstructor butterfly;
    // The watchers must be attached before the record is read, so the test loads into an existing
    // object instead of having the archive make one.
    Watch first, second;
    butterfly.FirstExtra().AddControl(&first);
    butterfly.SecondExtra().AddControl(&second);
    FixtureReader f(b);
    butterfly.LoadRecord(f.ar);
    EXPECT_EQ(f.in.BytesLeft(), 0u) << c.what;
    EXPECT_EQ(butterfly.WingScale(), c.wingScale) << c.what;
    EXPECT_EQ(first.calls, 0) << c.what << ": 50 is the value already held";
    // The record brings 70 where the default is 50, so exactly one notice is due; a second would
    // mean the value was set twice.
    EXPECT_EQ(second.calls, 1) << c.what;
    EXPECT_EQ(butterfly.SecondExtra().Result(), 70.0f) << c.what;
    // The watchers are declared after the butterfly and so are destroyed before it; detaching them
    // leaves it no pointers to dead objects.
    butterfly.FirstExtra().RemoveControl(&first);
    butterfly.SecondExtra().RemoveControl(&second);
    ExpectEveryTruncationFails(b);
  }
}

TEST_F(ButterflyRecordTest, DefaultsAndCopies) {
  ZQ_ButterflyConstructor b;
  EXPECT_EQ(b.BodyImage().Key(), (FileLinkKey{u"common_res.dll", 6}));
  EXPECT_EQ(b.BodyMesh().Key(), (FileLinkKey{u"common_res.dll", 68}));
  EXPECT_EQ(b.Mesh().Key(), (FileLinkKey{u"common_res.dll", 69}));
  EXPECT_TRUE(b.Image().Key().name.empty()) << "no wing picture";
  EXPECT_EQ(b.FirstExtra().Result(), 50.0f);
  EXPECT_EQ(b.SecondExtra().Result(), 50.0f);
  EXPECT_EQ(b.WingScale(), 1.0f);
  EXPECT_EQ(b.Size().Value(), 100u);
  EXPECT_EQ(b.Count().Value(), 1u);
  EXPECT_EQ(b.Speed().Value(), 50u);
  EXPECT_TRUE(b.Flag());

  b.BodyImage().SetKey({u"common_res.dll", 9});
  b.SecondExtra().SetValue(20u);
  b.SetWingScale(2.0f);
  b.Size() = 30u;
  // Cloned through the base class, as a control of unknown kind would be. The changed values lie
  // both in the butterfly (body picture, second extra, wing scale) and in its base (size), so a
  // copy that drops either part shows.
  const std::unique_ptr<ZQ_3D_Obj_Ctrl> copy = b.Clone();
  // A cast to a reference throws if the clone is of another class, which fails the test.
  const auto& c = dynamic_cast<const ZQ_ButterflyConstructor&>(*copy);
  EXPECT_EQ(c.BodyImage().Key(), (FileLinkKey{u"common_res.dll", 9}));
  EXPECT_EQ(c.SecondExtra().Result(), 20.0f);
  EXPECT_EQ(c.WingScale(), 2.0f);
  EXPECT_EQ(c.Size().Value(), 30u);
}

// --- flying ------------------------------------------------------------------------

struct ButterflyTest : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};
  ZQ_ButterflyConstructor butterfly;

  // Placing a butterfly already draws random numbers, so the seed has to be set before a test
  // makes its render object. Each test gets a new fixture and so starts from the same sequence.
  ButterflyTest() { plat::SRand(1); }
};

TEST_F(ButterflyTest, ASeededFlightDecidesEveryQuarterSecondAsDrawn) {
  auto a = MakeArray(butterfly);
  AC_Butterfly& f = Flyer(*a);
  // Each coordinate is a draw over 32767 times its range. Seed 1 gives 41, 18467 and 6334 first:
  // 41 / 32767 * 1920 = 2.4024, 18467 / 32767 * 1080 = 608.672 and 6334 / 32767 * 360 = 69.5895.
  EXPECT_NEAR(f.Position().x, 2.4024f, 1e-4f);
  EXPECT_NEAR(f.Position().y, 608.6721f, 1e-3f);
  EXPECT_NEAR(f.Heading().value, 69.5895f, 1e-4f);
  EXPECT_EQ(f.Heading().target, f.Heading().value);

  // What each decision leaves behind, by the object clock.
  struct Decision {
    // A decision is due 0.25 s after the last one, but is made on an update. With updates 0.1 s
    // apart that is each third step: 0.3, 0.6, 0.9 and 1.2 s.
    int step;  // of 0.1 s
    float verticalTarget, headingTarget, headingRate, forwardTarget;
  };
  const Decision decisions[] = {
      {3, -78.8482f, 69.5895f, 350.0f, 50.0f},        // r = 0: a new vertical speed
      {6, -78.8482f, 196.1420f, 318.7887f, 50.0f},    // r = 4: a turn
      {9, -78.8482f, 196.1420f, 318.7887f, 50.0f},    // r = 4 while turning: nothing
      {12, -26.8007f, 0.0f, -350.0f, 300.0f},         // the left edge, then r = 0
  };
  size_t next = 0;
  double last = 0.0;
  for (int k = 1; k <= 12; ++k) {
    // Update takes the time since the start, not the length of the step.
    a->Update(0.1 * k);
    if (k == 9) {
      // The turn decided at step 6 has run for three steps: 69.5895 + 3 * 0.1 * 318.7887 =
      // 165.226, still short of its target of 196.142.
      EXPECT_NEAR(f.Heading().value, 165.226f, 1e-3f) << "still turning";
    }
    if (k == 12) {
      EXPECT_NEAR(f.Position().x, -4.258f, 1e-3f) << "past the left edge";
    }
    // An unchanged decision time means that this step decided nothing. The exact comparison is
    // sound because the same stored number is read twice.
    if (f.LastDecisionTime() == last) continue;
    last = f.LastDecisionTime();
    // Stops the test before an unexpected fifth decision would read past the table; the check
    // after the loop catches too few.
    ASSERT_LT(next, std::size(decisions)) << "a decision at step " << k;
    const Decision& d = decisions[next++];
    EXPECT_EQ(k, d.step);
    EXPECT_NEAR(last, 0.1 * k, 1e-6);
    EXPECT_NEAR(f.VerticalSpeed().target, d.verticalTarget, 1e-3f) << k;
    EXPECT_NEAR(f.Heading().target, d.headingTarget, 1e-3f) << k;
    EXPECT_NEAR(f.Heading().rate, d.headingRate, 1e-3f) << k;
    EXPECT_NEAR(f.ForwardSpeed().target, d.forwardTarget, 1e-3f) << k;
  }
  EXPECT_EQ(next, std::size(decisions));
  // Three draws placed it, nine decided: the thread's next draw is the 13th.
  plat::SeededRand fresh(1);
  // Comparing the next number pins how many draws were used: one more or one fewer anywhere in the
  // flight would shift the sequence, even if the positions still agreed.
  for (int i = 0; i < 12; ++i) fresh.Next();
  EXPECT_EQ(plat::Rand(), fresh.Next());
}

TEST_F(ButterflyTest, TheWingsBeatAndTheBodyBobsWithThem) {
  auto a = MakeArray(butterfly);
  AC_Butterfly& f = Flyer(*a);
  const struct {
    // At steps of 0.04 s the flap rises by 28 to 28 and 56. That is above the limit of 55, so it
    // turns and falls by 44.8 a step: 56 - 44.8 = 11.2, then 11.2 - 44.8 = -33.6. The cull flags
    // of the wings are opposite and swap when the flap changes sign.
    float flap;
    bool cull1, cull2;
  } beats[] = {{28.0f, true, false}, {56.0f, true, false}, {11.2f, true, false}, {-33.6f, false, true}};
  // Matrices apply from left to right, so turn * mirror beats first and reflects after: a tip at
  // (cos, sin) goes to (-cos, sin) and both wings rise together. The other order would tilt them
  // as one straight plank.
  const math::Matrix mirror = math::Scaling(-1, 1, 1);
  const ZQ_Frame& root = a->Trees().front().Root();
  for (int k = 1; k <= 4; ++k) {
    a->Update(0.04 * k);
    const auto& beat = beats[k - 1];
    EXPECT_NEAR(f.Flap(), beat.flap, 1e-3f) << k;
    const math::Matrix turn = math::RotationZ(beat.flap * kDegrees);
    ExpectMatrixNear(f.Wing1().matrix, turn, 1e-5f, "wing 1");
    ExpectMatrixNear(f.Wing2().matrix, turn * mirror, 1e-5f, "wing 2");
    EXPECT_EQ(f.Wing1().cull, beat.cull1) << k;
    EXPECT_EQ(f.Wing2().cull, beat.cull2) << k;
    // Each wing frame: its scaling, the beat, then the body's world.
    const ZQ_Frame& wing2 = *root.Children()[1];
    ExpectMatrixNear(wing2.world, math::Scaling(1, 1, 1) * turn * mirror * root.world, 1e-3f, "wing 2 world");
    EXPECT_EQ(wing2.cull, beat.cull2) << k;
  }
  EXPECT_EQ(f.FlapRate(), -160.0f) << "turned down above 55";

  // The body's world in a turn: the bob of -3/45 per degree of flap first,
  // then roll, tilt, pitch and heading, the local matrix and the place.
  f.Heading().SetTarget(f.Heading().value + 90.0f);
  // Carries on from the last update of the loop above, 4 * 0.04 s.
  double t = 0.16;
  for (int k = 0; k < 3; ++k) a->Update(t += 0.04);
  // Read before the last update, because the body's matrix is built from the heading, roll and
  // speed as they stood before that step. The flap and the position are read after it.
  const float heading = f.Heading().value, roll = f.Roll().value, v = f.ForwardSpeed().value;
  ASSERT_GT(roll, 1.0f) << "rolled into the turn";
  a->Update(t += 0.04);
  // At a flap of 45 degrees the bob is -3, which is upwards since y grows down.
  const float bob = f.Flap() * -3.0f / 45.0f;
  // The first turn about x is the fixed tilt of 10 degrees, the second the pitch by speed, 7.5
  // degrees at a speed of 50. It is written without the lower limit of 0, so it holds for speeds
  // up to 100.
  const math::Matrix want = math::Translation(0, bob, 0) * math::RotationZ(roll * kDegrees) *
                            math::RotationX(10.0f * kDegrees) * math::RotationX((1 - v / 100) * 15.0f * kDegrees) *
                            math::RotationY(heading * kDegrees) * root.local *
                            math::Translation(f.Position().x, f.Position().y, 0);
  ExpectMatrixNear(root.world, want, 2e-3f, "body");
}

TEST_F(ButterflyTest, ASlowButterflyPitchesItsNoseUp) {
  const struct {
    // The pitch is (1 - speed / 100) * 15 degrees, but not below 0: at 300 the formula alone would
    // give -30.
    float speed, pitch;
  } cases[] = {{0.0f, 15.0f}, {50.0f, 7.5f}, {100.0f, 0.0f}, {300.0f, 0.0f}};
  for (const auto& c : cases) {
    auto a = MakeArray(butterfly);
    AC_Butterfly& f = Flyer(*a);
    // Value and target are set equal, so the speed does not drift from the one tested; the heading
    // below is held at 0 in the same way.
    f.ForwardSpeed() = {c.speed, c.speed, 350.0f};
    f.Heading() = {0.0f, 0.0f, 350.0f};
    // The body's first frame, without its bob and place: the nose (+z of
    // the body mesh, screen right at heading 0) rises by the pitch and the
    // tilt (y grows down).
    a->Update(0.0);
    const ZQ_Frame& root = a->Trees().front().Root();
    const math::Vec3 tail = math::TransformCoord({0, 0, -40}, root.world);
    const math::Vec3 nose = math::TransformCoord({0, 0, 40}, root.world);
    // Taking the difference of two points cancels the bob and the place. The y difference is tail
    // minus nose because y grows down, so a raised nose gives a positive angle.
    const float rise = std::atan2(tail.y - nose.y, nose.x - tail.x) / kDegrees;
    EXPECT_NEAR(rise, c.pitch + 10.0f, 1e-3f) << "speed " << c.speed;
  }
}

TEST_F(ButterflyTest, TheRectangleTurnsItBackAndMakesItGlide) {
  // On the 1920 x 1080 scene this is x from 480 to 1440 and y from 270 to 810; each case below
  // lies outside one side.
  butterfly.SetFractions(0.25f, 0.75f, 0.25f, 0.75f);
  const struct {
    const char* what;
    float x, y;
    float headingTarget, headingRate;
    float forwardTarget;
    int32_t requested;
    float verticalTarget;
  } cases[] = {
      {"right of the rectangle", 1500, 540, -180.0f, -350.0f, 300.0f, 0, 50.0f},
      {"left of it", 400, 540, 0.0f, -350.0f, 300.0f, 0, 50.0f},
      {"above it", 960, 200, 30.0f, 350.0f, 50.0f, 1, 100.0f},
      {"below it", 960, 900, 30.0f, 350.0f, 50.0f, 0, -190.0f},
  };
  for (const auto& c : cases) {
    // A new render object for each case, so that no target or requested mode carries over from the
    // one before.
    auto a = MakeArray(butterfly);
    AC_Butterfly& f = Flyer(*a);
    // Differs from the turns that the sides start, so the cases above and below can show that the
    // heading is left alone.
    f.Heading() = {30.0f, 30.0f, 350.0f};
    f.SetPosition(c.x, c.y);
    a->Update(0.0);  // a step of 0: nothing moves but the targets
    EXPECT_EQ(f.Heading().target, c.headingTarget) << c.what;
    EXPECT_EQ(f.Heading().rate, c.headingRate) << c.what;
    EXPECT_EQ(f.ForwardSpeed().target, c.forwardTarget) << c.what;
    // This is the mode asked for, not yet the mode flown: the glide waits until the wings are low
    // enough, as the part below shows.
    EXPECT_EQ(f.RequestedMode(), c.requested) << c.what;
    EXPECT_EQ(f.VerticalSpeed().target, c.verticalTarget) << c.what;
  }

  // Above the rectangle: the beat stops at the top, and once the wings are
  // below half the lower limit the butterfly glides (a slow beat down).
  auto a = MakeArray(butterfly);
  AC_Butterfly& f = Flyer(*a);
  f.SetPosition(960, 200);
  a->Update(0.0);
  // The upper limit of the beat has dropped from 55 to 0 at once, while the mode is still beating.
  EXPECT_EQ(f.FlapUpper(), 0.0f);
  EXPECT_EQ(f.Mode(), 0);
  // Small steps catch the change of mode soon after the flap passes -27.5, and the limit of 2 s
  // ends the loop if the glide does not come.
  double t = 0.0;
  while (f.Mode() == 0 && t < 2.0) a->Update(t += 0.01);
  ASSERT_EQ(f.Mode(), 1);
  EXPECT_LT(f.Flap(), -27.5f);
  EXPECT_LT(f.FlapRate(), 0.0f);
  // The downward beat of -160 divided by 100 is -1.6; the bound leaves a little room for rounding.
  EXPECT_GT(f.FlapRate(), -1.61f) << "a hundredth of the beat";

  // Below it again: back to beating, at a drawn rate for its speed.
  f.SetPosition(960, 900);
  const float v = f.ForwardSpeed().value;
  // The thread's generator and a separate one get the same seed, so the test can foretell the
  // draw. It must be the first one the update makes.
  plat::SRand(7);
  plat::SeededRand drawn(7);
  a->Update(t += 0.01);
  EXPECT_EQ(f.Mode(), 0);
  EXPECT_EQ(f.FlapUpper(), 55.0f);
  ASSERT_GT(v, 20.0f);
  // The drawn part runs from 0 to speed / 3 + 110, so at a speed of 50 the rate lies between -160
  // and about -33. The speed is read after the update here, unlike the one checked above.
  EXPECT_NEAR(f.FlapRate(), float(drawn.Next()) / 32767.0f * (f.ForwardSpeed().value / 3 + 110) - 160, 1e-3f);
}

TEST_F(ButterflyTest, TheSizeRescalesEveryButterflyAtOnce) {
  butterfly.Count().Store(3u);
  auto a = MakeArray(butterfly);
  ASSERT_EQ(a->Trees().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Flyer(*a, i).ScaleMatrix(), math::Scaling(1, 1, 1)) << i;
  // Set on the render object's own control with no update afterwards, so the new scale has to come
  // from the change of the value itself. The scale is size / 100, here 0.5.
  a->Control().Size().SetValue(50u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Flyer(*a, i).ScaleMatrix(), math::Scaling(0.5f, 0.5f, 0.5f)) << i;
}

TEST_F(ButterflyTest, AfterARestartDecisionsResumeAtOnce) {
  auto a = MakeArray(butterfly);
  AC_Butterfly& f = Flyer(*a);
  // Ten seconds of flight leave a late decision time behind, which the restarted clock then starts
  // below.
  for (int k = 1; k <= 100; ++k) a->Update(0.1 * k);
  ASSERT_GT(f.LastDecisionTime(), 9.5);
  a->Restart();
  a->Update(0.1);
  // Without this case the butterfly would wait until the new clock had passed the old decision
  // time, almost ten seconds.
  EXPECT_NEAR(f.LastDecisionTime(), 0.1, 1e-6) << "the clock is behind it";
  int first = 0;
  for (int k = 2; k <= 10 && first == 0; ++k) {
    a->Update(0.1 * k);
    // The bound of 0.15 tells a new decision from the one at 0.1. The next is due after 0.35 s, so
    // the first update to make it is the one at 0.4 s, step 4.
    if (f.LastDecisionTime() > 0.15) first = k;
  }
  EXPECT_EQ(first, 4);
}

// --- drawing -------------------------------------------------------------------------

struct ButterflyDrawTest : ButterflyTest {
  ZQ_2D_Light layer;
  TextureRef body = SolidTexture(device, 0xFF202020u);
  TextureRef wing = SolidTexture(device, 0xFFFF8000u);

  ButterflyDrawTest() {
    layer.OnResetDevice();
    // The meshes must be in the document manager before a test makes its render object. The wing
    // texture is not put in place here, so each test chooses whether there is one.
    CarryButterflyMeshes(scope.manager);
    scope.Set(butterfly.BodyImage()).textures = {body};
  }
  std::vector<gfx::RecordedDraw> Frame(ZQ_3DObjArray& a) {
    // One step of 0.04 s brings the flap to 28 degrees, the angle the wing checks below count on.
    // The records are cleared after it, so what remains comes from Render.
    a.Update(0.04);
    device.ClearRecords();
    a.Render(layer, nullptr);
    return device.Draws();
  }
};

TEST_F(ButterflyDrawTest, WithoutAWingPictureOnlyTheBodyIsDrawn) {
  butterfly.Count().Store(2u);
  auto a = MakeArray(butterfly);
  ASSERT_EQ(a->Meshes().size(), 2u);
  EXPECT_FALSE(a->Meshes()[ZQ_ButterflyConstructor::kWingMesh].texture);
  // Two wings for each of two butterflies. The nodes are there, so it is the missing texture that
  // keeps the wings from being drawn.
  EXPECT_EQ(a->Meshes()[ZQ_ButterflyConstructor::kWingMesh].Nodes().size(), 4u) << "the wings are assigned";
  const std::vector<gfx::RecordedDraw> d = Frame(*a);
  ASSERT_EQ(d.size(), 2u) << "one body each, one-sided";
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(d[i].state.textures[0], body) << i;
    EXPECT_EQ(d[i].state.Render(gfx::RenderState::AlphaBlendEnable), 0u) << i;
    EXPECT_EQ(d[i].state.Render(gfx::RenderState::CullMode), uint32_t(gfx::Cull::CCW)) << i;
    EXPECT_EQ(d[i].primitiveCount, 216u) << i;
    EXPECT_EQ(d[i].state.Transform(gfx::TransformState::World), a->Trees()[i].Root().world) << i;
  }
}

TEST_F(ButterflyDrawTest, AWingPictureDrawsBothWingsFromBothSides) {
  // The key has to be set first, because the texture set on the next line is looked up by it.
  butterfly.Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
  scope.Set(butterfly.Image()).textures = {wing};
  auto a = MakeArray(butterfly);
  const std::vector<gfx::RecordedDraw> d = Frame(*a);
  ASSERT_EQ(d.size(), 5u) << "the body, then each wing in two passes";
  const ZQ_Frame& root = a->Trees().front().Root();
  // The passes are not grouped by wing: both wings are drawn once, then both again with the
  // opposite culling.
  const ZQ_Frame* wings[] = {root.Children()[0], root.Children()[1], root.Children()[0], root.Children()[1]};
  // Flap 28: wing 1 culls counter-clockwise first, wing 2 clockwise.
  const gfx::Cull culls[] = {gfx::Cull::CCW, gfx::Cull::CW, gfx::Cull::CW, gfx::Cull::CCW};
  for (size_t i = 0; i < 4; ++i) {
    const gfx::DeviceState& s = d[i + 1].state;
    EXPECT_EQ(s.textures[0], wing) << i;
    EXPECT_EQ(s.Render(gfx::RenderState::AlphaBlendEnable), 1u) << i;
    EXPECT_EQ(s.Render(gfx::RenderState::CullMode), uint32_t(culls[i])) << i;
    EXPECT_EQ(s.Transform(gfx::TransformState::World), wings[i]->world) << i;
    EXPECT_EQ(d[i + 1].primitiveCount, 2u) << i;
  }
  // The hinge is on the body's axis, the tip of wing 1 half a wing span
  // (a mesh of 100 at half scale) from it, and wing 2's on the other side.
  const math::Vec3 hinge = math::TransformCoord({0, 0, 0}, wings[0]->world);
  const math::Vec3 axis = math::TransformCoord({0, 0, 0}, root.world);
  EXPECT_NEAR(math::Length(hinge - axis), 0.0f, 1e-3f);
  const math::Vec3 tip1 = math::TransformCoord({100, 0, 0}, wings[0]->world);
  const math::Vec3 tip2 = math::TransformCoord({100, 0, 0}, wings[1]->world);
  EXPECT_NEAR(math::Length(tip1 - hinge), 50.0f, 1e-3f);
  EXPECT_NEAR(math::Length(tip2 - hinge), 50.0f, 1e-3f);
  // The two hinge-to-tip vectors are 180 - 2 * 28 = 124 degrees apart, so each is 62 degrees from
  // their sum, whose length is 2 * 50 * cos 62, about 46.9. Wings in one straight line would give
  // 0.
  EXPECT_NEAR(math::Length(tip1 + tip2 - hinge * 2.0f), 2 * 50.0f * std::cos(62.0f * kDegrees), 1e-2f)
      << "each wing 28 degrees from the beat's plane, to either side";
}

}  // namespace
