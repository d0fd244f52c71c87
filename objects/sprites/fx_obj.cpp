/*
 * Plays sprites through an effect: Update advances the control's clock, moves the sprites and
 * refills their vertices, and Draw passes the result to the layer.
 */
#include "objects/sprites/fx_obj.h"

#include "scene/layer/ab_render.h"

// Both pointers refer to the one clone handed to the sprite base, so neither is deleted here.
ZQ_FXObj::ZQ_FXObj(Parts parts)
    : ZQ_ABObj(std::move(parts.sprites)), control_(static_cast<ZQ_BaseSpriteProp*>(Constructor())), fx_(parts.fx) {
  Bind(control_);
  fx_->LoadEffect();
}

ZQ_FXObj::~ZQ_FXObj() = default;

void ZQ_FXObj::Stop() {
  ReleaseSprites();
  ZQ_ABObj::Stop();
}

void ZQ_FXObj::Update(double t) {
  ZQ_BaseSpriteProp& c = *control_;
  c.StepTime(t);
  for (SpriteParticle& s : Sprites()) c.UpdateSprite(s);
  FillVertices(c);
}

void ZQ_FXObj::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = fx_->GetEffect().get();
  // No sprites: the buffers may still hold the quads of an earlier count.
  if (!effect || control_->CappedSpriteCount() == 0) return;
  if (fx_->RenderEffect(layer, *this)) layer.DrawColoredWithEffect(*this, effect);
}
