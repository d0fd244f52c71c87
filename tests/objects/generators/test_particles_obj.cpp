// The generator render object on the recording device: the clone it runs
// and registers, layers that keep their buffers when they shrink, locking
// and quad writes with their bounds, particle quads straight and turned,
// the quad builders' corners, the colour rule, and drawing that changes
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "objects/generators/particles_obj.h"
#include "objects/generators/quad_builders.h"
#include "scene/objects/render_object_registry.h"
#include "scene/layer/zq_2d_light.h"
#include "generator_test_util.h"

namespace {

using math::Vec3;

// Members are built in the order written and destroyed in reverse, so the device exists before the
// scope takes its address and outlives it. The layer and generator come after the scope, and an
// object made inside a test is gone before any of them. Keep this order when adding members.
struct ParticlesObjTest : ::testing::Test {
  gfx::RecordingDevice device{1280, 720};
  DeviceScope scope{&device};
  ZQ_2D_Light layer;
  TestGenerator generator;
};

// Compares positions only, to within 1e-5; texture coordinates and colour need their own checks.
// The list must hold at least four corners in vertex order, since the index is not checked.
void ExpectCorners(const QuadVertices& q, const std::vector<Vec3>& corners, const char* what) {
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].x, corners[i].x, 1e-5f) << what << " vertex " << i;
    EXPECT_NEAR(q[i].y, corners[i].y, 1e-5f) << what << " vertex " << i;
    EXPECT_NEAR(q[i].z, corners[i].z, 1e-5f) << what << " vertex " << i;
  }
}

TEST_F(ParticlesObjTest, RunsAndRegistersItsClone) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  TestGenerator& clone = TestGen(*obj);
  EXPECT_NE(&clone, &generator);
  EXPECT_EQ(generator.attaches, 0) << "only the clone is attached";
  EXPECT_EQ(clone.attaches, 1);
  EXPECT_TRUE(obj->Enabled());
  EXPECT_EQ(obj->LayerCount(), 1);
  EXPECT_EQ(obj->Count(0), 8);
  EXPECT_EQ(obj->Layer(0).TriangleCount(), 16);
  // The id is copied out while the object exists, because the second lookup comes after the reset,
  // when the clone may no longer be asked.
  const plat::Guid guid = clone.Guid();
  EXPECT_FALSE(guid.IsNull());
  EXPECT_EQ(RenderObjectRegistry::Find(guid), obj.get());
  EXPECT_FALSE(obj->HitTest(1, 1));
  obj->SpareHookB(1, 0);
  obj->FitToScene();
  obj.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(guid), nullptr);
}

TEST_F(ParticlesObjTest, BackgroundOnlyWhileEnabled) {
  // The flag is set before the object is made, since the object asks its own clone and not this
  // generator.
  generator.needsBackground = true;
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  EXPECT_TRUE(obj->NeedsBackground());
  obj->SetEnabled(false);
  EXPECT_FALSE(obj->NeedsBackground());
}

