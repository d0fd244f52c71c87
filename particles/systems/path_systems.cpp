/*
 * Births particles along a spline in two ways and stores the settings of both. In the first, a
 * counter decides how many start at the first point, and each gets an oscillation, two strength
 * ramps and a tracker that carries it on. In the second, a cursor moves along the curve and leaves
 * particles at equal spacing, keeping the distance still owed between steps. Both build the curve
 * on attach, and the second emits nothing until attach has also made its cursor.
 */
#include "particles/systems/path_systems.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/random.h"
#include "scene/paths/smart_point.h"
#include "scene/resman/document_budget.h"
#include "scene/timing/time_line.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

}  // namespace

float TravelTime(float length, float speed) {
  const float t = length / speed;
  return std::isfinite(t) ? t : 0.0f;
}

int32_t DueAtPathStart(TPX_ImetterCaunter& counter, const TPX_SmartTiming& timing, const SplinePath& path,
                       ParticleList& particles, float dt, math::Vec3& start) {
  // With too few points the counter is not asked, so it takes in no time, and start stays
  // untouched. A caller may read start only when the result is above 0.
  if (path.GetPointCount() <= 1) return 0;
  start = path.GetPoint(0)->Value();
  return RoomLeft(particles, counter.CountToEmit(TimeLineValueOf(timing) * dt));
}

// --- the particle path ---------------------------------------------------------------

TPX_ParticlePath::TPX_ParticlePath() {
  counter_.Rate().SetScaleOffset(0.2f, 0.0f);
  counter_.Rate().SetValue(100u);
  speed_spread_.SetScaleOffset(-0.01f, 1.0f);
  frequency_.SetScaleOffset(0.0004f, 0.0f);
  for (UINTSclaleTo<float>* f : {&start_factor_, &end_factor_, &ramp_in_end_, &ramp_out_start_}) {
    f->SetScaleOffset(0.01f, 0.0f);
  }
}

TPX_ParticlePath::TPX_ParticlePath(const TPX_ParticlePath& o)
    : TPX_ParticleSystemCtrl(o),
      path_(o.path_),
      counter_(o.counter_),
      travel_speed_(o.travel_speed_),
      speed_spread_(o.speed_spread_),
      lateral_amplitude_(o.lateral_amplitude_),
      noise_switch_(o.noise_switch_),
      frequency_(o.frequency_),
      start_factor_(o.start_factor_),
      end_factor_(o.end_factor_),
      ramp_in_end_(o.ramp_in_end_),
      ramp_out_start_(o.ramp_out_start_) {
  particles_.Clear();
}

void TPX_ParticlePath::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  path_.RebuildCurve();
}

float TPX_ParticlePath::GetWarmUpTime() const { return TravelTime(path_.TotalLength(), travel_speed_.Result()); }

void TPX_ParticlePath::EmitParticles(ParticleList&, float dt) {
  math::Vec3 start;
  const int32_t n = DueAtPathStart(counter_, Timing(), path_, particles_, dt, start);
  for (int32_t i = 0; i < n; ++i) {
    ParticleList::Holder p = MakeSafe<Particle>(start);
    SetUpParticle(p);
    // Ages the births evenly over the step: with n = 4 and dt = 0.04 they get 0, 0.01, 0.02 and
    // 0.03. It must follow SetUpParticle, which adds the routines that move the particle.
    p->Advance(static_cast<float>(i) * dt / static_cast<float>(n));
    particles_.PushBack(p);
  }
}

