#pragma once
// ParticleAppearance: what the particles of a system look like and how each
// new one starts. It holds the texture (animated frames), the effect, the
// colour, the size, per-particle jitter and age envelopes of size and alpha,
// the rotation (fixed, along the motion or spinning), oscillations, gravity
// and drag, and an optional blurred glow. At run time it owns the frames of
// its images, its effect and the glow's blur surface; every frame it writes
// the particles' quads into a batch of the render object and draws them.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "scene/resman/file_link.h"
#include "scene/resman/own_effect.h"
#include "scene/resman/texture_set.h"
#include "document/safe_ptr.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle.h"
#include "particles/core/particle_effect.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"

namespace gfx {
class Effect;
}
class ArchiveHolder;
class TPX_ParticleSystemMech;
class ZQ_ABRender;

// The size off-screen pictures of the particles are made at: the largest
// monitor's (the capture size request), else the render context's target;
// 0 x 0 when neither is a usable size.
void OffscreenPictureSize(uint32_t& width, uint32_t& height);

class ParticleAppearance {
 public:
  // The block version Save writes.
  static constexpr int32_t kVersion = 10;

  // Flag bits.
  static constexpr uint32_t kFlagPhysics = 1u << 0;         // gravity and air resistance
  static constexpr uint32_t kFlagScaleToTexture = 1u << 1;  // frames stretched to their textures
  static constexpr uint32_t kFlagSizeIsChannel = 1u << 2;   // the size factor is channel 1 itself
  static constexpr uint32_t kFlagAlphaIsChannel = 1u << 3;  // the alpha factor is channel 2 itself
  static constexpr uint32_t kFlagPositionOscillations = 1u << 4;

  // Rotation modes.
  static constexpr int32_t kRotationFixed = 0;
  static constexpr int32_t kRotationAlongVelocity = 1;
  static constexpr int32_t kRotationSpinning = 2;

  // Frame records beyond this many are not loaded: only the first is drawn.
  static constexpr size_t kMaxFrameRecords = 256;
  // Extra blur pass pairs of the glow.
  static constexpr int32_t kMaxGlowBlurPasses = 16;

  ParticleAppearance();
  // Every value; the frames, the effect and the glow targets stay empty
  // until the copy's owner attaches its render object.
  ParticleAppearance(const ParticleAppearance& other);
  ParticleAppearance& operator=(const ParticleAppearance&) = delete;
  virtual ~ParticleAppearance();

  // Every value of other, each parameter told where its value changes.
  void Assign(const ParticleAppearance& other);

  // --- record ---------------------------------------------------------------------
  // The block of version kVersion; the owner writes the version and the
  // texture name before it.
  void Save(ArchiveHolder& ar) const;
  // The fields the block version carries; the others keep their values.
  void Load(ArchiveHolder& ar, int32_t version);

  // --- run time ---------------------------------------------------------------
  // The frames of every image link (up to kMaxFrameRecords) from the
  // thread's document resource manager.
  void ReloadTextureFrames();
  // The linked effect and ours (see Effect), the linked one kept only when
  // it has every technique of possible its settings select; the blur effect
  // and the glow targets.
  void LoadEffects(std::span<const std::string_view> possible = particle_fx::kTechniques);
  // The glow targets go (the system's slide stops) until LoadEffects or a
  // drawn glow makes them again; a device reset makes none. The texture and
  // rotation clocks start again.
  void ReleaseTargets();
  // Texture and rotation clocks to object time t, then the frames.
  void AdvanceTime(double t);
  // A new particle's age routine (when given), channels, spin, angle,
  // oscillations and physics, drawing from the scene's random sequence.
  void InitParticle(ZQ_SafePtr<Particle>& particle, ZQ_SafePtr<IPR_ConstantAge> ageRoutine) const;
  // The size and alpha multipliers of a particle at its age.
  float SizeFactor(const Particle& p) const;
  float AlphaFactor(const Particle& p) const;
  // One quad per particle (as far as the batch reaches) into batch `batch`,
  // size pixels wide, as far as the frame's drawn area reaches, then the
  // glow's passes from it. With nothing to draw with the batch draws no
  // quads.
  void FillBatch(const ParticleList& particles, TPX_ParticleSystemMech* mech, uint32_t size, int32_t batch) const;
  // The glow of batch `batch`: its particles drawn into the blur surface
  // with technique, blurred, and laid over the slide in the glow colour.
  void DrawGlow(TPX_ParticleSystemMech* mech, int32_t batch, ZQ_ABRender& light, const char* technique);
  // The glow, then the batch with the blend technique.
  void DrawBatch(TPX_ParticleSystemMech* mech, int32_t batch, ZQ_ABRender& light);

