#pragma once
// ZQ_FXObj: the render object of the effect sprite classes drawn through
// an effect of their own (explosion, text). Each draw the control prepares
// its effect (RenderEffect) and the sprite quads are drawn through it,
// unless the control drew by itself.
#include <concepts>
#include <cstdint>
#include <memory>

#include "objects/sprites/base_sprite_prop.h"
#include "objects/sprites/effect_sprite_controls.h"
#include "objects/sprites/particle_geom_array.h"
#include "scene/objects/scene_object.h"

class ZQ_FXObj : public ZQ_ABObj, public ParticleGeomArray {
 public:
  // The clone is both the sprite control and the effect control. Makes the
  // sprites and loads the control's effect.
  template <class Control>
    requires std::derived_from<Control, ZQ_BaseSpriteProp> && std::derived_from<Control, FXSpriteControl>
  explicit ZQ_FXObj(std::unique_ptr<Control> clone) : ZQ_FXObj(Split(std::move(clone))) {}
  ~ZQ_FXObj() override;

  // Nothing without an effect or without sprites.
  void Draw(ZQ_ABRender& layer) override;
  void Update(double t) override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}
  bool HitTest(float, float) const override { return false; }
  // The sprites' frame of the text export.
  void ExportText(TextExportState& state, bool last) override { ExportFrame(state, last); }
  // The sprites and their buffers go with their share.
  void Stop() override;

  ZQ_BaseSpriteProp& Control() const { return *control_; }
  FXSpriteControl& Effects() const { return *fx_; }

 protected:
  // The sprites made again; the effect stays loaded.
  void StartAgain() override { Bind(control_); }

 private:
  struct Parts {
    std::unique_ptr<ZQ_BaseSpriteProp> sprites;
    FXSpriteControl* fx = nullptr;
  };
  template <class Control>
  static Parts Split(std::unique_ptr<Control> clone) {
    Parts parts;
    parts.fx = clone.get();
    parts.sprites = std::move(clone);
    return parts;
  }
  explicit ZQ_FXObj(Parts parts);

  ZQ_BaseSpriteProp* control_;
  FXSpriteControl* fx_;
};
