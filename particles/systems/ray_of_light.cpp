/*
 * Keeps a set of light rays alive in the base's particle list and turns them into vertices itself,
 * with no use of the base's batch filling. Update runs the cycle: dead rays leave the list, the
 * base's step tops it up through EmitParticles, and FillRays writes the strips into batch 0. A
 * particle carries its place across the quad in position.x, its top width in channel 1 and its
 * brightness over life in channel 2; FillRays alone turns these into points on the screen. The
 * document's budget limits the work in three places: the number of rays, their widths and the area
 * drawn.
 */
#include "particles/systems/ray_of_light.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "platform/random.h"
#include "scene/render/render_context.h"

namespace {

// The result stays within 0 .. 1 as long as plat::Rand() gives 0 .. 32767.
float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// A jittered value: its result times a factor drawn in [j, 1].
float Jittered(const TPX_JitterParam& p) {
  // The jitter is the smallest factor, not the spread: at 1 the value comes out unchanged, at 0 it
  // may fall to nothing. With 0.5 a middle draw of 0.5 gives 0.5 x 0.5 + 0.5 = 0.75 of the value.
  const float j = p.Jitter().Result();
  return p.Result() * (Unit() * (1.0f - j) + j);
}

void Put(DX_V::PCT& v, math::Vec3 at, uint32_t colour, float u, float tv) {
  v.x = at.x;
  v.y = at.y;
  v.z = at.z;
  v.diffuse = colour;
  v.u = u;
  v.v = tv;
}

}  // namespace

ZQ_RayOfLight::ZQ_RayOfLight() {
  lifetime_.SetScaleOffset(0.1f, 0.0f);
  width_.SetScaleOffset(1.0f, 0.0f);
  drift_.SetScaleOffset(0.0002f, 0.0f);
  // The offset of 1 keeps a ray at least as wide at the bottom as at the top: a stored 0 means
  // equal widths, 20 means 20 x 0.05 + 1 = 2 times.
  widening_.SetScaleOffset(0.05f, 1.0f);
  top_fade_.SetScaleOffset(0.01f, 0.0f);
  bottom_fade_.SetScaleOffset(0.01f, 0.0f);
  edge_fade_.SetScaleOffset(0.005f, 0.0f);
}

void ZQ_RayOfLight::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(1);
  // An object that keeps its GUID already has a quad, which the default layout below would
  // overwrite.
  if (KeepGuid()) return;
  const RenderContext& rc = CurrentRenderContext();
  const float w = rc.VisibleWidth(), h = rc.VisibleHeight();
  quad_.SetCentered(0.8f * w, 0.8f * h, math::Vec3(w / 2.0f, h / 2.0f, 0.0f));
  // The rays fan out from a narrow top to the full bottom.
  math::Vec3 p0 = quad_.Corner(0).Value(), p2 = quad_.Corner(2).Value();
  const float p3x = quad_.Corner(3).Value().x;
  // Both values come from the corners before either is moved. On a screen 1000 wide the quad spans
  // 100 .. 900, so m is 500 and half is 240, and the top edge runs from 260 to 740.
  const float m = (p3x + p0.x) / 2.0f, half = (p3x - p0.x) * 0.3f;
  p0.x = m - half;
  p2.x = m + half;
  quad_.Corner(0).Store(p0);
  quad_.Corner(2).Store(p2);
}

void ZQ_RayOfLight::Stop() {
  ray_grant_.Reset();
  TPX_ParticleSystemCtrl::Stop();
}

int32_t ZQ_RayOfLight::RayTarget() const {
  // The limit is applied while the count is still unsigned; a stored count above the int32_t range
  // would turn negative if it were cast first.
  return static_cast<int32_t>(std::min<uint32_t>(ray_count_.Value(), uint32_t(kMaxRays)));
}

