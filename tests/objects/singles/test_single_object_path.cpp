// The object on a path as a slide runs it, on the recording device: one
// quad a fixed distance further along the path each frame, back and forth,
// on the axes its orientation takes from the direction of travel; standing
// at its point on a path without length, keeping its axes while it stands;
// nothing drawn without a point or a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/singles/single_object_path.h"
#include "tests/objects/singles/singles_test_util.h"
#include "scene/resman/document_budget.h"

namespace {

using singles_test::FrameDraws;

// Builds a path object over a 64 x 32 picture, hands a copy to a RunningSystem and reads back the
// four vertices of its quad after a counted number of frames. After steps the run to the frame
// before the wanted one, and Quad makes the last step and returns what the device recorded. Each
// drawn frame therefore moves the object too, and frame numbers must rise by one from call to
// call. The cases vary speed, orientation, path shape and size, and compare corner positions, so
// that a mirrored quad differs from an upright one with the same middle.
constexpr double kFrame = 0.02;

struct PathObjects : SystemTest {
  // A 64 x 32 picture at size 100 on the points.
  TPX_SigleObjectPath Object(const std::vector<math::Vec3>& points, unsigned speed, int orientation = 0) {
    TPX_SigleObjectPath o;
    o.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    // Size is a percentage: at 100 the quad measures 64 x 32, so its corners lie 32 and 16 from
    // its middle.
    o.Appearance().Size().Store(100u);
    // An empty list leaves the path without any point, which the test of undrawn objects relies
    // on.
    for (const math::Vec3& p : points) o.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    // The value counts tenths of a pixel a frame: 50 moves the quad 5 px, 4500 moves it 450 px.
    o.TravelSpeed().SetValue(speed);
    o.Orientation().SetValue(orientation);
    return o;
  }
  // The path is 200 px long, so at speed 50 the end is reached at frame 40 and the start again at
  // frame 80.
  TPX_SigleObjectPath Across(unsigned speed, int orientation = 0) {
    return Object({{100, 100, 0}, {300, 100, 0}}, speed, orientation);
  }

  // The quad of the frame at frame n (of frame interval dt).
  std::vector<DX_V::PCT> Quad(RunningSystem<TPX_SigleObjectPath>& run, int n, double dt = kFrame) {
    // Drawing the frame also advances the walk by one step: Quad(run, 1) on a new run already
    // shows the quad 5 px along.
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), dt * n);
    EXPECT_EQ(draws.size(), 1u) << "frame " << n;
    // Four zeroed vertices stand in when nothing was drawn, so callers can index q[0] to q[3]
    // after the failure above.
    return draws.empty() ? std::vector<DX_V::PCT>(4) : draws[0].Vertices<DX_V::PCT>();
  }
  // n frames, the last one drawn.
  std::vector<DX_V::PCT> After(RunningSystem<TPX_SigleObjectPath>& run, int n, double dt = kFrame) {
    for (int i = 1; i < n; ++i) run.Mech().Update(dt * i);
    return Quad(run, n, dt);
  }

  ZQ_ImageFileLink picture = scope.CarryPicture(u"frame.png", 64, 32, 0xFFFFFFFFu);
};

math::Vec3 At(const DX_V::PCT& v) { return {v.x, v.y, v.z}; }
// Vertices 0 and 3 are opposite corners, so their mean is the middle however the quad is mirrored.
math::Vec3 Middle(const std::vector<DX_V::PCT>& q) { return (At(q[0]) + At(q[3])) * 0.5f; }

