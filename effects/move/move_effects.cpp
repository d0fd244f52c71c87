/*
 * Moves texture lookups along a direction vector by amounts taken from the effect clock. In both
 * effects Update advances the base clock first, then derives shifts and stores them in members,
 * and Draw only sends these to the shader, so a draw shows the state of the last Update. The
 * waterfall also needs LoadResources beforehand, since that fixes the number of waves and fetches
 * the noise picture. It draws in several passes, the noise first and the waves over it.
 */
#include "effects/move/move_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"

// --- ZQ_MoveFX ---------------------------------------------------------------------------

ZQ_MoveFX::ZQ_MoveFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetScaleOffset(0.02f, 0.0f);
  Speed().SetValue(50u);
  DirectionSpeed().SetScaleOffset(0.0002f, 0.0f);
  DirectionSpeed().SetValue(50u);
  return_speed_.SetScaleOffset(0.0002f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_MoveFX::Clone() const { return std::make_unique<ZQ_MoveFX>(*this); }

// The swing has its middle at (a - b) / 2 and reaches (a + b) / 2 to each side. Stored speeds of
// 50 and 20 give a = 0.01 and b = 0.004, so the amount moves around 0.003 by 0.007, from -0.004 to
// 0.01.
float ZQ_MoveFX::Amount() const {
  const int mode = mode_.Value();
  const float a = DirectionSpeed().Result();
  if (mode == 0) return a;
  if (mode < 2) return -a;
  const float b = return_speed_.Result();
  return GetModulation(mode) * (a + b) * 0.5f + (a - b) * 0.5f;
}

void ZQ_MoveFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  const float e = TimeLineValue() * Amount();
  const math::Vec4& d = Direction();
  // Negated because this shifts the lookup, not the picture: reading further left makes the
  // picture appear further right.
  shift_ = {-d.x * e, -d.y * e};
}

void ZQ_MoveFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  effect->SetFloatArray("Direction", shift_.data(), 2);
  DrawOnLight(layer);
}

void ZQ_MoveFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode_.Value());
  ar->WriteULong(return_speed_.Value());
  ZQ_DirectionBased::SaveRecord(ar);
}

void ZQ_MoveFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  mode_.Store(ar.Read<int32_t>());
  if (version >= 2) return_speed_.SetValue(ar.Read<uint32_t>());
  ZQ_DirectionBased::LoadRecord(ar);
  // Has to wait for the base record, which holds the direction speed being copied.
  if (version < 2) return_speed_.CopyFrom(DirectionSpeed());
  if (version < 3) {
    // Saturated: a mode near the top of the range stays a mode above 4.
    const int64_t mode = std::min<int64_t>(int64_t(mode_.Value()) + 3, std::numeric_limits<int32_t>::max());
    // An old mode 0 becomes 3 (sine) and an old 1 becomes 4 (noise). The sum is formed in 64 bits
    // because adding 3 to the largest int32_t would overflow.
    mode_.SetValue(int32_t(mode));
  }
}

// --- ZQ_WaterfallFX ----------------------------------------------------------------------

