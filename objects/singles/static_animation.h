#pragma once
// ZQ_StaticAnimation: the frames of the first texture set played forwards
// or backwards on the single rectangle, tinted by the colour and faded with
// the time line through our effect (or the document's).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/static_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_StaticAnimation : public ZQ_SingleRectGN {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_StaticAnimation";
  static constexpr uint32_t kVersion = 1;
  // Its effect in common_res.dll, which its link names by default.
  static constexpr int32_t kEffectId = 116;
  static constexpr std::string_view kTechnique = "Blend_Normal";
  static constexpr std::array<std::string_view, 1> kTechniques = {kTechnique};

  ZQ_StaticAnimation();
  ZQ_StaticAnimation(const ZQ_StaticAnimation&) = default;
  ~ZQ_StaticAnimation() override = default;

  // The frame clock, then one frame step, backwards when reversed. The
  // quad is the one the rectangle built.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // The rectangle through "Blend_Normal" with the frame and the colour;
  // nothing without the effect or a picture of a size.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_StaticAnimation>(*this); }
  // Drawn straight onto the slide: no pass of its own (its quad counts).
  double PassScreens() const override { return 0.0; }
  // It reads nothing drawn before it, whatever the blend mode.
  bool NeedsBackground() const override { return false; }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  // The colour's channels / 255 and its alpha byte / 255 times the time
  // line's value.
  std::array<float, 4> DrawColour() const;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // The frame clock's factor (value / 100).
  MediaSpeedParam& FrameSpeed() { return frame_speed_; }
  const MediaSpeedParam& FrameSpeed() const { return frame_speed_; }
  MediaParamT<int>& Reverse() { return reverse_; }
  const MediaParamT<int>& Reverse() const { return reverse_; }

 private:
  MediaSpeedParam frame_speed_;
  MediaParamT<int> reverse_{0};
};
