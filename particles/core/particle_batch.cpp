/*
 * Keeps a batch's quads in a row of vertex meshes, written between Lock and Unlock and drawn mesh
 * by mesh. Reserve has to come before SetQuadCount, which cuts the count to the capacity reached
 * so far. Draw then spends that count across the meshes in order. KeepIfDrawn works apart from the
 * batch, on four vertices already written.
 */
#include "particles/core/particle_batch.h"

#include <algorithm>

#include "platform/gfx/device.h"

namespace {
int32_t MeshQuads(const ParticleBatch::Mesh& m) { return m.VertexCount() / 4; }
}  // namespace

void ParticleBatch::Reserve(int32_t quads) {
  quads = std::clamp(quads, int32_t(0), kMaxParticles);
  if (quads <= capacity_) return;
  // Whole meshes stay; a partly used last one is made again.
  if (!meshes_.empty() && MeshQuads(meshes_.back()) < kMaxQuadsPerMesh) {
    // Quad finds a mesh by dividing by kMaxQuadsPerMesh, so only the last mesh may be short.
    capacity_ -= MeshQuads(meshes_.back());
    meshes_.pop_back();
  }
  while (capacity_ < quads) {
    const int32_t n = std::min(quads - capacity_, kMaxQuadsPerMesh);
    Mesh& mesh = meshes_.emplace_back();
    // Without a device (or when it cannot make them) there are no buffers,
    // and the next frame asks again.
    if (mesh.CreateQuadBuffers(n) != n) {
      meshes_.pop_back();
      break;
    }
    capacity_ += n;
  }
  // Capacity can end lower than it began, when the short mesh was dropped and its replacement
  // failed.
  quad_count_ = std::min(quad_count_, capacity_);
}

bool ParticleBatch::Lock() {
  bool any = false;
  for (Mesh& m : meshes_) {
    if (!m.vertices.locked) m.vertices.Lock();
    any = any || m.vertices.locked != nullptr;
  }
  return any;
}

void ParticleBatch::Unlock() {
  for (Mesh& m : meshes_) m.vertices.Unlock();
}

bool ParticleBatch::Locked() const {
  return !meshes_.empty() &&
         std::all_of(meshes_.begin(), meshes_.end(), [](const Mesh& m) { return m.vertices.locked != nullptr; });
}

void ParticleBatch::SetQuadCount(int32_t n) { quad_count_ = std::clamp(n, int32_t(0), capacity_); }

void ParticleBatch::Draw(gfx::Device& device) const {
  int32_t left = quad_count_;
  for (const Mesh& m : meshes_) {
    if (left <= 0) break;
    // If a full mesh held 8 quads, a count of 10 would draw 8 here (16 triangles) and 2 from the
    // next.
    const int32_t quads = std::min(left, MeshQuads(m));
    left -= quads;
    device.SetIndices(m.indices.buffer);
    device.SetFVF(DX_V::PCT::kFVF);
    device.SetStreamSource(0, m.vertices.buffer, 0, sizeof(DX_V::PCT));
    device.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 0, 0, uint32_t(m.VertexCount()), 0,
                                uint32_t(2 * quads));
  }
}

bool KeepIfDrawn(DrawnQuads& area, DX_V::PCT* quad) {
  if (!quad) return false;
  float left = quad[0].x, right = left, top = quad[0].y, bottom = top;
  uint32_t shown = quad[0].diffuse >> 24;
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, quad[i].x);
    right = std::max(right, quad[i].x);
    top = std::min(top, quad[i].y);
    bottom = std::max(bottom, quad[i].y);
    shown |= quad[i].diffuse >> 24;
  }
  // Alpha is tested first, so a fully transparent quad never reaches Fits.
  if (shown != 0 && area.Fits(left, top, right, bottom)) return true;
  // Four equal positions enclose no area, yet the quad keeps its slot in the mesh.
  for (int i = 1; i < 4; ++i) {
    quad[i].x = quad[0].x;
    quad[i].y = quad[0].y;
    quad[i].z = quad[0].z;
  }
  return false;
}
