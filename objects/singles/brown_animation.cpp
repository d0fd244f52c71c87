/*
 * Keeps a set of wandering particles at the requested count and writes them as one layer of quads
 * each frame. Update advances the frame clock, lets the base move the particles, then fits their
 * number and fills layer 0, which Draw later shows. The particles' PBrownian processes read their
 * settings back through the BrownianOwner side of this object, so each must point at the object
 * that holds it.
 */
#include "objects/singles/brown_animation.h"

#include <algorithm>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particles_obj.h"
#include "objects/generators/quad_builders.h"
#include "objects/singles/animation_frames.h"
#include "platform/random.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

}  // namespace

ZQ_BrownAnimation::ZQ_BrownAnimation() {
  // With this scale a value of 50 gives 0.5, so a picture 64 pixels wide makes a quad 32 wide.
  quad_size_.SetScaleOffset(0.01f, 0.0f);
  wander_speed_.SetScaleOffset(0.04f, 0.0f);
  frame_speed_.SetScaleOffset(0.01f, 0.0f);
  frame_speed_.SetValue(100u);
  // The offset keeps the pause at 0.25 even for a value of 0; the ramp time below likewise never
  // falls under 0.02.
  pause_.SetScaleOffset(0.08f, 0.25f);
  ramp_time_.SetScaleOffset(0.02f, 0.02f);
}

ZQ_BrownAnimation::ZQ_BrownAnimation(const ZQ_BrownAnimation& other)
    : ZQ_ParticleRctRgnGenerator(other),
      BrownianOwner(other),
      count_(other.count_),
      quad_size_(other.quad_size_),
      wander_speed_(other.wander_speed_),
      frame_speed_(other.frame_speed_),
      pause_(other.pause_),
      ramp_time_(other.ramp_time_) {
  // A copied process would still name the source as its owner and be left dangling once the source
  // is gone. The cast leaves processes of other kinds alone.
  for (ParticleState& p : Particles())
    for (std::unique_ptr<PProcess>& process : p.Processes())
      if (auto* wander = dynamic_cast<PBrownian*>(process.get())) wander->owner = this;
}

void ZQ_BrownAnimation::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_ParticleRctRgnGenerator::AttachRenderObject(object);
  Particles().clear();
  if (object) object->SetLayerCount(1);
}

void ZQ_BrownAnimation::FitParticles(size_t count) {
  ParticleStateList& list = Particles();
  // Cutting from the end keeps the older particles where they are: from 8 down to 5, those at 5 to
  // 7 go.
  if (list.size() > count) list.erase(list.begin() + std::ptrdiff_t(count), list.end());
  if (list.size() >= count) return;
  list.reserve(count);
  // Corners 0 and 3 are taken as opposite ends of the rectangle, so x and y can be picked
  // independently between them.
  const math::Vec3 lo = Region().Corner(0).Value();
  const math::Vec3 hi = Region().Corner(3).Value();
  while (list.size() < count) {
    const float y = Unit() * (hi.y - lo.y) + lo.y;
    const float x = Unit() * (hi.x - lo.x) + lo.x;
    ParticleState& p = list.emplace_back(math::Vec3(x, y, 0.0f));
    p.AddProcess(std::make_unique<PBrownian>(*this));
  }
}

void ZQ_BrownAnimation::Update(double t, ZQ_ParticlesObj& object) {
  frame_speed_.Advance(t);
  StepFirstFrames(*this, frame_speed_.Elapsed(), false);
  ZQ_ParticleGenerator::Update(t, object);
  // Runs after the base update, so a particle added here is first drawn at its starting place.
  FitParticles(std::min<size_t>(count_.Value(), kMaxCount));
  const ParticleStateList& list = Particles();
  const int32_t n = int32_t(list.size());
  object.ResizeLayer(0, n);
  // The layer has already been resized, so a count of 0 empties it before this return. UnlockLayer
  // is reached only after a successful lock.
  if (n == 0 || !object.LockLayer(0)) return;
  const FrameSize size = FirstFrameSize(*this, quad_size_.Result());
  const uint32_t colour = Colour().Color().Value();
  const uint8_t opacity = Colour().Alpha();
  for (int32_t i = 0; i < n; ++i) {
    const math::Vec3& c = list[size_t(i)].position;
    QuadVertices q = BuildSpriteQuad(c.x, c.y, c.z, size.width, size.height);
    PackVertexColor(colour, opacity, 1.0f, q.data());
    object.SetQuad(0, i, q);
  }
  object.UnlockLayer(0);
}

void ZQ_BrownAnimation::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) { DrawSingleLayer(layer, object); }

bool ZQ_BrownAnimation::NeedsBackground() const {
  return ZQ_TexParticleGenerator::NeedsBackground() && HasFrame(0);
}

void ZQ_BrownAnimation::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(count_.Value());
  for (const UINTSclaleTo<float>* p : {&quad_size_, &wander_speed_, &pause_, &ramp_time_}) ar->WriteUInt(p->Value());
  ar->WriteUInt(frame_speed_.Value());
  ZQ_ParticleRctRgnGenerator::SaveRecord(ar);
}

void ZQ_BrownAnimation::LoadFields(ArchiveHolder& ar, uint32_t version) {
  count_.Store(ar.Read<uint32_t>());
  for (UINTSclaleTo<float>* p : {&quad_size_, &wander_speed_, &pause_, &ramp_time_}) p->SetValue(ar.Read<uint32_t>());
  // Version 1 records carry no frame speed, so the constructor's 100 stays. The reads must follow
  // the order of SaveRecord, with the region part last.
  if (version > 1) frame_speed_.Store(ar.Read<uint32_t>());
  ZQ_ParticleRctRgnGenerator::LoadRecord(ar);
}
