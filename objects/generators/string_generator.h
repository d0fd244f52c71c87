#pragma once
// ZQ_StringGenerator: a textured generator stretched between two points of
// the scene. Abstract: its subclasses (the lightning) draw what runs from
// the start point to the end point.
#include <cstdint>
#include <string_view>

#include "objects/generators/tex_particle_generator.h"
#include "platform/math.h"
#include "scene/params/media_param.h"

class ZQ_StringGenerator : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StringGenerator";
  static constexpr uint32_t kVersion = 1;

  ZQ_StringGenerator() = default;
  ZQ_StringGenerator(const ZQ_StringGenerator&) = default;
  ~ZQ_StringGenerator() override = default;

  // Its two points, then the textured record. A point with a coordinate
  // that is not a number reads as (0, 0, 0).
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Scene pixels.
  MediaParamT<math::Vec3>& StartPoint() { return start_point_; }
  const MediaParamT<math::Vec3>& StartPoint() const { return start_point_; }
  MediaParamT<math::Vec3>& EndPoint() { return end_point_; }
  const MediaParamT<math::Vec3>& EndPoint() const { return end_point_; }

 private:
  MediaParamT<math::Vec3> start_point_{math::Vec3{}};
  MediaParamT<math::Vec3> end_point_{math::Vec3{}};
};
