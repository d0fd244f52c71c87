#include "objects/sprites/placed_sprites.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "objects/sprites/sprite_random.h"
#include "scene/render/render_context.h"
#include "scene/resman/doc_res_manager.h"

namespace {

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The flowers and the grass fade with their time line in effect mode 1 only.
uint32_t SwayColor(const ZQ_BaseSpriteProp& owner, uint32_t packed) {
  return owner.Timing().Effect().Value() == 1 ? owner.ZQ_BaseSpriteProp::GetVertexColor(packed) : packed;
}

// The sine of a wave's argument (a few turns at most) as a polynomial after
// reducing it by half turns, within 2.1e-7 of the sine there and a third of
// sinf's cost: the grass takes one for every blade in every frame. Far or not
// finite arguments go to sinf.
float WaveSin(float x) {
  if (!(std::fabs(x) < 1.0e4f)) return std::sin(x);
  // Half a turn in two parts (Cody and Waite), so r is exact to float.
  constexpr float kHalfTurnHigh = 3.140625f, kHalfTurnLow = 9.67653589793e-4f;
  const float k = std::nearbyint(x * (1.0f / std::numbers::pi_v<float>));
  const float r = (x - k * kHalfTurnHigh) - k * kHalfTurnLow;
  const float r2 = r * r;
  // Taylor to r^11 on [-pi / 2, pi / 2]: the first term left out is under 6e-8.
  const float sine =
      r * (1.0f + r2 * (-1.0f / 6.0f +
                        r2 * (1.0f / 120.0f + r2 * (-1.0f / 5040.0f + r2 * (1.0f / 362880.0f + r2 * (-1.0f / 39916800.0f))))));
  return (static_cast<int64_t>(k) & 1) ? -sine : sine;
}

}  // namespace

float SwaySkew(float s, float amplitudeDegrees) {
  // Also an amplitude that is not a number stays upright.
  float angle = s * amplitudeDegrees;
  angle = std::isnan(angle) ? 0.0f : std::clamp(angle, -kMaxSwayDegrees, kMaxSwayDegrees);
  const float x = angle * (math::kPi / 180.0f);
  // Sways are mostly of a few degrees; up to 0.2 rad the series to x^7 is
  // the tangent to float precision, at a fraction of its cost.
  if (std::fabs(x) > 0.2f) return std::tan(x);
  const float x2 = x * x;
  return x * (1.0f + x2 * (1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (17.0f / 315.0f))));
}

// --- ZQ_StatObjConstructor ------------------------------------------------------------

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_StatObjConstructor::Clone() const {
  return std::make_unique<ZQ_StatObjConstructor>(*this);
}

std::unique_ptr<ZQ_ABObj> ZQ_StatObjConstructor::CreateRenderObject() const {
  if (!KeepGuid()) {
    // Placed once, on the document object (which the document owns as a
    // mutable object), so that saving keeps the place it plays at.
    auto& self = const_cast<ZQ_StatObjConstructor&>(*this);
    const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
    self.box_.First().Store(scene.sceneWidth / 2);
    self.box_.Second().Store(scene.sceneHeight / 2);
    self.SetKeepGuid(true);
  }
  return ZQ_ParticleSystemCtrl::CreateRenderObject();
}

QuadVertexSet ZQ_StatObjConstructor::GetPlacementQuad() const {
  QuadVertexSet q;
  q.SetCorners(float(box_.Left().Value()), float(box_.Top().Value()), float(box_.Right().Value()),
               float(box_.Bottom().Value()));
  return q;
}

bool ZQ_StatObjConstructor::HitTest(float x, float y) const {
  const RenderContext& context = CurrentRenderContext();
  return box_.ContainsPoint(x, y, context.InverseView(), context.InverseZoomMatrix());
}

void ZQ_StatObjConstructor::InitSprite(SpriteParticle& s) {
  const math::Vec3 centre = Centre();
  s.position.x = centre.x;
  s.position.y = centre.y;
  ApplyHalfSizes(s);
  s.color = PackedColor(s.alpha);
  // Reduced before the sign: every stored angle turns as its remainder.
  const float degrees = float(angle_.Value() % 360u);
  rotation_ = math::RotationZ(degrees * -math::kPi / 180.0f);
  s.xAxis = math::TransformCoord({1.0f, 0.0f, 0.0f}, rotation_);
  s.yAxis = math::TransformCoord({0.0f, 1.0f, 0.0f}, rotation_);
  FitBoxToSprite(s);
}

void ZQ_StatObjConstructor::FitBoxToSprite(const SpriteParticle& s) {
  const float x = s.position.x, y = s.position.y;
  const float wx = std::fabs(s.halfWidth * s.xAxis.x), hx = std::fabs(s.halfHeight * s.yAxis.x);
  const float hy = std::fabs(s.halfHeight * s.yAxis.y), wy = std::fabs(s.halfWidth * s.xAxis.y);
  box_.Left().Assign(TruncatedPixel(x - wx - hx));
  box_.Right().Assign(TruncatedPixel(x + wx + hx));
  box_.Top().Assign(TruncatedPixel(y - hy - wy));
  box_.Bottom().Assign(TruncatedPixel(y + hy + wy));
}

