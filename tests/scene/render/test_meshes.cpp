// Meshes, vertex formats, quad batches, the grid and sprite set-up.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/file_link.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/objects/sprite_particle.h"
#include "scene/render/current_device.h"
#include "scene/render/frame.h"
#include "scene/render/grid_mesh.h"
#include "scene/render/mesh.h"
#include "scene/render/quad_batch.h"
#include "scene/render/vertex_formats.h"

namespace {

using gfx::PrimitiveType;

// Reads the index buffer back as plain numbers so that a whole pattern can be compared at once.
std::vector<uint32_t> Indices(const IndexBufferHolder& h) {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < h.IndexCount(); ++i) out.push_back(h.buffer->Index(i));
  return out;
}

// The device works out the vertex size from the format flags while the code uses the size of the
// struct. Any padding or missing field would make the two differ and the stride wrong.
TEST(VertexFormats, StructsMatchTheDeviceLayouts) {
  const struct {
    gfx::VertexFormat fvf;
    size_t size;
  } cases[] = {
      {DX_V::PCT::kFVF, sizeof(DX_V::PCT)},     {DX_V::PT::kFVF, sizeof(DX_V::PT)},
      {DX_V::PNT::kFVF, sizeof(DX_V::PNT)},     {DX_V::RhwCT::kFVF, sizeof(DX_V::RhwCT)},
      {DX_V::RhwC::kFVF, sizeof(DX_V::RhwC)},   {DX_V::PC::kFVF, sizeof(DX_V::PC)},
      {DX_V::PTT::kFVF, sizeof(DX_V::PTT)},     {DX_V::PNCT::kFVF, sizeof(DX_V::PNCT)},
  };
  for (const auto& c : cases) EXPECT_EQ(gfx::VertexSize(c.fvf), c.size) << std::hex << c.fvf;
  // The colour sits where the device reads it.
  EXPECT_EQ(offsetof(DX_V::PCT, diffuse), 12u);
  // Transformed vertices begin with four floats, 16 bytes; a position and a normal take 24.
  EXPECT_EQ(offsetof(DX_V::RhwCT, diffuse), 16u);
  EXPECT_EQ(offsetof(DX_V::PNCT, diffuse), 24u);
}

// Writes a fixed matrix and counts its own destruction.
struct FixedAnimator final : ZQ_AnimationBase {
  math::Matrix m;
  int* destroyed;
  FixedAnimator(math::Matrix mm, int* d) : m(mm), destroyed(d) {}
  ~FixedAnimator() override { ++*destroyed; }
  // Writes a matrix without the parent's share; UpdateWorld multiplies that in afterwards.
  void Animate(ZQ_Frame& frame) override { frame.world = m; }
};