TEST_F(ParticlesObjTest, LayersGrowButNeverShrinkTheirBuffers) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  const auto buffer = obj->Layer(0).vertices.buffer;
  ASSERT_TRUE(buffer);
  // Shrinking from 8 to 3 changes the count and the rectangles only. The 16 triangles of room
  // stay, so growing back to 8 needs no new buffer.
  obj->ResizeLayer(0, 3);
  EXPECT_EQ(obj->Layer(0).vertices.buffer, buffer) << "large enough: kept";
  EXPECT_EQ(obj->Layer(0).TriangleCount(), 16);
  EXPECT_EQ(obj->Count(0), 3);
  EXPECT_EQ(obj->QuadRects(0).size(), 3u);
  obj->ResizeLayer(0, 8);
  EXPECT_EQ(obj->Layer(0).vertices.buffer, buffer);
  obj->ResizeLayer(0, 9);
  EXPECT_NE(obj->Layer(0).vertices.buffer, buffer) << "too small: made again";
  // Nine quads take two triangles and four vertices each, which gives 18 and 36.
  EXPECT_EQ(obj->Layer(0).TriangleCount(), 18);
  EXPECT_EQ(obj->Layer(0).vertices.count, 36);

  // One layer holds what 16-bit indices address; counts and rectangles follow.
  obj->ResizeLayer(0, 100000);
  // 100000 quads would need 400000 vertices, while a 16-bit index can name only 65536, so the
  // request is cut down rather than refused.
  EXPECT_EQ(obj->Count(0), kMaxQuadsPerMesh);
  EXPECT_EQ(obj->Layer(0).TriangleCount(), 2 * kMaxQuadsPerMesh);
  EXPECT_EQ(obj->QuadRects(0).size(), size_t(kMaxQuadsPerMesh));
  obj->ResizeLayer(0, -5);
  EXPECT_EQ(obj->Count(0), 0);

  // Layers that do not exist are left alone; new layers start empty.
  obj->ResizeLayer(1, 4);
  obj->ResizeLayer(-1, 4);
  EXPECT_EQ(obj->LayerCount(), 1);
  obj->SetLayerCount(3);
  EXPECT_EQ(obj->Count(2), 0);
  EXPECT_FALSE(obj->Layer(2).vertices.buffer);
  EXPECT_TRUE(obj->QuadRects(2).empty());
}

TEST_F(ParticlesObjTest, LockAndQuadWritesStayInsideTheLayer) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  obj->SetLayerCount(2);
  EXPECT_FALSE(obj->LockLayer(2)) << "one past the last layer";
  EXPECT_FALSE(obj->LockLayer(-1));
  EXPECT_FALSE(obj->LockLayer(1)) << "no buffer";

  const QuadVertices q = BuildCornerQuad(10, 20, 0.5f, 4, 6);
  obj->SetQuad(0, 1, q);
  // The rectangle must stay empty along with the vertices, or the bounds would report a quad that
  // was never written.
  EXPECT_EQ(obj->QuadRects(0)[1], BoundsRect{}) << "unlocked: nothing written";

  // The count drops to 2 while the buffer keeps its room for 8. That makes quads 2 and 7 below a
  // test of the count, not of the buffer size.
  obj->ResizeLayer(0, 2);
  ASSERT_TRUE(obj->LockLayer(0));
  EXPECT_TRUE(obj->LockLayer(0)) << "locking twice keeps the lock";
  obj->SetQuad(0, 1, q);
  // The pointer is fetched once and serves until the unlock, so later writes to the layer show
  // through it. Quad 1 starts at vertex 4, as each quad owns four vertices in a row.
  const DX_V::PCT* v = obj->Layer(0).vertices.locked;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[4 + i].x, q[size_t(i)].x) << i;
    EXPECT_EQ(v[4 + i].y, q[size_t(i)].y) << i;
    EXPECT_EQ(v[4 + i].v, q[size_t(i)].v) << i;
  }
  EXPECT_EQ(obj->QuadRects(0)[1], (BoundsRect{10, 20, 14, 26}));
  // Outside the count, the room or the layers: nothing.
  const std::pair<int32_t, int32_t> outside[] = {{0, 2}, {0, 7}, {0, -1}, {1, 0}, {5, 0}};
  // In turn: just past the count, the last quad the buffer has room for, a negative quad, a layer
  // without a buffer and a layer that does not exist.
  for (auto [layer, quad] : outside) obj->SetQuad(layer, quad, q);
  EXPECT_EQ(obj->QuadRects(0)[0], BoundsRect{});

  // Corners that are not finite: a quad of no size at the origin.
  QuadVertices bad = q;
  // One bad position and one bad texture coordinate sit in different vertices, yet all four
  // vertices must collapse. Zeroing only the bad value would leave a stretched quad.
  bad[2].x = std::numeric_limits<float>::quiet_NaN();
  bad[1].u = std::numeric_limits<float>::infinity();
  obj->SetQuad(0, 0, bad);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, 0.0f);
    EXPECT_EQ(v[i].y, 0.0f);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_TRUE(std::isfinite(v[i].u));
  }
  EXPECT_EQ(obj->QuadRects(0)[0], BoundsRect{});
  obj->UnlockLayer(0);
  EXPECT_EQ(obj->Layer(0).vertices.locked, nullptr);
}