void ZQ_StatObjConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaRectangle(ar, box_);
  ar->WriteUInt(angle_.Value());
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_StatObjConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadMediaRectangle(ar, box_);
  angle_.Store(ar.Read<uint32_t>());
  if (version < 2) {
    FlipVertical().Store(ar.Read<int32_t>());
    FlipHorizontal().Store(ar.Read<int32_t>());
  }
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_FlowerConstructor ----------------------------------------------------------

ZQ_FlowerConstructor::ZQ_FlowerConstructor(const ZQ_FlowerConstructor& other)
    : ZQ_StatObjConstructor(other),
      amplitude_(FiniteOr(other.amplitude_, kDefaultAmplitude)),
      reserved_(other.reserved_) {}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_FlowerConstructor::Clone() const {
  return std::make_unique<ZQ_FlowerConstructor>(*this);
}

void ZQ_FlowerConstructor::UpdateSprite(SpriteParticle& s) {
  const float c = SwaySkew(float(std::sin(AnimationClock() + double(s.velocity.y))), amplitude_);
  s.yAxis = math::TransformCoord({c, 1.0f, 0.0f}, RotationMatrix());
  // The skew moves the upper edge; the centre moves back by half of it, so
  // the lower edge stays.
  const math::Vec3 centre = Centre();
  s.position.x = centre.x - s.xAxis.x * s.halfHeight * c;
  s.position.y = centre.y - s.xAxis.y * s.halfHeight * c;
}

uint32_t ZQ_FlowerConstructor::GetVertexColor(uint32_t packed) const { return SwayColor(*this, packed); }

void ZQ_FlowerConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteFloat(amplitude_);
  ZQ_StatObjConstructor::SaveRecord(ar);
}

void ZQ_FlowerConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  amplitude_ = FiniteOr(ar.Read<float>(), kDefaultAmplitude);
  ZQ_StatObjConstructor::LoadRecord(ar);
}

// --- ZQ_DischargeConstructor -------------------------------------------------------

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_DischargeConstructor::Clone() const {
  return std::make_unique<ZQ_DischargeConstructor>(*this);
}

int32_t ZQ_DischargeConstructor::NextFrame(int32_t frame) const {
  const int64_t n = AtlasFrames();
  if (n <= 1) return 0;
  for (int i = 0; i < kMaxDraws; ++i) {
    const int64_t r = plat::Rand() % n;
    if (r != frame) return int32_t(r);
  }
  return ZQ_StatObjConstructor::NextFrame(frame);
}

void ZQ_DischargeConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_StatObjConstructor::SaveRecord(ar);
}

void ZQ_DischargeConstructor::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_StatObjConstructor::LoadRecord(ar); }

// --- ZQ_GrassConstructor -----------------------------------------------------------

ZQ_GrassConstructor::ZQ_GrassConstructor(const ZQ_GrassConstructor& other)
    : ZQ_ParticleSystemCtrl(other), amplitude_(FiniteOr(other.amplitude_, kDefaultAmplitude)) {}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_GrassConstructor::Clone() const {
  return std::make_unique<ZQ_GrassConstructor>(*this);
}

void ZQ_GrassConstructor::InitSprite(SpriteParticle& s) {
  const float W = SceneWidth(), H = SceneHeight();
  const float x = sprite_random::Between(W * LeftFraction(), W * RightFraction());
  s.position.x = x;
  s.velocity.z = x;
  s.position.y = H * BottomFraction() - s.halfHeight;
  s.velocity.y = sprite_random::Unit() * 1.5707964f;
  s.xAxis = {sprite_random::Odd() ? -1.0f : 1.0f, 0.0f, 0.0f};
}

void ZQ_GrassConstructor::UpdateSprite(SpriteParticle& s) {
  // The clock, which runs for the life of the scene, is taken mod 2 pi in
  // double once a frame; every blade's wave is then a float of one turn.
  if (ClockTotal() != wave_clock_) {
    wave_clock_ = ClockTotal();
    wave_turn_ = float(std::fmod(wave_clock_, 2.0 * std::numbers::pi));
  }
  const float W = SceneWidth();
  if (W != wave_width_) {
    wave_width_ = W;
    wave_across_ = 2.0f * math::kPi / (W == 0.0f ? 1.0f : W);
  }
  const float c = SwaySkew(WaveSin(wave_turn_ + Phase(s) + s.position.x * wave_across_), amplitude_);
  s.yAxis = {c, 1.0f, 0.0f};
  s.position.x = BaseX(s) - s.halfHeight * c;
}

uint32_t ZQ_GrassConstructor::GetVertexColor(uint32_t packed) const { return SwayColor(*this, packed); }

void ZQ_GrassConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteFloat(amplitude_);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_GrassConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  amplitude_ = FiniteOr(ar.Read<float>(), kDefaultAmplitude);
  ZQ_BaseSpriteProp::LoadRecord(ar);
}
