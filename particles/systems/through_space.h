#pragma once
// Flight through space and the particle tracer. The through-space system
// bears particles in a screen rectangle at a depth and moves them in depth
// only; each is drawn scaled by 1 / depth about a vanishing point, so they
// stream out of it or into it, while the whole field slowly turns about
// that point. The tracer is the trail emitter a system embeds (the
// fireflies): around each of its owner's particles it bears short-lived
// particles of its own look and keeps them in its own list.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"
#include "scene/resman/document_budget.h"

class TPX_ThroughSpaceCtrl : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ThroughSpaceCtrl";
  static constexpr uint32_t kVersion = 3;
  static constexpr float kLifetime = 5.0f;
  // Depth units a second; a particle crosses from depth 1 to 0 in its life,
  // since every frame steps it twice.
  static constexpr float kDepthSpeed = 0.2f;
  // At this depth or less a particle is too near to be drawn (its quad
  // would be at least 1024 times its size).
  static constexpr float kNearestDepth = 1.0f / 1024.0f;

  TPX_ThroughSpaceCtrl();
  // Every value and running state; the counter keeps its carry.
  TPX_ThroughSpaceCtrl(const TPX_ThroughSpaceCtrl&) = default;

  // The base's steps and one batch; a new object (one that keeps no GUID)
  // covers the screen, its vanishing point in the middle.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The flight and turning clocks, two particle steps of the flight step,
  // the field's turn, then one quad per particle that is far enough.
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_ThroughSpaceCtrl>(*this);
  }
  // The counter's share of the time line's value x dt, from the rectangle,
  // at depth 1 coming nearer (put first: drawn under the older ones), or
  // outward at depth 0 going away (put last).
  void EmitParticles(ParticleList& out, float dt) override;

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  TPX_RectImitter& Emitter() { return emitter_; }
  const TPX_RectImitter& Emitter() const { return emitter_; }
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  // Degrees a second (x 0.4), with its clock.
  MediaSpeedParam& RotationSpeed() { return rotation_speed_; }
  const MediaSpeedParam& RotationSpeed() const { return rotation_speed_; }
  // Not 0: the field turns the other way.
  MediaParamT<int>& RotationDirection() { return rotation_direction_; }
  const MediaParamT<int>& RotationDirection() const { return rotation_direction_; }
  MediaParamT<math::Vec3>& VanishingPoint() { return vanishing_point_; }
  const MediaParamT<math::Vec3>& VanishingPoint() const { return vanishing_point_; }
  bool Outward() const { return outward_; }
  void SetOutward(bool outward) { outward_ = outward; }
  // The factor of the particle steps (x 0.01), with its clock.
  MediaSpeedParam& FlightSpeed() { return flight_speed_; }
  const MediaSpeedParam& FlightSpeed() const { return flight_speed_; }
  // Degrees turned so far, in [0, 360).
  double Angle() const { return angle_; }

 private:
  // Batch 0: a quad for each particle deeper than kNearestDepth, its
  // corners taken towards the vanishing point by 1 / depth, its drawn
  // sides within the document's size bound, as far as the frame's drawn
  // area reaches.
  void FillDepthQuads();

  TPX_RectImitter emitter_;
  TPX_EvenImitter counter_;
  MediaSpeedParam rotation_speed_;
  MediaParamT<int> rotation_direction_{0};
  MediaParamT<math::Vec3> vanishing_point_;
  bool outward_ = false;
  MediaSpeedParam flight_speed_;
  // Reduced round the circle at every step: the field turns for days.
  double angle_ = 0.0;
  DrawnShare drawn_share_;  // FillDepthQuads' part of the frame's drawn area
};

// The trail emitter of a system: per source particle, trail particles in a
// circle around it at the counter's rate, living the lifetime, drifting out
// or pulled along. Its owner steps it, fills and draws its trail.
class TPX_ParticleTracer {
 public:
  static constexpr int32_t kVersion = 4;

  TPX_ParticleTracer();
  // Values and trail; the trail's particles are shared.
  TPX_ParticleTracer(const TPX_ParticleTracer&) = default;
  TPX_ParticleTracer& operator=(const TPX_ParticleTracer&) = delete;
  virtual ~TPX_ParticleTracer() = default;

  // One frame of dt: when there is a lifetime, new trail particles around
  // each source (of size sourceSize x its channel 1), as many as the
  // counter gives and the trail has room for; then every trail particle
  // steps, and the dead go.
  void Trace(const ParticleList& sources, float sourceSize, float dt);
  // Its owner's slide stops: the trail and its glow targets go.
  void Stop();
  // A new trail particle's routines and start: outward drift when the
  // speed is above 0, else towards (or standing by) source; no alpha jitter.
  virtual void InitTrailParticle(ZQ_SafePtr<Particle>& p, math::Vec3 source, float sourceSize);

  // The record nested in its owner's.
  void Save(ArchiveHolder& ar) const;
  void Load(ArchiveHolder& ar);

  TPX_CircleImitter& Emitter() { return emitter_; }
  const TPX_CircleImitter& Emitter() const { return emitter_; }
  // Trail particles a second per source (x 0.2).
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  ParticleAppearance& Appearance() { return appearance_; }
  const ParticleAppearance& Appearance() const { return appearance_; }
  // Seconds (x 0.01); 0 switches the trail off.
  UINTSclaleTo<float>& Lifetime() { return lifetime_; }
  const UINTSclaleTo<float>& Lifetime() const { return lifetime_; }
  // The circle's diameter over the source's size (x 0.01).
  UINTSclaleTo<float>& SizeFactor() { return size_factor_; }
  const UINTSclaleTo<float>& SizeFactor() const { return size_factor_; }
  // x 0.02 - 1: above 0 an outward drift, -1 reaches the source in a life.
  UINTSclaleTo<float>& Speed() { return speed_; }
  const UINTSclaleTo<float>& Speed() const { return speed_; }
  ParticleList& Trail() { return trail_; }
  const ParticleList& Trail() const { return trail_; }

 private:
  TPX_CircleImitter emitter_;
  TPX_EvenImitter counter_;
  ParticleAppearance appearance_;
  UINTSclaleTo<float> lifetime_;
  UINTSclaleTo<float> size_factor_;
  UINTSclaleTo<float> speed_;
  ParticleList trail_;
  // One source's new particles, kept so that a frame allocates no list.
  ParticleList born_;
};