TEST(Frame, UpdateWorldUsesLocalOrAnimatorThenParentAndPassesItToChildren) {
  ZQ_Frame root, child, grandchild;
  // Scaling and translation do not commute, so a product in the wrong order shows up. The point x
  // = 1 is doubled by the child and moved by the root to 12; the other way round it would land on
  // 22.
  root.local = math::Translation(10, 0, 0);
  child.local = math::Scaling(2, 2, 2);
  grandchild.local = math::Translation(0, 1, 0);
  root.AddChild(&child);
  child.AddChild(&grandchild);
  root.UpdateWorld();
  EXPECT_EQ(root.world, root.local);
  EXPECT_EQ(child.world, child.local * root.world);
  EXPECT_EQ(grandchild.world, grandchild.local * child.world);

  int destroyed = 0;
  const math::Matrix moved = math::Translation(0, 0, 7);
  child.SetAnimator(std::make_unique<FixedAnimator>(moved, &destroyed));
  const math::Matrix parent = math::Scaling(3, 3, 3);
  root.UpdateWorld(parent);
  EXPECT_EQ(root.world, root.local * parent);
  // The animator's matrix takes the place of the local one: the child's scaling by 2 no longer
  // counts, while the parent still does.
  EXPECT_EQ(child.world, moved * root.world);
  EXPECT_EQ(grandchild.world, grandchild.local * child.world);

  // A copy keeps the node's data but cannot own the same animator.
  ZQ_Frame copy(child);
  EXPECT_EQ(copy.Animator(), nullptr);
  // The copy lists the same child pointer; the grandchild itself is not copied.
  EXPECT_EQ(copy.Children().size(), 1u);
  EXPECT_TRUE(copy.cull);
  // Replacing the animator destroys the old one at once, and the count of 1 shows that the copy
  // held no share in it.
  child.SetAnimator(nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(Frame, DestructionDeletesTheAnimatorButNotTheChildren) {
  int destroyed = 0;
  // Declared outside the inner block so that it outlives its parent; children are referred to, not
  // owned.
  ZQ_Frame child;
  {
    ZQ_Frame root;
    root.SetAnimator(std::make_unique<FixedAnimator>(math::Matrix{}, &destroyed));
    root.AddChild(&child);
  }
  EXPECT_EQ(destroyed, 1);
  child.UpdateWorld();  // still alive
}

TEST(QuadBuffers, TwoQuadsGiveTheStripOrderPattern) {
  gfx::RecordingDevice dev;
  ZQ_IndexedMesh<DX_V::PCT> mesh;
  EXPECT_EQ(mesh.primitiveType, PrimitiveType::TriangleStrip);
  // A leftover count, which creating the quad buffers must clear: the triangles of an indexed mesh
  // are counted by its index buffer.
  mesh.primitiveCount = 9;
  ASSERT_EQ(mesh.CreateQuadBuffers(dev, 2), 2);
  // Quad q uses the vertices from 4q on, in two triangles: 0, 1, 2 and 2, 1, 3. The second one
  // starts from the edge they share, which keeps both winding the same way.
  EXPECT_EQ(Indices(mesh.indices), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(mesh.TriangleCount(), 4);
  EXPECT_EQ(mesh.VertexCount(), 8);
  EXPECT_EQ(mesh.vertices.buffer->Length(), 8u * 24u);
  EXPECT_EQ(mesh.vertices.buffer->GetFormat(), 0x142u);
  EXPECT_EQ(mesh.primitiveType, PrimitiveType::TriangleList);
  EXPECT_EQ(mesh.primitiveCount, 0);
  EXPECT_FALSE(mesh.indices.buffer->IsLocked());
}

TEST(QuadBuffers, CountsOutsideWhatSixteenBitIndicesAddressAreKeptInside) {
  gfx::RecordingDevice dev;
  ZQ_IndexedMesh<DX_V::PCT> mesh;
  ASSERT_EQ(mesh.CreateQuadBuffers(dev, 1'000'000), kMaxQuadsPerMesh);
  // Sixteen-bit indices reach 65536 vertices, which at four each is 16384 quads; the last index is
  // the highest value they can hold.
  EXPECT_EQ(mesh.VertexCount(), 65536);
  EXPECT_EQ(mesh.indices.buffer->Index(mesh.indices.IndexCount() - 1), 65535u);
  // The mesh still has the buffers from the large request, so a count of zero or less must release
  // them, not just make nothing.
  for (int n : {0, -3, INT_MIN}) {
    EXPECT_EQ(mesh.CreateQuadBuffers(dev, n), 0) << n;
    EXPECT_EQ(mesh.vertices.buffer, nullptr);
    EXPECT_EQ(mesh.indices.buffer, nullptr);
    EXPECT_EQ(mesh.TriangleCount(), 0);
  }
  VertexBufferHolder<DX_V::PNT> big;
  // The byte size of this many vertices does not fit in 32 bits; the request must fail before a
  // wrapped size reaches the device.
  EXPECT_FALSE(big.Create(dev, INT_MAX));
  EXPECT_EQ(big.count, 0);
}

TEST(GridIndexBuffer, ThreeByTwoVerticesGiveFourTriangles) {
  gfx::RecordingDevice dev;
  IndexBufferHolder h;
  // The arguments count vertices, not cells: 3 x 2 vertices enclose two cells and so four
  // triangles. The cell at column 0 uses 0 and 1 above, 3 and 4 below.
  ASSERT_TRUE(CreateGridIndexBuffer(dev, 3, 2, h));
  EXPECT_EQ(h.triangles, 4);
  EXPECT_EQ(Indices(h), (std::vector<uint32_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
  const struct {
    int c, r;
  } bad[] = {{3, 1}, {1, 3}, {0, 0}, {257, 256}, {-4, -4}};
  for (const auto& b : bad) {
    EXPECT_FALSE(CreateGridIndexBuffer(dev, b.c, b.r, h)) << b.c << "x" << b.r;
    // A refused request also drops the buffer the holder had from the call before.
    EXPECT_EQ(h.buffer, nullptr);
  }
  EXPECT_TRUE(CreateGridIndexBuffer(dev, 256, 256, h));
}

TEST(QuadBatchSet, TwentyThousandQuadsSplitIntoTwoBatchesSharingTheFirstTexture) {
  gfx::RecordingDevice dev;
  auto texture = dev.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  texture->name = "spark";
  QuadBatchSet set;
  set.SetTexture(texture);
  // The texture was set when the second batch did not exist yet, so the resize has to hand it on.
  set.Resize(dev, 20000);
  EXPECT_EQ(set.TotalQuads(), 20000);
  ASSERT_EQ(set.Batches().size(), 2u);
  // A batch takes at most 16383 quads, one fewer than a single mesh may hold; 20000 - 16383 leaves
  // 3617 for the second.
  EXPECT_EQ(set.Batches()[0].QuadCount(), 16383);
  EXPECT_EQ(set.Batches()[1].QuadCount(), 3617);
  EXPECT_EQ(set.Batches()[1].TriangleCount(), 2 * 3617);
  EXPECT_EQ(set.Batches()[1].texture, texture);

  dev.ClearRecords();
  set.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 2u);
  const int quads[] = {16383, 3617};
  for (int i = 0; i < 2; ++i) {
    const gfx::RecordedDraw& d = dev.Draws()[size_t(i)];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.type, PrimitiveType::TriangleList);
    EXPECT_EQ(d.state.fvf, 0x142u);
    EXPECT_EQ(d.state.streamStride, 24u);
    EXPECT_EQ(d.state.textures[0], texture);
    EXPECT_EQ(d.numVertices, uint32_t(4 * quads[i]));
    EXPECT_EQ(d.primitiveCount, uint32_t(2 * quads[i]));
    // Both batches start from 0 because each has its own vertex and index buffers.
    EXPECT_EQ(d.startIndex, 0u);
    EXPECT_EQ(d.baseVertex, 0);
  }
  // The calls for the first batch in order: texture, indices, format and stream all precede the
  // draw that uses them. 16383 quads give 65532 vertices and 32766 triangles.
  const std::vector<std::string> perBatch = {"SetTexture(0, spark)", "SetIndices(buffer)", "SetFVF(0x142)",
                                             "SetStreamSource(0, buffer, 0, 24)",
                                             "DrawIndexedPrimitive(TriangleList, 0, 0, 65532, 0, 32766)"};
  // Guards the range below, which reads the first five calls.
  ASSERT_GE(dev.Calls().size(), perBatch.size());
  EXPECT_EQ(std::vector<std::string>(dev.Calls().begin(), dev.Calls().begin() + 5), perBatch);
}

TEST(QuadBatchSet, NewVerticesHoldTheCornerTextureCoordinates) {
  gfx::RecordingDevice dev;
  QuadBatchSet set;
  // Nothing is written after this, so the draw shows the vertices as creation left them.
  set.Resize(dev, 3);
  dev.ClearRecords();
  set.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 1u);
  const auto v = dev.Draws()[0].Vertices<DX_V::PCT>();
  ASSERT_EQ(v.size(), 12u);
  // Corner order within a quad: bottom left, top left, bottom right, top right, with v = 1 at the
  // bottom. It matches the index pattern 0, 1, 2, 2, 1, 3.
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].x, 0.0f);
    EXPECT_EQ(v[i].diffuse, 0u);
    EXPECT_EQ(v[i].u, uv[i % 4][0]) << i;
    EXPECT_EQ(v[i].v, uv[i % 4][1]) << i;
  }
}

