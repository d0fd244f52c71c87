#pragma once
// The one-quad arrangement of the particle systems that show a single
// textured quad instead of particles (the static object and the particle
// texts, the object on a path): the render object's batch 0 holds one quad
// whose texture coordinates are those of the appearance's first frame
// record. Without a picture to show (no frame record, no texture in it, or
// a picture of size 0) the batch draws no quad.
#include <array>

#include "platform/math.h"
#include "scene/render/vertex_formats.h"

class MediaQuad;
class ParticleAppearance;
class ParticleBatch;
class TPX_ParticleSystemMech;
struct ParticleTextureFrames;

// The appearance's first frame record when it has a texture and a size.
const ParticleTextureFrames* OneQuadPicture(const ParticleAppearance& appearance);

// The render object sized to exactly one batch. With a picture, batch 0
// has room for one quad, the picture's texture coordinates and quad count
// 1; without one its quad count is 0.
void PrepareOneQuad(TPX_ParticleSystemMech* mech, const ParticleAppearance& appearance);

// The four corners as the quad is drawn: each side of their box at most
// the document's size bound, the corners scaled about its middle.
std::array<math::Vec3, 4> BoundedCorners(const MediaQuad& corners);

// The positions of a quad from four corners (0 top-left, 1 bottom-left,
// 2 top-right, 3 bottom-right), as BoundedCorners gives them: vertex 0 =
// corner 1, 1 = corner 0, 2 = corner 3, 3 = corner 2, the particles' corner
// order.
void WriteQuadCorners(DX_V::PCT* quad, const MediaQuad& corners);

// Batch 0's quad, locked while this lives; null when there is no batch,
// no buffer or no lock.
class OneQuadLock {
 public:
  explicit OneQuadLock(TPX_ParticleSystemMech* mech);
  ~OneQuadLock();
  OneQuadLock(const OneQuadLock&) = delete;
  OneQuadLock& operator=(const OneQuadLock&) = delete;

  DX_V::PCT* Quad() const { return quad_; }

 private:
  ParticleBatch* batch_ = nullptr;
  DX_V::PCT* quad_ = nullptr;
};
