/*
 * Runs drops on a pane: each step ages them, lets close pairs merge, then adds new ones as far as
 * there is room. A new drop gets routines for landing, running and motion and a border routine
 * shared by all, which attach builds, so attach must come before the first emission. Flags decide
 * what acts: a landing drop neither runs, merges nor meets the border, and an absorbed one no
 * longer runs while it slides into its partner and fades.
 */
#include "particles/systems/rain_on_glass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/random.h"
#include "scene/render/render_context.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

void SetTexTransform(Particle& p, float offsetU, float offsetV) {
  p.texTransform[0] = 0.5f;
  p.texTransform[1] = 0.5f;
  p.texTransform[2] = offsetU;
  p.texTransform[3] = offsetV;
}

}  // namespace

// --- the routines --------------------------------------------------------------

IPR_RainFall::IPR_RainFall(Particle& p, math::Vec3 offset) : spot_(p.position) {
  p.flags |= rain::kLanding;
  p.channels[2] = 0.0f;
  p.position = spot_ - offset * (10.0f * p.channels[1]);
}

bool IPR_RainFall::Apply(float dt, Particle& p) {
  // Landed once the time is used up; it stays where the last slide left it.
  if (!(dt < remaining_)) {
    remaining_ = 0.0f;
    p.flags &= ~rain::kLanding;
    // This branch runs again on each later step, so without the flag test it would undo the fade
    // of a drop being absorbed.
    if (!(p.flags & rain::kAbsorbed)) p.channels[2] = 1.0f;
    return true;
  }
  // Taking the share of the time left gives even motion: with 0.4 left and 80 units to go, steps
  // of 0.1 leave 60, then 40.
  const float q = 1.0f - dt / remaining_;
  remaining_ -= dt;
  p.position = spot_ - (spot_ - p.position) * q;
  p.channels[2] = 1.0f - (1.0f - p.channels[2]) * q;
  return true;
}

IPR_RainDynamic::IPR_RainDynamic(math::Vec3 run) : run_(run) { Draw(); }

void IPR_RainDynamic::Draw() {
  friction_ = Unit() * 19.0f + 1.0f;
  interval_ = Unit() * 0.9f + 0.1f;
}

bool IPR_RainDynamic::Apply(float dt, Particle& p) {
  if ((p.flags & (rain::kAbsorbed | rain::kLanding)) || !(p.flags & rain::kRunning)) return true;
  const float s = p.channels[1];
  // Above size 1 no drag holds the drop back. Up to 1, drag grows with the inverse cube of the
  // size: a friction of 2 at size 0.5 gives 2 / 0.125 = 16 times the velocity, which cancels run_
  // at a velocity of run_ / 16.
  if (s > 1.0f) {
    p.acceleration = run_;
  } else if (math::Dot(p.velocity, run_) >= 0.0f) {
    p.acceleration = run_ - p.velocity * (friction_ / (s * s * s));
  } else {
    // A drop never runs backwards.
    p.acceleration = {};
    p.velocity = {};
  }
  // Down to the floor, however fast the drop: below it the merged volume's
  // root would not be a number.
  if (s > kDriestSize) p.channels[1] = std::max(kDriestSize, s - math::Length(p.velocity) * dt * 0.001f);
  if (timer_ > interval_) {
    remembered_ = p.position;
    Draw();
    timer_ = 0.0f;
  } else {
    timer_ += dt;
  }
  return true;
}

bool IPR_RainInteractionRoutine::Apply(float dt, Particle& p) {
  // A landing drop may start outside the pane, where the border could end it before it arrives.
  if (p.flags & rain::kLanding) return true;
  return IPR_InteractionRoutine::Apply(dt, p);
}

// False means p itself can take no partner, before or after this call; true means only this
// partner was unfit. Only p is marked, so the other drop may take in more drops or be absorbed in
// turn.
bool PRA_RainMerge::Execute(Particle& p, ZQ_SafePtr<Particle>& other) {
  if (p.flags & (rain::kAbsorbed | rain::kLanding)) return false;
  if (!other || (other->flags & (rain::kAbsorbed | rain::kLanding))) return true;
  p.AddRoutine(MakeRoutine<IPR_RainMerge>(other, kMergeTime));
  ++started;
  p.flags |= rain::kAbsorbed;
  p.velocity = {};
  p.acceleration = {};
  return false;
}

bool IPR_RainMerge::Apply(float dt, Particle& p) {
  Particle* q = into_.Get();
  if (!q) return false;
  // Completed once the time is used up: no ratio to a time of 0 is taken.
  if (dt > remaining_ || !(remaining_ > 0.0f)) {
    // Volumes add, not sizes: two drops of size 0.5 make one of about 0.63. What goes beyond
    // kLargestSize is lost.
    const float q1 = q->channels[1], p1 = p.channels[1];
    q->channels[1] = std::min(std::pow(q1 * q1 * q1 + p1 * p1 * p1, 1.0f / 3.0f), kLargestSize);
    if (!(q->flags & rain::kRunning)) {
      q->flags |= rain::kRunning;
      SetTexTransform(*q, 0.0f, 0.0f);
      q->orientation = math::Matrix::Identity();
    }
    return false;
  }
  // With dt equal to the time left, k is 0: the drop reaches its partner here and hands over its
  // volume on the next call.
  const float k = 1.0f - dt / remaining_;
  remaining_ -= dt;
  p.channels[2] *= k;
  p.position = q->position - (q->position - p.position) * k;
  return true;
}

