/*
 * Draws two picture effects over a small grid, a fade towards night and a heat shimmer, and holds
 * the bump distortion setup that the shimmer uses. LoadResources builds the grid and, for the
 * shimmer, fetches the bump picture; Update moves the clocks; Draw turns the current settings into
 * effect parameters and draws the mesh. The night fade follows the object's time line, whereas the
 * shimmer scrolls by a clock of its own. Records hold the settings only, followed by the effect
 * base's record.
 */
#include "effects/tint/tint_effects.h"

#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/render/view_state.h"

void SetBumpDistortion(gfx::Effect& effect, const TextureRef& bump, float strength, double clock, float bumpScale,
                       float aspect) {
  effect.SetTexture("Bumpmap", bump);
  effect.SetFloat("stenght", bump ? strength * 0.05f : 0.0f);
  // The two offsets run in opposite senses, so the bump picture scrolls diagonally. A clock of 300
  // wraps at 256 to 44, giving (44, -44).
  const float c = ZQ_FX_Constructor::PeriodicTime(clock, kBumpScrollPeriod);
  const float offset[2] = {c, -c};
  effect.SetFloatArray("Offset", offset, 2);
  // The aspect is height over width, which keeps the bump picture's proportions on a wide target:
  // at 1920 x 1080 a scale of 1 becomes (1, 0.5625).
  const float scale[2] = {bumpScale, bumpScale * aspect};
  effect.SetFloatArray("bump_scale", scale, 2);
}

// --- ZQ_DayToNight ----------------------------------------------------------------------

ZQ_DayToNight::ZQ_DayToNight() { desaturation_.SetScaleOffset(0.01f, 0.0f); }

std::unique_ptr<ZQ_FX_Constructor> ZQ_DayToNight::Clone() const { return std::make_unique<ZQ_DayToNight>(*this); }

void ZQ_DayToNight::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(kGridCells, kGridCells);
}

// A quarter sine wave that starts fast and settles gently: 0 gives 0, 0.5 gives about 0.707 and 1
// gives 1. The input is not clamped, and past 1 the result falls again.
float ZQ_DayToNight::FadeAt(float f) { return float(std::sin(double(f) * 3.14159265358979323846 / 2.0)); }

void ZQ_DayToNight::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  const uint32_t rgb = multiply_colour_.Value();
  // Red is in the lowest byte: 0x00804020 gives 32, 64 and 128 over 255, about 0.125, 0.251 and
  // 0.502. The top byte is ignored and alpha is fixed at 1.
  const float mul[4] = {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                        float((rgb >> 16) & 0xFF) / 255.0f, 1.0f};
  effect->SetFloatArray("mul_color", mul, 4);
  const ColorFloats& soft = soft_light_colour_.Color();
  const float light[4] = {soft.r, soft.g, soft.b, soft.a};
  effect->SetFloatArray("soft_light_color", light, 4);
  effect->SetFloat("Fade", FadeAt(TimeLineValue()));
  effect->SetFloat("Disaturate", desaturation_.Result());
  DrawMeshOnLight(layer);
}

void ZQ_DayToNight::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(multiply_colour_.Value());
  WriteSmartColorHSB(ar, soft_light_colour_);
  ar->WriteULong(desaturation_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_DayToNight::LoadFields(ArchiveHolder& ar, uint32_t) {
  multiply_colour_.Store(ar.Read<uint32_t>());
  ReadSmartColorHSB(ar, soft_light_colour_);
  desaturation_.SetValue(ar.Read<uint32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_HeatDistortion ------------------------------------------------------------------

ZQ_HeatDistortion::ZQ_HeatDistortion() {
  shimmer_.SetScaleOffset(0.001f, 0.0f);
  shimmer_.SetValue(1u);
  strength_.SetScaleOffset(0.002f, 0.0f);
  strength_.SetValue(0u);
  // The scale is negative, so a larger value gives a smaller result: 0 gives 1.0 and 100 gives
  // 0.1.
  bump_scale_.SetScaleOffset(-0.009f, 1.0f);
  bump_scale_.SetValue(0u);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_HeatDistortion::Clone() const {
  return std::make_unique<ZQ_HeatDistortion>(*this);
}

void ZQ_HeatDistortion::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(kGridCells, kGridCells);
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  // Without a manager the texture is null, and SetBumpDistortion then sends a strength of 0.
  bump_texture_ =
      manager ? manager->GetTextureSet(ZQ_ImageFileLink(CommonResKey(kBumpPictureId))).CurrentTexture() : nullptr;
}

void ZQ_HeatDistortion::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  // Draw scrolls by this clock, not the effect clock, so without this call the shimmer would stand
  // still.
  shimmer_.Advance(t);
}

void ZQ_HeatDistortion::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  const float aspect = SafeExtent(float(layer.GetTargetHeight())) / SafeExtent(float(layer.GetTargetWidth()));
  SetBumpDistortion(*effect, bump_texture_, strength_.Result(), shimmer_.Elapsed(), bump_scale_.Result(), aspect);
  DrawMeshOnLight(layer);
}

// Neither the shimmer's elapsed time nor the bump texture is written: the picture is fetched again
// by its fixed id in LoadResources.
void ZQ_HeatDistortion::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(shimmer_.Value());
  ar->WriteULong(strength_.Value());
  ar->WriteULong(bump_scale_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_HeatDistortion::LoadFields(ArchiveHolder& ar, uint32_t) {
  // The shimmer's speed is stored plainly: its result follows when the
  // render side copies the object.
  shimmer_.Store(ar.Read<uint32_t>());
  strength_.SetValue(ar.Read<uint32_t>());
  bump_scale_.SetValue(ar.Read<uint32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}
