// The path animation on the recording device: the walk along the control
// points from the first (turning at the ends, ending in one update for any
// step, paths of no point, one point, no length and a segment of no
// length), the clocks, the quad turned along the way or mirrored by it,
// its size and colour, and its drawing: the smoke's single layer, nothing
// without a picture.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animation_test_util.h"
#include "scene/render/view_state.h"

namespace {

using animation_test::AnimationTest;
using animation_test::SetPoints;
using math::Vec3;

// At 900 pixels a second a step of 0.1 s walks 90 pixels, and the longest step of 0.2 s walks 180;
// the expected positions below follow from this.
struct PathTest : AnimationTest {
  PathTest() {
    path.ImageLinks() = {picture};
    path.QuadSize().SetValue(100u);  // the picture's size
    path.MotionSpeed().SetValue(300u);  // 900 pixels a second
  }
  // The running copy after its first update at time 0 and one at t.
  ZQ_PathAnimtion& Run(double t) {
    // Each call makes a new object from the current settings of path and drops the one before, so
    // a reference returned earlier must not be used after it. The update at time 0 gives the
    // clocks their start, and the walk is then the step from 0 to t.
    object = RenderObjectOf(path);
    object->Update(0.0);
    object->Update(t);
    return RunningCopy<ZQ_PathAnimtion>(*object);
  }
  // The quad's centre, from its vertices.
  Vec3 QuadCentre() {
    // Vertices 0 and 3 are opposite corners, so their midpoint is the centre however the quad is
    // turned.
    const QuadVertices q = LayerQuad(*object);
    return Vec3((q[0].x + q[3].x) / 2, (q[0].y + q[3].y) / 2, 0);
  }

