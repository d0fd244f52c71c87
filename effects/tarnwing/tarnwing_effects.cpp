/*
 * Draws three periodic distortions of the picture by handing parameters to a gfx effect and then
 * drawing a grid. LoadResources creates that grid, so it comes before Draw; each Draw then sets
 * the common parameters, its own ones and the shared phase before the mesh call. Without an
 * effect, Draw returns and nothing is drawn. Records nest: each class writes its header and any
 * fields of its own, then its base's record, and LoadFields reads them back in the same order.
 */
#include "effects/tarnwing/tarnwing_effects.h"

#include <cmath>

#include "document/archive_holder.h"
#include "platform/gfx/effect.h"

// Works in double and narrows last, so a long-running clock keeps its fraction. Taking the floor
// rather than truncating keeps a negative clock in range: t = 7 is 1.114 turns and gives 0.114,
// while t = -1 is -0.159 turns and gives 0.841.
float TarnwingShift(double t) {
  const double turns = t / (2.0 * 3.14159265358979323846);
  const float shift = float(turns - std::floor(turns));
  // A fraction a hair below 1 rounds to 1.0f as a float: that is the next
  // turn's start.
  return shift < 1.0f ? shift : 0.0f;
}

namespace {

void SetShift(gfx::Effect& effect, double clock) { effect.SetFloat("Shift", TarnwingShift(clock)); }

}  // namespace

// --- ZQ_TarnwingLinear ---------------------------------------------------------------

ZQ_TarnwingLinear::ZQ_TarnwingLinear() {
  Speed().SetScaleOffset(0.1f, 0.0f);
  DirectionSpeed().SetScaleOffset(0.002f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_TarnwingLinear::Clone() const {
  return std::make_unique<ZQ_TarnwingLinear>(*this);
}

void ZQ_TarnwingLinear::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_TarnwingLinear::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  const float v = DirectionSpeed().Result();
  // The length of the vector carries the strength: a value of 50 scaled by 0.002 gives 0.1, so the
  // direction (1, 0) is sent as (0.1, 0).
  const float direction[2] = {Direction().x * v, Direction().y * v};
  effect->SetFloatArray("Direction", direction, 2);
  SetShift(*effect, EffectClock());
  DrawMeshOnLight(layer);
}

void ZQ_TarnwingLinear::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_DirectionBased::SaveRecord(ar);
}

void ZQ_TarnwingLinear::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_DirectionBased::LoadRecord(ar); }

// --- ZQ_TarnwingRadial ---------------------------------------------------------------

ZQ_TarnwingRadial::ZQ_TarnwingRadial() {
  Speed().SetScaleOffset(0.1f, 0.0f);
  amplitude_.SetScaleOffset(0.005f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_TarnwingRadial::Clone() const {
  return std::make_unique<ZQ_TarnwingRadial>(*this);
}

void ZQ_TarnwingRadial::LoadResources(const TextureRef& mask) {
  ZQ_CentralBased::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_TarnwingRadial::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  SetCentreParam(*effect);
  const float a = amplitude_.Result();
  // The whole amplitude goes to one axis: a value of 20 scaled by 0.005 is 0.1, sent as (0.1, 0)
  // when the flag is non-zero and as (0, 0.1) when it is zero.
  const float amplitude[2] = {horizontal_.Value() != 0 ? a : 0.0f, horizontal_.Value() != 0 ? 0.0f : a};
  effect->SetFloatArray("Amplitude", amplitude, 2);
  SetShift(*effect, EffectClock());
  DrawMeshOnLight(layer);
}

void ZQ_TarnwingRadial::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(amplitude_.Value());
  ar->WriteInt(horizontal_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

void ZQ_TarnwingRadial::LoadFields(ArchiveHolder& ar, uint32_t version) {
  amplitude_.SetValue(ar.Read<uint32_t>());
  // A version 1 record has no flag here: the next bytes already belong to the centre's record, and
  // reading one would misplace all that follows. The flag is reset because the object may hold
  // another value.
  if (version >= 2) {
    horizontal_.Store(ar.Read<int32_t>());
  } else {
    horizontal_.SetValue(0);
  }
  ZQ_CentralBased::LoadRecord(ar);
}

// --- ZQ_TarnwingVortical -------------------------------------------------------------

ZQ_TarnwingVortical::ZQ_TarnwingVortical() {
  Speed().SetScaleOffset(0.1f, 0.0f);
  ellipse_deform_.SetScaleOffset(0.001f, 0.0f);
  amplitude_.SetScaleOffset(0.005f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_TarnwingVortical::Clone() const {
  return std::make_unique<ZQ_TarnwingVortical>(*this);
}

void ZQ_TarnwingVortical::LoadResources(const TextureRef& mask) {
  ZQ_CentralBased::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_TarnwingVortical::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  SetCentreParam(*effect);
  // Whole turns are dropped while the angle is still an integer: 450 becomes 90, so e is pi / 2.
  const float e = float(ellipse_angle_.Value() % 360u) * math::kPi / 180.0f;
  // The two rotations are inverses, one into the ellipse's axes and one back; they must be built
  // from the same angle.
  effect->SetMatrix("r_matrix2", math::RotationZ(e));
  effect->SetMatrix("r_matrix3", math::RotationZ(-e));
  effect->SetFloat("ElipsDeform", ellipse_deform_.Result());
  const float a = amplitude_.Result();
  effect->SetFloat("Amplitude", reverse_.Value() == 1 ? -a : a);
  SetShift(*effect, EffectClock());
  DrawMeshOnLight(layer);
}

void ZQ_TarnwingVortical::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(ellipse_deform_.Value());
  ar->WriteULong(ellipse_angle_.Value());
  ar->WriteInt(reverse_.Value());
  ar->WriteULong(amplitude_.Value());
  ZQ_CentralBased::SaveRecord(ar);
}

// Draw reads the deform and the amplitude through Result, so they go through SetValue; the angle
// and the reverse flag are read through Value, so a plain Store is enough.
void ZQ_TarnwingVortical::LoadFields(ArchiveHolder& ar, uint32_t) {
  ellipse_deform_.SetValue(ar.Read<uint32_t>());
  ellipse_angle_.Store(ar.Read<uint32_t>());
  reverse_.Store(ar.Read<int32_t>());
  amplitude_.SetValue(ar.Read<uint32_t>());
  ZQ_CentralBased::LoadRecord(ar);
}
