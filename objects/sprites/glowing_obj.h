#pragma once
// ZQ_GlowingObj: the render object of the glow sprite classes. It draws
// the sprites with the glow texture into a 512 x 512 target (cleared first,
// so the document's glowing objects share one), lays that target over the
// picture drawn so far (screen or normal blend, in the glow colour at the
// glow strength faded by the time line), and draws the sprites themselves
// on top.
#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>

#include "scene/resman/texture_set.h"
#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/effect_sprite_controls.h"
#include "objects/sprites/particle_geom_array.h"
#include "scene/objects/scene_object.h"

class RenderTargetPair;

class ZQ_GlowingObj : public ZQ_ABObj, public ParticleGeomArray {
 public:
  static constexpr int32_t kGlowTargetSide = 512;
  // The glow effect of common_res.dll that the glow sprite classes load,
  // and its techniques this object draws with: the sprites into the glow
  // target, the target over the picture (screen or normal), the sprites.
  static constexpr int32_t kEffectId = 97;
  static constexpr std::string_view kIntoTarget = "Blend_Max";
  static constexpr std::string_view kScreen = "Blend_Screen";
  static constexpr std::string_view kNormal = "Blend_Normal";
  static constexpr std::string_view kSprites = "Common";
  static constexpr std::array<std::string_view, 4> kTechniques = {kIntoTarget, kScreen, kNormal, kSprites};
  // What a glow's passes take of the frame's drawn area, in screens: its
  // target's clear and sprites and the switches to it and back (a software
  // renderer finishes the picture drawn so far at each), then the take of
  // the background and the pass over the picture, each a screen of the
  // target the object is drawn into (four in the slide's capture at twice
  // the screen): 6 + 2 x 4 = 14 in the capture, as measured on one software
  // renderer thread at 1280 x 720 (eight discharges, seven of them in the
  // capture, took 1.15 to 1.2 times what the 12 screens they were charged
  // before stood for; a hundred at 2 screens each took 6.6 s a frame, at 6
  // 2.1 s, at 12 0.94 s). The sprites' own quads are counted when they are
  // written.
  static constexpr double kGlowTargetScreens = 6.0;
  static double GlowPassScreens(double targetScale) { return kGlowTargetScreens + 2.0 * targetScale; }

  // The clone is both the sprite control and the glow control. Makes the
  // sprites, loads the control's effect and textures, and takes the
  // document's glow target.
  template <class Control>
    requires std::derived_from<Control, ZQ_BaseSpriteProp> && std::derived_from<Control, GlowSpriteControl>
  explicit ZQ_GlowingObj(std::unique_ptr<Control> clone) : ZQ_GlowingObj(Split(std::move(clone))) {}
  ~ZQ_GlowingObj() override;

  // Glow into the target, the target over the background, the sprites on
  // top; nothing without an effect. Without a target (or a glow texture,
  // or a background) only the sprites are drawn.
  void Draw(ZQ_ABRender& layer) override;
  // One background user while enabled and the glow is drawn.
  int32_t NeedsBackground() const override { return enabled_ && GlowDraws() ? 1 : 0; }
  void Update(double t) override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}
  bool HitTest(float, float) const override { return false; }
  // The sprites, their buffers, the glow's share and the document's target
  // (once no started glow uses it) go.
  void Stop() override;

  ZQ_BaseSpriteProp& Control() const { return *control_; }
  GlowSpriteControl& Glow() const { return *glow_; }
  RenderTargetPair* GlowTarget() const { return target_; }

 protected:
  // The sprites, the glow's share and the target taken again.
  void StartAgain() override;

 private:
  // There are sprites, an effect, the target and the glow texture: the glow
  // would be laid over the background.
  bool GlowCanDraw() const;
  // GlowCanDraw, and this frame's drawn area had room for its passes.
  bool GlowDraws() const { return glow_fits_ && GlowCanDraw(); }

  struct Parts {
    std::unique_ptr<ZQ_BaseSpriteProp> sprites;
    GlowSpriteControl* glow = nullptr;
  };
  template <class Control>
  static Parts Split(std::unique_ptr<Control> clone) {
    Parts parts;
    parts.glow = clone.get();
    parts.sprites = std::move(clone);
    return parts;
  }
  explicit ZQ_GlowingObj(Parts parts);

  ZQ_BaseSpriteProp* control_;
  GlowSpriteControl* glow_;
  RenderTargetPair* target_ = nullptr;  // kept by the document resource manager
  // Whether the document's budget of glows gave this object one: past it,
  // the sprites draw without their glow.
  DocumentBudget::Grant glow_grant_;
  bool glows_ = true;
  // The glow's passes of this frame's drawn area.
  DrawnShare glow_share_;
  bool glow_fits_ = true;
};
