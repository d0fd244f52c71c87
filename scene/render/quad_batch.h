#pragma once
// Quads drawn as indexed triangle lists in batches that 16-bit indices can
// address, all with the first batch's texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "scene/render/mesh.h"

class QuadBatch : public ZQ_TexturedMesh<DX_V::PCT> {
 public:
  static constexpr int32_t kMaxQuads = 0x3FFF;
  int32_t QuadCount() const { return vertices.count / 4; }
};

class QuadBatchSet {
 public:
  // The largest set made; counts from documents stay below it.
  static constexpr int32_t kMaxTotalQuads = 1 << 18;

  QuadBatchSet() : batches_(1) {}

  // n quads (capped to 0 .. kMaxTotalQuads) in batches of 0x3FFF, the last
  // one holding the rest; there is always at least one batch, which holds
  // the texture even when it has no quads. Vertices start at position 0,
  // colour 0 and the corner texture coordinates (0,1), (0,0), (1,1), (1,0).
  void Resize(gfx::Device& device, int32_t n);
  // On the current device; without one the batches have no buffers.
  void Resize(int32_t n);
  // Locks every batch's vertices whole; Quad() then reaches them.
  void LockAll();
  void UnlockAll();
  // The four vertices of quad q of the set while locked; null otherwise.
  DX_V::PCT* Quad(int32_t q) const;
  // Every batch holds the texture.
  void SetTexture(const std::shared_ptr<gfx::Texture>& texture);
  // One indexed draw per batch that has quads; render states and transforms are the caller's.
  void Draw(gfx::Device& device) const;

  int32_t TotalQuads() const { return total_; }
  const std::vector<QuadBatch>& Batches() const { return batches_; }
  std::vector<QuadBatch>& Batches() { return batches_; }

 private:
  int32_t total_ = 0;
  std::vector<QuadBatch> batches_;
};
