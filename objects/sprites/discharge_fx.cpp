#include "objects/sprites/discharge_fx.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/archive_holder.h"
#include "objects/sprites/sprite_random.h"

namespace {

// A point of the document or of an editor as the line uses it: a
// coordinate that is not a number counts as 0, and none is far enough
// out for a difference of two to overflow.
float SafeCoordinate(float v) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, -ZQ_DischargeFXConstructor::kMaxCoordinate, ZQ_DischargeFXConstructor::kMaxCoordinate);
}
math::Vec3 SafePoint(const math::Vec3& p) { return {SafeCoordinate(p.x), SafeCoordinate(p.y), SafeCoordinate(p.z)}; }

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The draws one line takes: two for every segment but the last.
uint64_t DrawsPerLine(uint32_t segments) { return segments == 0 ? 0 : 2 * (uint64_t(segments) - 1); }

// rand() / 32767 x 2J - J, from the draws set aside for the line.
float Swerve(plat::SeededRand& draws, float jitter) {
  return float(draws.Next()) / float(plat::kRandMax) * (2.0f * jitter) - jitter;
}

// The blend of two segments past the new line stays within reach of the
// float range, whatever the document's speeds: a morph this far past the
// new line has long left the scene.
constexpr float kMaxBlend = 1000.0f;

}  // namespace

ZQ_DischargeFXConstructor::ZQ_DischargeFXConstructor() {
  SetScales();
  jitter_.SetValue(50u);
  flicker_.SetValue(100u);
  morph_.SetValue(50u);
  EffectLink().SetKey(CommonResKey(kEffectId));
  Size().SetValue(50u);
  BlendMode().SetValue(1);
  Color().SetValue(0xFFFFCCu);
  GlowColorParam().SetValue(0xFF9900u);
}

ZQ_DischargeFXConstructor::ZQ_DischargeFXConstructor(const ZQ_DischargeFXConstructor&) = default;

ZQ_DischargeFXConstructor::~ZQ_DischargeFXConstructor() = default;

void ZQ_DischargeFXConstructor::SetScales() {
  jitter_.SetScaleOffset(0.01f, 0.0f);
  flicker_.SetScaleOffset(-0.001f, 0.1f);
  morph_.SetScaleOffset(0.1f, 0.0f);
}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_DischargeFXConstructor::Clone() const {
  return std::make_unique<ZQ_DischargeFXConstructor>(*this);
}

void ZQ_DischargeFXConstructor::Reset() {
  ZQ_GlowEffectCtrl::Reset();
  line_time_ = 0.0;
}

// --- attach and update ----------------------------------------------------------------

void ZQ_DischargeFXConstructor::LoadEffect() {
  // The sprites were made with the points the object had until now.
  DrawPendingLines();
  // The texture choice decides the picture: the record's image is never
  // loaded, only ours.
  ZQ_FXParticleSystemCtrl::LoadEffect();
  Image().SetKey(CommonResKey(texture_choice_.Value() != 0 ? kThinBoltId : kPlasmaBoltId));
  TakeTextures();
  if (KeepGuid()) return;
  start_.Assign(math::Vec3(100.0f, 100.0f, 0.0f));
  end_.Assign(math::Vec3(SceneWidth() * RightFraction() - 100.0f, SceneHeight() * BottomFraction() - 100.0f, 0.0f));
  SetKeepGuid(true);
}

void ZQ_DischargeFXConstructor::UpdateEffect() {
  DrawPendingLines();
  segment_ = 0;
  const double total = ClockTotal();
  if (total < line_time_) line_time_ = total;  // the clock was set back
  if (!(total - line_time_ > kLineInterval)) return;
  line_time_ = total;
  // The new line becomes the previous one; the other's room takes the next.
  std::swap(previous_, new_line_);
  plat::SeededRand draws = plat::ReserveRand(DrawsPerLine(CappedSpriteCount()));
  GenerateLine(new_line_, draws);
}

void ZQ_DischargeFXConstructor::InitSprite(SpriteParticle&) {
  // Both lines, as many draws as drawing them takes; an earlier sprite's
  // drawing is never seen, so its draws are only passed over.
  pending_draws_ = plat::ReserveRand(2 * DrawsPerLine(CappedSpriteCount()));
  lines_pending_ = true;
}

void ZQ_DischargeFXConstructor::DrawPendingLines() {
  if (!lines_pending_) return;
  lines_pending_ = false;
  plat::SeededRand draws = pending_draws_;
  GenerateLine(previous_, draws);
  GenerateLine(new_line_, draws);
}

