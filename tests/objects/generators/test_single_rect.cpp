// The static generator and the single rectangle: their records (an old
// rectangle record with its two dropped values), the one quad with its
// flips and colour, corners that are not numbers, and the centring of an
// object not placed yet.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "scene/render/view_state.h"
#include "tex_generator_test_util.h"

namespace {

using math::Vec3;

// A 256 x 512 rectangle centred on (300, 824).
Bytes& PlantRectangle(Bytes& b) {
  // Written in the record's corner order: left-top, left-bottom, right-top, right-bottom.
  for (Vec3 c : {Vec3(172, 568, 0), Vec3(172, 1080, 0), Vec3(428, 568, 0), Vec3(428, 1080, 0)})
    b.F32(c.x).F32(c.y).F32(c.z);
  return b;
}

Bytes& TexturedRecord(Bytes& b) {
  // No image links and an empty effect key: the smallest textured section the reader takes.
  b.Header(u"ZQ_TexParticleGenerator", 3).U32(0).Str(u"").U64(0);
  b.U32(0x00FFFFFFu).U32(0).U32(0x00FFFFFFu).U32(0).I32(0).I32(0).I32(0).I32(0);
  return EmptyGeneratorRecord(b);
}

TEST(SingleRectRecord, OldRecordsDropTwoValuesAfterTheRectangle) {
  RegisterSceneClasses();
  for (uint32_t version : {0u, 1u, 2u}) {
    SCOPED_TRACE(version);
    Bytes b;
    PlantRectangle(b.Header(u"ZQ_SingleRectGN", version));
    // Only versions 0 and 1 hold these two floats. If the reader did not skip them, the next
    // section's header would be read from the wrong place and the position and the bytes left
    // would not match.
    if (version < 2) b.F32(7.5f).F32(-8.0f);
    b.Header(u"ZQ_StaticGenerator", 1).F32(300).F32(824).F32(0);
    TexturedRecord(b);
    FixtureReader f(b);
    TestSingleRect g;
    g.LoadRecord(f.ar);
    EXPECT_EQ(f.in.BytesLeft(), 0u);
    EXPECT_EQ(g.Rectangle().Corner(0).Value(), Vec3(172, 568, 0));
    EXPECT_EQ(g.Rectangle().Corner(3).Value(), Vec3(428, 1080, 0));
    EXPECT_EQ(g.Position().Value(), Vec3(300, 824, 0));
    EXPECT_EQ(g.Colour().Color().Value(), 0x00FFFFFFu);
    // Saving writes the current version, so only a record that already has it can come back byte
    // for byte.
    if (version == ZQ_SingleRectGN::kVersion) {
      RoundTrip rt;
      g.SaveRecord(rt.writer);
      EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
    }
  }
}

TEST(SingleRectRecord, APositionThatIsNotANumberIsZero) {
  RegisterSceneClasses();
  Bytes b;
  // Each component is judged by itself: NaN and infinity become 0, while the 5 between them is
  // kept.
  b.Header(u"ZQ_StaticGenerator", 1).F32(std::numeric_limits<float>::quiet_NaN()).F32(5).F32(INFINITY);
  TexturedRecord(b);
  FixtureReader f(b);
  TestSingleRect g;
  // The bytes start at the static generator's section, so its own loader is called by name; the
  // rectangle's would look for its header first.
  g.ZQ_StaticGenerator::LoadRecord(f.ar);
  EXPECT_EQ(g.Position().Value(), Vec3(0, 5, 0));
}

struct SingleRectTest : GeneratorDrawTest {
  SingleRectTest() {
    rect.Rectangle().SetCentered(256, 512, Vec3(300, 824, 0));
    rect.Position().Store(Vec3(300, 824, 0));
  }
  TestSingleRect rect;
};

TEST_F(SingleRectTest, OneQuadOfTheRectangleWithItsFlips) {
  struct UV {
    float u, v;
  };
  // A horizontal flip exchanges 0 and 1 in u, a vertical one in v. The corners stay where they
  // are, so only the picture is mirrored.
  const struct {
    int32_t horizontal, vertical;
    UV uv[4];
  } cases[] = {
      {0, 0, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
      {1, 0, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
      {0, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
      {1, 1, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},  // half a turn in texture space
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flips " << c.horizontal << c.vertical);
    rect.HorizontalFlip().Store(c.horizontal);
    rect.VerticalFlip().Store(c.vertical);
    auto object = RenderObjectOf(rect);
    ASSERT_EQ(object->LayerCount(), 1);
    EXPECT_EQ(object->Count(0), 1);
    const QuadVertices q = LayerQuad(*object);
    // Left-bottom, left-top, right-bottom, right-top.
    const Vec3 corners[4] = {{172, 1080, 0}, {172, 568, 0}, {428, 1080, 0}, {428, 568, 0}};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Vec3(q[i].x, q[i].y, q[i].z), corners[i]) << i;
      EXPECT_EQ(q[i].u, c.uv[i].u) << i;
      EXPECT_EQ(q[i].v, c.uv[i].v) << i;
    }
    EXPECT_EQ(object->QuadRects(0)[0], (BoundsRect{172, 568, 428, 1080}));
  }
}

TEST_F(SingleRectTest, VertexColourFromColourAndTransparency) {
  // The stored colour has red in its lowest byte and the vertex colour has blue there, so
  // 0x0080FF00 becomes 00FF80. A transparency of 50 percent leaves 255 x 0.5 = 127.5, cut to 127,
  // or 0x7F.
  const struct {
    uint32_t colorref, percent, argb;
  } cases[] = {
      {0x000000FFu, 0, 0xFFFF0000u},    // red, opaque
      {0x00FFFFFFu, 0, 0xFFFFFFFFu},
      {0x0080FF00u, 50, 0x7F00FF80u},   // alpha byte 127
      {0x00123456u, 100, 0x00563412u},  // fully transparent
  };
  for (const auto& c : cases) {
    rect.Colour().Color().Store(c.colorref);
    rect.Colour().Transparency().SetValue(c.percent);
    auto object = RenderObjectOf(rect);
    for (const DX_V::PCT& v : LayerQuad(*object)) EXPECT_EQ(v.diffuse, c.argb) << std::hex << c.colorref;
  }
}

TEST_F(SingleRectTest, CornersThatAreNotNumbersGiveAQuadOfNoSize) {
  // One bad coordinate in one corner is enough to bring all four vertices to the origin, so no
  // half-broken shape reaches the device.
  rect.Rectangle().Corner(2).Store(Vec3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  auto object = RenderObjectOf(rect);
  for (const DX_V::PCT& v : LayerQuad(*object)) {
    EXPECT_EQ(Vec3(v.x, v.y, v.z), Vec3(0, 0, 0));
    EXPECT_TRUE(std::isfinite(v.u) && std::isfinite(v.v));
  }
}

TEST_F(SingleRectTest, OnlyAnObjectNotPlacedYetIsCentredOnItsFirstAttach) {
  // The screen is the visible picture, not the target it is drawn into.
  scope.context.SetupProjection(PictureRect{0, 0, 1920, 1080}, 1280, 720, kPictureStretch);
  // Read from a document: kept, even outside the view.
  rect.Position().Store(Vec3(5000, -300, 0));
  auto kept = RenderObjectOf(rect);
  EXPECT_EQ(RunningCopy<TestSingleRect>(*kept).Position().Value(), Vec3(5000, -300, 0));

  // Clearing the mark turns the same rectangle into an object not placed yet, and its stored
  // position no longer counts.
  rect.SetKeepGuid(false);
  auto placed = RenderObjectOf(rect);
  TestSingleRect& run = RunningCopy<TestSingleRect>(*placed);
  // Half of the 1280 x 720 view; the middle of the 1920 x 1080 target would be (960, 540).
  EXPECT_EQ(run.Position().Value(), Vec3(640, 360, 0)) << "the middle of the screen";
  EXPECT_TRUE(run.KeepGuid());
  scope.context.SetupProjection(PictureRect{0, 0, 800, 600}, 800, 600, kPictureStretch);
  // Centring has set the mark on the running copy, so it happens once. Otherwise this attach, with
  // the view now 800 x 600, would move the object to (400, 300). It must not add a second layer
  // either.
  run.AttachRenderObject(placed.get());
  EXPECT_EQ(run.Position().Value(), Vec3(640, 360, 0)) << "a second attach changes nothing";
  EXPECT_EQ(placed->LayerCount(), 1);
  EXPECT_EQ(placed->Count(0), 1);
}

}  // namespace
