#pragma once
// One textured quad travelling back and forth along a point path, facing
// or mirrored by its direction of travel if asked (the one-quad batch of
// objects/singles/one_quad.h).
//
// - TPX_ParticlePathCtrl: a particle system with a point path, its curve
//   the polyline through the points; the base of the object, never read on
//   its own.
// - TPX_SigleObjectPath: the quad on the path, moved a fixed distance each
//   frame.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/smart_path.h"
#include "scene/resman/document_budget.h"

class TPX_ParticlePathCtrl : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ParticlePathCtrl";
  static constexpr uint32_t kVersion = 1;

  TPX_ParticlePathCtrl() = default;
  // The copy shares the points.
  TPX_ParticlePathCtrl(const TPX_ParticlePathCtrl&) = default;

  // The base's steps (frames and effects); a new object's path across the
  // middle of the screen, at a third and two thirds of its width; the
  // curve, and the walk at the first point.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;

  // --- record --------------------------------------------------------------------
  // The points above the particle-system record.
  void SaveRecord(ArchiveHolder& ar) const;
  // A coordinate that is not a number reads as 0.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  SmartPath<DX_SmartPnt>& Path() { return path_; }
  const SmartPath<DX_SmartPnt>& Path() const { return path_; }

 protected:
  SmartPath<DX_SmartPnt> path_;
};

class TPX_SigleObjectPath : public TPX_ParticlePathCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SigleObjectPath";
  static constexpr uint32_t kVersion = 1;
  // Scene pixels a frame for each unit of the stored speed.
  static constexpr float kSpeedScale = 0.1f;
  // How the quad's axes follow the direction of travel.
  enum : int32_t { kUpright = 0, kAlongPath = 1, kMirroredLeft = 2, kMirroredDown = 3 };

  // Speed 1 (0.1 pixels a frame), upright.
  TPX_SigleObjectPath();
  TPX_SigleObjectPath(const TPX_SigleObjectPath&) = default;

  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_SigleObjectPath>(*this);
  }
  // Nothing: the quad is the object.
  void EmitParticles(ParticleList&, float) override {}
  // The path's, then one batch of one quad, none without a picture or
  // without a point.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // Back at the first point, facing forward.
  void Reset() override;
  // The clocks; then, while batch 0 locks, one speed step along the path
  // and the quad about the position there, on the axes the orientation
  // takes from the direction, at most the size bound wide and high, drawn
  // only while it and its glow fit the frame's drawn area.
  void Update(double t) override;

  // --- record --------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ------------------------------------------------------------
  // Scene pixels a frame: its factor, whatever the frame interval.
  MediaSpeedParam& TravelSpeed() { return travel_speed_; }
  const MediaSpeedParam& TravelSpeed() const { return travel_speed_; }
  MediaParamT<int>& Orientation() { return orientation_; }
  const MediaParamT<int>& Orientation() const { return orientation_; }
  // The direction of the last motion; zero before the first.
  const math::Vec3& Heading() const { return heading_; }

 private:
  // The quad's positions and colour at the next step of the walk; false
  // when there is nothing to write (no lock, no picture, no point).
  bool WriteQuad();

  MediaSpeedParam travel_speed_;
  MediaParamT<int> orientation_{0};
  // A standing walk has no direction: the quad keeps the axes it had.
  math::Vec3 heading_{};
  DrawnShare quad_share_;
};
