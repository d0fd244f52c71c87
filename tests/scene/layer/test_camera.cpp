// The camera: still, random targets, path travel, cosine ease, the view it
// applies, and its records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/zq_error.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/layer/camera.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/resource_cache.h"
#include "tests/scene/test_util.h"

namespace {

// Drives ZQM_Camera frame by frame with chosen times and checks where it looks, when it picks the
// next target, what it hands to the render context, and how its records load and copy. Motion
// tests go through Start, which applies a picture and then resets, and then through Update with
// growing times; path tests add their points after Start and so reset a second time. Update moves
// the speed clock, and the switch times, centre and scale are read back from the camera. The
// device and the context are declared before their guards and the camera, so they are destroyed
// after them.
struct CameraFixture : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  ScopedCurrentDevice scoped{&device};
  RenderContext context;
  ScopedRenderContext slot{&context};
  ZQM_Camera camera;

  // ApplyView has to come before Reset: it gives the camera the picture size, and Reset takes the
  // start point from it, (500, 400) for a 1000 x 800 picture. The camera is left running.
  void Start(int32_t mode, uint32_t width, uint32_t height) {
    camera.GetMode().SetValue(mode);
    camera.Running().SetValue(1);
    TextureInfo image;
    image.width = width;
    image.height = height;
    camera.ApplyView(0, 0, 1920, 1080, image, kPictureFit, false);
    camera.Reset();
  }
  // Zoom is in percent, so 150 means a scale of 1.5. A point added after Start takes effect as the
  // starting point only once Reset is called again.
  void AddPoint(float x, float y, float travel, unsigned zoom) {
    DX_CamPathPnt* p = camera.Path().AppendPoint(DX_SmartPnt({x, y, 0}), nullptr);
    p->TravelTime().Assign(travel);
    p->Zoom().Assign(zoom);
  }
  // Advances in frames of 0.1 s until the target changes; returns it.
  math::Vec3 NextTarget(float& t) {
    // The switch time is watched, not the target, because two targets in a row may be the same
    // point, as at zoom 1. Frames of 0.1 s stay under the clock's limit of 0.2 s per frame, and
    // the cap of 1000 frames ends the loop if no switch comes.
    const double before = camera.NextSwitchTime();
    for (int i = 0; i < 1000 && camera.NextSwitchTime() == before; ++i) {
      t += 0.1f;
      camera.Update(t);
    }
    return camera.TargetPoint();
  }
};

TEST_F(CameraFixture, Defaults) {
  EXPECT_EQ(camera.GetMode().Value(), 0);
  EXPECT_FLOAT_EQ(camera.Zoom().Result(), 1.2f);
  EXPECT_FLOAT_EQ(camera.Speed().Result(), 1.0f);
  EXPECT_EQ(camera.Running().Value(), 0);
  EXPECT_EQ(camera.ImageLink().Id(), 6);
  EXPECT_EQ(camera.ImageLink().Name(), u"common_res.dll");
}

TEST_F(CameraFixture, StillOrStoppedCameraDoesNotMoveTheView) {
  for (int32_t mode : {0, 1}) {
    Start(mode, 1000, 800);
    // Mode 0 stays running, so the mode alone must keep the view still; mode 1 is stopped instead.
    if (mode == 1) camera.Running().SetValue(0);
    camera.Update(0.1f);
    camera.Update(0.3f);
    EXPECT_FALSE(context.CameraRunning()) << mode;
  }
}

