/*
 * Runs ParticleBatch on a recording device and checks how Reserve spreads quads over meshes, when
 * they can be reached and how the count to draw is held in range. Quad indices run on from one
 * mesh to the next: Reserve makes the room, Lock opens it for Quad, and Unlock closes it again. A
 * scoped current device has to stand before Reserve can make a mesh, which the last test shows by
 * first asking without one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "particles/core/particle_batch.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"

namespace {

std::vector<int32_t> MeshQuads(const ParticleBatch& b) {
  std::vector<int32_t> q;
  for (const ParticleBatch::Mesh& m : b.Meshes()) q.push_back(m.VertexCount() / 4);
  return q;
}

TEST(ParticleBatch, GrowsOnlyAndSplitsWhereSixteenBitIndicesEnd) {
  gfx::RecordingDevice device;
  ScopedCurrentDevice scoped(&device);
  ParticleBatch batch;
  struct Step {
    int32_t reserve;
    std::vector<int32_t> meshes;
  } steps[] = {
      {10, {10}},              // one mesh of exactly what is asked
      {5, {10}},               // never shrinks
      {16383, {16383}},        // the largest single mesh
      {20000, {16383, 3617}},  // a whole mesh and the rest
      {20100, {16383, 3717}},  // only the partly used last mesh is made again
      {100, {16383, 3717}},
      {-4, {16383, 3717}},
  };
  for (const Step& s : steps) {
    // A copy, so the buffers from before the call can still be compared once Reserve has changed
    // the list.
    const std::vector<ParticleBatch::Mesh> before = batch.Meshes();
    batch.Reserve(s.reserve);
    EXPECT_EQ(MeshQuads(batch), s.meshes) << s.reserve;
    int32_t total = 0;
    for (int32_t q : s.meshes) total += q;
    EXPECT_EQ(batch.Capacity(), total);
    for (const ParticleBatch::Mesh& m : batch.Meshes()) {
      EXPECT_EQ(m.primitiveType, gfx::PrimitiveType::TriangleList);
      // A quad has four vertices and two triangles: 10 quads give 40 vertices and 20 triangles.
      EXPECT_EQ(m.TriangleCount(), m.VertexCount() / 2);
    }
    // A full mesh is never made again.
    if (!before.empty() && before[0].VertexCount() / 4 == ParticleBatch::kMaxQuadsPerMesh) {
      EXPECT_EQ(batch.Meshes()[0].vertices.buffer, before[0].vertices.buffer) << s.reserve;
    }
  }
}

TEST(ParticleBatch, IsCappedAtTheLargestParticleList) {
  gfx::RecordingDevice device;
  ScopedCurrentDevice scoped(&device);
  ParticleBatch batch;
  batch.Reserve(1 << 30);
  EXPECT_EQ(batch.Capacity(), kMaxParticles);
  // The division counts the full meshes and the 1 is the partly used last one, so this holds while
  // kMaxParticles is no multiple of kMaxQuadsPerMesh.
  EXPECT_EQ(batch.Meshes().size(), size_t(kMaxParticles / ParticleBatch::kMaxQuadsPerMesh + 1));
}

TEST(ParticleBatch, QuadsAreReachedOnlyWhileLockedAndInsideTheCapacity) {
  gfx::RecordingDevice device;
  ScopedCurrentDevice scoped(&device);
  ParticleBatch batch;
  EXPECT_FALSE(batch.Lock()) << "nothing to lock";
  batch.Reserve(20000);
  EXPECT_EQ(batch.Quad(0), nullptr) << "unlocked";
  ASSERT_TRUE(batch.Lock());
  EXPECT_TRUE(batch.Locked());
  ASSERT_NE(batch.Quad(16383), nullptr);
  EXPECT_EQ(batch.Quad(16383), batch.Meshes()[1].vertices.locked) << "quad 16383 opens the second mesh";
  // Quad returns a vertex pointer, so a quad's place is four times its index within the mesh.
  EXPECT_EQ(batch.Quad(16382), batch.Meshes()[0].vertices.locked + 4 * 16382);
  EXPECT_NE(batch.Quad(19999), nullptr);
  EXPECT_EQ(batch.Quad(20000), nullptr);
  EXPECT_EQ(batch.Quad(-1), nullptr);
  batch.Unlock();
  EXPECT_FALSE(batch.Locked());
  EXPECT_EQ(batch.Quad(5), nullptr);

  batch.SetQuadCount(25000);
  EXPECT_EQ(batch.QuadCount(), 20000) << "no more quads drawn than there are";
  batch.SetQuadCount(-3);
  EXPECT_EQ(batch.QuadCount(), 0);
}

TEST(ParticleBatch, WithoutADeviceHasNoRoomAndAsksAgain) {
  ParticleBatch batch;
  // This failed request must not be remembered as done, or the same request below would find
  // nothing to do.
  batch.Reserve(100);
  EXPECT_EQ(batch.Capacity(), 0);
  EXPECT_TRUE(batch.Meshes().empty());
  gfx::RecordingDevice device;
  ScopedCurrentDevice scoped(&device);
  batch.Reserve(100);
  EXPECT_EQ(batch.Capacity(), 100);
}

}  // namespace