  // There is an effect and a picture at the first frame record's current
  // frame: without either nothing is filled or drawn.
  bool CanDraw() const;
  // The texture of the first frame record's current frame, or null.
  TextureRef CurrentTexture() const;
  // "BlendSum" for blend mode 1; "BlendNormal" for every other.
  const char* BlendTechnique() const;
  // The blend technique, and the glow's while the glow is drawn. An
  // appearance that draws otherwise names its own.
  virtual TechniqueList TechniquesInUse() const;
  // The technique the glow is laid over the slide with; null without glow.
  const char* GlowTechnique() const;
  // Glow mode 2 and above screen the glow onto the slide drawn so far.
  bool GlowSamplesBackground() const { return glow_mode_.Value() > 1; }
  // The extra blur pass pairs drawn: the stored count, at most
  // kMaxGlowBlurPasses, and fewer where the glow targets are so large that
  // the blur would cost more passes over the whole picture than one object
  // may draw.
  int32_t GlowBlurPassesDrawn() const;
  // The glow of batch `batch` is drawn this frame: its mode asks for one,
  // there are quads, an effect, a picture and the blur targets, and its
  // passes fitted in the frame's drawn area (FitPasses).
  bool GlowDraws(const TPX_ParticleSystemMech* mech, int32_t batch) const;
  // How often the quads of a batch are drawn this frame, as DrawnQuads
  // counts them: once onto the slide, and again into the glow's smaller
  // target (its share of the screen) while the mode asks for a glow.
  double QuadDraws() const;
  // The glow's passes over whole pictures, in screens of the back buffer:
  // its first target cleared, each blur pass (a clear and a draw of a
  // target), and the glow laid over the slide (with the take of the slide
  // drawn so far before it when it screens onto it). 0 without targets.
  double GlowPassScreens() const;
  // After the quads of batch `batch` are written and counted: the batch's
  // passes from the frame's drawn area. Past it the batch draws without
  // its glow this frame.
  virtual void FitPasses(DrawnQuads& area, const TPX_ParticleSystemMech* mech, int32_t batch) const;
  // The same for an owner that writes its quads itself (a one-quad
  // object): the glow's passes alone from the frame's drawn area, asked in
  // its update; past it the glow is left out of this frame.
  void ChargeGlow(const TPX_ParticleSystemMech* mech, int32_t batch);
  // The glow of batch `batch` is drawn this frame over the slide drawn so
  // far, and takes the background for it.
  bool GlowTakesBackground(const TPX_ParticleSystemMech* mech, int32_t batch) const {
    return GlowSamplesBackground() && GlowDraws(mech, batch);
  }
  // The first frame record's aspect, 1 when there is none or it is not a
  // positive number.
  float FrameAspect() const;

