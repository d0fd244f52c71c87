#include "effects/layers/glass_ball.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"

namespace {

// Last time seen and accumulated motion, shared by every glass-ball layer.
struct SharedMotionState {
  bool started = false;
  double last = 0.0;
  double t = 0.0;
};

SharedMotionState& Shared() {
  static SharedMotionState state;
  return state;
}

// Every use of T has a period of 2: wrapping keeps its precision.
double WrapMotion(double t) {
  if (!std::isfinite(t)) return 0.0;
  t -= 2.0 * std::floor(t * 0.5);
  return (t >= 0.0 && t < 2.0) ? t : 0.0;
}

// A zoom from the view state; zero (or less, or not a number) counts as 0.01.
float SafeZoom(float z) { return (std::isfinite(z) && z >= 0.01f) ? z : 0.01f; }

// A ratio's result that is not finite counts as 1.
float FiniteOr1(float v) { return std::isfinite(v) ? v : 1.0f; }

// The corners of (x0, y0) - (x1, y1) in strip order, rhw 1.
QuadVertexSet RectCorners(float x0, float y0, float x1, float y1) {
  QuadVertexSet q;
  q[0].x = x0, q[0].y = y1;
  q[1].x = x0, q[1].y = y0;
  q[2].x = x1, q[2].y = y1;
  q[3].x = x1, q[3].y = y0;
  return q;
}

uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// An n x n texture of one level, its rows written by fill(row, y); null
// when the device makes or locks none.
template <class Texel, class Fill>
TextureRef RowTexture(gfx::Device& device, uint32_t n, gfx::Format format, Fill&& fill) {
  TextureRef t = device.CreateTexture(n, n, 1, 0, format);
  if (!t) return nullptr;
  gfx::LockedRect r = t->LockRect(0);
  if (!r.bits) return nullptr;
  for (uint32_t y = 0; y < n; ++y)
    fill(reinterpret_cast<Texel*>(static_cast<uint8_t*>(r.bits) + size_t(y) * size_t(r.pitch)), y);
  t->UnlockRect(0);
  return t;
}

// A hemisphere of radius 128 texels centred at (128, 128): each texel holds
// the slopes toward its right and lower neighbours as atan of the height
// difference, signed 16-bit (U low, V high).
TextureRef MakeBumpMap(gfx::Device& device) {
  constexpr uint32_t n = ZQ_GlassBallLight::kBumpSide;
  auto height = [](int a, int b) {
    const int d = (a - 128) * (a - 128) + (b - 128) * (b - 128);
    return d <= 16384 ? std::sqrt(double(16384 - d)) : 0.0;
  };
  return RowTexture<uint32_t>(device, n, gfx::Format::V16U16, [&](uint32_t* row, uint32_t y) {
    for (uint32_t x = 0; x < n; ++x) {
      const int xi = int(x), yi = int(y);
      const double h0 = height(xi, yi);
      const bool last = x == n - 1;
      const double h1 = last ? h0 : height(xi + 1, yi);
      const double h2 = last ? h0 : height(xi, yi + 1);
      const auto u = int16_t(std::atan(h0 - h1) * 16297.466);
      const auto v = int16_t(std::atan(h0 - h2) * 16297.466);
      row[x] = uint32_t(uint16_t(u)) | (uint32_t(uint16_t(v)) << 16);
    }
  });
}

// Opaque outside a circle of radius 508 about the centre, clear inside.
TextureRef MakeMask(gfx::Device& device) {
  constexpr uint32_t n = ZQ_GlassBallLight::kMaskSide;
  return RowTexture<uint8_t>(device, n, gfx::Format::A8, [](uint8_t* row, uint32_t y) {
    const int dy = int(y) - 512;
    for (uint32_t x = 0; x < n; ++x) {
      const int dx = int(x) - 512;
      row[x] = dx * dx + dy * dy > 258064 ? 255 : 0;
    }
  });
}

// Rows from the top colour to the bottom colour (COLORREF, red low), alpha 0.
// One level: only the top one would be written, and the sampler filters mips.
TextureRef MakeGradient(gfx::Device& device, uint32_t top, uint32_t bottom) {
  constexpr uint32_t n = ZQ_GlassBallLight::kGradientSide;
  auto channel = [](uint32_t c, int shift) { return float((c >> shift) & 0xFF); };
  return RowTexture<uint32_t>(device, n, gfx::Format::A8R8G8B8, [&](uint32_t* row, uint32_t y) {
    const float s = float(y) / 255.0f;
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      const float a = channel(top, 8 * k), b = channel(bottom, 8 * k);
      const auto value = uint32_t((b - a) * s + a);
      rgb |= (value & 0xFF) << (16 - 8 * k);  // red, green, blue from the high byte down
    }
    std::fill(row, row + n, rgb);
  });
}

