// The clock on the recording device: its record read by class name and
// written back (with a view record of either version), every cut failing;
// the face placed by the centre whatever edges were stored; the hands'
// angles and where the recorded worlds put the mesh; edges from the size in
// 64 bits; a failing time keeping the hands as they were; the stage state
// its meshes are drawn with after a sprite object; the hit test, the
// placement quad and a new face picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/sprites/flow_constructor.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using gfx::RenderState;
using gfx::TextureArg;
using gfx::TextureOp;
using gfx::TextureStageState;
using mesh3d_test::CarryClockMesh;
using mesh3d_test::FixedTime;
using mesh3d_test::MakeArray;
using mesh3d_test::SetClockPictures;
using mesh3d_test::SolidTexture;
using mesh3d_test::Scope;

// Plain copies of the four values, so one EXPECT_EQ checks a whole rectangle. The members stand in
// the order the record stores them: left, right, top, bottom.
struct Edges {
  int32_t left, right, top, bottom;
  bool operator==(const Edges&) const = default;
};

Edges EdgesOf(const ZQ_ClockConstructor& c) {
  const MediaRectangle& r = c.ClockRectangle();
  return {r.Left().Value(), r.Right().Value(), r.Top().Value(), r.Bottom().Value()};
}

// The cast is unchecked, so the array must have been made from a ZQ_ClockConstructor. What comes
// back is the object that plays, not the one handed to MakeArray.
ZQ_ClockConstructor& ClockOf(const ZQ_3DObjArray& a) { return static_cast<ZQ_ClockConstructor&>(a.Control()); }

// --- the record ------------------------------------------------------------------

struct ClockFields {
  // Zero edges do not fit a centre of 500, 300, so any test that finds sensible edges knows they
  // were computed rather than read.
  Edges edges{0, 0, 0, 0};
  int32_t centreX = 500, centreY = 300;
  mesh3d_test::Object3DFields base;
};

// The order of the writes is the file format: edges, centre, the link of the hand picture, then
// the part shared by 3D objects. The round trip compares bytes, so a field moved here fails it.
Bytes ClockRecord(const ClockFields& f) {
  Bytes b;
  b.Header(u"ZQ_ClockConstructor", 1);
  b.I32(f.edges.left).I32(f.edges.right).I32(f.edges.top).I32(f.edges.bottom).I32(f.centreX).I32(f.centreY);
  b.Str(u"common_res.dll").U64(72);
  mesh3d_test::Object3DRecord(b, f.base);
  return b;
}

struct ClockRecordTest : ::testing::Test {
  // Declared before scope, which keeps its address; members are destroyed in reverse, so the
  // device outlives the scope.
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};

  // Reading by class name needs the classes registered first. This runs again for each test of the
  // fixture, so registering twice has to be harmless.
  ClockRecordTest() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
  }

  std::unique_ptr<ZQ_ClockConstructor> Read(const Bytes& b) { return mesh3d_test::ReadAs<ZQ_ClockConstructor>(b); }
};

TEST_F(ClockRecordTest, ReadByNameAndWrittenBackByteForByte) {
  ClockFields fields;
  // Four different numbers, so two swapped edges would show. They also fit neither the centre nor
  // the size, which proves that reading alone leaves the edges untouched.
  fields.edges = {1, 2, 3, 4};
  const Bytes b = ClockRecord(fields);
  std::unique_ptr<ZQ_ClockConstructor> clock = Read(b);
  ASSERT_TRUE(clock);
  EXPECT_EQ(EdgesOf(*clock), (Edges{1, 2, 3, 4})) << "stored as read";
  EXPECT_EQ(clock->ClockRectangle().First().Value(), 500);
  EXPECT_EQ(clock->ClockRectangle().Second().Value(), 300);
  EXPECT_EQ(clock->HandImage().Key(), (FileLinkKey{u"common_res.dll", 72}));
  EXPECT_EQ(clock->Count().Value(), 2u);
  EXPECT_EQ(clock->Size().Value(), 400u);
  EXPECT_EQ(clock->Image().Key(), (FileLinkKey{u"dial.png", 1234}));
  EXPECT_EQ(clock->Mesh().Key(), (FileLinkKey{u"common_res.dll", 70}));
  EXPECT_EQ(clock->Speed().Value(), 75u);
  EXPECT_EQ(clock->Name(), u"clock");

  RoundTrip rt;
  ASSERT_TRUE(clock->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
  ExpectEveryTruncationFails(b);
}

TEST_F(ClockRecordTest, AnOldViewRecordKeepsSpeed50) {
  ClockFields fields;
  // A view record of version 1 brings no speed, so the clock keeps the 50 it was constructed with;
  // the record of the test above gives 75.
  fields.base.viewVersion = 1;
  const Bytes b = ClockRecord(fields);
  std::unique_ptr<ZQ_ClockConstructor> clock = Read(b);
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->Speed().Value(), 50u);
  EXPECT_EQ(clock->Count().Value(), 2u);
  ExpectEveryTruncationFails(b);
}

