#include "objects/singles/one_quad.h"

#include <algorithm>

#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system.h"
#include "scene/params/shape_params.h"

const ParticleTextureFrames* OneQuadPicture(const ParticleAppearance& appearance) {
  const std::vector<ParticleTextureFrames>& frames = appearance.TextureFrames();
  if (frames.empty()) return nullptr;
  const ParticleTextureFrames& f = frames.front();
  const bool textured = std::any_of(f.textures.begin(), f.textures.end(), [](const TextureRef& t) { return bool(t); });
  return textured && f.pictureWidth > 0 && f.pictureHeight > 0 ? &f : nullptr;
}

void PrepareOneQuad(TPX_ParticleSystemMech* mech, const ParticleAppearance& appearance) {
  if (!mech) return;
  mech->ResizeBatches(1);
  if (const ParticleTextureFrames* picture = OneQuadPicture(appearance)) {
    mech->PrepareBatch(0, 1, *picture, appearance);
  } else {
    mech->Batch(0)->SetQuadCount(0);
  }
}

void WriteQuadCorners(DX_V::PCT* quad, const MediaQuad& corners) {
  static constexpr int kCornerOf[4] = {1, 0, 3, 2};
  for (int i = 0; i < 4; ++i) {
    const math::Vec3& c = corners.Corner(kCornerOf[i]).Value();
    quad[i].x = c.x;
    quad[i].y = c.y;
    quad[i].z = c.z;
  }
}

OneQuadLock::OneQuadLock(TPX_ParticleSystemMech* mech) : batch_(mech ? mech->Batch(0) : nullptr) {
  if (batch_ && batch_->Lock()) {
    quad_ = batch_->Quad(0);
  } else {
    batch_ = nullptr;
  }
}

OneQuadLock::~OneQuadLock() {
  if (batch_) batch_->Unlock();
}