TEST(QuadBatchSet, BatchBoundariesZeroAndHugeTotals) {
  gfx::RecordingDevice dev;
  const struct {
    int n;
    int total;
    size_t batches;
    int lastQuads;
  } cases[] = {
      {0, 0, 1, 0},
      {-7, 0, 1, 0},
      {1, 1, 1, 1},
      {16383, 16383, 1, 16383},
      {16384, 16384, 2, 1},
      {32766, 32766, 2, 16383},
      {INT_MAX, QuadBatchSet::kMaxTotalQuads, 17, QuadBatchSet::kMaxTotalQuads - 16 * 16383},
  };
  for (const auto& c : cases) {
    QuadBatchSet set;
    set.Resize(dev, c.n);
    EXPECT_EQ(set.TotalQuads(), c.total) << c.n;
    ASSERT_EQ(set.Batches().size(), c.batches) << c.n;
    EXPECT_EQ(set.Batches().back().QuadCount(), c.lastQuads) << c.n;
  }
  // A set without quads keeps its texture and draws nothing.
  QuadBatchSet empty;
  auto texture = dev.CreateTexture(2, 2, 1, 0, gfx::Format::A8R8G8B8);
  empty.SetTexture(texture);
  empty.Resize(dev, 0);
  EXPECT_EQ(empty.Batches()[0].texture, texture);
  dev.ClearRecords();
  empty.Draw(dev);
  EXPECT_TRUE(dev.Draws().empty());
}

