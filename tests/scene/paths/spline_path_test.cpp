/*
 * Builds splines from one to three literal points and checks the records, handles and cursor walks
 * that come out of them. PathOf appends the points and rebuilds the curve, so a test starts from
 * finished records; cursors are then made from the path and walk those records. Many tests use a
 * straight span of 30 units along x, where distance walked equals the x coordinate and expected
 * positions can be read off by hand. A cursor carries its place from one call to the next, so the
 * order of calls inside a test is part of what it checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/paths/spline_path.h"
#include "tests/scene/test_util.h"

namespace {

void ExpectVec(const math::Vec3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

// Rebuilds once, after the last append, so the records a test reads cover the whole list of
// points.
SplinePath PathOf(std::initializer_list<math::Vec3> points) {
  SplinePath path;
  for (const auto& p : points) path.AppendPoint(DX_SmartPnt(p), nullptr);
  path.RebuildCurve();
  return path;
}

TEST(SplinePath, OnePointHasNoRecordsAndCursorsRefuse) {
  SplinePath path = PathOf({{5, 5, 0}});
  EXPECT_TRUE(path.Records().empty());
  EXPECT_EQ(path.TotalLength(), 0.0f);
  auto cursor = path.CreateCursor();
  math::Vec3 pos, dir;
  // Starts away from zero, so the check below proves that a refused step writes 0 back to the
  // caller.
  float distance = 3;
  EXPECT_FALSE(cursor->StepToNextPoint(distance, pos, dir));
  EXPECT_EQ(distance, 0.0f);
  EXPECT_FALSE(cursor->Advance(1, pos, dir));
  EXPECT_FALSE(cursor->AdvanceOffset(1, 0, pos, dir));
  EXPECT_FALSE(cursor->SeekOffset(1, 0, pos, dir));
  EXPECT_FALSE(cursor->PointAtIndex(0, 0, pos, dir));
  EXPECT_EQ(cursor->CountSegmentsSpanned(1), 0);
}

TEST(SplinePath, TwoPointsGetHandlesAndTwentyOneRecords) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}});
  const DX_BSplinePnt& a = *path.Points()[0];
  const DX_BSplinePnt& b = *path.Points()[1];
  // Handles are offsets from their own point, 0.33 of the chord long: 0.33 x 30 = 9.9, and b's
  // points back, hence the minus. The outer handles of the two end points stay zero.
  ExpectVec(a.OutHandle().Value(), 9.9f, 0, 0);
  ExpectVec(a.InHandle().Value(), 0, 0, 0);
  ExpectVec(b.InHandle().Value(), -9.9f, 0, 0);
  ExpectVec(b.OutHandle().Value(), 0, 0, 0);
  // Twenty steps make twenty segments, plus one closing record for the end point.
  ASSERT_EQ(path.Records().size(), 21u);
  for (const SegmentRecord& r : path.Records()) {
    EXPECT_NEAR(r.position.y, 0, 1e-5);
    ExpectVec(r.tangent, 1, 0, 0);
  }
  EXPECT_NEAR(path.TotalLength(), 30.0f, 1e-3);
  // A record's length runs to the next record and its cumulative includes that length. The closing
  // record has no next one and holds 0 in both, so the full 30 is read from record 19.
  EXPECT_EQ(path.Records().back().length, 0.0f);
  EXPECT_EQ(path.Records().back().cumulative, 0.0f);
  EXPECT_NEAR(path.Records()[19].cumulative, 30.0f, 1e-3);
}

TEST(SplinePath, ThirdPointSmoothsTheMiddleJoint) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}});
  const DX_BSplinePnt& b = *path.Points()[1];
  EXPECT_EQ(b.OutHandle().Value(), -b.InHandle().Value());
  // Two spans of 20 steps share their joint.
  EXPECT_EQ(path.Records().size(), 41u);
  int joints = 0;
  // Exact comparison counts the records lying on the middle point; a joint stored once per span
  // would give 2.
  for (const SegmentRecord& r : path.Records()) joints += (r.position == math::Vec3{30, 0, 0});
  EXPECT_EQ(joints, 1);
}

TEST(SplinePath, ReversedTessellationRunsFromTheLastPoint) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}, {30, 30, 0}});
  SegmentRecords back = path.Tessellate(100, true);
  // Two spans of 100 steps sharing a joint: 2 x 100 + 1.
  ASSERT_EQ(back.size(), 201u);
  ExpectVec(back.front().position, 30, 30, 0);
  ExpectVec(back.back().position, 0, 0, 0);
  // The straight line between the ends is already about 42.4 long, so a shorter total would mean
  // that part of the curve is missing.
  EXPECT_GT(path.TotalLength(), 42.0f);
}

TEST(SplinePath, CopyAndCursorsKeepTheirOwnRecords) {
  auto path = std::make_unique<SplinePath>(PathOf({{0, 0, 0}, {30, 0, 0}}));
  SplinePath copy(*path);
  EXPECT_EQ(copy.Records().size(), 21u);
  auto cursor = path->CreateCursor();
  path.reset();  // the cursor still walks what it had
  math::Vec3 pos, dir;
  EXPECT_TRUE(cursor->Advance(15, pos, dir));
  ExpectVec(pos, 15, 0, 0, 1e-3f);
}

TEST(PathCursor, AdvanceAndStepToNextPoint) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}});
  auto c = path.CreateCursor();
  math::Vec3 pos, dir;
  EXPECT_TRUE(c->Advance(4, pos, dir));
  ExpectVec(pos, 4, 0, 0, 1e-3f);
  // The cursor's index names the segment that contains the distance: its start is at or before 4
  // and its end lies beyond it.
  EXPECT_LE(path.Records()[c->Index()].cumulative - path.Records()[c->Index()].length, 4.0f);
  EXPECT_GT(path.Records()[c->Index()].cumulative, 4.0f);
  ExpectVec(dir, 1, 0, 0);

  c->Restart();
  float d = 1.0f;
  // The twenty segments average 1.5, so a step of 1 ends inside the first one: the result is
  // false, the position still moves, and the distance is used up.
  EXPECT_FALSE(c->StepToNextPoint(d, pos, dir));
  ExpectVec(pos, 1, 0, 0, 1e-3f);
  EXPECT_EQ(d, 0.0f);
  d = 2.0f;
  EXPECT_TRUE(c->StepToNextPoint(d, pos, dir));
  EXPECT_EQ(c->Index(), 1);
  // What is left is the distance asked for minus the whole length of segment 0, although the
  // cursor already stood 1 unit into it.
  EXPECT_NEAR(d, 2.0f - path.Records()[0].length, 1e-5);

  // Running past the end returns false but still reports the end point.
  EXPECT_FALSE(c->Advance(1000, pos, dir));
  ExpectVec(pos, 30, 0, 0, 1e-3f);
  d = 5;
  EXPECT_FALSE(c->StepToNextPoint(d, pos, dir));
  EXPECT_EQ(d, 0.0f);
}

TEST(PathCursor, CountSegmentsSpanned) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}});
  auto c = path.CreateCursor();
  const float len = path.Records()[0].length;
  const struct {
    float step;
    int expected;
  } cases[] = {{0, 0}, {len * 0.5f, 1}, {len, 1}, {len * 1.5f, 2}, {1000, 21}};
  for (const auto& k : cases) EXPECT_EQ(c->CountSegmentsSpanned(k.step), k.expected) << k.step;
  // Counting looks ahead without moving the cursor.
  EXPECT_EQ(c->Index(), 0);
}

TEST(PathCursor, OffsetWalksAreShiftedSideways) {
  SplinePath path = PathOf({{0, 0, 0}, {30, 0, 0}});
  auto c = path.CreateCursor();
  math::Vec3 pos, dir;
  // Tangent (1, 0): the shift is (0, -side).
  EXPECT_TRUE(c->SeekOffset(10, 2, pos, dir));
  ExpectVec(pos, 10, -2, 0, 1e-3f);
  EXPECT_TRUE(c->AdvanceOffset(5, 2, pos, dir));
  ExpectVec(pos, 15, -2, 0, 1e-3f);
  // A distance past the end is refused, yet the position is the end point with the sideways shift
  // still applied.
  EXPECT_FALSE(c->SeekOffset(100, 2, pos, dir));
  ExpectVec(pos, 30, -2, 0, 1e-3f);
  EXPECT_FALSE(c->SeekOffset(-1, 2, pos, dir));
  EXPECT_FALSE(c->AdvanceOffset(1, 2, pos, dir));  // stays at the end
  ExpectVec(pos, 30, -2, 0, 1e-3f);

  // Indices outside the range are pulled to the nearest record, -5 to the first and 999 to the
  // last. The first argument is the shift, so y is -1.
  EXPECT_TRUE(c->PointAtIndex(1, -5, pos, dir));
  ExpectVec(pos, 0, -1, 0);
  EXPECT_TRUE(c->PointAtIndex(1, 999, pos, dir));
  ExpectVec(pos, 30, -1, 0, 1e-3f);
}

TEST(PathCursor, ZeroLengthRecordsGiveNoNaN) {
  // Two coincident points give a span whose records have no length, where dividing by the length
  // would yield NaN. The return values are ignored because just the numbers matter here.
  SplinePath path = PathOf({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}});
  auto c = path.CreateCursor();
  math::Vec3 pos, dir;
  float d = 0;
  c->StepToNextPoint(d, pos, dir);
  c->AdvanceOffset(0, 1, pos, dir);
  c->Advance(-1, pos, dir);
  EXPECT_FALSE(std::isnan(pos.x) || std::isnan(pos.y) || std::isnan(dir.x) || std::isnan(dir.y));
}

}  // namespace
