#pragma once
// ZQ_TexParticleGenerator: the generator base with what drawing needs: the
// image links whose texture sets the particles show, an effect, two
// colours, a blend mode, two flips and a render target of the screen's
// size, which the document's generators share (each pass clears it first).
// Its subclasses combine its passes: particles into the target (one layer
// with one texture, or several layers each with its set), then the target
// laid over the picture by the blend mode.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "scene/resman/file_link.h"
#include "scene/resman/own_effect.h"
#include "scene/resman/texture_set.h"
#include "objects/generators/particle_generator.h"
#include "scene/params/color_params.h"
#include "scene/params/media_param.h"

class RenderTargetPair;

class ZQ_TexParticleGenerator : public ZQ_ParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TexParticleGenerator";
  static constexpr uint32_t kVersion = 3;
  // Our generator blend effect in common_res.dll: it stands in for a link
  // that is empty, cannot be supplied or lacks a technique in use.
  static constexpr int32_t kEffectId = 3012;
  static constexpr std::string_view kBlendMaskTechnique = "BlendMask";
  static constexpr std::string_view kJoinMaskTechnique = "JoinMask";
  // 1 when the composite reads a target of premultiplied colour, else 0.
  static constexpr std::string_view kTargetPremultiplied = "TargetPremultiplied";
  // The composite of the target over the picture, by blend mode 0..3.
  static constexpr std::array<std::string_view, 4> kCompositeTechniques = {"CommonTex", "Blend_ScreenTex",
                                                                           "Blend_ColorDodgeTex", "Blend_SumTex"};
  static constexpr std::array<std::string_view, 6> kTechniques = {
      kBlendMaskTechnique,     kJoinMaskTechnique,      kCompositeTechniques[0],
      kCompositeTechniques[1], kCompositeTechniques[2], kCompositeTechniques[3]};
  // The max-glow passes (generator_max.fx, under each class's own id):
  // particles into a target keeping the brighter of overlapping quads, then
  // the glows screened onto the background and the particles laid over them.
  static constexpr std::string_view kBlendMaskMaxTechnique = "BlendMask_Max";
  static constexpr std::string_view kMaxGlowMainTechnique = "Main";
  static constexpr std::array<std::string_view, 2> kMaxGlowTechniques = {kBlendMaskMaxTechnique,
                                                                         kMaxGlowMainTechnique};

  // One layer of the max-glow passes and the texture it shows.
  struct GlowLayer {
    int32_t layer;
    TextureRef texture;
  };

  // Blend mode and flips 0.
  ZQ_TexParticleGenerator() = default;
  // Links, colours, modes and texture sets copied; the effect and the
  // target shared.
  ZQ_TexParticleGenerator(const ZQ_TexParticleGenerator&) = default;
  ~ZQ_TexParticleGenerator() override;

  // The first image link (and the packed flag), when there is one.
  PreviewImage GetPreviewImage(bool) override;
  // Keeps the render object, copies the texture sets of the image links
  // (packed sets when the packed flag is set) and loads the effects.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the document's target is left (freed once no started
  // generator uses it).
  void Stop() override;
  // Screen and colour dodge read the picture drawn so far.
  bool NeedsBackground() const override;
  // The masked or joined passes: the target cleared, then laid over the
  // picture (TargetScreens() + 1, or + the capture's screens when the
  // generator is drawn into the slide's capture); a composite that reads the background
  // first takes it, which draws the picture again into the capture, and
  // lays the target over the capture (TargetScreens() + 2 PictureScreens()).
  // None without the effect, which draws the quads alone or nothing, or
  // without a target.
  double PassScreens() const override;
  // The max-glow passes: the pair's targets cleared three times (once on
  // its flip), the background taken and the pass over the captured picture,
  // which reads three pictures at what an effect's pass costs
  // (3 TargetScreens() + (1 + kEffectPassCost) PictureScreens()); none
  // without the effect or a target.
  double MaxGlowPassScreens() const;
  // The target's pixels over the screen's (the back buffer's): 1 for the
  // target of the screen's size a generator prepares on first need, 0 when
  // it could not be made.
  double TargetScreens() const;
  // The passes of the technique the quads are drawn into the target with
  // (QuadTechnique), in the effect in use; 1 without one.
  double QuadDraws() const override;
  // The technique of the mask pass; the joined layers' and the max-glow
  // passes' generators name theirs.
  virtual std::string_view QuadTechnique() const { return kBlendMaskTechnique; }
  // The pixels of the capture the slide is drawn into while a generator
  // reads the background (the size requested for screen-sized targets)
  // over the screen's; 1 when no size is requested.
  static double PictureScreens();

  // The effect that stands in for the document's link (see kEffectId), and
  // every technique the class selects in it; a subclass drawing with an
  // effect of another kind names its own.
  virtual int32_t OwnEffectId() const { return kEffectId; }
  virtual std::span<const std::string_view> SelectedTechniques() const { return kTechniques; }
  // The techniques its settings select now: both mask passes and the
  // composite of the blend mode.
  virtual TechniqueList TechniquesInUse() const;

  // The document's shared target of the back buffer's size.
  void PrepareRenderTarget();
  // Layer 0 with one texture: through the effect into the target, then the
  // composite; without an effect straight onto the picture. A missing
  // texture, layer or target draws nothing.
  void DrawMasked(ZQ_ABRender& layer, ZQ_ParticlesObj& object, const TextureRef& texture);
  // Layers 0..last, each with the current frame of its texture set, joined
  // in the target; the caller then composites. Needs the effect.
  void DrawJoinedLayers(int32_t last, ZQ_ABRender& layer, ZQ_ParticlesObj& object);
  // How the target holds its colour: straight after the joined layers,
  // premultiplied by the coverage after the masked pass.
  enum class TargetColour { Straight, Premultiplied };
  // The target over the picture by the blend mode (outside 0..3 as 0).
  void DrawComposite(ZQ_ABRender& layer, TargetColour colour = TargetColour::Straight);
  // The composite's technique for the blend mode.
  std::string_view CompositeTechnique() const;

  // The max-glow passes: `particles` drawn into the target, the pair
  // flipped, `glows` drawn into the other target, then "Main" over the
  // whole picture: the glows screened onto the background and the
  // particles laid over that. A layer without a texture or quads of its
  // own is skipped; without the effect, the target or the background
  // nothing is drawn.
  void DrawMaxGlow(ZQ_ABRender& layer, ZQ_ParticlesObj& object, std::span<const GlowLayer> particles,
                   std::span<const GlowLayer> glows);
  // Whether the max-glow passes can be made: the effect and the target.
  bool MaxGlowReady() const { return Effect() && TargetReady(); }
  // Layer 0 with the current frame of texture set 0 at stage 0, through
  // the effect's current technique or, without one, alpha-blended straight
  // onto the picture. Nothing without that frame or the layer.
  void DrawSingleLayer(ZQ_ABRender& layer, ZQ_ParticlesObj& object);
  // Whether texture set i exists and has a frame to show.
  bool HasFrame(size_t set) const { return set < texture_sets_.size() && texture_sets_[set].CurrentTexture(); }

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters and state ----------------------------------------------------
  std::vector<ZQ_ImageFileLink>& ImageLinks() { return image_links_; }
  const std::vector<ZQ_ImageFileLink>& ImageLinks() const { return image_links_; }
  ZQ_HLSLEffectFile& EffectLink() { return effect_link_; }
  const ZQ_HLSLEffectFile& EffectLink() const { return effect_link_; }
  ColorWithTransparency& Colour() { return colour_; }
  const ColorWithTransparency& Colour() const { return colour_; }
  ColorWithTransparency& SecondColour() { return second_colour_; }
  const ColorWithTransparency& SecondColour() const { return second_colour_; }
  MediaParamT<int>& BlendMode() { return blend_mode_; }
  const MediaParamT<int>& BlendMode() const { return blend_mode_; }
  MediaParamT<int>& VerticalFlip() { return vertical_flip_; }
  const MediaParamT<int>& VerticalFlip() const { return vertical_flip_; }
  MediaParamT<int>& HorizontalFlip() { return horizontal_flip_; }
  const MediaParamT<int>& HorizontalFlip() const { return horizontal_flip_; }
  int32_t Packed() const { return packed_; }
  void SetPacked(int32_t packed) { packed_ = packed; }

  std::vector<TextureSet>& TextureSets() { return texture_sets_; }
  const std::vector<TextureSet>& TextureSets() const { return texture_sets_; }
  // The linked effect or ours, for the techniques selected now.
  const EffectRef& Effect() const { return effect_.For(TechniquesInUse()); }
  RenderTargetPair* RenderTarget() const { return render_target_; }
  // The target has textures of a size.
  bool TargetReady() const;
  ZQ_ParticlesObj* RenderObject() const { return render_object_; }

 protected:
  // Layer 0 and its glows in layer 1, both with the current frame of
  // texture set 0, through the max-glow passes; nothing without that frame.
  void DrawMaxGlowOfFirstSet(ZQ_ABRender& layer, ZQ_ParticlesObj& object);

 private:
  // The target with its textures, prepared on first need; null without.
  RenderTargetPair* UsableTarget();

  std::vector<ZQ_ImageFileLink> image_links_;
  ZQ_HLSLEffectFile effect_link_;
  ColorWithTransparency colour_;
  ColorWithTransparency second_colour_;
  MediaParamT<int> blend_mode_{0};
  MediaParamT<int> vertical_flip_{0};
  MediaParamT<int> horizontal_flip_{0};
  int32_t packed_ = 0;
  std::vector<TextureSet> texture_sets_;
  OwnEffect effect_;
  // Kept by the document for its life, which outlasts every render object.
  RenderTargetPair* render_target_ = nullptr;
  bool target_prepared_ = false;
  ZQ_ParticlesObj* render_object_ = nullptr;  // not owned
};
