/*
 * Exercises points, their records and the paths made of them, from the binary form through the
 * sampled curve to the walk along it. PathOf sets smoothing and points before it calls
 * RebuildCurve, since segment visits and the ping-pong walk read the samples and not the points. A
 * path and its copy share their points, so a changed point shows in both. The record tests feed in
 * byte fixtures or compare what is written with expected bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/zq_error.h"
#include "scene/paths/parametric_spline.h"
#include "scene/paths/smart_path.h"
#include "scene/paths/smart_point.h"
#include "tests/scene/test_util.h"

namespace {

struct Tag final : DX_PointAttachment {};

void ExpectVec(const math::Vec3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

SmartPath<DX_SmartPnt> PathOf(const std::vector<math::Vec3>& points, int smoothing) {
  SmartPath<DX_SmartPnt> path;
  path.Smoothing().Assign(smoothing);
  for (const auto& p : points) path.AppendPoint(DX_SmartPnt(p), nullptr);
  path.RebuildCurve();
  return path;
}

TEST(SmartPoint, CopiesShareTheAttachmentAndAssignSwitchesIt) {
  DX_SmartPnt a({1, 2, 3});
  a.Attachment() = ZQ_SafePtr<DX_PointAttachment>(std::make_unique<Tag>());
  DX_SmartPnt copy(a);
  EXPECT_EQ(copy.Attachment().Get(), a.Attachment().Get());
  EXPECT_EQ(a.Attachment().Count(), 2);

  DX_SmartPnt b({4, 5, 6});
  b.Assign(a);
  ExpectVec(b.Value(), 1, 2, 3);
  EXPECT_EQ(b.Attachment().Get(), a.Attachment().Get());
  // Assign makes b join the attachment of a: a, copy and b are three owners. Assigning b to itself
  // must neither add an owner nor let go of one, so the count stays.
  EXPECT_EQ(a.Attachment().Count(), 3);
  b.Assign(b);
  EXPECT_EQ(a.Attachment().Count(), 3);

  DX_BSplinePnt s(a);
  ExpectVec(s.InHandle().Value(), 0, 0, 0);
  EXPECT_EQ(s.Attachment().Get(), a.Attachment().Get());
  DX_CamPathPnt c(a);
  EXPECT_EQ(c.TravelTime().Value(), 5.0f);
  EXPECT_EQ(c.Zoom().Value(), 100u);
}

TEST(SmartPoint, AcceptDispatchesByKind) {
  struct Visitor final : DX_PointVisitor {
    int spline = 0, plain = 0;
    void VisitSplinePoint(DX_BSplinePnt&) override { ++spline; }
    void VisitPoint(DX_SmartPnt&) override { ++plain; }
  } v;
  DX_SmartPnt p;
  DX_BSplinePnt s;
  DX_CamPathPnt c;
  DX_SmartPnt* all[] = {&p, &s, &c};
  for (DX_SmartPnt* x : all) x->Accept(v);
  // Camera points have no visit method of their own and arrive as plain ones, so the plain count
  // is 2: p and c.
  EXPECT_EQ(v.spline, 1);
  EXPECT_EQ(v.plain, 2);
}

TEST(PointRecords, SplinePointFixtureAndRoundTrip) {
  // The record is a count, a version, then per point the position, the out handle and the in
  // handle. Out comes before in; reading them the other way would exchange the two.
  const Bytes fixture = Bytes().U32(1).I32(1).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).F32(7).F32(8).F32(9);
  FixtureReader r(fixture);
  std::vector<ZQ_SafePtr<DX_BSplinePnt>> points;
  ReadBSplinePoints(r.ar, points);
  ASSERT_EQ(points.size(), 1u);
  ExpectVec(points[0]->Value(), 1, 2, 3);
  ExpectVec(points[0]->OutHandle().Value(), 4, 5, 6);
  ExpectVec(points[0]->InHandle().Value(), 7, 8, 9);
  EXPECT_EQ(points[0]->Undo().LastValue(), (math::Vec3{1, 2, 3}));  // position assigned

  RoundTrip rt;
  WriteBSplinePoints(rt.writer, points);
  EXPECT_EQ(rt.out.Bytes(), fixture.Data());
}

TEST(PointRecords, CameraPointVersionsAndRoundTrip) {
  // Version 0 ends a point after the travel time, so its zoom falls back to 100; version 1 adds
  // the zoom, here 250. Writing uses version 1.
  const Bytes v0 = Bytes().U32(1).I32(0).F32(1).F32(2).F32(3).F32(2.5f);
  const Bytes v1 = Bytes().U32(1).I32(1).F32(1).F32(2).F32(3).F32(2.5f).U32(250);
  for (const Bytes* b : {&v0, &v1}) {
    FixtureReader r(*b);
    std::vector<ZQ_SafePtr<DX_CamPathPnt>> points;
    ReadCamPathPoints(r.ar, points);
    ASSERT_EQ(points.size(), 1u);
    ExpectVec(points[0]->Value(), 1, 2, 3);
    EXPECT_EQ(points[0]->TravelTime().Value(), 2.5f);
    EXPECT_EQ(points[0]->Zoom().Value(), b == &v0 ? 100u : 250u);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
  }
  FixtureReader r(v1);
  std::vector<ZQ_SafePtr<DX_CamPathPnt>> points;
  ReadCamPathPoints(r.ar, points);
  RoundTrip rt;
  WriteCamPathPoints(rt.writer, points);
  EXPECT_EQ(rt.out.Bytes(), v1.Data());
}

TEST(PointRecords, PlainPointsAndIntParamsRoundTrip) {
  SmartPath<DX_SmartPnt> path = PathOf({{1, 2, 3}, {4, 5, 6}}, 0);
  std::vector<MediaParamT<int>> ints;
  ints.emplace_back(7);
  ints.emplace_back(-3);
  RoundTrip rt;
  WriteSmartPoints(rt.writer, path.Points());
  WriteIntParams(rt.writer, ints);
  EXPECT_EQ(rt.out.Bytes(), Bytes().U32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).U32(2).I32(7).I32(-3).Data());

  std::vector<ZQ_SafePtr<DX_SmartPnt>> points;
  std::vector<MediaParamT<int>> readInts;
  ReadSmartPoints(rt.Reader(), points);
  ReadIntParams(rt.reader, readInts);
  ASSERT_EQ(points.size(), 2u);
  ExpectVec(points[1]->Value(), 4, 5, 6);
  ASSERT_EQ(readInts.size(), 2u);
  EXPECT_EQ(readInts[1].Value(), -3);
  // A vector may move its elements when it grows. The undo control must then refer to the
  // parameter at its new address and be listed once; one that kept the old address would reach
  // freed memory.
  EXPECT_EQ(readInts[1].Controls().size(), 1u);
  EXPECT_EQ(readInts[1].Undo().Param(), &readInts[1]);
}

TEST(PointRecords, HostileCountsFailWithoutAllocating) {
  using Reader = void (*)(ArchiveHolder&);
  const Reader readers[] = {
      [](ArchiveHolder& ar) {
        std::vector<ZQ_SafePtr<DX_SmartPnt>> v;
        ReadSmartPoints(ar, v);
      },
      [](ArchiveHolder& ar) {
        std::vector<ZQ_SafePtr<DX_BSplinePnt>> v;
        ReadBSplinePoints(ar, v);
      },
      [](ArchiveHolder& ar) {
        std::vector<ZQ_SafePtr<DX_CamPathPnt>> v;
        ReadCamPathPoints(ar, v);
      },
      [](ArchiveHolder& ar) {
        std::vector<MediaParamT<int>> v;
        ReadIntParams(ar, v);
      },
  };
  for (Reader read : readers) {
    // The count promises over four thousand million items and twelve bytes follow. The reader has
    // to give up with ZQ_Error when the data ends, not with a failed allocation.
    FixtureReader r(Bytes().U32(0xFFFFFFFF).F32(1).F32(2).F32(3));
    EXPECT_THROW(read(r.ar), ZQ_Error);
    FixtureReader truncated(Bytes().U32(2).F32(1));
    EXPECT_THROW(read(truncated.ar), ZQ_Error);
  }
}

TEST(PointRecords, CoordinatesThatAreNotNumbersReadAsZero) {
  FixtureReader r(Bytes().U32(1).I32(1).F32(NAN).F32(INFINITY).F32(1).F32(2).F32(-INFINITY).F32(3).F32(4).F32(5).F32(NAN));
  std::vector<ZQ_SafePtr<DX_BSplinePnt>> points;
  ReadBSplinePoints(r.ar, points);
  ASSERT_EQ(points.size(), 1u);
  ExpectVec(points[0]->Value(), 0, 0, 1);
  ExpectVec(points[0]->OutHandle().Value(), 2, 0, 3);
  ExpectVec(points[0]->InHandle().Value(), 4, 5, 0);
}

TEST(PointRecords, VeryLongListsAreReadButCapped) {
  Bytes b;
  // Two points too many, and below one integer too many. The surplus has to be read and dropped,
  // because the second list begins right behind the first and would otherwise start in the middle
  // of the points.
  b.U32(kMaxListPoints + 2);
  for (uint32_t i = 0; i < kMaxListPoints + 2; ++i) b.F32(static_cast<float>(i)).F32(0).F32(0);
  b.U32(kMaxIntParams + 1);
  for (uint32_t i = 0; i <= kMaxIntParams; ++i) b.I32(static_cast<int32_t>(i));
  FixtureReader r(b);
  std::vector<ZQ_SafePtr<DX_SmartPnt>> points;
  std::vector<MediaParamT<int>> ints;
  ReadSmartPoints(r.ar, points);
  ReadIntParams(r.ar, ints);
  EXPECT_EQ(points.size(), kMaxListPoints);
  EXPECT_EQ(points.back()->Value().x, static_cast<float>(kMaxListPoints - 1));
  EXPECT_EQ(ints.size(), kMaxIntParams);
  EXPECT_EQ(r.in.BytesLeft(), 0u);  // the dropped ones were read past
}

TEST(SmartPath, CopySharesPointsButNotTheList) {
  SmartPath<DX_SmartPnt> source = PathOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0);
  SmartPath<DX_SmartPnt> copy(source);
  EXPECT_EQ(copy.Curve().size(), 3u);
  // The lists are separate but the points behind them are the same objects: a new value shows in
  // both paths, a removal just in the copy.
  copy.GetPoint(1)->SetValue({5, 5, 5});
  ExpectVec(source.GetPoint(1)->Value(), 5, 5, 5);
  copy.RemovePoint(0, nullptr);
  EXPECT_EQ(copy.GetPointCount(), 2);
  copy.RemovePoint(7, nullptr);
  copy.RemovePoint(-1, nullptr);
  EXPECT_EQ(copy.GetPointCount(), 2);
  EXPECT_EQ(copy.GetPoint(2), nullptr);
  EXPECT_EQ(source.GetPointCount(), 3);
  EXPECT_EQ(copy.Controls().size(), 1u);
}

TEST(SmartPath, CurveSamples) {
  struct Case {
    std::vector<math::Vec3> points;
    int smoothing;
    size_t samples;
  };
  // With three points t runs from 0 to 2 in steps of 0.02, which would make 101 samples. Rounding
  // lets the added-up t pass 2 before the last one, so there are 100 and the curve stops just
  // short of the end point.
  const Case cases[] = {
      {{{0, 0, 1}, {10, 10, 2}}, 1, 2},                    // two points: the points themselves
      {{{0, 0, 0}, {10, 10, 0}, {20, 0, 0}}, 1, 100},      // 0.02 steps overshoot t = 2
      {{{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 5, 0}}, 1, 101},
      {{{0, 0, 4}, {10, 10, 5}, {20, 0, 6}}, 0, 3},        // polyline, z kept
  };
  for (const Case& c : cases) {
    SmartPath<DX_SmartPnt> path = PathOf(c.points, c.smoothing);
    ASSERT_EQ(path.Curve().size(), c.samples);
    // A spline needs at least three points; with two, the points are used as they are even when
    // smoothing is on. Spline samples lose their z, a polyline keeps it.
    const bool spline = c.smoothing && c.points.size() > 2;
    for (size_t i = 0; i < path.Curve().size(); ++i) {
      if (spline) {
        EXPECT_EQ(path.Curve()[i].z, 0.0f);
      }
    }
    if (!spline) {
      for (size_t i = 0; i < c.points.size(); ++i) EXPECT_EQ(path.Curve()[i], c.points[i]);
    }
    ExpectVec(path.Curve().front(), c.points[0].x, c.points[0].y, spline ? 0 : c.points[0].z);
  }
}

TEST(ParametricSpline, PassesThroughItsKnots) {
  ParametricSpline2D s;
  EXPECT_TRUE(std::isnan(s.X(0.5)));
  // The arguments are t, x and y, and x and y are each fitted over t. A straight line would give y
  // = 5 at t = 0.5, which is what the last check excludes.
  s.Append(0, 0, 0);
  s.Append(1, 10, 10);
  s.Append(2, 20, 0);
  s.Fit();
  EXPECT_NEAR(s.X(1), 10, 1e-9);
  EXPECT_NEAR(s.Y(1), 10, 1e-9);
  EXPECT_NEAR(s.Y(0), 0, 1e-9);
  EXPECT_NEAR(s.X(2), 20, 1e-9);
  EXPECT_GT(s.Y(0.5), 5.0);  // a curve, not the chord
}

TEST(SmartPath, ForEachSegmentVisitsConsecutiveSamples) {
  int calls = 0;
  PathOf({{1, 1, 1}}, 0).ForEachSegment([&](const math::Vec3&, const math::Vec3&) { ++calls; });
  EXPECT_EQ(calls, 0);
  std::vector<float> starts;
  PathOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0).ForEachSegment(
      [&](const math::Vec3& a, const math::Vec3& b) {
        starts.push_back(a.x);
        EXPECT_EQ(b.x, a.x + 1);
      });
  EXPECT_EQ(starts, (std::vector<float>{0, 1}));
}

TEST(SmartPath, PingPongWalk) {
  SmartPath<DX_SmartPnt> path = PathOf({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 0);
  // The curve is 20 long: steps of 5 run to 20, turn there, come back to 0 and turn again.
  const float expected[] = {5, 10, 15, 20, 15, 10, 5, 0, 5, 10};
  for (float x : expected) {
    path.Distance() += 5.0f;
    ExpectVec(path.GetPingPongPosition(), x, 0, 0);
  }
}

TEST(SmartPath, PingPongIsBoundedOnDegenerateCurves) {
  // All samples equal: the walk stays put.
  SmartPath<DX_SmartPnt> flat = PathOf({{3, 3, 0}, {3, 3, 0}, {3, 3, 0}}, 0);
  // No segment here uses up distance, so a walk that ran until the distance is spent would not
  // end.
  flat.Distance() = 1e9f;
  ExpectVec(flat.GetPingPongPosition(), 3, 3, 0);
  // A zero-length segment among others is passed over.
  SmartPath<DX_SmartPnt> dup = PathOf({{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}}, 0);
  // 10 for the first segment, 0 for the doubled point, 5 into the last: x = 15. Dividing by the
  // zero length would make the direction NaN.
  dup.Distance() = 15.0f;
  ExpectVec(dup.GetPingPongPosition(), 15, 0, 0);
  EXPECT_FALSE(std::isnan(dup.Direction().x));
  // A huge distance drops whole trips instead of walking them.
  SmartPath<DX_SmartPnt> line = PathOf({{0, 0, 0}, {10, 0, 0}}, 0);
  // A float this large holds multiples of 4, so the number is rounded to 40000004 and the test
  // asks just for a place on the line.
  line.Distance() = 40000005.0f;
  const math::Vec3 p = line.GetPingPongPosition();
  EXPECT_GE(p.x, 0.0f);
  EXPECT_LE(p.x, 10.0f);
  // One sample, or none.
  SmartPath<DX_SmartPnt> one = PathOf({{7, 0, 0}}, 0);
  one.Distance() = 3;
  ExpectVec(one.GetPingPongPosition(), 7, 0, 0);
  SmartPath<DX_SmartPnt> none;
  ExpectVec(none.GetPingPongPosition(), 0, 0, 0);
}

TEST(SmartPath, WalkSurvivesACurveRebuiltShorter) {
  SmartPath<DX_SmartPnt> path = PathOf({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 0);
  path.Distance() = 25.0f;
  // 25 of 30 is 5 into the segment from sample 2 to 3. After the removal sample 2 is the last one,
  // so the remembered index no longer starts a segment and the walk has to find its way back into
  // the curve.
  path.GetPingPongPosition();  // index 2, forward
  path.RemovePoint(3, nullptr);
  path.RebuildCurve();
  path.Distance() += 1.0f;
  const math::Vec3 p = path.GetPingPongPosition();
  EXPECT_GE(p.x, 0.0f);
  EXPECT_LE(p.x, 20.0f);
}

TEST(CameraPath, HoldsCameraPoints) {
  CameraPath path;
  // The path makes a camera point out of the plain one and returns it, with the travel time at its
  // default.
  DX_CamPathPnt* p = path.AppendPoint(DX_SmartPnt({1, 2, 0}), nullptr);
  EXPECT_EQ(p->TravelTime().Value(), 5.0f);
  EXPECT_EQ(path.Spare(), -1);
}

}  // namespace
