/*
 * Animates painted points without moving them for good. The stars carry a size process on each
 * point, which Update steps before it rebuilds the quads. The aurora attaches no process: its
 * Update advances three wave clocks, and BuildQuads derives each ray's height, brightness and
 * offset from those clocks and the point's life channel. Both classes end their records with the
 * air brush's, and loading has to follow the order of saving.
 */
#include "objects/generators/aurora.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"

namespace {

// A flicker of the size channel about the point's size, starting at once.
std::unique_ptr<PProcess> Twinkle(const ParticleState& p) {
  // The size channel is read at the moment of the call, so a point's size has to be set before its
  // flicker is made.
  return std::make_unique<PTwinkle>(ParticleState::kSize, 0.0f, p.channels[ParticleState::kSize], 0.0f);
}

}  // namespace

// --- ZQ_TwinklingStars -------------------------------------------------------------

ZQ_TwinklingStars::ZQ_TwinklingStars() {
  twinkle_speed_.SetScaleOffset(0.01f, 1.0f);
  twinkle_speed_.SetValue(0u);
}

void ZQ_TwinklingStars::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_AirBrush::AttachRenderObject(object);
  // A point twinkles once: attached again after a stop, it goes on.
  for (ParticleState& p : BrushPoints())
    if (p.Processes().empty()) p.AddProcess(Twinkle(p));
}

void ZQ_TwinklingStars::Update(double t, ZQ_ParticlesObj&) {
  const float step = twinkle_speed_.Advance(t);
  // Points never end: what the processes return does not matter.
  for (ParticleState& p : BrushPoints()) p.Apply(step);
  // Comes after the processes, or the quads would show the sizes of the step before.
  RebuildQuads();
}

void ZQ_TwinklingStars::AddPoint(math::Vec3 point, float, float, float, float) {
  ParticleState p(point);
  // A draw of 0 gives an opacity of 0.5 and one of 32767 gives 1.
  p.channels[ParticleState::kAlpha] = static_cast<float>(plat::Rand()) / 32767.0f * 0.5f + 0.5f;
  p.AddProcess(Twinkle(p));
  AppendPoint(std::move(p));
}

void ZQ_TwinklingStars::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(twinkle_speed_.Value());
  ZQ_AirBrush::SaveRecord(ar);
}

void ZQ_TwinklingStars::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  // Stored quietly; the running copy computes its speed.
  twinkle_speed_.Store(v);
  ZQ_AirBrush::LoadRecord(ar);
}

// --- ZQ_Aurora ---------------------------------------------------------------------

ZQ_Aurora::ZQ_Aurora() {
  for (Wave& w : waves_) {
    w.speed.SetScaleOffset(0.03f, 0.0f);
    w.speed.SetValue(1u);
    // The offset keeps the length at 1 or more, as BuildQuads divides by it.
    w.length.SetScaleOffset(1.0f, 1.0f);
  }
  // A stored 50 is an amplitude of 0.5. BuildQuads adds 1 to the wave, so the factor swings
  // between 0.5 and 1.5; a stored 100 takes it down to 0.
  waves_[kHeightWave].amplitude.SetScaleOffset(0.01f, 0.0f);
  waves_[kBrightnessWave].amplitude.SetScaleOffset(0.01f, 0.0f);
  waves_[kSwayWave].amplitude.SetScaleOffset(1.0f, 0.0f);
}

void ZQ_Aurora::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_AirBrush::AttachRenderObject(object);
  PrepareRenderTarget();
}

void ZQ_Aurora::Update(double t, ZQ_ParticlesObj&) {
  for (Wave& w : waves_) w.speed.Advance(t);
  BuildQuads();
}

void ZQ_Aurora::AddPoint(math::Vec3 point, float, float, float, float) { AppendPoint(ParticleState(point)); }

void ZQ_Aurora::BuildQuads() {
  ZQ_ParticlesObj* object = RenderObject();
  if (!object) return;
  ParticleStateList& points = BrushPoints();
  // Points past the limit stay in the list but get no quad.
  const int32_t n = int32_t(std::min(points.size(), kMaxBrushPoints));
  object->ResizeLayer(0, n);
  if (!object->LockLayer(0)) return;
  // Whole turns are dropped: 450 becomes 90 degrees, which sways the rays along the y axis.
  const double degrees = double(sway_direction_.Value() % 360u);
  const math::Vec3 d = math::TransformCoord(
      math::Vec3(1.0f, 0.0f, 0.0f), math::RotationZ(static_cast<float>(degrees * std::numbers::pi / 180.0)));
  // Time, amplitude and length of each wave.
  double t[kWaveCount], amplitude[kWaveCount], length[kWaveCount];
  for (int k = 0; k < kWaveCount; ++k) {
    t[k] = waves_[size_t(k)].speed.Elapsed();
    amplitude[k] = waves_[size_t(k)].amplitude.Result();
    length[k] = waves_[size_t(k)].length.Result();
  }
  // The life channel g shifts the phase by g / length: with a length of 2, points at 0 and 2 are
  // one radian apart. The clock is added to the phase, so the wave travels along the points.
  auto wave = [&](int k, double g) { return std::sin(g / length[k] + t[k]) * amplitude[k]; };
  const float width = static_cast<float>(BrushSize().Value());
  const double ray = double(ray_height_.Value());
  for (int32_t i = 0; i < n; ++i) {
    ParticleState& p = points[size_t(i)];
    const double g = p.channels[ParticleState::kLife];
    const float sway = static_cast<float>(wave(kSwayWave, g));
    const float height = static_cast<float>((wave(kHeightWave, g) + 1.0) * ray);
    const float brightness = static_cast<float>(wave(kBrightnessWave, g) + 1.0);
    // Moved for its quad only.
    const math::Vec3 at = p.position;
    p.position = at + d * sway;
    object->SetRotatedParticleQuad(0, i, p, width, height, brightness, Colour());
    // The saved position is put back, not recomputed, so neither the sway nor rounding builds up
    // from frame to frame.
    p.position = at;
  }
  object->UnlockLayer(0);
}

void ZQ_Aurora::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  if (!AnyFrame(0)) return;
  DrawJoinedLayers(0, layer, object);
  DrawComposite(layer);
}

void ZQ_Aurora::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(ray_height_.Value());
  // The waves go out in the order of WaveIndex, each as speed, amplitude and length, just as
  // LoadFields reads them.
  for (const Wave& w : waves_) {
    ar->WriteUInt(w.speed.Value());
    ar->WriteUInt(w.amplitude.Value());
    ar->WriteUInt(w.length.Value());
  }
  ar->WriteUInt(sway_direction_.Value());
  ZQ_AirBrush::SaveRecord(ar);
}

void ZQ_Aurora::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  ray_height_.Store(v);
  for (Wave& w : waves_) {
    ar->ReadUInt(v);
    w.speed.Store(v);
    ar->ReadUInt(v);
    w.amplitude.SetValue(v);
    ar->ReadUInt(v);
    w.length.SetValue(v);
  }
  ar->ReadUInt(v);
  sway_direction_.Store(v);
  ZQ_AirBrush::LoadRecord(ar);
}
