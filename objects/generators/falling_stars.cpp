/*
 * Keeps two particle lists, the stars as origins and the trails as the generator's own particles,
 * and turns them into four layers of quads. Update steps the generator first, then EmitStars adds
 * trails along the stars and new stars after them, and FillLayers writes what is alive into the
 * layers that Draw hands to the max-glow passes. A star's whole course is fixed at birth by its
 * processes, so later changes of speed or times reach only new stars.
 */
#include "objects/generators/falling_stars.h"

#include <algorithm>

#include "document/archive_holder.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"

namespace {

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

}  // namespace

ZQ_FallingStars::ZQ_FallingStars() {
  Lifetime().SetScaleOffset(0.01f, 0.0f);
  EmissionRate().SetScaleOffset(2.0f, 0.0f);
  Size().SetScaleOffset(0.01f, 0.0f);
  // A fall speed of 50 is 400 pixels a second, a star rate of 25 is one star in two seconds, and a
  // glow size of 25 doubles the quad.
  fall_speed_.SetScaleOffset(8.0f, 0.0f);
  star_rate_.SetScaleOffset(0.02f, 0.0f);
  glow_size_.SetScaleOffset(0.04f, 1.0f);
}

void ZQ_FallingStars::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_ParticleRctRgnGenerator::AttachRenderObject(object);
  PrepareRenderTarget();
  // Stars exist only while the object plays.
  Origins().clear();
  if (object) object->SetLayerCount(kLayerCount);
}

void ZQ_FallingStars::Stop() {
  // Swapping with a temporary gives up the list's storage too, which clear() need not do.
  ParticleStateList().swap(Origins());
  ZQ_ParticleRctRgnGenerator::Stop();
}

void ZQ_FallingStars::Update(double t, ZQ_ParticlesObj& object) {
  ZQ_ParticleGenerator::Update(t, object);
  EmitStars(GeneratorTime());
  FillLayers(object);
}

void ZQ_FallingStars::EmitStars(double now) {
  // Trails come before the new stars are added, so a star leaves its first trail in a later
  // update.
  EmitAlongOrigins(now, kMaxQuads);
  // The count is drawn even when none is due; its last-count time moves
  // only with a count.
  const int64_t due = 2 * int64_t(star_rate_.Take(now));
  // With 3 stars counted, due is 6 and n falls between 0 and 6, about 3 on average. The + 1 makes
  // the upper end reachable and keeps the divisor from being 0 when nothing is due.
  const int64_t n = plat::Rand() % (due + 1);
  const math::Vec3 c0 = Region().Corner(0).Value(), c3 = Region().Corner(3).Value();
  const math::Vec4& d = direction_.Direction();
  const float v = fall_speed_.Result();
  // The direction is anticlockwise on the screen, where y grows downwards, hence the turned sign.
  const math::Vec3 velocity(d.x * v, -d.y * v, d.z * v);
  const float fadeIn = fade_in_.Result(), shine = shine_.Result(), fadeOut = fade_out_.Result();
  ParticleStateList& stars = Origins();
  // The length the list may reach. The loop ends there or after n stars, whichever comes first.
  const size_t last = stars.size() + (n > 0 ? OriginRoom(kMaxQuads, uint64_t(n)) : 0);
  for (int64_t i = 0; i < n && stars.size() < last; ++i) {
    const float y = Unit() * (c3.y - c0.y) + c0.y;
    const float x = Unit() * (c3.x - c0.x) + c0.x;
    ParticleState star(math::Vec3(x, y, 0.0f));
    star.channels[ParticleState::kAlpha] = 0.0f;
    star.channels[ParticleState::kAngle] = Unit() * 2.0f * math::kPi;
    // With a fade in of 0.5, a shine of 1 and a fade out of 0.5, the star lives 2 seconds: alpha
    // climbs from 0 to 1 by 0.5, holds until 1.5 and is back at 0 when the age limit is reached.
    // The limit and the two fades must be built from the same three times.
    star.AddProcess(std::make_unique<PAgeConst>(shine + fadeIn + fadeOut));
    star.AddProcess(std::make_unique<PKinetic>(velocity, math::Vec3{}));
    star.AddProcess(std::make_unique<PFade>(ParticleState::kAlpha, 0.0f, fadeIn, 1.0f));
    const float spin = plat::Rand() % 2 == 0 ? 1.0f : -1.0f;
    // The spin follows the fall speed, with a random sense: 400 pixels a second gives 0.8 or -0.8.
    star.AddProcess(std::make_unique<PSpin>(v * 0.002f * spin));
    star.AddProcess(std::make_unique<PFade>(ParticleState::kAlpha, fadeIn + shine, fadeIn + shine + fadeOut, -1.0f));
    stars.push_back(std::move(star));
  }
}