void ZQ_DischargeFXConstructor::GenerateLine(std::vector<Segment>& line, plat::SeededRand& draws) {
  // Both follow the count: lines longer than it, after a shrink, would
  // divide by n - i = 0.
  const uint32_t n = CappedSpriteCount();
  previous_.resize(n);
  new_line_.resize(n);
  line.resize(n);
  const math::Vec3 a = SafePoint(start_.Value());
  const math::Vec3 b = SafePoint(end_.Value());
  const float jitter = jitter_.Result();
  const math::Vec3 side = math::Normalize(math::Vec3(b.y - a.y, -(b.x - a.x), 0.0f));
  math::Vec3 cur = a;
  for (uint32_t i = 0; i < n; ++i) {
    const math::Vec3 d = b - cur;
    const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float len = dist / float(n - i);
    math::Vec3 h = d;
    if (i + 1 < n) {
      const float r1 = Swerve(draws, jitter);
      const float r2 = Swerve(draws, jitter);
      h = math::Vec3(d.x + r1 * d.y, d.y + r2 * d.x, 2.0f * d.z);
    }
    Segment& s = line[i];
    s.heading = math::Normalize(h);
    s.side = side;
    s.middle = cur + s.heading * len / 2.0f;
    s.length = len;
    cur = cur + s.heading * len;
  }
}

void ZQ_DischargeFXConstructor::TakeFrameValues() {
  const float f = std::min(float((ClockTotal() - line_time_) * double(morph_.Result())), kMaxBlend);
  frame_.blend = std::isfinite(f) ? f : 0.0f;
  frame_.halfHeight = float(Size().Value()) * 0.5f;
  frame_.time = LastTime();
  frame_.flicker = double(flicker_.Result());
  frame_.count = CappedSpriteCount();
  frame_.segments = uint32_t(std::min(previous_.size(), new_line_.size()));
  frame_.colour = PackedColor(1.0f);
}

void ZQ_DischargeFXConstructor::UpdateSprite(SpriteParticle& s) {
  const uint32_t k = uint32_t(segment_++);
  if (k == 0) TakeFrameValues();
  // A sprite the lines do not reach (they follow the count at the next
  // line) stays as it was.
  if (k >= frame_.segments) return;
  const Segment& from = previous_[k];
  const Segment& to = new_line_[k];
  const float f = frame_.blend;
  s.xAxis = from.heading + (to.heading - from.heading) * f;
  s.yAxis = from.side + (to.side - from.side) * f;
  s.halfWidth = (from.length + (to.length - from.length) * f) * 0.5f;
  s.halfHeight = frame_.halfHeight;
  s.direction = {};
  s.velocity = {};
  s.position = from.middle + (to.middle - from.middle) * f;

  const double t = frame_.time;
  if (t < s.decisionTime) s.decisionTime = t;  // the object's time was set back
  if (t - s.decisionTime > frame_.flicker) {
    s.decisionTime = t;
    // An even draw the lower half, an odd one the upper; an odd second draw
    // turns it over. Worked out without branches: the draws are coin tosses.
    const float low = float(!sprite_random::Odd()) * 0.5f;
    const float turned = float(sprite_random::Odd()) * 0.5f;
    s.vStart = low + turned;
    s.vEnd = low + 0.5f - turned;
  }
  s.uEnd = k + 1 == frame_.count ? 1.0f : kJoinEnd;
  s.uStart = k == 0 ? 0.0f : kJoinStart;
  s.color = s.alpha == 1.0f ? frame_.colour : PackedColor(s.alpha);
}

// --- record ----------------------------------------------------------------------------

void ZQ_DischargeFXConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  for (const math::Vec3* p : {&start_.Value(), &end_.Value()}) {
    ar->WriteFloat(p->x);
    ar->WriteFloat(p->y);
    ar->WriteFloat(p->z);
  }
  ar->WriteUInt(jitter_.Value());
  ar->WriteInt(texture_choice_.Value());
  ar->WriteUInt(flicker_.Value());
  ar->WriteUInt(morph_.Value());
  ZQ_GlowEffectCtrl::SaveRecord(ar);
}

void ZQ_DischargeFXConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  for (MediaParamT<math::Vec3>* p : {&start_, &end_}) {
    math::Vec3 v;
    v.x = FiniteOrZero(ar.Read<float>());
    v.y = FiniteOrZero(ar.Read<float>());
    v.z = FiniteOrZero(ar.Read<float>());
    p->Store(v);
  }
  // Each told only when it differs: the results follow the values.
  jitter_.SetValue(ar.Read<uint32_t>());
  texture_choice_.Store(ar.Read<int32_t>());
  flicker_.SetValue(ar.Read<uint32_t>());
  morph_.SetValue(ar.Read<uint32_t>());
  ZQ_GlowEffectCtrl::LoadRecord(ar);
}
