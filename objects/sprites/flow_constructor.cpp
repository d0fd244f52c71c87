/*
 * Moves drifting sprites by one common velocity plus a sideways share of their own. The angle's
 * watcher turns angle and speed into a matrix and two vectors, which the sprite methods then read.
 * An update moves the sprite, lets the bounds controls act on the result, sets mirrored axes and
 * may re-draw the sideways share. The rain class wraps these steps in an alpha pulse. Loading
 * fills in plain settings; copying the object derives the motion from them.
 */
#include "objects/sprites/flow_constructor.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "objects/sprites/sprite_random.h"

namespace {

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

math::Vec3 XYOf(const math::Vec4& v) { return {v.x, v.y, v.z}; }

}  // namespace

// --- ZQ_FlowConstructor ----------------------------------------------------------

ZQ_FlowConstructor::ZQ_FlowConstructor() {
  lateral_.SetScaleOffset(kLateralScale, 0.0f);
  wander_.SetScaleOffset(kWanderScale, 0.0f);
  SideTheControls();
  direction_watcher_.AddFunLightCtrl<unsigned>(angle_, &ZQ_FlowConstructor::OnDirectionChanged);
}

ZQ_FlowConstructor::ZQ_FlowConstructor(const ZQ_FlowConstructor& other)
    : ZQ_ParticleSystemCtrl(other),
      angle_(other.angle_),
      speed_(FiniteOr(other.speed_, 0.0f)),
      orientation_(other.orientation_),
      direction_(other.direction_) {
  lateral_.SetScaleOffset(kLateralScale, 0.0f);
  wander_.SetScaleOffset(kWanderScale, 0.0f);
  lateral_.SetValue(other.lateral_.Value());
  wander_.SetValue(other.wander_.Value());
  for (size_t i = 0; i < bounds_.size(); ++i) bounds_[i].CopyFrom(other.bounds_[i]);
  SideTheControls();
  // Last: the matrix and both vectors follow the copied angle and speed.
  direction_watcher_.AddFunLightCtrl<unsigned>(angle_, &ZQ_FlowConstructor::OnDirectionChanged);
}

ZQ_FlowConstructor::~ZQ_FlowConstructor() { direction_watcher_.Clear(); }

void ZQ_FlowConstructor::SideTheControls() {
  for (int32_t side = 0; side < int32_t(bounds_.size()); ++side) bounds_[size_t(side)].SetSide(this, side);
}

void ZQ_FlowConstructor::OnDirectionChanged(unsigned angle) {
  // Reduced before the signed difference: every stored angle turns by the
  // same amount as its remainder, and the sine never sees a huge argument.
  const int32_t turn = 360 - int32_t(angle % 360u);
  // Angles 90 and 450 both give a turn of 270 degrees; angle 0 gives 360, a full turn that leaves
  // the axes where they were.
  direction_matrix_ = math::RotationZ(float(turn) * math::kPi / 180.0f);
  direction_ = math::Transform(math::Vec4(speed_, 0.0f, 0.0f, 0.0f), direction_matrix_);
  lateral_vector_ = math::Transform(math::Vec4(0.0f, 1.0f, 0.0f, 0.0f), direction_matrix_);
}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_FlowConstructor::Clone() const {
  return std::make_unique<ZQ_FlowConstructor>(*this);
}

uint32_t ZQ_FlowConstructor::GetSpriteCount() const {
  const uint32_t count = CappedSpriteCount();
  if (SpriteCount().Value() <= 1) return count;
  const TPX_Timing* line = Timing().Current();
  const float v = line ? line->GetValue() : 1.0f;
  if (!(v > 0.0f)) return 0;
  // 200 sprites at a value of 0.25 give 50. The product is compared as a double first, so one too
  // large for the integer is never converted.
  const double drawn = std::trunc(double(v) * double(SpriteCount().Value()));
  return drawn >= double(count) ? count : uint32_t(drawn);
}

void ZQ_FlowConstructor::ApplySpriteLook(SpriteParticle& s) const {
  ApplyHalfSizes(s);
  s.color = PackedColor(s.alpha);
  switch (orientation_.Value()) {
    case kAxesTurned:
      s.xAxis = math::TransformCoord({1.0f, 0.0f, 0.0f}, direction_matrix_);
      s.yAxis = math::TransformCoord({0.0f, 1.0f, 0.0f}, direction_matrix_);
      break;
    case kAxesFixed:
      s.xAxis = {1.0f, 0.0f, 0.0f};
      s.yAxis = {0.0f, 1.0f, 0.0f};
      break;
    default:
      // Mirrored modes set the axes as the sprite moves.
      break;
  }
}

void ZQ_FlowConstructor::InitSprite(SpriteParticle& s) {
  const float lateral = sprite_random::Unit() * 2.0f - 1.0f;
  s.position = RandomPlacementPoint();
  s.direction = {1.0f, 1.0f, 0.0f};
  // velocity.z holds the sideways share, from -1 to 1, not a depth speed; UpdateSprite works out
  // the x and y speeds anew.
  s.velocity = {0.0f, 0.0f, lateral};
  ApplySpriteLook(s);
}