TEST(QuadBatchSet, QuadsOfTheSetLandInTheirBatch) {
  gfx::RecordingDevice dev;
  QuadBatchSet set;
  // 16383 + 2, so quads 16383 and 16384 of the set are quads 0 and 1 of the second batch.
  set.Resize(dev, 16385);
  EXPECT_EQ(set.Quad(0), nullptr);  // not locked
  set.LockAll();
  ASSERT_NE(set.Quad(16384), nullptr);
  EXPECT_EQ(set.Quad(16385), nullptr);
  EXPECT_EQ(set.Quad(-1), nullptr);
  // The first quad after the boundary is the very start of the second batch's locked memory.
  EXPECT_EQ(set.Quad(16383), set.Batches()[1].vertices.locked);
  set.Quad(16384)[3].x = 42.0f;
  set.Quad(16382)[0].y = 7.0f;
  set.UnlockAll();
  // Pointers from Quad end with the lock; after unlocking it gives null again.
  EXPECT_EQ(set.Quad(16384), nullptr);
  EXPECT_FALSE(set.Batches()[0].vertices.buffer->IsLocked());

  dev.ClearRecords();
  set.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 2u);
  EXPECT_EQ(dev.Draws()[0].Vertex<DX_V::PCT>(4 * 16382).y, 7.0f);
  // Quad 16384 is the second one in its batch, so its corner 3 is vertex 4 + 3 there.
  EXPECT_EQ(dev.Draws()[1].Vertex<DX_V::PCT>(4 + 3).x, 42.0f);
}

