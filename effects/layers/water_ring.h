#pragma once
// ZQ_WaterRingLight: a 2D layer that shows the slide through a lit water
// surface on which random drops start spreading rings. The surface is seen
// from straight above through an orthographic projection fitted to the
// picture, lit by one directional light with specular highlights, and
// textured with the picture refracted by the waves. In capture mode the
// whole slide, picture and objects, is captured and drawn through the
// water in the foreground pass; otherwise the picture itself is drawn
// through the water and the objects stay undistorted on top.
#include <cstdint>
#include <string_view>
#include <vector>

#include "effects/layers/ripple_surface.h"
#include "platform/gfx/types.h"
#include "platform/math.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_WaterRingLight : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WaterRingLight";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kCaptureMode = 1;
  // The surface is this many units deep on screen; its width follows the
  // picture's aspect.
  static constexpr float kSurfaceExtent = 30.0f;
  // The eye sits this far above the surface, looking straight down.
  static constexpr float kEyeHeight = 120.0f;

  ZQ_WaterRingLight();
  ~ZQ_WaterRingLight() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 carries only the mode.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Objects' own draws are never lit by the water's light.
  void DrawQuadRange(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect, int32_t firstQuad,
                     int32_t quadCount) override;
  void DrawFrameTree(const FrameTreeDrawable& object) override;
  void DrawSpriteArray(const SpriteArrayDrawable& object) override;
  void DrawMeshFrames(const ZQ_LitTexturedMesh& mesh) override;

  void CreateResources() override;
  void OnResetDevice() override;
  void OnLostDevice() override;
  void RenderForeground(bool perMonitor) override;
  void RenderBackground(bool perMonitor) override;
  void Update(double slideTime) override;
  void SetViewRect(const QuadVertexSet& rect) override;
  void SetPicturePosition(int32_t mode) override;
  void DrawFadeQuad(const ScreenColorQuad* quad) override;
  void DrawOverlayQuad(const ScreenQuad& quad) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  // In picture mode the capture stretches the picture over the target; its
  // end restores the position it found.
  void BeginSceneCapture() override;
  TextureRef EndSceneCapture(bool clear) override;
  bool NeedsSceneCapture() const override { return mode_.Value() == kCaptureMode; }

  // The water over the output, textured with `texture`.
  void DrawWater(const TextureRef& texture);
  // The settings into the surface's gains; a fresh flat grid with one drop.
  void ApplySurfaceGains();
  void SetUpSurface();

  // What the settings become.
  float HeightGain() const;
  float AspectFactor() const;
  float Resolution() const;
  float DropStrength() const;
  float Damping() const;
  float Depth() const;
  // Seconds between drops; 0 when no drops fall.
  double DropInterval() const;

  MediaParamT<int>& Mode() { return mode_; }
  MediaParamT<unsigned>& WaveSpeed() { return wave_speed_; }
  MediaParamT<unsigned>& VerticalDensity() { return vertical_density_; }
  MediaParamT<unsigned>& ResolutionSetting() { return resolution_; }
  MediaParamT<unsigned>& DropStrengthSetting() { return drop_strength_; }
  MediaParamT<unsigned>& DampingSetting() { return damping_; }
  MediaParamT<unsigned>& DepthSetting() { return depth_; }
  UINTSclaleTo<float>& DropRate() { return drop_rate_; }
  UINTSclaleTo<float>& Highlight() { return highlight_; }
  UINTSclaleTo<float>& HighlightPower() { return highlight_power_; }
  const MediaParamT<int>& Mode() const { return mode_; }

  RippleSurface& Surface() { return surface_; }
  const RippleSurface& Surface() const { return surface_; }
  const gfx::Light& WaterLight() const { return light_; }
  gfx::Material WaterMaterial() const;
  const math::Matrix& CameraMatrix() const { return camera_matrix_; }
  const math::Matrix& ViewMatrix() const { return view_matrix_; }
  const math::Matrix& ProjectionMatrix() const { return projection_matrix_; }
  double LastDropTime() const { return last_drop_time_; }

 private:
  // The picture's sizes, 0 counting as 1.
  float PictureWidth() const;
  float PictureHeight() const;
  float SurfaceWidth() const { return kSurfaceExtent * PictureWidth() / PictureHeight(); }
  void SetDeviceLight() const;
  void SetStageSelectTexture() const;

  MediaParamT<int> mode_{0};
  MediaParamT<unsigned> wave_speed_{0u};
  MediaParamT<unsigned> vertical_density_{0u};
  MediaParamT<unsigned> resolution_{0u};
  MediaParamT<unsigned> drop_strength_{50u};
  MediaParamT<unsigned> damping_{50u};
  MediaParamT<unsigned> depth_{20u};
  UINTSclaleTo<float> drop_rate_;
  UINTSclaleTo<float> highlight_;
  UINTSclaleTo<float> highlight_power_;

  RippleSurface surface_;
  gfx::Light light_;
  math::Matrix world_matrix_;
  math::Matrix view_matrix_;
  math::Matrix camera_matrix_;
  math::Matrix projection_matrix_;
  double last_drop_time_ = 0.0;
  // The picture position a picture-mode capture found.
  int32_t position_before_capture_ = 1;
};
