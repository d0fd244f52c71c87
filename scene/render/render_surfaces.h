#pragma once
// Off-screen drawing: a pair of render targets used in turn, a picture drawn
// off screen, a blurred off-screen picture, and the texture helpers around
// them. Render targets live on the device only; the losable surfaces release
// theirs on device loss and make them again after the reset.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gfx/picture_budget.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/render/losable_object.h"

namespace gfx {
class Effect;
}

using TextureRef = std::shared_ptr<gfx::Texture>;
using SurfaceRef = std::shared_ptr<gfx::Surface>;

// What a surface needs of the layer it draws for: the layer's view follows
// a pushed target, and its full-picture quad can be drawn with an effect.
// The 2D layer implements it.
class SurfaceRenderer {
 public:
  virtual void PushRenderTarget(int32_t width, int32_t height, int32_t picturePosition) = 0;
  virtual void PopRenderTarget() = 0;
  // The layer's screen quad drawn through every pass of the effect's
  // current technique.
  virtual void DrawScreenQuadWithEffect(gfx::Effect& effect) = 0;

 protected:
  ~SurfaceRenderer() = default;
};

// Whether render targets are charged to their budgets: on unless the
// document's bounds are switched off (tests compare with and without), and
// then a target is made whatever its budget holds.
void SetTargetChargesEnabled(bool enabled);
bool TargetChargesEnabled();

// Two A8R8G8B8 render targets of one size, drawn into in turn. With a
// budget, both targets are charged to it before they are made and held
// until they go: a pair that does not fit has no targets.
class RenderTargetPair {
 public:
  RenderTargetPair() = default;
  RenderTargetPair(const RenderTargetPair&) = delete;
  RenderTargetPair& operator=(const RenderTargetPair&) = delete;
  ~RenderTargetPair();

  // False for a zero size or when a target cannot be made.
  bool Create(int32_t width, int32_t height);
  // Create, then level 0 of the source copied into the current target.
  bool CreateFromTexture(const TextureRef& source, int32_t width, int32_t height);
  // At k, k - 1, .., 1 times the requested capture size, the first that
  // can be made; 0 when none can.
  int32_t CreateScreenSized();
  void ReleaseTextures();
  // The budget of the targets made from now on (the document's).
  void SetBudget(std::shared_ptr<gfx::PictureBudget> budget) { budget_ = std::move(budget); }
  // What both targets of a size hold.
  static uint64_t PairBytes(uint64_t width, uint64_t height) { return 2 * 4 * width * height; }
  // The bytes the targets hold now, as charged (0 without a budget).
  uint64_t ChargedBytes() const { return charge_.Bytes(); }
  // The other target becomes current and render target 0, cleared to opaque
  // black; returns the one drawn before.
  TextureRef Flip();
  // Saves the device's target and depth surface here and draws into the
  // pair's current target without a depth surface.
  void BeginRender(RenderTargetPair& pair);
  void EndRender();

  const TextureRef& Current() const { return current_; }
  const TextureRef& Target(int i) const { return targets_[i & 1]; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Index() const { return index_; }

 private:
  // Both targets at the size, charged first; false (and none) when they
  // do not fit or cannot be made.
  bool MakeTargets(uint32_t width, uint32_t height);

  std::shared_ptr<gfx::PictureBudget> budget_;
  gfx::PictureBudget::Charge charge_;
  TextureRef current_;
  TextureRef targets_[2];
  SurfaceRef saved_target_;
  SurfaceRef saved_depth_;
  int32_t width_ = 0, height_ = 0;
  int32_t index_ = 0;
};

// A picture drawn off screen, cleared to transparent black first.
class TPX_PrerenderSurface : public TPX_LosableObj {
 public:
  TPX_PrerenderSurface() = default;
  ~TPX_PrerenderSurface();

  void OnLostDevice() override;
  void OnResetDevice() override;

  void BeginRender(SurfaceRenderer& renderer);
  TextureRef EndRender(SurfaceRenderer& renderer);

  int32_t width = 0, height = 0;
  const TextureRef& Texture() const { return texture_; }

 private:
  TextureRef texture_;
  SurfaceRef saved_target_;
  SurfaceRef saved_depth_;
};

// A picture drawn at a reduced size and blurred by the blur effect's
// Gaussian passes.
class TPX_BlurSurface : public TPX_LosableObj {
 public:
  static constexpr uint32_t kMaxReductionPercent = 80;
  // The blur effect of common_res.dll and its techniques: the first
  // vertical pass, then horizontal and vertical ones.
  static constexpr int32_t kEffectId = 202;
  static constexpr std::string_view kFirstPass = "GaussianBlurVFirst";
  static constexpr std::string_view kHorizontal = "GaussianBlurH";
  static constexpr std::string_view kVertical = "GaussianBlurV";
  static constexpr std::array<std::string_view, 3> kTechniques = {kFirstPass, kHorizontal, kVertical};

  TPX_BlurSurface();
  ~TPX_BlurSurface();

  void OnLostDevice() override;
  void OnResetDevice() override;

  // Releases both targets and makes them at the reduced size.
  void CreateTargets();
  // Both targets go with their charge, and the base size: a device reset
  // makes none until a size is set again.
  void Release();
  void BeginRender(SurfaceRenderer& renderer);
  // Two passes, then two more per extra pass; returns target A.
  TextureRef EndRenderBlurred(SurfaceRenderer& renderer, uint32_t extraPasses);

  MediaParamT<unsigned> reductionPercent;
  std::shared_ptr<gfx::Effect> effect;
  uint32_t baseWidth = 0, baseHeight = 0;
  // Both targets are charged to it before they are made (none when they
  // do not fit); none: not counted.
  std::shared_ptr<gfx::PictureBudget> budget;

  uint32_t ReducedWidth() const { return reduced_width_; }
  uint32_t ReducedHeight() const { return reduced_height_; }
  const TextureRef& TargetA() const { return target_a_; }
  const TextureRef& TargetB() const { return target_b_; }

 private:
  void BlurPass(const TextureRef& destination, const TextureRef& source, SurfaceRenderer& renderer,
                std::string_view technique);
  void Restore(SurfaceRenderer& renderer);

  uint32_t reduced_width_ = 0, reduced_height_ = 0;
  TextureRef target_a_, target_b_;
  gfx::PictureBudget::Charge charge_;
  SurfaceRef saved_target_;
  SurfaceRef saved_depth_;
  SmartCalbackCtrl<TPX_BlurSurface> on_percent_;
};

// --- texture helpers ---------------------------------------------------------

// The smallest power of two not below n; 0 gives 0.
uint32_t NextPowerOfTwo(uint32_t n);
// Back buffer 0 of the current device; all zero without one.
gfx::SurfaceDesc GetBackBufferDesc();
gfx::SurfaceDesc GetRenderTargetDesc();
// A full-chain copy of level 0 of the source at the size (only level 0 is
// filled); Unknown keeps the source's format. Null for an empty source.
TextureRef CopyTextureResized(const TextureRef& source, uint32_t width, uint32_t height, gfx::Format format);
// A render-target texture of the size on the current device, or null.
TextureRef CreateRenderTargetTexture(uint32_t width, uint32_t height);
