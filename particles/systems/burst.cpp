/*
 * Throws particles out of a point into a sector, as a counted burst or at a rate, and stores their
 * settings. Each EmitParticles works out a number and hands it to EmitCount, which cuts it to the
 * room left, creates the particles and has InitParticle set up each one. The burst's number
 * depends on the time line's value and on emitted_, a running total that goes back to 0 on Reset
 * or while the line is off; the fountain's comes from its counter. Loading accepts older layouts
 * by version.
 */
#include "particles/systems/burst.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "platform/random.h"
#include "scene/timing/time_line.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// The whole circle at most: 360 is every direction.
float ClampedWidth(const MediaSector& sector) { return static_cast<float>(std::min(sector.Width().Value(), 360u)); }

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// --- what the burst family shares -----------------------------------------------

float TimeLineValueOf(const TPX_SmartTiming& timing) {
  const TPX_Timing* line = timing.Current();
  if (!line) return 1.0f;
  const float v = line->GetValue();
  return std::isfinite(v) ? v : 0.0f;
}

// With a count of 100, a value of 0.5 and 30 already emitted, 20 are due and emitted becomes 50.
// If the value then falls, nothing is due until it passes its earlier peak or the line goes off. A
// fraction is cut from n but stays due, since emitted grows by whole particles.
int32_t CountDueAndTake(const TPX_SmartTiming& timing, uint32_t count, int32_t& emitted) {
  const TPX_Timing* line = timing.Current();
  if (line && line->GetState() == TPX_Timing::kOff) emitted = 0;
  // In double and clamped before it becomes an int: a huge count neither
  // overflows nor asks for more than a list holds.
  const double due = double(TimeLineValueOf(timing)) * double(count) - double(emitted);
  int32_t n = 0;
  if (due >= double(kMaxParticles)) {
    n = kMaxParticles;
  } else if (due > 0.0) {
    n = static_cast<int32_t>(due);
  }
  // Added in 64 bits, so the total stops at the largest int32_t instead of overflowing.
  if (n > 0) emitted = static_cast<int32_t>(std::min<int64_t>(int64_t(emitted) + n, std::numeric_limits<int32_t>::max()));
  return n;
}

// The test comes before the cast, which would turn a negative number into a huge size_t.
int32_t RoomLeft(ParticleList& particles, int32_t wanted) {
  return wanted > 0 ? static_cast<int32_t>(particles.RoomInBudget(size_t(wanted))) : 0;
}

// A range of 400 at a speed of 200 gives 2 seconds. A speed that is not a number fails the test
// too and counts as 1.
float RangeLifetime(uint32_t range, float speed) {
  return static_cast<float>(range) / (speed > 0.0f ? speed : 1.0f);
}

math::Vec3 ReadPoint(ArchiveHolder& ar) {
  math::Vec3 p;
  p.x = FiniteOrZero(ar.Read<float>());
  p.y = FiniteOrZero(ar.Read<float>());
  p.z = FiniteOrZero(ar.Read<float>());
  return p;
}

void WritePoint(ArchiveHolder& ar, math::Vec3 p) {
  ar->WriteFloat(p.x);
  ar->WriteFloat(p.y);
  ar->WriteFloat(p.z);
}

void ReadSector(ArchiveHolder& ar, MediaSector& sector) {
  sector.Store(ar.Read<uint32_t>());
  // Storing the angle is not enough: ScreenDirection reads the vector, which would still belong to
  // the old angle.
  sector.UpdateVectors();
  sector.Width().Store(ar.Read<uint32_t>());
}

void WriteSector(ArchiveHolder& ar, const MediaSector& sector) {
  ar->WriteUInt(sector.Value());
  ar->WriteUInt(sector.Width().Value());
}

void SetRiseAndFall(AgeEnvelope& envelope, uint32_t riseEnd, uint32_t fallStart) {
  envelope.RiseEnd().SetValue(riseEnd);
  envelope.FallStart().SetValue(fallStart);
}

// --- the burst ---------------------------------------------------------------------

TPX_BurstPtclSys::TPX_BurstPtclSys() { speed_.SetScaleOffset(kSpeedScale, 0.0f); }

// Both lines belong together: with the old total kept, a burst already thrown in full would have
// nothing due for the emptied list.
void TPX_BurstPtclSys::Reset() {
  particles_.Clear();
  emitted_ = 0;
}

void TPX_BurstPtclSys::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  appearance_.SetFlags(appearance_.Flags() | ParticleAppearance::kFlagPositionOscillations);
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  if (!KeepGuid()) emitter_.PlaceAtScreenCentre();
}

void TPX_BurstPtclSys::EmitParticles(ParticleList& out, float) {
  EmitCount(out, CountDueAndTake(Timing(), count_.Value(), emitted_));
}

void TPX_BurstPtclSys::EmitCount(ParticleList& out, int32_t n) {
  // Particles that find no room are not put off: the burst has already counted them in emitted_.
  emitter_.CreateParticles(out, RoomLeft(particles_, n));
  for (ParticleList::Holder& p : out) {
    InitParticle(p);
    particles_.PushBack(p);
  }
}

math::Vec3 TPX_BurstPtclSys::ScreenDirection() const {
  const math::Vec4& d = sector_.Direction();
  // A sector direction of (0, 1) becomes (0, -1), which points up on the screen.
  return {d.x, -d.y, d.z};
}

float TPX_BurstPtclSys::Lifetime() const { return RangeLifetime(range_.Value(), speed_.Result()); }

