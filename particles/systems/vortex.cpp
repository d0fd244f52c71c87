/*
 * Emits particles at a point and bends their paths by remaking each one's velocity from its
 * current offset to that point. On emission the arms' phase is turned first, so the new particles
 * start in directions that already include this frame's turn. One spiral routine is made with the
 * first particle and shared by the later ones. It refers to this object's own parameters, so a
 * changed value acts on particles already in flight. Saving and loading walk the same fields in
 * the same order, with the base block last.
 */
#include "particles/systems/vortex.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/random.h"

namespace {

bool Finite(const math::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool IPR_VortexVel::Apply(float, Particle& p) {
  if (!Finite(p.position)) return false;
  const math::Vec3 d = p.position - centre_->Value();
  const float length = math::Length(d);
  // Also avoids the division by zero below: a particle still at the centre keeps the start
  // velocity InitParticle drew, which carries it off the centre.
  if (!(length > 0.0f)) return true;
  math::Vec3 t(d.y, -d.x, 0.0f);
  if (reverse_->Value() != 0) t = -t;
  // With offset (3, 4, 0), radial 10, angular 0.5 and no reverse: (6, 8, 0) - (4, -3, 0) * 0.5 =
  // (4, 9.5, 0).
  const math::Vec3 v = d / length * radial_.Value() - t * angular_.Value();
  if (!Finite(v)) return false;
  p.velocity = v;
  return true;
}

TPX_VortexPtclSys::TPX_VortexPtclSys() {
  radial_.SetScaleOffset(kRadialScale, 0.0f);
  angular_.SetScaleOffset(kAngularScale, 0.0f);
  rotation_.SetScaleOffset(kRotationScale, 0.0f);
}

// spiral_ is left out of the list and so stays null: the copy makes its own routine, bound to its
// own parameters, at its first particle.
TPX_VortexPtclSys::TPX_VortexPtclSys(const TPX_VortexPtclSys& other)
    : TPX_ParticleSystemCtrl(other),
      emitter_(other.emitter_),
      counter_(other.counter_),
      radial_(other.radial_),
      angular_(other.angular_),
      reverse_(other.reverse_),
      sector_(other.sector_),
      arms_(other.arms_),
      rotation_(other.rotation_),
      rotation_direction_(other.rotation_direction_),
      range_(other.range_) {
  particles_.Clear();
  counter_.SetCarry(0.0f);
}

void TPX_VortexPtclSys::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  if (!KeepGuid()) emitter_.PlaceAtScreenCentre();
}

void TPX_VortexPtclSys::EmitParticles(ParticleList& out, float dt) {
  const float step = rotation_.Result() * dt;
  last_step_ = step;
  // A step that is not finite is skipped, since once added it would spoil the phase for good.
  if (std::isfinite(step)) {
    phase_ = std::fmod(phase_ + double(step), 360.0);
    // fmod keeps the sign, so -10 becomes 350, while 370 has already come down to 10.
    if (phase_ < 0.0) phase_ += 360.0;
  }
  last_dt_ = dt;
  emitter_.CreateParticles(out, RoomLeft(particles_, counter_.CountToEmit(TimeLineValueOf(Timing()) * dt)));
  for (ParticleList::Holder& p : out) {
    InitParticle(p);
    particles_.PushBack(p);
  }
}

float TPX_VortexPtclSys::Lifetime() const { return RangeLifetime(range_.Value(), radial_.Result()); }

void TPX_VortexPtclSys::InitParticle(ZQ_SafePtr<Particle>& p) {
  appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(Lifetime()));
  p->AddRoutine(MakeRoutine<IPR_Kinematic>());
  if (!spiral_) spiral_ = MakeRoutine<IPR_VortexVel>(emitter_.Point(), radial_, angular_, reverse_);
  p->AddRoutine(spiral_);
  // Reduced first, as in the burst family.
  const float a = static_cast<float>(sector_.Value() % 360u);
  const float h = static_cast<float>(std::min(sector_.Width().Value(), 360u)) * 0.5f;
  float lo = a - h, hi = a + h;
  // At rotation 0 the phase is ignored, even one left over from earlier turning.
  if (rotation_.Value() > 0) {
    const float phase = static_cast<float>(phase_);
    lo += rotation_direction_.Value() == 0 ? -phase : phase;
    hi += rotation_direction_.Value() == 0 ? -phase : phase;
  }
  // No arms count as one.
  const uint32_t arms = std::max(arms_.Value(), 1u);
  // Picks one arm at random: with 3 arms the offset is 0, 120 or 240 degrees.
  const float offset = static_cast<float>(static_cast<uint32_t>(plat::Rand()) % arms) * (360.0f / float(arms));
  RandomDirectionInArc(p->velocity, radial_.Result(), lo + offset, hi + offset);
}

// --- record ------------------------------------------------------------------------

void TPX_VortexPtclSys::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  WritePoint(ar, emitter_.Point().Value());
  ar->WriteUInt(radial_.Value());
  ar->WriteUInt(angular_.Value());
  ar->WriteInt(reverse_.Value());
  WriteSector(ar, sector_);
  ar->WriteUInt(arms_.Value());
  ar->WriteUInt(rotation_.Value());
  ar->WriteInt(rotation_direction_.Value());
  ar->WriteUInt(range_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

// The reads must keep SaveRecord's order, as the fields carry no tags.
void TPX_VortexPtclSys::LoadFields(ArchiveHolder& ar, uint32_t) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  emitter_.Point().Store(ReadPoint(ar));
  radial_.SetValue(ar.Read<uint32_t>());
  angular_.SetValue(ar.Read<uint32_t>());
  reverse_.Store(ar.Read<int32_t>());
  ReadSector(ar, sector_);
  arms_.Store(ar.Read<uint32_t>());
  // The running copy works its factor out again.
  rotation_.Store(ar.Read<uint32_t>());
  rotation_direction_.Store(ar.Read<int32_t>());
  range_.Store(ar.Read<uint32_t>());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
