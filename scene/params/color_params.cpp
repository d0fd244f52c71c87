/*
 * Turns hue, saturation and brightness into red, green and blue, and keeps that colour in step
 * with the three parameters it comes from. A SetValue that changes one of them reaches
 * OnParamChanged, which recomputes the colour. Assign and Store do not get that far, so SetHsb and
 * the document reader settle the colour themselves afterwards.
 */
#include "scene/params/color_params.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"

ColorWithTransparency::ColorWithTransparency() : color_(0xFFFFFFu) {
  transparency_.SetValue(0u);
  // Also recomputes the result: 0 % gives 255, and 50 % gives 127.5, cut to 127.
  transparency_.SetScaleOffset(-2.55f, 255.0f);
}

ColorFloats HsbToColor(unsigned hue, unsigned saturation, unsigned brightness) {
  // Beyond 100 % the formulas give negative channels.
  const float s = float(std::min(saturation, 100u)) * 0.01f;
  const float v = float(std::min(brightness, 100u)) * 0.01f;
  ColorFloats c;
  c.a = 1.0f;
  if (s == 0.0f) {
    c.r = c.g = c.b = v;
    return c;
  }
  // Stays below 6, since 360 wraps to 0. Hue 90 at full saturation and brightness gives h 1.5, i
  // 1, f 0.5 and q 0.5, so case 1 yields 0.5, 1, 0.
  const float h = float(hue % 360u) / 60.0f;
  const float i = std::floor(h);
  const float f = h - i;
  const float p = (1.0f - s) * v;
  const float q = (1.0f - f * s) * v;
  const float t = (1.0f - (1.0f - f) * s) * v;
  switch (int(i)) {
    case 0: c.r = v, c.g = t, c.b = p; break;
    case 1: c.r = q, c.g = v, c.b = p; break;
    case 2: c.r = p, c.g = v, c.b = t; break;
    case 3: c.r = p, c.g = q, c.b = v; break;
    case 4: c.r = t, c.g = p, c.b = v; break;
    default: c.r = v, c.g = p, c.b = q; break;
  }
  return c;
}

SmartColorHSB::SmartColorHSB() : hue_(0u), saturation_(0u), brightness_(0u) { AttachSelf(); }

SmartColorHSB::SmartColorHSB(const SmartColorHSB& other) : MediaControl() {
  AttachSelf();
  SetHsb(other.hue_.Value(), other.saturation_.Value(), other.brightness_.Value());
}

SmartColorHSB& SmartColorHSB::operator=(const SmartColorHSB& other) {
  if (this != &other) SetHsb(other.hue_.Value(), other.saturation_.Value(), other.brightness_.Value());
  return *this;
}

SmartColorHSB::~SmartColorHSB() {
  // The parameters are members and go after this body: leave their lists first.
  hue_.RemoveControl(this);
  saturation_.RemoveControl(this);
  brightness_.RemoveControl(this);
}

// Each parameter already lists its undo control, so this one comes second; an undo skips only its
// own control and still recomputes the colour here.
void SmartColorHSB::AttachSelf() {
  hue_.AddControl(this);
  saturation_.AddControl(this);
  brightness_.AddControl(this);
}

void SmartColorHSB::OnParamChanged(MediaControl*) { Recompute(); }

void SmartColorHSB::SetHsb(unsigned hue, unsigned saturation, unsigned brightness) {
  // Assign tells the undo control only, so no colour is computed from a mix of old and new values.
  hue_.Assign(hue);
  saturation_.Assign(saturation);
  brightness_.Assign(brightness);
  Recompute();
}

void SmartColorHSB::Recompute() {
  color_ = HsbToColor(hue_.Value(), saturation_.Value(), brightness_.Value());
}

void ReadSmartColorHSB(ArchiveHolder& ar, SmartColorHSB& color) {
  uint32_t h = 0, s = 0, b = 0;
  ar->ReadUInt(h);
  ar->ReadUInt(s);
  ar->ReadUInt(b);
  color.Hue().Store(h);
  color.Saturation().Store(s);
  color.Brightness().Store(b);
  ColorFloats c;
  ar->ReadFloat(c.r);
  ar->ReadFloat(c.g);
  ar->ReadFloat(c.b);
  ar->ReadFloat(c.a);
  // A stored colour that is not a colour is replaced by the one its values give.
  const bool usable = std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  if (usable) {
    color.StoreColor(c);
  } else {
    color.Recompute();
  }
}

void WriteSmartColorHSB(ArchiveHolder& ar, const SmartColorHSB& color) {
  ar->WriteUInt(color.Hue().Value());
  ar->WriteUInt(color.Saturation().Value());
  ar->WriteUInt(color.Brightness().Value());
  // Written as held, not recomputed, so a colour kept by StoreColor survives saving.
  const ColorFloats& c = color.Color();
  ar->WriteFloat(c.r);
  ar->WriteFloat(c.g);
  ar->WriteFloat(c.b);
  ar->WriteFloat(c.a);
}
