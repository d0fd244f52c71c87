/*
 * Draws flames over the lower part of a slide picture and redraws the finished slide through a
 * scrolling bump picture. CreateResources builds both quads at 800 x 600, then PlaceQuads fits
 * them to the picture, as it does again after each ReloadImage. In a frame, Update moves the
 * clocks, RenderBackground draws the picture and the flames, and RenderForeground ends the scene
 * capture and draws it back. The distortion mode joins the two halves: it decides whether the
 * layer asks for a capture and whether RenderForeground draws one, and it drops to 0 when the
 * shimmer has no effect.
 */
#include "effects/layers/flame_light.h"

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "effects/tint/tint_effects.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"

// --- BumpDistortionQuad ------------------------------------------------------------------

BumpDistortionQuad::BumpDistortionQuad()
    : bump_image_(CommonResKey(kBumpPictureId)), bump_effect_(CommonResKey(kEffectId)) {
  // Taking a result as value times scale plus offset, the defaults come to 50 * 0.001 = 0.05 for
  // the speed and 25 * 0.002 = 0.05 for the strength.
  speed_.SetScaleOffset(0.001f, 0.0f);
  speed_.SetValue(50u);
  strength_.SetScaleOffset(0.002f, 0.0f);
  strength_.SetValue(25u);
  // The scale is negative, so a larger setting gives a smaller factor: 0 gives 1, and the default
  // 88 gives 1 - 0.792 = 0.208.
  bump_scale_.SetScaleOffset(-0.009f, 1.0f);
  bump_scale_.SetValue(88u);
}

bool BumpDistortionQuad::CreateResources() {
  if (CreateTexQuadBuffer()) {
    if (DX_V::PT* v = vertices.Lock()) {
      // The corners run bottom left, top left, bottom right, top right, with y growing downwards.
      // SetSize passes its positions in the same order; changing only one of the two would put
      // texture coordinates on the wrong corners.
      v[0] = {0.0f, 600.0f, 0.0f, 0.0f, 1.0f};
      v[1] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      v[2] = {800.0f, 600.0f, 0.0f, 1.0f, 1.0f};
      v[3] = {800.0f, 0.0f, 0.0f, 1.0f, 0.0f};
      vertices.Unlock();
    }
  }
  // Dropped first, so that without a manager the result is false and no effect from an earlier
  // call stays in use.
  effect_.reset();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  texture = manager ? manager->GetTextureSet(bump_image_).CurrentTexture() : nullptr;
  if (manager) effect_ = manager->GetEffect(bump_effect_);
  // Only the effect decides the result; a missing bump picture or a failed vertex lock is not
  // reported here.
  return effect_ != nullptr;
}

void BumpDistortionQuad::SetSize(float width, float height) {
  SetQuadPositions({0.0f, height, 0.0f}, {0.0f, 0.0f, 0.0f}, {width, height, 0.0f}, {width, 0.0f, 0.0f});
  // A picture without a size counts as 1 x 1.
  aspect_ = SafeExtent(height) / SafeExtent(width);
}

void BumpDistortionQuad::Update(double t) {
  if (!effect_) return;
  speed_.Advance(t);
}

void BumpDistortionQuad::Draw(ZQ_ABRender& layer, const TextureRef& background) {
  gfx::Effect* effect = effect_.get();
  if (!effect) return;
  // The slide goes in as the background, while the quad's own texture is the bump picture that
  // distorts it. For an 800 x 600 picture the aspect handed over is 0.75.
  effect->SetTexture("Background", background);
  SetBumpDistortion(*effect, texture, strength_.Result(), speed_.Elapsed(), bump_scale_.Result(), aspect_);
  effect->SetTechnique(kTechnique);
  layer.DrawWithEffect(*this, effect);
}

// --- ZQ_FlameLight -------------------------------------------------------------------------

ZQ_FlameLight::ZQ_FlameLight() {
  // The fire must exist before its picture links can be set, and the other methods dereference it
  // without a check.
  fire_.emplace();
  UseFlamePictures(*fire_);
}