// Lifetime and velocity use the same speed, so a particle flying straight dies once it has covered
// the range, measured from its own start point and not from the centre.
void TPX_BurstPtclSys::InitParticle(ZQ_SafePtr<Particle>& p) {
  appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(Lifetime()));
  p->AddRoutine(MakeRoutine<IPR_Kinematic>());
  // Reduced first: a float cannot hold a large angle exactly.
  const float a = static_cast<float>(sector_.Value() % 360u);
  const float width = ClampedWidth(sector_);
  // An angle of 90 with a width of 40 gives directions from 70 to 110.
  const float h = width * 0.5f;
  const bool depth = depth_.Value() != 0;
  const auto direction = [depth](float from, float to) {
    math::Vec3 v;
    if (depth) {
      RandomDirectionInCone(v, 1.0f, from, to);
    } else {
      RandomDirectionInArc(v, 1.0f, from, to);
    }
    return v;
  };
  const float spread = static_cast<float>(spread_.Value());
  math::Vec3 v;
  if (focus_.Value() == 0) {
    v = direction(a - h, a + h);
    // The start point is shifted along the particle's own direction, so its path still leads
    // straight away from the centre.
    const float r = Unit() * spread;
    p->position = p->position + v * r;
  } else {
    // Start points fill a disc (a ball with depth) around the centre and
    // converge on the focus ahead, where the sector's edges meet the
    // spread: the particles cross there and fan out again.
    const float r = Unit() * spread;
    p->position = p->position + direction(0.0f, 360.0f) * r;
    // The factor turns the width into half its angle in radians. A width of 60 has a half angle of
    // 30 degrees with a sine of 0.5, so a spread of 50 puts the focus 100 ahead.
    const float f = spread / std::sin(width * ((math::kPi / 2.0f) / 180.0f));
    // A width of 0 has no crossing point, and with a spread of 0 the focus would be the start
    // point itself, leaving no direction to normalise. Both cases fly along the sector's main
    // direction.
    if (width != 0.0f && spread != 0.0f && std::isfinite(f)) {
      const math::Vec3 focus = emitter_.Point().Value() + ScreenDirection() * f;
      v = math::Normalize(focus - p->position);
    } else {
      v = ScreenDirection();
    }
  }
  const float speed = speed_.Result();
  p->velocity = speed > 0.0f ? v * speed : math::Vec3{};
  p->channels[2] = 0.0f;
}

// --- the burst's record ------------------------------------------------------------

void TPX_BurstPtclSys::SaveRecord(ArchiveHolder& ar) const {
  // The order here is the one LoadFields expects at the current version; a change to the fields
  // needs a new version number and a test for it there.
  ar.WriteRecordHeader(kClassName, kVersion);
  WritePoint(ar, emitter_.Point().Value());
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(speed_.Value());
  ar->WriteUInt(range_.Value());
  ar->WriteInt(depth_.Value());
  WriteSector(ar, sector_);
  ar->WriteInt(focus_.Value());
  ar->WriteUInt(spread_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

// The burst and the first fountain records both read through this, so its order is fixed for both.
void TPX_BurstPtclSys::ReadMotion(ArchiveHolder& ar) {
  speed_.SetValue(ar.Read<uint32_t>());
  range_.Store(ar.Read<uint32_t>());
  depth_.Store(ar.Read<int32_t>());
  ReadSector(ar, sector_);
}

void TPX_BurstPtclSys::ReadOldGravity(ArchiveHolder& ar) {
  appearance_.Gravity().SetValue(ar.Read<uint32_t>());
  appearance_.GravityDirection().Store(ar.Read<int32_t>() != 0 ? 2 : 1);
  appearance_.SetFlags(appearance_.Flags() | ParticleAppearance::kFlagPhysics);
}

void TPX_BurstPtclSys::ForceOldEnvelopes() {
  SetRiseAndFall(appearance_.SizeEnvelope(), 0u, 100u);
  SetRiseAndFall(appearance_.AlphaEnvelope(), 10u, 60u);
}

void TPX_BurstPtclSys::LoadFields(ArchiveHolder& ar, uint32_t version) {
  emitter_.Point().Store(ReadPoint(ar));
  count_.Store(ar.Read<uint32_t>());
  ReadMotion(ar);
  if (version < 4) ReadOldGravity(ar);
  // Version 1 has neither field, so focus and spread keep the values they had, 0 in a new object.
  if (version > 1) {
    focus_.Store(ar.Read<int32_t>());
    spread_.Store(ar.Read<uint32_t>());
  }
  // Before the base block: a newer appearance block there has its own.
  if (version < 3) ForceOldEnvelopes();
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// --- the fountain ------------------------------------------------------------------

void TPX_FontainPtclSys::EmitParticles(ParticleList& out, float dt) {
  // The line's value scales the time: 0.5 over a step of 0.04 counts as 0.02 seconds. The burst's
  // count and emitted_ play no part.
  EmitCount(out, counter_.CountToEmit(TimeLineValueOf(Timing()) * dt));
}

void TPX_FontainPtclSys::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  // The burst's record goes in whole, with its own header and version, so the two versions can
  // change independently.
  TPX_BurstPtclSys::SaveRecord(ar);
}

void TPX_FontainPtclSys::LoadFields(ArchiveHolder& ar, uint32_t version) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  if (version != 1) {
    TPX_BurstPtclSys::LoadRecord(ar);
    return;
  }
  // The first fountains stored the burst's fields of their day inline,
  // without a count, a focus or a spread.
  emitter_.Point().Store(ReadPoint(ar));
  ReadMotion(ar);
  ReadOldGravity(ar);
  ForceOldEnvelopes();
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