void ZQ_FallingStars::FillLayers(ZQ_ParticlesObj& object) {
  const ParticleStateList& stars = Origins();
  const ParticleStateList& trails = Particles();
  const int32_t ns = int32_t(std::min(stars.size(), kMaxQuads));
  const int32_t nt = int32_t(std::min(trails.size(), kMaxQuads));
  // Resized even to 0, so that quads of stars and trails that have ended do not stay; only the
  // locking is skipped for an empty pair.
  object.ResizeLayer(kStars, ns);
  object.ResizeLayer(kStarGlows, ns);
  object.ResizeLayer(kTrails, nt);
  object.ResizeLayer(kTrailGlows, nt);
  const float value = TimeLineValue();
  const float side = float(star_size_.Value());
  const float glow = glow_size_.Result();
  if (ns > 0 && object.LockLayers(kStars, kStarGlows)) {
    for (int32_t i = 0; i < ns; ++i) {
      const ParticleState& p = stars[size_t(i)];
      object.SetRotatedParticleQuad(kStars, i, p, side, side, value, Colour());
      object.SetParticleQuad(kStarGlows, i, p, side * glow, value, SecondColour());
    }
    object.UnlockLayers(kStars, kStarGlows);
  }
  if (nt > 0 && object.LockLayers(kTrails, kTrailGlows)) {
    // Trails are sized relative to the stars: a star of 40 pixels with a trail size of 50 gives
    // 20, and a glow factor of 2 makes the trail's glow 40.
    const float trail = side * Size().Result();
    for (int32_t i = 0; i < nt; ++i) {
      const ParticleState& p = trails[size_t(i)];
      object.SetParticleQuad(kTrails, i, p, trail, value, Colour());
      object.SetParticleQuad(kTrailGlows, i, p, trail * glow, value, SecondColour());
    }
    object.UnlockLayers(kTrails, kTrailGlows);
  }
}

void ZQ_FallingStars::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  const std::vector<TextureSet>& sets = TextureSets();
  // Each layer takes the texture set of its own number, so all four have to be there before they
  // are indexed.
  if (sets.size() < size_t(kLayerCount)) return;
  const GlowLayer particles[] = {{kStars, sets[0].CurrentTexture()}, {kTrails, sets[1].CurrentTexture()}};
  const GlowLayer glows[] = {{kTrailGlows, sets[3].CurrentTexture()}, {kStarGlows, sets[2].CurrentTexture()}};
  DrawMaxGlow(layer, object, particles, glows);
}

void ZQ_FallingStars::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  for (uint32_t v : {fall_speed_.Value(), star_rate_.Value(), direction_.Value(), star_size_.Value(),
                     glow_size_.Value(), shine_.Value(), fade_in_.Value(), fade_out_.Value()})
    ar->WriteUInt(v);
  WriteMediaQuad(ar, Region());
  // Goes past the region generator to the textured base, as the corners were just written here.
  // LoadFields must make the same jump.
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

void ZQ_FallingStars::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  fall_speed_.SetValue(v);
  // Stored quietly; the running copy computes what they give.
  ar->ReadUInt(v);
  star_rate_.Store(v);
  ar->ReadUInt(v);
  direction_.Store(v);
  ar->ReadUInt(v);
  star_size_.Store(v);
  ar->ReadUInt(v);
  glow_size_.SetValue(v);
  for (TimeParam* time : {&shine_, &fade_in_, &fade_out_}) {
    ar->ReadUInt(v);
    time->SetValue(v);
  }
  // The region directly, without the region generator's header.
  ReadMediaQuad(ar, Region());
  ZQ_TexParticleGenerator::LoadRecord(ar);
}
