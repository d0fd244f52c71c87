/*
 * Runs one clone in two roles, sprite control and glow control, and draws it in up to two layers.
 * Each frame Update moves the sprites, writes their quads and then asks for room for the glow's
 * passes; Draw reads that answer through GlowDraws. The constructor and StartAgain take the sprite
 * binding, the glow grant and the scratch target, and Stop gives them back.
 */
#include "objects/sprites/glowing_obj.h"

#include <cmath>

#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/view_state.h"

// The clone goes to the base class, so control_ and glow_ own nothing and must not outlive it.
ZQ_GlowingObj::ZQ_GlowingObj(Parts parts)
    : ZQ_ABObj(std::move(parts.sprites)),
      control_(static_cast<ZQ_BaseSpriteProp*>(Constructor())),
      glow_(parts.glow) {
  Bind(control_);
  glows_ = glow_grant_.Allow(DocumentBudget::Pool::Glows, 1) == 1;
  glow_->LoadEffect();
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    target_ = manager->GetScratchTarget(kGlowTargetSide, kGlowTargetSide);
  }
}

ZQ_GlowingObj::~ZQ_GlowingObj() = default;

void ZQ_GlowingObj::Stop() {
  ReleaseSprites();
  glow_grant_.Reset();
  glows_ = false;
  // Pairs with GetScratchTarget. Clearing target_ afterwards keeps a second Stop from leaving
  // twice and holds GlowCanDraw false until StartAgain.
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current(); manager && target_) manager->LeaveScratchTarget(target_);
  target_ = nullptr;
  ZQ_ABObj::Stop();
}

void ZQ_GlowingObj::StartAgain() {
  Bind(control_);
  glows_ = glow_grant_.Allow(DocumentBudget::Pool::Glows, 1) == 1;
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    target_ = manager->GetScratchTarget(kGlowTargetSide, kGlowTargetSide);
  }
}

void ZQ_GlowingObj::Update(double t) {
  ZQ_BaseSpriteProp& c = *control_;
  glow_->UpdateEffect();
  // The clock steps first because the sprites' updates read its step, and the vertices come last
  // so that they show this frame's positions.
  c.StepTime(t);
  for (SpriteParticle& s : Sprites()) c.UpdateSprite(s);
  FillVertices(c);
  // The glow's passes from the frame's drawn area: past it, no glow this
  // frame (the sprites still draw as far as their quads fit).
  const DocumentBudget* budget = DocumentBudget::Current();
  DrawnQuads area(glow_share_);
  // At a target scale of 2 the passes ask for 6 + 2 x 2 = 10 screens. A glow that cannot draw asks
  // for none and leaves the flag true, so the flag alone does not mean a glow.
  glow_fits_ = !GlowCanDraw() || area.FitsScreens(GlowPassScreens(budget ? budget->TargetScale() : 1.0));
}

bool ZQ_GlowingObj::GlowCanDraw() const {
  return glows_ && glow_->GetEffect() && control_->CappedSpriteCount() > 0 && target_ && target_->Current() &&
         glow_->GlowTexture();
}

void ZQ_GlowingObj::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = glow_->GetEffect().get();
  ZQ_BaseSpriteProp& c = *control_;
  // No sprites: the buffers may still hold the quads of an earlier count.
  if (!effect || c.CappedSpriteCount() == 0) return;

  const TPX_Timing* line = c.Timing().Current();
  const float glow = glow_->GlowStrength() * (line ? line->GetValue() : 1.0f);
  const uint32_t rgb = glow_->GlowColor();
  // The lowest byte comes first: 0x0080FF gives 1, 0.5 and 0. The fourth value is the strength,
  // and one that is not finite becomes 0.
  const float colour[4] = {float(rgb & 0xFF) / 255.0f, float(rgb >> 8 & 0xFF) / 255.0f,
                           float(rgb >> 16 & 0xFF) / 255.0f, std::isfinite(glow) ? glow : 0.0f};
  const TextureRef& glowTexture = glow_->GlowTexture();
  const TextureRef background = layer.GetBackgroundTexture();

  // An unbound texture would read as opaque white: without its glow
  // texture or a background the glow is left out.
  if (GlowDraws() && background) {
    effect->SetTexture("Texture1", glowTexture);
    effect->SetTechnique(kIntoTarget);
    target_->BeginRender(*target_);
    layer.PushRenderTarget(target_->Width(), target_->Height(), kPictureCapture);
    if (gfx::Device* device = CurrentDevice()) device->Clear(gfx::ClearTarget, 0x00000000, 1.0f, 0);
    layer.DrawColoredWithEffect(*this, effect);
    target_->EndRender();
    layer.PopRenderTarget();

    effect->SetTechnique(c.BlendMode().Value() == 1 ? kScreen : kNormal);
    effect->SetFloatArray("BlendColor", colour, 4);
    // Texture1 held the glow texture for the pass into the target; here it must be the background,
    // with the finished target as Texture2.
    effect->SetTexture("Texture1", background);
    effect->SetTexture("Texture2", target_->Current());
    layer.DrawWithEffect(layer.GetScreenQuad(), effect);
  }

  // Runs with or without the glow, so it sets its own technique and texture instead of relying on
  // what the passes above left.
  if (const TextureRef& sprite = glow_->SpriteTexture()) {
    effect->SetTechnique(kSprites);
    effect->SetTexture("Texture1", sprite);
    layer.DrawColoredWithEffect(*this, effect);
  }
}
