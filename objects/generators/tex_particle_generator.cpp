/*
 * Draws particle quads into an offscreen target and lays the result over the picture, or draws
 * them directly when no effect is loaded or a generator needs no target. Attaching copies the
 * texture sets and loads the effect; the target is fetched on request or at the first draw that
 * needs it, and Stop gives it back. The masked, joined and glow draws fill the target, and a
 * screen quad composites it, with a technique chosen by the blend mode except for the glow. The
 * cost methods estimate these passes in screens.
 */
#include "objects/generators/tex_particle_generator.h"

#include <algorithm>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/document_budget.h"
#include "objects/generators/particles_obj.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/pass_budget.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/view_state.h"

namespace {

// The particles go into a target cleared to transparent black; joined
// layers into one cleared to white of no coverage.
constexpr gfx::Color kMaskClear = 0x00000000;
constexpr gfx::Color kJoinClear = 0x00FFFFFF;

}  // namespace

ZQ_TexParticleGenerator::~ZQ_TexParticleGenerator() = default;

// The link points into image_links_, so it is valid only while this generator lives and the list
// is unchanged. Without images it stays as PreviewImage sets it.
PreviewImage ZQ_TexParticleGenerator::GetPreviewImage(bool) {
  PreviewImage preview;
  if (!image_links_.empty()) {
    preview.link = &image_links_.front();
    preview.packed = packed_ != 0;
  }
  return preview;
}

// The old sets are dropped first, so attaching without a current manager leaves none rather than
// stale frames. The effect is loaded either way, from the document's link, the subclass's own id
// and the techniques it selects.
void ZQ_TexParticleGenerator::AttachRenderObject(ZQ_ParticlesObj* object) {
  render_object_ = object;
  texture_sets_.clear();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (manager) {
    const std::vector<TextureSet*> sets =
        packed_ != 0 ? manager->GetPackedTextureSets(image_links_) : manager->GetTextureSets(image_links_);
    texture_sets_.reserve(sets.size());
    // Copies: each generator moves its own frame cursor.
    for (const TextureSet* set : sets) texture_sets_.push_back(*set);
  }
  effect_.Load(effect_link_, OwnEffectId(), SelectedTechniques());
}

TechniqueList ZQ_TexParticleGenerator::TechniquesInUse() const {
  return {kBlendMaskTechnique, kJoinMaskTechnique, CompositeTechnique()};
}

// These are the two modes whose composite reads the picture behind; DrawComposite tests for the
// same two techniques, and both places must agree.
bool ZQ_TexParticleGenerator::NeedsBackground() const {
  const int mode = blend_mode_.Value();
  return mode == 1 || mode == 2;
}

// The flag is set before anything can fail, so a failed attempt also counts as prepared and is not
// repeated until Stop clears it.
void ZQ_TexParticleGenerator::PrepareRenderTarget() {
  target_prepared_ = true;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  // Every pass clears the target before it draws into it: the generators
  // of the document share one pair of the back buffer's size.
  RenderTargetPair* was = render_target_;
  // The new use is taken before the old one is given up, so a pair this generator already shares
  // does not lose its user in between.
  render_target_ = manager->GetScratchTarget(int32_t(back.width), int32_t(back.height));
  // One user per generator, however often it prepares.
  if (was) manager->LeaveScratchTarget(was);
}

// Clearing the flag as well as the pointer lets the next start ask for a target again, even after
// a failed attempt.
void ZQ_TexParticleGenerator::Stop() {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (manager && render_target_) manager->LeaveScratchTarget(render_target_);
  render_target_ = nullptr;
  target_prepared_ = false;
  ZQ_ParticleGenerator::Stop();
}

// The target's area as a share of the back buffer: 960 x 540 on 1920 x 1080 counts 0.25. Before
// preparation a full screen is assumed, as that is the size that will be asked for; a target that
// could not be made costs 0.
double ZQ_TexParticleGenerator::TargetScreens() const {
  if (!target_prepared_) return 1.0;
  if (!TargetReady()) return 0.0;
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  if (back.width == 0 || back.height == 0) return 1.0;
  return double(render_target_->Width()) * double(render_target_->Height()) /
         (double(back.width) * double(back.height));
}

