/*
 * Turns a few stored settings into one or two shader amplitudes and draws a mesh with them
 * relative to a line. The perspective effect works its values out while drawing, whereas the
 * stretch effect computes its amount in Update and Draw only passes it on, so Update has to run
 * first in each frame. Both records put their own fields before those of the line base.
 */
#include "effects/lines/line_effects.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/gfx/effect.h"

// --- ZQ_PerspectiveFX ----------------------------------------------------------------

ZQ_PerspectiveFX::ZQ_PerspectiveFX() {
  Speed().SetScaleOffset(0.02f, 0.0f);
  forward_tilt_.SetScaleOffset(0.002f, 0.0f);
  backward_tilt_.SetScaleOffset(0.002f, 0.0f);
  depth_.SetScaleOffset(10.0f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_PerspectiveFX::Clone() const {
  return std::make_unique<ZQ_PerspectiveFX>(*this);
}

void ZQ_PerspectiveFX::LoadResources(const TextureRef& mask) {
  ZQ_LineBased::LoadResources(mask);
  ComputeLinesVariant();
  CreateGrid(2, 2);
}

// Modulation d swings the angle between -b (d = -1) and a (d = 1); the fixed modes reach the same
// ends by zeroing the other side. The larger tilt k is divided out before the sine and cosine and
// multiplied back into both results. Forward tilt 100 (0.2) in mode 0 at full time line gives g =
// 1 and an amplitude of about (0.54 - 1) * 0.2 = -0.092.
ZQ_PerspectiveFX::Tilt ZQ_PerspectiveFX::CurrentTilt() const {
  float a = forward_tilt_.Result(), b = backward_tilt_.Result(), d;
  const int32_t m = mode_.Value();
  if (m >= 2) {
    d = GetModulation(m);
  } else if (m == 0) {
    d = 1.0f;
    b = 0.0f;
  } else {
    d = -1.0f;
    a = 0.0f;
  }
  const float k = std::max(a, b);
  // With both tilts at zero the division would be 0 / 0; skipping it leaves g and both results at
  // zero.
  if (k > 0.0f) {
    a /= k;
    b /= k;
  }
  const float g = TimeLineValue() * ((a + b) * 0.5f * d + (a - b) * 0.5f);
  return {(std::fabs(std::cos(g)) - 1.0f) * k, std::sin(g) * depth_.Result() * k * 10.0f};
}

void ZQ_PerspectiveFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetLineParams(layer);
  const Tilt tilt = CurrentTilt();
  effect->SetFloat("amplitude", tilt.amplitude);
  effect->SetFloat("p_amplitude", tilt.pAmplitude);
  DrawMeshOnLight(layer);
}

void ZQ_PerspectiveFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(forward_tilt_.Value());
  ar->WriteULong(depth_.Value());
  ar->WriteInt(mode_.Value());
  // Comes after the mode because version 3 added it there; LoadFields skips it for version 2.
  ar->WriteULong(backward_tilt_.Value());
  ZQ_LineBased::SaveRecord(ar);
}

void ZQ_PerspectiveFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  forward_tilt_.SetValue(ar.Read<uint32_t>());
  depth_.SetValue(ar.Read<uint32_t>());
  if (version >= 2) {
    mode_.Store(ar.Read<int32_t>());
    if (version >= 3) backward_tilt_.SetValue(ar.Read<uint32_t>());
  } else {
    // One tilt for both sides, swinging; the selector keeps one side still.
    const int32_t side = ar.Read<int32_t>();
    // Both tilts share the scale 0.002, so copying the stored number copies the angle. Side 0 then
    // swings between 0 and the forward tilt, side 1 between minus the backward tilt and 0, and
    // other values swing both ways.
    backward_tilt_.SetValue(forward_tilt_.Value());
    mode_.SetValue(3);
    if (side == 0) backward_tilt_.SetValue(0u);
    if (side == 1) forward_tilt_.SetValue(0u);
  }
  ZQ_LineBased::LoadRecord(ar);
}

// --- ZQ_StretchFX --------------------------------------------------------------------

ZQ_StretchFX::ZQ_StretchFX() {
  Speed().SetScaleOffset(0.05f, 0.0f);
  stretch_.SetScaleOffset(0.01f, 0.0f);
  squeeze_.SetScaleOffset(0.01f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_StretchFX::Clone() const { return std::make_unique<ZQ_StretchFX>(*this); }

void ZQ_StretchFX::LoadResources(const TextureRef& mask) {
  ZQ_LineBased::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_StretchFX::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  const float S = stretch_.Result(), Q = squeeze_.Result();
  // Squeeze goes in negative so that 1 + amount drops below 1: a stored squeeze of 30 in mode 0
  // gives -0.3 at full time line, which shrinks distances to 0.7.
  amount_ = ModeAmount(*this, mode_.Value(), -Q, S, S, Q) * TimeLineValue();
}

void ZQ_StretchFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetLineParams(layer);
  effect->SetFloat("amplitude", amount_);
  DrawMeshOnLight(layer);
}

void ZQ_StretchFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode_.Value());
  ar->WriteULong(stretch_.Value());
  ar->WriteULong(squeeze_.Value());
  ZQ_LineBased::SaveRecord(ar);
}

void ZQ_StretchFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  mode_.Store(ar.Read<int32_t>());
  stretch_.SetValue(ar.Read<uint32_t>());
  squeeze_.SetValue(ar.Read<uint32_t>());
  ZQ_LineBased::LoadRecord(ar);
}
