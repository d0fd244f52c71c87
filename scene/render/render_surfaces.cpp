/*
 * Creates and manages off-screen render targets: a pair whose sides take turns as source and
 * destination, a surface for drawing a picture ahead of its use, and a surface that blurs what was
 * drawn into it. Their BeginRender saves the device's colour and depth targets and binds the
 * surface's own; the matching end call puts the saved ones back. Memory may be reserved from a
 * budget before textures are made, and a refusal counts like a failed creation. The lost-device
 * handlers drop the textures and the reset handlers make them again from the remembered size.
 */
#include "scene/render/render_surfaces.h"

#include <algorithm>
#include <atomic>

#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/texture_loader.h"
#include "scene/render/current_device.h"

namespace {

// Read when targets are made; switching it off leaves charges already held in place until their
// targets are released.
std::atomic<bool> g_target_charges{true};

constexpr gfx::Color kTransparentBlack = 0x00000000;
constexpr gfx::Color kOpaqueBlack = 0xFF000000;

// The target must not be null. It stays bound afterwards, so the caller's next draw goes into it.
void DrawInto(gfx::Device& device, const TextureRef& target, gfx::Color clear) {
  device.SetRenderTarget(0, target->GetSurfaceLevel(0));
  device.Clear(gfx::ClearTarget, clear, 1.0f, 0);
}

void SaveTargets(gfx::Device& device, SurfaceRef& target, SurfaceRef& depth) {
  target = device.GetRenderTarget(0);
  depth = device.GetDepthStencilSurface();
}

// A null target is skipped, leaving the present one bound, but a null depth surface is passed on,
// because drawing without one is a valid state to return to. The references are dropped so that
// the saved surfaces are not kept alive after the drawing.
void RestoreTargets(gfx::Device& device, SurfaceRef& target, SurfaceRef& depth) {
  if (target) device.SetRenderTarget(0, target);
  device.SetDepthStencilSurface(depth);
  target.reset();
  depth.reset();
}

}  // namespace

void SetTargetChargesEnabled(bool enabled) { g_target_charges.store(enabled); }

bool TargetChargesEnabled() { return g_target_charges.load(); }

TextureRef CreateRenderTargetTexture(uint32_t width, uint32_t height) {
  gfx::Device* device = CurrentDevice();
  if (!device || width == 0 || height == 0) return nullptr;
  return device->CreateTexture(width, height, 1, gfx::UsageRenderTarget, gfx::Format::A8R8G8B8);
}

// --- RenderTargetPair --------------------------------------------------------

RenderTargetPair::~RenderTargetPair() {
  ReleaseTextures();
  saved_target_.reset();
  saved_depth_.reset();
}

// current_ refers to one of the two targets, so it has to be dropped as well before that texture
// can go. The charge is returned last, once the textures are released. index_ stays, and the next
// pair starts on the same side.
void RenderTargetPair::ReleaseTextures() {
  current_.reset();
  targets_[0].reset();
  targets_[1].reset();
  charge_.Reset();
}

// Releases the old pair first, so that its memory and its charge are available to the new one.
// After a failure there is therefore no pair at all, not the earlier one.
bool RenderTargetPair::MakeTargets(uint32_t width, uint32_t height) {
  ReleaseTextures();
  if (budget_ && TargetChargesEnabled()) {
    // Reserves for both textures at once, before either exists; if one cannot be created,
    // ReleaseTextures gives the whole charge back.
    charge_ = budget_->Reserve(PairBytes(width, height));
    if (!charge_) return false;
  }
  targets_[0] = CreateRenderTargetTexture(width, height);
  targets_[1] = targets_[0] ? CreateRenderTargetTexture(width, height) : nullptr;
  if (!targets_[0] || !targets_[1]) {
    ReleaseTextures();
    return false;
  }
  current_ = targets_[index_];
  width_ = int32_t(current_->Width());
  height_ = int32_t(current_->Height());
  return true;
}

bool RenderTargetPair::Create(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (width <= 0 || height <= 0) return false;
  return MakeTargets(uint32_t(width), uint32_t(height));
}

bool RenderTargetPair::CreateFromTexture(const TextureRef& source, int32_t width, int32_t height) {
  bool made = Create(width, height);
  gfx::Device* device = CurrentDevice();
  // Only the current target receives the picture; the other has no defined content until Flip
  // clears it. The result tells whether the pair was made, not whether anything was copied.
  if (made && source && device) device->CopySurface(*source, *current_, gfx::TextureFilter::Linear);
  return made;
}