TEST_F(ClockRecordTest, AClockReadPlacesItselfByItsCentre) {
  std::unique_ptr<ZQ_ClockConstructor> clock = Read(ClockRecord({}));
  ASSERT_TRUE(clock);
  CarryClockMesh(scope.manager);
  auto a = MakeArray(*clock);
  // Half of the size 400 on each side of the centre 500, 300: 500 - 200 = 300, 500 + 200 = 700,
  // 300 - 200 = 100, 300 + 200 = 500. The stored zeros play no part.
  EXPECT_EQ(EdgesOf(ClockOf(*a)), (Edges{300, 700, 100, 500}));
  EXPECT_EQ(EdgesOf(*clock), (Edges{0, 0, 0, 0})) << "the document's object is not the one that plays";
}

// --- playing -----------------------------------------------------------------------

struct ClockTest : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  Scope scope{&device};
  ZQ_2D_Light layer;
  FixedTime time;
  ZQ_ClockConstructor clock;
  // Face and hands get separate textures, so a recorded draw can be told apart by the texture
  // bound at stage 0.
  TextureRef face = SolidTexture(device, 0xFFFFFFFFu);
  TextureRef hand = SolidTexture(device, 0xFFFF0000u);

  ClockTest() {
    layer.OnResetDevice();
    CarryClockMesh(scope.manager);
    SetClockPictures(scope.manager, clock, face, hand);
  }

  // The draws of one frame: the face twice, then the hour and minute hands
  // in the first pass and again in the second.
  std::vector<gfx::RecordedDraw> Frame(ZQ_3DObjArray& a, double t = 0.0) {
    // The records are cleared between Update and Render, so the result holds the draws of this one
    // Render. It is returned by value and stays valid when a later frame clears the device's
    // records.
    a.Update(t);
    device.ClearRecords();
    a.Render(layer, nullptr);
    return device.Draws();
  }
  // Child 0 of the root is the hour hand and child 1 the minute hand. A missing child or an
  // animator of another type throws, which fails the test instead of reading a wrong object.
  static const AC_ClockArrow& Hand(const ZQ_3DObjArray& a, size_t i) {
    return dynamic_cast<const AC_ClockArrow&>(*a.Trees().front().Root().Children().at(i)->Animator());
  }
};

TEST_F(ClockTest, DefaultsCentreTheClockOnTheScene) {
  // The middle of a 1920 x 1080 scene. The edges are still zero below because a clock is only
  // placed once it is made into a playing object.
  EXPECT_EQ(clock.ClockRectangle().First().Value(), 960);
  EXPECT_EQ(clock.ClockRectangle().Second().Value(), 540);
  EXPECT_EQ(EdgesOf(clock), (Edges{0, 0, 0, 0}));
  EXPECT_EQ(clock.Size().Value(), 400u);
  EXPECT_EQ(clock.Count().Value(), 1u);
  EXPECT_EQ(clock.Speed().Value(), 50u);
  EXPECT_EQ(clock.Mesh().Key(), (FileLinkKey{u"common_res.dll", 70}));
  EXPECT_EQ(clock.Image().Key(), (FileLinkKey{u"common_res.dll", 71}));
  EXPECT_EQ(clock.HandImage().Key(), (FileLinkKey{u"common_res.dll", 72}));
}