void ZQ_FlowConstructor::UpdateSprite(SpriteParticle& s) {
  const float step = ClockStep();
  const float amplitude = lateral_.Result();
  const float lateral = s.velocity.z;
  const math::Vec3 d = XYOf(direction_), l = XYOf(lateral_vector_);
  // With flow (100, 0), sideways vector (0, 1), share 0.5, amplitude 30 and size factor 0.5 this
  // gives vx 50 and vy 7.5.
  const float vx = (d.x * s.direction.x + l.x * lateral * amplitude) * s.sizeFactor;
  const float vy = (d.y * s.direction.y + l.y * lateral * amplitude) * s.sizeFactor;
  if (!s.waiting) {
    s.position.x += step * vx;
    s.position.y += step * vy;
  }

  // The first control that reports true ends the loop, so a later side does not act on the sprite
  // in this update.
  for (const ZQ_BoundControl& control : bounds_)
    if (control.Apply(s, *this)) break;
  if (s.waiting) SetHiddenSprite(true);

  switch (orientation_.Value()) {
    case kFaceHorizontal:
      // copysign gives 1 or -1 even for a speed of 0, so the axis never shrinks to zero length.
      s.xAxis = {std::copysign(1.0f, vx), 0.0f, 0.0f};
      s.yAxis = {0.0f, 1.0f, 0.0f};
      break;
    case kFaceVertical:
      s.xAxis = {1.0f, 0.0f, 0.0f};
      s.yAxis = {0.0f, std::copysign(1.0f, vy), 0.0f};
      break;
    default:
      break;
  }

  // A rate of 0 never re-draws the wander.
  const float rate = wander_.Result();
  if (rate > 0.0f && std::isfinite(rate) && ClockTotal() - s.decisionTime > 1.0 / double(rate)) {
    // A rate of 0.5 leads here once more than 2 seconds have passed. The time is marked even when
    // Odd() refuses a new share, so the sprite then waits a full period again.
    s.decisionTime = ClockTotal();
    if (sprite_random::Odd()) s.velocity.z = sprite_random::Unit() * 2.0f - 1.0f;
  }
  s.color = PackedColor(s.alpha);
}

// --- record --------------------------------------------------------------------

void ZQ_FlowConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(angle_.Value());
  ar->WriteUInt(lateral_.Value());
  ar->WriteUInt(wander_.Value());
  ar->WriteFloat(speed_);
  ar->WriteInt(orientation_.Value());
  for (const ZQ_BoundControl& control : bounds_) control.SaveRecord(ar);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_FlowConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // Stored as read; the clone made at slide start derives the rest.
  angle_.Store(ar.Read<uint32_t>());
  lateral_.Store(ar.Read<uint32_t>());
  wander_.Store(ar.Read<uint32_t>());
  speed_ = FiniteOr(ar.Read<float>(), 0.0f);
  // A version 1 record goes from the speed straight to the base record, and version 3 has the
  // orientation but no bounds; absent fields keep their present values.
  if (version >= 2) {
    const int32_t mode = ar.Read<int32_t>();
    // Version 2 knew only fixed and turned axes.
    orientation_.Store(version == 2 ? (mode != 0 ? kAxesTurned : kAxesFixed) : mode);
  }
  if (version >= 4)
    for (ZQ_BoundControl& control : bounds_) control.LoadRecord(ar);
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_RainConstructor ----------------------------------------------------------

ZQ_RainConstructor::ZQ_RainConstructor() : streak_matrix_(math::RotationZ(3.0f * math::kPi / 2.0f)) {
  // The direction follows in the clone, which sees the angle as it is.
  Angle().Assign(270u);
  LateralAmplitude().SetValue(0u);
  SetFlowSpeed(2000.0f);
  SetSizeFactors(0.5f, 1.0f);
  Orientation().Assign(kAxesTurned);
}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_RainConstructor::Clone() const {
  return std::make_unique<ZQ_RainConstructor>(*this);
}

void ZQ_RainConstructor::InitSprite(SpriteParticle& s) {
  ZQ_FlowConstructor::InitSprite(s);
  s.alpha = sprite_random::Unit();
  // Repeated because the flow call coloured the sprite with its former alpha. It also sets turned
  // axes afresh, so the streak turn does not add up over restarts.
  ApplySpriteLook(s);
  // The streak picture stands upright again after the angle's turn.
  if (Orientation().Value() == kAxesTurned) {
    // At angle 270 the flow matrix turns by 90 degrees and this one by 270, together a full 360.
    s.xAxis = math::TransformCoord(s.xAxis, streak_matrix_);
    s.yAxis = math::TransformCoord(s.yAxis, streak_matrix_);
  }
}

void ZQ_RainConstructor::UpdateSprite(SpriteParticle& s) {
  const float alpha = s.alpha;
  s.alpha = 1.0f;
  ZQ_FlowConstructor::UpdateSprite(s);
  // From 0.9 at rate 0.5, a step of 0.4 s gives 1.1; with an upper limit of 1 the alpha is held at
  // 1 and the rate becomes -0.5.
  s.alpha = alpha + s.rate * ClockStep();
  if (s.alpha < MinAlpha()) {
    // InitSprite draws a random alpha, so the limit is set after it and the sprite fades in from
    // there.
    InitSprite(s);
    s.alpha = MinAlpha();
    s.rate = -s.rate;
  } else if (s.alpha > MaxAlpha()) {
    s.alpha = MaxAlpha();
    s.rate = -s.rate;
  }
  s.color = PackedColor(s.alpha);
}

void ZQ_RainConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_FlowConstructor::SaveRecord(ar);
}

// The version goes unused: the nested flow record has its own, which decides its fields.
void ZQ_RainConstructor::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_FlowConstructor::LoadRecord(ar); }
