/*
 * Keeps a set number of particles wandering inside a rectangle, and adds a variant that leaves
 * trails. Spawn fills or trims the list on attach and on reset, and gives each new particle a
 * routine tied to the swarm's own rectangle and parameters. Each frame Update calls StepSwarm,
 * which turns the frame's time into a step of the swarm's clock and moves the particles by it; the
 * quads are then filled from the new positions. The trailing variant also feeds those positions to
 * a tracer, and fills two batches instead of one.
 */
#include "particles/systems/brownian.h"

#include <algorithm>
#include <iterator>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/particle_system.h"
#include "platform/random.h"
#include "scene/layer/ab_render.h"
#include "scene/render/render_context.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// The least retarget rate the stored encoding gives (its offset): 0.1 a
// second.
constexpr float kLeastRetargetRate = 0.1f;

}  // namespace

// --- the wandering ---------------------------------------------------------------

IPR_Brownian::IPR_Brownian(const MediaQuad& rect, ParamRef displacement, ParamRef retargetRate, ParamRef steerTime)
    : rect_(&rect),
      displacement_(displacement),
      retarget_rate_(retargetRate),
      steer_time_(steerTime),
      velocity_(RandomVelocity()),
      timer_(NextTimer()) {}

math::Vec3 IPR_Brownian::RandomVelocity() {
  math::Vec3 v;
  RandomDirectionInArc(v, Unit() * kSpeedRange + kMinSpeed, 0.0f, 360.0f);
  return v;
}

// The result lies between half and one and a half times 1 / rate: a stored 20 gives 20 x 0.02 +
// 0.1 = 0.5 a second, so 1 to 3 seconds. The constructor calls this to initialise timer_, so
// retarget_rate_ must stay declared before it.
float IPR_Brownian::NextTimer() const {
  // A rate the encoding cannot give (0, or not a number) counts as its least.
  const float rate = retarget_rate_.Value();
  const float p = 1.0f / (rate > 0.0f ? rate : kLeastRetargetRate);
  return Unit() * (1.5f * p - 0.5f * p) + 0.5f * p;
}

// Going from 80 to -100 along one axis in 0.5 seconds takes an acceleration of -360. A call during
// an earlier turn replaces that turn and starts from the velocity reached so far.
void IPR_Brownian::SteerTo(math::Vec3 target) {
  const float t = steer_time_.Value();
  if (!(t > 0.0f)) {
    // No time to spread the change over: the velocity is the target at once.
    velocity_ = target;
    acceleration_ = {};
    acceleration_time_ = 0.0f;
    return;
  }
  acceleration_time_ = t;
  acceleration_ = (target - velocity_) / t;
}

bool IPR_Brownian::Apply(float dt, Particle& p) {
  const math::Vec3 a = rect_->Corner(0).Value(), b = rect_->Corner(3).Value();
  const math::Vec3 at = p.position;
  if (at.y > b.y || at.y < a.y || at.x < a.x || at.x > b.x) {
    // Just out, or the last turn back has run out: head for the middle.
    if (inside_ || acceleration_ == math::Vec3()) {
      // A turn under way is left alone, because aiming again at every step would keep pushing its
      // end back. The aim includes z = 0, so a particle off the plane returns to it.
      const math::Vec3 middle((b.x + a.x) * 0.5f - at.x, (b.y + a.y) * 0.5f - at.y, 0.0f - at.z);
      SteerTo(math::Normalize(middle) * kReturnSpeed);
    }
    inside_ = false;
  } else {
    inside_ = true;
  }

  timer_ -= dt;
  if (timer_ < 0.0f) {
    timer_ = NextTimer();
    // Outside, the timer is drawn again but no random velocity is taken, which would cancel the
    // turn back.
    if (inside_) SteerTo(RandomVelocity());
  }

  // The acceleration acts for what is left of its time in this step, at
  // most the step: a frame longer than the steer time still turns the
  // particle, where dropping the acceleration would let it leave for good,
  // so a wanderer outside its rectangle turns back at any frame rate.
  const float acting = std::clamp(acceleration_time_, 0.0f, dt > 0.0f ? dt : 0.0f);
  // Copied because the lines below may clear the acceleration in the very step where its last part
  // still has to act.
  const math::Vec3 accelerated = acceleration_;
  acceleration_time_ -= dt;
  if (acceleration_time_ < 0.0f) {
    acceleration_ = {};
    acceleration_time_ = 0.0f;
  }

  const float g = displacement_.Value();
  // While it acts, the acceleration adds a x acting^2 / 2, and the speed gained then carries on
  // for dt - acting; together that is a x acting x (dt - acting / 2). With dt 0.1 and acting 0.04
  // the factor is 0.0032. The displacement scales the move only, not the velocity kept for the
  // next step.
  p.position = p.position + (velocity_ * dt + accelerated * (acting * (dt - acting / 2.0f))) * g;
  velocity_ = velocity_ + accelerated * acting;
  return true;
}