int32_t RenderTargetPair::CreateScreenSized() {
  const CaptureSizeRequest& request = GetCaptureSizeRequest();
  // Tries the largest multiple first: factor 3 at 1280 x 720 tries 3840 x 2160, then 2560 x 1440,
  // then 1280 x 720. A factor of 0 skips the loop and returns 0.
  for (uint32_t k = request.factor; k >= 1; --k) {
    // The 64-bit products cannot wrap, so the check below sees the true size; sizes are stored as
    // int32_t, hence the limit.
    uint64_t w = uint64_t(k) * request.width, h = uint64_t(k) * request.height;
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) continue;
    // A size the budget refuses is tried smaller, as one the device refuses.
    if (MakeTargets(uint32_t(w), uint32_t(h))) return 1;
  }
  ReleaseTextures();
  return 0;
}

// Swaps the sides and returns the one drawn so far, to be read while drawing into the other. From
// index 0, targets_[1] is bound and cleared to opaque black and targets_[0] is returned. The
// device's earlier target is not saved here, so call it between BeginRender and EndRender.
TextureRef RenderTargetPair::Flip() {
  index_ = (index_ + 1) % 2;
  current_ = targets_[index_];
  gfx::Device* device = CurrentDevice();
  if (device && current_) DrawInto(*device, current_, kOpaqueBlack);
  return targets_[1 - index_];
}

void RenderTargetPair::BeginRender(RenderTargetPair& pair) {
  gfx::Device* device = CurrentDevice();
  if (!device) return;
  // The targets are saved in this object although those of the argument are bound, so EndRender
  // has to be called on this object. There is room for one level: a second BeginRender before
  // EndRender would overwrite what was saved.
  SaveTargets(*device, saved_target_, saved_depth_);
  if (pair.current_) device->SetRenderTarget(0, pair.current_->GetSurfaceLevel(0));
  device->SetDepthStencilSurface(nullptr);
}

void RenderTargetPair::EndRender() {
  gfx::Device* device = CurrentDevice();
  if (device) RestoreTargets(*device, saved_target_, saved_depth_);
  saved_target_.reset();
  saved_depth_.reset();
}

// --- TPX_PrerenderSurface ----------------------------------------------------

TPX_PrerenderSurface::~TPX_PrerenderSurface() = default;

void TPX_PrerenderSurface::OnLostDevice() { texture_.reset(); }

// The size outlives the lost texture and is enough to make it again, but its content has to be
// drawn anew.
void TPX_PrerenderSurface::OnResetDevice() {
  texture_.reset();
  if (width > 0 && height > 0) texture_ = CreateRenderTargetTexture(uint32_t(width), uint32_t(height));
}

void TPX_PrerenderSurface::BeginRender(SurfaceRenderer& renderer) {
  gfx::Device* device = CurrentDevice();
  if (!device) return;
  SaveTargets(*device, saved_target_, saved_depth_);
  if (texture_) device->SetRenderTarget(0, texture_->GetSurfaceLevel(0));
  device->SetDepthStencilSurface(nullptr);
  renderer.PushRenderTarget(width, height, 3);
  // Undrawn pixels stay transparent. Without a texture the previous target is still bound, and a
  // clear would wipe the picture in it.
  if (texture_) device->Clear(gfx::ClearTarget, kTransparentBlack, 1.0f, 0);
}

TextureRef TPX_PrerenderSurface::EndRender(SurfaceRenderer& renderer) {
  if (gfx::Device* device = CurrentDevice()) RestoreTargets(*device, saved_target_, saved_depth_);
  renderer.PopRenderTarget();
  // The surface keeps the texture, and the next BeginRender clears it, so the caller has to use
  // the picture before then.
  return texture_;
}

// --- TPX_BlurSurface ---------------------------------------------------------

TPX_BlurSurface::TPX_BlurSurface() : on_percent_(&TPX_BlurSurface::CreateTargets, this, &reductionPercent) {}

TPX_BlurSurface::~TPX_BlurSurface() = default;

void TPX_BlurSurface::OnLostDevice() {
  target_a_.reset();
  target_b_.reset();
  charge_.Reset();
  // The effect still names the last source; a reset needs every target gone.
  if (effect) effect->SetTexture("Texture", nullptr);
}

void TPX_BlurSurface::Release() {
  OnLostDevice();
  // A base size of 0 keeps OnResetDevice from making the targets again after a release.
  baseWidth = baseHeight = 0;
  reduced_width_ = reduced_height_ = 0;
}

void TPX_BlurSurface::OnResetDevice() {
  if (baseWidth != 0 && baseHeight != 0) CreateTargets();
}