bool MakeMeshBuffer(ZQ_SimpleMesh<DX_V::PTT>& mesh, gfx::PrimitiveType type, const DX_V::PTT* vertices,
                    int32_t count, int32_t primitives) {
  mesh.primitiveType = type;
  mesh.primitiveCount = 0;
  if (!mesh.vertices.Create(count)) return false;
  if (DX_V::PTT* v = mesh.vertices.Lock()) {
    std::copy(vertices, vertices + count, v);
    mesh.vertices.Unlock();
  }
  mesh.primitiveCount = primitives;
  return true;
}

bool MakeQuadBuffer(ZQ_SimpleMesh<DX_V::PTT>& quad, const DX_V::PTT (&corners)[4]) {
  return MakeMeshBuffer(quad, gfx::PrimitiveType::TriangleStrip, corners, 4, 2);
}

// A point of the ball's quad (512 units a side about the centre) with the
// quad's texture coordinates there.
DX_V::PTT BallPoint(float x, float y) {
  const float u = (x + 256.0f) / 512.0f, v = (256.0f - y) / 512.0f;
  return {x, y, 0.0f, u, v, u, v};
}

// The mask is clear (0) within 508 texels of its centre (254 units) and
// opaque (255) from 509 on, so bilinear samples are exactly 0 within 250
// units and exactly 255 beyond 258. The glass's passes lie over the quad
// but under the mask pass, which covers what lies beyond 258 units
// entirely; the mask pass adds nothing within 250 units. Each is drawn
// only where it shows: the same pixels, less work.
constexpr float kClearRadius = 250.0f, kOpaqueRadius = 258.0f;

// The quad without the regular octagon inscribed in the clear disc, as a
// triangle list of 12 triangles turning clockwise, as the quad's strip.
bool MakeMaskRing(ZQ_SimpleMesh<DX_V::PTT>& ring) {
  DX_V::PTT inner[8];
  for (int k = 0; k < 8; ++k) {
    const double a = math::kPi / 4.0 * k;  // from the right, counter-clockwise
    inner[k] = BallPoint(float(kClearRadius * std::cos(a)), float(kClearRadius * std::sin(a)));
  }
  // The quad's corners at 45, 135, 225 and 315 degrees.
  const DX_V::PTT corner[4] = {BallPoint(256.0f, 256.0f), BallPoint(-256.0f, 256.0f), BallPoint(-256.0f, -256.0f),
                               BallPoint(256.0f, -256.0f)};
  DX_V::PTT v[36];
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    const DX_V::PTT& here = corner[c];
    const DX_V::PTT& next = corner[(c + 1) % 4];
    const int k = 2 * c + 1;  // the octagon's point toward this corner
    // The side from this corner to the next, down to the octagon's point between them.
    for (const DX_V::PTT& p : {here, inner[(k + 1) % 8], next}) v[n++] = p;
    // The corner's two triangles onto the octagon.
    for (const DX_V::PTT& p : {here, inner[(k + 7) % 8], inner[k]}) v[n++] = p;
    for (const DX_V::PTT& p : {here, inner[k], inner[(k + 1) % 8]}) v[n++] = p;
  }
  return MakeMeshBuffer(ring, gfx::PrimitiveType::TriangleList, v, n, n / 3);
}