ZQ_FlameLight::~ZQ_FlameLight() = default;

void ZQ_FlameLight::UseFlamePictures(ZQ_FireFX& fire) {
  fire.PatternImage().SetKey(CommonResKey(kFlamePictureId));
  fire.NoiseImage().SetKey(CommonResKey(kNoisePictureId));
}

// The order of these writes is the record's format: LoadFields reads the fields back in the same
// order, so a change here needs the same change there and a new version.
void ZQ_FlameLight::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(fire_switch_.Value());
  ar->WriteInt(distortion_mode_.Value());
  ar->WriteULong(flame_offset_.Value());
  ar.WriteImageFileLink(bump_quad_.BumpImage());
  WriteFileLink(ar, bump_quad_.BumpEffect());
  ar->WriteULong(bump_quad_.Speed().Value());
  ar->WriteULong(bump_quad_.Strength().Value());
  ar->WriteULong(bump_quad_.BumpScale().Value());
  fire_->SaveRecord(ar);
  ZQ_2D_Light::SaveRecord(ar);
}

void ZQ_FlameLight::LoadFields(ArchiveHolder& ar, uint32_t version) {
  fire_switch_.Store(ar.Read<int32_t>());
  distortion_mode_.Store(ar.Read<int32_t>());
  flame_offset_.Store(ar.Read<uint32_t>());
  if (version == 1) {
    // The oldest layers kept the fire's speed here, and two pictures that
    // nothing uses.
    fire_->Speed().SetValue(ar.Read<uint32_t>());
  }
  ar.ReadImageFileLink(bump_quad_.BumpImage());
  ReadFileLink(ar, bump_quad_.BumpEffect());
  // Each takes effect at once.
  bump_quad_.Speed().SetValue(ar.Read<uint32_t>());
  bump_quad_.Strength().SetValue(ar.Read<uint32_t>());
  bump_quad_.BumpScale().SetValue(ar.Read<uint32_t>());
  // A version 1 record keeps the fire made by the constructor, with the pictures set there and the
  // speed read above; other versions replace that fire as a whole.
  if (version == 1) {
    ZQ_ImageFileLink unused;
    // Read only to move past them, so that the base record is read from its own start.
    ar.ReadImageFileLink(unused);
    ar.ReadImageFileLink(unused);
  } else {
    // Read whole, then taken over setting by setting, so every value read
    // (the plainly stored speed too) takes effect.
    ZQ_FireFX read;
    read.LoadRecord(ar);
    fire_.emplace(read);
  }
  ZQ_2D_Light::LoadRecord(ar);
}

void ZQ_FlameLight::CreateResources() {
  ZQ_2D_Light::CreateResources();
  if (fire_quad_.CreateTexQuadBuffer()) {
    if (DX_V::PT* v = fire_quad_.vertices.Lock()) {
      v[0] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      v[1] = {800.0f, 0.0f, 0.0f, 1.0f, 0.0f};
      // The texture coordinate ends at 0.95 instead of 1, which leaves out the last twentieth of
      // its range at the bottom edge.
      v[2] = {0.0f, 600.0f, 0.0f, 0.0f, 0.95f};
      v[3] = {800.0f, 600.0f, 0.0f, 1.0f, 0.95f};
      fire_quad_.vertices.Unlock();
    }
  }
  // Without its effect the shimmer is off for good: the layer then asks
  // for no capture.
  if (!bump_quad_.CreateResources()) distortion_mode_.SetValue(0);
  // Comes after both quads are built, because building them writes the 800 x 600 positions and
  // would undo the fit to the picture.
  ReloadImage();
  const TextureRef noMask;
  fire_->LoadResources(noMask);
}

