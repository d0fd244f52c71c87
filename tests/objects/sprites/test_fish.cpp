// Fish, birds and ghosts: mirroring with the heading, turning after
// leaving sideways and at once at the top or bottom, the once-a-second
// change of speed, the birds' least speeds, the ghosts' alpha and restart
// with their time line, and the records as byte fixtures read through the
// class registry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/fish_constructor.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/sprite_record_bytes.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SpriteFields;
using sprite_test::SpriteScope;

// A 1000 x 1000 picture makes an area fraction read directly as pixels, so 0.2 is x = 200. The
// scope holds the device's address, hence the device is declared first and destroyed last.
struct FishFixture : ::testing::Test {
  gfx::RecordingDevice device{1000, 1000};
  SpriteScope scope{&device, 1000, 1000};

  FishFixture() {
    // ReadAs finds classes by the name in the record, so both registrations must come before any
    // read.
    RegisterSceneClasses();
    RegisterObjectsClasses();
    // A fixed seed makes the random places and speeds of the sprites the same for each test,
    // whatever ran before it.
    plat::SRand(3);
  }
};

// Reads one whole record and hands its object to the caller. The result is null when nothing was
// read or the type does not fit, so callers assert it before use.
template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  // Bytes left over would mean that the reader and the record disagree on the layout, even if an
  // object came out.
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_NE(read, nullptr);
  if (!read) return nullptr;
  // Compares the exact class; the cast below would also let a derived one through.
  EXPECT_EQ(typeid(*read), typeid(T));
  return std::unique_ptr<T>(dynamic_cast<T*>(read.release()));
}

// Frames of 0.05 s from t0 (the first one only sets the clock).
template <class F>
void Play(ZQ_SpriteArrayObj& obj, float t0, int frames, F each) {
  for (int i = 0; i < frames; ++i) {
    obj.Update(t0 + 0.05f * float(i));
    // The callback runs after the update, so it sees the sprites as frame i left them.
    each(i);
  }
}

TEST_F(FishFixture, NewSpritesFaceTheirHeading) {
  ZQ_FishConstructor fish;
  fish.SpriteCount().SetValue(40u);
  fish.Size().SetValue(20u);
  fish.SetFractions(0.2f, 0.8f, 0.3f, 0.7f);
  auto obj = MakeObj(fish);
  int left = 0;
  for (const SpriteParticle& s : obj->Sprites()) {
    // A negative half width is how a sprite is mirrored; its size is the absolute value, here 20 /
    // 2 = 10.
    EXPECT_EQ(s.halfWidth < 0.0f, s.velocity.x < 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(s.halfWidth), 10.0f);
    EXPECT_LE(std::fabs(s.velocity.x), 80.0f);
    EXPECT_LE(std::fabs(s.velocity.y), 50.0f);
    EXPECT_GE(s.position.x, 200.0f);
    EXPECT_LE(s.position.x, 800.0f);
    EXPECT_GE(s.position.y, 300.0f);
    EXPECT_LE(s.position.y, 700.0f);
    left += s.velocity.x < 0.0f;
  }
  // With 40 sprites both headings must turn up, otherwise the mirroring check above would have
  // tested one side only.
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 40);

  // The draws in their order: vx, vy, then the place.
  ZQ_FishConstructor one;
  one.Size().SetValue(20u);
  SpriteParticle s;
  // The expected values are drawn by hand from seed 11, then the seed is set again so that
  // InitSprite meets the same numbers. One more or one fewer draw before any of the three would
  // shift them all.
  plat::SRand(11);
  const float vx = float(plat::Rand()) / 32767.0f * 160.0f - 80.0f;
  const float vy = float(plat::Rand()) / 32767.0f * 100.0f - 50.0f;
  const float x = float(plat::Rand()) / 32767.0f * 1000.0f;
  plat::SRand(11);
  one.InitSprite(s);
  EXPECT_FLOAT_EQ(s.velocity.x, vx);
  EXPECT_FLOAT_EQ(s.velocity.y, vy);
  EXPECT_FLOAT_EQ(s.position.x, x);
}

