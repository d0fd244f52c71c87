// The records of the path, static and Brownian animations: byte fixtures of
// every version that reads differently (the frame clock of the oldest at
// factor 1, the newest's speed read), written back byte for byte, each cut
// failing with the document error, and a round trip of each class.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "animation_test_util.h"

namespace {

using animation_test::AnimationTest;
using math::Vec3;

const std::vector<Vec3> kThreePoints = {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}};

// Motion 20, size 150, orientation 1, flips 0 and 1, then the frame speed
// from version 2 on.
Bytes PathRecord(uint32_t version, uint32_t frameSpeed = 50) {
  Bytes b;
  b.Header(u"ZQ_PathAnimtion", version).U32(20).U32(150).I32(1).I32(0).I32(1);
  // A version 1 record has no such field at all, so the generator's part follows the flips
  // directly; writing a default here would shift everything after it.
  if (version > 1) b.U32(frameSpeed);
  return animation_test::PathGeneratorTail(b, kThreePoints);
}

// Count 7, size 80, wander 25, pause 10, ramp 5, then the frame speed from
// version 2 on, in the rectangle (100, 200) - (500, 400).
Bytes BrownRecord(uint32_t version, uint32_t frameSpeed = 50) {
  Bytes b;
  b.Header(u"ZQ_BrownAnimation", version).U32(7).U32(80).U32(25).U32(10).U32(5);
  if (version > 1) b.U32(frameSpeed);
  return animation_test::RegionTail(b, Vec3(100, 200, 0), Vec3(500, 400, 0));
}

// Speed 40, reversed, the rectangle 64 x 32 about (200, 100).
Bytes StaticRecord(uint32_t version) {
  Bytes b;
  b.Header(u"ZQ_StaticAnimation", version).U32(40).I32(1).Header(u"ZQ_SingleRectGN", 2);
  // The corners go left before right and top before bottom: 200 - 32 = 168 and 200 + 32 = 232
  // across, 100 - 16 = 84 and 100 + 16 = 116 down. The centre follows in a header of its own.
  for (Vec3 c : {Vec3(168, 84, 0), Vec3(168, 116, 0), Vec3(232, 84, 0), Vec3(232, 116, 0)}) b.F32(c.x).F32(c.y).F32(c.z);
  b.Header(u"ZQ_StaticGenerator", 1).F32(200).F32(100).F32(0);
  return TexturedTail(b);
}

// Saves the object and compares the whole output with the fixture. This can hold only for a
// fixture of the version that Save writes, so callers check the version first.
template <class T>
void ExpectWrittenBack(const T& object, const Bytes& b) {
  RoundTrip rt;
  ASSERT_TRUE(object.Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
}

struct AnimationRecords : AnimationTest {};

// The frame clock's factor a record of each version gives: version 1 has
// no frame speed and keeps 100; the fixtures of version 2 store 50.
struct VersionFactor {
  uint32_t version;
  float frameFactor;
};
constexpr VersionFactor kVersionFactors[] = {{1, 1.0f}, {2, 0.5f}};

TEST_F(AnimationRecords, PathVersionsReadTheirFieldsAndPoints) {
  for (const VersionFactor& c : kVersionFactors) {
    SCOPED_TRACE(c.version);
    const Bytes b = PathRecord(c.version);
    auto path = ReadAs<ZQ_PathAnimtion>(b);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->MotionSpeed().Value(), 20u);
    EXPECT_EQ(path->QuadSize().Value(), 150u);
    // Value is the stored percentage and Result the factor worked out from it, 150 / 100 = 1.5. A
    // reader that stored the value without notifying the parameter would leave the factor stale.
    EXPECT_FLOAT_EQ(path->QuadSize().Result(), 1.5f) << "notified";
    EXPECT_EQ(path->Orientation().Value(), 1);
    EXPECT_EQ(path->FlipVertical().Value(), 0);
    EXPECT_EQ(path->FlipHorizontal().Value(), 1);
    ASSERT_EQ(path->Path().GetPointCount(), 3);
    // The points are compared one by one in record order, since the order is the way the walk
    // takes.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(path->Path().GetPoint(i)->Value(), kThreePoints[size_t(i)]);
    // What plays is the render object's copy.
    auto object = RenderObjectOf(*path);
    const ZQ_PathAnimtion& run = RunningCopy<ZQ_PathAnimtion>(*object);
    EXPECT_FLOAT_EQ(run.FrameSpeed().Result(), c.frameFactor);
    // The motion speed counts 3 pixels a second for each unit, so 20 gives 60.
    EXPECT_FLOAT_EQ(run.MotionSpeed().Result(), 60.0f);
    // This compares the pointers, not the coordinates: both objects hold the same point, so a
    // change to its value through one is seen by the other.
    EXPECT_EQ(run.Path().GetPoint(1), path->Path().GetPoint(1)) << "the copy shares the points";
    // An older record lacks the frame speed and carries another version number, so it could not
    // come back byte for byte.
    if (c.version == ZQ_PathAnimtion::kVersion) ExpectWrittenBack(*path, b);
    ExpectEveryTruncationFails(b);
  }
}

