#include "objects/sprites/light_sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "document/class_registry.h"
#include "objects/sprites/sprite_random.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/timing/time_line.h"

namespace {

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The pulse of the god rays, sparkles and fog: alpha moves by the sprite's
// rate and turns back at either limit; below the lower one a restarting
// sprite is first placed anew by its object.
inline void OscillateAlpha(ZQ_BaseSpriteProp& owner, SpriteParticle& s, float step, bool restart) {
  s.alpha += s.rate * step;
  if (s.alpha < owner.MinAlpha()) {
    if (restart) owner.InitSprite(s);
    s.alpha = owner.MinAlpha();
    s.rate = -s.rate;
  } else if (s.alpha > owner.MaxAlpha()) {
    s.alpha = owner.MaxAlpha();
    s.rate = -s.rate;
  }
}

// An axis in the plane turned by a turn about z: what TransformCoord gives
// for such a matrix (nothing moves it out of the plane, no translation, w
// stays 1), without the products that only add zeros.
math::Vec3 TurnInPlane(math::Vec3 v, const math::Matrix& turn) {
  const auto& m = turn.m;
  return {v.x * m[0][0] + v.y * m[1][0], v.x * m[0][1] + v.y * m[1][1], v.z};
}

// An axis that a turn left within about 1e-7 of unit length, back at unit
// length: one Newton step of 1 / sqrt is exact to float precision there.
math::Vec3 Renormalised(math::Vec3 v) { return v * (1.5f - 0.5f * math::Dot(v, v)); }

}  // namespace

// --- ZQ_GodRayConstructor ------------------------------------------------------------

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_GodRayConstructor::Clone() const {
  return std::make_unique<ZQ_GodRayConstructor>(*this);
}

float ZQ_GodRayConstructor::Skew() const {
  // Reduced first, so that 360 acts as 0 and 450 as 90; the lean's angle
  // then stays off the poles of the cotangent.
  const int32_t tilt = int32_t(tilt_.Value() % 360u);
  const int32_t lean = std::clamp((tilt < 180 ? 180 : 360) - tilt, kMinLeanDegrees, 180 - kMinLeanDegrees);
  return float(1.0 / std::tan(double(lean) * std::numbers::pi / 180.0));
}

void ZQ_GodRayConstructor::InitSprite(SpriteParticle& s) {
  const float W = SceneWidth(), H = SceneHeight();
  const float x = sprite_random::Between(W * LeftFraction(), W * RightFraction());
  const float y = (H * BottomFraction() - H * TopFraction()) * 0.5f;
  const float vx = sprite_random::Between(-kMaxDrift, kMaxDrift);
  s.direction = {0.0f, 0.0f, 0.0f};
  s.velocity = {vx, 0.0f, 0.0f};
  s.position = {x, y, 0.0f};
  // Neither the picture's aspect nor the size factor: a ray is as wide as
  // the size and as tall as the scene.
  s.halfWidth = float(Size().Value()) * 0.5f;
  s.halfHeight = H * 0.5f;
  s.yAxis = {Skew(), 1.0f, 0.0f};
  s.alpha = sprite_random::Unit();
}

void ZQ_GodRayConstructor::UpdateSprite(SpriteParticle& s) {
  const float step = ClockStep();
  if (ClockTotal() - s.decisionTime > kDriftPeriod) {
    s.decisionTime = ClockTotal();
    if (sprite_random::Odd()) s.velocity = {sprite_random::Between(-kMaxDrift, kMaxDrift), 0.0f, 0.0f};
  }
  s.position += s.velocity * step;
  OscillateAlpha(*this, s, step, true);
  s.color = PackedColor(s.alpha);
}

void ZQ_GodRayConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(tilt_.Value());
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_GodRayConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  tilt_.Store(ar.Read<uint32_t>());
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_SparkleConstructor -----------------------------------------------------------

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_SparkleConstructor::Clone() const {
  return std::make_unique<ZQ_SparkleConstructor>(*this);
}

void ZQ_SparkleConstructor::InitSprite(SpriteParticle& s) {
  const float vx = sprite_random::Between(-kMaxDrift, kMaxDrift);
  const float vy = sprite_random::Between(-kMaxDrift, kMaxDrift);
  s.position = RandomPlacementPoint();
  s.direction = {0.0f, 0.0f, 0.0f};
  s.velocity = {vx, vy, 0.0f};
  s.alpha = sprite_random::Unit();
}

void ZQ_SparkleConstructor::UpdateSprite(SpriteParticle& s) {
  const float step = ClockStep();
  s.position += s.velocity * step;
  OscillateAlpha(*this, s, step, true);
  s.color = PackedColor(s.alpha);
  const float f = float(Size().Value()) * s.sizeFactor * 0.25f;
  s.halfWidth = s.alpha * f + f;
  s.halfHeight = s.halfWidth * 0.5f * s.alpha + f;
}

void ZQ_SparkleConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_SparkleConstructor::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_BaseSpriteProp::LoadRecord(ar); }

