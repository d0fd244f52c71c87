#pragma once
// ZQ_StaticGenerator: a textured generator anchored at one point of the
// scene. ZQ_SingleRectGN: a static generator showing exactly one textured
// quad, its rectangle; its subclasses only draw that quad with their own
// effect parameters.
#include <cstdint>
#include <string_view>

#include "objects/generators/quad_builders.h"
#include "objects/generators/tex_particle_generator.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/shape_params.h"

class ZQ_StaticGenerator : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StaticGenerator";
  static constexpr uint32_t kVersion = 1;

  ZQ_StaticGenerator() = default;
  ZQ_StaticGenerator(const ZQ_StaticGenerator&) = default;
  ~ZQ_StaticGenerator() override = default;

  // The textured attach; an object not placed yet (keep-id clear) is then
  // put in the middle of the screen, once.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Scene pixels.
  MediaParamT<math::Vec3>& Position() { return position_; }
  const MediaParamT<math::Vec3>& Position() const { return position_; }

 private:
  MediaParamT<math::Vec3> position_{math::Vec3{}};
};

class ZQ_SingleRectGN : public ZQ_StaticGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_SingleRectGN";
  static constexpr uint32_t kVersion = 2;

  ZQ_SingleRectGN() = default;
  ZQ_SingleRectGN(const ZQ_SingleRectGN&) = default;
  ~ZQ_SingleRectGN() override = default;

  // The static attach, then one layer of one quad, written once: the
  // running copy's rectangle never changes.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The rectangle's quad with the flips and the colour; when layer 0 can
  // be locked.
  void BuildQuad();
  // The quad BuildQuad writes.
  QuadVertices RectQuad() const;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Corners 0 left-top, 1 left-bottom, 2 right-top, 3 right-bottom.
  MediaQuad& Rectangle() { return rectangle_; }
  const MediaQuad& Rectangle() const { return rectangle_; }

 private:
  MediaQuad rectangle_;
};
