/*
 * Runs a slide's 2D drawing: the picture goes down first as a textured quad, then the objects,
 * then the border bars. When objects need the pixels behind them, the slide is drawn into a
 * capture target; TakeBackground hands out what is there so far, and the last user or
 * CloseOpenCapture brings it back to the output. The view rectangle, picture position and pushed
 * flag describe the current target. They are saved on a stack before a switch, and changes reach
 * the render context through ApplyView. After a device loss, OnLostDevice must release the targets
 * before OnResetDevice makes them again.
 */
#include "scene/layer/zq_2d_light.h"

#include <cmath>

#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "scene/objects/scene_object.h"
#include "scene/render/current_device.h"
#include "scene/render/frame_stop.h"
#include "scene/render/render_context.h"

namespace {

// One stack serves the whole process, not one per layer or thread, so pushes and pops must also
// nest across layers.
std::vector<SavedView>& Stack() {
  static std::vector<SavedView> stack;
  return stack;
}

// The corners (0, h), (0, 0), (w, h), (w, 0) of a w x h rectangle.
QuadVertexSet RectOf(float width, float height) {
  QuadVertexSet r;
  r.SetRect(width, height);
  return r;
}

}  // namespace

// --- ImageQuad -----------------------------------------------------------------

void ImageQuad::CreateQuad() {
  // A new buffer holds no corners yet, so the image already set is applied again to write them.
  if (!CreateTexQuadBuffer()) return;
  SetImage(image_);
}

// Without a manager the empty info is still set, so the former picture does not stay behind.
void ImageQuad::LoadImage(const ZQ_ImageFileLink& link) {
  TextureInfo info;
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) info = manager->GetTextureSet(link).GetFirstTexture();
  SetImage(info);
}

// The image and texture are stored even when the corners can't be written; CreateQuad calls this
// again once there is a buffer. Positions are in picture pixels: 800 x 600 gives (0, 600), (0, 0),
// (800, 600), (800, 0), with v running from 0 at the top to 1 at the bottom.
void ImageQuad::SetImage(const TextureInfo& image) {
  image_ = image;
  texture = image.texture;
  // Exactly four vertices are written below, so a buffer of another size is not locked.
  DX_V::PT* v = vertices.count == 4 ? vertices.Lock() : nullptr;
  if (!v) return;
  const float w = float(image.width), h = float(image.height);
  v[0] = {0.0f, h, 0.0f, 0.0f, 1.0f};
  v[1] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  v[2] = {w, h, 0.0f, 1.0f, 1.0f};
  v[3] = {w, 0.0f, 0.0f, 1.0f, 0.0f};
  vertices.Unlock();
}

// --- ViewRectStack ---------------------------------------------------------------

void ViewRectStack::Push(const SavedView& view) { Stack().push_back(view); }

// On an empty stack the caller's view stays untouched; PopRenderTarget uses the false result to
// recognise an unpaired pop.
bool ViewRectStack::Pop(SavedView& view) {
  if (Stack().empty()) return false;
  view = Stack().back();
  Stack().pop_back();
  return true;
}

size_t ViewRectStack::Size() { return Stack().size(); }
void ViewRectStack::Clear() { Stack().clear(); }

// --- ZQ_2D_Light -----------------------------------------------------------------

ZQ_2D_Light::ZQ_2D_Light() { controls_.AddSmartCalbackCtrl(image_link_, &ZQ_2D_Light::ReloadImage); }

ZQ_2D_Light::~ZQ_2D_Light() {
  // A layer going in the middle of a capture gives the device its target back.
  if (capturing_) {
    // The saved view is only taken off the stack, not applied; leaving it there would make the
    // next pop return the wrong entry.
    capture_.EndRender();
    SavedView saved;
    ViewRectStack::Pop(saved);
  }
  controls_.Clear();
}

// The order of the fields is the format: LoadFields reads the link and then the camera in the same
// sequence.
void ZQ_2D_Light::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteImageFileLink(ar, image_link_);
  camera_.SaveRecord(ar);
}

