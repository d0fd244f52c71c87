/*
 * Draws a grid of falling glyphs as textured quads over the slide picture, over black or over what
 * the target already holds. CreateResources turns the stored parameters into rain settings, builds
 * the rain and sizes the quads and descriptions to its grid. Update then advances the rain once a
 * frame and keeps the result as descriptions, which RenderBackground turns into vertices and draws
 * in each pass without moving the rain. A rebuilt rain may have another grid, so ResetCapacity has
 * to follow before the next step.
 */
#include "effects/layers/matrix_code.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/texture_set.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_surfaces.h"

namespace {

static_assert(MatrixRain::kMaxCells <= QuadBatchSet::kMaxTotalQuads, "a quad for every cell");

constexpr int32_t kMaxSpinners = std::numeric_limits<int32_t>::max();

// A COLORREF (0x00BBGGRR) with an alpha byte as a device colour (ARGB).
uint32_t DeviceColor(uint32_t colorRef, uint32_t alpha) {
  // Red and blue trade places: 0x00112233 with alpha 0x80 becomes 0x80332211.
  const uint32_t r = colorRef & 0xFF, g = (colorRef >> 8) & 0xFF, b = (colorRef >> 16) & 0xFF;
  return (alpha << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

// The stored value is a percentage of transparency and the result an opacity: 0 gives 1.0, 50
// gives 0.5 and 100 gives 0.
ZQ_MatrixCodeLight::ZQ_MatrixCodeLight() { transparency_.SetScaleOffset(-0.01f, 1.0f); }

ZQ_MatrixCodeLight::~ZQ_MatrixCodeLight() = default;

void ZQ_MatrixCodeLight::SaveRecord(ArchiveHolder& ar) const {
  // The order of the writes is the record format. LoadFields reads the same fields in the same
  // order, so a new field needs a new version and a matching read.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(cell_size_.Value());
  ar->WriteULong(density_.Value());
  ar->WriteULong(spinners_.Value());
  ar->WriteInt(flicker_.Value());
  ar->WriteInt(background_mode_.Value());
  ar->WriteInt(insert_mode_.Value());
  ar->WriteULong(glyph_color_.Value());
  ar->WriteULong(glow_color_.Value());
  ar->WriteULong(transparency_.Value());
  ar.WriteImageFileLink(glyph_link_);
  ZQ_2D_Light::SaveRecord(ar);
}

void ZQ_MatrixCodeLight::LoadFields(ArchiveHolder& ar, uint32_t version) {
  cell_size_.Store(ar.Read<uint32_t>());
  density_.Store(ar.Read<uint32_t>());
  spinners_.Store(ar.Read<uint32_t>());
  flicker_.Store(ar.Read<int32_t>());
  background_mode_.Store(ar.Read<int32_t>());
  insert_mode_.Store(ar.Read<int32_t>());
  glyph_color_.Store(ar.Read<uint32_t>());
  glow_color_.Store(ar.Read<uint32_t>());
  transparency_.SetValue(ar.Read<uint32_t>());
  // For a version 1 record the link keeps the value it had before loading.
  if (version >= 2) ar.ReadImageFileLink(glyph_link_);
  ZQ_2D_Light::LoadRecord(ar);
}

// A new cursor also starts with zero counts and a blank grid, and building the rain uses up random
// draws.
void ZQ_MatrixCodeLight::RebuildRain() { cursor_ = MatrixRainCursor(settings_.CreateRain()); }

void ZQ_MatrixCodeLight::ResetCapacity() {
  // The rain's own grid: its cell size is bounded the same way.
  const MatrixRain* rain = cursor_.Rain();
  const int64_t cells = rain ? int64_t{rain->columns} * rain->rows : 0;
  quads_.Resize(static_cast<int32_t>(std::min<int64_t>(cells, QuadBatchSet::kMaxTotalQuads)));
  // Default descriptions have zero half sizes, so quads written before the next StepRain collapse
  // to a point and show nothing.
  descriptions_.assign(static_cast<size_t>(quads_.TotalQuads()), MatrixRainQuad{});
}

void ZQ_MatrixCodeLight::CreateResources() {
  ZQ_2D_Light::CreateResources();
  QuadVertexSet unit;
  unit.SetRect(1.0f, 1.0f);
  SetViewRect(unit);

  TextureInfo glyphs;
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    glyphs = manager->GetTextureSet(glyph_link_).GetFirstTexture();
  }
  // The width test also protects the division below.
  has_glyphs_ = glyphs.texture && glyphs.width != 0;
  // Glyphs lie one above another in the texture, so its proportions give their number: 32 by 1024
  // texels give 1024 / 32 + 2 = 34.
  const int64_t count = has_glyphs_ ? int64_t{glyphs.height} / glyphs.width + 2 : 1;
  settings_.glyphCount = static_cast<int32_t>(std::clamp<int64_t>(count, 1, MatrixRainSettings::kMaxGlyphCount));
  quads_.SetTexture(glyphs.texture);

  // Each setting taken over with its own rebuild, as the rain has always
  // been built: the seeded sequence of draws depends on it.
  RebuildRain();
  settings_.cellSize = MatrixRainSettings::ClampCellSize(cell_size_.Value());
  RebuildRain();
  ResetCapacity();
  settings_.density = static_cast<int32_t>(std::clamp(density_.Value(), 1u, 100u));
  RebuildRain();
  // Capped before the cast, since a larger unsigned value would turn negative.
  settings_.spinners = static_cast<int32_t>(std::min<unsigned>(spinners_.Value(), kMaxSpinners));
  RebuildRain();
  settings_.flicker = flicker_.Value();
  RebuildRain();
  settings_.insertSelector = insert_mode_.Value();
  RebuildRain();
  ResetCapacity();

  RebuildLuminance();
}

// Fills the table that QuadColor uses to dim glyphs in black mode. Picture mode frees it; a mode
// that is neither picture nor black leaves it as it is, and QuadColor does not read it then.
void ZQ_MatrixCodeLight::RebuildLuminance() {
  const int32_t mode = background_mode_.Value();
  if (mode == kPicture) {
    luminance_.clear();
    luminance_.shrink_to_fit();
    return;
  }
  if (mode != kBlack) return;
  // Emptied first, so that a failed copy or lock leaves no table and QuadColor falls back to the
  // plain opacity.
  luminance_.clear();
  // The device has no 24-bit format: four bytes a texel, blue first.
  TextureRef copy = CopyTextureResized(Image().texture, kLuminanceSide, kLuminanceSide, gfx::Format::X8R8G8B8);
  if (!copy) return;
  const gfx::LockedRect locked = copy->LockRect(0, gfx::LockReadOnly);
  if (locked.bits && locked.pitch >= 4 * kLuminanceSide) {
    luminance_.resize(size_t{kLuminanceSide} * kLuminanceSide);
    for (int32_t y = 0; y < kLuminanceSide; ++y) {
      // Rows are found by the pitch, which may be larger than the 1024 bytes of texels in a row.
      const auto* row = static_cast<const uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch);
      for (int32_t x = 0; x < kLuminanceSide; ++x) {
        const uint8_t* t = row + 4 * x;
        // The weights add up to 1: white gives 1.0, pure red 0.299.
        luminance_[size_t(y) * kLuminanceSide + x] =
            float(t[2]) / 255.0f * 0.299f + float(t[1]) / 255.0f * 0.587f + float(t[0]) / 255.0f * 0.114f;
      }
    }
  }
  copy->UnlockRect(0);
}

void ZQ_MatrixCodeLight::OnResetDevice() {
  ZQ_2D_Light::OnResetDevice();
  if (gfx::Device* d = CurrentDevice()) {
    // Modulate multiplies the glyph texture by the vertex colour, which is how QuadColor's colour
    // and alpha reach the screen.
    d->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::TextureOp::Modulate);
    d->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
  }
}

