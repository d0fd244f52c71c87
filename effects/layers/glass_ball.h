#pragma once
// ZQ_GlassBallLight: a 2D layer that shows the slide inside a glass ball
// standing in front of a background. The slide is captured; the ball is a
// screen-facing quad drawn with its own camera whose pixels sample the
// capture through a hemisphere bump map (the refraction) and a texture
// transform that magnifies and shifts it. Two highlights can lie over the
// ball, a circular mask cuts it out of the background (a vertical colour
// gradient or a picture), and a stand can show below it. The captured
// slide can scroll sideways behind the glass, or rock.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/point_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/screen_quad.h"
#include "scene/render/vertex_formats.h"

class ZQ_GlassBallLight : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_GlassBallLight";
  static constexpr uint32_t kVersion = 2;
  enum Motion : int32_t { kStill = 0, kScrollLeft = 1, kScrollRight = 2, kRock = 3 };
  static constexpr int32_t kPictureBackground = 1;
  // The generated textures' sides.
  static constexpr uint32_t kBumpSide = 256, kMaskSide = 1024, kGradientSide = 256;

  ZQ_GlassBallLight();
  ~ZQ_GlassBallLight() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Every version has the same fields; before version 2 the speed was
  // stored on another scale.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  void PushRenderTarget(int32_t width, int32_t height, int32_t picturePosition) override;
  void PopRenderTarget() override;
  void CreateResources() override;
  void OnResetDevice() override;
  void OnLostDevice() override;
  void RenderForeground(bool perMonitor) override;
  // Always clears the target, whatever the pass.
  void RenderBackground(bool perMonitor) override;
  void Update(double slideTime) override;
  void SetViewRect(const QuadVertexSet& rect) override;
  void SetPicturePosition(int32_t mode) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  bool NeedsSceneCapture() const override { return true; }

  // Shows a background picture without its link (tests); the background
  // mode and the layout follow.
  void SetBackgroundPicture(const TextureInfo& picture);

  // The motion shared by every glass-ball layer of the process: the last
  // time seen and the accumulated motion T, kept in [0, 2).
  static void ResetSharedMotion();
  static double SharedMotion();

  // --- settings ----------------------------------------------------------------
  ZQ_ImageFileLink& HighlightA() { return highlight_a_; }
  ZQ_ImageFileLink& HighlightB() { return highlight_b_; }
  ZQ_ImageFileLink& StandImage() { return stand_image_; }
  ZQ_ImageFileLink& BackgroundImage() { return background_image_; }
  UINTSclaleTo<float>& Speed() { return speed_; }
  MediaPoint& BallOffset() { return ball_offset_; }
  MediaParamT<unsigned>& BallSize() { return ball_size_; }
  MediaParamT<unsigned>& Magnification() { return magnification_; }
  MediaParamT<int>& ShowHighlightA() { return show_a_; }
  MediaParamT<int>& ShowHighlightB() { return show_b_; }
  MediaParamT<int>& ShowStand() { return show_stand_; }
  MediaParamT<int>& BackgroundMode() { return background_mode_; }
  MediaParamT<int>& GetMotion() { return motion_; }
  SmartCOLORREF& GradientTop() { return gradient_top_; }
  SmartCOLORREF& GradientBottom() { return gradient_bottom_; }
  const ZQ_ImageFileLink& HighlightA() const { return highlight_a_; }
  const ZQ_ImageFileLink& HighlightB() const { return highlight_b_; }
  const ZQ_ImageFileLink& StandImage() const { return stand_image_; }
  const ZQ_ImageFileLink& BackgroundImage() const { return background_image_; }
  const UINTSclaleTo<float>& Speed() const { return speed_; }
  const MediaPoint& BallOffset() const { return ball_offset_; }
  const MediaParamT<unsigned>& BallSize() const { return ball_size_; }
  const MediaParamT<unsigned>& Magnification() const { return magnification_; }
  const MediaParamT<int>& ShowHighlightA() const { return show_a_; }
  const MediaParamT<int>& ShowHighlightB() const { return show_b_; }
  const MediaParamT<int>& ShowStand() const { return show_stand_; }
  const MediaParamT<int>& BackgroundMode() const { return background_mode_; }
  const MediaParamT<int>& GetMotion() const { return motion_; }
  const SmartCOLORREF& GradientTop() const { return gradient_top_; }
  const SmartCOLORREF& GradientBottom() const { return gradient_bottom_; }

  // --- state -------------------------------------------------------------------
  float EyeZ() const { return eye_z_; }              // E
  float Magnifier() const { return magnifier_; }     // M
  float RockAmplitude() const { return rock_amp_; }  // K
  // How far the shift of the capture follows the ball's offset.
  float ShiftScale() const;
  float ZoomX() const { return zoom_x_; }
  float ZoomY() const { return zoom_y_; }
  float OffX() const { return off_x_; }
  float OffY() const { return off_y_; }
  float FracX() const { return frac_x_; }
  float FracY() const { return frac_y_; }
  float RockValue() const { return rock_; }
  int32_t PositionMode() const { return position_mode_; }
  bool InTarget() const { return in_target_; }
  const math::Matrix& Texture1Transform() const { return texture1_; }
  const TextureRef& BumpMap() const { return bump_; }
  const TextureRef& Mask() const { return mask_; }
  const TextureRef& Gradient() const { return gradient_; }
  const TextureInfo& BackgroundPicture() const { return background_picture_; }
  const ScreenQuad& BackgroundQuad() const { return background_quad_; }
  const std::array<ScreenQuad, 2>& ScrollQuads() const { return scroll_quads_; }
  const std::array<ScreenColorQuad, 4>& Bars() const { return bars_; }

 private:
  void BallCameraValues();
  // The ball's world, view and projection, and the capture's transform on
  // stage 1 (with the ball's offset and rock, or without).
  void SetUpBallView(bool withOffset);
  void ApplyBackgroundMode();
  bool PictureBackground() const { return background_mode_.Value() == kPictureBackground; }
  // Back-buffer size, or the target's while one is pushed.
  math::Vec2 OutputSize() const;

  // Settings, in record order.
  ZQ_ImageFileLink highlight_a_{58, u"common_res.dll"};
  ZQ_ImageFileLink highlight_b_{59, u"common_res.dll"};
  ZQ_ImageFileLink stand_image_{184, u"common_res.dll"};
  ZQ_ImageFileLink background_image_{5, u"common_res.dll"};
  UINTSclaleTo<float> speed_;
  MediaPoint ball_offset_;
  MediaParamT<unsigned> ball_size_{100u};
  MediaParamT<unsigned> magnification_{0u};
  MediaParamT<int> show_a_{1};
  MediaParamT<int> show_b_{1};
  MediaParamT<int> show_stand_{0};
  MediaParamT<int> background_mode_{0};
  MediaParamT<int> motion_{kRock};
  SmartCOLORREF gradient_top_{0u};
  SmartCOLORREF gradient_bottom_{0u};

  ZQ_SimpleMesh<DX_V::PTT> ball_quad_;
  ZQ_SimpleMesh<DX_V::PTT> stand_quad_;
  // The parts of the ball's quad the mask pass and the highlights show in.
  ZQ_SimpleMesh<DX_V::PTT> mask_ring_;
  ZQ_SimpleMesh<DX_V::PTT> glass_shape_;
  float rock_ = 0.0f;
  TextureRef bump_, mask_, gradient_;
  TextureInfo background_picture_;
  TextureRef highlight_a_texture_, highlight_b_texture_, stand_texture_;
  std::array<ScreenColorQuad, 4> bars_;
  ScreenQuad background_quad_;
  std::array<ScreenQuad, 2> scroll_quads_;
  float eye_z_ = -600.0f, magnifier_ = 1.0f, rock_amp_ = 0.125f;
  float zoom_x_ = 1.0f, zoom_y_ = 1.0f, off_x_ = 0.0f, off_y_ = 0.0f;
  float frac_x_ = 1.0f, frac_y_ = 1.0f;
  bool in_target_ = false;
  bool relaid_for_target_ = false;
  QuadVertexSet kept_rect_;
  int32_t kept_position_mode_ = 2;
  int32_t position_mode_ = 2;
  math::Matrix texture1_;
  float background_scale_ = 1.0f;
};