  // --- values -------------------------------------------------------------------
  MediaParamT<tpx_string>& TextureName() { return texture_name_; }
  const MediaParamT<tpx_string>& TextureName() const { return texture_name_; }
  ZQ_NamedFileLink& ImageSet() { return image_set_; }
  const ZQ_NamedFileLink& ImageSet() const { return image_set_; }
  ZQ_HLSLEffectFile& EffectLink() { return effect_link_; }
  const ZQ_HLSLEffectFile& EffectLink() const { return effect_link_; }
  MediaSpeedParam& TextureClock() { return texture_clock_; }
  const MediaSpeedParam& TextureClock() const { return texture_clock_; }
  MediaParamT<int>& ReverseFrames() { return reverse_frames_; }
  const MediaParamT<int>& ReverseFrames() const { return reverse_frames_; }
  MediaParamT<int>& VerticalFlip() { return vertical_flip_; }
  const MediaParamT<int>& VerticalFlip() const { return vertical_flip_; }
  MediaParamT<int>& HorizontalFlip() { return horizontal_flip_; }
  const MediaParamT<int>& HorizontalFlip() const { return horizontal_flip_; }
  ColorWithTransparency& Colour() { return colour_; }
  const ColorWithTransparency& Colour() const { return colour_; }
  MediaParamT<unsigned>& Size() { return size_; }
  const MediaParamT<unsigned>& Size() const { return size_; }
  AgeEnvelope& SizeEnvelope() { return size_envelope_; }
  const AgeEnvelope& SizeEnvelope() const { return size_envelope_; }
  UINTSclaleTo<float>& SizeJitter() { return size_jitter_; }
  const UINTSclaleTo<float>& SizeJitter() const { return size_jitter_; }
  AgeEnvelope& AlphaEnvelope() { return alpha_envelope_; }
  const AgeEnvelope& AlphaEnvelope() const { return alpha_envelope_; }
  UINTSclaleTo<float>& AlphaJitter() { return alpha_jitter_; }
  const UINTSclaleTo<float>& AlphaJitter() const { return alpha_jitter_; }
  MediaParamT<int>& SpinDirection() { return spin_direction_; }
  const MediaParamT<int>& SpinDirection() const { return spin_direction_; }
  MediaSpeedParam& RotationClock() { return rotation_clock_; }
  const MediaSpeedParam& RotationClock() const { return rotation_clock_; }
  TPX_JitterMediaPrm& SpinJitter() { return spin_jitter_; }
  const TPX_JitterMediaPrm& SpinJitter() const { return spin_jitter_; }
  MediaParamT<int>& BlendMode() { return blend_mode_; }
  const MediaParamT<int>& BlendMode() const { return blend_mode_; }
  MediaParamT<int>& RotationMode() { return rotation_mode_; }
  const MediaParamT<int>& RotationMode() const { return rotation_mode_; }
  MediaParamT<unsigned>& InitialAngle() { return initial_angle_; }
  const MediaParamT<unsigned>& InitialAngle() const { return initial_angle_; }
  MediaParamT<unsigned>& AngleSpread() { return angle_spread_; }
  const MediaParamT<unsigned>& AngleSpread() const { return angle_spread_; }
  MediaParamT<int>& GlowMode() { return glow_mode_; }
  const MediaParamT<int>& GlowMode() const { return glow_mode_; }
  MediaParamT<unsigned>& GlowReduction() { return blur_.reductionPercent; }
  const MediaParamT<unsigned>& GlowReduction() const { return blur_.reductionPercent; }
  SmartCOLORREF& GlowColor() { return glow_colour_; }
  const SmartCOLORREF& GlowColor() const { return glow_colour_; }
  UINTSclaleTo<float>& GlowBrightness() { return glow_brightness_; }
  const UINTSclaleTo<float>& GlowBrightness() const { return glow_brightness_; }
  MediaParamT<int>& GlowBlurPasses() { return glow_blur_passes_; }
  const MediaParamT<int>& GlowBlurPasses() const { return glow_blur_passes_; }
  OscillationSettings& AlphaOscillation() { return alpha_oscillation_; }
  const OscillationSettings& AlphaOscillation() const { return alpha_oscillation_; }
  OscillationSettings& SizeOscillation() { return size_oscillation_; }
  const OscillationSettings& SizeOscillation() const { return size_oscillation_; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  MediaParamT<int>& GravityDirection() { return gravity_direction_; }
  const MediaParamT<int>& GravityDirection() const { return gravity_direction_; }
  UINTSclaleTo<float>& Gravity() { return gravity_; }
  const UINTSclaleTo<float>& Gravity() const { return gravity_; }
  UINTSclaleTo<float>& AirResistance() { return air_resistance_; }
  const UINTSclaleTo<float>& AirResistance() const { return air_resistance_; }
  AbsoluteOscillationSettings& DirectionOffsetOscillation() { return direction_offset_oscillation_; }
  const AbsoluteOscillationSettings& DirectionOffsetOscillation() const { return direction_offset_oscillation_; }
  AbsoluteOscillationSettings& NormalOffsetOscillation() { return normal_offset_oscillation_; }
  const AbsoluteOscillationSettings& NormalOffsetOscillation() const { return normal_offset_oscillation_; }

  // --- run-time state -----------------------------------------------------------
  std::vector<ParticleTextureFrames>& TextureFrames() { return texture_frames_; }
  const std::vector<ParticleTextureFrames>& TextureFrames() const { return texture_frames_; }
  // The linked effect when it has every technique in use, else ours.
  const std::shared_ptr<gfx::Effect>& Effect() const { return effect_.For(TechniquesInUse()); }
  void SetEffect(std::shared_ptr<gfx::Effect> effect) { effect_ = OwnEffect(std::move(effect)); }
  TPX_BlurSurface& BlurSurface() { return blur_; }
  const TPX_BlurSurface& BlurSurface() const { return blur_; }

 private:
  // What FillBatch's quads took of this frame's drawn area.
  mutable DrawnShare drawn_share_;
  // The glow's passes fitted in this frame's drawn area.
  mutable bool glow_fits_ = true;
  // GlowDraws but for the drawn area.
  bool GlowAsked(const TPX_ParticleSystemMech* mech, int32_t batch) const;
  // The blur targets at the size glows are drawn for (the largest
  // monitor's, else the render context's); made again only when it changes.
  void SizeGlowTargets();

  MediaParamT<tpx_string> texture_name_;
  ZQ_NamedFileLink image_set_;
  ZQ_HLSLEffectFile effect_link_;
  MediaSpeedParam texture_clock_;
  MediaParamT<int> reverse_frames_{0};
  MediaParamT<int> vertical_flip_{0};
  MediaParamT<int> horizontal_flip_{0};
  ColorWithTransparency colour_;
  MediaParamT<unsigned> size_{0u};
  AgeEnvelope size_envelope_;
  UINTSclaleTo<float> size_jitter_;
  AgeEnvelope alpha_envelope_;
  UINTSclaleTo<float> alpha_jitter_;
  MediaParamT<int> spin_direction_{0};
  MediaSpeedParam rotation_clock_;
  TPX_JitterMediaPrm spin_jitter_;
  MediaParamT<int> blend_mode_{0};
  MediaParamT<int> rotation_mode_{0};
  MediaParamT<unsigned> initial_angle_{0u};
  MediaParamT<unsigned> angle_spread_{0u};
  MediaParamT<int> glow_mode_{0};
  SmartCOLORREF glow_colour_{0x0000FFFFu};
  UINTSclaleTo<float> glow_brightness_;
  MediaParamT<int> glow_blur_passes_{2};
  OscillationSettings alpha_oscillation_;
  OscillationSettings size_oscillation_;
  uint32_t flags_ = 0;
  MediaParamT<int> gravity_direction_{0};
  UINTSclaleTo<float> gravity_;
  UINTSclaleTo<float> air_resistance_;
  AbsoluteOscillationSettings direction_offset_oscillation_;
  AbsoluteOscillationSettings normal_offset_oscillation_;

  std::vector<ParticleTextureFrames> texture_frames_;
  OwnEffect effect_;
  TPX_BlurSurface blur_;
  DrawnShare glow_share_;  // what ChargeGlow took
};
