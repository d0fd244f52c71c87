/*
 * Draws the picture as rippling water, with a bump picture disturbing it and a light and colour
 * laid on. LoadResources fetches the bump texture, Update turns the bump transform by the effect
 * clock, and Draw derives the remaining parameters from the settings before drawing. The drift
 * direction is a cached value, recomputed by a callback on the angle and once in each constructor.
 * The record holds the settings and the bump picture's link; the texture, transform and direction
 * are rebuilt.
 */
#include "effects/water/water_effect.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"

ZQ_WaterFX::ZQ_WaterFX() : bump_image_(CommonResKey(kBumpPictureId)) {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetScaleOffset(0.02f, 0.0f);
  Speed().SetValue(50u);
  TexScale().SetValue(30u);
  surface_curve_.SetScaleOffset(0.0001f, 0.0f);
  surface_curve_.SetValue(20u);
  bump_scale_.SetScaleOffset(0.001f, 0.0f);
  bump_scale_.SetValue(20u);
  second_drift_.SetScaleOffset(0.00025f, 0.0f);
  second_drift_.SetValue(20u);
  // The offset keeps this result above zero, which Draw needs because it divides by it: a value of
  // 0 still gives 0.001, and the default 20 gives 0.011.
  first_drift_length_.SetScaleOffset(0.0005f, 0.001f);
  first_drift_length_.SetValue(20u);
  shadows_.SetScaleOffset(0.01f, 0.0f);
  light_height_.SetScaleOffset(0.1f, 0.0f);
  controls_.AddSmartCalbackCtrl(angle_, &ZQ_WaterFX::UpdateDirection);
  UpdateDirection();
}

// Written by hand because the callback must be tied to this object's own angle and not the
// source's. The controls and the direction are left out of the list on purpose and set up in the
// body. A new setting has to be added to the list, or clones will silently lose it.
ZQ_WaterFX::ZQ_WaterFX(const ZQ_WaterFX& other)
    : ZQ_FX_Constructor(other),
      surface_curve_(other.surface_curve_),
      bump_scale_(other.bump_scale_),
      second_drift_(other.second_drift_),
      first_drift_length_(other.first_drift_length_),
      angle_(other.angle_),
      shadows_(other.shadows_),
      light_height_(other.light_height_),
      colour_(other.colour_),
      bump_image_(other.bump_image_),
      bump_texture_(other.bump_texture_),
      bump_transform_(other.bump_transform_) {
  controls_.AddSmartCalbackCtrl(angle_, &ZQ_WaterFX::UpdateDirection);
  UpdateDirection();
}

void ZQ_WaterFX::UpdateDirection() {
  // The remainder is taken on the integer, so 725 becomes 5 before any rounding. The result is a
  // unit vector, and Draw applies the lengths.
  const float a = float(angle_.Value() % 360u) * math::kPi / 180.0f;
  direction_ = math::Transform(math::Vec4{1, 0, 0, 0}, math::RotationZ(a));
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_WaterFX::Clone() const { return std::make_unique<ZQ_WaterFX>(*this); }

void ZQ_WaterFX::LoadResources(const TextureRef& mask) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  // The link may have been replaced by the one in the record, so the texture is looked up here and
  // not in the constructor.
  bump_texture_ = manager ? manager->GetTextureSet(bump_image_).CurrentTexture() : nullptr;
  ZQ_FX_Constructor::LoadResources(mask);
}

void ZQ_WaterFX::Update(double t) {
  // The base goes first because it moves the effect clock read on the next line.
  ZQ_FX_Constructor::Update(t);
  const double e = double(EffectClock()) * kBumpTurn;
  const float bs = bump_scale_.Result();
  const float c = float(std::cos(e)) * bs, s = float(std::sin(e)) * bs;
  // A rotation by e times the bump scale: the bump's shift keeps its strength while its direction
  // turns. With the default scale of 0.02 and e = 0 this is (0.02, 0, 0, 0.02).
  bump_transform_ = {c, -s, s, c};
}

