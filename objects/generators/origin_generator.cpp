/*
 * Moves, ages and releases short-lived records on a clock scaled by the origin speed. Update turns
 * the object time into a scaled step, and EmitOrigins spends that step twice: first on the records
 * already held, then on the time saved up for new ones. The dead leave and give back their budget
 * share before room is asked for, so their places can be filled in the same step. New records come
 * from the virtual CreateOrigin, so a subclass can change what is released without touching the
 * timing.
 */
#include "objects/generators/origin_generator.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"

namespace {

constexpr float kDegToRad = math::kPi / 180.0f;

}  // namespace

// --- EmissionRecord ----------------------------------------------------------------

void EmissionRecord::Move(EmissionRecord& r, float dt, const float*) {
  // The position must be moved before the velocity changes: it uses the velocity at the start of
  // the step, which makes the result exact for a constant acceleration whatever the step length.
  r.position += r.velocity * dt + r.acceleration * (dt * dt / 2.0f);
  r.velocity += r.acceleration * dt;
}

void EmissionRecord::GrowSize(EmissionRecord& r, float dt, const float* args) { r.size += args[0] * dt; }

void EmissionRecord::FadeIn(EmissionRecord& r, float dt, const float* args) {
  // Life counts down, so this covers the start of a record: with 2 seconds to live and args[1] at
  // 1.5, alpha rises during the first half second.
  if (r.life > args[1]) r.alpha += args[0] * dt;
}

void EmissionRecord::FadeOut(EmissionRecord& r, float dt, const float* args) {
  if (args[1] > r.life) r.alpha -= args[0] * dt;
}

void EmissionRecord::Turn(EmissionRecord& r, float dt, const float* args) {
  // About Z as RotationZ turns a vector, without the matrix: this runs for
  // every puff in every frame.
  const float a = dt * args[0] * kDegToRad;
  const float c = std::cos(a), s = std::sin(a);
  auto turn = [c, s](math::Vec3 v) { return math::Vec3(v.x * c - v.y * s, v.x * s + v.y * c, v.z); };
  // A little every frame for the puff's whole life: kept unit length.
  r.axisA = math::Normalize(turn(r.axisA));
  r.axisB = math::Normalize(turn(r.axisB));
}

void EmissionRecord::AddRoutine(Routine routine, std::initializer_list<float> args) {
  if (count_ >= kMaxRoutines) return;
  Entry& e = routines_[count_++];
  e.routine = routine;
  std::copy_n(args.begin(), std::min(args.size(), kMaxArguments), e.args.begin());
}

void EmissionRecord::RunRoutines(float dt) {
  for (size_t i = 0; i < count_; ++i) routines_[i].routine(*this, dt, routines_[i].args.data());
}

// --- ZQ_ParticleOriginGenerator ----------------------------------------------------

ZQ_ParticleOriginGenerator::ZQ_ParticleOriginGenerator() {
  origin_lifetime_.SetScaleOffset(0.04f, 0.0f);
  origin_speed_.SetScaleOffset(0.02f, 0.0f);
  origin_speed_.SetValue(1u);
}

// Members are copied by name, so a new parameter must be added here too, or the copy silently gets
// its default.
ZQ_ParticleOriginGenerator::ZQ_ParticleOriginGenerator(const ZQ_ParticleOriginGenerator& other)
    : ZQ_StaticGenerator(other),
      origin_lifetime_(other.origin_lifetime_),
      origin_rate_(other.origin_rate_),
      origin_size_(other.origin_size_),
      sector_(other.sector_),
      origin_speed_(other.origin_speed_),
      accumulator_(other.accumulator_) {}

void ZQ_ParticleOriginGenerator::Update(double t, ZQ_ParticlesObj&) { EmitOrigins(AdvanceClock(t)); }

void ZQ_ParticleOriginGenerator::Stop() {
  std::vector<EmissionRecord>().swap(records_);
  record_grant_.Reset();
  accumulator_ = 0.0;
  origin_speed_.ResetClock();
  ZQ_StaticGenerator::Stop();
}

EmissionRecord ZQ_ParticleOriginGenerator::CreateOrigin() {
  EmissionRecord r;
  r.life = origin_lifetime_.Result();
  r.position = Position().Value();
  r.velocity = sector_.RandomDirection() * 100.0f;
  return r;
}

void ZQ_ParticleOriginGenerator::EmitOrigins(float dt) {
  // Aged in order; the dead leave, the rest keep their order.
  auto alive = records_.begin();
  for (EmissionRecord& r : records_) {
    r.life -= dt;
    r.RunRoutines(dt);
    if (r.life < 0.0f) continue;
    // `alive` marks the next free place; until the first death it is the record itself, and the
    // copy is skipped.
    if (&*alive != &r) *alive = r;
    ++alive;
  }
  records_.erase(alive, records_.end());
  record_grant_.ShrinkTo(records_.size());

  accumulator_ += dt;
  // For example, a rate of 50 at a time-line value of 0.5 gives 25 a second, an interval of 0.04.
  const double perSecond = double(TimeLineValue()) * double(origin_rate_.Value());
  // No rate, no release, and nothing to divide by.
  if (!(perSecond > 0.0) || !std::isfinite(perSecond)) return;
  const double interval = 1.0 / perSecond;
  // What is due, as far as the list and the document's quad budget leave room.
  const size_t held = std::min(records_.size(), kMaxRecords);
  // With 0.1 seconds saved and an interval of 0.04, 2 are due and 0.02 seconds stay for the next
  // step. Capping in double first keeps the later conversion to an integer in range even after a
  // long gap.
  const double due = std::min(std::floor(accumulator_ / interval), double(kMaxRecords - held));
  const uint64_t allowed = due >= 1.0 ? record_grant_.Allow(DocumentBudget::Pool::Quads, held + uint64_t(due)) : held;
  const size_t last = size_t(std::max<uint64_t>(allowed, held));
  while (accumulator_ > interval && records_.size() < last) {
    accumulator_ -= interval;
    records_.push_back(CreateOrigin());
  }
  // The list is full: what is still due is dropped, not owed.
  if (accumulator_ > interval) accumulator_ = std::fmod(accumulator_, interval);
}

// --- record --------------------------------------------------------------------

void ZQ_ParticleOriginGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(origin_lifetime_.Value());
  ar->WriteUInt(origin_rate_.Value());
  ar->WriteUInt(origin_size_.Value());
  ar->WriteUInt(sector_.Value());
  ar->WriteUInt(sector_.Width().Value());
  ar->WriteUInt(origin_speed_.Value());
  ZQ_StaticGenerator::SaveRecord(ar);
}

void ZQ_ParticleOriginGenerator::LoadFields(ArchiveHolder& ar, uint32_t version) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  origin_lifetime_.SetValue(v);
  ar->ReadUInt(v);
  origin_rate_.Store(v);
  ar->ReadUInt(v);
  origin_size_.Store(v);
  ar->ReadUInt(v);
  sector_.Store(v);
  // Older records have no width: every record flies along the direction.
  v = 0;
  // Version 1 goes straight from the sector to the speed; reading a width there would shift every
  // later field by one.
  if (version >= 2) ar->ReadUInt(v);
  sector_.Width().Store(v);
  ar->ReadUInt(v);
  origin_speed_.Store(v);
  ZQ_StaticGenerator::LoadRecord(ar);
}
