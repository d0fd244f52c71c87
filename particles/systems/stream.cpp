/*
 * Emits particles from random points of one edge of a quad towards nearby points of the opposite
 * edge, at a rate scaled by the time line. Each new particle goes straight into the system's own
 * list, is set up there and is then moved on to its share of the step. The smoke variant reuses
 * all of this and differs in exchanging corners when first placed and in storing three extra
 * values ahead of the stream's record.
 */
#include "particles/systems/stream.h"

#include <algorithm>
#include <cstdint>

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/random.h"
#include "scene/render/render_context.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// The two corners' values exchanged; nobody is told.
void SwapVectorParams(MediaParamTB<math::Vec3>& a, MediaParamTB<math::Vec3>& b) {
  // A copy, needed because the next line overwrites a.
  const math::Vec3 v = a.Value();
  a.Store(b.Value());
  b.Store(v);
}

}  // namespace

ZQ_StreamPtclSys::ZQ_StreamPtclSys() {
  speed_.SetScaleOffset(kSpeedScale, 0.0f);
  deviation_.SetScaleOffset(kDeviationScale, 0.0f);
}

void ZQ_StreamPtclSys::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  if (KeepGuid()) return;
  const RenderContext& rc = CurrentRenderContext();
  const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
  quad_.SetCentered(w * kPlacedShare, h * kPlacedShare, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
}

void ZQ_StreamPtclSys::EmitParticles(ParticleList&, float dt) {
  // When this comes to 0 the loop is skipped, so the division by n at its end never meets zero.
  const int32_t n = RoomLeft(particles_, counter_.CountToEmit(TimeLineValueOf(Timing()) * dt));
  const math::Vec3 p0 = quad_.Corner(0).Value(), p1 = quad_.Corner(1).Value();
  const math::Vec3 p2 = quad_.Corner(2).Value(), p3 = quad_.Corner(3).Value();
  const float s = deviation_.Result();
  // A jitter beyond 100 % is 100 %: no particle flies backwards.
  const float j = std::clamp(speed_.Jitter().Result(), 0.0f, 1.0f);
  for (int32_t i = 0; i < n; ++i) {
    const float u = Unit();
    const math::Vec3 a = p2 + (p0 - p2) * u;
    // v lies between -s and s. With u at 0.5 and s at 0.2 the target falls between 0.3 and 0.7 of
    // the far edge; the sum is not clamped, so near a corner it may lie past the edge's end.
    const float v = Unit() * 2.0f * s - s;
    const math::Vec3 b = p3 + (p1 - p3) * (u + v);
    const math::Vec3 direction = math::Normalize(b - a);
    ParticleList::Holder p = particles_.SpawnAt(a);
    if (!p) break;
    appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(lifetime_.Result()));
    p->AddRoutine(MakeRoutine<IPR_Kinematic>());
    p->velocity = direction * (speed_.Result() * (Unit() * (1.0f - j) + j));
    // As if born at evenly spaced moments of the step; the first not moved.
    p->Advance(static_cast<float>(i) * dt / static_cast<float>(n));
  }
}

void ZQ_PtclSmoke2::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  ZQ_StreamPtclSys::AttachRenderObject(mech);
  // Tested again because the base's early return does not end this method; without it a loaded
  // quad would be turned over on attaching.
  if (KeepGuid()) return;
  SwapVectorParams(Quad().Corner(0), Quad().Corner(1));
  SwapVectorParams(Quad().Corner(2), Quad().Corner(3));
}

// --- records -----------------------------------------------------------------------

void ZQ_StreamPtclSys::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  WriteMediaQuad(ar, quad_);
  ar->WriteUInt(lifetime_.Value());
  // The speed and its jitter go twice, as every reader expects.
  for (int twice = 0; twice < 2; ++twice) {
    ar->WriteUInt(speed_.Value());
    ar->WriteUInt(speed_.Jitter().Value());
  }
  ar->WriteUInt(deviation_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void ZQ_StreamPtclSys::LoadFields(ArchiveHolder& ar, uint32_t) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  ReadMediaQuad(ar, quad_);
  lifetime_.SetValue(ar.Read<uint32_t>());
  for (int twice = 0; twice < 2; ++twice) {
    // Both passes must be read, or the deviation would be taken from the second copy of the speed.
    speed_.SetValue(ar.Read<uint32_t>());
    speed_.Jitter().SetValue(ar.Read<uint32_t>());
  }
  deviation_.SetValue(ar.Read<uint32_t>());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// Called by SystemVariant between this class's header and the stream's record, so LoadOwnFields
// must read the same values in the same order.
void ZQ_PtclSmoke2::SaveOwnFields(ArchiveHolder& ar) const {
  for (const MediaParamT<unsigned>& v : spare_values_) ar->WriteUInt(v.Value());
  ar->WriteInt(spare_int_);
}

void ZQ_PtclSmoke2::LoadOwnFields(ArchiveHolder& ar) {
  for (MediaParamT<unsigned>& v : spare_values_) v.Store(ar.Read<uint32_t>());
  spare_int_ = ar.Read<int32_t>();
}
