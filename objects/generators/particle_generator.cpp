/*
 * Keeps the clock, the origins and the particles that the concrete generators share. Update steps
 * both lists with the scaled time but does not emit; EmitAlongOrigins is a separate call. It turns
 * elapsed time into a whole count, asks ParticleRoom how much of it fits, and sends each new
 * particle through AttachDefaultProcesses. Saving and loading cover the origins and the emission
 * parameters, with the base class's record last.
 */
#include "objects/generators/particle_generator.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"
#include "scene/timing/time_line.h"

ZQ_ParticleGenerator::ZQ_ParticleGenerator() {
  // The stored 50 times 0.02 is a speed of 1, so by default the generator runs in step with object
  // time.
  speed_.SetScaleOffset(0.02f, 0.0f);
  speed_.SetValue(50u);
}

std::unique_ptr<ZQ_ABObj> ZQ_ParticleGenerator::CreateRenderObject() const {
  return std::make_unique<ZQ_ParticlesObj>(Clone());
}

void ZQ_ParticleGenerator::Stop() {
  ParticleStateList().swap(particles_);
  particle_grant_.Reset();
  origin_grant_.Reset();
  time_ = last_count_time_ = 0.0;
  speed_.ResetClock();
}

void ZQ_ParticleGenerator::Update(double t, ZQ_ParticlesObj&) {
  const float step = speed_.Advance(t);
  time_ += step;
  UpdateParticleList(origins_, step);
  UpdateParticleList(particles_, step);
}

void ZQ_ParticleGenerator::AttachDefaultProcesses(ParticleState& particle, const ParticleState& origin) {
  particle.channels[ParticleState::kAlpha] = origin.channels[ParticleState::kAlpha];
  const float lifetime = lifetime_.Result();
  particle.AddProcess(std::make_unique<PAgeConst>(lifetime));
  particle.AddProcess(std::make_unique<PFade>(ParticleState::kAlpha, 0.0f, lifetime, -1.0f));
  const float length = static_cast<float>(plat::Rand()) / 32767.0f * start_speed_.Result();
  math::Vec3 velocity;
  RandomDirectionInCone(velocity, length, 0.0f, 360.0f);
  particle.AddProcess(std::make_unique<PKinetic>(velocity, math::Vec3{}));
}

namespace {

size_t RoomIn(const ParticleStateList& list, DocumentBudget::Grant& grant, DocumentBudget::Pool pool, size_t cap,
              uint64_t wanted) {
  const size_t held = list.size();
  // Needed before the subtraction below: with more held than the cap, the unsigned cap - held
  // would wrap to a huge number.
  if (held >= cap) return 0;
  // The grant is asked for the new total, not the increase: 90 held, a cap of 100 and 50 wanted
  // ask for 100, and if 95 are allowed the room is 5.
  const uint64_t allowed = grant.Allow(pool, held + std::min<uint64_t>(wanted, cap - held));
  return allowed > held ? size_t(allowed - held) : 0;
}

}  // namespace

size_t ZQ_ParticleGenerator::ParticleRoom(size_t cap, uint64_t wanted) {
  return RoomIn(particles_, particle_grant_, DocumentBudget::Pool::Particles, cap, wanted);
}

size_t ZQ_ParticleGenerator::OriginRoom(size_t cap, uint64_t wanted) {
  return RoomIn(origins_, origin_grant_, DocumentBudget::Pool::Quads, cap, wanted);
}

void ZQ_ParticleGenerator::EmitAlongOrigins(double now, size_t room) {
  // Counted as a whole number of the rate's periods, in double and bounded
  // before it is converted, so a long gap or a huge rate cannot run away.
  constexpr double kMaxCount = PerSecondCounter::kMaxPerCall;
  double due = static_cast<double>(emission_rate_.Result()) * (now - last_count_time_);
  // The clamp below would let a NaN through, and converting one to an integer is undefined.
  if (std::isnan(due)) due = 0.0;
  const int64_t n = static_cast<int64_t>(std::trunc(std::clamp(due, -kMaxCount, kMaxCount)));
  // A count of 0 leaves the time alone so that short frames add up: at 30 a second, steps of 0.01
  // give 0.3, 0.6, 0.9 and then 1.2, which emits one. A negative count, from a time that went
  // back, emits nothing but still moves the mark to now.
  if (n != 0) last_count_time_ = now;
  if (emission_switch_.Value() == 0 || n <= 0) return;

  // n + 1 parts put the particles strictly between the two ends: three go at a quarter, a half and
  // three quarters of the way.
  const float parts = static_cast<float>(n + 1);
  const uint64_t wanted = uint64_t(n) * std::min<uint64_t>(origins_.size(), kMaxGeneratorParticles);
  const size_t limit = particles_.size() + ParticleRoom(std::min(room, kMaxGeneratorParticles), wanted);
  for (const ParticleState& origin : origins_) {
    const math::Vec3 s = origin.start;
    const math::Vec3 d = origin.position - s;
    for (int64_t i = 1; i <= n && particles_.size() < limit; ++i) {
      const float f = static_cast<float>(i);
      ParticleState particle(math::Vec3(s.x + d.x * f / parts, s.y + d.y * f / parts, s.z + d.z * f / parts));
      AttachDefaultProcesses(particle, origin);
      particles_.push_back(std::move(particle));
    }
  }
  for (ParticleState& origin : origins_) origin.MarkStart();
}

float ZQ_ParticleGenerator::TimeLineValue() const {
  const TPX_Timing* line = Timing().Current();
  return line ? line->GetValue() : 1.0f;
}

// --- record --------------------------------------------------------------------

void ZQ_ParticleGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteParticleList(ar, origins_);
  ar->WriteUInt(lifetime_.Value());
  ar->WriteUInt(emission_rate_.Value());
  ar->WriteUInt(size_.Value());
  ar->WriteUInt(start_speed_.Value());
  ar->WriteInt(emission_switch_.Value());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

void ZQ_ParticleGenerator::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 2) ReadParticleList(ar, origins_);
  if (version >= 3) {
    uint32_t v = 0;
    ar->ReadUInt(v);
    lifetime_.SetValue(v);
    ar->ReadUInt(v);
    emission_rate_.Store(v);
    ar->ReadUInt(v);
    size_.SetValue(v);
    ar->ReadUInt(v);
    start_speed_.SetValue(v);
    int32_t on = 0;
    ar->ReadInt(on);
    emission_switch_.Store(on);
  } else {
    // Versions 1 and 2 hold none of these parameters, so they get fixed values with emission
    // switched off.
    lifetime_.SetValue(20u);
    emission_rate_.SetValue(30u);
    size_.SetValue(0u);
    start_speed_.SetValue(0u);
    emission_switch_.Store(0);
  }
  ZQ_ABObj_Constructor::LoadRecord(ar);
}
