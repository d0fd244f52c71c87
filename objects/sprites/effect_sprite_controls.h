#pragma once
// What the effect sprite render objects need of their controls. The
// effect sprite classes (the glow family, the explosion and text family)
// derive from ZQ_ParticleSystemCtrl and implement one of these; the shared
// part is a virtual base, so that a common effect base class can implement
// it once for both families.
//
// Every operation here runs on the render object's clone. Only LoadEffect
// and UpdateEffect may change the control; what the drawing calls (the
// getters, RenderEffect) may run once per monitor in a frame and must
// leave the object as it was.
#include <cstdint>
#include <memory>

namespace gfx {
class Effect;
class Texture;
}  // namespace gfx
class ZQ_ABRender;
class ParticleGeomArray;

class SpriteEffectControl {
 public:
  // The effect, and whatever textures the family draws with, from the
  // thread's document resource manager; run once when the render object
  // is built.
  virtual void LoadEffect() = 0;
  // The loaded effect; null when it could not be had (nothing is drawn).
  virtual const std::shared_ptr<gfx::Effect>& GetEffect() const = 0;

 protected:
  ~SpriteEffectControl() = default;
};

// ZQ_GlowingObj's control.
class GlowSpriteControl : public virtual SpriteEffectControl {
 public:
  // Once per frame, before the time step and the sprite updates.
  virtual void UpdateEffect() = 0;
  // COLORREF (0x00BBGGRR) of the glow.
  virtual uint32_t GlowColor() const = 0;
  // The glow strength as a factor (1 is full strength).
  virtual float GlowStrength() const = 0;
  // Drawn into the glow target; and the sprites' own texture.
  virtual const std::shared_ptr<gfx::Texture>& GlowTexture() const = 0;
  virtual const std::shared_ptr<gfx::Texture>& SpriteTexture() const = 0;

 protected:
  ~GlowSpriteControl() = default;
};

// ZQ_FXObj's control.
class FXSpriteControl : public virtual SpriteEffectControl {
 public:
  // Sets the effect's technique and parameters for this draw. True when
  // the render object is then to draw the sprite quads with the effect;
  // false when the control drew by itself.
  virtual bool RenderEffect(ZQ_ABRender& layer, ParticleGeomArray& geometry) = 0;

 protected:
  ~FXSpriteControl() = default;
};
