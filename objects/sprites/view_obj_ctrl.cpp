#include "objects/sprites/view_obj_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/random.h"
#include "scene/objects/sprite_particle.h"

namespace {

// A pixel edge from a fraction of the scene size, truncated. A product that
// is not finite gives 0; one outside the int32 range saturates.
int32_t EdgeOf(float fraction, float size) {
  const float p = fraction * size;
  return std::isfinite(p) ? TruncatedPixel(p) : 0;
}

// A fraction read from a document that is not a number takes its default.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float Uniform() { return float(plat::Rand()) / 32767.0f; }

}  // namespace

int32_t TruncatedPixel(float p) {
  if (std::isnan(p)) return 0;
  if (p >= 2147483648.0f) return INT32_MAX;
  if (p <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(p);
}

ZQ_ViewObjCtrl::ZQ_ViewObjCtrl() { BindRectangle(); }

ZQ_ViewObjCtrl::ZQ_ViewObjCtrl(const ZQ_ViewObjCtrl& other)
    : ZQ_ABObj_Constructor(other),
      speed_(other.speed_),
      flag_(other.flag_),
      left_(other.left_),
      right_(other.right_),
      top_(other.top_),
      bottom_(other.bottom_) {
  BindRectangle();
}

ZQ_ViewObjCtrl::~ZQ_ViewObjCtrl() { edge_watchers_.Clear(); }

float ZQ_ViewObjCtrl::SceneWidth() { return float(ZQ_DocResManager::GetSceneSettings().sceneWidth); }
float ZQ_ViewObjCtrl::SceneHeight() { return float(ZQ_DocResManager::GetSceneSettings().sceneHeight); }

void ZQ_ViewObjCtrl::BindRectangle() {
  ApplyFractionsToRectangle();
  edge_watchers_.SetTarget(this);
  // Each watcher runs once as it is attached: the fractions snap to the
  // whole-pixel edges.
  edge_watchers_.AddFunLightCtrl<int>(rect_.Left(), &ZQ_ViewObjCtrl::OnLeftEdgeChanged);
  edge_watchers_.AddFunLightCtrl<int>(rect_.Right(), &ZQ_ViewObjCtrl::OnRightEdgeChanged);
  edge_watchers_.AddFunLightCtrl<int>(rect_.Top(), &ZQ_ViewObjCtrl::OnTopEdgeChanged);
  edge_watchers_.AddFunLightCtrl<int>(rect_.Bottom(), &ZQ_ViewObjCtrl::OnBottomEdgeChanged);
}

void ZQ_ViewObjCtrl::ApplyFractionsToRectangle() {
  const float W = SceneWidth(), H = SceneHeight();
  rect_.Left().SetValue(EdgeOf(left_, W));
  rect_.Right().SetValue(EdgeOf(right_, W));
  rect_.Top().SetValue(EdgeOf(top_, H));
  rect_.Bottom().SetValue(EdgeOf(bottom_, H));
}

// Without a scene size (while the document is read) the fractions stay as
// they are.
void ZQ_ViewObjCtrl::OnLeftEdgeChanged(int edge) {
  if (const float W = SceneWidth(); W > 0.0f) left_ = float(edge) / W;
}
void ZQ_ViewObjCtrl::OnRightEdgeChanged(int edge) {
  if (const float W = SceneWidth(); W > 0.0f) right_ = float(edge) / W;
}
void ZQ_ViewObjCtrl::OnTopEdgeChanged(int edge) {
  if (const float H = SceneHeight(); H > 0.0f) top_ = float(edge) / H;
}
void ZQ_ViewObjCtrl::OnBottomEdgeChanged(int edge) {
  if (const float H = SceneHeight(); H > 0.0f) bottom_ = float(edge) / H;
}

void ZQ_ViewObjCtrl::SetFractions(float left, float right, float top, float bottom) {
  left_ = left;
  right_ = right;
  top_ = top;
  bottom_ = bottom;
}

void ZQ_ViewObjCtrl::SetClock(float step, double total, double lastTime) {
  clock_step_ = step;
  clock_total_ = total;
  last_time_ = lastTime;
}

void ZQ_ViewObjCtrl::Reset() { SetClock(0.0f, 0.0, 0.0); }

QuadVertexSet ZQ_ViewObjCtrl::GetPlacementQuad() const {
  const float W = SceneWidth(), H = SceneHeight();
  QuadVertexSet q;
  q.SetCorners(left_ * W, top_ * H, right_ * W, bottom_ * H);
  return q;
}

math::Vec3 ZQ_ViewObjCtrl::RandomPlacementPoint() const {
  const float W = SceneWidth(), H = SceneHeight();
  const float x = Uniform() * (right_ * W - left_ * W) + left_ * W;
  const float y = Uniform() * (bottom_ * H - top_ * H) + top_ * H;
  return {x, y, 0.0f};
}

math::Vec3 ZQ_ViewObjCtrl::RandomInsetPoint(const SpriteParticle& sprite) const {
  const float W = SceneWidth(), H = SceneHeight();
  const float hw = sprite.halfWidth, hh = sprite.halfHeight;
  const float x = Uniform() * (right_ * W - hw - (hw + left_ * W)) + (hw + left_ * W);
  const float y = Uniform() * (bottom_ * H - hh - (hh + top_ * H)) + (hh + top_ * H);
  return {x, y, 0.0f};
}

float ZQ_ViewObjCtrl::AdvanceObjectClock(double t) {
  // The difference is taken in double and capped before it becomes the
  // frame's (short) float step.
  const double raw = std::fabs(t - last_time_);
  float step = raw >= 0.0 ? static_cast<float>(std::min(raw, double(kMaxClockStep))) : 0.0f;  // NaN: none
  step *= SpeedFactor();
  clock_step_ = step;
  last_time_ = t;
  clock_total_ += double(step);
  return step;
}

// --- record --------------------------------------------------------------------

void ZQ_ViewObjCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaRectangle(ar, rect_);
  ar->WriteFloat(left_);
  ar->WriteFloat(right_);
  ar->WriteFloat(top_);
  ar->WriteFloat(bottom_);
  ar->WriteBool(flag_);
  ar->WriteUInt(speed_.Value());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

void ZQ_ViewObjCtrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // Stored as read: nobody is told, so the fractions are not snapped to the
  // rectangle read (the copy made at slide start does that).
  ReadMediaRectangle(ar, rect_);
  left_ = FiniteOr(ar.Read<float>(), 0.0f);
  right_ = FiniteOr(ar.Read<float>(), 1.0f);
  top_ = FiniteOr(ar.Read<float>(), 0.0f);
  bottom_ = FiniteOr(ar.Read<float>(), 1.0f);
  flag_ = ar.Read<bool>();
  if (version >= 2) speed_.Store(ar.Read<uint32_t>());
  ZQ_ABObj_Constructor::LoadRecord(ar);
}
