#pragma once
// Pictures laid over the slide: ZQ_PatternBrush tiles a pattern picture,
// scaled, turned and mirrored, over it and plays the pattern's frames by
// the effect clock; ZQ_PatternBrushC is the same object stored under a
// record of its own that wraps the pattern brush's; ZQ_BackgroundCopy
// draws the picture again, shifted.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "scene/resman/texture_set.h"
#include "effects/base/fx_constructor.h"
#include "scene/params/shape_params.h"

class ZQ_PatternBrush : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PatternBrush";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 78;
  // A smaller pattern scale would make the tiles vanish (or divide by
  // zero): it counts as this.
  static constexpr float kMinPatternScale = 0.01f;

  ZQ_PatternBrush();
  // Every setting copied; the pattern's textures shared.
  ZQ_PatternBrush(const ZQ_PatternBrush& other) = default;

  // The effect base's resources, then the pattern's frames from its link
  // (a packed set from a module, else the picture), shown from frame 0.
  void LoadResources(const TextureRef& mask) override;
  // The effect clock, then at most one frame onwards once the shown frame's
  // duration has passed.
  void Update(double t) override;
  void Draw(ZQ_ABRender& layer) override;
  // Not without a pattern picture.
  bool DrawsThisFrame() const override;
  // Always a plain pattern brush, whichever record it was read from.
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;

  // "coord_transf": picture texture coordinates to pattern tiles, row
  // vectors (M11, M12, M21, M22), for a w x h picture.
  std::array<float, 4> CoordTransform(float w, float h) const;
  // "mix_color"'s alpha: the time line's value when the object fades with it.
  float MixAlpha() const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  ZQ_ImageFileLink& PatternImage() { return pattern_image_; }
  const ZQ_ImageFileLink& PatternImage() const { return pattern_image_; }
  MediaParamT<int>& FlipVertical() { return flip_vertical_; }
  const MediaParamT<int>& FlipVertical() const { return flip_vertical_; }
  MediaParamT<int>& FlipHorizontal() { return flip_horizontal_; }
  const MediaParamT<int>& FlipHorizontal() const { return flip_horizontal_; }
  // Degrees.
  MediaParamT<unsigned>& Angle() { return angle_; }
  const MediaParamT<unsigned>& Angle() const { return angle_; }
  // One tile's size relative to the pattern's texels.
  UINTSclaleTo<float>& PatternScale() { return pattern_scale_; }
  const UINTSclaleTo<float>& PatternScale() const { return pattern_scale_; }
  // In tiles.
  UINTSclaleTo<float>& OffsetX() { return offset_x_; }
  const UINTSclaleTo<float>& OffsetX() const { return offset_x_; }
  UINTSclaleTo<float>& OffsetY() { return offset_y_; }
  const UINTSclaleTo<float>& OffsetY() const { return offset_y_; }
  // The pattern's frames; their cursor is the frame shown and the
  // effect-clock time it was switched to.
  const TextureSet& Frames() const { return frames_; }
  uint32_t FrameIndex() const { return frames_.frameIndex; }

 private:
  ZQ_ImageFileLink pattern_image_;
  MediaParamT<int> flip_vertical_{0};
  MediaParamT<int> flip_horizontal_{0};
  MediaParamT<unsigned> angle_{0u};
  UINTSclaleTo<float> pattern_scale_;
  UINTSclaleTo<float> offset_x_;
  UINTSclaleTo<float> offset_y_;
  TextureSet frames_;
};

// A pattern brush under a record of its own: its header, then the whole
// pattern-brush record with that record's header.
class ZQ_PatternBrushC : public ZQ_PatternBrush {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PatternBrushC";
  static constexpr uint32_t kVersion = 1;

  ZQ_PatternBrushC() = default;
  ZQ_PatternBrushC(const ZQ_PatternBrushC& other) = default;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // The embedded pattern-brush record, read by its own header's version
  // (the name is not compared).
  void LoadFields(ArchiveHolder& ar, uint32_t version);
};

class ZQ_BackgroundCopy : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BackgroundCopy";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 75;

  ZQ_BackgroundCopy();
  ZQ_BackgroundCopy(const ZQ_BackgroundCopy& other) = default;

  void Draw(ZQ_ABRender& layer) override;
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  // "offset": the shift in texture units of a w x h picture, plus a whole
  // picture for each wrap flag set.
  std::array<float, 2> Offset(float w, float h) const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Its first and second further values are the shift in pixels.
  MediaRectangle& Rectangle() { return rectangle_; }
  const MediaRectangle& Rectangle() const { return rectangle_; }
  MediaParamT<int>& VerticalWrap() { return vertical_wrap_; }
  const MediaParamT<int>& VerticalWrap() const { return vertical_wrap_; }
  MediaParamT<int>& HorizontalWrap() { return horizontal_wrap_; }
  const MediaParamT<int>& HorizontalWrap() const { return horizontal_wrap_; }

 private:
  MediaRectangle rectangle_;
  MediaParamT<int> vertical_wrap_{0};
  MediaParamT<int> horizontal_wrap_{0};
};
