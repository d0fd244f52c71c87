/*
 * Computes a light factor that changes with time and hands it to a shader, either as a brightness
 * multiplier or as the alpha of a colour blended over the picture. Both effects read the effect
 * clock while drawing, turn it into a factor with one of the three free functions and scale it by
 * strength and time line, so no result is kept between frames. Records hold an effect's own fields
 * first and the base record last, and loading has to read them in that same order.
 */
#include "effects/light/light_effects.h"

#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"

// Shifts the sine from -1..1 to 0..1: t = 0 gives 0.5, and a full cycle takes about 31.4 units of
// t.
double LightPulse(double t) { return (std::sin(t * 0.2) + 1.0) * 0.5; }
// The comparison is strict, so at t = 0, where the pulse is exactly 0.5, the light is off.
double LightBlink(double t) { return LightPulse(t) > 0.5 ? 1.0 : 0.0; }
double LightFlicker(double t) { return (OctaveNoise1D(2, t * 10.0, 75.0, 0.5) + 1.0) * 0.5; }

// --- ZQ_LightFX ------------------------------------------------------------------------

ZQ_LightFX::ZQ_LightFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetValue(40u);
  strength_.SetScaleOffset(0.01f, 0.0f);
  strength_.SetValue(40u);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_LightFX::Clone() const { return std::make_unique<ZQ_LightFX>(*this); }

float ZQ_LightFX::Multiplier() const {
  const double t = EffectClock();
  const int mode = mode_.Value();
  const double b = mode >= 2 ? LightFlicker(t) : mode == 1 ? LightBlink(t) : LightPulse(t);
  // With a stored strength of 40 (0.4) and a time line value of 1, a lit blink gives 0.4 and an
  // unlit one 0.
  return TimeLineValue() * float(double(strength_.Result()) * b);
}

void ZQ_LightFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  effect->SetFloat("multiplier", Multiplier());
  DrawOnLight(layer);
}

void ZQ_LightFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(strength_.Value());
  ar->WriteInt(mode_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_LightFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  strength_.SetValue(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_LightFX_II ---------------------------------------------------------------------

ZQ_LightFX_II::ZQ_LightFX_II() { strength_.SetScaleOffset(0.01f, 0.0f); }

std::unique_ptr<ZQ_FX_Constructor> ZQ_LightFX_II::Clone() const { return std::make_unique<ZQ_LightFX_II>(*this); }

void ZQ_LightFX_II::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(2, 2);
}

std::string_view ZQ_LightFX_II::BlendTechnique() const {
  const int blend = blend_mode_.Value();
  // Never what another user of the shared effect selected last.
  return blend >= 0 && blend < int(kTechniques.size()) ? kTechniques[size_t(blend)] : kTechniques[0];
}

std::array<float, 4> ZQ_LightFX_II::BlendColor() const {
  const double t = EffectClock();
  double r = 1.0;
  // Modes are numbered one higher than in ZQ_LightFX, because 0 here leaves r at 1 for a steady
  // light.
  switch (mode_.Value()) {
    case 1: r = LightPulse(t); break;
    case 2: r = LightBlink(t); break;
    case 3: r = LightFlicker(t); break;
    default: break;
  }
  const float opacity = TimeLineValue() * float(r);
  const uint32_t rgb = colour_.Value();
  // The lowest byte becomes the first component, so 0x0000FF gives 1, 0, 0. Strength 50 at pulse
  // 0.5 and full time line gives an alpha of 0.25.
  return {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float((rgb >> 16) & 0xFF) / 255.0f,
          strength_.Result() * opacity};
}

void ZQ_LightFX_II::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const std::array<float, 4> colour = BlendColor();
  effect->SetFloatArray("BlendColor", colour.data(), 4);
  SetTextures(layer);
  effect->SetTechnique(BlendTechnique());
  layer.DrawWithEffect(layer.GetScreenQuad(), effect);
}

void ZQ_LightFX_II::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(strength_.Value());
  ar->WriteInt(mode_.Value());
  ar->WriteInt(blend_mode_.Value());
  ar->WriteULong(colour_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_LightFX_II::LoadFields(ArchiveHolder& ar, uint32_t version) {
  strength_.SetValue(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  blend_mode_.Store(ar.Read<int32_t>());
  colour_.Store(ar.Read<uint32_t>());
  // Has to come before the conversion below: the base record brings the stored effect link, which
  // would otherwise replace the key set there.
  ZQ_FX_Constructor::LoadRecord(ar);
  if (version < 2) {
    // Older records always play our blend effect, and their linear dodge
    // is the sum of today's list.
    EffectLink().SetKey(CommonResKey(kEffectId));
    if (blend_mode_.Value() == 3) blend_mode_.SetValue(4);
  }
}