// The quad with its corners cut off along the octagon about the opaque
// circle, as a triangle fan from the centre.
bool MakeGlassShape(ZQ_SimpleMesh<DX_V::PTT>& shape) {
  // Each cut meets the sides this far from the centre.
  const float e = kOpaqueRadius * std::sqrt(2.0f) - 256.0f;
  // Clockwise, as the quad's strip turns.
  const DX_V::PTT v[10] = {BallPoint(0.0f, 0.0f),   BallPoint(256.0f, e),   BallPoint(256.0f, -e),
                           BallPoint(e, -256.0f),   BallPoint(-e, -256.0f), BallPoint(-256.0f, -e),
                           BallPoint(-256.0f, e),   BallPoint(-e, 256.0f),  BallPoint(e, 256.0f),
                           BallPoint(256.0f, e)};
  return MakeMeshBuffer(shape, gfx::PrimitiveType::TriangleFan, v, 10, 8);
}

}  // namespace

ZQ_GlassBallLight::ZQ_GlassBallLight() {
  speed_.SetScaleOffset(0.03f, 0.0f);
  speed_.SetValue(33u);
}

ZQ_GlassBallLight::~ZQ_GlassBallLight() = default;

void ZQ_GlassBallLight::ResetSharedMotion() { Shared() = SharedMotionState(); }
double ZQ_GlassBallLight::SharedMotion() { return Shared().t; }

// --- record ------------------------------------------------------------------------

void ZQ_GlassBallLight::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteImageFileLink(highlight_a_);
  ar.WriteImageFileLink(highlight_b_);
  ar.WriteImageFileLink(stand_image_);
  ar.WriteImageFileLink(background_image_);
  ar->WriteULong(speed_.Value());
  WriteMediaPoint(ar, ball_offset_);
  ar->WriteULong(ball_size_.Value());
  ar->WriteULong(magnification_.Value());
  ar->WriteInt(show_a_.Value());
  ar->WriteInt(show_b_.Value());
  ar->WriteInt(show_stand_.Value());
  ar->WriteInt(background_mode_.Value());
  ar->WriteInt(motion_.Value());
  ar->WriteULong(gradient_top_.Value());
  ar->WriteULong(gradient_bottom_.Value());
  ZQ_2D_Light::SaveRecord(ar);
}

void ZQ_GlassBallLight::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ar.ReadImageFileLink(highlight_a_);
  ar.ReadImageFileLink(highlight_b_);
  ar.ReadImageFileLink(stand_image_);
  ar.ReadImageFileLink(background_image_);
  uint32_t speed = ar.Read<uint32_t>();
  // Before version 2 the speed was stored on another scale.
  if (version < 2) speed = uint32_t(uint64_t(speed) * 2 / 3 + 33);
  speed_.SetValue(speed);
  ReadMediaPoint(ar, ball_offset_);
  ball_size_.Store(ar.Read<uint32_t>());
  magnification_.Store(ar.Read<uint32_t>());
  show_a_.Store(ar.Read<int32_t>());
  show_b_.Store(ar.Read<int32_t>());
  show_stand_.Store(ar.Read<int32_t>());
  background_mode_.Store(ar.Read<int32_t>());
  motion_.Store(ar.Read<int32_t>());
  gradient_top_.Store(ar.Read<uint32_t>());
  gradient_bottom_.Store(ar.Read<uint32_t>());
  ZQ_2D_Light::LoadRecord(ar);
}

// --- targets -----------------------------------------------------------------------

void ZQ_GlassBallLight::PushRenderTarget(int32_t width, int32_t height, int32_t mode) {
  in_target_ = true;
  kept_position_mode_ = position_mode_;
  kept_rect_ = view_rect_;
  relaid_for_target_ = mode != kPictureCapture;
  if (relaid_for_target_) {
    position_mode_ = PictureBackground() ? mode : 2;
    SetViewRect(view_rect_);
    SetViewRect(RectCorners(0.0f, 0.0f, float(width), float(height)));
    // The base saves the layer's own rectangle, so the pop comes back to it.
    view_rect_ = kept_rect_;
  }
  ZQ_2D_Light::PushRenderTarget(width, height, mode);
}

