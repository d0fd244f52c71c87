/*
 * Anchors a textured generator at a point and, for the single-rectangle kind, keeps one quad in
 * layer 0. Attaching runs down the class chain: the textured attach, the one-time centring, then
 * the layer and its quad. The quad is worked out from the rectangle, flips and colour without
 * touching the device, and written in a separate step. Each class stores its own fields first and
 * its base's record after them.
 */
#include "objects/generators/static_generator.h"

#include <cmath>
#include <utility>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particles_obj.h"
#include "scene/render/render_context.h"

namespace {

// A coordinate that is not a number counts as 0.
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// --- ZQ_StaticGenerator ------------------------------------------------------------

void ZQ_StaticGenerator::AttachRenderObject(ZQ_ParticlesObj* object) {
  // Setting the flag afterwards keeps a later attach from moving the object back to the middle. A
  // subclass that tests the flag after this call finds it set, so it cannot use it to recognise an
  // unplaced object.
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  if (KeepGuid()) return;
  const RenderContext& context = CurrentRenderContext();
  position_.SetValue(math::Vec3(context.VisibleWidth() * 0.5f, context.VisibleHeight() * 0.5f, 0.0f));
  SetKeepGuid(true);
}

void ZQ_StaticGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  const math::Vec3& p = position_.Value();
  ar->WriteFloat(p.x);
  ar->WriteFloat(p.y);
  ar->WriteFloat(p.z);
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

// The coordinates are checked one by one: a bad x becomes 0 while y and z keep their values.
void ZQ_StaticGenerator::LoadFields(ArchiveHolder& ar, uint32_t) {
  math::Vec3 p;
  p.x = FiniteOrZero(ar.Read<float>());
  p.y = FiniteOrZero(ar.Read<float>());
  p.z = FiniteOrZero(ar.Read<float>());
  position_.Store(p);
  ZQ_TexParticleGenerator::LoadRecord(ar);
}

// --- ZQ_SingleRectGN ---------------------------------------------------------------

void ZQ_SingleRectGN::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_StaticGenerator::AttachRenderObject(object);
  if (!object) return;
  // The layer must exist and hold one quad before BuildQuad locks it and writes index 0.
  object->SetLayerCount(1);
  object->ResizeLayer(0, 1);
  BuildQuad();
}

// kCorner maps the rectangle's order (left-top, left-bottom, right-top, right-bottom) to the
// strip's, so vertex 0 takes corner 1. Texture coordinates start from the unflipped picture.
QuadVertices ZQ_SingleRectGN::RectQuad() const {
  // Strip order: left-bottom, left-top, right-bottom, right-top.
  static constexpr int kCorner[4] = {1, 0, 3, 2};
  static constexpr float kU[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  static constexpr float kV[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  QuadVertices q{};
  for (size_t i = 0; i < 4; ++i) {
    const math::Vec3 c = rectangle_.Corner(kCorner[i]).Value();
    q[i].x = c.x;
    q[i].y = c.y;
    q[i].z = c.z;
    q[i].u = kU[i];
    q[i].v = kV[i];
  }
  // Trades u between the left and right vertices of each row, so the left edge gets u 1.
  if (HorizontalFlip().Value() != 0) {
    std::swap(q[0].u, q[2].u);
    std::swap(q[1].u, q[3].u);
  }
  // The pairs are diagonal, which works because both vertices of a row share one v: 1, 0, 1, 0
  // becomes 0, 1, 0, 1. Only v changes, so the two flips combine in either order.
  if (VerticalFlip().Value() != 0) {
    std::swap(q[0].v, q[3].v);
    std::swap(q[1].v, q[2].v);
  }
  const uint32_t colour = ColorToArgb(Colour().Color().Value(), float(Colour().Alpha()) / 255.0f);
  for (DX_V::PCT& v : q) v.diffuse = colour;
  return q;
}

void ZQ_SingleRectGN::BuildQuad() {
  ZQ_ParticlesObj* object = RenderObject();
  if (!object || !object->LockLayer(0)) return;
  // Corners that are not finite give a quad of no size at the origin.
  object->SetQuad(0, 0, RectQuad());
  object->UnlockLayer(0);
}

void ZQ_SingleRectGN::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaQuad(ar, rectangle_);
  ZQ_StaticGenerator::SaveRecord(ar);
}

void ZQ_SingleRectGN::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadMediaQuad(ar, rectangle_);
  // The old values must still be read past, or the base record would start two floats too early.
  if (version < 2) {
    // Two values older records kept after the rectangle; nothing uses them.
    ar.Read<float>();
    ar.Read<float>();
  }
  ZQ_StaticGenerator::LoadRecord(ar);
}
