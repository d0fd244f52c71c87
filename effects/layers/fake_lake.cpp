/*
 * Shows the picture with a rippling reflection of itself below a horizon line. CreateResources
 * builds the lake mesh and two tint quads, and ReloadImage makes the picture copy and fits the
 * geometry to the target size. Update turns a small bump matrix with the clock, and the next
 * RenderBackground gives that matrix to texture stage 0, which disturbs the copy's lookup in stage
 * 1. The tint and the horizon strip are blended over the result, so the order of drawing matters.
 */
#include "effects/layers/fake_lake.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"

namespace {

// The ripple turns 4.5 radians per unit of the clock.
constexpr double kRadiansPerClock = 0.5 * 9.0;

// Direct3D texture stage states are integers, and the bump matrix entries must arrive as the
// float's bit pattern: 1.0f is passed as 0x3F800000, not as 1.
uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

FakeLake2D::FakeLake2D() {
  speed_.SetScaleOffset(0.02f, 0.0f);
  speed_.SetValue(50u);
  bump_tiling_.SetScaleOffset(0.01f, 0.0f);
  bump_tiling_.SetValue(100u);
  // The scale is negative, so a larger stored value makes a lower lake: 0 gives half the picture's
  // height, the default 25 gives 0.375 and 100 gives about 0.
  horizon_.SetScaleOffset(-0.005f, 0.5f);
  horizon_.SetValue(25u);
  generation_level_.SetScaleOffset(0.01f, 0.0f);
  generation_level_.SetValue(100u);
  tint_opacity_.SetScaleOffset(0.008f, 0.0f);
  tint_opacity_.SetValue(31u);
  horizon_fade_.SetScaleOffset(0.01f, 0.0f);
  horizon_fade_.SetValue(58u);
}

FakeLake2D::~FakeLake2D() = default;

// Only the link goes into the record, so the map itself is put back in the manager's slot for that
// guid first; without a map the slot is left alone. The fields follow in the order LoadFields
// reads them.
void FakeLake2D::SaveRecord(ArchiveHolder& ar) const {
  // The bump map travels with the document under its link.
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current(); manager && bump_map_)
    manager->GetGuidTexture(bump_link_.guid) = bump_map_;
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(bump_tiling_.Value());
  ar->WriteULong(speed_.Value());
  ar->WriteULong(horizon_.Value());
  ar->WriteULong(generation_level_.Value());
  ar->WriteULong(tint_opacity_.Value());
  ar->WriteULong(horizon_fade_.Value());
  ar->WriteULong(generation_amplitude_.Value());
  ar->WriteULong(strip_height_.Value());
  ar->WriteInt(copy_exponent_.Value());
  ar->WriteULong(tint_color_.Value());
  ar.WriteGuid(bump_link_.guid);
  ar->WriteWString(bump_link_.name);
  ar->WriteBool(bump_link_.created);
  ZQ_2D_Light::SaveRecord(ar);
}

// Records before version 2 begin with the bump link, so the lake's own settings keep the values
// they had.
void FakeLake2D::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 2) {
    // Scaled values are set, so their results follow.
    bump_tiling_.SetValue(ar.Read<uint32_t>());
    speed_.SetValue(ar.Read<uint32_t>());
    horizon_.SetValue(ar.Read<uint32_t>());
    generation_level_.SetValue(ar.Read<uint32_t>());
    tint_opacity_.SetValue(ar.Read<uint32_t>());
    horizon_fade_.SetValue(ar.Read<uint32_t>());
    generation_amplitude_.Store(ar.Read<uint32_t>());
    strip_height_.Store(ar.Read<uint32_t>());
    copy_exponent_.Store(ar.Read<int32_t>());
    tint_color_.Store(ar.Read<uint32_t>());
  }
  ar.ReadGuid(bump_link_.guid);
  ar->ReadWString(bump_link_.name);
  bump_link_.created = ar.Read<bool>();
  ZQ_2D_Light::LoadRecord(ar);
}