TEST_F(ParticlesObjTest, APairOfLayersLocksTogetherOrNotAtAll) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  obj->SetLayerCount(3);
  obj->ResizeLayer(0, 1);
  obj->ResizeLayer(2, 1);  // layer 1 has no buffer
  // The pairs fail in different places: at the second layer, where the lock already taken on layer
  // 0 must be given back, at the first layer, and at a layer past the end.
  for (auto [a, b] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 3}}) {
    EXPECT_FALSE(obj->LockLayers(a, b)) << a << ", " << b;
    for (int32_t l : {0, 2}) EXPECT_EQ(obj->Layer(l).vertices.locked, nullptr) << "left unlocked: " << l;
  }
  ASSERT_TRUE(obj->LockLayers(0, 2));
  EXPECT_NE(obj->Layer(0).vertices.locked, nullptr);
  EXPECT_NE(obj->Layer(2).vertices.locked, nullptr);
  obj->UnlockLayers(0, 2);
  EXPECT_EQ(obj->Layer(0).vertices.locked, nullptr);
  EXPECT_EQ(obj->Layer(2).vertices.locked, nullptr);
}

TEST_F(ParticlesObjTest, BoundsOfEveryQuadOfEveryLayer) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  obj->SetLayerCount(0);
  std::vector<BoundsRect> bounds;
  EXPECT_FALSE(obj->GetBounds(bounds));
  EXPECT_TRUE(bounds.empty());

  obj->SetLayerCount(2);
  obj->ResizeLayer(0, 1);
  obj->ResizeLayer(1, 2);
  for (int32_t i = 0; i < 2; ++i) ASSERT_TRUE(obj->LockLayer(i));
  obj->SetQuad(0, 0, BuildSpriteQuad(0, 0, 0, 2, 2));
  obj->SetQuad(1, 1, BuildCornerQuad(5, 6, 0, 1, 1));
  // The result is false here with three rectangles as well as above with none, so callers must
  // look at the list and not at the return value.
  EXPECT_FALSE(obj->GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 3u);
  EXPECT_EQ(bounds[0], (BoundsRect{-1, -1, 1, 1}));
  // Quad 0 of layer 1 was never written but still takes its place, so the rectangles keep layer
  // order, then quad order.
  EXPECT_EQ(bounds[1], BoundsRect{});
  EXPECT_EQ(bounds[2], (BoundsRect{5, 6, 6, 7}));
  for (int32_t i = 0; i < 2; ++i) obj->UnlockLayer(i);
}

