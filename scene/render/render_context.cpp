/*
 * Builds the matrices that take picture coordinates to the render target and hands them to the
 * device. SetupView fits the picture and stores the sizes; SetZoomPan and SetCameraView build on
 * the visible size, so they have to be called again after it changes. GetWorldMatrix then joins an
 * object's matrix with whichever of the two applies. Drawing code finds its context through a
 * per-thread slot, while the function that reports the image size is shared by the whole program.
 */
#include "scene/render/render_context.h"

#include <cmath>

#include "platform/gfx/device.h"
#include "scene/render/current_device.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/resource_cache.h"
#include "scene/render/screen_quad.h"

namespace {

constexpr gfx::Color kBorderColour = 0xFF000000;
// How far each band reaches beyond the picture, in picture units, before zoom and view scale it.
constexpr float kBand = 1000.0f;

// A zoom of 0 would collapse the picture; it counts as the smallest zoom.
float SafeZoom(float z) { return (std::isfinite(z) && z != 0.0f) ? z : 0.01f; }

// Not owned: whoever sets a context keeps it alive while it is in the slot.
thread_local RenderContext* t_context = nullptr;

math::Vec2 NoImage() { return {}; }
ImageSizeFn g_image_size = &NoImage;

// Looks up the context at each call, so the one shared function gives every thread the size of its
// own context.
math::Vec2 SlotImageSize() {
  const RenderContext& c = CurrentRenderContext();
  return {c.ImageWidth(), c.ImageHeight()};
}

// Around (hw, hh): translate to the origin, scale, translate back.
math::Matrix ZoomAbout(float hw, float hh, float zoom) {
  // Products apply from left to right: with hw = 400 and zoom 2, x = 500 becomes 100, then 200,
  // then 600, while x = 400 stays where it is.
  return math::Translation(-hw, -hh, 0.0f) * math::Scaling(zoom, zoom, 1.0f) * math::Translation(hw, hh, 0.0f);
}

}  // namespace

void SetImageSizeFn(ImageSizeFn fn) { g_image_size = fn ? fn : &NoImage; }
math::Vec2 CurrentImageSize() { return g_image_size(); }

// Each new context, the fallback of CurrentRenderContext included, replaces the installed size
// function, so a size of one's own has to be installed afterwards.
RenderContext::RenderContext() : view_state_(std::make_unique<ViewState>()) {
  // Objects lay themselves out in the image size of the drawing thread's context.
  SetImageSizeFn(&SlotImageSize);
}

RenderContext::~RenderContext() {
  // Clears the slot of the destroying thread only; a context must not be current on another thread
  // when it is destroyed.
  if (t_context == this) t_context = nullptr;
  view_state_.reset();
}

void RenderContext::SetupView(float x0, float y0, float x1, float y1, uint32_t imageWidth, uint32_t imageHeight,
                              uint32_t visibleWidth, uint32_t visibleHeight, int32_t mode, bool pushed) {
  const PictureRect target{x0, y0, x1 - x0, y1 - y0};
  // Has to come before FitPicture, which reads the target size stored here. The visible part
  // decides the fit; the full image size is kept for laying out objects.
  SetupProjection(target, float(visibleWidth), float(visibleHeight), mode);
  image_width_ = float(imageWidth);
  image_height_ = float(imageHeight);
  view_state_->FitPicture(target_width_, target_height_, imageWidth, imageHeight, mode, pushed);
}

void RenderContext::SetupView(float x0, float y0, float x1, float y1, const TextureInfo& image,
                              const TextureInfo& visible, int32_t mode, bool pushed) {
  SetupView(x0, y0, x1, y1, image.width, image.height, visible.width, visible.height, mode, pushed);
}

void RenderContext::SetupView(const QuadVertexSet& r, const TextureInfo& image, const TextureInfo& visible,
                              int32_t mode, bool pushed) {
  // Corner 1 is left-top and corner 2 right-bottom, so the two span the rectangle.
  SetupView(r[1].x, r[1].y, r[2].x, r[2].y, image, visible, mode, pushed);
}

