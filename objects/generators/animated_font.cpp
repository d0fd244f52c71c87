/*
 * Sets a line of text as one textured quad per glyph and scales the line as a whole through the
 * layer's matrices. Attaching loads the texture sets, builds the quads and applies the scale, in
 * that order: the quads take their sizes from the sets, and the scaled bounds come from the layout
 * quad found while building. After that Update only moves the frames, and Draw binds each glyph's
 * current frame in turn.
 */
#include "objects/generators/animated_font.h"

#include <algorithm>

#include "document/archive_holder.h"
#include "objects/generators/particles_obj.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/render/current_device.h"
#include "scene/resman/doc_res_manager.h"

ZQ_AnimatedFont::ZQ_AnimatedFont() {
  frame_speed_.SetScaleOffset(0.01f, 0.0f);
  frame_speed_.SetValue(1u);
  font_scale_.SetScaleOffset(0.01f, 0.0f);
}

void ZQ_AnimatedFont::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_StaticGenerator::AttachRenderObject(object);
  if (object) object->SetLayerCount(1);
  // Emptied first, so that attaching again does not add a second run of sets. Without a manager
  // the list stays empty and no glyph is placed.
  glyph_textures_.clear();
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    glyph_textures_.reserve(glyph_images_.size());
    for (const ZQ_ImageFileLink& link : glyph_images_) glyph_textures_.push_back(manager->GetPackedTextureSet(link));
  }
  BuildGlyphQuads();
  ApplyScale();
}

int32_t ZQ_AnimatedFont::PlacedGlyphs() const {
  // A glyph needs both an origin and a texture set: 12 origins with 10 sets place 10 glyphs.
  return int32_t(std::min({Origins().size(), glyph_textures_.size(), kMaxGlyphs}));
}

void ZQ_AnimatedFont::BuildGlyphQuads() {
  ZQ_ParticlesObj* object = RenderObject();
  if (!object) return;
  const int32_t n = PlacedGlyphs();
  object->ResizeLayer(0, n);
  // Without glyphs the line is a box of no size at the position.
  const math::Vec3 p = Position().Value();
  float left = p.x, top = p.y, right = p.x, bottom = p.y, z = p.z;
  if (n > 0 && object->LockLayer(0)) {
    const math::Vec3 first = Origins().front().position;
    // The box restarts from the first glyph, as it would otherwise always reach to the position.
    // Glyphs at (10, 20) sized 30 x 40 and at (45, 25) sized 20 x 20 give 10 to 65 across and 20
    // to 60 down.
    left = right = first.x;
    top = bottom = first.y;
    z = first.z;
    for (int32_t i = 0; i < n; ++i) {
      const math::Vec3 corner = Origins()[size_t(i)].position;
      const TextureSet& set = glyph_textures_[size_t(i)];
      const float w = float(set.width), h = float(set.height);
      object->SetQuad(0, i, BuildCornerQuad(corner.x, corner.y, corner.z, w, h));
      left = std::min(left, corner.x);
      top = std::min(top, corner.y);
      right = std::max(right, corner.x + w);
      bottom = std::max(bottom, corner.y + h);
      z = std::min(z, corner.z);
    }
    object->UnlockLayer(0);
  }
  layout_quad_.Corner(0).Store(math::Vec3(left, top, z));
  layout_quad_.Corner(1).Store(math::Vec3(left, bottom, z));
  layout_quad_.Corner(2).Store(math::Vec3(right, top, z));
  layout_quad_.Corner(3).Store(math::Vec3(right, bottom, z));
}

void ZQ_AnimatedFont::ApplyScale() {
  const math::Vec3 p = Position().Value();
  const float s = font_scale_.Result();
  // Applied from left to right: the position moves to the origin, the line is scaled and moved
  // back. With the position at x = 100 and a scale of 0.5, x = 140 becomes 40, 20 and then 120.
  const math::Matrix m = math::Translation(-p.x, -p.y, -p.z) * math::Scaling(s, s, s) * math::Translation(p);
  if (ZQ_ParticlesObj* object = RenderObject(); object && object->LayerCount() > 0) {
    object->Layer(0).world = m;
    object->Layer(0).local = m;
  }
  // Taken from the unscaled layout quad each time, so repeated calls do not multiply their scales.
  for (int i = 0; i < 4; ++i) bounds_quad_.Corner(i).Store(math::TransformCoord(layout_quad_.Corner(i).Value(), m));
}

void ZQ_AnimatedFont::Update(double t, ZQ_ParticlesObj&) {
  frame_speed_.Advance(t);
  const double time = frame_speed_.Elapsed();
  for (TextureSet& set : glyph_textures_) set.Advance(time);
}

void ZQ_AnimatedFont::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  gfx::Device* device = CurrentDevice();
  if (!device || object.LayerCount() < 1) return;
  gfx::Effect* effect = Effect().get();
  // A document's effect is shared: another object may have left it on a
  // technique of its own. The glyphs draw with the one it starts on.
  if (effect && !effect->Desc().techniques.empty()) effect->SetTechnique(effect->Desc().techniques.front().name);
  // Index i must have both a quad in the layer and a texture set, so the smaller count ends the
  // loop.
  const int32_t n = std::min(object.Count(0), PlacedGlyphs());
  for (int32_t i = 0; i < n; ++i) {
    // A stage without its texture would show the quad as white.
    TextureRef frame = glyph_textures_[size_t(i)].CurrentTexture();
    if (!frame) continue;
    device->SetTexture(0, std::move(frame));
    // One quad a draw, since neighbouring glyphs may need different textures at stage 0.
    layer.DrawQuadRange(object.Layer(0), effect, i, 1);
  }
}

void ZQ_AnimatedFont::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteWString(text_.Value());
  ar->WriteUInt(frame_speed_.Value());
  ar->WriteUInt(font_scale_.Value());
  // The extra values are stored without a count, so the array's size is part of the record's
  // layout.
  for (const MediaParamT<unsigned>& v : extra_values_) ar->WriteUInt(v.Value());
  ar->WriteInt(extra_int_.Value());
  ar.WriteGlyphLinkMap(glyph_map_);
  // Only the image links are stored; the texture sets are made from them at attach.
  ar.WriteImageFileLinks(glyph_images_);
  ZQ_StaticGenerator::SaveRecord(ar);
}

void ZQ_AnimatedFont::LoadFields(ArchiveHolder& ar, uint32_t) {
  text_.Store(ar.Read<tpx_string>());
  uint32_t v = 0;
  ar->ReadUInt(v);
  // Stored quietly; the running copy computes its speed.
  frame_speed_.Store(v);
  ar->ReadUInt(v);
  font_scale_.SetValue(v);
  for (MediaParamT<unsigned>& extra : extra_values_) {
    ar->ReadUInt(v);
    extra.Store(v);
  }
  extra_int_.Store(ar.Read<int32_t>());
  ar.ReadGlyphLinkMap(glyph_map_);
  ar.ReadImageFileLinks(glyph_images_);
  ZQ_StaticGenerator::LoadRecord(ar);
}
