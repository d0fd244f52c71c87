/*
 * Shows a slide layer through a simulated water surface. Update times the random drops and
 * advances the simulation one step; the render calls then draw the resulting strip over the
 * output. In picture mode RenderBackground sends the picture through DrawWater and leaves lighting
 * on, so the object draws switch it off around themselves. In capture mode the background and
 * objects are drawn plainly, and RenderForeground ends the capture and sends its texture through
 * DrawWater. CreateResources must run first, since it supplies the refraction table, the camera
 * and the gains; losing the device drops the buffers and a reset builds them again.
 */
#include "effects/layers/water_ring.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/gfx/device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/screen_quad.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

using gfx::RenderState;
using gfx::TextureArg;
using gfx::TextureOp;
using gfx::TextureStageState;

// A zero scale counts as a small one: the water keeps a finite shift.
float NonZero(float v) { return v == 0.0f ? 0.01f : v; }

}  // namespace

// The scales turn stored integers into working values: 30 drops becomes about 0.5 per second,
// highlight 90 becomes 0.9 and power 50 becomes about 40.
ZQ_WaterRingLight::ZQ_WaterRingLight() {
  drop_rate_.SetValue(30u);
  drop_rate_.SetScaleOffset(0.016666668f, 0.0f);
  highlight_.SetValue(90u);
  highlight_.SetScaleOffset(0.01f, 0.0f);
  highlight_power_.SetValue(50u);
  highlight_power_.SetScaleOffset(0.79999995f, 0.0f);

  light_.type = gfx::LightType::Directional;
  light_.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light_.specular = {1.0f, 1.0f, 1.0f, 0.0f};
  light_.ambient = {};
  light_.direction[0] = 0.5f;
  light_.direction[1] = 1.0f;
  light_.direction[2] = -1.0f;
}

ZQ_WaterRingLight::~ZQ_WaterRingLight() = default;

// Writes the raw integers, not the scaled results, so the constructor's scales must stay as they
// are for saved values to keep their meaning. The order must match LoadFields, with the mode after
// the numbers and the base record last.
void ZQ_WaterRingLight::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(wave_speed_.Value());
  ar->WriteULong(vertical_density_.Value());
  ar->WriteULong(resolution_.Value());
  ar->WriteULong(drop_strength_.Value());
  ar->WriteULong(damping_.Value());
  ar->WriteULong(depth_.Value());
  ar->WriteULong(drop_rate_.Value());
  ar->WriteULong(highlight_.Value());
  ar->WriteULong(highlight_power_.Value());
  ar->WriteInt(mode_.Value());
  ZQ_2D_Light::SaveRecord(ar);
}

void ZQ_WaterRingLight::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // A version 1 record goes straight to the mode, so the constructor's defaults stay in force for
  // the skipped settings. Reading them anyway would take the mode and base data for numbers.
  if (version >= 2) {
    // Stored as they are: they take effect when the surface is next set up.
    wave_speed_.Store(ar.Read<uint32_t>());
    vertical_density_.Store(ar.Read<uint32_t>());
    resolution_.Store(ar.Read<uint32_t>());
    drop_strength_.Store(ar.Read<uint32_t>());
    damping_.Store(ar.Read<uint32_t>());
    depth_.Store(ar.Read<uint32_t>());
    drop_rate_.SetValue(ar.Read<uint32_t>());
    highlight_.SetValue(ar.Read<uint32_t>());
    highlight_power_.SetValue(ar.Read<uint32_t>());
  }
  mode_.Store(ar.Read<int32_t>());
  ZQ_2D_Light::LoadRecord(ar);
}

// --- what the settings become -------------------------------------------------------

float ZQ_WaterRingLight::HeightGain() const { return float(wave_speed_.Value()) * 0.02f + 1.0f; }
float ZQ_WaterRingLight::AspectFactor() const { return float(vertical_density_.Value()) * 0.01f + 1.0f; }
float ZQ_WaterRingLight::Resolution() const { return float(resolution_.Value()) * 0.01f + 1.0f; }
// Runs from 0.1 at setting 0 through 0.45 at the default 50 to 0.8 at 100, so even the lowest
// setting gives a drop some strength.
float ZQ_WaterRingLight::DropStrength() const { return float(drop_strength_.Value()) * 0.01f * 0.7f + 0.1f; }
float ZQ_WaterRingLight::Depth() const { return float(depth_.Value()) * 0.01f; }

