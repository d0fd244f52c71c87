/*
 * Supplies effect subclasses with a direction, a centre or a line through that centre, along with
 * their record format and shader parameters. Scene units become texture coordinates by dividing by
 * the current render context's image size, so that context must be in place first. Vectors derived
 * from stored angles are not saved; they are rebuilt by a change callback, a copy or
 * LoadResources. Each SaveRecord writes its fields in the order the matching LoadFields reads
 * them.
 */
#include "effects/base/fx_bases.h"

#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"

namespace {

// 1 / length, or 0 for a length that is zero or not finite, so no line
// coefficient is ever NaN.
float InverseLength(float x, float y) {
  // The squares can overflow to infinity for huge inputs, which the finite test below turns into
  // 0.
  const float l = std::sqrt(x * x + y * y);
  return (l > 0.0f && std::isfinite(l)) ? 1.0f / l : 0.0f;
}

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

math::Vec4 TurnedByAngle(math::Vec4 v, unsigned angle) {
  // Reducing while still unsigned keeps the result within 1 to 360 and exact as a float. An angle
  // of 450 becomes 90, then 270, and turns (1, 0) into (0, -1), up on the screen.
  const int32_t degrees = 360 - int32_t(angle % 360u);
  return math::Transform(v, math::RotationZ(float(degrees) * math::kPi / 180.0f));
}

float ModeAmount(const ZQ_FX_Constructor& fx, int32_t mode, float first, float second, float high, float low) {
  if (mode == 0) return first;
  if (mode < 2) return second;
  // Maps modulation -1 to -low and 1 to high: with high 3 and low 1, the values -1, 0 and 1 give
  // -1, 1 and 3.
  return fx.GetModulation(mode) * (high + low) * 0.5f + (high - low) * 0.5f;
}

// --- ZQ_DirectionBased --------------------------------------------------------------

ZQ_DirectionBased::ZQ_DirectionBased() {
  controls_.AddSmartCalbackCtrl(angle_, &ZQ_DirectionBased::UpdateDirection);
  UpdateDirection();
}

// controls_ is left out of the initialiser list, so its default binds it to this object and not to
// other. The callback must therefore be registered again here.
ZQ_DirectionBased::ZQ_DirectionBased(const ZQ_DirectionBased& other)
    : ZQ_FX_Constructor(other), direction_speed_(other.direction_speed_), angle_(other.angle_) {
  controls_.AddSmartCalbackCtrl(angle_, &ZQ_DirectionBased::UpdateDirection);
  UpdateDirection();
}

void ZQ_DirectionBased::UpdateDirection() { direction_ = TurnedByAngle({1, 0, 0, 0}, angle_.Value()); }

void ZQ_DirectionBased::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(direction_speed_.Value());
  ar->WriteULong(angle_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

// After a read, direction_ still belongs to the old angle until UpdateDirection runs or the object
// is copied.
void ZQ_DirectionBased::LoadFields(ArchiveHolder& ar, uint32_t) {
  direction_speed_.SetValue(ar.Read<uint32_t>());
  // Stored plainly: the render side's copy recomputes the direction.
  angle_.Store(ar.Read<uint32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_CentralBased ---------------------------------------------------------------

void ZQ_CentralBased::LoadResources(const TextureRef& mask) {
  // The flag is set along with the default centre, so a later call keeps a centre the user has
  // since moved. A 1920 x 1080 scene gives (960, 540, 0).
  if (!KeepGuid()) {
    const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
    centre_.Store({float(scene.sceneWidth) * 0.5f, float(scene.sceneHeight) * 0.5f, 0.0f});
    SetKeepGuid(true);
    // Store is followed by an explicit notification, sent once the centre and the flag are both in
    // their final state.
    centre_.NotifyChanged(nullptr);
  }
  ZQ_FX_Constructor::LoadResources(mask);
}

math::Vec2 ZQ_CentralBased::CentreOnPicture() const {
  const RenderContext& context = CurrentRenderContext();
  return {centre_.Value().x / SafeExtent(context.ImageWidth()), centre_.Value().y / SafeExtent(context.ImageHeight())};
}

void ZQ_CentralBased::SetCentreParam(gfx::Effect& effect) const {
  const math::Vec2 c = CentreOnPicture();
  const float centre[2] = {c.x, c.y};
  effect.SetFloatArray("Center", centre, 2);
}

// Separate statements fix the reading order as x, y, z; as arguments of one call their order would
// be unspecified.
void ZQ_CentralBased::ReadCentre(ArchiveHolder& ar) {
  math::Vec3 c;
  c.x = FiniteOrZero(ar.Read<float>());
  c.y = FiniteOrZero(ar.Read<float>());
  c.z = FiniteOrZero(ar.Read<float>());
  centre_.Store(c);
}

void ZQ_CentralBased::WriteCentre(ArchiveHolder& ar) const {
  const math::Vec3& c = centre_.Value();
  ar->WriteFloat(c.x);
  ar->WriteFloat(c.y);
  ar->WriteFloat(c.z);
}

void ZQ_CentralBased::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteCentre(ar);
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_CentralBased::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadCentre(ar);
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_LineBased ------------------------------------------------------------------

void ZQ_LineBased::LoadResources(const TextureRef& mask) {
  // Must come first: it may move the centre to the middle of the scene, and the lines are computed
  // from it.
  ZQ_CentralBased::LoadResources(mask);
  ComputeLines();
}

ZQ_LineBased::LinePoints ZQ_LineBased::Points() const {
  const RenderContext& context = CurrentRenderContext();
  LinePoints p;
  // A picture without a size counts as 1 x 1.
  p.w = SafeExtent(context.ImageWidth());
  p.h = SafeExtent(context.ImageHeight());
  const math::Vec3& c = Centre().Value();
  const math::Vec4& d = line_direction_.Direction();
  const math::Vec4& n = line_direction_.Perpendicular();
  p.a = c.x / p.w;
  p.e = c.y / p.h;
  p.b = (c.x + d.x) / p.w;
  // The direction's y points up while the picture's y points down, hence the subtraction.
  p.d = (c.y - d.y) / p.h;
  p.hh = (c.x + n.x) / p.w;
  p.o = (c.y - n.y) / p.h;
  return p;
}

void ZQ_LineBased::ComputeLines() {
  const LinePoints p = Points();
  const float k = InverseLength(p.b - p.a, p.e - p.d);
  ln_ = {(p.e - p.d) * k, (p.b - p.a) * k, (p.d * p.a - p.b * p.e) * k};
  const float kt = InverseLength(p.hh - p.a, p.e - p.o);
  lt_ = {(p.e - p.o) * kt, (p.hh - p.a) * kt, (p.o * p.a - p.hh * p.e) * kt};
}

void ZQ_LineBased::ComputeLinesVariant() {
  const LinePoints p = Points();
  const float k = InverseLength(p.b - p.a, p.e - p.d);
  ln_ = {(p.e - p.d) * k, (p.b - p.a) * k, (p.d * p.a - p.b * p.e) * k};
  // ln_ is already scaled to length 1 here, so kt is about 1 and Lt stays unscaled; a zero ln_
  // makes Lt zero as well.
  const float kt = InverseLength(ln_.x, ln_.y);
  lt_ = {(p.e - p.o) * kt, (p.hh - p.a) * kt, (p.o * p.a - p.hh * p.e) * kt};
}

// Ln and Lt are sent as last computed, while the centre, t and n are worked out afresh on each
// call. After a change of centre, angle or picture size the lines must be computed again to agree
// with them.
void ZQ_LineBased::SetLineParams(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  SetCommonParams(layer);
  const RenderContext& context = CurrentRenderContext();
  const float w = SafeExtent(context.ImageWidth()), h = SafeExtent(context.ImageHeight());
  SetCentreParam(*effect);
  const float ln[3] = {ln_.x, ln_.y, ln_.z};
  const float lt[3] = {lt_.x, lt_.y, lt_.z};
  effect->SetFloatArray("Ln", ln, 3);
  effect->SetFloatArray("Lt", lt, 3);
  const math::Vec4& d = line_direction_.Direction();
  const math::Vec4& n = line_direction_.Perpendicular();
  // Dividing by the picture size changes the angle on a picture that is not square, so the vectors
  // are normalised afterwards. t follows the perpendicular and n the direction: for 200 x 100, a
  // direction of (0.6, 0.8) gives n of about (0.351, -0.936).
  const math::Vec2 t = math::Normalize(math::Vec2{n.x / w, -n.y / h});
  const math::Vec2 dn = math::Normalize(math::Vec2{d.x / w, -d.y / h});
  const float tv[2] = {t.x, t.y};
  const float nv[2] = {dn.x, dn.y};
  effect->SetFloatArray("t", tv, 2);
  effect->SetFloatArray("n", nv, 2);
}

// Calls WriteCentre and not the centred base's SaveRecord, whose extra record header LoadFields
// would not expect.
void ZQ_LineBased::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(line_direction_.Value());
  WriteCentre(ar);
  ZQ_FX_Constructor::SaveRecord(ar);
}

// ln_ and lt_ keep their earlier values after a read; LoadResources brings them up to date.
void ZQ_LineBased::LoadFields(ArchiveHolder& ar, uint32_t) {
  // Stored plainly: the render side's copy recomputes the vectors.
  line_direction_.Store(ar.Read<uint32_t>());
  ReadCentre(ar);
  ZQ_FX_Constructor::LoadRecord(ar);
}