// Each version adds a field at the end: version 1 leaves both members as they are, version 2
// brings the link, version 3 the camera too.
void ZQ_2D_Light::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 2) ReadImageFileLink(ar, image_link_);
  if (version >= 3) {
    // The camera can't be copied, so the record is read into a temporary one and its values are
    // taken over.
    ZQM_Camera read;
    read.LoadRecord(ar);
    camera_.CopyValuesFrom(read);
  }
}

void ZQ_2D_Light::ApplyView(const QuadVertexSet& rect, int32_t mode, bool pushed) {
  camera_.ApplyView(rect, image_quad_.Image(), mode, pushed);
}

void ZQ_2D_Light::PushRenderTarget(int32_t width, int32_t height, int32_t mode) {
  // The position is read from the context because that is what is in force; picture_position_ may
  // differ while a target is pushed. Everything is saved before it changes. With two nested pushes
  // the stack holds pushed = false, then true, and the pops give back true, then false.
  saved_picture_position_ = CurrentRenderContext().GetPicturePosition();
  ViewRectStack::Push({view_rect_, saved_picture_position_, pushed_});
  pushed_ = true;
  view_rect_ = RectOf(float(width), float(height));
  ApplyView(view_rect_, mode, true);
}

void ZQ_2D_Light::PopRenderTarget() {
  // Each pop returns to the view that was in force at its push, so nested
  // targets come back in order; an unpaired pop keeps the view as it is.
  SavedView saved;
  if (!ViewRectStack::Pop(saved)) {
    pushed_ = false;
    ApplyView(view_rect_, saved_picture_position_, false);
    return;
  }
  view_rect_ = saved.rect;
  saved_picture_position_ = saved.picturePosition;
  pushed_ = saved.pushed;
  ApplyView(view_rect_, saved.picturePosition, saved.pushed);
}

// The buffer must exist before the image is loaded, since SetImage writes the corners into it.
void ZQ_2D_Light::CreateResources() {
  ForgetKeptCapture();
  image_quad_.CreateQuad();
  image_quad_.LoadImage(image_link_);
  CurrentRenderContext().ClearBorderQuads();
}

// A reset puts the device's states back to their defaults, so the ones the layer counts on are set
// again here.
void ZQ_2D_Light::OnResetDevice() {
  if (gfx::Device* d = CurrentDevice()) {
    using gfx::RenderState;
    using gfx::SamplerState;
    using gfx::TextureArg;
    using gfx::TextureOp;
    using gfx::TextureStageState;
    d->SetRenderState(RenderState::ZEnable, false);
    d->SetRenderState(RenderState::ZWriteEnable, false);
    d->SetRenderState(RenderState::Lighting, false);
    d->SetSamplerState(0, SamplerState::MinFilter, gfx::TextureFilter::Linear);
    d->SetSamplerState(0, SamplerState::MagFilter, gfx::TextureFilter::Linear);
    // Mirrored addressing keeps linear filtering at the picture's edge from mixing in pixels of
    // the opposite edge, as wrapping would.
    d->SetSamplerState(0, SamplerState::AddressU, gfx::TextureAddress::Mirror);
    d->SetSamplerState(0, SamplerState::AddressV, gfx::TextureAddress::Mirror);
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
    d->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    // Stage 0 ends up showing the texture's colour alone; helpers that tint by vertex colour set
    // Modulate themselves.
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
    d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  }
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->OnResetDevice();
  MakeCaptureTargets();
  // The new targets hold nothing of an earlier slide, so no kept capture may be reused.
  ForgetKeptCapture();
}

void ZQ_2D_Light::MakeCaptureTargets() {
  // The budget has to be set before the targets are created under it. Creation may yield no
  // target, which is why users of the capture test Current().
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) capture_.SetBudget(manager->Budget());
  capture_.CreateScreenSized();
}

void ZQ_2D_Light::OnLostDevice() {
  capture_.ReleaseTextures();
  // TakeBackground may have stored a capture texture here, and that reference would outlive the
  // release of the targets.
  background_.reset();
  ForgetKeptCapture();
}

void ZQ_2D_Light::RenderForeground(bool perMonitor) {
  // The capture is closed first so that the bars land on the output and not inside the captured
  // slide.
  CloseOpenCapture();
  if (!perMonitor) CurrentRenderContext().DrawBorderQuads();
}