void ZQ_FlameLight::OnResetDevice() {
  if (gfx::Device* d = CurrentDevice()) {
    using gfx::RenderState;
    using gfx::SamplerState;
    using gfx::TextureArg;
    using gfx::TextureOp;
    using gfx::TextureStageState;
    d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
    d->SetRenderState(RenderState::Lighting, false);
    d->SetTransform(gfx::TransformState::World, math::Matrix::Identity());
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
    d->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    // Stage 0 passes the texture colour through unchanged and stage 1 is off, so the second
    // argument set above plays no part.
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
    for (uint32_t s = 0; s < 4; ++s) {
      d->SetSamplerState(s, SamplerState::MinFilter, gfx::TextureFilter::Linear);
      d->SetSamplerState(s, SamplerState::MagFilter, gfx::TextureFilter::Linear);
    }
    d->SetRenderState(RenderState::AlphaBlendEnable, true);
    d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    d->SetSamplerState(0, SamplerState::AddressU, gfx::TextureAddress::Clamp);
    d->SetSamplerState(0, SamplerState::AddressV, gfx::TextureAddress::Clamp);
    // With no depth test, the drawing order alone decides what covers what.
    d->SetRenderState(RenderState::ZEnable, false);
  }
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->OnResetDevice();
  SetViewRect(view_rect_);
  MakeCaptureTargets();
  ForgetKeptCapture();
}

void ZQ_FlameLight::RenderBackground(bool perMonitor) {
  ZQ_2D_Light::RenderBackground(perMonitor);
  // The switch only skips the drawing. Update still runs the fire, so flames switched back on
  // continue from the current time.
  if (fire_switch_.Value() != 0) fire_->DrawAsEffect(*this, fire_quad_);
}

void ZQ_FlameLight::RenderForeground(bool perMonitor) {
  // Without an open capture (no targets, or the shimmer off) the slide is
  // on the target already.
  if (distortion_mode_.Value() == kDistortionOn && capturing_) {
    // The capture has to end before anything is drawn from it, since its result is the texture
    // both branches below use.
    const TextureRef captured = EndSceneCapture(false);
    background_ = captured;
    if (captured && bump_quad_.Effect()) {
      // Over the whole picture, wherever the last object left the parallax.
      CurrentRenderContext().SetParallax(math::Translation(0.0f, 0.0f, 0.0f));
      bump_quad_.Draw(*this, captured);
    } else {
      DrawCapturedPicture(captured);
    }
  }
  // Reached on every path: if the mode is not 1 while a capture is open, the branch above leaves
  // it open.
  CloseOpenCapture();
  gfx::Device* d = CurrentDevice();
  if (d) d->SetRenderState(gfx::RenderState::CullMode, gfx::Cull::None);
  if (!perMonitor) CurrentRenderContext().DrawBorderQuads();
  if (d) d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
}

void ZQ_FlameLight::Update(double slideTime) {
  fire_->Update(slideTime);
  camera_.Update(slideTime);
  bump_quad_.Update(slideTime);
}

bool ZQ_FlameLight::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  // One rectangle covers the whole picture, as the shimmer quad does.
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}

void ZQ_FlameLight::ReloadImage() {
  // The base goes first, so that PlaceQuads measures the picture now shown.
  ZQ_2D_Light::ReloadImage();
  PlaceQuads();
}

void ZQ_FlameLight::PlaceQuads() {
  const float W = float(GetTargetWidth()), H = float(GetTargetHeight());
  bump_quad_.SetSize(W, H);
  // For H = 600 and offset 0 the flames run from y = 210 to 600. Offset 20 moves the bottom edge
  // to 600 * 1.1 = 660 and the top to 270: the height stays 390 and the lowest 60 units fall below
  // the picture.
  const float y1 = H * (1.0f + kOffsetStep * float(flame_offset_.Value()));
  const float y0 = y1 - kFlameHeight * H;
  // Top left, top right, bottom left, bottom right, matching the order in which CreateResources
  // wrote the texture coordinates; the shimmer quad uses a different order.
  fire_quad_.SetQuadPositions({0.0f, y0, 0.0f}, {W, y0, 0.0f}, {0.0f, y1, 0.0f}, {W, y1, 0.0f});
}
