#pragma once
// The Brownian swarm and the fireflies: a fixed number of particles
// wandering inside a rectangle. Each carries an IPR_Brownian that picks a
// new random velocity from time to time and steers the particle back
// towards the rectangle's middle whenever it has left it. The swarm fills
// itself when it starts instead of emitting, and its particles never die.
// The fireflies are the swarm with a glowing trail, a particle tracer's,
// drawn in a batch of its own under them.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/emitters.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system_ctrl.h"
#include "particles/systems/through_space.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/params/shape_params.h"

// The wandering of one particle of a swarm. It reads its swarm's rectangle
// and parameters at every step: it lives no longer than the swarm's list,
// and a copy of a swarm shares none of it.
class IPR_Brownian : public InnerParticleRoutine {
 public:
  // Speed of a new velocity: uniform in [kMinSpeed, kMinSpeed + kSpeedRange].
  static constexpr float kMinSpeed = 75.0f;
  static constexpr float kSpeedRange = 25.0f;
  // Speed at which a particle that has left the rectangle heads back.
  static constexpr float kReturnSpeed = 100.0f;

  // Three draws: the speed, the direction, the timer.
  IPR_Brownian(const MediaQuad& rect, ParamRef displacement, ParamRef retargetRate, ParamRef steerTime);
  // Steers back when outside, aims at a random velocity when the timer runs
  // out inside, and moves by the displacement factor. Always true.
  bool Apply(float dt, Particle& p) override;

  math::Vec3 Velocity() const { return velocity_; }
  void SetVelocity(math::Vec3 v) { velocity_ = v; }
  math::Vec3 Acceleration() const { return acceleration_; }
  float AccelerationTime() const { return acceleration_time_; }
  float Timer() const { return timer_; }
  void SetTimer(float seconds) { timer_ = seconds; }
  bool Inside() const { return inside_; }

 private:
  // A random velocity of the swarm's speeds in the screen's plane.
  static math::Vec3 RandomVelocity();
  // Seconds until the next random velocity: about 1 / rate.
  float NextTimer() const;
  // The velocity reaches target over the steer time.
  void SteerTo(math::Vec3 target);

  const MediaQuad* rect_;
  ParamRef displacement_;
  ParamRef retarget_rate_;
  ParamRef steer_time_;
  math::Vec3 velocity_;
  math::Vec3 acceleration_;
  float acceleration_time_ = 0.0f;
  float timer_ = 0.0f;
  bool inside_ = true;
};

class TPX_BrownAnimation : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_BrownAnimation";
  static constexpr uint32_t kVersion = 1;

  TPX_BrownAnimation();
  // Values and clock, but no particles: theirs refer to the source.
  TPX_BrownAnimation(const TPX_BrownAnimation& other);

  // The base's steps and one batch; a new object (one that keeps no GUID)
  // wanders over the whole screen. Then the swarm is made.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The base's, then the swarm made again: a line that is not continuous
  // restarts it anew, a continuous one has moved it in the warm-up.
  void Reset() override;
  void Stop() override;
  // Its own clock at factor 1, one step of the swarm, plain quads.
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_BrownAnimation>(*this);
  }
  // Nothing: the swarm is made once.
  void EmitParticles(ParticleList&, float) override {}

  // The list cut from its end to the count, or filled up to it from the
  // rectangle, each new particle with its IPR_Brownian (at most
  // kMaxParticles).
  void Spawn();

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ----------------------------------------------------------
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  // Multiplies every move (x 0.04).
  UINTSclaleTo<float>& Displacement() { return displacement_; }
  const UINTSclaleTo<float>& Displacement() const { return displacement_; }
  // New velocities a second (x 0.02 + 0.1).
  UINTSclaleTo<float>& RetargetRate() { return retarget_rate_; }
  const UINTSclaleTo<float>& RetargetRate() const { return retarget_rate_; }
  // Seconds a change of velocity takes (x 0.02 + 0.02).
  UINTSclaleTo<float>& SteerTime() { return steer_time_; }
  const UINTSclaleTo<float>& SteerTime() const { return steer_time_; }
  // Places the swarm and holds it: between corners 0 and 3.
  TPX_RectImitter& Emitter() { return emitter_; }
  const TPX_RectImitter& Emitter() const { return emitter_; }
  // Not stored: the swarm runs at factor 1.
  MediaSpeedParam& OwnSpeed() { return own_speed_; }
  const MediaSpeedParam& OwnSpeed() const { return own_speed_; }

 protected:
  // The step of the frame at t on the swarm's own clock, the particles
  // moved by it.
  float StepSwarm(double t);

 private:
  MediaParamT<unsigned> count_{0u};
  UINTSclaleTo<float> displacement_;
  UINTSclaleTo<float> retarget_rate_;
  UINTSclaleTo<float> steer_time_;
  TPX_RectImitter emitter_;
  MediaSpeedParam own_speed_;
  // The particles Spawn makes, kept so that a restart allocates no list.
  ParticleList born_;
};

class TPX_Firefly : public TPX_BrownAnimation {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_Firefly";
  static constexpr uint32_t kVersion = 2;
  // Batch 0 is the trail's, batch 1 the fireflies'.
  static constexpr int32_t kTrailBatch = 0;
  static constexpr int32_t kFireflyBatch = 1;

  TPX_Firefly() = default;
  // The swarm's copy, and the tracer's without its trail.
  TPX_Firefly(const TPX_Firefly& other);

  // The swarm's steps, the trail's pictures and effects, two batches.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The swarm's, and the trail's particles and glow targets.
  void Stop() override;
  // The swarm's step, the fireflies into batch 1, the tracer's step with
  // them, the trail into batch 0.
  void Update(double t) override;
  // The trail (after the background when its glow screens), the
  // background when the fireflies' glow screens, then the fireflies.
  void Render(ZQ_ABRender& light, int32_t* backgroundUsers) override;
  // The trail's screen glow and the fireflies', each when it draws.
  int32_t NeedsBackground() const override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_Firefly>(*this); }

  // --- record ------------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  // The tracer, then the swarm's whole record; below version 2 the trail
  // takes the fireflies' first picture and their look.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  TPX_ParticleTracer& Tracer() { return tracer_; }
  const TPX_ParticleTracer& Tracer() const { return tracer_; }

 private:
  // The first records kept both pictures in the fireflies' appearance.
  void SplitOldPictures();

  TPX_ParticleTracer tracer_;
};