void ZQ_2D_Light::RenderBackground(bool perMonitor) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  RenderContext& context = CurrentRenderContext();
  d->SetTransform(gfx::TransformState::View, context.View());
  d->SetTransform(gfx::TransformState::Projection, context.Projection());
  // The last object of the previous frame left its own shift in the context; the picture itself
  // must not move with it. This has to precede GetWorldMatrix, which includes the parallax.
  context.SetParallax(math::Translation(0.0f, 0.0f, 0.0f));
  d->SetTransform(gfx::TransformState::World, context.GetWorldMatrix(image_quad_.world));
  if (!perMonitor) d->Clear(gfx::ClearTarget, 0x00000000, 1.0f, 0);
  d->SetTexture(0, image_quad_.Image().texture);
  image_quad_.Draw(*d);
}

void ZQ_2D_Light::Update(double slideTime) { camera_.Update(slideTime); }

void ZQ_2D_Light::SetViewRect(const QuadVertexSet& r) {
  // A pushed target or an open capture keeps its own rectangle.
  if (!pushed_ && !capturing_) view_rect_ = r;
  ApplyView(view_rect_, CurrentRenderContext().GetPicturePosition(), pushed_);

  // Objects lay themselves out over the picture fitted with bars, whatever
  // the picture position.
  const float W = SafeExtent(std::trunc(view_rect_[2].x - view_rect_[1].x));
  // Corner 1 is the top left and corner 2 the bottom right, so their differences are the extents.
  // Both are divisors below.
  const float H = SafeExtent(std::trunc(view_rect_[2].y - view_rect_[1].y));
  const TextureInfo& image = image_quad_.Image();
  const PictureRect fit = ComputePicturePositionRect(float(image.width), float(image.height), W, H, kPictureFit);
  const float fw = fit.width, fh = fit.height, ox = fit.x, oy = fit.y;
  const gfx::SurfaceDesc bb = GetBackBufferDesc();
  // These factors turn view units into back buffer pixels. With a view of 960 x 540 and a back
  // buffer of 1920 x 1080 both are 2, so a fitted picture at x = 120 with width 720 spans 240 to
  // 1680.
  const float sx = float(bb.width) / W, sy = float(bb.height) / H;
  SceneSettings& settings = ZQ_DocResManager::GetSceneSettings();
  settings.xScale = sx;
  settings.yScale = sy;
  QuadVertexSet& q = settings.pictureQuad;
  q[0].x = sx * ox, q[0].y = sy * (oy + fh);
  q[1].x = sx * ox, q[1].y = sy * oy;
  q[2].x = sx * (ox + fw), q[2].y = sy * (oy + fh);
  q[3].x = sx * (ox + fw), q[3].y = sy * oy;
  // The scene is measured in the picture's own pixels, not in those of the view.
  settings.sceneWidth = int32_t(image.width);
  settings.sceneHeight = int32_t(image.height);
}

void ZQ_2D_Light::SetPicturePosition(int32_t mode) {
  ForgetKeptCapture();
  picture_position_ = mode;
  // SetViewRect takes the mode from the render context, so the new one must be applied first or
  // the old one would be used again.
  ApplyView(view_rect_, mode, false);
  SetViewRect(view_rect_);
}

void ZQ_2D_Light::DrawFadeQuad(const ScreenColorQuad* quad) {
  gfx::Device* d = CurrentDevice();
  if (!quad || !d) return;
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
  // The quad has only vertex colours, so stage 0 reads them for this draw and goes back to the
  // texture afterwards. Blending stays on.
  d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  quad->Draw(*d);
  d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
}

// Leaves the same states as DrawFadeQuad without drawing, so what follows does not depend on
// whether a fade was shown.
void ZQ_2D_Light::SkipFadeQuad() {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
  d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
}

void ZQ_2D_Light::DrawOverlayQuad(const ScreenQuad& quad) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
  d->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
  d->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  d->SetRenderState(gfx::RenderState::ZEnable, false);
  // Alpha is the product of both stage arguments for this draw only; afterwards the first argument
  // alone counts again.
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
  quad.BindForDraw(*d);
  quad.DrawPrimitive(*d);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::TextureOp::SelectArg1);
}