// Two straight pieces that meet at 50, giving finer control where waves last longest: 0 gives 0.9,
// 25 gives 0.945, 50 gives 0.99 and 100 gives 0.999. Larger settings would pass 0.999, which is
// where the surface caps the value.
float ZQ_WaterRingLight::Damping() const {
  const unsigned v = damping_.Value();
  if (v < 50) return 0.9f + float(v) * 0.09f * 0.02f;
  return 0.99f + float(v - 50) * 0.009f * 0.02f;
}

double ZQ_WaterRingLight::DropInterval() const {
  const float rate = drop_rate_.Result();
  // A rate of 0.5 gives 2 seconds. A zero rate returns 0, which Update reads as no timed drops,
  // and the division by zero is avoided.
  return rate > 0.0f ? 1.0 / double(rate) : 0.0;
}

// Diffuse and ambient are black, so the light contributes just its specular highlight; the
// picture's own colour comes from the texture stage.
gfx::Material ZQ_WaterRingLight::WaterMaterial() const {
  const float g = highlight_.Result();
  gfx::Material m;
  m.diffuse = {0.0f, 0.0f, 0.0f, 1.0f};
  m.ambient = {};
  m.specular = {g, g, g, 0.0f};
  m.emissive = {};
  m.power = highlight_power_.Result();
  return m;
}

// The floor of 1 keeps the divisions in SurfaceWidth, SetViewRect and DrawWater finite when the
// target has no size yet.
float ZQ_WaterRingLight::PictureWidth() const { return float(std::max<uint32_t>(GetTargetWidth(), 1)); }
float ZQ_WaterRingLight::PictureHeight() const { return float(std::max<uint32_t>(GetTargetHeight(), 1)); }

// --- the surface -----------------------------------------------------------------------

void ZQ_WaterRingLight::ApplySurfaceGains() {
  // The surface caps what would make the simulation grow without bound.
  surface_.SetHeightGain(HeightGain());
  surface_.SetDropStrength(DropStrength());
  surface_.SetDamping(Damping());
  surface_.SetDepth(Depth());
}

// Resolution and aspect are read here, while the gains come from ApplySurfaceGains and are not
// refreshed by this call. A 1920 x 1080 picture gives a surface about 53.3 by 30 units.
void ZQ_WaterRingLight::SetUpSurface() {
  surface_.Initialize(SurfaceWidth(), kSurfaceExtent, Resolution(), AspectFactor());
  surface_.AddDrop();
}

// --- the layer ------------------------------------------------------------------------

void ZQ_WaterRingLight::CreateResources() {
  ZQ_2D_Light::CreateResources();
  surface_.BuildRefractionTable();
  // A quarter turn about X points the camera's negative z axis down at the water. The last row
  // holds the translation, which Update later passes to the surface as the eye.
  camera_matrix_ = math::RotationX(-kHalfPi);
  camera_matrix_.m[3][0] = 0.0f;
  camera_matrix_.m[3][1] = kEyeHeight;
  camera_matrix_.m[3][2] = 0.0f;
  view_matrix_ = math::Inverse(camera_matrix_);
  // The gains go in before the setup because SetUpSurface starts a drop at once.
  ApplySurfaceGains();
  SetUpSurface();
  if (gfx::Device* d = CurrentDevice()) d->SetMaterial(WaterMaterial());
}

void ZQ_WaterRingLight::SetDeviceLight() const {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetLight(0, light_);
  d->LightEnable(0, true);
  d->SetMaterial(WaterMaterial());
}