TEST_F(CameraFixture, RandomTargetsStayInsideThePicture) {
  // The window covers 1 / zoom of the picture, so its centre keeps half of that away from each
  // edge: at 120 percent 1 / 2.4 = 5/12, or x from 416.7 to 583.3 on a width of 1000.
  const struct {
    unsigned zoomValue;
    float lo, hi;  // fraction of the picture the target centre stays in
  } cases[] = {
      {120, 5.0f / 12, 7.0f / 12},  // the visible window never leaves the picture
      {200, 0.25f, 0.75f},
      {100, 0.5f, 0.5f},  // zoom 1: always the centre
      {30, 0.0f, 1.0f},   // wider than the picture: still on it
      {0, 0.0f, 1.0f},    // a zero zoom from a document
  };
  for (const auto& c : cases) {
    // A fixed seed makes each case draw the same random sequence on every run.
    plat::SRand(7);
    camera.Zoom().SetValue(c.zoomValue);
    Start(ZQM_Camera::kRandom, 1000, 800);
    float t = 0;
    int moves = 0;
    for (int i = 0; i < 60; ++i) {
      math::Vec3 q = NextTarget(t);
      EXPECT_GE(q.x, c.lo * 1000 - 1e-2) << c.zoomValue;
      EXPECT_LE(q.x, c.hi * 1000 + 1e-2) << c.zoomValue;
      EXPECT_GE(q.y, c.lo * 800 - 1e-2) << c.zoomValue;
      EXPECT_LE(q.y, c.hi * 800 + 1e-2) << c.zoomValue;
      // A wait is either 0.5 s or between 5 and 7 s; the count below takes the long ones, and more
      // than five must turn up among 60 targets.
      const float wait = camera.NextSwitchTime() - camera.PreviousSwitchTime();
      EXPECT_TRUE(std::fabs(wait - 0.5f) < 1e-4 || (wait >= 5.0f - 1e-4 && wait <= 7.0f + 1e-4)) << wait;
      if (wait > 1) ++moves;
      EXPECT_TRUE(std::isfinite(camera.Centre().x) && std::isfinite(camera.Centre().y));
    }
    EXPECT_GT(moves, 5);
    EXPECT_TRUE(context.CameraRunning());
  }
}

TEST_F(CameraFixture, CosineEaseBetweenTargets) {
  Start(ZQM_Camera::kPath, 1000, 800);
  AddPoint(100, 100, 4.0f, 100);
  AddPoint(500, 300, 4.0f, 200);
  // Start reset the camera while the path was empty; this second reset makes the first point the
  // start.
  camera.Reset();
  // The speed clock advances 0.2 s at most per frame; 10 frames reach 2 s,
  // half of the first point's travel time.
  for (int i = 0; i <= 10; ++i) camera.Update(0.2f * float(i));
  // At half the travel time the ease is (1 - cos(pi / 2)) / 2 = 0.5, so each value is the mean of
  // both points: (100 + 500) / 2 = 300, (100 + 300) / 2 = 200 and (1.0 + 2.0) / 2 = 1.5.
  EXPECT_NEAR(camera.Centre().x, 300, 1e-2);
  EXPECT_NEAR(camera.Centre().y, 200, 1e-2);
  EXPECT_NEAR(camera.Scale(), 1.5f, 1e-4);
}

TEST_F(CameraFixture, PathRunsBackAndForth) {
  Start(ZQM_Camera::kPath, 1000, 800);
  AddPoint(0, 0, 1.0f, 100);    // A
  AddPoint(10, 0, 2.0f, 110);   // B
  AddPoint(20, 0, 3.0f, 120);   // C
  camera.Reset();
  EXPECT_EQ(camera.TargetPoint().x, 0);
  // Each stretch takes the same time in both directions: 1 s between A and B, 2 s between B and C.
  // The 3 s of C, the turning point, are not used.
  const struct {
    float target, travel, scale;
  } expected[] = {
      {10, 1, 1.1f},  // A to B: A's time (the point being left)
      {20, 2, 1.2f},  // B to C
      {10, 2, 1.1f},  // C to B: B's time (the point approached)
      {0, 1, 1.0f},   // B to A
      {10, 1, 1.1f},  // A to B again
      {20, 2, 1.2f},
  };
  float t = 0;
  for (const auto& e : expected) {
    math::Vec3 q = NextTarget(t);
    EXPECT_EQ(q.x, e.target);
    EXPECT_NEAR(camera.NextSwitchTime() - camera.PreviousSwitchTime(), e.travel, 1e-4);
    EXPECT_NEAR(camera.TargetScale(), e.scale, 1e-5);
  }
}

