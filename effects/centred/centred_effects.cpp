/*
 * Turns stored settings into shader parameters for four distortions around a centre point. Expand,
 * rotation and bend compute a signed amount or angle in Update, after the base has advanced the
 * clock, and their Draw sends it on; the radial wave has no Update of its own and reads the clock
 * while drawing. The time line value weakens the distortion, except in the rotation, where it can
 * fade the picture instead. A record holds the class's own fields first and the ZQ_CentralBased
 * record after them, and loading follows that order.
 */
#include "effects/centred/centred_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/render/view_state.h"

// --- ZQ_ExpandFX ---------------------------------------------------------------------

ZQ_ExpandFX::ZQ_ExpandFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetScaleOffset(0.02f, 0.0f);
  Speed().SetValue(50u);
  expansion_.SetScaleOffset(0.005f, 0.0f);
  // 50 x 0.005 makes the default expansion 0.25.
  expansion_.SetValue(50u);
  contraction_.SetScaleOffset(0.005f, 0.0f);
  Timing().SetFlags(Timing().Flags() | kCentredTimingFlag);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_ExpandFX::Clone() const { return std::make_unique<ZQ_ExpandFX>(*this); }

void ZQ_ExpandFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  const float A = expansion_.Result(), B = contraction_.Result();
  // Mode 0 takes A and mode 1 takes -B, so the sign carries the direction that Draw splits up
  // again. The time line is already included: an expansion of 0.25 at a time line of 0.5 gives
  // 0.125.
  amount_ = ModeAmount(*this, mode_.Value(), A, -B, A, B) * TimeLineValue();
}

void ZQ_ExpandFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  // DrawOnLight sends a "Scale" of two values, so the second pair comes from this call alone.
  SetCommonParams(layer);
  SetCentreParam(*effect);
  // The signed amount becomes two magnitudes, of which at most one is above zero: 0.2 gives (0.2,
  // 0), -0.2 gives (0, 0.2).
  const float amplitude[2] = {amount_ > 0.0f ? amount_ : 0.0f, amount_ > 0.0f ? 0.0f : std::fabs(amount_)};
  effect->SetFloatArray("amplitude", amplitude, 2);
  DrawOnLight(layer);
}

void ZQ_ExpandFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(expansion_.Value());
  ar->WriteULong(contraction_.Value());
  ar->WriteInt(mode_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

void ZQ_ExpandFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  expansion_.SetValue(ar.Read<uint32_t>());
  contraction_.SetValue(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  // Computed in 64 bits: a stored mode near the top of the range stays
  // large rather than wrapping to a small one.
  if (version < 2) mode_.SetValue(int32_t(std::min<int64_t>(int64_t(mode_.Value()) + 2, INT32_MAX)));
  ZQ_CentralBased::LoadRecord(ar);
}

// --- ZQ_RadialWaveFX -----------------------------------------------------------------

ZQ_RadialWaveFX::ZQ_RadialWaveFX() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetValue(50u);
  wave_amplitude_.SetScaleOffset(0.00025f, 0.0f);
  // The defaults come to an amplitude of 0.0125, a wave length of 50 x 0.0001 + 0.001 = 0.006 and
  // a ring scale of 50 + 25 = 75, which equals kRoundRings.
  wave_amplitude_.SetValue(50u);
  wave_length_.SetScaleOffset(0.0001f, 0.001f);
  wave_length_.SetValue(50u);
  ring_scale_.SetScaleOffset(1.0f, 25.0f);
  ring_scale_.SetValue(50u);
  Timing().SetFlags(Timing().Flags() | kCentredTimingFlag);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_RadialWaveFX::Clone() const {
  return std::make_unique<ZQ_RadialWaveFX>(*this);
}

void ZQ_RadialWaveFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  // The ring scale is at least 25 and the wave length at least 0.001:
  // both ratios are finite.
  const float k = SafeExtent(float(layer.GetTargetHeight())) * (kRoundRings / ring_scale_.Result()) /
                  SafeExtent(float(layer.GetTargetWidth()));
  // Only the vertical factor varies. On a 1920 x 1080 target, ring scale 75 gives 0.5625, the
  // height over width that keeps rings round; 150 halves it to 0.28125.
  const float factor[2] = {1.0f, k};
  effect->SetFloatArray("bg_scale_factor", factor, 2);
  // The scene's size here, not the picture's.
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const math::Vec3& c = Centre().Value();
  const float centre[2] = {c.x / SafeExtent(float(scene.sceneWidth)), c.y / SafeExtent(float(scene.sceneHeight))};
  effect->SetFloatArray("center", centre, 2);
  // The default wave length of 0.006 gives a frequency of about 166.7.
  effect->SetFloat("frequency", 1.0f / wave_length_.Result());
  // The time line fades the displacement, so at 0 the picture lies still while the phase keeps
  // running.
  effect->SetFloat("amplitude", wave_amplitude_.Result() * TimeLineValue());
  // Inward rings run the phase backwards: the same wrapped phase, negated.
  const float phase = PeriodicTime(EffectClock() * kTimeFactor, kTimePeriod);
  // A clock of 100 gives 8.0, wrapped to about 1.717. Negating after the wrap is harmless because
  // the shader uses the value as a phase.
  effect->SetFloat("time", outward_.Value() != 0 ? phase : -phase);
  DrawOnLight(layer);
}

