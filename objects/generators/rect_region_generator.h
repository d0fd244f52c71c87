#pragma once
// ZQ_ParticleRctRgnGenerator: a textured generator whose particles live in
// a rectangular region of the scene. An object not placed yet takes the
// whole scene as its region.
#include <cstdint>
#include <string_view>

#include "objects/generators/tex_particle_generator.h"
#include "scene/params/shape_params.h"

class ZQ_ParticleRctRgnGenerator : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ParticleRctRgnGenerator";
  static constexpr uint32_t kVersion = 1;

  ZQ_ParticleRctRgnGenerator() = default;
  ZQ_ParticleRctRgnGenerator(const ZQ_ParticleRctRgnGenerator&) = default;
  ~ZQ_ParticleRctRgnGenerator() override = default;

  // The textured attach, then the region set up.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // While the keep-id flag is clear (an object not placed yet), the region
  // becomes the scene's rectangle. The flag is left as it is.
  void PlaceRegion();

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Corner 0 holds the least x and y, corner 3 the greatest; the others
  // are carried along.
  MediaQuad& Region() { return region_; }
  const MediaQuad& Region() const { return region_; }

 private:
  MediaQuad region_;
};