void ZQ_WaterFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  effect->SetTexture("BumpMap", bump_texture_);
  // Without its picture the device would read the bump as opaque white,
  // which shifts the whole picture: no shift instead.
  const math::Vec4 bt = bump_texture_ ? bump_transform_ : math::Vec4{0, 0, 0, 0};
  effect->SetVector("BampTrans", bt);

  // The plane parameters are defined for a curve strictly between 0 and 1.
  const float A = std::clamp(surface_curve_.Result(), kMinCurve, kMaxCurve);
  const float p1[3] = {A - 1.0f, -1.0f, A - 1.0f};
  effect->SetFloatArray("P1", p1, 3);
  // At A = 0.5, k is 3, P1 is (-0.5, -1, -0.5) and the middle of P2 is (1.732 + 3) / 2, about
  // 2.366. A = 0 would divide by zero here, and A = 1 would make k = 1 and do so in P2.
  const float k = 2.0f / A - 1.0f;
  const float p2[3] = {1.0f, (std::sqrt(k) + k) / (k - 1.0f), 1.0f};
  effect->SetFloatArray("P2", p2, 3);

  // The phase and the scroll wrap each by its own period, so neither wrap
  // moves the ripples.
  const double time = EffectClock() * kTimeFactor;
  effect->SetFloat("Time", float(std::fmod(time, kTimePeriod)));
  const float D = first_drift_length_.Result(), C = second_drift_.Result();
  // The first drift shrinks as D grows, and the second grows with C. With the defaults, D = 0.011
  // gives a length of about 45.5 and C = 0.005 gives 0.0025, both pointing against the direction.
  const float d1[2] = {direction_.x * (-0.5f / D), direction_.y * (-0.5f / D)};
  const float d2[2] = {direction_.x * (-0.5f * C), direction_.y * (-0.5f * C)};
  effect->SetFloatArray("Direction1", d1, 2);
  effect->SetFloatArray("Direction2", d2, 2);
  // The product is formed and wrapped in double, so only the fraction of a repeat is narrowed to
  // float. The sign survives: -0.0025 at time 1000 is -2.5 and wraps to -0.5.
  const float scroll[2] = {float(std::fmod(double(d2[0]) * time, 1.0)), float(std::fmod(double(d2[1]) * time, 1.0))};
  effect->SetFloatArray("Scroll", scroll, 2);
  effect->SetFloat("Shadows", shadows_.Result());
  // The fixed 1 and 2 mean the vector can't have zero length, even at height 0. A height value of
  // 20 gives 2, so the result is (1/3, 2/3, 2/3).
  const math::Vec3 vhalf = math::Normalize(math::Vec3{1.0f, 2.0f, light_height_.Result()});
  const float vh[3] = {vhalf.x, vhalf.y, vhalf.z};
  effect->SetFloatArray("Vhalf", vh, 3);
  const uint32_t rgb = colour_.Value();
  // Red comes from the lowest byte, and the top byte is dropped.
  const float colour[3] = {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                           float((rgb >> 16) & 0xFF) / 255.0f};
  effect->SetFloatArray("Color", colour, 3);
  DrawOnLight(layer);
}

void ZQ_WaterFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(surface_curve_.Value());
  ar->WriteULong(bump_scale_.Value());
  ar->WriteULong(second_drift_.Value());
  ar->WriteULong(first_drift_length_.Value());
  ar->WriteULong(angle_.Value());
  ar->WriteULong(shadows_.Value());
  ar->WriteULong(light_height_.Value());
  ar->WriteULong(colour_.Value());
  ar.WriteImageFileLink(bump_image_);
  ZQ_FX_Constructor::SaveRecord(ar);
}

// The fields carry no tags, so this order must match SaveRecord exactly, with the base's record
// last.
void ZQ_WaterFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  surface_curve_.SetValue(ar.Read<uint32_t>());
  bump_scale_.SetValue(ar.Read<uint32_t>());
  second_drift_.SetValue(ar.Read<uint32_t>());
  first_drift_length_.SetValue(ar.Read<uint32_t>());
  // Stored plainly: the render side's copy recomputes the direction.
  angle_.Store(ar.Read<uint32_t>());
  shadows_.SetValue(ar.Read<uint32_t>());
  light_height_.SetValue(ar.Read<uint32_t>());
  colour_.Store(ar.Read<uint32_t>());
  ar.ReadImageFileLink(bump_image_);
  ZQ_FX_Constructor::LoadRecord(ar);
}