TEST(Meshes, DrawWithTheirFormatStridePrimitiveAndCounts) {
  gfx::RecordingDevice dev;
  auto texture = dev.CreateTexture(2, 2, 1, 0, gfx::Format::A8R8G8B8);

  ZQ_SimpleMesh<DX_V::PT> quad;
  ASSERT_TRUE(quad.vertices.Create(dev, 4));
  // A mesh without indices draws as many primitives as this says; four strip vertices make two
  // triangles.
  quad.primitiveCount = 2;
  DX_V::PT* v = quad.vertices.Lock();
  ASSERT_NE(v, nullptr);
  v[3] = {5, 6, 0, 1, 1};
  quad.vertices.Unlock();
  EXPECT_EQ(quad.vertices.locked, nullptr);

  ZQ_IndexedMesh<DX_V::PCT> sprites;
  sprites.CreateQuadBuffers(dev, 3);

  ZQ_LitTexturedMesh lit;
  ASSERT_TRUE(lit.vertices.Create(dev, 3));
  ASSERT_TRUE(lit.indices.Create(dev, 3));
  // Creating the index buffer takes the number of indices; the triangle count that is drawn is set
  // separately here.
  lit.indices.triangles = 1;
  lit.primitiveType = PrimitiveType::TriangleList;
  lit.texture = texture;

  GridMesh grid;
  ASSERT_TRUE(grid.Create(dev, 4, 4));
  grid.texture = texture;

  dev.ClearRecords();
  quad.Draw(dev);
  sprites.Draw(dev);
  lit.Draw(dev);
  grid.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 4u);
  const struct {
    bool indexed;
    PrimitiveType type;
    uint32_t fvf, stride, primitives, vertices;
    bool textured;
  } expected[] = {
      {false, PrimitiveType::TriangleStrip, 0x102, 20, 2, 4, false},
      {true, PrimitiveType::TriangleList, 0x142, 24, 6, 12, false},
      {true, PrimitiveType::TriangleList, 0x112, 32, 1, 3, true},
      {true, PrimitiveType::TriangleList, 0x102, 20, 32, 25, true},
  };
  for (size_t i = 0; i < 4; ++i) {
    const gfx::RecordedDraw& d = dev.Draws()[i];
    const auto& e = expected[i];
    EXPECT_EQ(d.indexed, e.indexed) << i;
    EXPECT_EQ(d.type, e.type) << i;
    EXPECT_EQ(d.state.fvf, e.fvf) << i;
    EXPECT_EQ(d.state.streamStride, e.stride) << i;
    EXPECT_EQ(d.primitiveCount, e.primitives) << i;
    // The vertex count is compared for indexed draws; the plain strip is covered by its primitive
    // count.
    if (e.indexed) {
      EXPECT_EQ(d.numVertices, e.vertices) << i;
    }
    if (e.textured) {
      EXPECT_EQ(d.state.textures[0], texture) << i;
    }
  }
  EXPECT_EQ(dev.Draws()[0].Vertex<DX_V::PT>(3).y, 6.0f);

  // A mesh without buffers or primitives draws nothing.
  ZQ_IndexedMesh<DX_V::PCT> none;
  // Has vertices but no primitive count, so having a buffer alone must not cause a draw.
  ZQ_SimpleMesh<DX_V::PC> noPrimitives;
  ASSERT_TRUE(noPrimitives.vertices.Create(dev, 4));
  dev.ClearRecords();
  none.Draw(dev);
  noPrimitives.Draw(dev);
  EXPECT_TRUE(dev.Draws().empty());
}

TEST(Meshes, CopiesShareTheBuffers) {
  gfx::RecordingDevice dev;
  ZQ_SpriteArrayT<DX_V::PCT> mesh;
  mesh.CreateQuadBuffers(dev, 5);
  mesh.local = math::Translation(1, 2, 3);
  ZQ_SpriteArrayT<DX_V::PCT> copy(mesh);
  EXPECT_EQ(copy.vertices.buffer, mesh.vertices.buffer);
  EXPECT_EQ(copy.indices.buffer, mesh.indices.buffer);
  EXPECT_EQ(copy.VertexCount(), 20);
  EXPECT_EQ(copy.TriangleCount(), 10);
  EXPECT_EQ(copy.primitiveType, PrimitiveType::TriangleList);
  EXPECT_EQ(copy.local, mesh.local);
  // The mesh and its copy are the two holders. Vertices written through one are therefore seen by
  // the other.
  EXPECT_EQ(mesh.vertices.buffer.use_count(), 2);
}

