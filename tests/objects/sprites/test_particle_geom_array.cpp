// The sprite geometry array, seen in the vertex bytes its render object
// writes: resizing keeps the oldest sprites and rebuilds the buffers, a
// count of 0 keeps them and draws nothing, a buffer of another size is
// left alone, the atlas strip steps once per fill for every sprite,
// mirroring, turned and mirrored quads, and the cap on the sprite count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::Ctrl;
using sprite_test::MakeObj;
using sprite_test::Quad;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;
using sprite_test::TestSprites;
using sprite_test::VertexVersion;

// Builds sprite objects from a small test control and reads back the quads their fill wrote into
// the vertex buffer. A test sets up the fixture's control first, then calls MakeObj, and from
// there reaches the object's settings through Ctrl and its records through Sprites(). Update(time)
// advances the clocks and fills the buffer, Quad reads one sprite's four vertices from it, and
// VertexVersion shows whether a fill wrote. The size of 20 gives half extents of 10, so sprites
// placed 20 apart stand edge to edge.
struct GeometryFixture : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};
  ZQ_2D_Light layer;
  TestSprites control;

  GeometryFixture() {
    control.Image().SetKey({u"common_res.dll", 40});
    TextureSet& set = scope.Set(control.Image());
    set.textures = {SolidTexture(device, 0xFFFFFFFF)};
    set.width = set.height = 4;
    control.Size().SetValue(20u);
  }
};

TEST_F(GeometryFixture, ShrinkingKeepsTheOldestSpritesAndRebuildsTheBuffers) {
  control.SpriteCount().SetValue(10u);
  auto obj = MakeObj(control);
  ASSERT_EQ(obj->SpriteRecordCount(), 10u);
  EXPECT_EQ(obj->vertices.count, 40);
  EXPECT_EQ(obj->indices.triangles, 20);
  EXPECT_TRUE(obj->vertices.buffer->GetUsage() & gfx::UsageDynamic) << "rewritten every frame";
  // Gives each sprite a velocity equal to its index, so a record that the resize lost, swapped or
  // placed afresh shows up below.
  for (uint32_t i = 0; i < 10; ++i) obj->Sprites()[i].velocity = {float(i), 0, 0};
  const auto before = obj->vertices.buffer;

  Ctrl(*obj).SpriteCount().SetValue(4u);
  ASSERT_EQ(obj->SpriteRecordCount(), 4u);
  EXPECT_NE(obj->vertices.buffer, before) << "new buffers for the new count";
  EXPECT_EQ(obj->vertices.count, 16);
  EXPECT_EQ(obj->indices.triangles, 8);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(obj->Sprites()[i].position.x, 10.0f + 20.0f * float(i)) << i;
    EXPECT_EQ(obj->Sprites()[i].velocity.x, float(i)) << i;
  }
  obj->Update(0.1f);
  for (uint32_t i = 0; i < 4; ++i) {
    const auto q = Quad(*obj, i);
    EXPECT_FLOAT_EQ(q[1].x, 10.0f + 20.0f * float(i) + 0.1f * float(i) - 10.0f) << "vertex 1 is the left top corner";
    EXPECT_FLOAT_EQ(q[1].y, 40.0f);
  }
  // Growing again places the new sprites after the old ones.
  Ctrl(*obj).SpriteCount().SetValue(6u);
  // The control places by a running count, not by list index. Ten sprites were placed at first, so
  // the two new ones are numbers 10 and 11, at x 210 and 230, and the count ends at 12.
  EXPECT_EQ(obj->Sprites()[4].position.x, 10.0f + 20.0f * 10.0f);
  EXPECT_EQ(obj->Sprites()[5].position.x, 10.0f + 20.0f * 11.0f);
  EXPECT_EQ(Ctrl(*obj).placed, 12);
}