TEST_F(ParticlesObjTest, ParticleQuadsStraightAndTurned) {
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  obj->SetLayerCount(2);
  obj->ResizeLayer(0, 2);
  obj->ResizeLayer(1, 1);
  ASSERT_TRUE(obj->LockLayer(0));
  ASSERT_TRUE(obj->LockLayer(1));
  ColorWithTransparency colour;
  // Red sits in the low byte of the stored colour but in the third byte of the vertex colour. The
  // alpha is 255 x 0.5 x 0.5 = 63.75, which must round to 64 (0x40); cutting it off would give
  // 0x3F.
  colour.Color().Store(0x000000FFu);
  ParticleState p(Vec3(30, 40, 0.5f));
  p.channels[ParticleState::kSize] = 2.0f;
  p.channels[ParticleState::kAlpha] = 0.5f;

  obj->SetParticleQuad(0, 0, p, 8.0f, 0.5f, colour);
  // Layer 1 has room for quad 0 only. The write is still expected to land, as vertices 4 to 7 of
  // layer 0.
  obj->SetRotatedParticleQuad(1, 1, p, 8.0f, 8.0f, 0.5f, colour);
  const DX_V::PCT* v = obj->Layer(0).vertices.locked;
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[4 + i].x, v[i].x) << "angle 0 turns nothing; " << i;
    EXPECT_FLOAT_EQ(v[4 + i].y, v[i].y) << i;
    EXPECT_FLOAT_EQ(v[4 + i].z, v[i].z) << i;
    EXPECT_EQ(v[4 + i].u, v[i].u) << i;
    EXPECT_EQ(v[4 + i].v, v[i].v) << i;
    EXPECT_EQ(v[i].diffuse, 0x40FF0000u) << "red at 255 x 0.5 x 0.5";
    EXPECT_EQ(v[4 + i].diffuse, 0x40FF0000u);
  }
  EXPECT_EQ(obj->QuadRects(0)[0], (BoundsRect{22, 32, 38, 48})) << "side 8 x size 2";
  EXPECT_EQ(obj->QuadRects(1)[0], BoundsRect{}) << "the turned quad always goes to layer 0";

  // A quarter turn: width along y, height along -x.
  p.channels[ParticleState::kAngle] = math::kPi / 2;
  p.channels[ParticleState::kSize] = 1.0f;
  // Vertex 0 starts at (-2, +1) from the centre, half of 4 by 2. The turn takes (x, y) to (-y, x),
  // so it lands at (-1, -2), which is (29, 38) around (30, 40).
  obj->SetRotatedParticleQuad(0, 0, p, 4.0f, 2.0f, 1.0f, colour);
  QuadVertices got;
  for (size_t i = 0; i < 4; ++i) got[i] = v[i];
  ExpectCorners(got, {{29, 38, 0.5f}, {31, 38, 0.5f}, {29, 42, 0.5f}, {31, 42, 0.5f}}, "quarter turn");
  const BoundsRect r = obj->QuadRects(0)[0];
  EXPECT_NEAR(r.left, 29, 1e-4f);
  EXPECT_NEAR(r.top, 38, 1e-4f);
  EXPECT_NEAR(r.right, 31, 1e-4f);
  EXPECT_NEAR(r.bottom, 42, 1e-4f);
  obj->UnlockLayer(0);
  obj->UnlockLayer(1);
}