TEST(GridMesh, CellCountsAreKeptUpToTheAddressableRange) {
  gfx::RecordingDevice dev;
  const struct {
    int columns, rows;
    int keptColumns, keptRows;
  } cases[] = {{2, 2, 2, 2},   {1, 1, 1, 1},        {8, 8, 8, 8}, {3, 1, 3, 1},
               {0, -1, 1, 1},  {1000, 6, 255, 6},   {INT_MAX, INT_MAX, 255, 255}};
  for (const auto& c : cases) {
    GridMesh grid;
    ASSERT_TRUE(grid.Create(dev, c.columns, c.rows)) << c.columns;
    EXPECT_EQ(grid.Columns(), c.keptColumns);
    EXPECT_EQ(grid.Rows(), c.keptRows);
    EXPECT_EQ(grid.VertexCount(), (c.keptColumns + 1) * (c.keptRows + 1));
    EXPECT_EQ(grid.TriangleCount(), 2 * c.keptColumns * c.keptRows);
    EXPECT_EQ(grid.primitiveType, PrimitiveType::TriangleList);
  }
  GridMesh two;
  ASSERT_TRUE(two.Create(dev, 2, 2));
  EXPECT_EQ(two.VertexCount(), 9);
  EXPECT_EQ(two.TriangleCount(), 8);
  GridMesh grid;
  grid.Create(dev, 8, 8);
  // Holding the old buffers keeps their addresses taken, so the comparisons below prove that new
  // ones were made for the same size.
  auto vb = grid.vertices.buffer;
  auto ib = grid.indices.buffer;
  grid.Create(dev, 8, 8);
  EXPECT_NE(grid.vertices.buffer, vb);
  EXPECT_NE(grid.indices.buffer, ib);
}

TEST(GridMesh, SetCornersInterpolatesAndKeepsTheCornersExact) {
  gfx::RecordingDevice dev;
  GridMesh grid;
  grid.SetCorners({}, {}, {}, {});  // no buffer yet: nothing
  ASSERT_TRUE(grid.Create(dev, 4, 6));
  // These decimals have no exact binary form, so an interpolation that adds up steps could miss
  // the far corners by a rounding error. The corners are compared exactly, the inner points with a
  // tolerance.
  const DX_V::PT c0{0.1f, 0.3f, 0.7f, 0.0f, 0.0f};
  const DX_V::PT c1{1920.3f, 0.3f, 0.7f, 1.0f, 0.0f};
  const DX_V::PT c2{0.1f, 1080.7f, 0.7f, 0.0f, 1.0f};
  const DX_V::PT c3{1920.3f, 1080.7f, 0.7f, 1.0f, 1.0f};
  grid.SetCorners(c0, c1, c2, c3);
  EXPECT_FALSE(grid.vertices.buffer->IsLocked());
  dev.ClearRecords();
  grid.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 1u);
  const auto v = dev.Draws()[0].Vertices<DX_V::PT>();
  const int C = 4, R = 6;
  // Vertices lie row by row, with one more in a row than there are cells.
  auto at = [&](int row, int col) { return v[size_t(row * (C + 1) + col)]; };
  auto same = [](const DX_V::PT& a, const DX_V::PT& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.u == b.u && a.v == b.v;
  };
  EXPECT_TRUE(same(at(0, 0), c0));
  EXPECT_TRUE(same(at(0, C), c1));
  EXPECT_TRUE(same(at(R, 0), c2));
  EXPECT_TRUE(same(at(R, C), c3));
  // Row 3 of 6 and column 2 of 4 is the middle of the grid; row 2 and column 1 is a third of the
  // way down and a quarter across.
  EXPECT_NEAR(at(3, 2).x, (0.1f + 1920.3f) / 2, 1e-3);
  EXPECT_NEAR(at(3, 2).y, (0.3f + 1080.7f) / 2, 1e-3);
  EXPECT_NEAR(at(2, 1).u, 0.25f, 1e-6);
  EXPECT_NEAR(at(2, 1).v, 2.0f / 6.0f, 1e-6);

  // One cell: the four vertices are the corners, in the order given.
  GridMesh one;
  ASSERT_TRUE(one.Create(dev, 1, 1));
  one.SetCorners(c0, c1, c2, c3);
  dev.ClearRecords();
  one.Draw(dev);
  ASSERT_EQ(dev.Draws().size(), 1u);
  const auto w = dev.Draws()[0].Vertices<DX_V::PT>();
  ASSERT_EQ(w.size(), 4u);
  EXPECT_TRUE(same(w[0], c0));
  EXPECT_TRUE(same(w[1], c1));
  EXPECT_TRUE(same(w[2], c2));
  EXPECT_TRUE(same(w[3], c3));
  EXPECT_EQ(dev.Draws()[0].primitiveCount, 2u);
}

