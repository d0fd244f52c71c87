/*
 * Moves, ages, fades and ends particles, one step of dt at a time. Each process keeps its own
 * parameters and talks to the others only through the particle's position and channels. The fade
 * reads the age channel and the steady growth reads the life channel, which other processes
 * advance, so their place in the particle's list decides whether they see this step's value or the
 * last one's.
 */
#include "objects/generators/particle_processes.h"

#include <cmath>

#include "platform/random.h"
#include "scene/params/shape_params.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// A channel index from a subclass or a document; anything else is no channel.
float* Channel(ParticleState& p, int32_t i) {
  return i >= 0 && i < ParticleState::kChannelCount ? &p.channels[i] : nullptr;
}

}  // namespace

bool PLifeConst::Apply(float dt, ParticleState& p) {
  p.channels[ParticleState::kLife] += rate * dt;
  return p.channels[ParticleState::kLife] < 1.0f;
}

float LifeRate(float duration) {
  const float rate = duration > 0.0f ? 1.0f / duration : 0.0f;
  // The reciprocal of a tiny positive duration can overflow to infinity, which also becomes 0.
  return std::isfinite(rate) ? rate : 0.0f;
}

std::unique_ptr<PProcess> LifeProcess(float rate) {
  if (rate > 0.0f) return std::make_unique<PLifeConst>(rate);
  return std::make_unique<PAgeConst>(0.0f);
}

bool PAgeConst::Apply(float dt, ParticleState& p) {
  p.channels[ParticleState::kAge] += dt;
  return p.channels[ParticleState::kAge] < maximum;
}

bool PFade::Apply(float, ParticleState& p) {
  float* c = Channel(p, channel);
  // A spent fade stops here, so the step that added the rest is not repeated while the age stays
  // past the window.
  if (!c || remaining == 0.0f) return true;
  const float age = p.channels[ParticleState::kAge];
  if (from > age) return true;
  if (age >= to) {
    *c += remaining;
    remaining = 0.0f;
    return true;
  }
  // from <= age < to: the window is not empty.
  const float d = (age - from) / (to - from) * remaining;
  *c += d;
  // Moving the start along with the remainder keeps the slope constant. For a window of 0 to 2 and
  // an amount of 1, age 0.5 adds 0.25; at age 1 the share is 0.5 / 1.5 of 0.75, again 0.25.
  remaining -= d;
  from = age;
  return true;
}

bool PSteady::Apply(float dt, ParticleState& p) {
  float* c = Channel(p, channel);
  const float life = p.channels[ParticleState::kLife];
  if (c && from < life && life < to) *c += rate * dt;
  return true;
}

bool PTwinkle::Apply(float dt, ParticleState& p) {
  timer += dt;
  if (timer <= hold) return true;
  // Drawn even when the channel index is invalid, so the sequence of random numbers does not
  // depend on it.
  const int k = plat::Rand() % 3;
  float* c = Channel(p, channel);
  if (k != 0) {
    if (c) *c = base;
    timer = 0.0f;
    hold = Unit() * 2.3f + 0.2f;
  } else {
    const float flash = base * (Unit() * 0.5f + 1.0f);
    if (c) *c = flash;
    hold = 0.2f;
    timer = 0.0f;
  }
  return true;
}

bool PKinetic::Apply(float dt, ParticleState& p) {
  const float half = 0.5f * dt * dt;
  p.position.x += acceleration.x * half + velocity.x * dt;
  p.position.y += acceleration.y * half + velocity.y * dt;
  p.position.z += acceleration.z * half + velocity.z * dt;
  // Updated after the position, which needs the velocity from the start of the step. From rest at
  // acceleration 10, one step of 1 s moves 5, and two of 0.5 s move 1.25 + 3.75, the same.
  velocity += acceleration * dt;
  return true;
}

bool PSpin::Apply(float dt, ParticleState& p) {
  p.channels[ParticleState::kAngle] += rate * dt;
  return true;
}

PBrownian::PBrownian(const BrownianOwner& o) : owner(&o) {
  const float r1 = Unit() * 200.0f - 100.0f;
  const float r2 = Unit() * 200.0f - 100.0f;
  velocity = {r2, r1, 0.0f};
  pause = Unit() * 4.0f + 1.0f;
}

void PBrownian::RampTo(math::Vec3 target, float dt) {
  const float t = owner->BrownianRampTime();
  // A ramp shorter than the step would end in this step before it acted,
  // and a particle found outside would never turn back.
  if (!(t > 0.0f) || !std::isfinite(t) || t < dt) {
    velocity = target;
    acceleration = {};
    ramp = 0.0f;
    return;
  }
  acceleration = (target - velocity) / t;
  ramp = t;
}

bool PBrownian::Apply(float dt, ParticleState& p) {
  const MediaQuad& rect = owner->BrownianRect();
  const math::Vec3 lo = rect.Corner(0).Value();
  const math::Vec3 hi = rect.Corner(3).Value();
  math::Vec3& pos = p.position;
  const bool outside = pos.y > hi.y || pos.y < lo.y || pos.x < lo.x || pos.x > hi.x;
  if (!outside) {
    inside = true;
  } else {
    // Turns back once on leaving, and again only when no ramp is running. Restarting it in every
    // step outside would keep pushing the ramp's end away.
    if (inside || acceleration == math::Vec3{}) {
      const math::Vec3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, 0.0f);
      RampTo(math::Normalize(centre - pos) * 100.0f, dt);
    }
    inside = false;
  }

  pause -= dt;
  if (pause < 0.0f) {
    float length = owner->BrownianPauseLength();
    if (!std::isfinite(length)) length = 0.0f;
    // Between half and one and a half times the owner's length: 2 s gives 1 to 3 s.
    pause = Unit() * (1.5f * length - 0.5f * length) + 0.5f * length;
    // Outside, the pause is still redrawn but no random target replaces the way back to the
    // centre.
    if (inside) {
      const float r1 = Unit() * 200.0f - 100.0f;
      const float r2 = Unit() * 200.0f - 100.0f;
      RampTo({r2, r1, 0.0f}, dt);
    }
  }

  ramp -= dt;
  if (ramp < 0.0f) {
    acceleration = {};
    ramp = 0.0f;
  }

  const float s = owner->BrownianSpeedScale();
  const float half = 0.5f * dt * dt;
  pos.x += (acceleration.x * half + velocity.x * dt) * s;
  pos.y += (acceleration.y * half + velocity.y * dt) * s;
  pos.z += (acceleration.z * half + velocity.z * dt) * s;
  velocity += acceleration * dt;
  return true;
}