// The lake's share of the picture's height. UpdateLakeGeometry divides by it, so the lower limit
// matters there: a stored horizon of 100 would otherwise give about 0.
float FakeLake2D::LakeHeight() const {
  return std::clamp(horizon_.Result(), kMinLakeHeight, kMaxLakeHeight);
}

// Clamped while still signed: a stored -1 would turn into 4294967295 if it were converted first.
uint32_t FakeLake2D::CopyExponent() const {
  return uint32_t(std::clamp<int32_t>(copy_exponent_.Value(), 0, kMaxCopyExponent));
}

// Swaps red and blue for the device's order, so 0x00FF8040 becomes 0x004080FF. The top byte stays
// 0; the corner alphas are set separately.
gfx::Color FakeLake2D::TintRgb() const {
  const uint32_t c = tint_color_.Value();  // COLORREF: red in the low byte
  return (c & 0xFFu) << 16 | ((c >> 8) & 0xFFu) << 8 | ((c >> 16) & 0xFFu);
}

// Refits all three meshes to the target size. It writes positions, picture coordinates and
// rectangle corners only, so colours, alphas and bump tiling from CreateResources survive a
// reload.
void FakeLake2D::UpdateLakeGeometry() {
  const float W = float(GetTargetWidth());
  const float P = float(GetTargetHeight());
  const float H = LakeHeight();
  // With a height of 600 and a lake of 0.375 the horizon lies at 375 and the lake is 225 high.
  const float yh = P * (1.0f - H);
  const float yb = P;

  // The count test skips a buffer that was never created and keeps the six writes within bounds.
  if (DX_V::PTT* v = lake_mesh_.vertices.count == kLakeVertices ? lake_mesh_.vertices.Lock() : nullptr) {
    // Horizon-left, bottom-left, bottom-right, horizon-left, bottom-right,
    // horizon-right; the bump coordinates stay as they are.
    const float x[kLakeVertices] = {0.0f, 0.0f, W, 0.0f, W, W};
    const float y[kLakeVertices] = {yh, yb, yb, yh, yb, yh};
    const float pu[kLakeVertices] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    // The picture is read upwards from the horizon as the lake goes down. With H = 0.375 the
    // horizon edge reads 0.625 and the bottom edge 0.25, which is row 150 of 600, as far above the
    // horizon as the bottom is below it.
    const float top = 1.0f - H, bottom = 1.0f - 2.0f * H;
    const float pv[kLakeVertices] = {top, bottom, bottom, top, bottom, top};
    for (int i = 0; i < kLakeVertices; ++i) {
      v[i].x = x[i];
      v[i].y = y[i];
      v[i].z = 0.0f;
      v[i].u2 = pu[i];
      v[i].v2 = pv[i];
    }
    lake_mesh_.vertices.Unlock();
  }

  WriteRectCorners(tint_quad_, ColorRect{0.0f, yh, W, yb - yh});
  // The strip reaches about g picture units up from the horizon.
  const float k = std::trunc((yb - yh) / SafeExtent(P) * float(strip_height_.Value()) / H);
  // The negative height makes the strip rise from the horizon instead of covering the lake.
  WriteRectCorners(horizon_strip_, ColorRect{0.0f, yh, std::trunc(W), -k});
}