TEST(Meshes, CreatorsWithoutADeviceArgumentUseTheCurrentDevice) {
  {
    // With no current device the creators report failure through their usual results: zero quads,
    // no buffers, false. The batch set still keeps its one empty batch.
    ScopedCurrentDevice none(nullptr);
    ZQ_IndexedMesh<DX_V::PCT> mesh;
    EXPECT_EQ(mesh.CreateQuadBuffers(4), 0);
    EXPECT_EQ(mesh.vertices.buffer, nullptr);
    QuadBatchSet set;
    set.Resize(20000);
    EXPECT_EQ(set.TotalQuads(), 0);
    EXPECT_EQ(set.Batches().size(), 1u);
    GridMesh grid;
    EXPECT_FALSE(grid.Create(4, 4));
  }
  gfx::RecordingDevice dev;
  ScopedCurrentDevice current(&dev);
  ZQ_IndexedMesh<DX_V::PCT> mesh;
  EXPECT_EQ(mesh.CreateQuadBuffers(4), 4);
  QuadBatchSet set;
  set.Resize(20000);
  EXPECT_EQ(set.Batches().size(), 2u);
  GridMesh grid;
  EXPECT_TRUE(grid.Create(4, 4));
  IndexBufferHolder h;
  EXPECT_TRUE(CreateGridIndexBuffer(3, 2, h));
  EXPECT_EQ(h.triangles, 4);
}

TEST(SpriteParticle, TextureAspectComesFromTheCurrentManager) {
  const ZQ_ImageFileLink link(7, u"common_res.dll");
  {
    // With no manager there is no table to look in, and the aspect falls back to 1.
    ScopedDocResManager none(nullptr);
    EXPECT_EQ(CurrentTextureAspect(link), 1.0f);
  }
  ZQ_DocResManager manager;
  ScopedDocResManager current(&manager);
  // Puts an entry under the link's key by hand, so the lookup finds the aspect without loading an
  // image.
  TextureSet& set = manager.Tables().textureSets[link.Key()];
  set.textures.resize(1);  // already resolved
  set.aspect = 0.5f;
  EXPECT_EQ(CurrentTextureAspect(link), 0.5f);
}

SpriteSetup MakeSetup(float aspect, uint32_t size) {
  SpriteSetup s;
  s.textureAspect = aspect;
  s.spriteSize = size;
  return s;
}

TEST(SpriteParticle, TheLongerSideGetsTheFullHalfSize) {
  const struct {
    float aspect;
    bool strip;
    uint32_t frames;
    // The aspect is height over width. With size 80 the longer half side is 40; at 0.5 the height
    // becomes 40 x 0.5 = 20, at 2 the width becomes 40 / 2 = 20.
    float halfWidth, halfHeight, kept;
  } cases[] = {
      {0.5f, false, 1, 40, 20, 0.5f},
      {2.0f, false, 1, 20, 40, 2.0f},
      {1.0f, false, 1, 40, 40, 1.0f},
      {0.25f, true, 4, 40, 40, 1.0f},  // a strip of four frames
      {0.5f, true, 0, 40, 20, 0.5f},   // no frames counts as one
      {0.0f, false, 1, 40, 40, 1.0f},  // unusable aspects count as 1
      {NAN, false, 1, 40, 40, 1.0f},
      {INFINITY, false, 1, 40, 40, 1.0f},
  };
  for (const auto& c : cases) {
    SpriteSetup s = MakeSetup(c.aspect, 80);
    s.frameStrip = c.strip;
    s.frameCount = c.frames;
    SpriteParticle p;
    p.InitGeometry(s);
    EXPECT_FLOAT_EQ(p.sizeFactor, 1.0f);
    EXPECT_FLOAT_EQ(p.aspect, c.kept) << c.aspect;
    EXPECT_FLOAT_EQ(p.halfWidth, c.halfWidth) << c.aspect;
    EXPECT_FLOAT_EQ(p.halfHeight, c.halfHeight) << c.aspect;
  }
}