void ZQ_MatrixCodeLight::Update(double slideTime) {
  frame_time_ = slideTime;
  ZQ_2D_Light::Update(slideTime);
  StepRain();
}

void ZQ_MatrixCodeLight::StepRain() {
  if (!cursor_.Rain() || descriptions_.empty()) return;
  const int32_t capacity = static_cast<int32_t>(descriptions_.size());
  cursor_.BeginFrame(capacity);
  MatrixRainQuad q;
  q.halfWidth = q.halfHeight = static_cast<float>(cursor_.Rain()->cellWidth) * 0.5f;
  // The same q goes through every call. Once the cells run out, Next clears the alpha in its mask
  // and q keeps that mask, so the remaining quads of the capacity are invisible.
  for (MatrixRainQuad& d : descriptions_) {
    cursor_.Next(q);
    d = q;
  }
}

uint32_t ZQ_MatrixCodeLight::QuadColor(const MatrixRainQuad& q) const {
  const float n = transparency_.Result();
  // Fading glyphs get half the opacity: at transparency 0 that is 0.5, an alpha of 127.
  float o = q.brightnessClass == 0 ? n * 0.5f : n;
  // Glowing and spinning glyphs skip this and keep their full opacity; for fading ones the
  // luminance replaces the halving.
  if (background_mode_.Value() == kBlack && q.brightnessClass != 2 && !luminance_.empty()) {
    const MatrixRain& rain = *cursor_.Rain();
    const int64_t y = int64_t{kLuminanceSide} * q.row / rain.rows;
    const int64_t x = int64_t{kLuminanceSide} * q.column / rain.columns;
    o = luminance_[size_t(y * kLuminanceSide + x)] * n;
  }
  // Transparencies above 100 would wrap the alpha byte.
  const auto alpha = static_cast<uint32_t>(std::clamp(o, 0.0f, 1.0f) * 255.0f);
  const uint32_t rgb = q.brightnessClass == 2 ? glow_color_.Value() : glyph_color_.Value();
  return DeviceColor(rgb, alpha) & q.colorMask;
}