// An ease that divides by the travel time would compute 0 / 0 here. The points also cover a
// negative time and a zero zoom.
TEST_F(CameraFixture, ZeroTravelTimeGivesNoNaN) {
  Start(ZQM_Camera::kPath, 1000, 800);
  AddPoint(0, 0, 0.0f, 100);
  AddPoint(100, 50, 0.0f, 0);
  AddPoint(200, 50, -3.0f, 150);
  camera.Reset();
  for (int i = 1; i < 50; ++i) {
    camera.Update(0.05f * float(i));
    ASSERT_TRUE(std::isfinite(camera.Centre().x) && std::isfinite(camera.Centre().y)) << i;
    ASSERT_TRUE(std::isfinite(camera.Scale()));
    // The context's camera matrix goes into the world transforms of what is drawn, so one bad
    // element would spread to the meshes.
    for (auto& row : context.CameraMatrix().m)
      for (float v : row) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST_F(CameraFixture, PathWithFewerThanTwoPointsStaysAtTheStart) {
  Start(ZQM_Camera::kPath, 1000, 800);
  AddPoint(300, 200, 1.0f, 150);
  camera.Reset();
  // The 29 frames pass 5.8 s, well beyond the point's travel time of 1 s, so a move would have
  // shown.
  for (int i = 1; i < 30; ++i) camera.Update(0.2f * float(i));
  EXPECT_EQ(camera.Centre().x, 300);
  EXPECT_EQ(camera.Centre().y, 200);
  // The lone point gives the position but not the scale: its 150 percent would be 1.5.
  EXPECT_EQ(camera.Scale(), 1.0f);
}

TEST_F(CameraFixture, ResetStartsAtThePictureCentre) {
  Start(ZQM_Camera::kRandom, 1000, 800);
  EXPECT_EQ(camera.PreviousPoint().x, 500);
  EXPECT_EQ(camera.TargetPoint().y, 400);
  // With the switch time at 0 the first Update after a reset picks a new target at once.
  EXPECT_EQ(camera.NextSwitchTime(), 0);
  EXPECT_EQ(camera.Cursor(), 0);
  EXPECT_TRUE(camera.Forward());
}

TEST_F(CameraFixture, AFrameGapAdvancesTheClockByAtMostAFifthOfASecond) {
  Start(ZQM_Camera::kRandom, 1000, 800);
  camera.Update(1.0f);
  // The value is read after a first frame, so that only the gap from 1 s to 11 s is measured: 10 s
  // pass, the clock moves 0.2 s.
  const double before = camera.Speed().Elapsed();
  camera.Update(11.0f);
  EXPECT_NEAR(camera.Speed().Elapsed() - before, 0.2f, 1e-5);
}

TEST_F(CameraFixture, TheClockStillMovesEveryFrameAfterTenDays) {
  Start(ZQM_Camera::kRandom, 1000, 800);
  // Near 864000 neighbouring floats lie 0.0625 apart, so a frame of 0.03 s would be lost in a
  // float clock. Elapsed and the switch times must therefore stay double.
  camera.Speed().SetClock(0.0f, 864000.0, 864000.0);
  camera.Update(864000.03);
  EXPECT_NEAR(camera.PreviousSwitchTime() - 864000.0, 0.03, 1e-6) << "a new target at once";
  camera.Update(864000.06);
  EXPECT_NEAR(camera.Speed().Elapsed() - camera.PreviousSwitchTime(), 0.03, 1e-6);
}

TEST_F(CameraFixture, ApplyViewShowsThePartTheCameraSees) {
  TextureInfo image;
  image.width = 1200;
  image.height = 600;
  // Only a running camera in random or path mode narrows the view, and not for kPictureCapture.
  // Random divides the image by the zoom, 1200 / 1.2 = 1000; path uses the view size, 0.8 of the
  // default size, 1200 * 0.8 = 960.
  const struct {
    int32_t mode;
    int32_t running;
    int32_t position;
    float visibleWidth, visibleHeight;
  } cases[] = {
      {ZQM_Camera::kRandom, 1, kPictureFit, 1000, 500},  // the image over the zoom 1.2
      {ZQM_Camera::kPath, 1, kPictureFit, 960, 480},     // the view size
      {ZQM_Camera::kRandom, 1, kPictureCapture, 1200, 600},
      {ZQM_Camera::kRandom, 0, kPictureFit, 1200, 600},
      {ZQM_Camera::kStill, 1, kPictureFit, 1200, 600},
  };
  camera.SetDefaultViewSize(1200, 600);
  for (const auto& c : cases) {
    camera.GetMode().SetValue(c.mode);
    camera.Running().SetValue(c.running);
    camera.ApplyView(0, 0, 1920, 1080, image, c.position, false);
    EXPECT_EQ(context.VisibleWidth(), c.visibleWidth) << c.mode << " " << c.position;
    EXPECT_EQ(context.VisibleHeight(), c.visibleHeight) << c.mode << " " << c.position;
    // The image size stays whole in each case; the camera changes only the visible part.
    EXPECT_EQ(context.ImageWidth(), 1200);
    EXPECT_EQ(camera.ImageWidth(), 1200u);
  }
}

TEST_F(CameraFixture, DefaultViewSizeNotifiesOnlyOnChange) {
  std::vector<std::string> log;
  LogCtrl ctrl("w", &log);
  camera.ViewWidth().AddControl(&ctrl);
  // The view becomes 0.8 of the given size, cut to a whole number: 1001 * 0.8 = 800.8 gives 800.
  // The second call brings the same values and must not add to the log.
  camera.SetDefaultViewSize(1001, 500);
  camera.SetDefaultViewSize(1001, 500);
  EXPECT_EQ(camera.ViewWidth().Value(), 800u);
  EXPECT_EQ(camera.ViewHeight().Value(), 400u);
  EXPECT_EQ(log.size(), 1u);
  // The control is local to the test while the camera belongs to the fixture, so it has to be
  // detached before it goes out of scope.
  camera.ViewWidth().RemoveControl(&ctrl);
}

// --- records -------------------------------------------------------------------

void ExpectSameValues(const ZQM_Camera& a, const ZQM_Camera& b) {
  EXPECT_EQ(a.GetMode().Value(), b.GetMode().Value());
  EXPECT_EQ(a.ViewWidth().Value(), b.ViewWidth().Value());
  EXPECT_EQ(a.ViewHeight().Value(), b.ViewHeight().Value());
  EXPECT_EQ(a.Zoom().Value(), b.Zoom().Value());
  // Value is the stored number and Result what is derived from it, so a copy that misses the
  // recalculation shows up here.
  EXPECT_FLOAT_EQ(a.Zoom().Result(), b.Zoom().Result());
  EXPECT_EQ(a.Speed().Value(), b.Speed().Value());
  EXPECT_FLOAT_EQ(a.Speed().Result(), b.Speed().Result());
  EXPECT_EQ(a.ImageLink().Key(), b.ImageLink().Key());
  // A differing count leaves this helper at once, before the loop asks one path for a point it
  // does not hold.
  ASSERT_EQ(a.Path().GetPointCount(), b.Path().GetPointCount());
  for (int32_t i = 0; i < a.Path().GetPointCount(); ++i) {
    EXPECT_EQ(a.Path().GetPoint(i)->Position(), b.Path().GetPoint(i)->Position());
    EXPECT_EQ(a.Path().GetPoint(i)->TravelTime().Value(), b.Path().GetPoint(i)->TravelTime().Value());
    EXPECT_EQ(a.Path().GetPoint(i)->Zoom().Value(), b.Path().GetPoint(i)->Zoom().Value());
  }
}

TEST_F(CameraFixture, RecordRoundTrip) {
  camera.GetMode().SetValue(2);
  camera.ViewWidth().SetValue(640);
  camera.ViewHeight().SetValue(480);
  camera.Zoom().SetValue(150);
  camera.Speed().SetValue(75);
  camera.ImageLink().SetKey({u"pictures.dll", 42});
  AddPoint(1, 2, 3.5f, 130);
  AddPoint(4, 5, 0.25f, 90);

  RoundTrip rt;
  ASSERT_TRUE(camera.Save(rt.writer));
  ZQM_Camera read;
  read.LoadRecord(rt.Reader());
  // Nothing may be left over: the reader has to take exactly the bytes the writer wrote.
  EXPECT_EQ(rt.Left(), 0u);
  ZQM_Camera copy;
  copy.CopyValuesFrom(read);
  ExpectSameValues(camera, copy);
  EXPECT_FLOAT_EQ(copy.Zoom().Result(), 1.5f);
  EXPECT_FLOAT_EQ(copy.Speed().Result(), 1.5f);
  // The copy shares the points.
  EXPECT_EQ(copy.Path().GetPoint(0), read.Path().GetPoint(0));
}

// A link is its name followed by the 64-bit id as two halves, low half first: 9 becomes 9, 0. The
// id is made unsigned before the shift.
Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) {
  return b.Str(name).U32(uint32_t(uint64_t(id))).U32(uint32_t(uint64_t(id) >> 32));
}

TEST_F(CameraFixture, Version3Fixture) {
  Bytes b;
  b.Header(u"ZQM_Camera", 3).I32(2).U32(800).U32(600).U32(2);
  // The leading number of a point tells whether a zoom follows the travel time. The first point
  // has 1 and reads 140; the second has 0 and falls back to 100.
  b.I32(1).F32(10).F32(20).F32(0).F32(2.5f).U32(140);
  b.I32(0).F32(30).F32(40).F32(0).F32(1.0f);  // an old point without zoom
  b.U32(130).U32(100);
  Link(b, u"common_res.dll", 9);
  FixtureReader r(b);
  ZQM_Camera read;
  read.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  ZQM_Camera c;
  c.CopyValuesFrom(read);
  EXPECT_EQ(c.GetMode().Value(), 2);
  EXPECT_EQ(c.ViewWidth().Value(), 800u);
  EXPECT_EQ(c.ViewHeight().Value(), 600u);
  ASSERT_EQ(c.Path().GetPointCount(), 2);
  EXPECT_EQ(c.Path().GetPoint(0)->Position().y, 20);
  EXPECT_EQ(c.Path().GetPoint(0)->TravelTime().Value(), 2.5f);
  EXPECT_EQ(c.Path().GetPoint(0)->Zoom().Value(), 140u);
  EXPECT_EQ(c.Path().GetPoint(1)->Zoom().Value(), 100u);
  // The two numbers after the points are zoom and speed: 130 / 100 = 1.3 and 100 / 50 = 2.0.
  EXPECT_FLOAT_EQ(c.Zoom().Result(), 1.3f);
  EXPECT_FLOAT_EQ(c.Speed().Result(), 2.0f);
  EXPECT_EQ(c.ImageLink().Id(), 9);
}

TEST_F(CameraFixture, OldVersionsHaveAnOnOffSwitch) {
  const struct {
    uint32_t version;
    int32_t stored;
    int32_t mode;
  } cases[] = {{1, 0, 0}, {1, 5, 1}, {2, -1, 1}, {2, 0, 0}};
  // Versions 1 and 2 hold neither view size nor path, and a nonzero switch, 5 or -1, becomes mode
  // 1. Version 1 has no link either, so the default id 6 stays.
  for (const auto& c : cases) {
    Bytes b;
    b.Header(u"ZQM_Camera", c.version).I32(c.stored).U32(150).U32(25);
    if (c.version == 2) Link(b, u"x.dll", 3);
    FixtureReader r(b);
    ZQM_Camera read;
    read.LoadRecord(r.ar);
    EXPECT_EQ(r.in.BytesLeft(), 0u) << c.version;
    EXPECT_EQ(read.GetMode().Value(), c.mode);
    EXPECT_FLOAT_EQ(read.Zoom().Result(), 1.5f);  // notified
    EXPECT_EQ(read.Speed().Value(), 25u);
    EXPECT_EQ(read.ImageLink().Id(), c.version == 2 ? 3 : 6);
    ZQM_Camera copy;
    copy.CopyValuesFrom(read);
    EXPECT_FLOAT_EQ(copy.Speed().Result(), 0.5f);
  }
}

TEST_F(CameraFixture, HostilePointCountFails) {
  Bytes b;
  // The count promises 2147483647 points and the record ends right after it, so loading must end
  // in an error.
  b.Header(u"ZQM_Camera", 3).I32(2).U32(1).U32(1).U32(0x7FFFFFFF);
  FixtureReader r(b);
  ZQM_Camera read;
  EXPECT_THROW(read.LoadRecord(r.ar), ZQ_Error);
}

}  // namespace
