/*
 * Hands the settings of two picture distortions to their shaders, then has the effect base draw
 * them. Each Draw sends the current values again. The straight waves also hold two vectors derived
 * from angle and side: change controls keep them current, and the constructors compute them once
 * so that Draw can rely on them. Records hold the class's own values first and the effect base's
 * record last, and loading follows the same order.
 */
#include "effects/waves/wave_effects.h"

#include "document/archive_holder.h"
#include "effects/base/fx_bases.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"

// --- ZQ_UnderwaterFX --------------------------------------------------------------

ZQ_UnderwaterFX::ZQ_UnderwaterFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetValue(25u);
  amplitude_.SetScaleOffset(0.000125f, 0.0f);
  amplitude_.SetValue(50u);
  // Value 50 gives 50 x 0.002 + 0.001 = 0.101. The offset keeps the result above zero at value 0,
  // because Draw divides by it.
  frequency_.SetScaleOffset(0.002f, 0.001f);
  frequency_.SetValue(50u);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_UnderwaterFX::Clone() const { return std::make_unique<ZQ_UnderwaterFX>(*this); }

void ZQ_UnderwaterFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const float F = frequency_.Result();
  // The length becomes a count of waves: 0.101 gives about 9.9 for y, and with an aspect of 2
  // about 19.8 for x.
  const float frequency[2] = {Aspect(layer) / F, 1.0f / F};
  effect->SetFloatArray("frequency", frequency, 2);
  effect->SetFloat("amplitude", amplitude_.Result());
  effect->SetFloat("time", PeriodicTime(EffectClock() * kTimeFactor, kTimePeriod));
  DrawOnLight(layer);
}

void ZQ_UnderwaterFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(amplitude_.Value());
  ar->WriteULong(frequency_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_UnderwaterFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  amplitude_.SetValue(ar.Read<uint32_t>());
  frequency_.SetValue(ar.Read<uint32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_WavesFX ---------------------------------------------------------------------

ZQ_WavesFX::ZQ_WavesFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetValue(25u);
  amplitude_.SetScaleOffset(0.00025f, 0.0f);
  amplitude_.SetValue(50u);
  wave_length_.SetScaleOffset(0.0005f, 0.001f);
  wave_length_.SetValue(50u);
  AttachControls();
  UpdateVectors();
}

// controls_ is not in the list, so it binds to this object instead of the source. A new setting
// must be added here, or clones lose it.
ZQ_WavesFX::ZQ_WavesFX(const ZQ_WavesFX& other)
    : ZQ_FX_Constructor(other),
      amplitude_(other.amplitude_),
      wave_length_(other.wave_length_),
      angle_(other.angle_),
      normal_side_(other.normal_side_) {
  AttachControls();
  UpdateVectors();
}

void ZQ_WavesFX::AttachControls() {
  controls_.AddSmartCalbackCtrl(angle_, &ZQ_WavesFX::UpdateVectors);
  controls_.AddSmartCalbackCtrl(normal_side_, &ZQ_WavesFX::UpdateVectors);
}

void ZQ_WavesFX::UpdateVectors() {
  const unsigned angle = angle_.Value();
  direction_ = TurnedByAngle({1, 0, 0, 0}, angle);
  // Side 0 pushes across the travel, other values push along it: at angle 0 the travel is (1, 0)
  // and the normal (0, 1) or (-1, 0).
  normal_ = TurnedByAngle(normal_side_.Value() == 0 ? math::Vec4{0, 1, 0, 0} : math::Vec4{-1, 0, 0, 0}, angle);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_WavesFX::Clone() const { return std::make_unique<ZQ_WavesFX>(*this); }

void ZQ_WavesFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const float v = TimeLineValue();
  const float direction[2] = {-direction_.x, -direction_.y};
  const float normal[2] = {normal_.x, normal_.y};
  effect->SetFloatArray("direction", direction, 2);
  effect->SetFloatArray("direction_n", normal, 2);
  effect->SetFloat("frequency", 1.0f / wave_length_.Result());
  // The time line scales the displacement: at 0.5 the default 0.0125 becomes 0.00625.
  effect->SetFloat("amplitude", v * amplitude_.Result());
  effect->SetFloat("time", PeriodicTime(EffectClock() * kTimeFactor, kTimePeriod));
  DrawOnLight(layer);
}

void ZQ_WavesFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(amplitude_.Value());
  ar->WriteULong(wave_length_.Value());
  ar->WriteULong(angle_.Value());
  ar->WriteInt(normal_side_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_WavesFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  amplitude_.SetValue(ar.Read<uint32_t>());
  wave_length_.SetValue(ar.Read<uint32_t>());
  // Stored plainly: the render side's copy recomputes the vectors.
  angle_.Store(ar.Read<uint32_t>());
  normal_side_.Store(ar.Read<int32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}