void ZQ_WaterRingLight::OnResetDevice() {
  // The plain layer's states, its resource reset and capture targets first;
  // the water's own states over them.
  ZQ_2D_Light::OnResetDevice();
  if (gfx::Device* d = CurrentDevice()) {
    d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    SetDeviceLight();
    d->SetFVF(gfx::fvf::Xyz);
    d->SetTransform(gfx::TransformState::View, view_matrix_);
    d->SetTransform(gfx::TransformState::World, world_matrix_);
    // Lighting stays off between frames although light 0 is now configured; the render passes
    // switch it on when they need it.
    d->SetRenderState(RenderState::Lighting, false);
    d->SetRenderState(RenderState::SpecularEnable, false);
    d->SetRenderState(RenderState::ZFunc, gfx::CompareFunc::LessEqual);
    d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
    d->SetRenderState(RenderState::ShadeMode, gfx::ShadeMode::Gouraud);
    for (uint32_t stage : {0u, 1u}) {
      if (stage == 1) d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
      d->SetTextureStageState(stage, TextureStageState::ColorArg1, TextureArg::Texture);
      d->SetTextureStageState(stage, TextureStageState::ColorArg2, TextureArg::Current);
      d->SetTextureStageState(stage, TextureStageState::AlphaOp, TextureOp::Disable);
      d->SetTextureStageState(stage, TextureStageState::AlphaArg1, TextureArg::Texture);
      d->SetTextureStageState(stage, TextureStageState::AlphaArg2, TextureArg::Current);
      d->SetTextureStageState(stage, TextureStageState::TexCoordIndex, 0);
    }
    d->SetRenderState(RenderState::ZEnable, false);
    d->SetSamplerState(0, gfx::SamplerState::MinFilter, gfx::TextureFilter::Linear);
    d->SetSamplerState(0, gfx::SamplerState::MagFilter, gfx::TextureFilter::Linear);
    // Refracted coordinates can fall outside the picture near its border. Mirroring fills those
    // places with nearby picture content instead of wrapping to the opposite edge.
    d->SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Mirror);
    d->SetSamplerState(0, gfx::SamplerState::AddressV, gfx::TextureAddress::Mirror);
  }
  // OnLostDevice released the buffers, so they are made again here. This also flattens the grid,
  // so rings that were running before the reset are gone.
  SetUpSurface();
  SetViewRect(view_rect_);
}

void ZQ_WaterRingLight::OnLostDevice() {
  ZQ_2D_Light::OnLostDevice();
  surface_.ReleaseBuffers();
}

void ZQ_WaterRingLight::Update(double slideTime) {
  camera_.Update(slideTime);
  // Handles a slide clock that jumps back. With the last drop at 8 s and a restart at 0, the next
  // drop would otherwise wait until after 8 s plus the interval.
  if (slideTime < last_drop_time_) last_drop_time_ = slideTime;
  const double interval = DropInterval();
  // At most one drop falls per call, and the timer restarts from the current time, so a long pause
  // is not followed by a burst of overdue drops.
  if (interval > 0.0 && slideTime - last_drop_time_ > interval) {
    surface_.AddDrop();
    last_drop_time_ = slideTime;
  }
  // One step per call whatever time has passed, so the rings' speed on screen follows how often
  // Update is called.
  surface_.Step({camera_matrix_.m[3][0], camera_matrix_.m[3][1], camera_matrix_.m[3][2]});
}

void ZQ_WaterRingLight::SetViewRect(const QuadVertexSet& rect) {
  // A rectangle without width or height is ignored, and the previous view and projection stay in
  // force.
  if (rect[3].x - rect[0].x == 0.0f || rect[2].y - rect[1].y == 0.0f) return;
  ZQ_2D_Light::SetViewRect(rect);
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  const gfx::SurfaceDesc target = d->GetRenderTargetDesc();
  const float a = SurfaceWidth() * 0.5f;
  const float c = float(target.width) / PictureWidth() * a;
  const float e = float(target.height) / PictureHeight() * (kSurfaceExtent * 0.5f);
  const float top = kSurfaceExtent * 0.5f;
  // Keeps the picture's scale and pins it to the target's top left corner. With target and picture
  // equal in size the bounds are -a to a and -15 to 15; a target twice as wide gives -a to 3a, so
  // the picture fills the left half.
  projection_matrix_ = math::OrthoOffCenterRH(-a, 2.0f * c - a, top - 2.0f * e, top, -1.0f, 2000.0f);
  d->SetTransform(gfx::TransformState::Projection, projection_matrix_);
}