// The capture factor applies to both sides, so it counts squared: factor 2 with a capture as large
// as the back buffer gives 4. An empty size on either side falls back to 1.
double ZQ_TexParticleGenerator::PictureScreens() {
  const CaptureSizeRequest& capture = GetCaptureSizeRequest();
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  const double screen = double(back.width) * double(back.height);
  const double picture = double(capture.factor) * capture.width * double(capture.factor) * capture.height;
  return screen > 0.0 && picture > 0.0 ? picture / screen : 1.0;
}

// Nothing is charged when no target pass can run. With a full-size target and a picture the size
// of the screen, a background mode costs 1 + 2 = 3; another mode without a budget costs 1 + 1 = 2.
double ZQ_TexParticleGenerator::PassScreens() const {
  const double target = TargetScreens();
  if (!(target > 0.0) || !Effect()) return 0.0;
  // The composite over the picture costs the pixels of the target the
  // generator is drawn into (the slide's capture or the screen).
  const DocumentBudget* budget = DocumentBudget::Current();
  return target + (NeedsBackground() ? 2.0 * PictureScreens() : budget ? budget->TargetScale() : 1.0);
}

// The quads are drawn once per pass of their technique. A missing effect, an unknown technique or
// one without passes counts as a single draw.
double ZQ_TexParticleGenerator::QuadDraws() const {
  const gfx::Effect* effect = Effect().get();
  if (!effect) return 1.0;
  const int technique = effect->Desc().FindTechnique(QuadTechnique());
  if (technique < 0) return 1.0;
  const size_t passes = effect->Desc().techniques[size_t(technique)].passes.size();
  return passes > 0 ? double(passes) : 1.0;
}

double ZQ_TexParticleGenerator::MaxGlowPassScreens() const {
  const double target = TargetScreens();
  // The take, then the pass that reads three pictures.
  return target > 0.0 && Effect() ? 3.0 * target + (1.0 + kEffectPassCost) * PictureScreens() : 0.0;
}

bool ZQ_TexParticleGenerator::TargetReady() const {
  const RenderTargetPair* t = render_target_;
  return t && t->Current() && t->Width() > 0 && t->Height() > 0;
}

// Callers must test the result for null and skip their draw. Readiness is checked on each call,
// since the shared pair can exist without a usable texture.
RenderTargetPair* ZQ_TexParticleGenerator::UsableTarget() {
  // Prepared once when the subclass did not: a target that cannot be made
  // is not asked for again every frame.
  if (!target_prepared_) PrepareRenderTarget();
  return TargetReady() ? render_target_ : nullptr;
}

// Draws layer 0 into the cleared target, then composites the target over the picture. The
// composite has to follow PopRenderTarget, or it would draw into the very target it reads.
void ZQ_TexParticleGenerator::DrawMasked(ZQ_ABRender& layer, ZQ_ParticlesObj& object, const TextureRef& texture) {
  gfx::Device* device = CurrentDevice();
  gfx::Effect* effect = Effect().get();
  // Without its texture the layer would show as white quads.
  if (!device || !texture || object.LayerCount() < 1) return;
  // Without an effect there is no mask or composite technique, so the quads go straight to the
  // current target with the texture on stage 0.
  if (!effect) {
    device->SetTexture(0, texture);
    layer.DrawQuadRange(object.Layer(0), nullptr, 0, object.Count(0));
    return;
  }
  RenderTargetPair* target = UsableTarget();
  if (!target) return;
  effect->SetTechnique(kBlendMaskTechnique);
  target->BeginRender(*target);
  layer.PushRenderTarget(target->Width(), target->Height(), kPictureCapture);
  device->Clear(gfx::ClearTarget, kMaskClear, 1.0f, 0);
  effect->SetTexture("Texture1", texture);
  layer.DrawQuadRange(object.Layer(0), effect, 0, object.Count(0));
  target->EndRender();
  layer.PopRenderTarget();
  DrawComposite(layer, TargetColour::Premultiplied);
}

