#pragma once
// ZQ_MatrixCodeLight: a 2D layer that rains columns of glyphs over the
// slide picture, over black (glyphs as bright as the picture beneath
// them), or over nothing. The glyph rain decides what is where; every
// visible cell becomes one textured, coloured quad.
#include <cstdint>
#include <string_view>
#include <vector>

#include "effects/layers/matrix_rain.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/quad_batch.h"

class ZQ_MatrixCodeLight : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_MatrixCodeLight";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kGlyphPicture = 40;
  static constexpr int32_t kLuminanceSide = 256;

  enum BackgroundMode : int32_t { kPicture = 0, kBlack = 1 };

  ZQ_MatrixCodeLight();
  ~ZQ_MatrixCodeLight() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 has no glyph picture link.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  void CreateResources() override;
  void OnResetDevice() override;
  void RenderBackground(bool perMonitor) override;
  // Stores the time and steps the rain once per frame, however many
  // monitors draw it.
  void Update(double slideTime) override;
  void SetPicturePosition(int32_t mode) override;
  void DrawOverlayQuad(const ScreenQuad& quad) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  void ReloadImage() override;

  // The two halves of a frame: one step of the rain, which fills the quad
  // descriptions, and writing them into the quad batches (each pass).
  void StepRain();
  void WriteQuads();

  MediaParamT<unsigned>& CellSize() { return cell_size_; }
  MediaParamT<unsigned>& Density() { return density_; }
  MediaParamT<unsigned>& Spinners() { return spinners_; }
  MediaParamT<int32_t>& Flicker() { return flicker_; }
  MediaParamT<int32_t>& BackgroundModeParam() { return background_mode_; }
  MediaParamT<int32_t>& InsertMode() { return insert_mode_; }
  SmartCOLORREF& GlyphColor() { return glyph_color_; }
  SmartCOLORREF& GlowColor() { return glow_color_; }
  UINTSclaleTo<float>& Transparency() { return transparency_; }
  ZQ_ImageFileLink& GlyphLink() { return glyph_link_; }
  const ZQ_ImageFileLink& GlyphLink() const { return glyph_link_; }

  const MatrixRainSettings& RainSettings() const { return settings_; }
  MatrixRainCursor& Cursor() { return cursor_; }
  const QuadBatchSet& Quads() const { return quads_; }
  int32_t Capacity() const { return quads_.TotalQuads(); }
  bool HasGlyphs() const { return has_glyphs_; }
  const std::vector<float>& Luminance() const { return luminance_; }
  double FrameTime() const { return frame_time_; }

 private:
  void RebuildRain();
  void ResetCapacity();
  void RebuildLuminance();
  uint32_t QuadColor(const MatrixRainQuad& q) const;

  MediaParamT<unsigned> cell_size_{16u};
  MediaParamT<unsigned> density_{20u};
  MediaParamT<unsigned> spinners_{50u};
  MediaParamT<int32_t> flicker_{0};
  MediaParamT<int32_t> background_mode_{0};
  MediaParamT<int32_t> insert_mode_{2};
  SmartCOLORREF glyph_color_{0u};
  SmartCOLORREF glow_color_{0u};
  UINTSclaleTo<float> transparency_;
  ZQ_ImageFileLink glyph_link_{kGlyphPicture, u"common_res.dll"};

  QuadBatchSet quads_;
  MatrixRainCursor cursor_;
  MatrixRainSettings settings_;
  // One description per quad of the capacity, filled by StepRain.
  std::vector<MatrixRainQuad> descriptions_;
  // 256 x 256 luminances of the picture in black mode; empty otherwise.
  std::vector<float> luminance_;
  double frame_time_ = 0.0;
  bool has_glyphs_ = false;
};