// --- the swarm ---------------------------------------------------------------------

TPX_BrownAnimation::TPX_BrownAnimation() {
  displacement_.SetScaleOffset(0.04f, 0.0f);
  retarget_rate_.SetScaleOffset(0.02f, 0.1f);
  steer_time_.SetScaleOffset(0.02f, 0.02f);
  own_speed_.SetScaleOffset(0.01f, 0.0f);
  // 100 x 0.01 gives the factor 1. Records leave this value out, so it has to be set here.
  own_speed_.SetValue(100u);
}

TPX_BrownAnimation::TPX_BrownAnimation(const TPX_BrownAnimation& other)
    : TPX_ParticleSystemCtrl(other),
      count_(other.count_),
      displacement_(other.displacement_),
      retarget_rate_(other.retarget_rate_),
      steer_time_(other.steer_time_),
      emitter_(other.emitter_),
      own_speed_(other.own_speed_) {
  particles_.Clear();
}

void TPX_BrownAnimation::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  // This comes before Spawn, which places the new particles by the rectangle.
  if (!KeepGuid()) {
    const RenderContext& rc = CurrentRenderContext();
    const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
    emitter_.Rect().SetCentered(w, h, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
  }
  Spawn();
}

void TPX_BrownAnimation::Reset() {
  TPX_ParticleSystemCtrl::Reset();
  Spawn();
}

void TPX_BrownAnimation::Stop() {
  born_.Free();
  TPX_ParticleSystemCtrl::Stop();
}

// Tops the list up instead of rebuilding it, so repeated calls do not double the swarm: with a
// count of 50 and 30 in the list it asks for 20. The budget may grant fewer, and the swarm then
// stays short until a later call.
void TPX_BrownAnimation::Spawn() {
  const size_t n = std::min<size_t>(count_.Value(), size_t(kMaxParticles));
  while (particles_.Size() > n) particles_.Erase(std::prev(particles_.end()));
  if (particles_.Size() >= n) return;
  emitter_.CreateParticles(born_, static_cast<int32_t>(particles_.RoomInBudget(n - particles_.Size())));
  for (ParticleList::Holder& p : born_) {
    p->AddRoutine(MakeRoutine<IPR_Brownian>(emitter_.Rect(), displacement_, retarget_rate_, steer_time_));
    particles_.PushBack(p);
  }
  // Emptied but not freed, so the next Spawn can reuse the list; Stop frees it.
  born_.Clear();
}

float TPX_BrownAnimation::StepSwarm(double t) {
  appearance_.AdvanceTime(t);
  const float step = own_speed_.Advance(t);
  particles_.AdvanceAndDropDead(step);
  return step;
}

void TPX_BrownAnimation::Update(double t) {
  StepSwarm(t);
  // The size is a percentage here, so 150 becomes 1.5.
  FillPlainQuads(static_cast<float>(appearance_.Size().Value()) * 0.01f);
}