void ZQ_RayOfLight::EmitParticles(ParticleList&, float) {
  // The budget may grant fewer rays than asked for. A target that falls below the present number
  // removes nothing here: the surplus goes as rays reach the end of their lives.
  const size_t target = size_t(ray_grant_.Allow(DocumentBudget::Pool::Rays, uint64_t(RayTarget())));
  while (particles_.Size() < target) {
    const float u = Unit();
    const ParticleList::Holder ray = particles_.SpawnAt(math::Vec3(u, 0.0f, 0.0f));
    if (!ray) break;  // the list takes no more
    Particle& p = *ray;
    const float life = Jittered(lifetime_);
    // In the routine list, not through the appearance: rays get none of
    // its seeds, spin, gravity or drag.
    p.AddRoutine(MakeRoutine<IPR_ConstantAge>(life));
    // Two ramps of half a life each move the brightness up by 1 and down again: a ray living 4 s
    // brightens until 2 s and is dark at 4 s. Channel 2 must therefore start at 0, as set below.
    p.AddRoutine(MakeRoutine<IPR_Increment>(1.0f, 0.0f, life / 2.0f));
    p.AddRoutine(MakeRoutine<IPR_Increment>(-1.0f, life / 2.0f, life / 2.0f));
    p.AddRoutine(MakeRoutine<IPR_Kinematic>());
    p.channels[2] = 0.0f;
    p.channels[1] = Jittered(width_);
    const float sign = plat::Rand() % 2 != 0 ? -1.0f : 1.0f;
    p.velocity = math::Vec3(Jittered(drift_) * sign, 0.0f, 0.0f);
  }
}

void ZQ_RayOfLight::Update(double t) {
  const float step = speed_.Advance(t);
  // Dead rays go before the base's step, so their replacements are born in the same update and
  // FillRays already sees the full number.
  particles_.AdvanceAndDropDead(step);
  StepParticles(step);
  FillRays();
}

float ZQ_RayOfLight::EdgeFactor(float u) const {
  const float e = edge_fade_.Result();
  float f;
  // Written as a negation so that a fade of zero and one that is not a number both take the hard
  // edge and are not divided by.
  if (!(e > 0.0f)) {
    f = u >= 0.0f && u <= 1.0f ? 1.0f : 0.0f;
  } else if (u < e) {
    f = u / e;
  } else if (u > 1.0f - e) {
    f = (1.0f - u) / e;
  } else {
    f = 1.0f;
  }
  // A ray that has drifted off the quad gets a negative factor above, which becomes 0. With a fade
  // of 0.2, u = 0.05 gives 0.25, u = 0.9 gives 0.5 and u = -0.05 gives 0.
  return f > 0.0f ? std::min(f, 1.0f) : 0.0f;
}