void TPX_ParticlePath::SetUpParticle(ZQ_SafePtr<Particle>& particle) {
  Particle& p = *particle;
  const float frequency = frequency_.Result();
  if (noise_switch_.Value() != 0) {
    p.channels[6] = 1.0f;
    p.AddRoutine(MakeRoutine<IPR_Perlin>(frequency, p, 6, 1.0f, 0.0f));
  } else {
    // One draw each, in this order.
    p.channels[6] = Unit() - 0.5f;
    const float sign = (plat::Rand() % 2 != 0) ? -1.0f : 1.0f;
    const float phase = Unit() * kTwoPi;
    p.AddRoutine(MakeRoutine<IPR_Harmonic>(sign * frequency, p, 6, 1.0f, phase, 0.0f));
  }
  // The strength ramps run to and from 0 unless the ramp-in ends before the
  // ramp-out starts.
  const float length = path_.TotalLength();
  // Compares the stored values, and equal ones count as not apart. With 60 and 40 the ramps would
  // overlap, so both outer strengths become 0 whatever their own settings say.
  const bool apart = ramp_in_end_.Value() < ramp_out_start_.Value();
  const float a = apart ? start_factor_.Result() : 0.0f;
  const float b = apart ? end_factor_.Result() : 0.0f;
  // The bounds are distances along the path. For a length of 500 with 20 and 80 stored, the
  // strength goes from a to 1 over 0 to 100 and from 1 to b over 400 to 500.
  p.AddRoutine(MakeRoutine<IPR_IncrementM>(a, 1.0f, 0.0f, ramp_in_end_.Result() * length));
  p.AddRoutine(MakeRoutine<IPR_IncrementM>(1.0f, b, ramp_out_start_.Result() * length, length));
  appearance_.InitParticle(particle, MakeAgeRoutine<IPR_PathTracker>(path_, travel_speed_, lateral_amplitude_,
                                                                     speed_spread_.Result()));
}

// Writes the stored whole numbers, not the scaled results. LoadFields must read the same fields in
// the same order.
void TPX_ParticlePath::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteBSplinePoints(ar, path_.Points());
  ar->WriteUInt(counter_.Rate().Value());
  ar->WriteUInt(travel_speed_.Value());
  ar->WriteUInt(speed_spread_.Value());
  ar->WriteUInt(lateral_amplitude_.Value());
  ar->WriteInt(noise_switch_.Value());
  for (const UINTSclaleTo<float>* f : {&frequency_, &start_factor_, &end_factor_, &ramp_in_end_, &ramp_out_start_}) {
    ar->WriteUInt(f->Value());
  }
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_ParticlePath::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadBSplinePoints(ar, path_.Points());
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  // The clone that plays works out the scaled speed.
  travel_speed_.Store(ar.Read<uint32_t>());
  speed_spread_.SetValue(ar.Read<uint32_t>());
  lateral_amplitude_.Store(ar.Read<uint32_t>());
  noise_switch_.Store(ar.Read<int32_t>());
  for (UINTSclaleTo<float>* f : {&frequency_, &start_factor_, &end_factor_, &ramp_in_end_, &ramp_out_start_}) {
    f->SetValue(ar.Read<uint32_t>());
  }
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// --- the particle trace --------------------------------------------------------------

TPX_ParticleTrace::TPX_ParticleTrace() { drift_speed_.SetScaleOffset(1.0f, 0.0f); }

// accumulator_, cursor_ and start_placed_ are not listed and so take their in-class defaults. A
// setting added to the class must be added here as well, or clones silently lose it.
TPX_ParticleTrace::TPX_ParticleTrace(const TPX_ParticleTrace& o)
    : TPX_ParticleSystemCtrl(o),
      path_(o.path_),
      count_(o.count_),
      lifetime_(o.lifetime_),
      scatter_radius_(o.scatter_radius_),
      drift_speed_(o.drift_speed_),
      direction_(o.direction_) {}

void TPX_ParticleTrace::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  path_.RebuildCurve();
  // Made after the rebuild, so that it walks the curve as it now is. RestartWalk then clears what
  // an earlier attach left behind.
  cursor_ = path_.CreateCursor();
  RestartWalk();
}

void TPX_ParticleTrace::RestartWalk() {
  if (cursor_) cursor_->Restart();
  accumulator_ = 0.0f;
  start_placed_ = false;
}