TEST(QuadBuilders, CornersAndTextureCoordinates) {
  const std::vector<Vec3> sprite = {{8, 23, 0.5f}, {8, 17, 0.5f}, {12, 23, 0.5f}, {12, 17, 0.5f}};
  const std::vector<Vec3> corner = {{10, 26, 0.5f}, {10, 20, 0.5f}, {14, 26, 0.5f}, {14, 20, 0.5f}};
  // Each axis is halved and then scaled by 0.5: 4 gives 1 to either side of x = 10, and 6 gives
  // 1.5 to either side of y = 20.
  const std::vector<Vec3> oriented = {{9, 21.5f, 1}, {9, 18.5f, 1}, {11, 21.5f, 1}, {11, 18.5f, 1}};
  const struct {
    const char* what;
    QuadVertices quad;
    std::vector<Vec3> corners;
  } cases[] = {
      {"sprite", BuildSpriteQuad(10, 20, 0.5f, 4, 6), sprite},
      {"corner", BuildCornerQuad(10, 20, 0.5f, 4, 6), corner},
      {"oriented", BuildOrientedSpriteQuad({10, 20, 1}, {4, 0, 0}, {0, 6, 0}, 0.5f), oriented},
  };
  const float u[4] = {0, 0, 1, 1}, v[4] = {1, 0, 1, 0};
  for (const auto& c : cases) {
    ExpectCorners(c.quad, c.corners, c.what);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(c.quad[i].u, u[i]) << c.what << i;
      EXPECT_EQ(c.quad[i].v, v[i]) << c.what << i;
      EXPECT_EQ(c.quad[i].diffuse, 0xFFFFFFFFu) << c.what;
    }
  }

  // Along a segment: the perpendicular in the XY plane, half the width each side.
  const QuadVertices s = BuildSegmentQuad({0, 0, 3}, {10, 0, 0}, 10, 2, 4);
  // The second argument is an offset from the start, not an end point: the far corners keep z = 3
  // although the offset has z = 0. The widths 2 and 4 give 1 and 2 to each side.
  ExpectCorners(s, {{0, 1, 3}, {0, -1, 3}, {10, 2, 3}, {10, -2, 3}}, "segment");
  for (const DX_V::PCT& p : s) EXPECT_EQ(p.u + p.v, 0.0f) << "the caller's";
  // The offset is really about 7.07 long, but the 5 passed in is used as the divisor: (-5, 0) / 5
  // times half the width gives exactly (-1, 0).
  const QuadVertices diagonal = BuildSegmentQuad({0, 0, 0}, {0, 5, 5}, 5, 2, 2);
  ExpectCorners(diagonal, {{-1, 0, 0}, {1, 0, 0}, {-1, 5, 5}, {1, 5, 5}}, "the length is the caller's");
  // NaN fails every ordered comparison, so a guard written as length <= 0 would let it through to
  // the division.
  for (float length : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    ExpectCorners(BuildSegmentQuad({1, 1, 0}, {0, 0, 0}, length, 2, 2), {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
                  "no length");
  }
}

TEST_F(ParticlesObjTest, DrawingChangesNothing) {
  // Ten particles a second over the 0.2 s update give the two expected below. The settings go in
  // before the object is made, because it runs a clone.
  generator.EmissionRate().SetValue(10u);
  generator.EmissionSwitch().Store(1);
  generator.Lifetime().SetValue(5u);
  generator.Origins().emplace_back(Vec3(0, 0, 0));
  generator.Origins()[0].position = {300, 90, 0};
  std::unique_ptr<ZQ_ParticlesObj> obj = MakeParticlesObj(generator);
  TestGenerator& clone = TestGen(*obj);
  obj->Update(0.2f);
  ASSERT_EQ(clone.Particles().size(), 2u);
  ASSERT_EQ(obj->Count(0), 2);

  // A copy, not a reference: a reference would follow any change made by drawing, and the
  // comparison below could never fail.
  const ParticleState first = clone.Particles()[0];
  const double time = clone.GeneratorTime();
  // Clearing here leaves only the two renders in the record, so draws 0 and 1 are known to be
  // theirs.
  device.ClearRecords();
  int32_t users = 0;
  obj->Render(layer, &users);
  obj->Render(layer, &users);
  ASSERT_EQ(device.Draws().size(), 2u);
  const gfx::RecordedDraw& a = device.Draws()[0];
  const gfx::RecordedDraw& b = device.Draws()[1];
  EXPECT_TRUE(a.indexed);
  EXPECT_EQ(a.primitiveCount, 4u) << "two quads";
  EXPECT_EQ(a.startIndex, b.startIndex);
  EXPECT_EQ(a.primitiveCount, b.primitiveCount);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(clone.GeneratorTime(), time);
  EXPECT_EQ(clone.Particles()[0].position, first.position);
  EXPECT_EQ(clone.Particles().size(), 2u);

  // The quads drawn are those of the particles.
  const DX_V::PCT v0 = a.Vertex<DX_V::PCT>(0);
  // Vertex 0 is the corner with the smaller x and the larger y, so offsets of -5 and +5 mean a
  // side of 10 around the particle.
  EXPECT_FLOAT_EQ(v0.x, first.position.x - 5.0f);
  EXPECT_FLOAT_EQ(v0.y, first.position.y + 5.0f);
  EXPECT_EQ(v0.diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(users, 0);
}

}  // namespace