TEST_F(GeometryFixture, CountZeroKeepsTheBuffersAndDrawsNothing) {
  control.SpriteCount().SetValue(3u);
  auto obj = MakeObj(control);
  obj->Update(0.1f);
  const auto buffer = obj->vertices.buffer;
  Ctrl(*obj).SpriteCount().SetValue(0u);
  EXPECT_EQ(obj->SpriteRecordCount(), 0u);
  EXPECT_EQ(obj->vertices.buffer, buffer);
  EXPECT_EQ(obj->vertices.count, 12);
  const uint64_t version = VertexVersion(*obj);
  obj->Update(0.2f);
  EXPECT_EQ(VertexVersion(*obj), version);
  device.ClearRecords();
  obj->Render(layer, nullptr);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(GeometryFixture, ABufferOfAnotherSizeIsLeftAlone) {
  control.SpriteCount().SetValue(3u);
  auto obj = MakeObj(control);
  obj->Update(0.1f);
  const uint64_t version = VertexVersion(*obj);
  const std::vector<uint8_t> bytes(obj->vertices.buffer->Data(), obj->vertices.buffer->Data() + 3 * 96);
  // Stored without telling the watcher: the list and buffers keep 3.
  Ctrl(*obj).SpriteCount().Store(5u);
  // Moves a sprite so that a fill would change the bytes. The control now asks for 5 sprites of 96
  // bytes, 480 in all, against the 288 in the buffer, and on that mismatch the fill must write
  // nothing.
  obj->Sprites()[0].position = {500, 500, 0};
  obj->Update(0.2f);
  EXPECT_EQ(VertexVersion(*obj), version);
  EXPECT_EQ(std::vector<uint8_t>(obj->vertices.buffer->Data(), obj->vertices.buffer->Data() + 3 * 96), bytes);
}

TEST_F(GeometryFixture, AtlasFrameStepsOncePerFillForEverySprite) {
  control.SpriteCount().SetValue(3u);
  control.SetAtlas(3, 4.0f, true);  // a frame every 0.25 s
  auto obj = MakeObj(control);
  // A step needs 0.25 s since the frame clock and then sets that clock to the current time,
  // dropping the remainder. Fills 0.1 s apart therefore change frame at 0.3, 0.6 and 0.9 s, and
  // the third change wraps from frame 2 to 0.
  const int expected[] = {0, 0, 1, 1, 1, 2, 2, 2, 0};
  for (int k = 1; k <= 9; ++k) {
    obj->Update(0.1f * float(k));
    ASSERT_EQ(obj->AtlasFrame(), expected[k - 1]) << "fill " << k;
    const float u0 = float(expected[k - 1]) / 3.0f, u1 = float(expected[k - 1] + 1) / 3.0f;
    for (uint32_t i = 0; i < 3; ++i) {
      const auto q = Quad(*obj, i);
      EXPECT_FLOAT_EQ(q[0].u, u0) << k << " " << i;
      EXPECT_FLOAT_EQ(q[1].u, u0);
      EXPECT_FLOAT_EQ(q[2].u, u1);
      EXPECT_FLOAT_EQ(q[3].u, u1);
    }
  }
  EXPECT_NEAR(obj->FrameClock(), 0.9, 1e-5);
  // The clock restarts: the frame clock follows at the next fill.
  obj->Restart();
  // The restarted clock is behind the old frame clock of 0.9, so this fill only sets the frame
  // clock back to 0. The next one finds 0.3 s gone, more than 0.25, and steps.
  obj->Update(1.0f);
  EXPECT_EQ(obj->FrameClock(), 0.0);
  EXPECT_EQ(obj->AtlasFrame(), 0);
  obj->Update(1.1f);
  EXPECT_EQ(obj->AtlasFrame(), 1) << "0.3 s since the reset";
}

// Zero, negative and NaN rates give no usable period, and an infinite rate would give a period of
// 0; all of them hold frame 0. Twenty fills cover 2 s, and frame 0 of four ends at u 0.25.
TEST_F(GeometryFixture, AnAtlasRateThatIsNotAboveZeroNeverSteps) {
  for (float rate : {0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TestSprites c = control;
    c.SetAtlas(4, rate, true);
    auto obj = MakeObj(c);
    for (int k = 1; k <= 20; ++k) obj->Update(0.1f * float(k));
    EXPECT_EQ(obj->AtlasFrame(), 0) << rate;
    EXPECT_FLOAT_EQ(Quad(*obj, 0)[2].u, 0.25f) << rate;
  }
}

// A vertical flip of 2 mirrors just as 1 does, by swapping the ends of the range. With the atlas
// on, u comes from the frame, 0 to 0.5 for the first of two, while v still comes from the sprite's
// own range.
TEST_F(GeometryFixture, FlipsMirrorTheRangesAndTheAtlasFrame) {
  const struct {
    int h, v;
    bool atlas;
    float u0, u1, v0, v1;  // vertex 1 (u, v) and vertex 2 (u, v)
  } cases[] = {
      {0, 0, false, 0.25f, 0.75f, 0.125f, 0.875f},
      {1, 0, false, 0.75f, 0.25f, 0.125f, 0.875f},
      {0, 2, false, 0.25f, 0.75f, 0.875f, 0.125f},
      {1, 1, false, 0.75f, 0.25f, 0.875f, 0.125f},
      {0, 0, true, 0.0f, 0.5f, 0.125f, 0.875f},
      {1, 0, true, 0.5f, 0.0f, 0.125f, 0.875f},
  };
  for (const auto& c : cases) {
    TestSprites ctrl = control;
    ctrl.FlipHorizontal().SetValue(c.h);
    ctrl.FlipVertical().SetValue(c.v);
    ctrl.SetAtlas(2, 0.0f, c.atlas);
    auto obj = MakeObj(ctrl);
    SpriteParticle& s = obj->Sprites()[0];
    s.uStart = 0.25f, s.uEnd = 0.75f, s.vStart = 0.125f, s.vEnd = 0.875f;
    obj->Update(0.1f);
    const auto q = Quad(*obj, 0);
    EXPECT_FLOAT_EQ(q[1].u, c.u0) << c.h << c.v << c.atlas;
    EXPECT_FLOAT_EQ(q[1].v, c.v0) << c.h << c.v << c.atlas;
    EXPECT_FLOAT_EQ(q[2].u, c.u1) << c.h << c.v << c.atlas;
    EXPECT_FLOAT_EQ(q[2].v, c.v1) << c.h << c.v << c.atlas;
    EXPECT_FLOAT_EQ(q[0].u, c.u0);
    EXPECT_FLOAT_EQ(q[0].v, c.v1);
    EXPECT_FLOAT_EQ(q[3].u, c.u1);
    EXPECT_FLOAT_EQ(q[3].v, c.v0);
  }
}

// A corner is the position plus or minus xAxis * halfWidth and yAxis * halfHeight. Turned by 90
// degrees, vertex 0 is (100, 50) - (0, 10) + (-5, 0) = (95, 40). A half width of -10 swaps the
// left and right corners, and the covered area stays the same.
TEST_F(GeometryFixture, AxesTurnTheQuadAndANegativeHalfWidthMirrorsItInPlace) {
  const struct {
    const char* what;
    math::Vec3 x, y;
    float hw;
    float corners[4][2];
  } cases[] = {
      {"upright", {1, 0, 0}, {0, 1, 0}, 10, {{90, 55}, {90, 45}, {110, 55}, {110, 45}}},
      {"turned 90 degrees", {0, 1, 0}, {-1, 0, 0}, 10, {{95, 40}, {105, 40}, {95, 60}, {105, 60}}},
      {"mirrored", {1, 0, 0}, {0, 1, 0}, -10, {{110, 55}, {110, 45}, {90, 55}, {90, 45}}},
  };
  for (const auto& c : cases) {
    auto obj = MakeObj(control);
    SpriteParticle& s = obj->Sprites()[0];
    s.position = {100, 50, 0};
    s.xAxis = c.x;
    s.yAxis = c.y;
    s.halfWidth = c.hw;
    s.halfHeight = 5;
    obj->Update(0.1f);
    const auto q = Quad(*obj, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(q[size_t(i)].x, c.corners[i][0]) << c.what << " " << i;
      EXPECT_FLOAT_EQ(q[size_t(i)].y, c.corners[i][1]) << c.what << " " << i;
    }
    EXPECT_EQ(q[1].u, 0.0f) << c.what << ": vertex 1 shows the texture's left edge wherever it lies";
  }
}

// The control's colour has its bytes in the opposite order, so 0x332211 becomes 0x112233. Half of
// 255 is 127.5, cut to 0x7F; the time line's 0.5 then makes 63.5 of 127, cut to 0x3F.
TEST_F(GeometryFixture, ColourIsThePackedColourFadedByTheTimeLine) {
  control.Color().SetValue(0x00332211u);
  control.Opacity().SetValue(50u);
  auto obj = MakeObj(control);
  EXPECT_EQ(obj->Sprites()[0].color, 0x7F112233u);
  sprite_test::SetLineValue(obj->Control(), 0.5f);
  obj->Update(0.1f);
  for (const DX_V::PCT& v : Quad(*obj, 0)) EXPECT_EQ(v.diffuse, 0x3F112233u);
}

// A 16-bit index reaches vertices 0 to 65535, which at four a sprite is 16384 sprites. The last
// one, number 16383, uses vertices 65532 to 65535, so its quad checks the very end of that range.
TEST_F(GeometryFixture, SpriteCountIsCappedAtWhatSixteenBitIndicesAddress) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  control.SpriteCount().SetValue(20000u);
  auto obj = MakeObj(control);
  EXPECT_EQ(obj->SpriteRecordCount(), 16384u);
  EXPECT_EQ(obj->vertices.count, 65536);
  EXPECT_EQ(obj->GetSpriteCount(), 16384);
  obj->Update(0.1f);
  EXPECT_FLOAT_EQ(Quad(*obj, 16383)[1].x, 10.0f + 20.0f * 16383.0f - 10.0f);
  device.ClearRecords();
  obj->Render(layer, nullptr);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].primitiveCount, 32768u);
}

}  // namespace
