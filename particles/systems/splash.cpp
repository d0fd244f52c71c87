/*
 * Starts particles in a rectangle or a sector and gives each a lifetime and a random velocity, for
 * the splash and for the spray derived from it. An emission first settles a number, from a fixed
 * count or from a rate, both led by the time line; EmitCount then creates, sets up and lists that
 * many, as far as there is room. Records nest: each class writes its header and own fields, then
 * its base's record, and loading follows the same order.
 */
#include "particles/systems/splash.h"

#include <algorithm>
#include <cstdint>

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "scene/render/render_context.h"

namespace {

// Half a screen's width as a radius; never negative.
unsigned HalfOf(float w) { return w * 0.5f > 0.0f ? static_cast<unsigned>(w * 0.5f) : 0u; }

}  // namespace

void TPX_SplashPtclSys::Reset() {
  particles_.Clear();
  emitted_ = 0;
}

void TPX_SplashPtclSys::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  appearance_.SetFlags(appearance_.Flags() | ParticleAppearance::kFlagPositionOscillations);
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  // An object that keeps its GUID returns here, so its own rectangle and sector are not
  // overwritten. For a new one on an 800 by 600 screen the middle is (400, 300) and the radius
  // 400.
  if (KeepGuid()) return;
  const RenderContext& rc = CurrentRenderContext();
  const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
  const math::Vec3 middle(w / 2.0f, h / 2.0f, 0.0f);
  rect_emitter_.Rect().SetCentered(w, h, middle);
  sector_emitter_.Point().Store(middle);
  sector_emitter_.Radius().Store(HalfOf(w));
  sector_emitter_.Sector().Width().Store(kPlacedSectorWidth);
}

void TPX_SplashPtclSys::EmitParticles(ParticleList& out, float) {
  EmitCount(out, CountDueAndTake(Timing(), count_.Value(), emitted_));
}

void TPX_SplashPtclSys::EmitCount(ParticleList& out, int32_t n) {
  const TPX_ImetterGeom& emitter =
      choice_.Value() != 0 ? static_cast<const TPX_ImetterGeom&>(sector_emitter_) : rect_emitter_;
  emitter.CreateParticles(out, RoomLeft(particles_, n));
  // The loop walks the whole of out, so out should arrive empty: a particle left in it from before
  // would be set up and listed again.
  for (ParticleList::Holder& p : out) {
    InitParticle(p);
    particles_.PushBack(p);
  }
}

void TPX_SplashPtclSys::InitParticle(ZQ_SafePtr<Particle>& p) const {
  appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(lifetime_.Result()));
  p->AddRoutine(MakeRoutine<IPR_Kinematic>());
  p->velocity = direction_.RandomDirection() * speed_.Result();
}

// --- records -----------------------------------------------------------------------

void TPX_SplashPtclSys::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaQuad(ar, rect_emitter_.Rect());
  WritePoint(ar, sector_emitter_.Point().Value());
  ar->WriteUInt(sector_emitter_.Radius().Value());
  WriteSector(ar, sector_emitter_.Sector());
  ar->WriteInt(choice_.Value());
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(lifetime_.Value());
  WriteSector(ar, direction_);
  ar->WriteUInt(speed_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_SplashPtclSys::ReadFirstFades(ArchiveHolder& ar) {
  appearance_.SizeJitter().SetValue(ar.Read<uint32_t>());
  // Still consumed, because the times after it are read by position.
  ar.Read<int32_t>();  // nothing ever read it
  const uint64_t t1 = ar.Read<uint32_t>(), t2 = ar.Read<uint32_t>(), t3 = ar.Read<uint32_t>();
  const int32_t g = ar.Read<int32_t>();
  // In 64 bits: three stored times may add up to more than 32 hold.
  const uint64_t life = t1 + t2 + t3;
  lifetime_.SetValue(static_cast<uint32_t>(std::min<uint64_t>(life, UINT32_MAX)));
  // The shares are whole percentages of the unclamped sum. Times of 50, 100 and 50 give a life of
  // 200, p1 25 and p2 75; with g at 0 the size gets 0 and 100 and the alpha 25 and 75, while any
  // other g exchanges the pairs.
  if (life != 0) {
    // Fades over no time at all have no shares: the envelopes stay.
    const auto p1 = static_cast<uint32_t>(t1 * 100 / life), p2 = static_cast<uint32_t>((t1 + t2) * 100 / life);
    SetRiseAndFall(appearance_.SizeEnvelope(), g == 0 ? 0u : p1, g == 0 ? 100u : p2);
    SetRiseAndFall(appearance_.AlphaEnvelope(), g == 0 ? p1 : 0u, g == 0 ? p2 : 100u);
  }
  // The first records hold neither a direction nor a speed; without these two lines the values
  // from before loading would remain.
  direction_.Width().Store(360u);
  speed_.SetValue(0u);
}

void TPX_SplashPtclSys::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadMediaQuad(ar, rect_emitter_.Rect());
  sector_emitter_.Point().Store(ReadPoint(ar));
  sector_emitter_.Radius().Store(ar.Read<uint32_t>());
  ReadSector(ar, sector_emitter_.Sector());
  choice_.Store(ar.Read<int32_t>());
  count_.Store(ar.Read<uint32_t>());
  if (version >= 2) {
    lifetime_.SetValue(ar.Read<uint32_t>());
    ReadSector(ar, direction_);
    speed_.SetValue(ar.Read<uint32_t>());
  } else {
    ReadFirstFades(ar);
  }
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

void TPX_SprayPtclSys::EmitParticles(ParticleList& out, float dt) {
  EmitCount(out, counter_.CountToEmit(TimeLineValueOf(Timing()) * dt));
}

void TPX_SprayPtclSys::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  TPX_SplashPtclSys::SaveRecord(ar);
}

void TPX_SprayPtclSys::LoadFields(ArchiveHolder& ar, uint32_t version) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  if (version != 1) {
    TPX_SplashPtclSys::LoadRecord(ar);
    return;
  }
  // The first sprays had a rectangle only, and no count.
  ReadMediaQuad(ar, rect_emitter_.Rect());
  ReadFirstFades(ar);
  // No splash record lies in between here, so the base's is read directly; the sector, choice and
  // count keep their values.
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