void ZQ_2D_Light::RenderObjects(const std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects, int32_t users) {
  RenderContext& context = CurrentRenderContext();
  background_ = image_quad_.Image().texture;
  // The list is walked from its end, so the first entry is drawn last and lies on top. The objects
  // share one users count through the pointer, and each TakeBackground lowers it.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    // A frame given up draws no more objects; it is not shown.
    if (FrameStopRequested()) break;
    ZQ_ABObj* object = it->Get();
    if (!object) continue;
    if (object->Enabled()) {
      // A factor of 0.5 and a camera offset of (40, 0, 0) shift the object by (20, 0, 0); without
      // a constructor the shift is zero. It is set before Render because the drawing helpers read
      // it from the context.
      const float k = object->Constructor() ? object->Constructor()->ParallaxFactor() : 0.0f;
      const math::Vec3 offset = context.CameraOffset();
      context.SetParallax(math::Translation(k * offset.x, k * offset.y, k * offset.z));
      object->Render(*this, &users);
    }
    // A background taken by one object must not be seen by the next, which has to take its own.
    background_ = image_quad_.Image().texture;
  }
  // A user that did not draw (switched off, or asking for less than it was
  // counted for) must not leave the slide in the capture target. A layer
  // that post-processes the slide is the last user itself and ends the
  // capture in its foreground pass.
  if (!NeedsSceneCapture()) CloseOpenCapture();
}

// Tells how many back buffer areas one capture target covers. A request of 1920 x 1080 with factor
// 2 on a back buffer of that size gives 3840 * 2160 / (1920 * 1080) = 4. An existing target's real
// size takes precedence over the request.
double ZQ_2D_Light::CaptureScreens() const {
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  const CaptureSizeRequest& request = GetCaptureSizeRequest();
  double w = double(request.factor) * request.width, h = double(request.factor) * request.height;
  double screen = double(back.width) * double(back.height);
  if (capture_.Current()) w = capture_.Width(), h = capture_.Height();
  // Without a back buffer size the request's own size is the measure, which makes the result the
  // factor squared.
  if (!(screen > 0.0)) screen = double(request.width) * double(request.height);
  const double screens = screen > 0.0 ? w * h / screen : double(request.factor) * request.factor;
  // Zero, negative and non-finite results become one screen, so callers can count on a positive
  // number.
  return screens > 0.0 && std::isfinite(screens) ? screens : 1.0;
}

void ZQ_2D_Light::BeginSceneCapture() {
  // A second call changes nothing, so each open capture has exactly one entry on the view stack.
  if (capturing_) return;
  if (!capture_.Current()) MakeCaptureTargets();
  // Without targets the slide is drawn straight to the output.
  if (!capture_.Current()) return;
  // EndSceneCapture returns to this position, so it is read before the capture's own mode is
  // applied.
  picture_position_ = CurrentRenderContext().GetPicturePosition();
  capture_.BeginRender(capture_);
  capturing_ = true;
  ViewRectStack::Push({view_rect_, picture_position_, pushed_});
  view_rect_ = RectOf(float(capture_.Width()), float(capture_.Height()));
  ApplyView(view_rect_, kPictureCapture, false);
}

void ZQ_2D_Light::BeginSharedSceneCapture() {
  BeginSceneCapture();
  // Sharing is noted only if a capture is really open; EndSceneCapture then turns it into a kept
  // one.
  share_capture_ = capturing_;
}

bool ZQ_2D_Light::ReuseKeptCapture() {
  // An open capture is still being drawn into and can't be reused. The answer is remembered for a
  // single TakeKeptCapture.
  reusing_capture_ = capture_kept_ && !capturing_ && capture_.Current();
  return reusing_capture_;
}

bool ZQ_2D_Light::TakeKeptCapture(TextureRef& captured) {
  if (!reusing_capture_) return false;
  reusing_capture_ = false;
  captured = capture_.Current();
  return true;
}

TextureRef ZQ_2D_Light::SwapCaptureTarget() {
  if (!capturing_) return image_quad_.Image().texture;
  return capture_.Flip();
}

