/*
 * Splits one run of quads over as many vertex and index buffers as 16-bit indices require, and
 * lets callers address them by a single running number. Resize rebuilds the batches and fills in
 * default vertices; LockAll then makes Quad usable until UnlockAll, and Draw issues the batches in
 * order. The first batch carries the texture through a rebuild, so the list is never left empty.
 */
#include "scene/render/quad_batch.h"

#include <algorithm>

void QuadBatchSet::Resize(gfx::Device& device, int32_t n) {
  n = std::clamp(n, int32_t(0), kMaxTotalQuads);
  std::shared_ptr<gfx::Texture> texture = batches_.empty() ? nullptr : batches_.front().texture;
  // A total that fills its batches exactly gets no empty batch after them.
  const int32_t count = std::max<int32_t>(1, (n + QuadBatch::kMaxQuads - 1) / QuadBatch::kMaxQuads);
  // The texture was copied out above because clearing destroys the batch that holds it. The cap of
  // 262144 quads gives 17 batches, the last with 16 quads.
  batches_.clear();
  batches_.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    QuadBatch& b = batches_[size_t(i)];
    b.texture = texture;
    const int32_t quads = std::min(n - i * QuadBatch::kMaxQuads, QuadBatch::kMaxQuads);
    if (b.CreateQuadBuffers(device, quads) == 0) continue;
    if (DX_V::PCT* v = b.vertices.Lock()) {
      for (int32_t q = 0; q < quads; ++q, v += 4) {
        v[0] = {0, 0, 0, 0, 0, 1};
        v[1] = {0, 0, 0, 0, 0, 0};
        v[2] = {0, 0, 0, 0, 1, 1};
        v[3] = {0, 0, 0, 0, 1, 0};
      }
      b.vertices.Unlock();
    }
  }
  total_ = n;
}

void QuadBatchSet::Resize(int32_t n) {
  if (gfx::Device* device = CurrentDevice()) {
    Resize(*device, n);
    return;
  }
  std::shared_ptr<gfx::Texture> texture = batches_.front().texture;
  batches_.clear();
  batches_.resize(1);
  batches_.front().texture = texture;
  total_ = 0;
}

void QuadBatchSet::LockAll() {
  for (QuadBatch& b : batches_) b.vertices.Lock();
}

void QuadBatchSet::UnlockAll() {
  for (QuadBatch& b : batches_) b.vertices.Unlock();
}

DX_V::PCT* QuadBatchSet::Quad(int32_t q) const {
  if (q < 0 || q >= total_) return nullptr;
  const QuadBatch& b = batches_[size_t(q / QuadBatch::kMaxQuads)];
  if (!b.vertices.locked) return nullptr;
  // Quad 20000 is number 3617 of batch 1, so its vertices start at 14468.
  return b.vertices.locked + 4 * (q % QuadBatch::kMaxQuads);
}

void QuadBatchSet::SetTexture(const std::shared_ptr<gfx::Texture>& texture) {
  for (QuadBatch& b : batches_) b.texture = texture;
}

void QuadBatchSet::Draw(gfx::Device& device) const {
  for (const QuadBatch& b : batches_) {
    if (b.QuadCount() == 0) continue;
    b.Draw(device);
  }
}