// Writes the stored integers, not the scaled results, since LoadFields passes them back through
// SetValue. Both must keep the same field order, with the base's record last.
void TPX_BrownAnimation::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(count_.Value());
  ar->WriteUInt(displacement_.Value());
  ar->WriteUInt(retarget_rate_.Value());
  ar->WriteUInt(steer_time_.Value());
  WriteMediaQuad(ar, emitter_.Rect());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_BrownAnimation::LoadFields(ArchiveHolder& ar, uint32_t) {
  count_.Store(ar.Read<uint32_t>());
  displacement_.SetValue(ar.Read<uint32_t>());
  retarget_rate_.SetValue(ar.Read<uint32_t>());
  steer_time_.SetValue(ar.Read<uint32_t>());
  ReadMediaQuad(ar, emitter_.Rect());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// --- the fireflies -------------------------------------------------------------------

TPX_Firefly::TPX_Firefly(const TPX_Firefly& other) : TPX_BrownAnimation(other), tracer_(other.tracer_) {
  tracer_.Trail().Clear();
}

void TPX_Firefly::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_BrownAnimation::AttachRenderObject(mech);
  tracer_.Appearance().ReloadTextureFrames();
  tracer_.Appearance().LoadEffects();
  // Must follow the swarm's attach, which sets one batch, because Update fills batch 1 as well.
  if (mech) mech->ResizeBatches(2);
}

void TPX_Firefly::Stop() {
  tracer_.Stop();
  TPX_BrownAnimation::Stop();
}

// The swarm moves first, so the tracer sees this frame's positions, and the trail's batch is
// filled last, after the tracer has taken its step.
void TPX_Firefly::Update(double t) {
  const float step = StepSwarm(t);
  appearance_.FillBatch(particles_, mech_, appearance_.Size().Value(), kFireflyBatch);
  tracer_.Trace(particles_, static_cast<float>(appearance_.Size().Value()), step);
  const ParticleAppearance& trail = tracer_.Appearance();
  trail.FillBatch(tracer_.Trail(), mech_, trail.Size().Value(), kTrailBatch);
}

// Gives 0, 1 or 2. The conditions must stay the same as those in Render, so that the count matches
// the takes made there.
int32_t TPX_Firefly::NeedsBackground() const {
  return (tracer_.Appearance().GlowTakesBackground(mech_, kTrailBatch) ? 1 : 0) +
         (appearance_.GlowTakesBackground(mech_, kFireflyBatch) ? 1 : 0);
}

void TPX_Firefly::Render(ZQ_ABRender& light, int32_t* backgroundUsers) {
  // Each take under the condition it was counted, just before the glow
  // that screens onto it.
  ParticleAppearance& trail = tracer_.Appearance();
  if (trail.GlowTakesBackground(mech_, kTrailBatch)) light.TakeBackground(backgroundUsers);
  trail.DrawBatch(mech_, kTrailBatch, light);
  // The trail is already drawn at this point, so the fireflies' glow can screen onto it too.
  if (appearance_.GlowTakesBackground(mech_, kFireflyBatch)) light.TakeBackground(backgroundUsers);
  appearance_.DrawBatch(mech_, kFireflyBatch, light);
}

void TPX_Firefly::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  tracer_.Save(ar);
  TPX_BrownAnimation::SaveRecord(ar);
}

void TPX_Firefly::LoadFields(ArchiveHolder& ar, uint32_t version) {
  tracer_.Load(ar);
  TPX_BrownAnimation::LoadRecord(ar);
  // Has to wait for the swarm's record, because the split reads the appearance loaded with it.
  if (version < 2) SplitOldPictures();
}

void TPX_Firefly::SplitOldPictures() {
  ParticleAppearance& trail = tracer_.Appearance();
  const std::vector<ZQ_ImageFileLink>& links = appearance_.ImageSet().Value().frames;
  // With fewer than two there is nothing to split: both keep what they read.
  if (links.size() >= 2) {
    // Copies, not references: the second assign below rewrites the list that links refers to.
    // Picture 0 goes to the trail and picture 1 to the fireflies; further ones are dropped.
    const ZQ_ImageFileLink first = links[0], second = links[1];
    trail.ImageSet().MutableValue().frames.assign(1, first);
    appearance_.ImageSet().MutableValue().frames.assign(1, second);
  }
  // Colour, transparency and effect are copied even when there were too few pictures to split.
  trail.Colour().Color().SetValue(appearance_.Colour().Color().Value());
  trail.Colour().Transparency().CopyFrom(appearance_.Colour().Transparency());
  trail.EffectLink() = appearance_.EffectLink();
}