TextureRef ZQ_2D_Light::EndSceneCapture(bool clear) {
  if (!capturing_) return capture_.Current();
  // Rendering must end before the clear, which would otherwise wipe the captured slide instead of
  // the output.
  capture_.EndRender();
  capturing_ = false;
  // A capture that was not shared also ends the life of an earlier kept one, whose target it has
  // drawn over.
  capture_kept_ = share_capture_;
  share_capture_ = false;
  gfx::Device* d = CurrentDevice();
  if (clear && d) d->Clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xFF000000, 1.0f, 0);
  SavedView saved;
  // Only the rectangle is needed from the entry: beginning a capture does not change pushed_, and
  // the position is in picture_position_.
  if (ViewRectStack::Pop(saved)) view_rect_ = saved.rect;
  ApplyView(view_rect_, picture_position_, false);
  return capture_.Current();
}

void ZQ_2D_Light::TakeBackground(int32_t* users) {
  // With two users the first call leaves 1 and swaps targets, the second leaves 0 and ends the
  // capture. A null pointer counts as the last user.
  int32_t left = users ? --*users : 0;
  TextureRef result;
  if (!capturing_) {
    // No capture is open (nobody was counted, or the targets are missing):
    // the picture itself is the background.
    result = image_quad_.Image().texture;
  } else if (left <= 0) {
    // The capture has to end first so that the slide is drawn to the output.
    result = EndSceneCapture(false);
    DrawCapturedPicture(result);
  } else {
    // The next target starts as the slide drawn so far, as the output does
    // for the last user: a user that redraws only part of the picture (a
    // waterfall's region) must not leave the rest black for the next.
    result = SwapCaptureTarget();
    DrawCapturedPicture(result);
  }
  background_ = result;
}

void ZQ_2D_Light::CloseOpenCapture() {
  if (!capturing_) return;
  DrawCapturedPicture(EndSceneCapture(false));
  background_ = image_quad_.Image().texture;
}

void ZQ_2D_Light::DrawCapturedPicture(const TextureRef& captured) {
  gfx::Device* d = CurrentDevice();
  if (!d || !captured) return;
  RenderContext& context = CurrentRenderContext();
  // This runs in the middle of an object's drawing, so its blend state is put back at the end.
  // Blending is off meanwhile because the captured slide must replace what is there.
  const uint32_t blend = d->GetRenderState(gfx::RenderState::AlphaBlendEnable);
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, false);
  d->SetTransform(gfx::TransformState::View, context.View());
  d->SetTransform(gfx::TransformState::Projection, context.Projection());
  // The captured slide already contains each object's shift, so it is drawn without parallax. The
  // object's own value returns as soon as the matrix is set.
  const math::Matrix parallax = context.Parallax();
  context.SetParallax(math::Translation(0.0f, 0.0f, 0.0f));
  d->SetTransform(gfx::TransformState::World, context.GetWorldMatrix(image_quad_.world));
  context.SetParallax(parallax);
  d->SetTexture(0, captured);
  image_quad_.Draw(*d);
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, blend);
}

bool ZQ_2D_Light::SetCameraRunning(bool run) {
  const bool was = camera_.IsRunning();
  camera_.Running().SetValue(run ? 1 : 0);
  // The camera goes back to its start view even if the running state did not change, and ApplyView
  // shows that at once. The former state is returned so that a caller can restore it.
  camera_.Reset();
  ApplyView(view_rect_, CurrentRenderContext().GetPicturePosition(), false);
  return was;
}

// Called when image_link_ changes, as registered in the constructor. The image comes before
// SetViewRect, which fits the picture by its new size.
void ZQ_2D_Light::ReloadImage() {
  ForgetKeptCapture();
  image_quad_.LoadImage(image_link_);
  camera_.SetDefaultViewSize(GetTargetWidth(), GetTargetHeight());
  SetViewRect(view_rect_);
}

void ZQ_2D_Light::DrawVertexColorMesh(const WorldColorQuad& mesh) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
  d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  mesh.Draw(*d);
  d->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
  d->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
}

std::unique_ptr<ZQ_2D_Light> ArchiveHolder::Read2DLight() {
  return ReadPolymorphicRecord(*this, LightReaderRegistry());
}