void ZQ_RadialWaveFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(wave_amplitude_.Value());
  ar->WriteULong(wave_length_.Value());
  ar->WriteULong(ring_scale_.Value());
  ar->WriteInt(outward_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

void ZQ_RadialWaveFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // Version 1 keeps the constructor's values. The base record follows in every version, so it is
  // read outside this test.
  if (version >= 2) {
    wave_amplitude_.SetValue(ar.Read<uint32_t>());
    wave_length_.SetValue(ar.Read<uint32_t>());
    ring_scale_.SetValue(ar.Read<uint32_t>());
    outward_.Store(ar.Read<int32_t>());
  }
  ZQ_CentralBased::LoadRecord(ar);
}

// --- ZQ_RotationFX -------------------------------------------------------------------

ZQ_RotationFX::ZQ_RotationFX() {
  Speed().SetScaleOffset(0.005f, 0.0f);
  // A stored ratio of 1000 gives 1.0, a circle.
  ellipse_ratio_.SetScaleOffset(0.001f, 0.0f);
  // The time line scales the turn's speed.
  Timing().Effect().Store(2);
  Timing().SetFlags(Timing().Flags() | kCentredTimingFlag);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_RotationFX::Clone() const { return std::make_unique<ZQ_RotationFX>(*this); }

void ZQ_RotationFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  // Only the turn matters: kept within one, so that it stays precise.
  const float angle = PeriodicTime(EffectClock(), kFullTurn);
  // The angle is derived afresh from the clock rather than accumulated, so no rounding error
  // builds up and switching the direction takes effect at once.
  rotation_angle_ = reverse_.Value() != 0 ? -angle : angle;
}

math::Vec4 ZQ_RotationFX::CoordTransform() const {
  // A ratio of 0 would divide by zero: it counts as 1.
  const float r = SafeExtent(ellipse_ratio_.Result());
  math::Matrix R = math::RotationZ(rotation_angle_);
  // Multiplying one off-diagonal term and dividing the other leaves their product, and so the
  // determinant, at 1: points travel along an ellipse and return after a full turn. With r = 0.5 a
  // quarter turn has terms of size 0.5 and 2 in place of 1 and 1.
  R.m[0][1] *= r;
  R.m[1][0] /= r;
  // The remainder is taken on the integer, before the conversion, so large stored angles lose no
  // precision: 450 becomes 90, or 1.5708 radians.
  const float e = float(ellipse_angle_.Value() % 360u) * math::kPi / 180.0f;
  // With row vectors the leftmost matrix applies first: turn by -e to line the ellipse up with the
  // axes, move along it, then turn back. At r = 1 the outer turns cancel and a plain rotation is
  // left.
  const math::Matrix T = math::RotationZ(-e) * R * math::RotationZ(e);
  return {T.m[0][0], T.m[0][1], T.m[1][0], T.m[1][1]};
}

