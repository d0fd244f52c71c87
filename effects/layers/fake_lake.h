#pragma once
// FakeLake2D: a 2D layer that turns the lower part of the slide picture
// into a lake. Below a horizon it draws the band of the picture just above
// the horizon upside down, rippled by a rotating bump-environment map, then
// lays a colour tint over the lake and a soft strip above the horizon. It
// uses the fixed-function texture stages only. Without a bump map in the
// document the lake is a still mirror.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/resman/texture_set.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/mesh.h"
#include "scene/render/screen_quad.h"

class FakeLake2D : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"FakeLake2D";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kLakeVertices = 6;
  // The copy's side is 128 << n: 128 to 2048.
  static constexpr int32_t kMaxCopyExponent = 4;
  // Horizon values of 100 and above would put the lake's height at zero or
  // below, and the strip divides by it.
  static constexpr float kMinLakeHeight = 0.005f;
  static constexpr float kMaxLakeHeight = 0.5f;
  static constexpr float kBumpScale = 0.04f;

  FakeLake2D();
  ~FakeLake2D() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Versions before 2 carry only the bump link and the base record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  void DrawTexturedMesh(TexturedMeshDrawable& object, int32_t argument) override;
  void CreateResources() override;
  void OnResetDevice() override;
  void RenderBackground(bool perMonitor) override;
  void Update(double slideTime) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  void ReloadImage() override;

  // The lake mesh's positions and picture-copy coordinates, the tint quad
  // and the horizon strip, from the picture's size and the settings.
  void UpdateLakeGeometry();

  // The settings as the layer uses them (clamped where a record could
  // make them unsound).
  float LakeHeight() const;
  uint32_t CopyExponent() const;

  MediaSpeedParam& Speed() { return speed_; }
  UINTSclaleTo<float>& BumpTiling() { return bump_tiling_; }
  UINTSclaleTo<float>& Horizon() { return horizon_; }
  UINTSclaleTo<float>& GenerationLevel() { return generation_level_; }
  UINTSclaleTo<float>& TintOpacity() { return tint_opacity_; }
  UINTSclaleTo<float>& HorizonFade() { return horizon_fade_; }
  MediaParamT<unsigned>& GenerationAmplitude() { return generation_amplitude_; }
  MediaParamT<unsigned>& StripHeight() { return strip_height_; }
  MediaParamT<int32_t>& CopySizeExponent() { return copy_exponent_; }
  SmartCOLORREF& TintColor() { return tint_color_; }
  GuidLink& BumpLink() { return bump_link_; }
  const GuidLink& BumpLink() const { return bump_link_; }

  const DualTextureQuad& PictureCopy() const { return picture_copy_; }
  const WorldColorQuad& TintQuad() const { return tint_quad_; }
  const WorldColorQuad& HorizonStrip() const { return horizon_strip_; }
  const ZQ_SimpleMesh<DX_V::PTT>& LakeMesh() const { return lake_mesh_; }
  const TextureRef& BumpMap() const { return bump_map_; }
  // M00, M01, M10, M11 of the current frame.
  const std::array<float, 4>& BumpMatrix() const { return bump_matrix_; }
  double RippleClock() const { return speed_.Elapsed(); }

 private:
  // Stage 0 refracts through the bump map, stage 1 shows the picture copy.
  void BindBumpStages(gfx::Device& d) const;
  // The tint colour as a device colour with alpha 0.
  gfx::Color TintRgb() const;

  MediaSpeedParam speed_;
  UINTSclaleTo<float> bump_tiling_;
  UINTSclaleTo<float> horizon_;
  UINTSclaleTo<float> generation_level_;  // kept for the record only
  UINTSclaleTo<float> tint_opacity_;
  UINTSclaleTo<float> horizon_fade_;
  MediaParamT<unsigned> generation_amplitude_{25u};  // kept for the record only
  MediaParamT<unsigned> strip_height_{7u};
  MediaParamT<int32_t> copy_exponent_{1};
  SmartCOLORREF tint_color_{0x00408000u};

  DualTextureQuad picture_copy_;
  WorldColorQuad tint_quad_;
  WorldColorQuad horizon_strip_;
  // A still mirror until the first Update turns it.
  std::array<float, 4> bump_matrix_{kBumpScale, 0.0f, 0.0f, kBumpScale};
  ZQ_SimpleMesh<DX_V::PTT> lake_mesh_;
  GuidLink bump_link_{plat::Guid::Create(), tpx_string(), true};
  TextureRef bump_map_;
};