TEST_F(ClockTest, HandsTurnToTheLocalTime) {
  const struct {
    int h, m, s;
    // Degrees clockwise from 12. The minute hand counts seconds: 10 * 6 + 30 * 0.1 = 63. The hour
    // hand counts minutes but no seconds: 10 * 30 + 10 * 0.5 = 305, and 23:59:59 gives 330 + 29.5
    // = 359.5. Hours wrap at 12, so 0:00 and 12:00 both give 0.
    float minute, hour;
  } cases[] = {
      {10, 10, 30, 63.0f, 305.0f}, {3, 30, 0, 180.0f, 105.0f}, {12, 0, 0, 0.0f, 0.0f},
      {0, 0, 0, 0.0f, 0.0f},       {23, 59, 59, 359.9f, 359.5f},
  };
  auto a = MakeArray(clock);
  for (const auto& c : cases) {
    FixedTime::Set(c.h, c.m, c.s);
    // The scene time stays 0 throughout, so the angles can only come from the clock time just set.
    a->Update(0.0);
    EXPECT_TRUE(Hand(*a, 0).IsHourHand());
    EXPECT_NEAR(Hand(*a, 0).Angle(), c.hour, 1e-3f) << c.h << ":" << c.m << ":" << c.s;
    EXPECT_NEAR(Hand(*a, 1).Angle(), c.minute, 1e-3f) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(ClockTest, TheRecordedWorldsPlaceTheFaceAndTheHands) {
  auto a = MakeArray(clock);
  const std::vector<gfx::RecordedDraw> d = Frame(*a);
  ASSERT_EQ(d.size(), 6u);
  auto at = [&](size_t i, math::Vec3 p) {
    return math::TransformCoord(p, d[i].state.Transform(gfx::TransformState::World));
  };
  const struct {
    size_t draw;
    // The mesh reaches 50 from its centre and the face is scaled by 400 / 100 = 4, so x = 50 lands
    // at 960 + 200 and z = 50, which points up the screen, at 540 - 200. The tip of the hour hand
    // lies 100 from the centre: 960 + 100 * sin 305 = 878.085. The minute hand's lies 128 away:
    // 960 + 128 * sin 63 = 1074.049.
    math::Vec3 point, want;
  } cases[] = {
      {0, {50, 0, 0}, {1160, 540, 0}},           {0, {0, 0, 50}, {960, 340, 0}},
      {1, {0, 0, 50}, {960, 340, 0}},            {2, {0, 0, 50}, {878.085f, 482.642f, 0}},
      {3, {0, 0, 50}, {1074.049f, 481.889f, 0}}, {5, {0, 0, 50}, {1074.049f, 481.889f, 0}},
  };
  for (const auto& c : cases) {
    const math::Vec3 p = at(c.draw, c.point);
    EXPECT_NEAR(p.x, c.want.x, 2e-3f) << c.draw;
    EXPECT_NEAR(p.y, c.want.y, 2e-3f) << c.draw;
    EXPECT_NEAR(p.z, 0.0f, 1e-3f) << c.draw;
  }
  EXPECT_EQ(d[0].state.textures[0], face);
  EXPECT_EQ(d[2].state.textures[0], hand);
  // The two passes over the face cull opposite sides, so a triangle appears in one of them
  // whichever way it winds.
  EXPECT_NE(d[0].state.Render(RenderState::CullMode), d[1].state.Render(RenderState::CullMode));
}

TEST_F(ClockTest, TheEdgesFollowTheSizeAndTheCentre) {
  const struct {
    const char* what;
    int32_t cx, cy;
    unsigned size;
    // The half size is a whole number, so 401 gives the same edges as 400 while the mesh is scaled
    // by 4.01 and reaches 1160.5. Near the limit the sums are clamped: INT32_MAX - 10 + 200
    // becomes INT32_MAX, and INT32_MIN + 10 - 200 becomes INT32_MIN, where 32-bit arithmetic would
    // overflow.
    Edges edges;
    float faceRight;  // where the face's (50, 0, 0) lands
  } cases[] = {
      {"size 400", 960, 540, 400, {760, 1160, 340, 740}, 1160.0f},
      {"an odd size", 960, 540, 401, {760, 1160, 340, 740}, 1160.5f},
      {"a centre near the int32 limit", INT32_MAX - 10, INT32_MIN + 10, 400,
       {INT32_MAX - 210, INT32_MAX, INT32_MIN, INT32_MIN + 210}, float(INT32_MAX - 10) + 200.0f},
  };
  for (const auto& c : cases) {
    clock.ClockRectangle().First().Store(c.cx);
    clock.ClockRectangle().Second().Store(c.cy);
    clock.Size().SetValue(c.size);
    auto a = MakeArray(clock);
    EXPECT_EQ(EdgesOf(ClockOf(*a)), c.edges) << c.what;
    const std::vector<gfx::RecordedDraw> d = Frame(*a);
    ASSERT_FALSE(d.empty());
    const math::Vec3 p = math::TransformCoord({50, 0, 0}, d[0].state.Transform(gfx::TransformState::World));
    // Floats near 2^31 lie 128 or more apart, so the comparison has to be relative;
    // EXPECT_FLOAT_EQ allows four units in the last place.
    EXPECT_FLOAT_EQ(p.x, c.faceRight) << c.what;
  }

  // On the running clone: a new size moves the edges and the scaling at
  // once, a changed rectangle moves the face to its centre.
  clock.ClockRectangle().First().Store(960);
  clock.ClockRectangle().Second().Store(540);
  clock.Size().SetValue(400u);
  // The loop left the centre of its last case in the clock, so the centre and size are set back
  // before this array is built.
  auto a = MakeArray(clock);
  ZQ_ClockConstructor& running = ClockOf(*a);
  running.Size().SetValue(200u);
  // Half of 200 on each side of 960, 540, with no Update or notification in between.
  EXPECT_EQ(EdgesOf(running), (Edges{860, 1060, 440, 640}));
  running.ClockRectangle().First().Store(100);
  // The centre is stored first and the rectangle then notified, which recomputes the edges: 100 -
  // 100 = 0 and 100 + 100 = 200, with top and bottom unchanged. The face follows, its right side
  // at 100 + 50 * 2 = 200.
  running.ClockRectangle().NotifyChanged(nullptr);
  EXPECT_EQ(EdgesOf(running), (Edges{0, 200, 440, 640}));
  const std::vector<gfx::RecordedDraw> d = Frame(*a);
  const math::Vec3 p = math::TransformCoord({50, 0, 0}, d[0].state.Transform(gfx::TransformState::World));
  EXPECT_FLOAT_EQ(p.x, 200.0f);
  EXPECT_FLOAT_EQ(p.y, 540.0f);
}

TEST_F(ClockTest, AFailingTimeKeepsTheHandsAsTheyWere) {
  auto a = MakeArray(clock);
  // One frame with a working time gives the hands a position to keep, 63 degrees for the minute
  // hand.
  const std::vector<gfx::RecordedDraw> shown = Frame(*a);
  FixedTime::failing = true;
  for (int f = 1; f <= 100; ++f) {
    const std::vector<gfx::RecordedDraw> d = Frame(*a, f * 0.03);
    // An assertion rather than an expectation, since the loop below indexes both lists by the same
    // i.
    ASSERT_EQ(d.size(), shown.size());
    for (size_t i = 0; i < d.size(); ++i) {
      const math::Matrix& w = d[i].state.Transform(gfx::TransformState::World);
      ASSERT_EQ(w, shown[i].state.Transform(gfx::TransformState::World)) << "frame " << f << " draw " << i;
      for (const auto& row : w.m)
        for (float v : row) ASSERT_TRUE(std::isfinite(v));
    }
  }
  EXPECT_NEAR(Hand(*a, 1).Angle(), 63.0f, 1e-3f);

  // Before any reading a hand stands at 12.
  auto fresh = MakeArray(clock);
  // The time still fails here, so this array has had no successful reading and its hands keep
  // their starting angle of 0.
  fresh->Update(0.0);
  EXPECT_EQ(Hand(*fresh, 0).Angle(), 0.0f);
  EXPECT_EQ(Hand(*fresh, 1).Angle(), 0.0f);
}

TEST_F(ClockTest, AfterASpriteObjectTheMeshesShowTheirPictureAsItIs) {
  // An additive sprite with a second picture leaves modulation and its own
  // blending behind.
  ZQ_FlowConstructor sprites;
  sprites.SpriteCount().SetValue(3u);
  sprites.Image().SetKey({u"common_res.dll", 50});
  scope.Set(sprites.Image()).textures = {SolidTexture(device, 0x80FFFFFFu)};
  sprites.SecondImage().SetKey({u"common_res.dll", 51});
  scope.Set(sprites.SecondImage()).textures = {SolidTexture(device, 0x80FFFFFFu)};
  sprites.BlendMode().SetValue(1);
  auto spriteObject = sprites.CreateRenderObject();
  auto a = MakeArray(clock);
  spriteObject->Update(0.0);
  // Both objects are updated before the records are cleared, so the two renders follow each other
  // directly and the clock meets the state the sprites left.
  a->Update(0.0);
  device.ClearRecords();
  spriteObject->Render(layer, nullptr);
  const size_t spriteDraws = device.Draws().size();
  ASSERT_GT(spriteDraws, 0u);
  a->Render(layer, nullptr);
  // The number of sprite draws is measured, not assumed; the clock's six draws are those after it.
  ASSERT_EQ(device.Draws().size(), spriteDraws + 6);
  for (size_t i = spriteDraws; i < device.Draws().size(); ++i) {
    const gfx::DeviceState& s = device.Draws()[i].state;
    // Selecting the texture alone for colour and alpha drops any modulation. Stage 1, checked
    // below, must be off or the sprites' second picture would still be mixed in.
    EXPECT_EQ(s.Stage(0, TextureStageState::ColorOp), uint32_t(TextureOp::SelectArg1)) << i;
    EXPECT_EQ(s.Stage(0, TextureStageState::ColorArg1), uint32_t(TextureArg::Texture)) << i;
    EXPECT_EQ(s.Stage(0, TextureStageState::AlphaOp), uint32_t(TextureOp::SelectArg1)) << i;
    EXPECT_EQ(s.Stage(0, TextureStageState::AlphaArg1), uint32_t(TextureArg::Texture)) << i;
    EXPECT_EQ(s.Stage(1, TextureStageState::ColorOp), uint32_t(TextureOp::Disable)) << i;
    EXPECT_EQ(s.Render(RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha)) << i;
    EXPECT_EQ(s.Render(RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha)) << i;
    EXPECT_EQ(s.Render(RenderState::AlphaBlendEnable), 1u) << i;
    EXPECT_EQ(s.Render(RenderState::Lighting), 0u) << i;
    EXPECT_EQ(s.Render(RenderState::ZEnable), 0u) << i;
    EXPECT_EQ(s.fvf, DX_V::PNT::kFVF) << i;
    EXPECT_EQ(s.streamStride, 32u) << i;
  }
}

TEST_F(ClockTest, TheClockRectangleIsItsShapeAndPlace) {
  auto a = MakeArray(clock);
  const ZQ_ClockConstructor& running = ClockOf(*a);
  const QuadVertexSet q = running.GetPlacementQuad();
  // Left bottom, left top, right bottom, right top, with y growing down: the order of a triangle
  // strip.
  const float corners[4][2] = {{760, 740}, {760, 340}, {1160, 740}, {1160, 340}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(q[i].x, corners[i][0]) << i;
    EXPECT_EQ(q[i].y, corners[i][1]) << i;
  }
  EXPECT_TRUE(a->HitTest(960, 540));
  EXPECT_TRUE(a->HitTest(1160, 740)) << "bounds included";
  // One pixel beyond the right edge 1160; the next point is one pixel above the top edge 340.
  EXPECT_FALSE(a->HitTest(1161, 540));
  EXPECT_FALSE(a->HitTest(960, 339));
}

TEST_F(ClockTest, ANewFacePictureReloadsTheFaceOfThePlayingClockOnly) {
  auto a = MakeArray(clock);
  const TextureRef other = SolidTexture(device, 0xFF0000FFu);
  const ZQ_ImageFileLink next(73, u"common_res.dll");
  // The new picture has to be available under its key before the notification, because the reload
  // looks it up there.
  scope.Set(next).textures = {other};

  ZQ_ClockConstructor& running = ClockOf(*a);
  running.Image().SetKey(next.Key());
  // Setting the key and then notifying makes the playing clock load the picture into its face
  // mesh. The hand mesh keeps its own texture.
  running.Image().NotifyChanged(nullptr);
  EXPECT_EQ(a->Meshes()[0].texture, other);
  EXPECT_EQ(a->Meshes()[0].Nodes().size(), 1u) << "still drawn at the face";
  EXPECT_EQ(a->Meshes()[1].texture, hand);

  // A copy has no mesh list, nor has the document's object.
  std::unique_ptr<ZQ_3D_Obj_Ctrl> copy = running.Clone();
  // The copy gets the key of the first face picture, which the document's object still has. If
  // either notification reached the playing meshes, the old face would return in place of the new
  // one.
  copy->Image().SetKey(clock.Image().Key());
  copy->Image().NotifyChanged(nullptr);
  clock.Image().NotifyChanged(nullptr);
  EXPECT_EQ(a->Meshes()[0].texture, other);
}

}  // namespace