TEST(SpriteParticle, InitGeometrySetsPlaceAxesAndARandomSizeFactor) {
  SpriteSetup s = MakeSetup(1.0f, 100);
  s.minSizeFactor = 0.5f;
  s.maxSizeFactor = 1.5f;
  // Records the first two random numbers of this seed and then starts it again. InitGeometry will
  // draw the first; if the next call returns the second, it drew exactly one.
  plat::SRand(77);
  const int r = plat::Rand();
  const int next = plat::Rand();
  plat::SRand(77);
  SpriteParticle p;
  // Stale values, which the initialisation has to overwrite.
  p.velocity = {1, 2, 3};
  p.uEnd = 0.3f;
  p.InitGeometry(s);
  EXPECT_EQ(plat::Rand(), next);  // one draw
  // The draw is scaled to 0..1 and then to the range: 0 gives 0.5 and a half width of 25, 32767
  // gives 1.5 and 75.
  const float factor = float(r) / 32767.0f * (1.5f - 0.5f) + 0.5f;
  EXPECT_FLOAT_EQ(p.sizeFactor, factor);
  EXPECT_FLOAT_EQ(p.halfWidth, 100 * factor * 0.5f);
  EXPECT_EQ(p.position, math::Vec3(100, 100, 0));
  EXPECT_EQ(p.velocity, math::Vec3());
  EXPECT_EQ(p.direction, math::Vec3());
  EXPECT_EQ(p.xAxis, math::Vec3(1, 0, 0));
  EXPECT_EQ(p.yAxis, math::Vec3(0, 1, 0));
  EXPECT_EQ(p.uStart, 0.0f);
  EXPECT_EQ(p.uEnd, 1.0f);
  EXPECT_EQ(p.vStart, 0.0f);
  EXPECT_EQ(p.vEnd, 1.0f);

  SpriteSetup broken = s;
  // A NaN limit would pass through the formula into the size; the half sizes must stay finite all
  // the same.
  broken.minSizeFactor = NAN;
  p.InitGeometry(broken);
  EXPECT_TRUE(std::isfinite(p.halfWidth));
  EXPECT_TRUE(std::isfinite(p.halfHeight));
}

TEST(SpriteParticle, InitStatePacksTheColourAndDrawsTheRateSign) {
  SpriteSetup s;
  s.colorref = 0x00332211;  // red 0x11, green 0x22, blue 0x33
  s.opacity = 200;
  s.baseRate = 0.75f;
  SpriteParticle p;
  // Leftovers from an earlier life of the particle, which InitState must put back.
  p.boundSide = 3;
  p.waiting = 1;
  p.alpha = 0.2f;
  plat::SRand(5);
  const int r = plat::Rand();
  plat::SRand(5);
  p.InitState(s);
  // The opacity 200 is 0xC8 and becomes the top byte. Red and blue change places, because the
  // source keeps red in its lowest byte and the vertex colour keeps blue there.
  EXPECT_EQ(p.color, 0xC8112233u);
  // The lowest bit of one random draw decides the sign, odd being negative; the size of the rate
  // is untouched.
  EXPECT_FLOAT_EQ(p.rate, (r & 1) ? -0.75f : 0.75f);
  EXPECT_EQ(p.alpha, 1.0f);
  EXPECT_EQ(p.boundSide, -1);
  EXPECT_EQ(p.waiting, 0);
  // Both signs occur.
  bool seen[2] = {false, false};
  for (int i = 0; i < 20; ++i) {
    p.InitState(s);
    // The comparison serves as the index: 0 for a positive rate, 1 for a negative one.
    seen[p.rate < 0] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

TEST(SpriteParticle, ResetTimersClearsTheTimersOnly) {
  SpriteParticle p;
  // Different values other than zero, so a field that is cleared or kept by mistake can be told
  // from its neighbours.
  p.decisionTime = 1;
  p.pause = 2;
  p.fadeInPending = 3;
  p.waitDeadline = 4;
  p.waitClock = 5;
  p.boundSide = 2;
  p.ResetTimers();
  EXPECT_EQ(p.decisionTime, 0);
  EXPECT_EQ(p.pause, 0);
  EXPECT_EQ(p.waitDeadline, 0);
  EXPECT_EQ(p.waitClock, 0);
  // This field and the bound side are not part of the reset and keep what they had.
  EXPECT_EQ(p.fadeInPending, 3);
  EXPECT_EQ(p.boundSide, 2);
}

}  // namespace