void RenderContext::SetupProjection(const PictureRect& target, float pw, float ph, int32_t mode) {
  visible_width_ = pw;
  visible_height_ = ph;
  target_width_ = target.width;
  target_height_ = target.height;
  picture_position_ = mode;

  const float spw = SafeExtent(pw), sph = SafeExtent(ph);
  const PictureRect f = ComputePicturePositionRect(spw, sph, target.width, target.height, mode);
  const float fw = (f.width != 0.0f && std::isfinite(f.width)) ? f.width : 1.0f;
  const float fh = (f.height != 0.0f && std::isfinite(f.height)) ? f.height : 1.0f;
  // The target's right edge in picture coordinates: a picture 800 wide, fitted to 400 at x = 100
  // in a target 600 wide, gives (600 - 100) * (800 / 400) = 1000.
  right_clip_x_ = (target.width - f.x) * (spw / fw);

  // The projection follows the current render target, so that it also fits
  // a capture target.
  float rtw = target.width, rth = target.height;
  if (gfx::Device* device = CurrentDevice()) {
    const gfx::SurfaceDesc rt = device->GetRenderTargetDesc();
    if (rt.width > 0 && rt.height > 0) {
      rtw = float(rt.width);
      rth = float(rt.height);
    }
  }
  // Bottom is the height and top is 0, which makes y grow downwards; the depth range leaves room
  // for objects on both sides of z = 0.
  projection_ = math::OrthoOffCenterLH(0.0f, SafeExtent(rtw), SafeExtent(rth), 0.0f, -5000.0f, 5000.0f);

  const math::Matrix scale = math::Scaling(fw / spw, fh / sph, 1.0f);
  // Scales first, then moves, so the offset is in target pixels. view_in_target_ below leaves out
  // the target's own origin, for drawing where the view rectangle starts at (0, 0).
  view_ = scale * math::Translation(target.x + f.x, target.y + f.y, 0.0f);
  inverse_view_ = math::Inverse(view_);
  view_in_target_ = scale * math::Translation(f.x, f.y, 0.0f);

  // The corners are in strip order, and neighbouring bands overlap so that no gap opens at the
  // picture's corners. For a picture 800 wide the top band runs from x = -1000 to 1800 and from y
  // = -1000 to 0.
  const math::Vec2 top[4] = {{pw + kBand, -kBand}, {pw + kBand, 0}, {-kBand, -kBand}, {-kBand, 0}};
  const math::Vec2 left[4] = {{-kBand, -kBand}, {0, -kBand}, {-kBand, ph + kBand}, {0, ph + kBand}};
  const math::Vec2 bottom[4] = {{-kBand, ph + kBand}, {-kBand, ph}, {pw + kBand, ph + kBand}, {pw + kBand, ph}};
  const math::Vec2 right[4] = {{pw + kBand, ph + kBand}, {pw, ph + kBand}, {pw + kBand, -kBand}, {pw, -kBand}};
  WriteBorder(0, top);
  WriteBorder(1, left);
  WriteBorder(2, bottom);
  WriteBorder(3, right);
}

void RenderContext::WriteBorder(int index, const math::Vec2 (&corners)[4]) {
  WorldColorQuad& quad = borders_[size_t(index)];
  // The buffer is made on first use; later calls rewrite only the positions, so the colour set
  // here stays.
  if (!quad.vertices.buffer && !SetColorRect(quad, {}, kBorderColour)) return;
  DX_V::PC* v = quad.vertices.Lock();
  if (!v) return;
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i].x;
    v[i].y = corners[i].y;
    v[i].z = 0.0f;
  }
  quad.vertices.Unlock();
}

void RenderContext::ClearBorderQuads() {
  for (WorldColorQuad& quad : borders_) SetColorRect(quad, {}, kBorderColour);
}

void RenderContext::DrawBorderQuads() const {
  gfx::Device* device = CurrentDevice();
  if (!device) return;
  device->SetTransform(gfx::TransformState::View, view_);
  device->SetTransform(gfx::TransformState::Projection, projection_);
  // The bands follow the zoom matrix alone, without the running camera or parallax.
  device->SetTransform(gfx::TransformState::World, zoom_);
  device->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Diffuse);
  device->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  for (const auto& quad : borders_) quad.Draw(*device);
  // The bands have no texture, so stage 0 took the vertex colour; textured drawing afterwards
  // relies on it reading the texture again.
  device->SetTextureStageState(0, gfx::TextureStageState::ColorArg1, gfx::TextureArg::Texture);
  device->SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Texture);
}

void RenderContext::SetZoomPan(float zoom, float panX, float panY) {
  zoom = SafeZoom(zoom);
  const float w = visible_width_, h = visible_height_;
  // The pan is a fraction of the visible size and comes before the zoom, which enlarges it: with w
  // = 800, panX = 0.1 and zoom 2 the picture shifts by 160, not 80. SafeZoom keeps the scale from
  // being 0, so the inverse below exists.
  zoom_ = math::Translation(panX * w, panY * h, 0.0f) * ZoomAbout(w / 2.0f, h / 2.0f, zoom);
  inverse_zoom_ = math::Inverse(zoom_);
}

void RenderContext::SetCameraView(float imageWidth, float imageHeight, math::Vec2 centre, float zoom,
                                  bool running) {
  camera_running_ = running;
  zoom = SafeZoom(zoom);
  const float hw = visible_width_ * 0.5f, hh = visible_height_ * 0.5f;
  // Brings the centre to the middle of the visible area and zooms about that point. With 800
  // visible, centre.x = 300 and zoom 2, x = 300 lands on 400 and x = 350 on 500.
  camera_ = math::Translation(hw - centre.x, hh - centre.y, 0.0f) * ZoomAbout(hw, hh, zoom);
  camera_offset_ = {imageWidth / 2.0f - centre.x, imageHeight / 2.0f - centre.y, 0.0f};
}

math::Matrix RenderContext::GetWorldMatrix(const math::Matrix& object) const {
  if (picture_position_ == kPictureCapture) return object;
  math::Matrix m = object * (camera_running_ ? camera_ : zoom_);
  // Applied after the camera, so the camera's zoom does not scale the parallax shift.
  if (camera_running_) m = m * parallax_;
  return m;
}

void RenderContext::SetWorldTransform(const math::Matrix& object) const {
  if (gfx::Device* device = CurrentDevice()) device->SetTransform(gfx::TransformState::World, GetWorldMatrix(object));
}

RenderContext* RenderContextSlot::Get() { return t_context; }
void RenderContextSlot::Set(RenderContext* context) { t_context = context; }

RenderContext& CurrentRenderContext() {
  if (t_context) return *t_context;
  // Built on the thread's first call without a context and kept for the thread's life. It is not
  // put in the slot, so RenderContextSlot::Get still returns null.
  thread_local RenderContext fallback;
  return fallback;
}
