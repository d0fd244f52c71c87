#pragma once
// The particle processes the generators compose their particles of:
// lifetime limits, fades and ramps of one channel, flicker, ballistic
// motion, spin and a bounded random wander. The order of random draws in
// each is part of how it looks.
#include <cstdint>
#include <memory>

#include "objects/generators/particle_state.h"
#include "platform/math.h"

class MediaQuad;

// Ends the particle once its life channel reaches 1.
class PLifeConst final : public PProcessT<PLifeConst> {
 public:
  explicit PLifeConst(float rate) : rate(rate) {}
  bool Apply(float dt, ParticleState& p) override;

  float rate;  // life per second
};

// 1 / duration for a duration that is a positive number with a finite
// rate, else 0: no life runs out at an infinite or undefined rate.
float LifeRate(float duration);

// Ends the particle once its age reaches the maximum.
class PAgeConst final : public PProcessT<PAgeConst> {
 public:
  explicit PAgeConst(float maximum) : maximum(maximum) {}
  bool Apply(float dt, ParticleState& p) override;

  float maximum;  // seconds
};

// A life of that rate (PLifeConst), or without a rate an age limit of 0
// (PAgeConst): the particle ends in its first step.
std::unique_ptr<PProcess> LifeProcess(float rate);

// Adds an amount to one channel linearly over an age window. Each step adds
// the share of what remains that it covers, and the step that reaches the
// end adds the rest, so the channel moves by exactly the amount whatever the
// steps were.
class PFade final : public PProcessT<PFade> {
 public:
  PFade(int32_t channel, float from, float to, float amount)
      : channel(channel), from(from), to(to), remaining(amount) {}
  bool Apply(float dt, ParticleState& p) override;

  int32_t channel;
  float from;  // age where the window starts; moves with each step
  float to;
  float remaining;
};

// Grows one channel at a rate while the life lies strictly inside a window.
class PSteady final : public PProcessT<PSteady> {
 public:
  PSteady(int32_t channel, float from, float to, float rate) : channel(channel), from(from), to(to), rate(rate) {}
  bool Apply(float dt, ParticleState& p) override;

  int32_t channel;
  float from;
  float to;
  float rate;  // per second
};

// Flicker: one channel holds its base value for 0.2 to 2.5 s, or flashes to
// 1.0 to 1.5 times it for 0.2 s (one time in three).
class PTwinkle final : public PProcessT<PTwinkle> {
 public:
  PTwinkle(int32_t channel, float timer, float base, float hold)
      : channel(channel), timer(timer), base(base), hold(hold) {}
  bool Apply(float dt, ParticleState& p) override;

  int32_t channel;
  float timer;
  float base;
  float hold;  // seconds
};

// Constant acceleration.
class PKinetic final : public PProcessT<PKinetic> {
 public:
  PKinetic(math::Vec3 velocity, math::Vec3 acceleration) : velocity(velocity), acceleration(acceleration) {}
  bool Apply(float dt, ParticleState& p) override;

  math::Vec3 velocity;
  math::Vec3 acceleration;
};

// Turns the angle channel.
class PSpin final : public PProcessT<PSpin> {
 public:
  explicit PSpin(float rate) : rate(rate) {}
  bool Apply(float dt, ParticleState& p) override;

  float rate;  // radians per second
};

// What a wandering particle reads of its owner every step. The owner
// outlives its particles.
class BrownianOwner {
 public:
  // Corner 0 holds the least x and y, corner 3 the greatest.
  virtual const MediaQuad& BrownianRect() const = 0;
  virtual float BrownianSpeedScale() const = 0;
  virtual float BrownianPauseLength() const = 0;  // seconds
  virtual float BrownianRampTime() const = 0;     // seconds

 protected:
  ~BrownianOwner() = default;
};

// A random wander inside the owner's rectangle: after each pause the
// velocity eases towards a random one (components -100..100) over the ramp
// time, and towards the centre at speed 100 whenever the particle is found
// outside.
class PBrownian final : public PProcessT<PBrownian> {
 public:
  // Three draws: the velocity's y, then its x, then the first pause.
  explicit PBrownian(const BrownianOwner& owner);
  bool Apply(float dt, ParticleState& p) override;

  const BrownianOwner* owner;
  math::Vec3 velocity;
  math::Vec3 acceleration;
  float ramp = 0.0f;   // seconds of easing left
  float pause = 0.0f;  // seconds to the next target
  bool inside = true;

 private:
  // Eases towards target over the owner's ramp time; a ramp time that is
  // not a positive number, or shorter than the step dt, takes the target at
  // once.
  void RampTo(math::Vec3 target, float dt);
};