TEST_F(FishFixture, TurnsOnlyAfterLeavingSidewaysAndUnmirrors) {
  // Out of the left edge it turns right and faces right; out of the right
  // edge it turns left and is mirrored.
  const struct {
    float x, vx, hw;
    bool leftEdge;
  } cases[] = {{115.0f, -30.0f, -10.0f, true}, {885.0f, 30.0f, 10.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    ZQ_FishConstructor fish;
    fish.Size().SetValue(20u);
    fish.SetFractions(0.1f, 0.9f, 0.0f, 1.0f);
    auto obj = MakeObj(fish);
    SpriteParticle& s = obj->Sprites().front();
    s.position = {c.x, 500.0f, 0.0f};
    s.velocity = {c.vx, 0.0f, 0.0f};
    s.halfWidth = c.hw;  // facing the way it swims
    bool turned = false;
    Play(*obj, 0.0f, 20, [&](int) {
      // The product turns negative when the sign of the speed differs from the starting one, which
      // works for both headings.
      if (!turned && s.velocity.x * c.vx < 0.0f) {
        turned = true;
        if (c.leftEdge) {
          EXPECT_LT(s.position.x + 10.0f, 100.0f) << "wholly beyond the left edge first";
        } else {
          EXPECT_GT(s.position.x - 10.0f, 900.0f) << "wholly beyond the right edge first";
        }
        EXPECT_EQ(s.halfWidth, -c.hw) << "mirrored with the turn";
        EXPECT_TRUE(obj->Control().HiddenSprite());
      } else if (!turned) {
        // Until the turn the mirroring must stay as it was, even while the fish is partly over the
        // edge.
        EXPECT_EQ(s.halfWidth, c.hw);
      }
    });
    EXPECT_TRUE(turned);
    // The turn flips the sign and keeps the amount of the speed.
    EXPECT_EQ(s.velocity.x, -c.vx);
  }
}

TEST_F(FishFixture, TouchingTheTopTurnsDownAtOnce) {
  ZQ_FishConstructor fish;
  fish.Size().SetValue(20u);
  fish.SetFractions(0.0f, 1.0f, 0.2f, 0.8f);
  auto obj = MakeObj(fish);
  SpriteParticle& s = obj->Sprites().front();
  // The top edge is at y = 200 and the half height is 10. One frame moves the fish from 211 to
  // 209, so its upper side reaches 199 and it turns, unlike sideways, where it must leave
  // completely first.
  s.position = {500.0f, 211.0f, 0.0f};
  s.velocity = {0.0f, -40.0f, 0.0f};
  obj->Update(0.0f);
  EXPECT_EQ(s.velocity.y, -40.0f);
  obj->Update(0.05f);  // up 2 pixels: its upper half crosses the edge
  EXPECT_NEAR(s.position.y, 209.0f, 1e-4f);
  EXPECT_EQ(s.velocity.y, 40.0f) << "turned while its centre is well inside";
  EXPECT_TRUE(obj->Control().HiddenSprite());
  // And at the bottom.
  s.position = {500.0f, 789.0f, 0.0f};
  // Uses the downward speed left by the first turn: 789 + 2 = 791 puts the lower side at 801, past
  // the bottom edge at 800.
  obj->Update(0.1f);
  EXPECT_EQ(s.velocity.y, -40.0f);
}

TEST_F(FishFixture, WithoutSpeedItNeverMovesButStillDecidesEachSecond) {
  // Each second of the object's own time, whatever the speed of its clock.
  for (unsigned clockSpeed : {50u, 100u}) {
    SCOPED_TRACE(clockSpeed);
    ZQ_FishConstructor fish;
    // With both maxima at 0 any speed drawn is 0 too, so the position can be compared exactly
    // while the decisions go on.
    fish.SetMaxSpeeds(0.0f, 0.0f);
    fish.Size().SetValue(10u);
    fish.SpriteCount().SetValue(1u);
    fish.Speed().SetValue(clockSpeed);
    auto obj = MakeObj(fish);
    SpriteParticle& s = obj->Sprites().front();
    s.position = {500.0f, 500.0f, 0.0f};
    int decisions = 0, odd = 0;
    for (int i = 0; i <= 100; ++i) {
      const float t = 0.05f * float(i);
      // Has to be worked out before the update, which overwrites decisionTime when a decision is
      // made.
      const bool due = t - s.decisionTime > 1.0f;
      // The draw the change of speed looks at.
      unsigned seed = 1000u + unsigned(i);
      // Peeks at the first draw, then seeds again so that the update gets that same number. An odd
      // draw means a change of speed, an even one leaves the speed alone.
      plat::SRand(seed);
      const bool isOdd = (plat::Rand() & 1) != 0;
      plat::SRand(seed);
      obj->Update(t);
      EXPECT_EQ(s.position, (math::Vec3{500.0f, 500.0f, 0.0f}));
      if (due) {
        ++decisions;
        odd += isOdd;
        EXPECT_EQ(obj->Control().HiddenSprite(), isOdd) << t;
        EXPECT_EQ(s.decisionTime, t);
      } else {
        // The flag holds for one update only: a frame without a decision must find it cleared
        // again.
        EXPECT_FALSE(obj->Control().HiddenSprite()) << t;
      }
    }
    // A decision needs more than 1 s since the last one, so the first comes at 1.05 s and a fifth
    // would fall after the last frame at 5 s.
    EXPECT_EQ(decisions, 4) << "once a second of object time";
    EXPECT_GT(odd, 0);
  }
}

// Sideways only the amount of the draw is used and the old sign is put back: 18467 gives 10.17,
// which becomes -10.17. The vertical speed takes the draw with its own sign, so 20 turns into
// -30.67.
TEST_F(FishFixture, TheChangeOfSpeedDrawsVxThenVyAndKeepsTheHeading) {
  ZQ_FishConstructor fish;  // at most 80 and 50 pixels a second
  fish.Size().SetValue(10u);
  fish.SpriteCount().SetValue(1u);
  auto obj = MakeObj(fish);
  SpriteParticle& s = obj->Sprites().front();
  s.position = {500.0f, 500.0f, 0.0f};
  s.velocity = {-30.0f, 20.0f, 0.0f};
  obj->Update(0.0f);
  // Seed 1 draws 41 (odd: a change), then 18467 and 6334.
  plat::SRand(1);
  // 1.05 s is past the one-second limit, so this single update makes the decision.
  obj->Update(1.05f);
  EXPECT_NEAR(s.velocity.x, -std::fabs(18467.0f / 32767.0f * 160.0f - 80.0f), 1e-4f) << "heading left still";
  EXPECT_NEAR(s.velocity.y, 6334.0f / 32767.0f * 100.0f - 50.0f, 1e-4f);
  EXPECT_EQ(s.velocity.z, 0.0f);
}

TEST_F(FishFixture, BirdsNeverStaySlow) {
  ZQ_BirdConstructor bird;
  bird.SetMaxSpeeds(80.0f, 50.0f);
  bird.Size().SetValue(10u);
  auto obj = MakeObj(bird);
  SpriteParticle& s = obj->Sprites().front();
  s.position = {500.0f, 500.0f, 0.0f};
  s.velocity = {-60.0f, -20.0f, 0.0f};
  obj->Update(0.0f);
  // The least vertical speed is 0.7 x 50 = 35. -20 is slower, so it is scaled by 0.3 / 0.7 to
  // -8.57 and 35 is added, without regard to the old direction. This already happens in the first
  // update.
  EXPECT_NEAR(s.velocity.y, -20.0f * 0.3f / 0.7f + 35.0f, 1e-4f);
  EXPECT_NEAR(s.velocity.y, 26.43f, 0.01f) << "it now moves down";
  EXPECT_EQ(s.velocity.x, -60.0f) << "fast enough sideways";
  s.velocity.x = 10.0f;
  obj->Update(0.05f);
  EXPECT_GE(s.velocity.x, 56.0f);
  EXPECT_LE(s.velocity.x, 80.0f);
  // Below 0.7 of the maximum (56), however little: rand() / 32767 x (80 -
  // 56) + 56, heading as before.
  s.velocity.x = -50.0f;
  plat::SRand(1);  // draws 41
  obj->Update(0.1f);
  // The draw of 41 adds only 0.03, so the result is about -56.03, just over the least speed.
  EXPECT_NEAR(s.velocity.x, -(41.0f / 32767.0f * 24.0f + 56.0f), 1e-4f);
}

TEST_F(FishFixture, GhostOnAContinuousLineNeverRestarts) {
  ZQ_GhostConstructor ghost;
  EXPECT_EQ(ghost.AlphaRate(), 0.66f);
  EXPECT_EQ(ghost.OpacityByte(), 127);
  EXPECT_EQ(ghost.MaxSpeedX(), 50.0f);
  EXPECT_EQ(ghost.MaxSpeedY(), 50.0f);
  ghost.SpriteCount().SetValue(4u);
  ghost.Size().SetValue(10u);
  auto obj = MakeObj(ghost);
  // Before the first AdvanceTime the alpha is still the random one; from then on the time line
  // sets it.
  for (const SpriteParticle& s : obj->Sprites()) EXPECT_LT(s.alpha, 1.0f) << "a random alpha";
  std::vector<math::Vec3> last;
  for (const SpriteParticle& s : obj->Sprites()) last.push_back(s.position);
  for (int i = 0; i < 100; ++i) {
    obj->AdvanceTime(0.05f * float(i));
    for (size_t k = 0; k < last.size(); ++k) {
      const SpriteParticle& s = obj->Sprites()[k];
      // Both speeds at their maximum give a diagonal of 1.41 x 50 x 0.05 = 3.54 pixels a frame.
      // The factor 1.5 leaves a little room above that, and a restart would jump much further.
      EXPECT_LE(math::Length(s.position - last[k]), 50.0f * 0.05f * 1.5f + 0.01f) << "no jump at " << i;
      EXPECT_EQ(s.alpha, 1.0f) << "the line's value";
      EXPECT_EQ(s.color >> 24, 127u);
      last[k] = s.position;
    }
  }
}

TEST_F(FishFixture, GhostsOnARandomLineAllStartAfreshWhenItComesBack) {
  ZQ_GhostConstructor ghost;
  ghost.SpriteCount().SetValue(4u);
  ghost.Size().SetValue(10u);
  ghost.SetMaxSpeeds(10.0f, 10.0f);
  auto line = std::make_unique<TPX_RandomTimeLine>();
  // Low equals high in both ranges, so the random line has no choice of length and the number of
  // comebacks does not hang on the seed.
  line->OffRange().Low().Assign(50u);
  line->OffRange().High().Assign(50u);
  line->OnRange().Low().Assign(50u);
  line->OnRange().High().Assign(50u);
  line->FadeIn().SetValue(20u);
  line->FadeOut().SetValue(20u);
  ghost.Timing().Kind().Store(1);
  ghost.Timing().SetTimeLine(std::move(line));
  auto obj = MakeObj(ghost);
  // The state is read from the line of the object's own control, the one that AdvanceTime moves
  // on.
  const TPX_Timing& timeLine = *obj->Control().Timing().Current();

  std::vector<math::Vec3> last;
  for (const SpriteParticle& s : obj->Sprites()) last.push_back(s.position);
  int previous = timeLine.GetState();
  int comebacks = 0;
  for (int i = 0; i < 100; ++i) {
    obj->AdvanceTime(0.05f * float(i));
    const int state = timeLine.GetState();
    // Any state but off counts as back, so the fade-in is already the moment of the restart.
    const bool cameBack = previous == TPX_Timing::kOff && state != TPX_Timing::kOff;
    comebacks += cameBack;
    for (size_t k = 0; k < last.size(); ++k) {
      const SpriteParticle& s = obj->Sprites()[k];
      const float moved = math::Length(s.position - last[k]);
      if (cameBack) {
        // Ordinary motion stays below 0.76 pixels a frame, so more than 1 pixel can only come from
        // a new place.
        EXPECT_GT(moved, 1.0f) << "sprite " << k << " starts afresh at " << i;
      } else {
        EXPECT_LE(moved, 10.0f * 0.05f * 1.5f + 0.01f) << "sprite " << k << " at " << i;
      }
      EXPECT_FLOAT_EQ(s.alpha, timeLine.GetValue());
      last[k] = s.position;
    }
    if (cameBack) {
      EXPECT_TRUE(obj->Control().HiddenSprite());
    }
    // Kept until all checks of the frame are done, because cameBack compares two successive
    // frames.
    previous = state;
  }
  EXPECT_GE(comebacks, 2);
}

// A "ZQ_FishConstructor" record: speeds 70 and 20.
Bytes FishRecord(const SpriteFields& f = {}) {
  Bytes b;
  // The class's own two speeds come before the base record, and the calls follow the order of the
  // bytes.
  b.Header(u"ZQ_FishConstructor", 1).F32(70.0f).F32(20.0f);
  return sprite_test::SpriteBaseRecord(b, f);
}

TEST_F(FishFixture, FishAndBirdRecordsFromBytesAndWrittenBack) {
  SpriteFields f;
  f.flipH = 1;
  const Bytes fishBytes = FishRecord(f);
  auto fish = ReadAs<ZQ_FishConstructor>(fishBytes);
  ASSERT_TRUE(fish);
  EXPECT_EQ(fish->MaxSpeedX(), 70.0f);
  EXPECT_EQ(fish->MaxSpeedY(), 20.0f);
  EXPECT_EQ(fish->FlipHorizontal().Value(), 1);
  EXPECT_EQ(fish->Image().Key(), (FileLinkKey{u"fish.png", 0}));
  RoundTrip trip;
  fish->Save(trip.writer);
  // Byte equality also catches a field that is read correctly but written in another place or
  // width.
  EXPECT_EQ(trip.out.Bytes(), fishBytes.Data());
  ExpectEveryTruncationFails(fishBytes);

  Bytes birdBytes;
  // A bird record is its own header around a complete fish record, including the inner header.
  birdBytes.Header(u"ZQ_BirdConstructor", 1).Raw(fishBytes.Data());
  auto bird = ReadAs<ZQ_BirdConstructor>(birdBytes);
  ASSERT_TRUE(bird);
  EXPECT_EQ(bird->MaxSpeedX(), 70.0f);
  RoundTrip again;
  bird->Save(again.writer);
  EXPECT_EQ(again.out.Bytes(), birdBytes.Data());
}

TEST_F(FishFixture, SpeedsThatAreNotNumbersTakeTheirDefaults) {
  Bytes b;
  b.Header(u"ZQ_FishConstructor", 1).F32(std::nanf("")).F32(INFINITY);
  sprite_test::SpriteBaseRecord(b);
  auto fish = ReadAs<ZQ_FishConstructor>(b);
  ASSERT_TRUE(fish);
  EXPECT_EQ(fish->MaxSpeedX(), 80.0f);
  EXPECT_EQ(fish->MaxSpeedY(), 50.0f);
  fish->SetMaxSpeeds(-INFINITY, std::nanf(""));
  // The defaults are checked on a copy, so this holds for the values as they stand after copying.
  const ZQ_FishConstructor clone(*fish);
  EXPECT_EQ(clone.MaxSpeedX(), 80.0f);
  EXPECT_EQ(clone.MaxSpeedY(), 50.0f);
}

TEST_F(FishFixture, GhostRecords) {
  const Bytes fish = FishRecord();
  {
    // The ghost wraps a whole fish record. Its version number alone decides what happens to the
    // time line read from it.
    Bytes b;
    b.Header(u"ZQ_GhostConstructor", 2).Raw(fish.Data());
    auto ghost = ReadAs<ZQ_GhostConstructor>(b);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->Timing().Kind().Value(), 0) << "version 2 keeps its line";
    EXPECT_EQ(typeid(*ghost->Timing().Current()), typeid(TPX_ContinuesTimeLine));
    RoundTrip trip;
    ghost->Save(trip.writer);
    EXPECT_EQ(trip.out.Bytes(), b.Data());
  }
  Bytes v1;
  v1.Header(u"ZQ_GhostConstructor", 1).Raw(fish.Data());
  {
    auto ghost = ReadAs<ZQ_GhostConstructor>(v1);
    ASSERT_TRUE(ghost);
    // A version 1 ghost gets a random line in place of the one in its record: no time fully on or
    // off, just fades of 1.5 each way.
    EXPECT_EQ(ghost->Timing().Kind().Value(), 1);
    const auto* line = dynamic_cast<const TPX_RandomTimeLine*>(ghost->Timing().Current());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(ghost->Timing().Stored(1).Get(), line);
    EXPECT_EQ(line->OnRange().Low().Value() + line->OnRange().High().Value(), 0u);
    EXPECT_EQ(line->OffRange().Low().Value() + line->OffRange().High().Value(), 0u);
    EXPECT_FLOAT_EQ(line->FadeIn().Result(), 1.5f);
    EXPECT_FLOAT_EQ(line->FadeOut().Result(), 1.5f);
  }
  {
    // Without the random line's class nothing is made: the record's line stays.
    auto& registry = TimeLineReaderRegistry();
    // The registry is shared by all tests, so the entry is put back right after the read and
    // before an assertion could leave the test early.
    const auto* entry = registry.Find(TPX_RandomTimeLine::kClassName);
    registry.Insert(TPX_RandomTimeLine::kClassName, nullptr);
    auto ghost = ReadAs<ZQ_GhostConstructor>(v1);
    registry.Insert(TPX_RandomTimeLine::kClassName, entry);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->Timing().Kind().Value(), 0);
    EXPECT_EQ(typeid(*ghost->Timing().Current()), typeid(TPX_ContinuesTimeLine));
  }
}

}  // namespace