void ZQ_WaterRingLight::SetPicturePosition(int32_t mode) {
  // The base's calls this layer's SetViewRect, which calls the base's.
  ZQ_2D_Light::SetPicturePosition(mode);
}

// Takes colour and alpha from the texture alone, ignoring the lit diffuse colour, which is black
// here. Specular is added after the texture stages, so highlights still appear over the picture.
void ZQ_WaterRingLight::SetStageSelectTexture() const {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  d->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Current);
}

void ZQ_WaterRingLight::DrawWater(const TextureRef& texture) {
  gfx::Device* d = CurrentDevice();
  if (!d || !surface_.HasBuffers()) return;
  const uint32_t clip = d->GetRenderState(RenderState::ClipPlaneEnable);
  d->SetRenderState(RenderState::ClipPlaneEnable, 0u);
  // The projection depends on the size of the current render target, which may differ from the one
  // last used, for example after a capture ends.
  SetViewRect(view_rect_);
  SetStageSelectTexture();
  d->SetTransform(gfx::TransformState::World, world_matrix_);

  RenderContext& context = CurrentRenderContext();
  // The whole picture, wherever the last object left the parallax.
  context.SetParallax(math::Translation(0.0f, 0.0f, 0.0f));
  math::Matrix m = context.GetWorldMatrix(world_matrix_) * context.View();
  const float ws = surface_.Width(), hs = surface_.DepthExtent();
  // Undoes the zoom in the view's shift and converts it to surface units. For a 1920 wide picture
  // on a 53.3 unit surface, a shift of 192 at zoom 2 becomes 96, or about 2.67 units. The vertical
  // shift goes to z because the water lies flat until view_matrix_ turns it upright.
  const float tx = ws * (m.m[3][0] / NonZero(m.m[0][0])) / PictureWidth();
  const float tz = hs * (m.m[3][1] / NonZero(m.m[1][1])) / PictureHeight();
  // The shift now lives in t1, so leaving it here as well would apply it twice.
  m.m[3][0] = m.m[3][1] = 0.0f;
  const math::Matrix t1 = math::Translation(ws * 0.5f + tx, 0.0f, hs * 0.5f + tz);
  const math::Matrix t2 = math::Translation(-ws * 0.5f, hs * 0.5f, 0.0f);

  d->SetTransform(gfx::TransformState::Projection, projection_matrix_);
  d->SetTransform(gfx::TransformState::View, world_matrix_);
  // Applied left to right: shift on the water plane, turn to face the screen, zoom, then move the
  // zoom's origin to the projection's top left corner. Because the whole chain is the world
  // transform, the light's direction stays fixed relative to the screen.
  d->SetTransform(gfx::TransformState::World, t1 * view_matrix_ * m * t2);
  d->SetTexture(0, texture);
  surface_.Render();
  d->SetRenderState(RenderState::ClipPlaneEnable, clip);
}

void ZQ_WaterRingLight::RenderBackground(bool perMonitor) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(RenderState::Lighting, true);
  d->SetRenderState(RenderState::SpecularEnable, true);
  if (mode_.Value() != kCaptureMode) {
    // The picture through the water in place of the flat quad; the light
    // stays on for the rest of the slide.
    DrawWater(image_quad_.Image().texture);
    return;
  }
  d->SetRenderState(RenderState::Lighting, false);
  SetStageSelectTexture();
  ZQ_2D_Light::RenderBackground(perMonitor);
}