ZQ_WaterfallFX::ZQ_WaterfallFX() {
  Speed().SetScaleOffset(0.02f, 0.0f);
  DirectionSpeed().SetScaleOffset(0.004f, 0.0f);
  // The negative scale counts down from 1, so larger stored numbers mean weaker waves: 25 gives
  // 0.75. The threshold below works alike, with 200 giving 0.8.
  wave_fade_.SetScaleOffset(-0.01f, 1.0f);
  noise_amplitude_.SetScaleOffset(0.0001f, 0.0f);
  threshold_.SetScaleOffset(-0.001f, 1.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_WaterfallFX::Clone() const {
  return std::make_unique<ZQ_WaterfallFX>(*this);
}

TechniqueList ZQ_WaterfallFX::TechniquesInUse() const {
  TechniqueList inUse;
  // Tests only the stored amplitude, so the noise technique is listed even when its picture is
  // missing and DrawsNoise skips the pass.
  if (noise_amplitude_.Value() != 0) inUse.Add(kTechniques[0]);
  if (!waves_.empty()) inUse.Add(kTechniques[1]);
  return inUse;
}

void ZQ_WaterfallFX::LoadResources(const TextureRef& mask) {
  // A later change to the wave count has no effect until resources are loaded again, because
  // Update and Draw go by the size of this vector.
  waves_.resize(size_t(std::min<uint64_t>(wave_count_.Value(), kMaxWaves)));
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  noise_texture_ = manager ? manager->GetTextureSet(noise_image_).CurrentTexture() : nullptr;
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_WaterfallFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  const double clock = EffectClock();
  const math::Vec4& d = Direction();
  const float a = DirectionSpeed().Result();
  const float fade = wave_fade_.Result();
  const double n = double(waves_.size());
  for (size_t i = 0; i < waves_.size(); ++i) {
    // Spreads the waves evenly over one cycle. Four waves at clock 2.5 get f = 0.5, 0.75, 0 and
    // 0.25. With no waves n is 0, but the loop body never runs, so nothing is divided by it.
    const double phase = clock + double(i) / n;
    const float f = float(phase - std::trunc(phase));
    ColourWave& w = waves_[i];
    w.shiftX = -d.x * f * a;
    w.shiftY = -d.y * f * a;
    // A triangle that is 0 at both ends of the cycle and 1 at f = 0.5, so a wave is invisible when
    // its shift jumps back to the start.
    w.translucency = (1.0f - std::fabs(2.0f * f - 1.0f)) * fade;
  }
  // The noise picture wraps: whole turns are dropped, so that a clock run
  // for days still scrolls it smoothly.
  const double k = 0.1 * clock / double(SafeScale());
  // At clock 25 and scale 1, k is 2.5 and a direction x of 1 gives -0.5; fmod keeps the sign.
  noise_shift_ = {float(std::fmod(-double(d.x) * k, 1.0)), float(std::fmod(-double(d.y) * k, 1.0))};
}

void ZQ_WaterfallFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetTextures(layer);
  if (off_switch_.Value() != 0) return;
  if (DrawsNoise()) {
    effect->SetTexture("NoiseMap", noise_texture_);
    effect->SetTechnique(kTechniques[0]);
    effect->SetFloatArray("noise_shift", noise_shift_.data(), 2);
    const float s = SafeScale();
    const float bump[2] = {Aspect(layer) / s, 1.0f / s};
    effect->SetFloatArray("bump_scale", bump, 2);
    effect->SetFloat("noise_amplitude", noise_amplitude_.Result());
    layer.DrawIndexedWithEffect(Grid(), effect);
  }
  if (waves_.empty()) return;
  effect->SetTechnique(kTechniques[1]);
  const uint32_t rgb = base_colour_.Value();
  const float colour[3] = {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                           float((rgb >> 16) & 0xFF) / 255.0f};
  effect->SetFloatArray("base_color", colour, 3);
  effect->SetFloat("treshold", threshold_.Result());
  // Technique, colour and threshold hold for all waves; only shift and translucency change between
  // the passes, and they must be set before each draw.
  for (const ColourWave& w : waves_) {
    const float shift[2] = {w.shiftX, w.shiftY};
    effect->SetFloatArray("shift", shift, 2);
    effect->SetFloat("transluency", w.translucency);
    layer.DrawIndexedWithEffect(Grid(), effect);
  }
}

void ZQ_WaterfallFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(wave_fade_.Value());
  ar->WriteULong(wave_count_.Value());
  ar->WriteULong(noise_amplitude_.Value());
  // Written although no drawing code reads it, because LoadFields expects a value at this place in
  // the record.
  ar->WriteULong(spare_value_.Value());
  ar->WriteULong(threshold_.Value());
  ar.WriteImageFileLink(noise_image_);
  ar->WriteULong(base_colour_.Value());
  ar->WriteInt(off_switch_.Value());
  ZQ_DirectionBased::SaveRecord(ar);
}

void ZQ_WaterfallFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  wave_fade_.SetValue(ar.Read<uint32_t>());
  // Stored plainly; LoadResources caps it when the slide starts.
  wave_count_.Store(ar.Read<uint32_t>());
  noise_amplitude_.SetValue(ar.Read<uint32_t>());
  spare_value_.SetValue(ar.Read<uint32_t>());
  threshold_.SetValue(ar.Read<uint32_t>());
  ar.ReadImageFileLink(noise_image_);
  base_colour_.Store(ar.Read<uint32_t>());
  off_switch_.Store(ar.Read<int32_t>());
  ZQ_DirectionBased::LoadRecord(ar);
}
