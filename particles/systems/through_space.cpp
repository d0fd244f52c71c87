#include "particles/systems/through_space.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "platform/random.h"
#include "scene/render/render_context.h"
#include "scene/resman/document_budget.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// (length, 0, 0) or (0, length, 0) through m as TransformCoord takes it, row
// being the matrix row the axis picks.
math::Vec3 AxisThrough(float length, const float (&row)[4], const math::Matrix& m) {
  const float w = length * row[3] + m.m[3][3];
  const math::Vec3 v(length * row[0] + m.m[3][0], length * row[1] + m.m[3][1], length * row[2] + m.m[3][2]);
  return (w == 1.0f || w == 0.0f) ? v : v / w;
}

}  // namespace

// --- flight through space ------------------------------------------------------

TPX_ThroughSpaceCtrl::TPX_ThroughSpaceCtrl() {
  rotation_speed_.SetScaleOffset(0.4f, 0.0f);
  rotation_speed_.SetValue(1u);
  flight_speed_.SetScaleOffset(0.01f, 0.0f);
  flight_speed_.SetValue(1u);
}

void TPX_ThroughSpaceCtrl::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  if (KeepGuid()) return;
  const RenderContext& rc = CurrentRenderContext();
  const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
  emitter_.Rect().SetCentered(w, h, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
  const math::Vec3 a = emitter_.Rect().Corner(0).Value(), b = emitter_.Rect().Corner(3).Value();
  vanishing_point_.Store(math::Vec3((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, 0.0f));
}

void TPX_ThroughSpaceCtrl::EmitParticles(ParticleList& out, float dt) {
  const int32_t n = counter_.CountToEmit(TimeLineValueOf(Timing()) * dt);
  emitter_.CreateParticles(out, RoomLeft(particles_, n));
  for (ParticleList::Holder& p : out) {
    p->AddRoutine(MakeRoutine<IPR_Kinematic>());
    appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(kLifetime));
    p->position.z = outward_ ? 0.0f : 1.0f;
    p->velocity.z = outward_ ? kDepthSpeed : -kDepthSpeed;
  }
  // Drawn in list order: the nearest last.
  if (outward_) {
    particles_.AppendShared(out);
  } else {
    particles_.PrependShared(out);
  }
}

void TPX_ThroughSpaceCtrl::Update(double t) {
  const float flight = flight_speed_.Advance(t);
  const float turn = rotation_speed_.Advance(t);
  appearance_.AdvanceTime(t);
  // Aged and moved twice a frame: the old particles here, all of them again
  // with the new ones in the step.
  particles_.AdvanceAndDropDead(flight);
  StepParticles(flight);
  angle_ = std::fmod(angle_ + (rotation_direction_.Value() != 0 ? -double(turn) : double(turn)), 360.0);
  if (!std::isfinite(angle_)) angle_ = 0.0;
  if (angle_ < 0.0) angle_ += 360.0;
  FillDepthQuads();
}