TEST_F(AnimationRecords, BrownianVersionsReadTheirFieldsAndRegion) {
  for (const VersionFactor& c : kVersionFactors) {
    SCOPED_TRACE(c.version);
    const Bytes b = BrownRecord(c.version);
    auto brown = ReadAs<ZQ_BrownAnimation>(b);
    ASSERT_TRUE(brown);
    EXPECT_EQ(brown->Count().Value(), 7u);
    // The size is a percentage, 80 giving 0.8, while the wander speed has its factor 1 at 25. The
    // pause and the ramp are checked as the lengths worked out from the stored 10 and 5.
    EXPECT_FLOAT_EQ(brown->QuadSize().Result(), 0.8f);
    EXPECT_FLOAT_EQ(brown->BrownianSpeedScale(), 1.0f);
    EXPECT_FLOAT_EQ(brown->BrownianPauseLength(), 1.05f);
    EXPECT_FLOAT_EQ(brown->BrownianRampTime(), 0.12f);
    // Corner 0 is the top left and corner 3 the bottom right, the two points the fixture passes to
    // RegionTail.
    EXPECT_EQ(brown->Region().Corner(0).Value(), Vec3(100, 200, 0));
    EXPECT_EQ(brown->Region().Corner(3).Value(), Vec3(500, 400, 0));
    auto object = RenderObjectOf(*brown);
    EXPECT_FLOAT_EQ(RunningCopy<ZQ_BrownAnimation>(*object).FrameSpeed().Result(), c.frameFactor);
    // The region is checked again on the running copy, because making the render object must not
    // move a region that came from a document.
    EXPECT_EQ(RunningCopy<ZQ_BrownAnimation>(*object).Region().Corner(3).Value(), Vec3(500, 400, 0))
        << "read from a document: the region is kept";
    if (c.version == ZQ_BrownAnimation::kVersion) ExpectWrittenBack(*brown, b);
    ExpectEveryTruncationFails(b);
  }
}

TEST_F(AnimationRecords, StaticReadsAnyVersionAlike) {
  // The fields are laid out alike whatever the version number says, so version 0 and the unknown
  // version 7 must read the same values as version 1.
  for (uint32_t version : {1u, 0u, 7u}) {
    SCOPED_TRACE(version);
    const Bytes b = StaticRecord(version);
    auto animation = ReadAs<ZQ_StaticAnimation>(b);
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->FrameSpeed().Value(), 40u);
    EXPECT_EQ(animation->Reverse().Value(), 1);
    EXPECT_EQ(animation->Rectangle().Corner(3).Value(), Vec3(232, 116, 0));
    EXPECT_EQ(animation->Position().Value(), Vec3(200, 100, 0));
    // Writing back puts the class's own version in the header, so the bytes can match for that
    // version only.
    if (version == ZQ_StaticAnimation::kVersion) {
      ExpectWrittenBack(*animation, b);
      ExpectEveryTruncationFails(b);
    }
  }
}

// Each coordinate is judged by itself: the NaN in x and the infinity in z become 0, while the 5 in
// y between them is kept. The point itself is not dropped, so the count stays 1.
TEST_F(AnimationRecords, PointsThatAreNotNumbersReadAsZero) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  Bytes b;
  b.Header(u"ZQ_PathAnimtion", 2).U32(1).U32(100).I32(0).I32(0).I32(0).U32(100);
  animation_test::PathGeneratorTail(b, {{kNaN, 5, INFINITY}});
  auto path = ReadAs<ZQ_PathAnimtion>(b);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->Path().GetPointCount(), 1);
  EXPECT_EQ(path->Path().GetPoint(0)->Value(), Vec3(0, 5, 0));
}

// The values within each object differ from one another, so two fields written in one order and
// read in the other show up. In the Brownian case a swap of pause and ramp time would bring back 4
// where 6 is expected.
TEST_F(AnimationRecords, EachClassRoundTrips) {
  ZQ_PathAnimtion path;
  animation_test::SetPoints(path, {{1, 2, 0}, {30, 40, 0}});
  path.MotionSpeed().SetValue(9u);
  path.FrameSpeed().SetValue(75u);
  path.QuadSize().SetValue(200u);
  path.Orientation().Store(3);
  path.FlipVertical().Store(1);
  path.ImageLinks() = {picture};
  path.Colour().Color().Store(0x00336699u);
  auto pathBack = RoundTripOf(path);
  ASSERT_TRUE(pathBack);
  EXPECT_EQ(pathBack->Path().GetPoint(1)->Value(), Vec3(30, 40, 0));
  EXPECT_EQ(pathBack->FrameSpeed().Value(), 75u);
  EXPECT_EQ(pathBack->Orientation().Value(), 3);
  EXPECT_EQ(pathBack->ImageLinks().size(), 1u);

  ZQ_StaticAnimation still;
  still.FrameSpeed().SetValue(300u);
  still.Reverse().Store(1);
  still.Rectangle().SetCentered(10, 20, Vec3(5, 10, 0));
  auto stillBack = RoundTripOf(still);
  ASSERT_TRUE(stillBack);
  EXPECT_EQ(stillBack->FrameSpeed().Value(), 300u);
  // The test sets no effect on the animation, so this key is the one the class supplies itself,
  // and it must still be there after reading.
  EXPECT_EQ(stillBack->EffectLink().Key(), (FileLinkKey{u"common_res.dll", ZQ_StaticAnimation::kEffectId}));

  ZQ_BrownAnimation brown;
  brown.Count().Store(12);
  brown.WanderSpeed().SetValue(3u);
  brown.Pause().SetValue(4u);
  brown.RampTime().SetValue(6u);
  brown.FrameSpeed().SetValue(120u);
  brown.Region().SetCentered(40, 30, Vec3(20, 15, 0));
  auto brownBack = RoundTripOf(brown);
  ASSERT_TRUE(brownBack);
  EXPECT_EQ(brownBack->Count().Value(), 12u);
  EXPECT_EQ(brownBack->RampTime().Value(), 6u);
  EXPECT_EQ(brownBack->FrameSpeed().Value(), 120u);
}

}  // namespace
