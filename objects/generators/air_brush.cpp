/*
 * Keeps a list of painted points and turns it into the quads of layer 0, which are drawn masked
 * with a texture. Points come from the record or from AddPoint and are held to the quads of one
 * layer and to the document's budget. Attaching trims the list and sets up the layer, and only
 * then can quads be built. The custom brush builds them at attach, takes their aspect from its own
 * picture and builds them again when the time line's value changes.
 */
#include "objects/generators/air_brush.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "objects/generators/particles_obj.h"
#include "scene/resman/doc_res_manager.h"

namespace {

// A value that is not finite takes the field's construction value.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Versions 2 and 3: per point its position, then n channel pairs (with the
// extra channel from version 3 on). Pairs past the five channels are read
// and dropped; channels no pair names keep their construction values.
void ReadBrushPoints(ArchiveHolder& ar, uint32_t version, ParticleStateList& points) {
  const bool extra = version >= 3;
  // A point takes at least 16 bytes: three position floats and the pair count. A pair takes 8
  // bytes with the extra channel and 4 without.
  const uint32_t count = ar.ReadCount(12 + 4);
  for (uint32_t i = 0; i < count; ++i) {
    ParticleState p;
    p.position = ReadParticlePosition(ar);
    const uint32_t pairs = ar.ReadCount(extra ? 8 : 4);
    for (uint32_t k = 0; k < pairs; ++k) {
      const float channel = ar.Read<float>();
      const float more = extra ? ar.Read<float>() : 0.0f;
      // Tested only after the reads, so that a surplus pair is still consumed and the next point
      // starts at the right place.
      if (k >= uint32_t(ParticleState::kChannelCount)) continue;
      p.channels[k] = FiniteOr(channel, p.channels[k]);
      if (extra) p.extra[k] = FiniteOr(more, p.extra[k]);
    }
    if (!extra) p.extra[ParticleState::kChannelCount - 1] = 0.0f;
    if (points.size() < ZQ_AirBrush::kMaxBrushPoints) points.push_back(std::move(p));
  }
}

}  // namespace

// --- ZQ_AirBrush -------------------------------------------------------------------

void ZQ_AirBrush::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  // Trimmed before any quads are built, so that no quad belongs to a point that is dropped.
  KeepBudgetedPoints();
  if (object) object->SetLayerCount(1);
}

void ZQ_AirBrush::Stop() {
  // The points outlive their share; the next attach asks for it again.
  point_grant_.Reset();
  ZQ_TexParticleGenerator::Stop();
}

void ZQ_AirBrush::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  DrawMasked(layer, object, TextureSets().empty() ? nullptr : TextureSets().front().CurrentTexture());
}

void ZQ_AirBrush::AddPoint(math::Vec3 point, float, float, float, float) {
  AppendPoint(ParticleState(point));
  RebuildQuads();
}

void ZQ_AirBrush::AppendPoint(ParticleState point) {
  const size_t n = brush_points_.size();
  // The budget is asked for the new total, not for one more: with 10 points held it is asked for
  // 11, and an answer of 10 drops the point. A full layer ends the test before the budget is
  // asked.
  if (n < kMaxBrushPoints && point_grant_.Allow(DocumentBudget::Pool::Points, n + 1) > n)
    brush_points_.push_back(std::move(point));
}

void ZQ_AirBrush::KeepBudgetedPoints() {
  const uint64_t n = point_grant_.Allow(DocumentBudget::Pool::Points, brush_points_.size());
  // The points painted last go first: 500 points with 300 allowed lose the final 200.
  if (n < brush_points_.size()) brush_points_.erase(brush_points_.begin() + std::ptrdiff_t(n), brush_points_.end());
}

bool ZQ_AirBrush::AnyFrame(int32_t last) const {
  const std::vector<TextureSet>& sets = TextureSets();
  // Compared as signed numbers, so that a last of -1 looks at no set instead of wrapping to a huge
  // index.
  for (size_t i = 0; i < sets.size() && int64_t(i) <= int64_t(last); ++i)
    if (sets[i].CurrentTexture()) return true;
  return false;
}

