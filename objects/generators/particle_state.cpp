#include "objects/generators/particle_state.h"

#include <cmath>

#include "document/archive_holder.h"

ParticleState::ParticleState(const ParticleState& other)
    : position(other.position), start(other.start) {
  for (int i = 0; i < kChannelCount; ++i) {
    channels[i] = other.channels[i];
    extra[i] = other.extra[i];
  }
  processes_.reserve(other.processes_.size());
  for (const auto& p : other.processes_) processes_.push_back(p->Clone());
}

ParticleState& ParticleState::operator=(const ParticleState& other) {
  if (this != &other) *this = ParticleState(other);
  return *this;
}

bool ParticleState::Apply(float dt) {
  bool keep = true;
  for (const auto& p : processes_) keep = p->Apply(dt, *this) && keep;
  return keep;
}

void UpdateParticleList(ParticleStateList& list, float dt) {
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].Apply(dt)) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

void WriteParticleList(ArchiveHolder& ar, const ParticleStateList& list) {
  ar->WriteULong(static_cast<uint32_t>(list.size()));
  for (const ParticleState& p : list) {
    ar->WriteFloat(p.position.x);
    ar->WriteFloat(p.position.y);
    ar->WriteFloat(p.position.z);
  }
}

math::Vec3 ReadParticlePosition(ArchiveHolder& ar) {
  auto coordinate = [&ar] {
    float v = 0.0f;
    ar->ReadFloat(v);
    return std::isfinite(v) ? v : 0.0f;
  };
  math::Vec3 p;
  p.x = coordinate();
  p.y = coordinate();
  p.z = coordinate();
  return p;
}

void ReadParticleList(ArchiveHolder& ar, ParticleStateList& list) {
  const uint32_t count = ar.ReadCount(12);
  for (uint32_t i = 0; i < count; ++i) {
    ParticleState p;
    p.position = ReadParticlePosition(ar);
    if (list.size() < kMaxGeneratorParticles) list.push_back(std::move(p));
  }
}