void FakeLake2D::CreateResources() {
  ZQ_2D_Light::CreateResources();

  lake_mesh_.primitiveType = gfx::PrimitiveType::TriangleList;
  // Raised to 2 only once the buffer exists, so a failed creation leaves a mesh with nothing to
  // draw.
  lake_mesh_.primitiveCount = 0;
  if (lake_mesh_.vertices.Create(kLakeVertices)) {
    if (DX_V::PTT* v = lake_mesh_.vertices.Lock()) {
      // A new buffer's contents are undefined, and the fields are filled in two separate steps
      // later.
      std::fill(v, v + kLakeVertices, DX_V::PTT{});
      lake_mesh_.vertices.Unlock();
    }
    lake_mesh_.primitiveCount = 2;
  }

  const float T = tint_opacity_.Result();
  // With the defaults this is 0.42 * 0.248, about 0.104. Both quads use it at the horizon, so the
  // tint crosses the line without a step, and the strip then fades to 0.
  const float horizonAlpha = (1.0f - horizon_fade_.Result()) * T;
  // Stands in until ReloadImage, further down, has UpdateLakeGeometry write the real corners.
  const ColorRect placeholder{0.0f, 0.0f, 1.0f, 1.0f};
  SetColorRect(tint_quad_, placeholder, TintRgb());
  SetCornerAlphas(tint_quad_, T, T, horizonAlpha, horizonAlpha);
  SetColorRect(horizon_strip_, placeholder, TintRgb());
  SetCornerAlphas(horizon_strip_, 0.0f, 0.0f, horizonAlpha, horizonAlpha);

  // The picture, its copy and the lake geometry.
  ReloadImage();

  // The bump coordinates are written only here, so a changed tiling shows after the next
  // CreateResources, not after a reload.
  const float s = bump_tiling_.Result();
  if (DX_V::PTT* v = lake_mesh_.vertices.count == kLakeVertices ? lake_mesh_.vertices.Lock() : nullptr) {
    const float bu[kLakeVertices] = {0.01f, 0.01f, s, 0.01f, s, s};
    const float bv[kLakeVertices] = {0.01f, s, s, 0.01f, s, 0.01f};
    for (int i = 0; i < kLakeVertices; ++i) {
      v[i].u = bu[i];
      v[i].v = bv[i];
    }
    lake_mesh_.vertices.Unlock();
  }
  SetVertexRgb(tint_quad_, TintRgb());
  SetVertexRgb(horizon_strip_, TintRgb());

  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    // Found by the same guid under which SaveRecord files the map.
    bump_map_ = manager->GetGuidTexture(bump_link_.guid);
  } else {
    bump_map_.reset();
  }
}

// The base goes first because the copy is made from its image. The geometry comes last so that it
// uses the current target size.
void FakeLake2D::ReloadImage() {
  ZQ_2D_Light::ReloadImage();
  picture_copy_.MakeSecondTexture(Image(), CopyExponent());
  UpdateLakeGeometry();
}

// Stage 0 adds no colour of its own: it reads offsets from the bump map, turns them by the matrix
// and shifts the coordinates of stage 1. Stage 1 then outputs the picture copy alone. The
// coordinate sets are not chosen here, so callers must see to them.
void FakeLake2D::BindBumpStages(gfx::Device& d) const {
  using gfx::SamplerState;
  using gfx::TextureArg;
  using gfx::TextureOp;
  using gfx::TextureStageState;
  d.SetTexture(0, bump_map_);
  d.SetSamplerState(0, SamplerState::AddressU, gfx::TextureAddress::Clamp);
  d.SetSamplerState(0, SamplerState::AddressV, gfx::TextureAddress::Clamp);
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat00, FloatBits(bump_matrix_[0]));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat01, FloatBits(bump_matrix_[1]));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat10, FloatBits(bump_matrix_[2]));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat11, FloatBits(bump_matrix_[3]));
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::BumpEnvMap);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  d.SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
  d.SetTexture(1, picture_copy_.secondTexture);
  d.SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
  d.SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::SelectArg1);
}