// --- ZQ_FogConstructor ---------------------------------------------------------------

ZQ_FogConstructor::ZQ_FogConstructor() {
  SetAlphaRange(AlphaRate(), 0.2f, 1.0f);
  Opacity().SetValue(50u);
}

ZQ_FogConstructor::ZQ_FogConstructor(const ZQ_FogConstructor& other)
    : ZQ_ParticleSystemCtrl(other),
      drift_x_(FiniteOr(other.drift_x_, kDefaultDrift)),
      drift_y_(FiniteOr(other.drift_y_, kDefaultDrift)) {}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_FogConstructor::Clone() const {
  return std::make_unique<ZQ_FogConstructor>(*this);
}

void ZQ_FogConstructor::InitSprite(SpriteParticle& s) {
  s.position = RandomPlacementPoint();
  s.velocity.x = sprite_random::Between(-drift_x_, drift_x_);
  s.velocity.y = sprite_random::Between(-drift_y_, drift_y_);
  s.alpha = sprite_random::Unit();
  s.transform = math::RotationZ(sprite_random::Between(-kMaxTurn, kMaxTurn));
}

void ZQ_FogConstructor::UpdateSprite(SpriteParticle& s) {
  const float step = ClockStep();
  s.position += s.velocity * step;
  OscillateAlpha(*this, s, step, false);

  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  const float x = s.position.x, y = s.position.y;
  if (y > H * BottomFraction()) s.velocity.y = -std::fabs(s.velocity.y);
  if (H * TopFraction() > y) s.velocity.y = std::fabs(s.velocity.y);
  if (W * LeftFraction() > x) s.velocity.x = std::fabs(s.velocity.x);
  if (x > W * RightFraction()) s.velocity.x = -std::fabs(s.velocity.x);

  // Each small turn in float scales the axes a little; unrenormalised, a
  // patch would shrink or grow over days of play.
  s.xAxis = Renormalised(TurnInPlane(s.xAxis, s.transform));
  s.yAxis = Renormalised(TurnInPlane(s.yAxis, s.transform));
  s.color = PackedColor(s.alpha);
}

void ZQ_FogConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteFloat(drift_x_);
  ar->WriteFloat(drift_y_);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_FogConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  drift_x_ = FiniteOr(ar.Read<float>(), kDefaultDrift);
  drift_y_ = FiniteOr(ar.Read<float>(), kDefaultDrift);
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_LightingConstructor ----------------------------------------------------------

ZQ_LightingConstructor::ZQ_LightingConstructor() { BlendMode().Assign(1); }

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_LightingConstructor::Clone() const {
  return std::make_unique<ZQ_LightingConstructor>(*this);
}

void ZQ_LightingConstructor::InitSprite(SpriteParticle& s) {
  ApplyHalfSizes(s);
  s.position = RandomInsetPoint(s);
  const math::Matrix lean = math::RotationZ(sprite_random::Between(-kMaxLean, kMaxLean));
  const float mirror = sprite_random::Odd() ? -1.0f : 1.0f;
  s.xAxis = math::TransformCoord({mirror, 0.0f, 0.0f}, lean);
  s.yAxis = math::TransformCoord({0.0f, 1.0f, 0.0f}, lean);
  s.alpha = 0.0f;
}

void ZQ_LightingConstructor::UpdateSprite(SpriteParticle& s) {
  // The flicker runs on the object clock, the pause on the local time.
  const double t = LastTime(), total = ClockTotal();
  bool fellOut = false;
  if (s.alpha != 0.0f) {
    s.alpha -= ClockStep() * kFadeRate;
    fellOut = !(s.alpha > 0.0f);
    if (total - s.decisionTime > kFlickerPeriod) {
      s.decisionTime = total;
      if (sprite_random::Odd()) s.alpha = 1.0f, fellOut = false;
    }
  } else if (t - s.decisionTime > double(s.pause)) {
    InitSprite(s);
    s.alpha = 1.0f;
    s.decisionTime = total;
  }
  // A flash that fell to 0 exactly is out as much as one that fell below
  // it: it draws nothing and waits a new pause too.
  if (fellOut) {
    s.alpha = 0.0f;
    s.decisionTime = t;
    s.pause = pause_.Random();
  }
  s.color = PackedColor(s.alpha);
}

void ZQ_LightingConstructor::PlayOnRandomTimeLine() {
  TPX_SmartTiming& timing = Timing();
  if (TimeLineReaderRegistry().Find(TPX_RandomTimeLine::kClassName)) timing.Kind().SetValue(1);
  timing.SetFlags(timing.Flags() & ~1u);
}

void ZQ_LightingConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(pause_.Low().Value());
  ar->WriteUInt(pause_.High().Value());
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_LightingConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 2) {
    pause_.Low().Store(ar.Read<uint32_t>());
    pause_.High().Store(ar.Read<uint32_t>());
  }
  ZQ_BaseSpriteProp::LoadRecord(ar);
  PlayOnRandomTimeLine();
}
