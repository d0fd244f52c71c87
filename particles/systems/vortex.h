#pragma once
// The vortex: particles emitted at a rate from a centre into one or more
// turning arms, then moved on a spiral around the centre. Each step a
// particle's velocity is made again from a radial part of constant length
// and a tangential part that grows with its distance, so the cloud turns
// like a rigid disc while it spreads outwards.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

// The spiral motion: velocity = d / |d| x radial - (d.y, -d.x, 0) x angular,
// d the particle's offset from the centre, the tangent turned the other
// way by the reverse switch. It reads its system's parameters at every
// step; the system owns the particles that hold it. At the centre itself
// the velocity is left for the step; a position or velocity that is not a
// number ends the particle (a fast turn in explicit steps widens the
// spiral every step until it overflows).
class IPR_VortexVel : public InnerParticleRoutine {
 public:
  IPR_VortexVel(const MediaParamT<math::Vec3>& centre, ParamRef radial, ParamRef angular,
                const MediaParamT<int>& reverse)
      : centre_(&centre), radial_(radial), angular_(angular), reverse_(&reverse) {}
  bool Apply(float dt, Particle& p) override;

 private:
  const MediaParamT<math::Vec3>* centre_;
  ParamRef radial_;
  ParamRef angular_;
  const MediaParamT<int>* reverse_;
};

class TPX_VortexPtclSys : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_VortexPtclSys";
  static constexpr uint32_t kVersion = 1;
  static constexpr float kRadialScale = 2.0f;
  static constexpr float kAngularScale = 0.01f;  // radians per second
  static constexpr float kRotationScale = 2.0f;  // degrees per second

  TPX_VortexPtclSys();
  // Every value, but neither the particles nor the running state: the
  // particles' routines read the source's parameters. The phase starts
  // again at 0.
  TPX_VortexPtclSys(const TPX_VortexPtclSys& other);

  // The base's steps, one batch; a new object (one that keeps no GUID) is
  // placed at the middle of the screen. The appearance's flags stay.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_VortexPtclSys>(*this); }
  // The arms turn by the rotation's step, then the counter's share of
  // value x dt is emitted at the centre.
  void EmitParticles(ParticleList& out, float dt) override;

  // Age over the range, straight motion and the spiral, a start velocity in
  // one of the arms, turned by the phase.
  void InitParticle(ZQ_SafePtr<Particle>& p);

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  // Every version reads as the first.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  TPX_PointImitter& Emitter() { return emitter_; }
  const TPX_PointImitter& Emitter() const { return emitter_; }
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  // Stored x 2: units per second away from the centre.
  UINTSclaleTo<float>& Radial() { return radial_; }
  const UINTSclaleTo<float>& Radial() const { return radial_; }
  // Stored / 100: radians per second.
  UINTSclaleTo<float>& Angular() { return angular_; }
  const UINTSclaleTo<float>& Angular() const { return angular_; }
  MediaParamT<int>& Reverse() { return reverse_; }
  const MediaParamT<int>& Reverse() const { return reverse_; }
  // The first arm's start directions.
  MediaSector& Sector() { return sector_; }
  const MediaSector& Sector() const { return sector_; }
  MediaParamT<unsigned>& Arms() { return arms_; }
  const MediaParamT<unsigned>& Arms() const { return arms_; }
  // Stored x 2: degrees per second the arms turn.
  MediaSpeedParam& Rotation() { return rotation_; }
  const MediaSpeedParam& Rotation() const { return rotation_; }
  // 0: the arms turn by minus the phase; else by plus it.
  MediaParamT<int>& RotationDirection() { return rotation_direction_; }
  const MediaParamT<int>& RotationDirection() const { return rotation_direction_; }
  MediaParamT<unsigned>& Range() { return range_; }
  const MediaParamT<unsigned>& Range() const { return range_; }

  // Degrees the arms have turned, in [0, 360).
  double Phase() const { return phase_; }
  float LastStep() const { return last_step_; }
  float LastDt() const { return last_dt_; }
  // Seconds a particle takes over the range: range / radial, or range when
  // the radial speed is not above 0 (then it stands still).
  float Lifetime() const;

 private:
  TPX_PointImitter emitter_;
  TPX_EvenImitter counter_;
  UINTSclaleTo<float> radial_;
  UINTSclaleTo<float> angular_;
  MediaParamT<int> reverse_{0};
  MediaSector sector_;
  MediaParamT<unsigned> arms_{0u};
  MediaSpeedParam rotation_;
  // Running state, not stored. The phase is a double reduced by whole
  // turns: a wallpaper turning for days neither drifts nor stops.
  float last_step_ = 0.0f;
  double phase_ = 0.0;
  float last_dt_ = 0.0f;
  // One spiral routine for all the particles: it keeps no state of theirs,
  // and a particle's step then reads a routine already in the cache.
  ZQ_SafePtr<InnerParticleRoutine> spiral_;
  MediaParamT<int> rotation_direction_{0};
  MediaParamT<unsigned> range_{0u};
};