// Fills the target only; the caller has to follow with DrawComposite to make it visible. last is
// the index of the last layer, included in the draw.
void ZQ_TexParticleGenerator::DrawJoinedLayers(int32_t last, ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  gfx::Device* device = CurrentDevice();
  gfx::Effect* effect = Effect().get();
  if (!device || !effect) return;
  RenderTargetPair* target = UsableTarget();
  if (!target) return;
  effect->SetTechnique(kJoinMaskTechnique);
  target->BeginRender(*target);
  layer.PushRenderTarget(target->Width(), target->Height(), kPictureCapture);
  device->Clear(gfx::ClearTarget, kJoinClear, 1.0f, 0);
  // Only layers that exist and have a texture set.
  const int64_t end = std::min<int64_t>({int64_t(last) + 1, object.LayerCount(), int64_t(texture_sets_.size())});
  for (int32_t i = 0; i < end; ++i) {
    TextureRef frame = texture_sets_[size_t(i)].CurrentTexture();
    // A set without a frame skips its own layer only; the later ones are still drawn.
    if (!frame) continue;
    effect->SetTexture("Texture1", std::move(frame));
    layer.DrawQuadRange(object.Layer(i), effect, 0, object.Count(i));
  }
  target->EndRender();
  layer.PopRenderTarget();
}

std::string_view ZQ_TexParticleGenerator::CompositeTechnique() const {
  const int mode = blend_mode_.Value();
  // Any other mode composites normally: the technique left from a mask pass
  // would lay the particle texture over the whole picture.
  return kCompositeTechniques[mode >= 1 && mode <= 3 ? size_t(mode) : 0];
}

// Lays the filled target over the picture with one screen quad. The premultiplied flag must match
// how the target was filled: DrawMasked passes Premultiplied for its transparent-black target.
void ZQ_TexParticleGenerator::DrawComposite(ZQ_ABRender& layer, TargetColour colour) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  RenderTargetPair* target = UsableTarget();
  if (!target) return;
  const std::string_view technique = CompositeTechnique();
  effect->SetTechnique(technique);
  effect->SetFloat(kTargetPremultiplied, colour == TargetColour::Premultiplied ? 1.0f : 0.0f);
  // These two techniques take the picture as Texture1 and the particles as Texture2; the others
  // take the particles as Texture1. Without a picture the composite is left out for this frame.
  if (technique == kCompositeTechniques[1] || technique == kCompositeTechniques[2]) {
    const TextureRef& picture = layer.GetBackgroundTexture();
    if (!picture) return;
    effect->SetTexture("Texture1", picture);
    effect->SetTexture("Texture2", target->Current());
  } else {
    effect->SetTexture("Texture1", target->Current());
  }
  layer.DrawWithEffect(layer.GetScreenQuad(), effect);
}

// Works in three steps: the particles into one texture of the pair, the glows into the other, then
// a full-screen pass that combines both with the background. Both lists use the same mask
// technique, so only the layers and textures differ.
void ZQ_TexParticleGenerator::DrawMaxGlow(ZQ_ABRender& layer, ZQ_ParticlesObj& object,
                                          std::span<const GlowLayer> particles, std::span<const GlowLayer> glows) {
  gfx::Device* device = CurrentDevice();
  gfx::Effect* effect = Effect().get();
  // "Main" reads the background everywhere: without it the picture would
  // show as the device's white.
  if (!device || !effect || !layer.GetBackgroundTexture()) return;
  RenderTargetPair* target = UsableTarget();
  if (!target) return;
  auto draw = [&](std::span<const GlowLayer> layers) {
    for (const GlowLayer& g : layers) {
      // Entries without a texture, with a layer index out of range or with no quads are passed
      // over, so callers may hand in lists that are only partly filled.
      if (!g.texture || g.layer < 0 || g.layer >= object.LayerCount() || object.Count(g.layer) <= 0) continue;
      effect->SetTexture("Texture1", g.texture);
      layer.DrawQuadRange(object.Layer(g.layer), effect, 0, object.Count(g.layer));
    }
  };
  effect->SetTechnique(kBlendMaskMaxTechnique);
  // The last composite's targets are drawn into now: none is left bound.
  effect->SetTexture("Texture2", nullptr);
  effect->SetTexture("Texture3", nullptr);
  target->BeginRender(*target);
  layer.PushRenderTarget(target->Width(), target->Height(), kPictureCapture);
  device->Clear(gfx::ClearTarget, kMaskClear, 1.0f, 0);
  draw(particles);
  // Flip returns the texture holding the particles and makes the other one the target. The second
  // clear is for that other texture, which may still hold an earlier picture.
  TextureRef drawn = target->Flip();
  device->Clear(gfx::ClearTarget, kMaskClear, 1.0f, 0);
  draw(glows);
  target->EndRender();
  layer.PopRenderTarget();
  effect->SetTechnique(kMaxGlowMainTechnique);
  effect->SetTexture("Texture1", layer.GetBackgroundTexture());
  // After the flip, Current is the glow picture, so Texture2 carries the glows and Texture3 the
  // particles; swapping them would exchange their roles in the effect.
  effect->SetTexture("Texture2", target->Current());
  effect->SetTexture("Texture3", std::move(drawn));
  layer.DrawWithEffect(layer.GetScreenQuad(), effect);
}