void ZQ_GlassBallLight::PopRenderTarget() {
  ZQ_2D_Light::PopRenderTarget();
  // Still inside an outer target after a nested pop.
  in_target_ = pushed_;
  // A capture-style push left the ball's layout alone; any other is laid
  // out again for the view it returns to.
  if (relaid_for_target_) {
    relaid_for_target_ = false;
    position_mode_ = PictureBackground() ? kept_position_mode_ : 2;
    SetViewRect(view_rect_);
  }
}

// --- resources ---------------------------------------------------------------------

void ZQ_GlassBallLight::CreateResources() {
  ZQ_2D_Light::CreateResources();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  auto current = [&](const ZQ_ImageFileLink& link) {
    return manager ? manager->GetTextureSet(link).CurrentTexture() : TextureRef();
  };
  highlight_a_texture_ = current(highlight_a_);
  highlight_b_texture_ = current(highlight_b_);
  stand_texture_ = current(stand_image_);

  gfx::Device* device = CurrentDevice();
  if (device) {
    bump_ = MakeBumpMap(*device);
    mask_ = MakeMask(*device);
    gradient_ = MakeGradient(*device, gradient_top_.Value(), gradient_bottom_.Value());
  }
  QuadVertexSet screen;
  screen.SetBackBufferRect();
  background_quad_.SetTexture(gradient_, screen);
  for (ScreenQuad& q : scroll_quads_) q.SetTexture(nullptr, screen);

  // The ball's quad faces the camera, 512 units a side; the stand stands
  // below it, about 2.5 : 1.
  const DX_V::PTT ball[4] = {{-256.0f, -256.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                             {-256.0f, 256.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                             {256.0f, -256.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                             {256.0f, 256.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}};
  const DX_V::PTT stand[4] = {{-230.4f, -372.19293f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
                              {-230.4f, -185.61412f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
                              {232.9f, -372.19293f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
                              {232.9f, -185.61412f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}};
  if (MakeQuadBuffer(ball_quad_, ball)) {
    for (ScreenColorQuad& bar : bars_) BuildColorQuad(bar, screen, 0xFF000000u);
    MakeQuadBuffer(stand_quad_, stand);
    MakeMaskRing(mask_ring_);
    MakeGlassShape(glass_shape_);
  }
  if (device) {
    device->SetTransform(gfx::TransformState::World, math::Scaling(0.5f, 0.5f, 0.5f));
    device->SetTransform(gfx::TransformState::View, math::LookAtLH({0, 0, -2001.0f}, {0, 0, 0}, {0, 1, 0}));
    device->SetTransform(gfx::TransformState::Projection, math::PerspectiveFovLH(math::kPi / 4, 1.0f, 1.0f, 3000.0f));
  }

  background_picture_ = manager ? manager->GetTextureSet(background_image_).GetFirstTexture() : TextureInfo();
  ApplyBackgroundMode();
}

void ZQ_GlassBallLight::SetBackgroundPicture(const TextureInfo& picture) {
  background_picture_ = picture;
  ApplyBackgroundMode();
}

void ZQ_GlassBallLight::ApplyBackgroundMode() {
  if (PictureBackground()) {
    background_quad_.texture = background_picture_.texture;
    position_mode_ = 1;
  } else {
    background_quad_.texture = gradient_;
    position_mode_ = 2;
  }
  SetViewRect(view_rect_);
}

void ZQ_GlassBallLight::OnResetDevice() {
  ZQ_2D_Light::OnResetDevice();
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  using gfx::SamplerState;
  using gfx::TextureArg;
  using gfx::TextureStageState;
  d->SetSamplerState(1, SamplerState::AddressU, gfx::TextureAddress::Wrap);
  d->SetSamplerState(1, SamplerState::AddressV, gfx::TextureAddress::Wrap);
  d->SetSamplerState(1, SamplerState::MinFilter, gfx::TextureFilter::Linear);
  d->SetSamplerState(1, SamplerState::MagFilter, gfx::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MinFilter, gfx::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MagFilter, gfx::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MipFilter, gfx::TextureFilter::Linear);
  d->SetTextureStageState(0, TextureStageState::BumpEnvMat00, FloatBits(0.2f));
  d->SetTextureStageState(0, TextureStageState::BumpEnvMat01, FloatBits(0.0f));
  d->SetTextureStageState(0, TextureStageState::BumpEnvMat10, FloatBits(0.0f));
  d->SetTextureStageState(0, TextureStageState::BumpEnvMat11, FloatBits(0.25f));
  d->SetTextureStageState(0, TextureStageState::BumpEnvLScale, FloatBits(1.0f));
  d->SetTextureStageState(0, TextureStageState::BumpEnvLOffset, FloatBits(0.0f));
  d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  // Stage 1 shows its texture for the whole slide; while it has none (the
  // picture, the objects, the highlights) the stage chain ends before it.
  d->SetTextureStageState(1, TextureStageState::ColorOp, gfx::TextureOp::SelectArg1);
  d->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
  d->SetTextureStageState(1, TextureStageState::ColorArg2, TextureArg::Current);
  d->SetTextureStageState(1, TextureStageState::AlphaOp, gfx::TextureOp::Disable);
}

void ZQ_GlassBallLight::OnLostDevice() {
  ZQ_2D_Light::OnLostDevice();
  for (ScreenQuad& q : scroll_quads_) q.texture.reset();
}

// --- layout ------------------------------------------------------------------------

math::Vec2 ZQ_GlassBallLight::OutputSize() const {
  if (in_target_) {
    return {SafeExtent(std::trunc(view_rect_[2].x - view_rect_[1].x)),
            SafeExtent(std::trunc(view_rect_[2].y - view_rect_[1].y))};
  }
  const gfx::SurfaceDesc bb = GetBackBufferDesc();
  return {SafeExtent(float(bb.width)), SafeExtent(float(bb.height))};
}

float ZQ_GlassBallLight::ShiftScale() const {
  return 1.5f - float(magnification_.Value() >> 1) * 0.02f * 0.5f;
}

void ZQ_GlassBallLight::BallCameraValues() {
  const float s = float(ball_size_.Value());
  const float m = float(magnification_.Value()) * 0.5f;
  const float fz = frac_y_ * zoom_x_;  // both kept above zero
  eye_z_ = FiniteOr1(-600.0f / (s * 0.75f / 100.0f + 0.25f) / fz);
  magnifier_ = FiniteOr1((frac_y_ * s * zoom_x_ / 100.0f * 1.105f + 0.385f) * 1.05f * (m / 100.0f + 1.0f));
  rock_amp_ = m * 0.125f / 100.0f + 0.125f;
}

void ZQ_GlassBallLight::SetViewRect(const QuadVertexSet& rect) {
  ZQ_2D_Light::SetViewRect(rect);
  const int32_t slideMode = CurrentRenderContext().GetPicturePosition();
  const float w = rect[2].x - rect[1].x, h = rect[2].y - rect[1].y;
  camera_.ApplyView(rect, background_picture_, position_mode_, false);
  BallCameraValues();

  // The background picture fitted with bars into the rectangle.
  const float W = SafeExtent(std::trunc(w)), H = SafeExtent(std::trunc(h));
  const float pw = SafeExtent(float(background_picture_.width));
  const float ph = SafeExtent(float(background_picture_.height));
  const float A = ph / pw;
  float fw = W, fh = W * A, x0 = 0.0f, y0 = (H - fh) / 2.0f;
  if (A > H / W) {
    fw = H / A, fh = H, x0 = (W - fw) / 2.0f, y0 = 0.0f;
  }
  QuadVertexSet back = RectCorners(x0, y0, x0 + fw, y0 + fh);
  if (!in_target_) back.ScaleToBackBuffer(int32_t(W), int32_t(H));
  const float bx0 = back[1].x, by0 = back[1].y, bx1 = back[2].x, by1 = back[2].y;

  // The view state's fit of the background picture: its scale is the zoom.
  const ViewState& vs = CurrentRenderContext().GetViewState();
  const math::Matrix& Z = vs.fitMatrix;
  zoom_x_ = SafeZoom(Z.m[0][0]);
  zoom_y_ = SafeZoom(Z.m[1][1]);
  off_x_ = FiniteOr1((Z.m[3][0] / zoom_x_) * zoom_x_ * (bx1 - bx0) / pw);
  off_y_ = FiniteOr1((Z.m[3][1] / zoom_y_) * zoom_y_ * (by1 - by0) / ph);

  QuadVertexSet corners = back;
  for (size_t i = 0; i < 4; ++i) {
    corners[i].x = bx0 + zoom_x_ * (back[i].x - bx0) + off_x_;
    corners[i].y = by0 + zoom_y_ * (back[i].y - by0) + off_y_;
  }
  background_quad_.WriteCorners(corners);

  const float left = zoom_x_ * bx0, right = zoom_x_ * bx1;
  const float top = zoom_y_ * by0, bottom = zoom_y_ * by1;
  auto frac = [](float span, float edge) {
    const float f = span / (span + 2.0f * (std::trunc(edge) + 1.0f));
    return (std::isfinite(f) && f > 0.0f) ? f : 1.0f;
  };
  frac_x_ = frac(right - left, left);
  frac_y_ = frac(bottom - top, top);

  // The bars over the bands beside the background picture (drawn only in
  // position mode 1, where the view state's factors are 1 and its offsets 0).
  const float g = vs.invG, f = vs.invF;
  const float sx = vs.offsetX * g * (right - left) / pw;
  const float sy = vs.offsetY * f * (bottom - top) / ph;
  const float L = FiniteOr1(left * g / zoom_x_ + bx0 - bx0 * g + sx);
  const float R = FiniteOr1(right * g / zoom_x_ + bx0 - bx0 * g + sx);
  const float T = FiniteOr1(top * f / zoom_y_ + by0 - by0 * f + sy);
  const float B = FiniteOr1(bottom * f / zoom_y_ + by0 - by0 * f + sy);
  const float side = std::trunc(L) + 1.0f, tall = std::trunc(B - T);
  const float wide = std::trunc(R - L), band = std::trunc(T) + 1.0f;
  WriteColorQuadCorners(bars_[0], RectCorners(0.0f, 0.0f, side, tall));
  WriteColorQuadCorners(bars_[1], RectCorners(R, 0.0f, R + side, tall));
  WriteColorQuadCorners(bars_[2], RectCorners(0.0f, 0.0f, wide, band));
  WriteColorQuadCorners(bars_[3], RectCorners(0.0f, B, wide, B + band));

  BallCameraValues();
  // The render context goes back to the slide's own picture, so that the
  // objects lay themselves out over it, not over the background picture.
  ApplyView(view_rect_, slideMode, pushed_);
}

void ZQ_GlassBallLight::SetPicturePosition(int32_t mode) {
  ForgetKeptCapture();
  position_mode_ = PictureBackground() ? mode : 2;
  SetViewRect(view_rect_);
}

bool ZQ_GlassBallLight::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}

// --- drawing -----------------------------------------------------------------------

void ZQ_GlassBallLight::SetUpBallView(bool withOffset) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  const math::Vec2 out = OutputSize();
  const float bw = out.x, bh = out.y;
  const float rw = SafeExtent(view_rect_[2].x - view_rect_[1].x);
  const float rh = SafeExtent(view_rect_[2].y - view_rect_[1].y);
  const IntPoint offset = ball_offset_.Value();
  float xo = ((float(offset.x) + 250.0f) * zoom_x_ - 250.0f + off_x_ * 500.0f / bw / frac_x_) * (eye_z_ / -600.0f);
  float yo = ((float(offset.y) + 250.0f) * zoom_y_ - 250.0f + off_y_ * 500.0f / bh / frac_y_) * (eye_z_ / 600.0f);
  if (PictureBackground()) {
    yo *= frac_y_;
    xo *= (rw / rh) * frac_x_;
  }
  const TextureInfo& image = Image();
  float tu = 0.0f, tv = 0.0f;
  if (withOffset) {
    // A picture narrower than tall (or of no height) shifts as a square one.
    const uint32_t q = std::max<uint32_t>(1u, image.width / std::max<uint32_t>(1u, image.height));
    const float S = ShiftScale();
    tu = rock_amp_ * rock_ - (xo / bw) * S / float(q);
    tv = (yo / bh) * S;
  }
  const math::Matrix view = math::LookAtLH({0, 0, eye_z_}, {0, 0, 0}, {0, 1, 0});
  d->SetTransform(gfx::TransformState::World, math::Translation(xo, yo, 0.0f));
  d->SetTransform(gfx::TransformState::View, view);
  d->SetTransform(gfx::TransformState::Projection, math::PerspectiveFovLH(math::kPi / 4, rw / rh, 1.0f, 3000.0f));

  const bool background = !withOffset && background_mode_.Value() != 0;
  const float a2 = background ? SafeExtent(float(background_picture_.width)) / SafeExtent(float(background_picture_.height))
                              : SafeExtent(float(image.width)) / SafeExtent(float(image.height));
  const math::Matrix p2 = math::PerspectiveFovLH(math::kPi / 4, a2, 1.0f, 3000.0f);
  const float eye = std::sqrt(view.m[3][0] * view.m[3][0] + view.m[3][1] * view.m[3][1] + view.m[3][2] * view.m[3][2]);
  const float n = p2.m[2][2] * eye * magnifier_ + p2.m[2][3];
  math::Matrix t;
  t.m[0][0] = FiniteOr1(p2.m[0][0] / n * 0.5f);
  t.m[1][1] = FiniteOr1(p2.m[1][1] / n * -0.5f);
  t.m[0][1] = t.m[1][0] = t.m[2][0] = t.m[2][1] = 0.0f;
  t.m[3][0] = tu - std::floor(tu) + 0.5f;
  t.m[3][1] = tv + 0.5f;
  texture1_ = t;
  // The same projection at the ball's own distance, without the magnifier:
  // where the background quad shows each point of the screen.
  const float plain = p2.m[2][2] * eye + p2.m[2][3];
  background_scale_ = FiniteOr1(n / plain);
  d->SetTransform(gfx::TransformState::Texture1, t);
  d->SetTextureStageState(1, gfx::TextureStageState::TextureTransformFlags, gfx::TextureTransformCount2);
  d->SetTextureStageState(1, gfx::TextureStageState::TexCoordIndex, gfx::TexCoordCameraSpacePosition | 1u);
}

void ZQ_GlassBallLight::RenderBackground(bool) { ZQ_2D_Light::RenderBackground(false); }

void ZQ_GlassBallLight::RenderForeground(bool) {
  gfx::Device* d = CurrentDevice();
  // Without a capture the slide went straight to the output: it stays as drawn.
  if (!d || !capturing_) return;
  using gfx::RenderState;
  using gfx::TextureArg;
  using gfx::TextureOp;
  using gfx::TextureStageState;
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
  const int32_t motion = motion_.Value();
  if (motion == kScrollLeft || motion == kScrollRight) {
    const TextureRef drawn = SwapCaptureTarget();
    for (ScreenQuad& q : scroll_quads_) {
      q.texture = drawn;
      q.BindForDraw(*d);
      q.DrawPrimitive(*d);
    }
  }
  TextureRef captured = EndSceneCapture(false);
  // Every quad from here on samples stage 0 within [0, 1], where clamping
  // reads the same texels as the slide's mirroring, on a faster path.
  const uint32_t keptU = d->GetSamplerState(0, gfx::SamplerState::AddressU);
  const uint32_t keptV = d->GetSamplerState(0, gfx::SamplerState::AddressV);
  d->SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Clamp);
  d->SetSamplerState(0, gfx::SamplerState::AddressV, gfx::TextureAddress::Clamp);

  background_quad_.BindForDraw(*d);
  background_quad_.DrawPrimitive(*d);

  // The refraction: the bump map shifts where stage 1 samples the capture.
  SetUpBallView(true);
  d->SetTexture(0, bump_);
  d->SetTexture(1, captured);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::BumpEnvMap);
  d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Disable);
  ball_quad_.Draw(*d);

  SetUpBallView(false);
  d->SetRenderState(RenderState::AlphaBlendEnable, true);
  d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
  d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  d->SetTexture(1, nullptr);
  // A missing highlight or stand is left out rather than drawn white.
  if (show_a_.Value() && highlight_a_texture_) {
    d->SetTexture(0, highlight_a_texture_);
    glass_shape_.Draw(*d);
  }
  if (show_b_.Value() && highlight_b_texture_) {
    d->SetTexture(0, highlight_b_texture_);
    glass_shape_.Draw(*d);
  }

  // The background again around the ball, through the mask, lined up with
  // the background quad (the magnifier is the capture's only).
  const math::Vec2 out = OutputSize();
  math::Matrix t = texture1_;
  t.m[0][0] *= background_scale_ / zoom_x_;
  t.m[1][1] *= background_scale_ / zoom_y_;
  t.m[3][0] = (t.m[3][0] - off_x_ / out.x / frac_x_) / zoom_x_;
  t.m[3][1] = (t.m[3][1] - off_y_ / out.y / frac_y_) / zoom_y_;
  texture1_ = t;
  d->SetTransform(gfx::TransformState::Texture1, t);
  d->SetTexture(0, mask_);
  d->SetTexture(1, background_quad_.texture);
  // The background does not tile: its edge rows must not blend with the
  // opposite ones.
  d->SetSamplerState(1, gfx::SamplerState::AddressU, gfx::TextureAddress::Clamp);
  d->SetSamplerState(1, gfx::SamplerState::AddressV, gfx::TextureAddress::Clamp);
  mask_ring_.Draw(*d);
  d->SetSamplerState(1, gfx::SamplerState::AddressU, gfx::TextureAddress::Wrap);
  d->SetSamplerState(1, gfx::SamplerState::AddressV, gfx::TextureAddress::Wrap);
  d->SetTexture(1, nullptr);

  if (show_stand_.Value() && stand_texture_) {
    d->SetTexture(0, stand_texture_);
    stand_quad_.Draw(*d);
  }
  d->SetTexture(0, nullptr);
  if (PictureBackground() && position_mode_ == 1)
    for (const ScreenColorQuad& bar : bars_) DrawFadeQuad(&bar);
  d->SetSamplerState(0, gfx::SamplerState::AddressU, keptU);
  d->SetSamplerState(0, gfx::SamplerState::AddressV, keptV);
}

void ZQ_GlassBallLight::Update(double slideTime) {
  camera_.Update(slideTime);
  SetViewRect(view_rect_);
  const int32_t motion = motion_.Value();
  // A motion outside the list stands still, as motion 0.
  if (motion < kScrollLeft || motion > kRock) {
    rock_ = 0.0f;
    return;
  }
  SharedMotionState& shared = Shared();
  if (!shared.started) {
    shared.started = true;
    shared.last = slideTime;
  }
  shared.t = WrapMotion(shared.t + (slideTime - shared.last) * double(speed_.Result()) * 0.0625);
  if (motion == kRock) {
    const double s = shared.t * 0.5;
    rock_ = float(std::fabs((s - std::floor(s)) * 2.0 - 1.0) * 2.0 - 1.0);
  } else {
    rock_ = 0.0f;
    const double s = shared.t * (motion == kScrollLeft ? -0.5 : 0.5);
    const float f = float(s - std::floor(s));
    const float w = float(capture_.Width()), h = float(capture_.Height());
    scroll_quads_[0].WriteCorners(RectCorners(w * f, 0.0f, w * f + w, h));
    scroll_quads_[1].WriteCorners(RectCorners(w * (f - 1.0f), 0.0f, w * f, h));
  }
  shared.last = slideTime;
}
