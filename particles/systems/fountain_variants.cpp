/*
 * Sets up the particles of the fire and smoke fountains and the slower scales of the fog. Both
 * InitParticle methods add a step to the fountain's own set-up, and the step's place before or
 * after that call matters. Fields are read back in exactly the order they were written, since
 * nothing in the stream names them.
 */
#include "particles/systems/fountain_variants.h"

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"

// --- the fire ------------------------------------------------------------------------

void ZQ_PtclFire::InitParticle(ZQ_SafePtr<Particle>& p) {
  TPX_FontainPtclSys::InitParticle(p);
  // Assigned last, because the set-up above brings the appearance's own acceleration, which this
  // replaces.
  p->acceleration = ScreenDirection() * appearance_.Gravity().Result();
}

void ZQ_PtclFire::SaveOwnFields(ArchiveHolder& ar) const {
  ar->WriteInt(spare_int_);
  for (const MediaParamT<unsigned>& v : spare_values_) ar->WriteUInt(v.Value());
}

void ZQ_PtclFire::LoadOwnFields(ArchiveHolder& ar) {
  spare_int_ = ar.Read<int32_t>();
  for (MediaParamT<unsigned>& v : spare_values_) v.Store(ar.Read<uint32_t>());
}

// --- the smoke -----------------------------------------------------------------------

ZQ_PtclSmoke::ZQ_PtclSmoke() { wind_.SetScaleOffset(kWindScale, kWindOffset); }

void ZQ_PtclSmoke::InitParticle(ZQ_SafePtr<Particle>& p) {
  // A wind value of 60 gives 60 x 10 - 500 = 100 along x.
  p->AddRoutine(MakeRoutine<IPR_Wind>(math::Vec2(wind_.Result(), 0.0f), 0.0f, appearance_.AirResistance().Result()));
  appearance_.SetFlags(appearance_.Flags() & ~ParticleAppearance::kFlagPhysics);
  TPX_FontainPtclSys::InitParticle(p);
}

void ZQ_PtclSmoke::SaveOwnFields(ArchiveHolder& ar) const {
  ar->WriteUInt(spare_value_.Value());
  ar->WriteUInt(wind_.Value());
}

void ZQ_PtclSmoke::LoadOwnFields(ArchiveHolder& ar) {
  spare_value_.Store(ar.Read<uint32_t>());
  wind_.SetValue(ar.Read<uint32_t>());
}

// --- the fog ------------------------------------------------------------------------

ZQ_PtclFog::ZQ_PtclFog() {
  appearance_.RotationClock().SetScaleOffset(kRotationClockScale, 0.0f);
  speed_.SetScaleOffset(kSpeedScale, 0.0f);
  Counter().Rate().SetScaleOffset(kRateScale, 0.0f);
}