// Expects the particles in layer 0 and their glows in layer 1, both using the same frame. The
// HasFrame test comes first because front() needs a set to exist.
void ZQ_TexParticleGenerator::DrawMaxGlowOfFirstSet(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  if (!HasFrame(0)) return;
  const TextureRef frame = texture_sets_.front().CurrentTexture();
  const GlowLayer particles[] = {{0, frame}};
  const GlowLayer glows[] = {{1, frame}};
  DrawMaxGlow(layer, object, particles, glows);
}

// Draws without a target or composite. The texture goes on stage 0 and the effect may be null, in
// which case the quads are drawn fixed-function.
void ZQ_TexParticleGenerator::DrawSingleLayer(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  gfx::Device* device = CurrentDevice();
  if (!device || object.LayerCount() < 1 || !HasFrame(0)) return;
  device->SetTexture(0, texture_sets_.front().CurrentTexture());
  layer.DrawQuadRange(object.Layer(0), Effect().get(), 0, object.Count(0));
}

// --- record ------------------------------------------------------------------------

void ZQ_TexParticleGenerator::SaveRecord(ArchiveHolder& ar) const {
  // The effect's bytes travel with the document.
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddResourceToSave(effect_link_);
  // From here on the order is the file format: LoadFields reads the same sequence, and a field
  // added or moved needs a new version and a branch there.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteImageFileLinks(image_links_);
  ar.WriteFileLink(effect_link_);
  for (const ColorWithTransparency* c : {&colour_, &second_colour_}) {
    ar->WriteULong(c->Color().Value());
    ar->WriteUInt(c->Transparency().Value());
  }
  ar->WriteInt(blend_mode_.Value());
  ar->WriteInt(vertical_flip_.Value());
  ar->WriteInt(horizontal_flip_.Value());
  ar->WriteInt(packed_);
  ZQ_ParticleGenerator::SaveRecord(ar);
}

// Flips exist from version 2 and the packed switch from version 3. Older records store 0
// explicitly, so loading into a generator already in use leaves no earlier setting behind.
void ZQ_TexParticleGenerator::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ar.ReadImageFileLinks(image_links_);
  ar.ReadFileLink(effect_link_);
  for (ColorWithTransparency* c : {&colour_, &second_colour_}) {
    c->Color().Store(ar.Read<uint32_t>());
    uint32_t percent = 0;
    ar->ReadUInt(percent);
    c->Transparency().SetValue(percent);
  }
  // Any int: documents hold modes no technique exists for.
  blend_mode_.Store(ar.Read<int32_t>());
  if (version >= 2) {
    vertical_flip_.Store(ar.Read<int32_t>());
    horizontal_flip_.Store(ar.Read<int32_t>());
  } else {
    vertical_flip_.Store(0);
    horizontal_flip_.Store(0);
  }
  packed_ = version >= 3 ? ar.Read<int32_t>() : 0;
  ZQ_ParticleGenerator::LoadRecord(ar);
}