// With 5 px a frame, 10 frames give 100 + 50 = 150 going right; 50 frames give 250 px, which is
// 200 out and 50 back, so 250 going left. At 450 px a frame one step covers 400 px out and back
// plus 50, and ends at 150 facing forward.
TEST_F(PathObjects, TheQuadTravelsBackAndForthOnTheAxesOfItsOrientation) {
  // Points (100, 100) and (300, 100); a 64 x 32 quad.
  const struct {
    const char* name;
    unsigned speed;
    int orientation, frames;
    math::Vec3 middle, v0, v1;
    bool forward;
  } cases[] = {
      {"5 px a frame, upright", 50, 0, 10, {150, 100, 0}, {118, 116, 0}, {118, 84, 0}, true},
      {"along the path going right: mirrored top to bottom", 50, 1, 10, {150, 100, 0}, {118, 84, 0}, {118, 116, 0}, true},
      {"mirrored while going left", 50, 2, 50, {250, 100, 0}, {282, 116, 0}, {282, 84, 0}, false},
      {"along the path going left: mirrored left to right", 50, 1, 50, {250, 100, 0}, {282, 116, 0}, {282, 84, 0}, false},
      {"mirrored while going right: upright", 50, 2, 10, {150, 100, 0}, {118, 116, 0}, {118, 84, 0}, true},
      {"mirrored while going down: upright going across", 50, 3, 10, {150, 100, 0}, {118, 116, 0}, {118, 84, 0}, true},
      {"another orientation: upright", 50, 7, 50, {250, 100, 0}, {218, 116, 0}, {218, 84, 0}, false},
      {"450 px a frame: a round trip and 50 px", 4500, 0, 1, {150, 100, 0}, {118, 116, 0}, {118, 84, 0}, true},
      {"speed 0 stays at the first point", 0, 0, 5, {100, 100, 0}, {68, 116, 0}, {68, 84, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The time line at half does not dim it.
    RunningSystem<TPX_SigleObjectPath> run(Across(c.speed, c.orientation), 1, 0.5f);
    ASSERT_EQ(run.Mech().BatchCount(), 1);
    EXPECT_FLOAT_EQ(run->TravelSpeed().Result(), float(c.speed) * 0.1f);
    const std::vector<DX_V::PCT> q = After(run, c.frames);
    EXPECT_EQ(Middle(q), c.middle);
    EXPECT_EQ(At(q[0]), c.v0);
    EXPECT_EQ(At(q[1]), c.v1);
    // Vertex 2 lies opposite vertex 1, and 3 opposite 0. In the first case 2 * (150, 100) - (118,
    // 84) gives (182, 116).
    EXPECT_EQ(At(q[2]), c.middle * 2.0f - c.v1);
    EXPECT_EQ(At(q[3]), c.middle * 2.0f - c.v0);
    EXPECT_EQ(run->Path().Forward(), c.forward);
    for (const DX_V::PCT& v : q) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    // The texture coordinates belong to the vertex numbers in every case; mirroring shows only in
    // where the vertices lie.
    EXPECT_EQ(q[0].u, 0.0f);
    EXPECT_EQ(q[0].v, 1.0f);
    EXPECT_EQ(q[3].u, 1.0f);
    EXPECT_EQ(q[3].v, 0.0f);
  }
}

TEST_F(PathObjects, ItMovesByFrameNotByTimeAndAResetTakesItBackToTheStart) {
  RunningSystem<TPX_SigleObjectPath> fast(Across(50)), slow(Across(50));
  // Both runs make 10 steps, but one ends at 0.2 s and the other at 0.4 s. A walk driven by time
  // would put them apart.
  const std::vector<DX_V::PCT> a = After(fast, 10, 0.02), b = After(slow, 10, 0.04);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(At(a[i]), At(b[i])) << "the same distance a frame: " << i;
  EXPECT_EQ(Middle(a), math::Vec3(150, 100, 0));

  RunningSystem<TPX_SigleObjectPath> run(Across(50, 2));
  // At frame 50 the object is on its way back and mirrored, so the reset has both a position and a
  // direction to undo.
  After(run, 50);
  EXPECT_FALSE(run->Path().Forward());
  run->Reset();
  // Time runs on to frame 51, yet the quad is one 5 px step from the start. Vertex 0 at 105 - 32 =
  // 73 is on the left; mirrored it would be at 137.
  const std::vector<DX_V::PCT> q = Quad(run, 51);
  EXPECT_EQ(Middle(q), math::Vec3(105, 100, 0));
  EXPECT_EQ(At(q[0]), math::Vec3(73, 116, 0)) << "facing forward again";
}

TEST_F(PathObjects, AWalkThatStandsKeepsItsAxes) {
  // Along the path: a = (1, 0, 0) across the segment of no length.
  {
    SCOPED_TRACE("a segment of no length");
    RunningSystem<TPX_SigleObjectPath> run(Object({{100, 100, 0}, {200, 100, 0}, {200, 100, 0}, {300, 100, 0}}, 50, 1));
    // Frame 20 lands on the doubled point at x = 200. The loop ends at frame 39, x = 295, before
    // the walk reaches 300 and turns.
    for (int n = 1; n < 40; ++n) {
      const std::vector<DX_V::PCT> q = Quad(run, n);
      ASSERT_EQ(Middle(q), math::Vec3(100.0f + 5.0f * float(n), 100, 0)) << n;
      // Vertex 0 above the middle is the top to bottom mirroring of orientation 1 going right;
      // falling back to the default axes would put it at +16.
      ASSERT_EQ(At(q[0]), Middle(q) + math::Vec3(-32, -16, 0)) << n;
    }
  }
  // A path without length, or of one point: the quad stands at the first
  // point on the default axes, whatever the orientation.
  const struct {
    const char* name;
    std::vector<math::Vec3> points;
  } standing[] = {{"two equal points", {{150, 90, 0}, {150, 90, 0}}}, {"one point", {{150, 90, 0}}}};
  for (const auto& c : standing) {
    for (int orientation : {1, 2, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
      RunningSystem<TPX_SigleObjectPath> run(Object(c.points, 50, orientation));
      for (int n = 1; n <= 3; ++n) {
        const std::vector<DX_V::PCT> q = Quad(run, n);
        // Vertex 0 is below the middle, 90 + 16 = 106, so even orientation 1 leaves the quad
        // unmirrored here.
        EXPECT_EQ(At(q[0]), math::Vec3(118, 106, 0));
        EXPECT_EQ(At(q[1]), math::Vec3(118, 74, 0));
        EXPECT_EQ(At(q[3]), math::Vec3(182, 74, 0));
      }
    }
  }
}

TEST_F(PathObjects, WithoutAPointOrAPictureNothingIsDrawn) {
  // Without a point the batch still exists but holds no quads, so Batch(0) can be asked for its
  // count.
  RunningSystem<TPX_SigleObjectPath> empty(Object({}, 50, 1));
  EXPECT_EQ(empty.Mech().Batch(0)->QuadCount(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(FrameDraws(device, empty.Mech(), kFrame * n).empty());

  TPX_SigleObjectPath bare = Across(50);
  bare.Appearance().ImageSet().MutableValue().frames.clear();
  RunningSystem<TPX_SigleObjectPath> run(bare);
  EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 0);
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(FrameDraws(device, run.Mech(), kFrame * n).empty());
  // Three steps at 5 px would have given 15.
  EXPECT_EQ(run->Path().Distance(), 0.0f) << "no step without a quad to write";
}

TEST_F(PathObjects, ANewObjectCrossesTheMiddleOfTheScreen) {
  Show(300, 180);
  TPX_SigleObjectPath placed = Object({{5, 5, 0}}, 50);
  // Clearing this flag is what makes the run lay its own path; the other tests leave it alone and
  // keep their points. On a 300 x 180 screen the new path spans the middle third, x 100 to 200, at
  // half height.
  placed.SetKeepGuid(false);
  RunningSystem<TPX_SigleObjectPath> run(placed);
  ASSERT_EQ(run->Path().GetPointCount(), 2);
  EXPECT_EQ(run->Path().GetPoint(0)->Value(), math::Vec3(100, 90, 0));
  EXPECT_EQ(run->Path().GetPoint(1)->Value(), math::Vec3(200, 90, 0));
  EXPECT_EQ(Middle(Quad(run, 1)), math::Vec3(105, 90, 0));
  ASSERT_EQ(placed.Path().GetPointCount(), 1) << "the document's object keeps its own";
  EXPECT_EQ(placed.Path().GetPoint(0)->Value(), math::Vec3(5, 5, 0));
}

TEST_F(PathObjects, ItsSizeDoesNotWrapIn32BitsAndIsKeptWithinTheSizeBound) {
  // 64 x 2^27 is 2^33.
  TPX_SigleObjectPath huge = Across(50);
  huge.Appearance().Size().Store(1u << 27);
  {
    // The bound is lifted only inside this block, so the run after it is held to the bound again.
    ScopedBoundsOff off;
    RunningSystem<TPX_SigleObjectPath> run(huge);
    const std::vector<DX_V::PCT> q = Quad(run, 1);
    // Width is 64 * 2^27 = 2^33 and height 32 * 2^27 = 2^32, each times 0.01 for the percentage.
    // In 32 bits both products would wrap to 0.
    EXPECT_FLOAT_EQ(q[2].x - q[0].x, float(uint64_t(1) << 33) * 0.01f);
    EXPECT_FLOAT_EQ(q[0].y - q[1].y, float(uint64_t(1) << 32) * 0.01f);
  }
  RunningSystem<TPX_SigleObjectPath> run(huge);
  const std::vector<DX_V::PCT> q = Quad(run, 1);
  // Width and height are each held to the bound, so the 2 to 1 shape of the picture becomes a
  // square.
  EXPECT_FLOAT_EQ(q[2].x - q[0].x, DocumentBudget::SizeBound());
  EXPECT_FLOAT_EQ(q[0].y - q[1].y, DocumentBudget::SizeBound());
}

}  // namespace
