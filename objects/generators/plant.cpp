/*
 * Draws one picture through an effect whose parameters are a running time, a frequency and two
 * magnitudes. Update advances the time, and Draw hands it over with the current settings and draws
 * the quads of the object's layer 0. Saving and loading carry the settings but not the time.
 */
#include "objects/generators/plant.h"

#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "objects/generators/particles_obj.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/timing/time_line.h"

ZQ_Plant::ZQ_Plant() {
  speed_.SetScaleOffset(0.02f, 0.0f);
  speed_.SetValue(1u);
  frequency_.SetScaleOffset(0.1f, 0.0f);
  w_magnitude_.SetScaleOffset(0.002f, 0.0f);
  b_magnitude_.SetScaleOffset(0.002f, 0.0f);
}

void ZQ_Plant::Update(double t, ZQ_ParticlesObj&) { time_ += speed_.Advance(t); }

// Wrapped as a double before narrowing, because a float near 100000 moves only in steps of about
// 0.008 and the motion would turn jerky.
float ZQ_Plant::EffectTime() const {
  // The effect uses it only through sines.
  return static_cast<float>(std::fmod(time_, 2.0 * std::numbers::pi));
}

void ZQ_Plant::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  gfx::Effect* effect = Effect().get();
  // Without the effect, the picture or its frame there is nothing to show.
  if (!effect || TextureSets().empty() || object.LayerCount() < 1) return;
  TextureRef picture = TextureSets().front().CurrentTexture();
  if (!picture) return;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Only effect value 1 takes the fourth colour component from the timing line; otherwise, or
  // without a current line, it stays 1.
  if (Timing().Effect().Value() == 1) {
    const TPX_Timing* line = Timing().Current();
    colour[3] = line ? line->GetValue() : 1.0f;
  }
  effect->SetTechnique(kTechnique);
  effect->SetTexture("Texture", std::move(picture));
  effect->SetFloat("Time", EffectTime());
  effect->SetFloat("Frequency", frequency_.Result());
  effect->SetFloat("WMagnitude", w_magnitude_.Result());
  effect->SetFloat("BMagnitude", b_magnitude_.Result());
  effect->SetFloatArray("color", colour, 4);
  layer.DrawQuadRange(object.Layer(0), effect, 0, object.Count(0));
}

void ZQ_Plant::SaveRecord(ArchiveHolder& ar) const {
  // The raw values are stored, not the scaled results. LoadFields reads them back in this same
  // order, so the two must change together.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(speed_.Value());
  ar->WriteUInt(frequency_.Value());
  ar->WriteUInt(w_magnitude_.Value());
  ar->WriteUInt(b_magnitude_.Value());
  ZQ_SingleRectGN::SaveRecord(ar);
}

void ZQ_Plant::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  // Stored quietly; the running copy computes its speed.
  speed_.Store(v);
  for (UINTSclaleTo<float>* p : {&frequency_, &w_magnitude_, &b_magnitude_}) {
    ar->ReadUInt(v);
    p->SetValue(v);
  }
  ZQ_SingleRectGN::LoadRecord(ar);
}
