#pragma once
// ParticleBatch: one batch of a particle system's quads. It is a transform
// node (its world matrix is the batch's world transform) over quad meshes
// of at most QuadBatch::kMaxQuads quads each, so 16-bit indices reach every
// vertex however many particles there are. It grows and never shrinks: a
// system whose particle count swings does not remake its buffers.
#include <cstdint>
#include <vector>

#include "particles/core/particle.h"
#include "scene/render/frame.h"
#include "scene/render/mesh.h"
#include "scene/render/quad_batch.h"
#include "scene/render/vertex_formats.h"
#include "scene/resman/document_budget.h"

namespace gfx {
class Device;
}

class ParticleBatch : public ZQ_Frame {
 public:
  using Mesh = ZQ_IndexedMesh<DX_V::PCT>;
  static constexpr int32_t kMaxQuadsPerMesh = QuadBatch::kMaxQuads;

  ParticleBatch() = default;
  // Matrices and quad count copied, meshes shared.
  ParticleBatch(const ParticleBatch&) = default;

  // Room for at least that many quads (at most kMaxParticles) on the
  // current device: when there is less, the last partly used mesh is made
  // again at the size needed and whole meshes are added after it. The
  // vertices of a new mesh are zero until written.
  void Reserve(int32_t quads);
  // Quads the meshes hold.
  int32_t Capacity() const { return capacity_; }

  // Locks every mesh whole; false when there is nothing to lock.
  bool Lock();
  void Unlock();
  bool Locked() const;
  // The four vertices of quad k while locked; null outside the capacity or
  // unlocked.
  DX_V::PCT* Quad(int32_t k) const {
    if (k < 0 || k >= capacity_) return nullptr;
    const Mesh& m = meshes_[size_t(k / kMaxQuadsPerMesh)];
    if (!m.vertices.locked) return nullptr;
    return m.vertices.locked + 4 * (k % kMaxQuadsPerMesh);
  }

  // Quads to draw, at most the capacity.
  int32_t QuadCount() const { return quad_count_; }
  void SetQuadCount(int32_t n);

  // Per mesh that has quads to draw: its indices, FVF and stream, and one
  // indexed triangle-list draw of two triangles per quad. Render states and
  // transforms are the caller's.
  void Draw(gfx::Device& device) const;

  const std::vector<Mesh>& Meshes() const { return meshes_; }

 private:
  std::vector<Mesh> meshes_;
  int32_t capacity_ = 0;
  int32_t quad_count_ = 0;
};

// What a fill writes for a list place whose holder an interaction emptied
// (it stays until the next step drops it): a quad of no area and no
// colour, so the quads after it keep their places.
inline void WriteEmptyQuad(DX_V::PCT* quad) {
  for (int i = 0; i < 4; ++i) quad[i] = DX_V::PCT{};
}

// A quad written whole (a strip's) against the frame's drawn area: when
// every vertex is transparent (it shows nothing) or the box of its
// vertices does not fit, its vertices fall on its first and it covers
// nothing, false.
bool KeepIfDrawn(DrawnQuads& area, DX_V::PCT* quad);
