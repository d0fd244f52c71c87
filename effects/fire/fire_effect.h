#pragma once
// Flames over a four-cornered region of the picture: an 8 x 8 grid drawn
// through an effect with a vertex program of its own, which mixes a base
// colour and a core colour by the heat read from a flame pattern, the
// pattern's lookup shaken by noise rising at three speeds. The flame layer
// draws the same effect over a quad of its own ("AsEffect").
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "effects/base/fx_constructor.h"
#include "scene/params/color_params.h"

class ZQ_FireFX : public ZQ_FX_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FireFX";
  static constexpr uint32_t kVersion = 3;
  static constexpr int32_t kEffectId = 92;
  static constexpr int32_t kPatternPictureId = 93;
  static constexpr int32_t kNoisePictureId = 8;
  // Over the grid as an object ("Main"), over a caller's mesh ("AsEffect").
  static constexpr std::array<std::string_view, 2> kTechniques = {"Main", "AsEffect"};
  static constexpr int32_t kGridCells = 8;
  // The noise picture rises by these many of its heights per unit of effect clock.
  static constexpr std::array<double, 3> kRiseSpeeds = {1.3, 2.1, 2.3};
  // The noise picture repeats after one height: the rise is handed over
  // modulo a whole number of heights, so that it stays precise in float.
  static constexpr double kRisePeriod = 256.0;
  // A smaller pattern zoom would spread the pattern without bound.
  static constexpr float kMinZoom = 0.01f;

  ZQ_FireFX();
  // Every setting copied; the textures shared.
  ZQ_FireFX(const ZQ_FireFX& other) = default;

  // The effect base's resources, the pattern and noise textures (the
  // current frame of each link), then the 8 x 8 grid.
  void LoadResources(const TextureRef& mask) override;
  // The corners as stored, the pattern across 1 / zoom of them.
  void UpdateGrid() override;
  // "Main" over the grid.
  void Draw(ZQ_ABRender& layer) override;
  // Its program reads its noise three times and its pattern once a pixel:
  // measured on one llvmpipe thread, a pass costs about four screens of
  // quads (forty over the picture took 1.6 times their charge at twice).
  double PassCost() const override { return 4.0; }
  bool DrawsGrid() const override { return true; }
  // Not without both pictures.
  bool DrawsThisFrame() const override { return Effect() && pattern_texture_ && noise_texture_; }
  // "AsEffect" over the caller's mesh, with every parameter of Draw set
  // here as well: the effect is shared, and must not show what another
  // fire left in it. The flames burn fully (no time line runs them) and
  // read no mask.
  void DrawAsEffect(ZQ_ABRender& layer, const ZQ_SimpleMesh<DX_V::PT>& mesh);
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override;
  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  // Both: an object draws "Main", a flame layer's fire "AsEffect".
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  // "WorldViewProj", "ViewProj", "Noise", "Pattern", "c11", "c12", "c13".
  void SetPassParameters(const ZQ_Frame& mesh);
  // The pattern zoom, never below kMinZoom.
  float SafeZoom() const;
  // "Brightness" and "Density" at time-line value f.
  float BrightnessAt(float f) const;
  float DensityAt(float f) const;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 2 carries the corner points and quad option ahead of the
  // effect base; versions 0 and 1 only the effect base.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The flame's core and its base.
  SmartCOLORREF& FirstColour() { return first_colour_; }
  const SmartCOLORREF& FirstColour() const { return first_colour_; }
  SmartCOLORREF& SecondColour() { return second_colour_; }
  const SmartCOLORREF& SecondColour() const { return second_colour_; }
  // Kept with the record; nothing draws with it.
  MediaParamT<int>& Spare() { return spare_; }
  const MediaParamT<int>& Spare() const { return spare_; }
  ZQ_ImageFileLink& PatternImage() { return pattern_image_; }
  const ZQ_ImageFileLink& PatternImage() const { return pattern_image_; }
  ZQ_ImageFileLink& NoiseImage() { return noise_image_; }
  const ZQ_ImageFileLink& NoiseImage() const { return noise_image_; }
  UINTSclaleTo<float>& Density() { return density_; }
  const UINTSclaleTo<float>& Density() const { return density_; }
  UINTSclaleTo<float>& Brightness() { return brightness_; }
  const UINTSclaleTo<float>& Brightness() const { return brightness_; }
  UINTSclaleTo<float>& PatternZoom() { return pattern_zoom_; }
  const UINTSclaleTo<float>& PatternZoom() const { return pattern_zoom_; }
  const TextureRef& PatternTexture() const { return pattern_texture_; }
  const TextureRef& NoiseTexture() const { return noise_texture_; }

 private:
  // Colours, scene scale, mask, background, brightness and density at f;
  // false when the effect lacks a picture it needs (nothing is drawn).
  bool SetLook(ZQ_ABRender& layer, float f, const TextureRef& mask);
  // Saves the clip planes' switch, turns them off around draw, restores it.
  template <class F>
  void WithoutClipPlanes(F draw);

  SmartCOLORREF first_colour_{0x0000FFFFu};
  SmartCOLORREF second_colour_{0x000000FFu};
  MediaParamT<int> spare_{0};
  ZQ_ImageFileLink pattern_image_;
  ZQ_ImageFileLink noise_image_;
  UINTSclaleTo<float> density_;
  UINTSclaleTo<float> brightness_;
  UINTSclaleTo<float> pattern_zoom_;
  TextureRef pattern_texture_;
  TextureRef noise_texture_;
};