// Sets up the states that drawing relies on, since a Direct3D device loses them in a reset. The
// work after the device block runs even without a device.
void FakeLake2D::OnResetDevice() {
  if (gfx::Device* d = CurrentDevice()) {
    using gfx::RenderState;
    using gfx::SamplerState;
    using gfx::TextureArg;
    using gfx::TextureOp;
    using gfx::TextureStageState;
    d->SetRenderState(RenderState::ZEnable, false);
    d->SetRenderState(RenderState::ZWriteEnable, false);
    d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
    d->SetTransform(gfx::TransformState::World, math::Matrix::Identity());
    d->SetRenderState(RenderState::Lighting, false);
    // Set again once the bump stages are bound, which change stage 0.
    auto plainStates = [d] {
      d->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
      d->SetRenderState(RenderState::DitherEnable, true);
      d->SetRenderState(RenderState::SpecularEnable, false);
      d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
      d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
      d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    };
    plainStates();
    for (uint32_t sampler : {0u, 1u}) {
      d->SetSamplerState(sampler, SamplerState::MinFilter, gfx::TextureFilter::Linear);
      d->SetSamplerState(sampler, SamplerState::MagFilter, gfx::TextureFilter::Linear);
      d->SetSamplerState(sampler, SamplerState::AddressU, gfx::TextureAddress::Mirror);
      d->SetSamplerState(sampler, SamplerState::AddressV, gfx::TextureAddress::Mirror);
    }
    // Stage 1 reads the second coordinate pair, which holds the reflection, and stage 0 the first,
    // which holds the bump tiling.
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
    d->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    // Leaves sampler 0 clamped in place of the mirroring set above; sampler 1 stays mirrored.
    BindBumpStages(*d);
    plainStates();
    d->SetTextureStageState(1, TextureStageState::TextureTransformFlags, gfx::TextureTransformDisable);
    // Keeps ordinary drawing to one texture; BindBumpStages turns stage 1 on again for the lake.
    d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  }
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->OnResetDevice();
  MakeCaptureTargets();
  ForgetKeptCapture();
}

void FakeLake2D::RenderBackground(bool perMonitor) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  // Only the depth buffer is cleared, to the far value 1; the colour argument has no effect with
  // this flag.
  d->Clear(gfx::ClearZBuffer, 0xFF000000u, 1.0f, 0);
  ZQ_2D_Light::RenderBackground(perMonitor);

  const RenderContext& context = CurrentRenderContext();
  // The transforms are set after the base has drawn, so the lake does not depend on what that left
  // in the device.
  d->SetTransform(gfx::TransformState::View, context.View());
  d->SetTransform(gfx::TransformState::Projection, context.Projection());
  d->SetTransform(gfx::TransformState::World, context.GetWorldMatrix(lake_mesh_.world));
  BindBumpStages(*d);
  d->SetTextureStageState(1, gfx::TextureStageState::TexCoordIndex, 1);
  // Without its copy of the picture the lake would be drawn in plain white.
  if (picture_copy_.secondTexture) lake_mesh_.Draw(*d);
  // Takes the bump set-up down again before the quads are drawn; otherwise stage 0 would still
  // treat its texture as offsets and stage 1 would still show the reflection.
  d->SetTexture(1, nullptr);
  d->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::TextureOp::SelectArg1);
  d->SetTextureStageState(1, gfx::TextureStageState::ColorOp, gfx::TextureOp::Disable);

  // Drawn after the lake because they are blended over it.
  DrawVertexColorMesh(tint_quad_);
  DrawVertexColorMesh(horizon_strip_);
}

void FakeLake2D::Update(double slideTime) {
  ZQ_2D_Light::Update(slideTime);
  speed_.Advance(slideTime);
  // Only the angle's sine and cosine are used: wrapped by the turn, a clock
  // that has run for days keeps its precision.
  const double a = std::fmod(speed_.Elapsed() * kRadiansPerClock, 2.0 * std::numbers::pi);
  const float c = float(std::cos(a)), s = float(std::sin(a));
  // A rotation scaled by kBumpScale: the offsets keep their length and only their direction
  // circles, by a full turn in about 1.4 clock units. At a quarter turn the entries are 0,
  // -kBumpScale, kBumpScale and 0.
  bump_matrix_ = {kBumpScale * c, -kBumpScale * s, kBumpScale * s, kBumpScale * c};
}

// The clamping is set after the base call, so it applies to later draws and not to this object.
void FakeLake2D::DrawTexturedMesh(TexturedMeshDrawable& object, int32_t argument) {
  ZQ_2D_Light::DrawTexturedMesh(object, argument);
  if (gfx::Device* d = CurrentDevice()) {
    d->SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Clamp);
    d->SetSamplerState(0, gfx::SamplerState::AddressV, gfx::TextureAddress::Clamp);
  }
}

// Reports the whole image as one rectangle, whatever the lake's height, and does not ask the base.
bool FakeLake2D::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}
