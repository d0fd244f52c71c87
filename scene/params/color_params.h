#pragma once
// Colour parameters: a COLORREF, a colour with a transparency percentage,
// and a colour edited as hue, saturation and brightness.
#include <cstdint>

#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ArchiveHolder;

// 0x00BBGGRR, red in the low byte. Its owner sets the default.
class SmartCOLORREF : public MediaParamT<uint32_t> {
 public:
  using MediaParamT<uint32_t>::MediaParamT;
  using MediaParamT<uint32_t>::operator=;
};

class ColorWithTransparency {
 public:
  // White, 0 % (alpha 255).
  ColorWithTransparency();
  ColorWithTransparency(const ColorWithTransparency&) = default;
  ColorWithTransparency& operator=(const ColorWithTransparency&) = default;

  SmartCOLORREF& Color() { return color_; }
  const SmartCOLORREF& Color() const { return color_; }
  // Percentage; its result is the alpha byte 255 - 2.55 x percent, truncated.
  UINTSclaleTo<unsigned char>& Transparency() { return transparency_; }
  const UINTSclaleTo<unsigned char>& Transparency() const { return transparency_; }
  // The alpha byte; a percentage above 100 is fully transparent rather
  // than the wrapped byte the scaled result would give.
  uint8_t Alpha() const { return transparency_.Value() >= 100u ? 0 : transparency_.Result(); }

 private:
  SmartCOLORREF color_;
  UINTSclaleTo<unsigned char> transparency_;
};

// Red, green, blue and alpha, 0..1.
struct ColorFloats {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const ColorFloats&) const = default;
};

// The colour from hue (degrees, taken modulo 360), saturation and brightness
// (percent, at most 100).
ColorFloats HsbToColor(unsigned hue, unsigned saturation, unsigned brightness);

// A control on its own three parameters: any change recomputes the colour.
class SmartColorHSB final : public MediaControl {
 public:
  SmartColorHSB();
  // New parameters with the source's values; the colour is recomputed.
  SmartColorHSB(const SmartColorHSB& other);
  SmartColorHSB& operator=(const SmartColorHSB& other);
  ~SmartColorHSB() override;

  void OnParamChanged(MediaControl* origin) override;
  void Detach() override {}

  // Assigns the three values quietly, then recomputes once.
  void SetHsb(unsigned hue, unsigned saturation, unsigned brightness);
  void Recompute();

  MediaParamT<unsigned>& Hue() { return hue_; }
  MediaParamT<unsigned>& Saturation() { return saturation_; }
  MediaParamT<unsigned>& Brightness() { return brightness_; }
  const MediaParamT<unsigned>& Hue() const { return hue_; }
  const MediaParamT<unsigned>& Saturation() const { return saturation_; }
  const MediaParamT<unsigned>& Brightness() const { return brightness_; }
  const ColorFloats& Color() const { return color_; }
  // As read from a document; the next change recomputes it.
  void StoreColor(const ColorFloats& c) { color_ = c; }

 private:
  void AttachSelf();

  MediaParamT<unsigned> hue_;
  MediaParamT<unsigned> saturation_;
  MediaParamT<unsigned> brightness_;
  ColorFloats color_;
};

// Hue, saturation, brightness (UInt each), then red, green, blue, alpha (Float each).
void ReadSmartColorHSB(ArchiveHolder& ar, SmartColorHSB& color);
void WriteSmartColorHSB(ArchiveHolder& ar, const SmartColorHSB& color);