void TPX_ParticleTrace::EmitParticles(ParticleList&, float dt) {
  const TPX_Timing* line = Timing().Current();
  // No time line counts as on here, but the duration is then 0, so the test below still restarts
  // the walk and nothing is placed.
  const bool on = !line || line->GetState() == TPX_Timing::kOn;
  const float length = path_.TotalLength();
  const float duration = line ? line->GetVisibleDuration() : 0.0f;
  const uint32_t count = std::min(count_.Value(), static_cast<uint32_t>(kMaxParticles));
  // The negated comparisons also turn away NaN. A count of 1 would make the spacing divide by 0,
  // and a count of 0 would wrap.
  if (!on || !cursor_ || !(length > 0.0f) || !std::isfinite(length) || !(duration > 0.0f) ||
      !std::isfinite(duration) || count < 2) {
    RestartWalk();
    return;
  }
  // A paused object places nothing: it would pile particles up that never
  // age.
  if (!(dt > 0.0f)) return;
  int32_t budget = RoomLeft(particles_, static_cast<int32_t>(count));
  math::Vec3 position, direction;
  if (!start_placed_) {
    // Set even when there is no room: the start particle is then skipped for this phase, not made
    // up for later.
    start_placed_ = true;
    if (budget > 0) {
      cursor_->AdvanceOffset(0.0f, 0.0f, position, direction);
      PlaceParticle(position, direction);
      --budget;
    }
  }
  // A length of 80, a duration of 4 and dt = 0.25 add 5 a step. With 9 particles the spacing is
  // 10: the second step reaches exactly 10, which is not enough, and the third reaches 15, places
  // one and keeps 5.
  accumulator_ += length * dt / duration;
  const float h = length / static_cast<float>(count - 1);
  while (accumulator_ > h) {
    if (budget == 0) {
      // What the bound leaves is dropped but for the part of a spacing.
      accumulator_ = std::isfinite(accumulator_) ? std::fmod(accumulator_, h) : 0.0f;
      break;
    }
    cursor_->AdvanceOffset(h, 0.0f, position, direction);
    PlaceParticle(position, direction);
    --budget;
    accumulator_ -= h;
  }
}

// direction_ starts as the x axis and is replaced only by a finite direction of some length, so
// the rotations below have an axis even if the first segments give none.
void TPX_ParticleTrace::PlaceParticle(math::Vec3 position, math::Vec3 direction) {
  // A segment of no length has no direction: the last one stands.
  if (math::Length(direction) > 0.0f && std::isfinite(direction.x + direction.y + direction.z)) {
    direction_ = direction;
  }
  math::Vec3 scatter;
  RandomDirectionInArc(scatter, DocumentBudget::ClampSize(static_cast<float>(scatter_radius_.Value())), 0.0f, 360.0f);
  ParticleList::Holder p = MakeSafe<Particle>(position + scatter);
  appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(lifetime_.Result()));
  if (appearance_.RotationMode().Value() == ParticleAppearance::kRotationAlongVelocity) {
    math::Matrix turn;
    RotationBetweenVectors(turn, direction_, {1.0f, 0.0f, 0.0f});
    p->orientation = p->orientation * turn;
  }
  const float angle = Unit() * 360.0f * (math::kPi / 180.0f);
  const math::Matrix about = math::RotationAxis(direction_, angle);
  p->AddRoutine(MakeRoutine<IPR_Kinematic>());
  // The drift starts along z and is turned about the path's direction by a random angle, which
  // leaves its speed as it was. For the direction (1, 0, 0), half a turn takes (0, 0, 5) to (0, 0,
  // -5).
  p->velocity = math::TransformCoord({0.0f, 0.0f, drift_speed_.Result()}, about);
  particles_.PushBack(p);
}

void TPX_ParticleTrace::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteBSplinePoints(ar, path_.Points());
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(lifetime_.Value());
  ar->WriteUInt(scatter_radius_.Value());
  ar->WriteUInt(drift_speed_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

// The state of the walk is not in the record; attach sets it up afresh.
void TPX_ParticleTrace::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadBSplinePoints(ar, path_.Points());
  count_.Store(ar.Read<uint32_t>());
  lifetime_.SetValue(ar.Read<uint32_t>());
  scatter_radius_.Store(ar.Read<uint32_t>());
  drift_speed_.SetValue(ar.Read<uint32_t>());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
