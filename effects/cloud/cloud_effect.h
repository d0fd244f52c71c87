#pragma once
// Clouds drifting over a four-cornered region of the picture: a cloud
// picture, scrolled along the direction, shaped into cover by a threshold
// and a density, coloured between two colours and bent into a layer that
// recedes towards the region's top (CloudPerspective).
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "scene/resman/texture_set.h"
#include "effects/base/fx_bases.h"
#include "scene/params/color_params.h"

namespace gfx {
class Effect;
}

// The receding layer: how deep it reaches and how high it hangs, the
// drift shift and the mirror.
class CloudPerspective {
 public:
  CloudPerspective();
  CloudPerspective(const CloudPerspective& other) = default;

  // "PX_Transform", "PY_TransformH", "PY_TransformZ" and "tex_shift".
  void SetParameters(gfx::Effect& effect) const;

  // 1 and more: the depth is at least 1, so no ratio divides by zero.
  UINTSclaleTo<float>& Depth() { return depth_; }
  const UINTSclaleTo<float>& Depth() const { return depth_; }
  UINTSclaleTo<float>& Height() { return height_; }
  const UINTSclaleTo<float>& Height() const { return height_; }
  UINTSclaleTo<float>& DriftShift() { return drift_shift_; }
  const UINTSclaleTo<float>& DriftShift() const { return drift_shift_; }
  // Non-zero flips the cloud picture top to bottom.
  MediaParamT<int>& Mirror() { return mirror_; }
  const MediaParamT<int>& Mirror() const { return mirror_; }
  // Stored and read only.
  UINTSclaleTo<float>& Spare1() { return spare1_; }
  const UINTSclaleTo<float>& Spare1() const { return spare1_; }
  UINTSclaleTo<float>& Spare2() { return spare2_; }
  const UINTSclaleTo<float>& Spare2() const { return spare2_; }

 private:
  UINTSclaleTo<float> depth_;
  UINTSclaleTo<float> height_;
  UINTSclaleTo<float> drift_shift_;
  MediaParamT<int> mirror_{0};
  UINTSclaleTo<float> spare1_;
  UINTSclaleTo<float> spare2_;
};

class ZQ_CloudFX : public ZQ_DirectionBased {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_CloudFX";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kEffectId = 3004;

  // No effect link: the record supplies it.
  ZQ_CloudFX();
  ZQ_CloudFX(const ZQ_CloudFX& other) = default;

  // The cloud picture's frames (a copy), the base's resources, then a
  // 2 x 2 grid over the corner points.
  void LoadResources(const TextureRef& mask) override;
  // The grid's corners with the region's own coordinates 0..1, and the
  // mask shift that maps them to the picture.
  void UpdateGrid() override;
  // Nothing without a cloud picture.
  void Draw(ZQ_ABRender& layer) override;
  bool DrawsGrid() const override { return MeshOnLightDrawsGrid(); }
  bool DrawsThisFrame() const override { return Effect() && cloud_textures_.CurrentTexture(); }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Every version alike.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Where the clouds are thick, and where thin.
  SmartCOLORREF& FirstColour() { return first_colour_; }
  const SmartCOLORREF& FirstColour() const { return first_colour_; }
  SmartCOLORREF& SecondColour() { return second_colour_; }
  const SmartCOLORREF& SecondColour() const { return second_colour_; }
  ZQ_ImageFileLink& CloudImage() { return cloud_image_; }
  const ZQ_ImageFileLink& CloudImage() const { return cloud_image_; }
  // Stored, read and copied; nothing is drawn from it.
  ZQ_ImageFileLink& SecondImage() { return second_image_; }
  const ZQ_ImageFileLink& SecondImage() const { return second_image_; }
  UINTSclaleTo<float>& Threshold() { return threshold_; }
  const UINTSclaleTo<float>& Threshold() const { return threshold_; }
  UINTSclaleTo<float>& Density() { return density_; }
  const UINTSclaleTo<float>& Density() const { return density_; }
  CloudPerspective& Projection() { return projection_; }
  const CloudPerspective& Projection() const { return projection_; }
  const TextureSet& CloudTextures() const { return cloud_textures_; }
  // ((x3 - x1) / W, x1 / W, (y4 - y3) / H, y1 / H) of the corner points.
  const std::array<float, 4>& MaskShift() const { return mask_shift_; }

 private:
  SmartCOLORREF first_colour_{0u};
  SmartCOLORREF second_colour_{0u};
  ZQ_ImageFileLink cloud_image_;
  ZQ_ImageFileLink second_image_;
  UINTSclaleTo<float> threshold_;
  UINTSclaleTo<float> density_;
  CloudPerspective projection_;
  TextureSet cloud_textures_;
  std::array<float, 4> mask_shift_{0, 0, 0, 0};
};
