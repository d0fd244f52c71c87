#pragma once
// ZQ_FlameLight: a 2D layer that draws the slide picture with flames
// burning along its lower part and, in its foreground pass, the finished
// slide shimmering in their heat. The flames are a fire effect drawn over
// a quad of the layer's own right after the picture; the shimmer is a quad
// over the picture that redraws the captured slide through a scrolling
// bump picture.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "effects/base/fx_constructor.h"
#include "effects/fire/fire_effect.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/params/scaled_param.h"
#include "scene/render/screen_quad.h"

// The heat shimmer over the whole picture: its own clock scrolls the bump
// picture; it draws the slide captured so far through the bump effect.
class BumpDistortionQuad : public TexturedWorldQuad {
 public:
  static constexpr int32_t kBumpPictureId = 62;
  static constexpr int32_t kEffectId = 63;
  static constexpr std::string_view kTechnique = "BumpmapDistortLow2";

  BumpDistortionQuad();

  // A new quad over 800 x 600 (until SetSize), the bump picture and the
  // effect; whether an effect is now held.
  bool CreateResources();
  // The quad covers a w x h picture; the aspect becomes h / w.
  void SetSize(float width, float height);
  // Advances the quad's own clock to t (nothing without an effect).
  void Update(double t);
  // The background through the bump effect over the quad, with the layer's
  // transforms (nothing without an effect).
  void Draw(ZQ_ABRender& layer, const TextureRef& background);

  ZQ_ImageFileLink& BumpImage() { return bump_image_; }
  const ZQ_ImageFileLink& BumpImage() const { return bump_image_; }
  ZQ_HLSLEffectFile& BumpEffect() { return bump_effect_; }
  const ZQ_HLSLEffectFile& BumpEffect() const { return bump_effect_; }
  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  UINTSclaleTo<float>& Strength() { return strength_; }
  const UINTSclaleTo<float>& Strength() const { return strength_; }
  UINTSclaleTo<float>& BumpScale() { return bump_scale_; }
  const UINTSclaleTo<float>& BumpScale() const { return bump_scale_; }
  const EffectRef& Effect() const { return effect_; }
  // The bump picture is the quad's texture.
  const TextureRef& BumpTexture() const { return texture; }
  float Aspect() const { return aspect_; }

 private:
  ZQ_ImageFileLink bump_image_;
  ZQ_HLSLEffectFile bump_effect_;
  MediaSpeedParam speed_;
  UINTSclaleTo<float> strength_;
  UINTSclaleTo<float> bump_scale_;
  EffectRef effect_;
  float aspect_ = 1.0f;
};

class ZQ_FlameLight : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FlameLight";
  static constexpr uint32_t kVersion = 2;
  // The flames' own pictures (the fire's defaults are another pattern).
  static constexpr int32_t kFlamePictureId = 7;
  static constexpr int32_t kNoisePictureId = 8;
  // Distortion mode 1 shimmers; every other mode is off.
  static constexpr int32_t kDistortionOn = 1;
  // The flames span this part of the picture's height...
  static constexpr float kFlameHeight = 0.65f;
  // ...and sink by this part of it per unit of offset.
  static constexpr float kOffsetStep = 0.005f;

  ZQ_FlameLight();
  ~ZQ_FlameLight() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 carries the fire's speed and two links of no use; every
  // other version the fire record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The picture, the fire quad, the shimmer (off for good without its
  // effect), the quads' positions, then the fire's resources (no mask).
  void CreateResources() override;
  void OnResetDevice() override;
  // The picture, then the flames over it.
  void RenderBackground(bool perMonitor) override;
  // The finished slide through the shimmer, then the bands.
  void RenderForeground(bool perMonitor) override;
  void Update(double slideTime) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  bool NeedsSceneCapture() const override { return distortion_mode_.Value() == kDistortionOn; }
  // The base's, then PlaceQuads.
  void ReloadImage() override;
  // The shimmer over the picture shown and the flames along its lower part.
  void PlaceQuads();

  MediaParamT<int>& FireSwitch() { return fire_switch_; }
  const MediaParamT<int>& FireSwitch() const { return fire_switch_; }
  MediaParamT<int>& DistortionMode() { return distortion_mode_; }
  const MediaParamT<int>& DistortionMode() const { return distortion_mode_; }
  MediaParamT<unsigned>& FlameOffset() { return flame_offset_; }
  const MediaParamT<unsigned>& FlameOffset() const { return flame_offset_; }
  ZQ_FireFX& Fire() { return *fire_; }
  const ZQ_FireFX& Fire() const { return *fire_; }
  BumpDistortionQuad& Shimmer() { return bump_quad_; }
  const BumpDistortionQuad& Shimmer() const { return bump_quad_; }
  const TexturedWorldQuad& FireQuad() const { return fire_quad_; }

 private:
  // Points a fire at the flames' own pictures.
  static void UseFlamePictures(ZQ_FireFX& fire);

  MediaParamT<int> fire_switch_{1};
  MediaParamT<int> distortion_mode_{kDistortionOn};
  MediaParamT<unsigned> flame_offset_{0u};
  // Always engaged; replaced as a whole when a record is read.
  std::optional<ZQ_FireFX> fire_;
  BumpDistortionQuad bump_quad_;
  TexturedWorldQuad fire_quad_;
};