// Also runs through on_percent_, which is bound to the reduction percentage, so it has to cope
// with targets that already exist. It drops them and their charge first, so that old and new are
// not counted against the budget together.
void TPX_BlurSurface::CreateTargets() {
  uint64_t p = std::min<uint64_t>(reductionPercent.Value(), kMaxReductionPercent);
  auto reduce = [p](uint32_t side) {
    // With p = 50 a side of 1280 becomes 640, and a side of 1 becomes 0, which is raised to 1
    // because a target needs at least one pixel. The 64-bit product keeps large sides from
    // overflowing.
    uint64_t r = uint64_t(side) * (100 - p) / 100;
    return r < 2 ? uint32_t(1) : uint32_t(r);
  };
  reduced_width_ = reduce(baseWidth);
  reduced_height_ = reduce(baseHeight);
  target_a_.reset();
  target_b_.reset();
  charge_.Reset();
  if (budget && TargetChargesEnabled()) {
    charge_ = budget->Reserve(RenderTargetPair::PairBytes(reduced_width_, reduced_height_));
    // Both targets stay null after a refusal, and EndRenderBlurred then skips the blur and returns
    // null.
    if (!charge_) return;
  }
  target_a_ = CreateRenderTargetTexture(reduced_width_, reduced_height_);
  target_b_ = CreateRenderTargetTexture(reduced_width_, reduced_height_);
}

void TPX_BlurSurface::BeginRender(SurfaceRenderer& renderer) {
  gfx::Device* device = CurrentDevice();
  if (!device) return;
  SaveTargets(*device, saved_target_, saved_depth_);
  if (target_a_) device->SetRenderTarget(0, target_a_->GetSurfaceLevel(0));
  device->SetDepthStencilSurface(nullptr);
  renderer.PushRenderTarget(int32_t(reduced_width_), int32_t(reduced_height_), 3);
  if (target_a_) device->Clear(gfx::ClearTarget, kTransparentBlack, 1.0f, 0);
}

// Draws source into destination through one technique of the effect. The two must be different
// textures, since a target cannot be read while it is drawn into. The caller has already checked
// the device, the effect and both targets.
void TPX_BlurSurface::BlurPass(const TextureRef& destination, const TextureRef& source, SurfaceRenderer& renderer,
                               std::string_view technique) {
  gfx::Device* device = CurrentDevice();
  DrawInto(*device, destination, kTransparentBlack);
  effect->SetTexture("Texture", source);
  effect->SetTechnique(technique);
  renderer.DrawScreenQuadWithEffect(*effect);
}

TextureRef TPX_BlurSurface::EndRenderBlurred(SurfaceRenderer& renderer, uint32_t extraPasses) {
  // Without an effect or targets the picture stays as drawn.
  if (effect && target_a_ && target_b_ && CurrentDevice()) {
    // The size of the reduced targets, which the passes read, not the base size.
    effect->SetFloat("TexW", float(reduced_width_));
    effect->SetFloat("TexH", float(reduced_height_));
    BlurPass(target_b_, target_a_, renderer, kFirstPass);
    BlurPass(target_a_, target_b_, renderer, kHorizontal);
    // Passes come in pairs, from a to b and back, so the result ends in target_a_ whatever the
    // count. Three extra passes make 2 + 3 * 2 = 8 draws.
    for (uint32_t i = 0; i < extraPasses; ++i) {
      BlurPass(target_b_, target_a_, renderer, kVertical);
      BlurPass(target_a_, target_b_, renderer, kHorizontal);
    }
  }
  // Runs even when the blur was skipped, to undo the target change and the push made in
  // BeginRender.
  Restore(renderer);
  return target_a_;
}

void TPX_BlurSurface::Restore(SurfaceRenderer& renderer) {
  if (gfx::Device* device = CurrentDevice()) RestoreTargets(*device, saved_target_, saved_depth_);
  renderer.PopRenderTarget();
}

// --- helpers -----------------------------------------------------------------

uint32_t NextPowerOfTwo(uint32_t n) { return gfx::NextPowerOfTwo(n); }

gfx::SurfaceDesc GetBackBufferDesc() {
  gfx::Device* device = CurrentDevice();
  // Without a device the description is a default one, so callers need no null check but have to
  // accept its default size.
  return device ? device->GetBackBufferDesc() : gfx::SurfaceDesc{};
}

gfx::SurfaceDesc GetRenderTargetDesc() {
  gfx::Device* device = CurrentDevice();
  return device ? device->GetRenderTargetDesc() : gfx::SurfaceDesc{};
}

TextureRef CopyTextureResized(const TextureRef& source, uint32_t width, uint32_t height, gfx::Format format) {
  gfx::Device* device = CurrentDevice();
  if (!source || !device) return nullptr;
  // Unknown stands for the source's own format; any other value asks for a conversion during the
  // copy. The copy is a separate texture, and the linear filter does the scaling.
  gfx::Format f = format == gfx::Format::Unknown ? source->GetFormat() : format;
  TextureRef copy = device->CreateTexture(width, height, 0, 0, f);
  if (!copy) return nullptr;
  device->CopySurface(*source, *copy, gfx::TextureFilter::Linear);
  return copy;
}
