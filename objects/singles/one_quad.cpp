/*
 * Prepares, fills and locks the single quad of a particle system that draws one picture.
 * PrepareOneQuad sizes batch 0 first; OneQuadLock then gives access to its quad, and
 * WriteQuadCorners stores the positions, shrunk to the document's size bound.
 */
#include "objects/singles/one_quad.h"

#include <algorithm>

#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system.h"
#include "scene/params/shape_params.h"
#include "scene/resman/document_budget.h"

const ParticleTextureFrames* OneQuadPicture(const ParticleAppearance& appearance) {
  const std::vector<ParticleTextureFrames>& frames = appearance.TextureFrames();
  if (frames.empty()) return nullptr;
  const ParticleTextureFrames& f = frames.front();
  // One loaded texture among the frames is enough; the others may be empty.
  const bool textured = std::any_of(f.textures.begin(), f.textures.end(), [](const TextureRef& t) { return bool(t); });
  return textured && f.pictureWidth > 0 && f.pictureHeight > 0 ? &f : nullptr;
}

void PrepareOneQuad(TPX_ParticleSystemMech* mech, const ParticleAppearance& appearance) {
  if (!mech) return;
  mech->ResizeBatches(1);
  if (const ParticleTextureFrames* picture = OneQuadPicture(appearance)) {
    mech->PrepareBatch(0, 1, *picture, appearance);
  } else {
    // Without a picture the batch stays but holds no quads.
    mech->Batch(0)->SetQuadCount(0);
  }
}

std::array<math::Vec3, 4> BoundedCorners(const MediaQuad& corners) {
  std::array<math::Vec3, 4> c;
  for (int i = 0; i < 4; ++i) c[size_t(i)] = corners.Corner(i).Value();
  float left = c[0].x, right = c[0].x, top = c[0].y, bottom = c[0].y;
  for (const math::Vec3& p : c) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  const float bound = DocumentBudget::ActiveSizeBound();
  const float w = right - left, h = bottom - top;
  if (w > bound || h > bound) {
    // In double: the middle of corners near the float range.
    const double cx = 0.5 * (double(left) + double(right)), cy = 0.5 * (double(top) + double(bottom));
    // Each axis shrinks on its own about the middle: with a bound of 100, x from 0 to 400 gives a
    // factor of 0.25 and becomes 150 to 250, while a height of 80 is kept.
    const double kx = w > bound ? double(bound) / w : 1.0, ky = h > bound ? double(bound) / h : 1.0;
    for (math::Vec3& p : c) p.x = float(cx + (p.x - cx) * kx), p.y = float(cy + (p.y - cy) * ky);
  }
  return c;
}

void WriteQuadCorners(DX_V::PCT* quad, const MediaQuad& corners) {
  // Vertex i takes corner kCornerOf[i], so the corners are swapped within each pair. Only
  // positions are written here.
  static constexpr int kCornerOf[4] = {1, 0, 3, 2};
  const std::array<math::Vec3, 4> bounded = BoundedCorners(corners);
  for (int i = 0; i < 4; ++i) {
    const math::Vec3& c = bounded[size_t(kCornerOf[i])];
    quad[i].x = c.x;
    quad[i].y = c.y;
    quad[i].z = c.z;
  }
}

OneQuadLock::OneQuadLock(TPX_ParticleSystemMech* mech) : batch_(mech ? mech->Batch(0) : nullptr) {
  if (batch_ && batch_->Lock()) {
    quad_ = batch_->Quad(0);
  } else {
    // Clearing the pointer after a failed lock keeps the destructor from unlocking a batch that
    // was never locked.
    batch_ = nullptr;
  }
}

OneQuadLock::~OneQuadLock() {
  if (batch_) batch_->Unlock();
}