void ZQ_RotationFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  effect->SetVector("coord_transf", CoordTransform());
  const math::Vec2 c = CentreOnPicture();
  const float offset[2] = {-c.x, -c.y};
  effect->SetFloatArray("offset", offset, 2);
  // The time line fades the picture through alpha just for effect 1; with the constructor's 2 the
  // picture stays opaque.
  const float a = Timing().Effect().Value() == 1 ? TimeLineValue() : 1.0f;
  effect->SetVector("mix_color", {1.0f, 1.0f, 1.0f, a});
  DrawOnLight(layer);
}

void ZQ_RotationFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(ellipse_ratio_.Value());
  ar->WriteULong(ellipse_angle_.Value());
  ar->WriteInt(reverse_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

// All fields date from version 1, so the version is not consulted.
void ZQ_RotationFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  ellipse_ratio_.SetValue(ar.Read<uint32_t>());
  ellipse_angle_.Store(ar.Read<uint32_t>());
  reverse_.Store(ar.Read<int32_t>());
  ZQ_CentralBased::LoadRecord(ar);
}

// --- ZQ_BendFX -----------------------------------------------------------------------

ZQ_BendFX::ZQ_BendFX() {
  Speed().SetScaleOffset(0.02f, 0.0f);
  // A stored 100 gives a bend of 0.2 radians; for the curvature below, 50 gives 1.0.
  bend_.SetScaleOffset(0.002f, 0.0f);
  counter_bend_.SetScaleOffset(0.002f, 0.0f);
  curvature_.SetScaleOffset(0.02f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_BendFX::Clone() const { return std::make_unique<ZQ_BendFX>(*this); }

void ZQ_BendFX::LoadResources(const TextureRef& mask) {
  ZQ_CentralBased::LoadResources(mask);
  // Built whatever the background use is, though DrawMeshOnLight draws it only when that is 0;
  // changing the setting later needs no reload.
  CreateGrid(2, 2);
}

void ZQ_BendFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  const float P = bend_.Result(), Q = counter_bend_.Result();
  // Modes 0 and 1 use the same bend P with opposite signs; the counter bend Q is passed for the
  // modulated modes.
  bend_amount_ = ModeAmount(*this, mode_.Value(), -P, P, P, Q);
}

void ZQ_BendFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  // Needed before DrawMeshOnLight, which sets the technique but neither textures nor "Scale".
  SetCommonParams(layer);
  SetCentreParam(*effect);
  // The time line is applied here and not in Update, which keeps BendAmount() unfaded: 0.2 at a
  // time line of 0.5 is sent as 0.1.
  effect->SetFloat("Angle", bend_amount_ * TimeLineValue());
  effect->SetFloat("Bend", curvature_.Result());
  DrawMeshOnLight(layer);
}

void ZQ_BendFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(bend_.Value());
  ar->WriteULong(counter_bend_.Value());
  ar->WriteULong(curvature_.Value());
  ar->WriteInt(mode_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

void ZQ_BendFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  bend_.SetValue(ar.Read<uint32_t>());
  counter_bend_.SetValue(ar.Read<uint32_t>());
  curvature_.SetValue(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  // Stored -1, 0 and 1 become 2, 3 and 4, while -3 and -2 become 0 and 1. The sum is capped in 64
  // bits as in ZQ_ExpandFX.
  if (version < 2) mode_.SetValue(int32_t(std::min<int64_t>(int64_t(mode_.Value()) + 3, INT32_MAX)));
  ZQ_CentralBased::LoadRecord(ar);
}