  ZQ_PathAnimtion path;
  std::unique_ptr<ZQ_ParticlesObj> object;
};

// The path is 100 + 50 = 150 pixels long. A step of 130 goes 100 across and 30 down, while 180
// reaches the end and comes 30 back, to y = 20. A step of 330 is there and back, 300, and then 30
// on from the first point, so it turns at both ends.
TEST_F(PathTest, TheWalkGoesAlongThePointsAndTurnsAtTheLast) {
  SetPoints(path, {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  const struct {
    float step;
    Vec3 at;
  } cases[] = {
      {30, {30, 0, 0}},
      {130, {100, 30, 0}},
      {180, {100, 20, 0}},  // 30 back from the last point
      {300, {0, 0, 0}},     // there and back
      {330, {30, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Steps of at most 0.2 s: a longer one is split over two updates.
    object = RenderObjectOf(path);
    object->Update(0.0);
    // 180 pixels are 0.2 s at this speed. For a step of 300 the first update walks 180 and the
    // second the other 120, at a time 120 / 900 s later.
    const double first = std::min(double(c.step), 180.0) / 900.0;
    object->Update(first);
    if (c.step > 180) object->Update(first + (c.step - 180.0) / 900.0);
    const ZQ_PathAnimtion& run = RunningCopy<ZQ_PathAnimtion>(*object);
    EXPECT_NEAR(run.CurrentPosition().x, c.at.x, 1e-3f);
    EXPECT_NEAR(run.CurrentPosition().y, c.at.y, 1e-3f);
    EXPECT_NEAR(QuadCentre().x, c.at.x, 1e-3f);
    EXPECT_NEAR(QuadCentre().y, c.at.y, 1e-3f);
    EXPECT_EQ(object->Count(0), 1);
  }
}

// There and back is 300 pixels, so 1.2e9 pixels are four million round trips, too many to walk
// segment by segment in a frame. Floats of that size lie 128 apart, so the exact place means
// nothing, and the test asks only that the position is finite and on one of the two segments.
TEST_F(PathTest, AHugeStepEndsOnThePathInOneUpdate) {
  SetPoints(path, {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}});
  path.MotionSpeed().SetValue(2000000000u);  // 1.2e9 pixels in 0.2 s
  for (int i = 1; i <= 3; ++i) {
    const ZQ_PathAnimtion& run = i == 1 ? Run(0.2) : RunningCopy<ZQ_PathAnimtion>(*object);
    // The reference was taken before this update but belongs to the same running copy, so the
    // position read below is the new one.
    if (i > 1) object->Update(0.2 * i);
    const Vec3 p = run.CurrentPosition();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    const bool onFirst = p.y == 0.0f && p.x >= 0.0f && p.x <= 100.0f;
    const bool onSecond = p.x == 100.0f && p.y >= 0.0f && p.y <= 50.0f;
    EXPECT_TRUE(onFirst || onSecond) << p.x << ", " << p.y;
  }
}

TEST_F(PathTest, PathsOfNoPointOnePointOrNoLength) {
  const struct {
    const char* what;
    std::vector<Vec3> points;
    int32_t quads;
    Vec3 at;
  } cases[] = {
      {"no point", {}, 0, {}},
      {"one point", {{40, 60, 0}}, 1, {40, 60, 0}},
      {"all points equal", {{50, 50, 0}, {50, 50, 0}, {50, 50, 0}}, 1, {50, 50, 0}},
      {"a segment of no length inside", {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {100, 0, 0}}, 1, {75, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetPoints(path, c.points);
    // 75 / 900 s walks 75 pixels. On the four points that is 50 along the first segment, nothing
    // on the one of no length and 25 along the last, so x = 75.
    for (double t : {75.0 / 900.0, 0.2}) {
      ZQ_PathAnimtion& run = Run(t);
      EXPECT_EQ(object->Count(0), c.quads);
      if (c.quads == 0) continue;
      // At 0.2 s this path has been walked to its end at 100 and 80 pixels back, so the expected
      // 75 holds for the shorter time only.
      if (c.points.size() == 4 && t == 0.2) continue;  // has walked on
      EXPECT_NEAR(run.CurrentPosition().x, c.at.x, 1e-3f);
      EXPECT_NEAR(run.CurrentPosition().y, c.at.y, 1e-3f);
      // Dividing by the length of a segment whose ends are equal would give NaN here, which the
      // vertices must not carry.
      for (const DX_V::PCT& v : LayerQuad(*object)) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_EQ(device.Draws().size(), c.quads == 0 ? 0u : 1u);
  }
}

// After 0.05 s the walk is at 45. Going back to 0.01 moves nothing but becomes the new reference
// time, so 0.02 is a step of 0.01 s, or 9 pixels, and leads to 54. Measured from the old 0.05 it
// would still stand at 45.
TEST_F(PathTest, ABackwardTimeStepsBothClocksByZero) {
  SetPoints(path, {{0, 0, 0}, {100, 0, 0}});
  ZQ_PathAnimtion& run = Run(0.05);
  object->Update(0.01);
  EXPECT_EQ(run.MotionSpeed().Step(), 0.0f);
  EXPECT_EQ(run.FrameSpeed().Step(), 0.0f);
  EXPECT_NEAR(run.CurrentPosition().x, 45.0f, 1e-3f) << "where it was";
  object->Update(0.02);
  EXPECT_NEAR(run.CurrentPosition().x, 54.0f, 1e-3f) << "on from the earlier time";
}

// Vertex 0 has the texture coordinates (0, 1) when nothing is mirrored. Orientation 2 adds a
// mirroring across when the quad moves left, and orientation 3 one downwards when it moves down. A
// flip of the same axis cancels it: flipped and moving left gives u = 0 again.
TEST_F(PathTest, TurnedAlongTheWayOrMirroredByIt) {
  const Vec3 right[] = {{100, 100, 0}, {200, 100, 0}};
  const Vec3 left[] = {{200, 100, 0}, {100, 100, 0}};
  const Vec3 down[] = {{100, 100, 0}, {100, 200, 0}};
  const Vec3 up[] = {{100, 200, 0}, {100, 100, 0}};
  const struct {
    const char* what;
    const Vec3* way;
    int32_t orientation, flipHorizontal, flipVertical;
    float u0, v0;
  } cases[] = {
      {"upright", right, 0, 0, 0, 0, 1},
      {"both flips", right, 0, 1, 1, 1, 0},
      {"mirrored left, moving right", right, 2, 1, 0, 1, 1},
      {"mirrored left, moving left", left, 2, 1, 0, 0, 1},
      {"mirrored left, unflipped, moving left", left, 2, 0, 0, 1, 1},
      {"mirrored down, moving down", down, 3, 0, 0, 0, 0},
      {"mirrored down, moving up", up, 3, 0, 0, 0, 1},
      {"an orientation outside the range is upright", left, 7, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetPoints(path, {c.way[0], c.way[1]});
    path.Orientation().Store(c.orientation);
    path.FlipHorizontal().Store(c.flipHorizontal);
    path.FlipVertical().Store(c.flipVertical);
    // A step of 9 pixels on a way of 100 sets the direction without reaching the turn at the end,
    // which would reverse it.
    Run(0.01);
    const QuadVertices q = LayerQuad(*object);
    EXPECT_EQ(q[0].u, c.u0);
    EXPECT_EQ(q[0].v, c.v0);
    // The modes 2 and 3 change only the texture coordinates; the corners stay those of an upright
    // quad, whichever way it moves.
    EXPECT_NEAR(q[2].x - q[0].x, float(animation_test::kPictureW), 1e-4f) << "axis-aligned";
    EXPECT_NEAR(q[0].y - q[1].y, float(animation_test::kPictureH), 1e-4f);
  }
}

// The two modes treat standing still on their axis differently. Orientation 2 leaves the picture
// alone only while it moves right, so no motion in x counts as moving left; orientation 3 mirrors
// only while it moves down, so no motion in y changes nothing.
TEST_F(PathTest, MirroringOnAVerticalWayAndStandingStillInXOrY) {
  // Texture coordinates of vertices 0 to 3, unmirrored (0, 1), (0, 0),
  // (1, 1), (1, 0); across swaps u of 0 and 2, 1 and 3; down swaps v of
  // 0 and 3, 1 and 2.
  const Vec3 right[] = {{100, 100, 0}, {200, 100, 0}};
  const Vec3 down[] = {{100, 100, 0}, {100, 200, 0}};
  const Vec3 up[] = {{100, 200, 0}, {100, 100, 0}};
  const struct {
    const char* what;
    const Vec3* way;
    int32_t orientation, flipHorizontal, flipVertical;
    float u[4], v[4];
  } cases[] = {
      {"2, still in x going down: mirrored across", down, 2, 0, 0, {1, 1, 0, 0}, {1, 0, 1, 0}},
      {"2, still in x going up, flipped across: not", up, 2, 1, 0, {0, 0, 1, 1}, {1, 0, 1, 0}},
      {"3 going down: mirrored down only", down, 3, 0, 0, {0, 0, 1, 1}, {0, 1, 0, 1}},
      {"3 going down, flipped down: not", down, 3, 0, 1, {0, 0, 1, 1}, {1, 0, 1, 0}},
      {"3 going down, flipped across: both", down, 3, 1, 0, {1, 1, 0, 0}, {0, 1, 0, 1}},
      {"3 going up: as it is", up, 3, 0, 0, {0, 0, 1, 1}, {1, 0, 1, 0}},
      {"3, still in y: as it is", right, 3, 0, 0, {0, 0, 1, 1}, {1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetPoints(path, {c.way[0], c.way[1]});
    path.Orientation().Store(c.orientation);
    path.FlipHorizontal().Store(c.flipHorizontal);
    path.FlipVertical().Store(c.flipVertical);
    Run(0.01);
    const QuadVertices q = LayerQuad(*object);
    // All four vertices are compared, because a mirroring must swap whole pairs; a swap of only
    // some would twist the picture.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(q[i].u, c.u[i]) << "vertex " << i;
      EXPECT_EQ(q[i].v, c.v[i]) << "vertex " << i;
    }
  }
}

TEST_F(PathTest, AlongThePathTheAxesFollowTheWayAndKeepItStandingStill) {
  // Measures the quad's own axes from its corners: a runs along the picture's width, from vertex 0
  // to 2, and b along its height, from vertex 1 to 0.
  auto axes = [&](Vec3& a, Vec3& b) {
    const QuadVertices q = LayerQuad(*object);
    a = Vec3(q[2].x - q[0].x, q[2].y - q[0].y, 0);
    b = Vec3(q[0].x - q[1].x, q[0].y - q[1].y, 0);
  };
  constexpr float kW = float(animation_test::kPictureW), kH = float(animation_test::kPictureH);
  path.Orientation().Store(1);
  Vec3 a, b;
  // Before any motion: along x.
  SetPoints(path, {{100, 100, 0}});
  Run(0.1);
  axes(a, b);
  EXPECT_NEAR(a.x, kW, 1e-4f);
  EXPECT_NEAR(a.y, 0.0f, 1e-4f);
  EXPECT_NEAR(b.x, 0.0f, 1e-4f);
  // In this mode b points up the screen even before any motion, the opposite of the upright quad,
  // where vertex 0 lies below vertex 1.
  EXPECT_NEAR(b.y, -kH, 1e-4f);
  // Moving +y, then standing still.
  SetPoints(path, {{100, 100, 0}, {100, 300, 0}});
  ZQ_PathAnimtion& run = Run(0.1);
  for (int still = 0; still < 2; ++still) {
    SCOPED_TRACE(still ? "standing still" : "moving");
    axes(a, b);
    // Moving down turns both axes by a quarter: a goes from (32, 0) to (0, 32) and b from (0, -16)
    // to (16, 0).
    EXPECT_NEAR(a.x, 0.0f, 1e-4f);
    EXPECT_NEAR(a.y, kW, 1e-4f);
    EXPECT_NEAR(b.x, kH, 1e-4f);
    EXPECT_NEAR(b.y, 0.0f, 1e-4f);
    // Stops the running copy after the first check, so the second pass looks at a quad that has
    // not moved since the update before.
    run.MotionSpeed().SetValue(0u);
    object->Update(0.2);
  }
  // With equal positions their difference gives no direction, so the axes checked above can only
  // have been kept from the last motion.
  EXPECT_EQ(run.PreviousPosition(), run.CurrentPosition());
}

TEST_F(PathTest, SizeAndColourOfTheQuad) {
  SetPoints(path, {{50, 60, 0}, {150, 60, 0}});
  path.QuadSize().SetValue(0u);
  path.Colour().Color().Store(0x000000FFu);
  // Both updates are at time 0, so nothing is walked and the quad sits on the first point.
  Run(0.0);
  for (const DX_V::PCT& v : LayerQuad(*object)) {
    EXPECT_EQ(Vec3(v.x, v.y, v.z), Vec3(50, 60, 0)) << "a quad of no size";
    // The stored colour has red in its lowest byte, while the vertex has it above green and blue,
    // so 0x0000FF becomes 0xFF0000 with full alpha on top.
    EXPECT_EQ(v.diffuse, 0xFFFF0000u);
  }
  path.QuadSize().SetValue(250u);
  path.Colour().Transparency().SetValue(50u);
  Run(0.0);
  const QuadVertices q = LayerQuad(*object);
  // 250 percent of the 32 x 16 picture is 80 x 40. Half transparency leaves an alpha of 127.5, cut
  // down to 0x7F.
  EXPECT_NEAR(q[2].x - q[0].x, 80.0f, 1e-4f);
  EXPECT_NEAR(q[0].y - q[1].y, 40.0f, 1e-4f);
  EXPECT_EQ(q[0].diffuse, 0x7FFF0000u);
}

// The single point given is replaced by two, at a third and two thirds of the 1200 pixel width and
// at half of the 600 pixel height. The walk must start from the new first point, not from the old
// (1, 1).
TEST_F(PathTest, AnObjectNotPlacedYetWalksAcrossTheMiddleOfTheScreen) {
  scope.context.SetupProjection(PictureRect{0, 0, 1200, 600}, 1200, 600, kPictureStretch);
  SetPoints(path, {{1, 1, 0}});
  path.SetKeepGuid(false);
  ZQ_PathAnimtion& run = Run(0.0);
  ASSERT_EQ(run.Path().GetPointCount(), 2);
  EXPECT_EQ(run.Path().GetPoint(0)->Value(), Vec3(400, 300, 0));
  EXPECT_EQ(run.Path().GetPoint(1)->Value(), Vec3(800, 300, 0));
  EXPECT_EQ(run.CurrentPosition(), Vec3(400, 300, 0));
}

TEST_F(PathTest, DrawsLayerZeroWithTheFrameAndNothingWithoutAPicture) {
  SetPoints(path, {{50, 60, 0}, {150, 60, 0}});
  Run(0.05);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_TRUE(d.effect.empty()) << "no effect of ours: fixed function";
  EXPECT_EQ(d.state.textures[0], frames[0]);
  EXPECT_EQ(d.state.stream, object->Layer(0).vertices.buffer);
  // One quad is two triangles.
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_EQ(d.state.Render(gfx::RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
  EXPECT_EQ(d.state.Render(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));

  const struct {
    const char* what;
    std::vector<ZQ_ImageFileLink> links;
  } cases[] = {
      {"no image link", {}},
      {"a missing picture", {ZQ_ImageFileLink(FileLinkKey{u"missing.png", 9})}},
      {"a picture of size 0", {SizedPicture(scope.manager, {u"empty.png", 2}, {frames[0]}, 0, 16, {0.1f})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    path.ImageLinks() = c.links;
    // Even with this blend mode set, an object that has no picture to draw must not ask for the
    // background.
    path.BlendMode().Store(1);
    Run(0.05);
    EXPECT_EQ(object->NeedsBackground(), 0);
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
  }
}

}  // namespace
