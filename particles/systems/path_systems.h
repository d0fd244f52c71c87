#pragma once
// Two systems whose particles are bound to a spline path. The particle path
// emits at the path's first point at an even rate; each particle travels
// the path at its own speed, swings sideways by a harmonic or a noise whose
// strength ramps in near the start and out near the end, and ends at the
// path's end. The particle trace walks the path once in every on phase of
// its time line and drops a fixed number of particles at equal distances,
// each drifting sideways and ending after a fixed lifetime.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "particles/core/emitters.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/spline_path.h"

// Seconds to travel length at speed; 0 when that is not a number (a speed
// of 0 has no time over the path).
float TravelTime(float length, float speed);
// How many new particles of a system on path are due after dt: the
// counter's share of the time line's value x dt, as far as particles has
// room; none with fewer than two points. start: the first point.
int32_t DueAtPathStart(TPX_ImetterCaunter& counter, const TPX_SmartTiming& timing, const SplinePath& path,
                       ParticleList& particles, float dt, math::Vec3& start);

class TPX_ParticlePath : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ParticlePath";
  static constexpr uint32_t kVersion = 1;

  TPX_ParticlePath();
  // Every value and no particles: theirs are bound to the original's path,
  // speed and amplitude.
  TPX_ParticlePath(const TPX_ParticlePath& other);

  // The base's steps, one batch, the curve.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_ParticlePath>(*this);
  }
  // The counter's particles at the first control point, each set up,
  // spread over the step and put into Particles(); out stays empty.
  void EmitParticles(ParticleList& out, float dt) override;
  // The time a particle of speed factor 1 takes over the path.
  float GetWarmUpTime() const override;

  // The oscillation on factor 6, the two ramps of its strength, then the
  // path tracker through the appearance.
  void SetUpParticle(ZQ_SafePtr<Particle>& p);

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values ---------------------------------------------------------------------
  SplinePath& Path() { return path_; }
  const SplinePath& Path() const { return path_; }
  TPX_EvenImitter& Counter() { return counter_; }
  const TPX_EvenImitter& Counter() const { return counter_; }
  // Scene units a second along the path.
  MediaSpeedParam& TravelSpeed() { return travel_speed_; }
  const MediaSpeedParam& TravelSpeed() const { return travel_speed_; }
  // v gives speed factors from 1 to 1 + v / 100.
  UINTSclaleTo<float>& SpeedSpread() { return speed_spread_; }
  const UINTSclaleTo<float>& SpeedSpread() const { return speed_spread_; }
  MediaParamT<unsigned>& LateralAmplitude() { return lateral_amplitude_; }
  const MediaParamT<unsigned>& LateralAmplitude() const { return lateral_amplitude_; }
  // 0: a harmonic; any other: noise.
  MediaParamT<int>& NoiseSwitch() { return noise_switch_; }
  const MediaParamT<int>& NoiseSwitch() const { return noise_switch_; }
  // Per scene unit travelled.
  UINTSclaleTo<float>& Frequency() { return frequency_; }
  const UINTSclaleTo<float>& Frequency() const { return frequency_; }
  // Fractions: the strength at the start and at the end, where it reaches
  // 1 and where it starts falling, of the path's length.
  UINTSclaleTo<float>& StartFactor() { return start_factor_; }
  const UINTSclaleTo<float>& StartFactor() const { return start_factor_; }
  UINTSclaleTo<float>& EndFactor() { return end_factor_; }
  const UINTSclaleTo<float>& EndFactor() const { return end_factor_; }
  UINTSclaleTo<float>& RampInEnd() { return ramp_in_end_; }
  const UINTSclaleTo<float>& RampInEnd() const { return ramp_in_end_; }
  UINTSclaleTo<float>& RampOutStart() { return ramp_out_start_; }
  const UINTSclaleTo<float>& RampOutStart() const { return ramp_out_start_; }

 private:
  SplinePath path_;
  TPX_EvenImitter counter_;
  MediaSpeedParam travel_speed_;
  UINTSclaleTo<float> speed_spread_;
  MediaParamT<unsigned> lateral_amplitude_{0u};
  MediaParamT<int> noise_switch_{0};
  UINTSclaleTo<float> frequency_;
  UINTSclaleTo<float> start_factor_;
  UINTSclaleTo<float> end_factor_;
  UINTSclaleTo<float> ramp_in_end_;
  UINTSclaleTo<float> ramp_out_start_;
};

class TPX_ParticleTrace : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ParticleTrace";
  static constexpr uint32_t kVersion = 1;

  TPX_ParticleTrace();
  // Every value; the walk starts again, with an empty cursor holder that
  // the copy's attach fills: a shared cursor would be restarted by every
  // other copy's attach.
  TPX_ParticleTrace(const TPX_ParticleTrace& other);

  // The base's steps, one batch, the curve and a cursor at its start.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_ParticleTrace>(*this);
  }
  // While the time line is on, the cursor walks the path once in its
  // visible duration and a particle is placed every length / (count - 1):
  // at most the count and the room left per step, nothing new on a step
  // of 0. Any other state, or nothing to walk, starts the walk again.
  void EmitParticles(ParticleList& out, float dt) override;
  float GetWarmUpTime() const override { return 0.0f; }

  // A particle scattered around position, turned with the path when the
  // rotation follows the motion, drifting across direction; into the list.
  void PlaceParticle(math::Vec3 position, math::Vec3 direction);

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ---------------------------------------------------------
  SplinePath& Path() { return path_; }
  const SplinePath& Path() const { return path_; }
  // Particles over the whole path.
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  TimeParam& Lifetime() { return lifetime_; }
  const TimeParam& Lifetime() const { return lifetime_; }
  MediaParamT<unsigned>& ScatterRadius() { return scatter_radius_; }
  const MediaParamT<unsigned>& ScatterRadius() const { return scatter_radius_; }
  // Scene units a second.
  UINTSclaleTo<float>& DriftSpeed() { return drift_speed_; }
  const UINTSclaleTo<float>& DriftSpeed() const { return drift_speed_; }
  // The distance along the path not yet used for placements.
  float Accumulator() const { return accumulator_; }
  const ZQ_SafePtr<PathCursor>& CursorHolder() const { return cursor_; }

 private:
  // The cursor at the path's start, nothing accumulated, the start
  // particle due again.
  void RestartWalk();

  SplinePath path_;
  MediaParamT<unsigned> count_{0u};
  TimeParam lifetime_;
  MediaParamT<unsigned> scatter_radius_{0u};
  UINTSclaleTo<float> drift_speed_;
  float accumulator_ = 0.0f;
  ZQ_SafePtr<PathCursor> cursor_;
  // The particle at the start of this on phase is placed.
  bool start_placed_ = false;
  // The direction of the last placement that had one.
  math::Vec3 direction_{1.0f, 0.0f, 0.0f};
};