void ZQ_WaterRingLight::RenderForeground(bool perMonitor) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(RenderState::Lighting, true);
  d->SetRenderState(RenderState::SpecularEnable, true);
  if (mode_.Value() == kCaptureMode) {
    // Without an open capture (no targets) the slide is on the output
    // already: nothing to redraw.
    if (capturing_) {
      // The capture must end before DrawWater so that its texture can be read and the water lands
      // on the output. The base version is enough, since this class's override adds work in
      // picture mode only.
      const TextureRef captured = ZQ_2D_Light::EndSceneCapture(true);
      DrawWater(captured);
    }
  } else {
    // A capture that no object ended keeps what was drawn.
    CloseOpenCapture();
  }
  if (!perMonitor) CurrentRenderContext().DrawBorderQuads();
  d->SetRenderState(RenderState::Lighting, false);
  d->SetRenderState(RenderState::SpecularEnable, false);
}

void ZQ_WaterRingLight::BeginSceneCapture() {
  // A second call during an open capture would record the stretched position as the one to
  // restore.
  if (capturing_) return;
  const int32_t found = CurrentRenderContext().GetPicturePosition();
  ZQ_2D_Light::BeginSceneCapture();
  // Past this point a picture-mode capture is really open; if the base opened none, the position
  // stays untouched.
  if (mode_.Value() == kCaptureMode || !capturing_) return;
  position_before_capture_ = found;
  picture_position_ = kPictureStretch;
  ApplyView(view_rect_, kPictureStretch, false);
  SetViewRect(view_rect_);
}

TextureRef ZQ_WaterRingLight::EndSceneCapture(bool clear) {
  // The view is restored while the capture is still marked open, before the base ends it. Without
  // an open capture there is no saved position to return to.
  if (mode_.Value() != kCaptureMode && capturing_) {
    // Back to the position the capture found, not always Fit.
    picture_position_ = position_before_capture_;
    ApplyView(view_rect_, picture_position_, false);
    SetViewRect(view_rect_);
  }
  return ZQ_2D_Light::EndSceneCapture(clear);
}

void ZQ_WaterRingLight::DrawFadeQuad(const ScreenColorQuad* quad) {
  ZQ_2D_Light::DrawFadeQuad(quad);
  if (gfx::Device* d = CurrentDevice()) d->SetRenderState(RenderState::AlphaBlendEnable, false);
}

void ZQ_WaterRingLight::DrawOverlayQuad(const ScreenQuad& quad) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  d->SetRenderState(RenderState::ZEnable, false);
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  ZQ_2D_Light::DrawOverlayQuad(quad);
  // Set again after the base call, so later draws find depth testing and blending off whatever
  // that call left behind.
  d->SetRenderState(RenderState::ZEnable, false);
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
}

bool ZQ_WaterRingLight::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  // The water covers the whole picture, so one full-image rectangle is appended; entries already
  // in the list are kept.
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}

// --- objects' draws, unlit ---------------------------------------------------------------

namespace {

// Runs the draw with lighting off, then turns lighting on without looking at its earlier state.
// RenderForeground switches it off at the end of the frame. The draw is still called when there is
// no device.
template <class F>
void Unlit(F draw) {
  gfx::Device* d = CurrentDevice();
  if (d) d->SetRenderState(RenderState::Lighting, false);
  draw();
  if (d) d->SetRenderState(RenderState::Lighting, true);
}

}  // namespace

void ZQ_WaterRingLight::DrawQuadRange(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect, int32_t firstQuad,
                                      int32_t quadCount) {
  Unlit([&] { ZQ_2D_Light::DrawQuadRange(mesh, effect, firstQuad, quadCount); });
}

void ZQ_WaterRingLight::DrawFrameTree(const FrameTreeDrawable& object) {
  Unlit([&] { ZQ_2D_Light::DrawFrameTree(object); });
}

void ZQ_WaterRingLight::DrawSpriteArray(const SpriteArrayDrawable& object) {
  Unlit([&] { ZQ_2D_Light::DrawSpriteArray(object); });
}

void ZQ_WaterRingLight::DrawMeshFrames(const ZQ_LitTexturedMesh& mesh) {
  Unlit([&] { ZQ_2D_Light::DrawMeshFrames(mesh); });
}