void TPX_ThroughSpaceCtrl::FillDepthQuads() {
  ParticleBatch* batch = mech_ ? mech_->Batch(0) : nullptr;
  if (!batch) return;
  const math::Vec3 vp = vanishing_point_.Value();
  math::Matrix turn;
  BuildRotationAboutPoint(turn, vp, math::Vec3(0.0f, 0.0f, 1.0f), static_cast<float>(angle_));
  batch->UpdateWorld(turn);
  if (!appearance_.CanDraw()) {
    batch->SetQuadCount(0);
    return;
  }
  const int32_t n = static_cast<int32_t>(std::min(particles_.Size(), size_t(kMaxParticles)));
  // Every quad is written whole below, its texture coordinates too.
  batch->Reserve(n);
  if (!batch->Lock()) {
    batch->SetQuadCount(0);
    return;
  }
  // The frame's corners as PrepareBatch writes them, flipped as the
  // appearance says.
  const ParticleTextureFrames& frames = appearance_.TextureFrames().front();
  float left = 0.0f, right = frames.uScale, top = 0.0f, bottom = frames.vScale;
  if (appearance_.HorizontalFlip().Value() != 0) std::swap(left, right);
  if (appearance_.VerticalFlip().Value() != 0) std::swap(top, bottom);
  const float cornerU[4] = {left, left, right, right};
  const float cornerV[4] = {bottom, top, bottom, top};

  const float w = static_cast<float>(appearance_.Size().Value());
  const float h = w * appearance_.FrameAspect();
  const int32_t mode = appearance_.RotationMode().Value();
  const bool spinning = mode == ParticleAppearance::kRotationSpinning && appearance_.RotationClock().Value() != 0;
  const bool away = mode == ParticleAppearance::kRotationAlongVelocity;
  const double spinTime = appearance_.RotationClock().Total();
  // The drawn sizes, w / depth near the eye, within the size bound, and
  // the quads within the frame's drawn area.
  const float bound = DocumentBudget::ActiveSizeBound();
  DrawnQuads area(drawn_share_, appearance_.QuadDraws());
  // Particles near the eye fly out past the screen's edges, their quads
  // far larger than it: a box counts only its part over the screen, the
  // screen turned back by the quads' turn about the vanishing point (its
  // box, and half a screen round it for the camera's view).
  const RenderContext& rc = CurrentRenderContext();
  const float sw = rc.VisibleWidth() >= 1.0f ? rc.VisibleWidth() : 1920.0f;
  const float sh = rc.VisibleHeight() >= 1.0f ? rc.VisibleHeight() : 1080.0f;
  float clipLeft = vp.x, clipRight = vp.x, clipTop = vp.y, clipBottom = vp.y;
  {
    const float ca = static_cast<float>(std::cos(angle_)), sa = static_cast<float>(std::sin(angle_));
    for (const math::Vec2 corner : {math::Vec2(0.0f, 0.0f), math::Vec2(sw, 0.0f), math::Vec2(0.0f, sh), math::Vec2(sw, sh)}) {
      const float dx = corner.x - vp.x, dy = corner.y - vp.y;
      // Both ways round: the box holds the screen turned either way.
      for (const float sgn : {1.0f, -1.0f}) {
        const float x = vp.x + ca * dx + sgn * sa * dy, y = vp.y - sgn * sa * dx + ca * dy;
        clipLeft = std::min(clipLeft, x), clipRight = std::max(clipRight, x);
        clipTop = std::min(clipTop, y), clipBottom = std::max(clipBottom, y);
      }
    }
    clipLeft -= 0.5f * sw, clipRight += 0.5f * sw, clipTop -= 0.5f * sh, clipBottom += 0.5f * sh;
  }
  int32_t k = 0;
  size_t i = 0;
  for (auto it = particles_.begin(); it != particles_.end() && k < n; ++it, ++i) {
    particles_.PrefetchAhead(i, 16, true);
    if (!*it) continue;
    const Particle& p = **it;
    const float z = p.position.z;
    if (!(z > kNearestDepth) || !std::isfinite(z)) continue;
    DX_V::PCT* q = batch->Quad(k);
    if (!q) break;
    const math::Matrix* m = &p.orientation;
    math::Matrix turned;
    if (spinning) {
      const double a = std::fmod(static_cast<double>(p.channels[3]) * spinTime, kTwoPi);
      if (a != 0.0) m = &(turned = p.orientation * math::RotationZ(static_cast<float>(a)));
    } else if (away) {
      // The quad's x axis points away from the vanishing point.
      RotationBetweenVectors(turned, p.position - vp, math::Vec3(1.0f, 0.0f, 0.0f));
      m = &(turned = p.orientation * turned);
    }
    // Taken towards the vanishing point by 1 / depth: the centre, and the
    // half axes through the orientation.
    const float scale = 1.0f / z;
    const math::Vec3 c = vp + (p.position - vp) * scale;
    const float hx = w * scale <= bound ? 0.5f * scale : 0.5f * bound / w;
    const float hy = h * scale <= bound ? 0.5f * scale : 0.5f * bound / h;
    const math::Vec3 x = AxisThrough(w, m->m[0], *m) * hx;
    const math::Vec3 y = AxisThrough(h, m->m[1], *m) * hy;
    const math::Vec3 corners[4] = {c - x + y, c - x - y, c + x + y, c + x - y};
    // One that is not a number, or too far to hold, makes the sum so.
    if (!std::isfinite(c.x + c.y + c.z + x.x + x.y + x.z + y.x + y.y + y.z)) continue;
    // A quad that shows nothing, or one past the frame's drawn area, is not written.
    const float alpha = appearance_.AlphaFactor(p);
    if ((PackVertexColor(appearance_.Colour().Color().Value(), appearance_.Colour().Alpha(), alpha) >> 24) == 0)
      continue;
    const float boxLeft = std::min(std::min(corners[0].x, corners[1].x), std::min(corners[2].x, corners[3].x));
    const float boxTop = std::min(std::min(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
    const float boxRight = std::max(std::max(corners[0].x, corners[1].x), std::max(corners[2].x, corners[3].x));
    const float boxBottom = std::max(std::max(corners[0].y, corners[1].y), std::max(corners[2].y, corners[3].y));
    const float onLeft = std::max(boxLeft, clipLeft), onRight = std::min(boxRight, clipRight);
    const float onTop = std::max(boxTop, clipTop), onBottom = std::min(boxBottom, clipBottom);
    if (!area.Fits(onLeft, onTop, std::max(onLeft, onRight), std::max(onTop, onBottom))) continue;
    const float* tt = p.texTransform;
    for (int v = 0; v < 4; ++v) {
      q[v].x = corners[v].x;
      q[v].y = corners[v].y;
      q[v].z = corners[v].z;
      const float u = tt[0] * cornerU[v] + tt[2];
      const float t = tt[1] * cornerV[v] + tt[3];
      q[v].u = std::isfinite(u) ? u : 0.0f;
      q[v].v = std::isfinite(t) ? t : 0.0f;
    }
    mech_->SetQuadColor(alpha, q);
    ++k;
  }
  batch->Unlock();
  batch->SetQuadCount(k);
  appearance_.FitPasses(area, mech_, 0);
}

void TPX_ThroughSpaceCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(counter_.Rate().Value());
  WriteMediaQuad(ar, emitter_.Rect());
  ar->WriteUInt(rotation_speed_.Value());
  ar->WriteInt(rotation_direction_.Value());
  WritePoint(ar, vanishing_point_.Value());
  ar->WriteBool(outward_);
  ar->WriteUInt(flight_speed_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_ThroughSpaceCtrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  ReadMediaQuad(ar, emitter_.Rect());
  rotation_speed_.Store(ar.Read<uint32_t>());
  rotation_direction_.Store(ar.Read<int32_t>());
  vanishing_point_.Store(ReadPoint(ar));
  outward_ = ar.Read<bool>();
  if (version >= 2) flight_speed_.Store(ar.Read<uint32_t>());
  // Before the base block: a newer appearance block there has its own.
  if (version < 3) {
    SetRiseAndFall(appearance_.SizeEnvelope(), 0u, 100u);
    SetRiseAndFall(appearance_.AlphaEnvelope(), outward_ ? 0u : 10u, outward_ ? 90u : 100u);
  }
  TPX_ParticleSystemCtrl::LoadRecord(ar);
  if (version < 2) {
    // The first records ran the flight on the texture clock.
    MediaSpeedParam& clock = appearance_.TextureClock();
    flight_speed_.Store(clock.Value());
    flight_speed_.SetScaleOffset(clock.Scale(), clock.Offset());
    flight_speed_.SetClock(clock.Step(), clock.Elapsed(), clock.LastTime());
    clock.SetValue(100u);
  }
}

// --- the particle tracer ----------------------------------------------------------

TPX_ParticleTracer::TPX_ParticleTracer() {
  lifetime_.SetScaleOffset(0.01f, 0.0f);
  size_factor_.SetScaleOffset(0.01f, 0.0f);
  speed_.SetScaleOffset(0.02f, -1.0f);
}

void TPX_ParticleTracer::Stop() {
  trail_.Free();
  born_.Free();
  appearance_.ReleaseTargets();
}

void TPX_ParticleTracer::Trace(const ParticleList& sources, float sourceSize, float dt) {
  if (lifetime_.Result() > 0.0f) {
    for (const ParticleList::Holder& source : sources) {
      if (!source) continue;
      const math::Vec3 at = DrawnCentre(*source);
      emitter_.Point().Store(at);
      emitter_.SetDiameter(size_factor_.Result() * sourceSize * source->channels[1]);
      // The carry is the sources' together; what finds no room is dropped.
      const int32_t n = counter_.CountToEmit(dt);
      emitter_.CreateParticles(born_, RoomLeft(trail_, n));
      for (ParticleList::Holder& p : born_) {
        InitTrailParticle(p, at, sourceSize);
        trail_.PushBack(p);
      }
    }
    born_.Clear();
  }
  trail_.AdvanceAndDropDead(dt);
}

void TPX_ParticleTracer::InitTrailParticle(ZQ_SafePtr<Particle>& p, math::Vec3 source, float sourceSize) {
  if (!p) return;
  const float lifetime = lifetime_.Result();
  const float k = speed_.Result();
  // Over a life that is not above 0 the drift is k units a second.
  const float life = lifetime > 0.0f ? lifetime : 1.0f;
  p->AddRoutine(MakeRoutine<IPR_Kinematic>());
  appearance_.InitParticle(p, MakeAgeRoutine<IPR_ConstantAge>(lifetime));
  if (k > 0.0f) {
    math::Vec3 d;
    RandomDirectionInArc(d, Unit() * sourceSize, 0.0f, 360.0f);
    p->velocity = d * k / life;
  } else {
    p->velocity = (DrawnCentre(*p) - source) * k / life;
  }
  p->channels[2] = 0.0f;
}

void TPX_ParticleTracer::Save(ArchiveHolder& ar) const {
  ar->WriteInt(kVersion);
  ar->WriteInt(ParticleAppearance::kVersion);
  ar->WriteWString(appearance_.TextureName().Value());
  appearance_.Save(ar);
  ar->WriteUInt(counter_.Rate().Value());
  ar->WriteUInt(lifetime_.Value());
  ar->WriteUInt(size_factor_.Value());
  ar->WriteUInt(speed_.Value());
}

void TPX_ParticleTracer::Load(ArchiveHolder& ar) {
  const int32_t version = ar.Read<int32_t>();
  if (version >= 2) {
    const int32_t blockVersion = ar.Read<int32_t>();
    appearance_.TextureName().Store(ar.Read<tpx_string>());
    appearance_.Load(ar, blockVersion);
  }
  counter_.Rate().SetValue(ar.Read<uint32_t>());
  lifetime_.SetValue(ar.Read<uint32_t>());
  if (version == 1) appearance_.Size().Store(ar.Read<uint32_t>());
  size_factor_.SetValue(ar.Read<uint32_t>());
  speed_.SetValue(ar.Read<uint32_t>());
  if (version < 4) {
    ar.Read<int32_t>();  // nothing reads it
    appearance_.SetFlags(appearance_.Flags() | ParticleAppearance::kFlagPhysics);
  }
  if (version < 3) {
    SetRiseAndFall(appearance_.SizeEnvelope(), 0u, 0u);
    SetRiseAndFall(appearance_.AlphaEnvelope(), 10u, 0u);
  }
}