void ZQ_AirBrush::RebuildQuads() {
  ZQ_ParticlesObj* object = RenderObject();
  // Without an attached object a new point is only stored; its quad appears with a later rebuild.
  if (!object) return;
  const int32_t n = int32_t(std::min(brush_points_.size(), kMaxBrushPoints));
  object->ResizeLayer(0, n);
  if (!object->LockLayer(0)) return;
  const float width = float(brush_size_.Value());
  const float value = TimeLineValue();
  for (int32_t i = 0; i < n; ++i)
    object->SetRotatedParticleQuad(0, i, brush_points_[size_t(i)], width, width * aspect_, value, Colour());
  object->UnlockLayer(0);
}

void ZQ_AirBrush::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(brush_size_.Value());
  ar->WriteULong(static_cast<uint32_t>(brush_points_.size()));
  for (const ParticleState& p : brush_points_) {
    ar->WriteFloat(p.position.x);
    ar->WriteFloat(p.position.y);
    ar->WriteFloat(p.position.z);
    // The pair count is stored with each point, and the reader goes by it. The pairs include the
    // extra value, which the reader expects from version 3 on.
    ar->WriteULong(kPairsWritten);
    for (uint32_t k = 0; k < kPairsWritten; ++k) {
      ar->WriteFloat(p.channels[k]);
      ar->WriteFloat(p.extra[k]);
    }
  }
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

void ZQ_AirBrush::LoadFields(ArchiveHolder& ar, uint32_t version) {
  uint32_t size = 0;
  ar->ReadUInt(size);
  brush_size_.Store(size);
  if (version >= 2) {
    ReadBrushPoints(ar, version, brush_points_);
  } else {
    // Version 1 stored its points as a particle list. It is read whole before it is cut, so the
    // base's record behind it is still found.
    ReadParticleList(ar, brush_points_);
    if (brush_points_.size() > kMaxBrushPoints)
      brush_points_.erase(brush_points_.begin() + std::ptrdiff_t(kMaxBrushPoints), brush_points_.end());
  }
  ZQ_TexParticleGenerator::LoadRecord(ar);
}

// --- ZQ_CustomAirBrush -------------------------------------------------------------

ZQ_CustomAirBrush::ZQ_CustomAirBrush() {
  frame_speed_.SetScaleOffset(0.01f, 0.0f);
  frame_speed_.SetValue(100u);
}

void ZQ_CustomAirBrush::AttachRenderObject(ZQ_ParticlesObj* object) {
  // Must come first: it creates the layer and trims the points that the texture's load then builds
  // quads from.
  ZQ_AirBrush::AttachRenderObject(object);
  LoadBrushTexture();
}

void ZQ_CustomAirBrush::LoadBrushTexture() {
  // Without a manager the brush keeps the texture set it has, and the quads are still built.
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) brush_texture_ = manager->GetTextureSet(brush_image_);
  // A picture of no size keeps the quads square.
  const float aspect = brush_texture_.aspect;
  SetAspect(std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0f);
  BuildQuads();
}

void ZQ_CustomAirBrush::BuildQuads() {
  // Remembered even when nothing is attached; Update compares against it to decide on a rebuild.
  built_value_ = TimeLineValue();
  RebuildQuads();
}

void ZQ_CustomAirBrush::Update(double t, ZQ_ParticlesObj&) {
  frame_speed_.Advance(t);
  brush_texture_.Advance(frame_speed_.Elapsed());
  // Built once, the quads would never follow a fading time line.
  if (TimeLineValue() != built_value_) BuildQuads();
}

void ZQ_CustomAirBrush::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  DrawMasked(layer, object, brush_texture_.CurrentTexture());
}

void ZQ_CustomAirBrush::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteImageFileLink(brush_image_);
  ar->WriteUInt(frame_speed_.Value());
  // The air brush's record follows with a header and version of its own, so its layout can change
  // without a new version here.
  ZQ_AirBrush::SaveRecord(ar);
}

void ZQ_CustomAirBrush::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar.ReadImageFileLink(brush_image_);
  uint32_t speed = 0;
  ar->ReadUInt(speed);
  // Stored quietly; the running copy computes its speed.
  frame_speed_.Store(speed);
  ZQ_AirBrush::LoadRecord(ar);
}