// --- the system ------------------------------------------------------------------

ZQ_RainOnGlass::ZQ_RainOnGlass() { run_speed_.SetScaleOffset(1.0f, 0.0f); }

void ZQ_RainOnGlass::Stop() {
  new_drops_.Free();
  pairs_.Release();
  TPX_ParticleSystemCtrl::Stop();
}

void ZQ_RainOnGlass::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  appearance_.SetFlags(appearance_.Flags() | ParticleAppearance::kFlagSizeIsChannel |
                       ParticleAppearance::kFlagAlphaIsChannel);
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  if (!KeepGuid()) {
    const RenderContext& rc = CurrentRenderContext();
    const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
    glass_.Rect().SetCentered(w, h, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
  }
  // Made once the rectangle is final. All drops share this one routine, so nothing about a single
  // drop may be kept in it.
  auto border = std::make_unique<IPR_RainInteractionRoutine>();
  border->SetCondition(std::make_unique<PRC_CrossQuad>(glass_.Rect()));
  border->SetAction(std::make_unique<PRA_Die>());
  interaction_ = ZQ_SafePtr<InnerParticleRoutine>(std::move(border));
  pairs_.Reserve(size_t(kMaxDrops));
}

math::Vec3 ZQ_RainOnGlass::RunVector() const {
  const math::Vec4& d = run_direction_.Direction();
  return {d.x, -d.y, d.z};
}

void ZQ_RainOnGlass::EmitParticles(ParticleList&, float dt) {
  // Ageing first frees the room of dead drops and keeps them out of the pairs. New drops come
  // last, so this call neither ages nor pairs them.
  particles_.AdvanceAndDropDead(dt);
  merge_.started = 0;
  step_work_ = particles_.InteractPairs(static_cast<float>(appearance_.Size().Value()) * kOverlap, merge_, pairs_);
  step_work_ += kWarmUpBirthSteps * merge_.started;
  // The counter's due count, as far as the drops' bound leaves room.
  const int32_t due = counter_.CountToEmit(dt);
  const int32_t room = std::max(0, kMaxDrops - static_cast<int32_t>(std::min(particles_.Size(), size_t(kMaxDrops))));
  glass_.CreateParticles(new_drops_, RoomLeft(particles_, std::min(due, room)));
  step_work_ += kWarmUpBirthSteps * uint64_t(new_drops_.Size());
  for (const ParticleList::Holder& p : new_drops_) {
    InitDrop(*p);
    particles_.PushBack(p);
  }
  new_drops_.Clear();
}

uint64_t ZQ_RainOnGlass::WarmUpStep(float dt) {
  step_work_ = 0;
  StepParticles(dt);
  return 2 * uint64_t(particles_.Size()) + step_work_;
}

void ZQ_RainOnGlass::InitDrop(Particle& p) const {
  // About one drop in four starts out running; the others rest, smaller and turned at random. The
  // same number picks the quarter of the texture, bit 0 for u and bit 1 for v.
  const int32_t k = plat::Rand() % 4;
  const math::Vec3 r = RunVector();
  p.AddRoutine(MakeRoutine<IPR_RainFall>(p, r * static_cast<float>(appearance_.Size().Value())));
  p.AddRoutine(MakeRoutine<IPR_RainDynamic>(r * run_speed_.Result()));
  p.AddRoutine(MakeRoutine<IPR_Kinematic>());
  p.AddRoutine(interaction_);
  // In 64 bits: twice a stored spread and one never wrap, nor does the
  // angle less the spread.
  int64_t angle = appearance_.InitialAngle().Value();
  if (k == 0) {
    p.flags |= rain::kRunning;
  } else {
    p.channels[1] = Unit() * 0.3f + 0.5f;
    const int64_t spread = appearance_.AngleSpread().Value();
    // A spread of 10 gives -10 to 10, and the added one keeps the divisor above 0 for a spread of
    // 0.
    angle += plat::Rand() % (2 * spread + 1) - spread;
  }
  // The C++ remainder keeps the sign, so -30 needs the added turn to become 330.
  angle = (angle % 360 + 360) % 360;
  SetTexTransform(p, (k & 1) ? 0.5f : 0.0f, (k & 2) ? 0.5f : 0.0f);
  p.orientation = math::RotationZ(static_cast<float>(angle) * math::kPi / 180.0f);
}

// --- record ------------------------------------------------------------------------

void ZQ_RainOnGlass::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  WriteMediaQuad(ar, glass_.Rect());
  ar->WriteUInt(run_speed_.Value());
  ar->WriteUInt(run_direction_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void ZQ_RainOnGlass::LoadFields(ArchiveHolder& ar, uint32_t) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  ReadMediaQuad(ar, glass_.Rect());
  run_speed_.SetValue(ar.Read<uint32_t>());
  run_direction_.Store(ar.Read<uint32_t>());
  // RunVector reads the direction vector, so it has to be brought up to date after the stored
  // value changes.
  run_direction_.UpdateVectors();
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