void ZQ_RayOfLight::FillRays() {
  ParticleBatch* batch = mech_ ? mech_->Batch(0) : nullptr;
  if (!batch) return;
  if (appearance_.TextureFrames().empty()) {
    batch->SetQuadCount(0);
    return;
  }
  const ParticleTextureFrames& frames = appearance_.TextureFrames().front();
  const int32_t rays = static_cast<int32_t>(std::min(particles_.Size(), size_t(kMaxRays)));
  batch->Reserve(kQuadsPerRay * rays);
  if (!batch->Lock()) {
    batch->SetQuadCount(0);
    return;
  }
  const float umax = frames.uScale, vmax = frames.vScale;
  const math::Vec3 p0 = quad_.Corner(0).Value(), p1 = quad_.Corner(1).Value();
  const math::Vec3 p2 = quad_.Corner(2).Value(), p3 = quad_.Corner(3).Value();
  const math::Vec3 top = math::Normalize(p2 - p0), bottom = math::Normalize(p3 - p1);
  const float k = widening_.Result(), s1 = top_fade_.Result(), s2 = bottom_fade_.Result();
  const uint32_t colorref = appearance_.Colour().Color().Value();
  const uint8_t opacity = appearance_.Colour().Alpha();
  const uint32_t clear = PackVertexColor(colorref, opacity, 0.0f);
  // The picture's v at the inner cuts c and d follows the same fractions as their positions, so
  // the picture runs on evenly over the three quads.
  const float vc = vmax * s1, vd = vmax * (1.0f - s2);
  // A ray's widths within the document's size bound, and its quads within
  // the frame's drawn area: a ray whose box does not fit is not written,
  // and one that shows nothing covers nothing.
  const float bound = DocumentBudget::ActiveSizeBound();
  DrawnQuads area(drawn_share_, appearance_.QuadDraws());
  int32_t written = 0;
  for (const ParticleList::Holder& ray : particles_) {
    if (written == rays) break;
    DX_V::PCT* middle = batch->Quad(kQuadsPerRay * written);
    DX_V::PCT* upper = batch->Quad(kQuadsPerRay * written + 1);
    DX_V::PCT* lower = batch->Quad(kQuadsPerRay * written + 2);
    if (!middle || !upper || !lower) break;
    if (!ray) continue;
    const Particle& p = *ray;
    const float u = p.position.x, w = DocumentBudget::Within(p.channels[1], bound);
    const float alpha = p.channels[2] * EdgeFactor(u);
    const uint32_t lit = PackVertexColor(colorref, opacity, std::isfinite(alpha) ? alpha : 0.0f);
    // All transparent, the ray shows nothing: its quads cover nothing.
    const bool shown = (lit >> 24) != 0;
    // a and b are the ray's centres on the top and bottom edge; u = 0 lands on the right corners
    // p2 and p3, u = 1 on p0 and p1.
    const math::Vec3 a = p2 + (p0 - p2) * u, b = p3 + (p1 - p3) * u;
    const math::Vec3 hT = top * (w / 2.0f), hB = bottom * DocumentBudget::Within((w / 2.0f) * k, bound);
    // The cuts lie on the straight sides between the ends. With a top width of 10 and a widening
    // of 2 the half-widths are 5 and 10, and a top fade of 0.2 puts c's at 6.
    const math::Vec3 c = a + (b - a) * s1, hC = hT + (hB - hT) * s1;
    const math::Vec3 d = b + (a - b) * s2, hD = hB + (hT - hB) * s2;
    const math::Vec3 edges[] = {a - hT, a + hT, b - hB, b + hB, c - hC, c + hC, d - hD, d + hD};
    // These four are the bounds of the ray's box; top and bottom hide the edge directions of the
    // same names inside the loop body.
    float left = edges[0].x, right = left, top = edges[0].y, bottom = top;
    for (const math::Vec3& e : edges) {
      left = std::min(left, e.x);
      right = std::max(right, e.x);
      top = std::min(top, e.y);
      bottom = std::max(bottom, e.y);
    }
    // A skipped ray leaves written as it is, so the next one takes over its three quads and the
    // batch has no gaps.
    if (shown && !area.Fits(left, top, right, bottom)) continue;
    Put(middle[0], d - hD, lit, 0.0f, vd);
    Put(middle[1], c - hC, lit, 0.0f, vc);
    Put(middle[2], d + hD, lit, umax, vd);
    Put(middle[3], c + hC, lit, umax, vc);
    Put(upper[0], c - hC, lit, 0.0f, vc);
    Put(upper[1], a - hT, clear, 0.0f, 0.0f);
    Put(upper[2], c + hC, lit, umax, vc);
    Put(upper[3], a + hT, clear, umax, 0.0f);
    Put(lower[0], b - hB, clear, 0.0f, vmax);
    Put(lower[1], d - hD, lit, 0.0f, vd);
    Put(lower[2], b + hB, clear, umax, vmax);
    Put(lower[3], d + hD, lit, umax, vd);
    if (!shown) {
      for (DX_V::PCT* q : {middle, upper, lower})
        for (int i = 0; i < 4; ++i) q[i].x = middle[0].x, q[i].y = middle[0].y, q[i].z = middle[0].z;
    }
    ++written;
  }
  batch->Unlock();
  batch->SetQuadCount(kQuadsPerRay * written);
  appearance_.FitPasses(area, mech_, 0);
}

// --- record ------------------------------------------------------------------------

void ZQ_RayOfLight::SaveRecord(ArchiveHolder& ar) const {
  // LoadFields reads the values in exactly this order, after the header, with the base's record
  // last. What is stored are the raw integers, not the scaled results, so changing a scale in the
  // constructor changes what existing records mean.
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaQuad(ar, quad_);
  ar->WriteUInt(ray_count_.Value());
  for (const TPX_JitterParam* j : {&lifetime_, &width_, &drift_}) {
    ar->WriteUInt(j->Value());
    ar->WriteUInt(j->Jitter().Value());
  }
  for (const UINTSclaleTo<float>* s : {&widening_, &top_fade_, &bottom_fade_, &edge_fade_}) ar->WriteUInt(s->Value());
  ar->WriteInt(int_value_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void ZQ_RayOfLight::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadMediaQuad(ar, quad_);
  ray_count_.Store(ar.Read<uint32_t>());
  for (TPX_JitterParam* j : {&lifetime_, &width_, &drift_}) {
    j->SetValue(ar.Read<uint32_t>());
    j->Jitter().SetValue(ar.Read<uint32_t>());
  }
  for (UINTSclaleTo<float>* s : {&widening_, &top_fade_, &bottom_fade_, &edge_fade_}) s->SetValue(ar.Read<uint32_t>());
  int_value_.Store(ar.Read<int32_t>());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}