void ZQ_MatrixCodeLight::WriteQuads() {
  if (!cursor_.Rain()) return;
  quads_.LockAll();
  const int32_t count = std::min<int32_t>(quads_.TotalQuads(), static_cast<int32_t>(descriptions_.size()));
  for (int32_t e = 0; e < count; ++e) {
    DX_V::PCT* v = quads_.Quad(e);
    if (!v) break;
    const MatrixRainQuad& q = descriptions_[size_t(e)];
    const uint32_t c = QuadColor(q);
    const float l = q.x - q.halfWidth, r = q.x + q.halfWidth;
    const float t = q.y - q.halfHeight, b = q.y + q.halfHeight;
    // Left edge first, then right. The smaller y takes vLow, so row 0 of the grid and the start of
    // a glyph's texture strip are on the same side.
    v[0] = {l, b, 0.0f, c, q.u0, q.vHigh};
    v[1] = {l, t, 0.0f, c, q.u0, q.vLow};
    v[2] = {r, b, 0.0f, c, q.u1, q.vHigh};
    v[3] = {r, t, 0.0f, c, q.u1, q.vLow};
  }
  quads_.UnlockAll();
}

void ZQ_MatrixCodeLight::RenderBackground(bool perMonitor) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  const bool drawRain = cursor_.Rain() && has_glyphs_;
  if (drawRain) WriteQuads();
  const int32_t mode = background_mode_.Value();
  // In any mode other than these two nothing is drawn or cleared, and the rain blends over the
  // target's present content.
  if (mode == kPicture) {
    ZQ_2D_Light::RenderBackground(perMonitor);
  } else if (mode == kBlack) {
    d->Clear(gfx::ClearTarget, 0x00000000, 1.0f, 0);
  }
  if (!drawRain) return;
  RenderContext& context = CurrentRenderContext();
  d->SetTextureStageState(0, gfx::TextureStageState::ColorOp, gfx::TextureOp::Modulate);
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, true);
  // With these factors a quad of alpha 0 leaves the target unchanged, which hides the unused quads
  // of the batch.
  d->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
  d->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  d->SetTransform(gfx::TransformState::View, context.View());
  d->SetTransform(gfx::TransformState::Projection, context.Projection());
  d->SetTransform(gfx::TransformState::World, context.GetWorldMatrix(image_quad_.world));
  quads_.Draw(*d);
  d->SetRenderState(gfx::RenderState::AlphaBlendEnable, false);
}

void ZQ_MatrixCodeLight::SetPicturePosition(int32_t mode) {
  ZQ_2D_Light::SetPicturePosition(mode);
  // The rain starts again from a blank grid, and nothing of it shows until the next Update.
  RebuildRain();
  ResetCapacity();
}

void ZQ_MatrixCodeLight::DrawOverlayQuad(const ScreenQuad& quad) {
  ZQ_2D_Light::DrawOverlayQuad(quad);
  if (gfx::Device* d = CurrentDevice()) {
    // Set after the base class has drawn, so that the alpha modulation holds for what is drawn
    // next.
    d->SetTextureStageState(0, gfx::TextureStageState::AlphaOp, gfx::TextureOp::Modulate);
  }
}

bool ZQ_MatrixCodeLight::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  // Glyphs can appear anywhere in the grid, so the whole image is reported.
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}

void ZQ_MatrixCodeLight::ReloadImage() {
  ZQ_2D_Light::ReloadImage();
  // Comes after the base class call because it samples the picture. The glyph texture and count
  // stay as CreateResources set them.
  RebuildLuminance();
  RebuildRain();
  ResetCapacity();
}
