#include "objects/sprites/explosion.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/gfx/effect.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/timing/legacy_time_line.h"
#include "scene/timing/time_line.h"

namespace {

// A COLORREF (red in the low byte) as three channels 0..1.
void ChannelsOf(uint32_t rgb, float out[3]) {
  out[0] = float(rgb & 0xFF) / 255.0f;
  out[1] = float(rgb >> 8 & 0xFF) / 255.0f;
  out[2] = float(rgb >> 16 & 0xFF) / 255.0f;
}

float UnitDraw(int draw) { return float(draw) / float(plat::kRandMax); }

// The current texture of the link's set; none without a manager.
TextureRef CurrentPicture(const ZQ_ImageFileLink& link) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  return manager ? manager->GetTextureSet(link).CurrentTexture() : nullptr;
}

}  // namespace

ZQ_ExplosionConstructor::ZQ_ExplosionConstructor() {
  SetScales();
  noise_level_.SetValue(21u);
  noise_second_.SetValue(15u);
  noise_third_.SetValue(42u);
  drift_speed_.SetValue(50u);
  Size().SetValue(250u);
  Speed().SetValue(100u);
}

ZQ_ExplosionConstructor::~ZQ_ExplosionConstructor() = default;

void ZQ_ExplosionConstructor::SetScales() {
  noise_level_.SetScaleOffset(-0.01f, 1.0f);
  noise_second_.SetScaleOffset(0.01f, 0.0f);
  noise_third_.SetScaleOffset(0.01f, 0.0f);
  drift_speed_.SetScaleOffset(0.005f, 0.0f);
}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_ExplosionConstructor::Clone() const {
  return std::make_unique<ZQ_ExplosionConstructor>(*this);
}

void ZQ_ExplosionConstructor::Reset() {
  previous_ = {};
  current_ = {};
  burst_counter_ = 1;
  drift_speed_.ResetClock();
}

int32_t ZQ_ExplosionConstructor::LineState() const {
  const TPX_Timing* line = Timing().Current();
  return line ? line->GetState() : TPX_Timing::kOn;
}

float ZQ_ExplosionConstructor::LineValue() const {
  const TPX_Timing* line = Timing().Current();
  return line ? line->GetValue() : 1.0f;
}

// --- attach, update, draw ----------------------------------------------------------

void ZQ_ExplosionConstructor::LoadEffect() {
  ZQ_StatBaseFXCtrl::LoadEffect();
  gradient_texture_ = CurrentPicture(Image());
  noise_texture_ = CurrentPicture(SecondImage());
  NextNoiseOffsets();
}

void ZQ_ExplosionConstructor::NextNoiseOffsets() {
  if (random_.Value() != 0) {
    const float x = UnitDraw(plat::Rand());
    current_ = {x, UnitDraw(plat::Rand())};
    return;
  }
  // Burst n takes the n-th pair after the seed, as if the sequence were
  // replayed from it.
  if (burst_counter_ == 1) draws_ = plat::SeededRand(seed_.Value());
  const float x = UnitDraw(draws_.Next());
  current_ = {x, UnitDraw(draws_.Next())};
  ++burst_counter_;
}

void ZQ_ExplosionConstructor::UpdateSprite(SpriteParticle& s) {
  const double clock = ClockTotal();
  // Only the first sprite of a frame finds a step: the clock has moved on
  // to this frame for the others.
  drift_speed_.Advance(clock);
  const int32_t state = LineState();
  if (state == TPX_Timing::kOff) {
    previous_ = {};
    current_ = {};
    burst_counter_ = 1;
    drift_speed_.ResetClock();
  }
  s.position = Centre().Value();
  float growth = 1.0f;
  if (state == TPX_Timing::kFadingIn) {
    const float v = LineValue();
    s.alpha = std::min(v * 5.0f, 1.0f);
    s.color = PackedColor(s.alpha);
    growth = 0.25f + 0.75f * v;
  }
  const float half = state == TPX_Timing::kOff ? 0.0f : float(Size().Value() / 2) * growth;
  s.halfWidth = half;
  s.halfHeight = half;

  // A new burst at each whole second, here rather than where it is drawn:
  // a frame may be drawn once per monitor. The burst second lets only the
  // first sprite of a frame take it.
  const double second = std::trunc(clock);
  if (second > burst_second_) {
    previous_ = current_;
    NextNoiseOffsets();
    burst_second_ = second;
  }
}

math::Vec2 ZQ_ExplosionConstructor::DriftShift() const {
  const math::Vec4& d = drift_direction_.Direction();
  const double t = drift_speed_.Total();
  return {float(std::fmod(-(double(d.x) * t), kDriftWrap)), float(std::fmod(-(double(d.y) * t), kDriftWrap))};
}

bool ZQ_ExplosionConstructor::RenderEffect(ZQ_ABRender&, ParticleGeomArray&) {
  gfx::Effect* e = GetEffect().get();
  if (!e || !gradient_texture_) return false;
  float color1[3], color2[3];
  ChannelsOf(Color().Value(), color1);
  ChannelsOf(second_color_.Value(), color2);
  // Without the noise picture the effect would read white: no noise.
  const bool noise = noise_texture_ != nullptr;
  const float params[3] = {noise ? noise_level_.Result() : 0.0f, noise ? noise_second_.Result() : 0.0f,
                           noise_third_.Result()};
  double whole = 0.0;
  const float f = float(std::modf(ClockTotal(), &whole));
  const math::Vec2 drift = DriftShift();
  const float shift[4] = {previous_.x + drift.x, previous_.y + drift.y, current_.x + drift.x, current_.y + drift.y};
  const float time[2] = {f, 1.0f - f};
  const int32_t state = LineState();
  float p3 = 0.0f, p1 = 0.0f;
  if (state == TPX_Timing::kFadingOut) p3 = 1.0f - LineValue();
  if (state == TPX_Timing::kFadingIn) p1 = (1.0f - LineValue()) * 2.0f;
  const float phase3[2] = {p3, 1.0f - p3};

  // The effect is shared: every value it draws with is set here.
  e->SetTechnique(kTechniques[0]);
  e->SetTexture("GradientTex", gradient_texture_);
  e->SetTexture("NoiseTex", noise_texture_);
  e->SetFloatArray("color1", color1, 3);
  e->SetFloatArray("color2", color2, 3);
  e->SetFloatArray("noise_shift", shift, 4);
  e->SetFloatArray("noise_params", params, 3);
  e->SetFloatArray("time", time, 2);
  e->SetFloatArray("phase_3rd", phase3, 2);
  e->SetFloat("phase_1st", p1);
  return true;
}

// --- record --------------------------------------------------------------------------

void ZQ_ExplosionConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(noise_level_.Value());
  ar->WriteUInt(noise_second_.Value());
  ar->WriteUInt(noise_third_.Value());
  ar->WriteUInt(drift_direction_.Value());
  ar->WriteUInt(drift_speed_.Value());
  ar->WriteUInt(seed_.Value());
  ar->WriteInt(random_.Value());
  ar->WriteULong(second_color_.Value());
  ZQ_StatBaseFXCtrl::SaveRecord(ar);
}

void ZQ_ExplosionConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  noise_level_.SetValue(ar.Read<uint32_t>());
  noise_second_.SetValue(ar.Read<uint32_t>());
  noise_third_.SetValue(ar.Read<uint32_t>());
  drift_direction_.Store(ar.Read<uint32_t>());
  drift_speed_.Store(ar.Read<uint32_t>());
  // Milliseconds: fade-in, on, fade-out, and the off length in two parts.
  uint32_t legacy[5] = {};
  if (version < 2)
    for (uint32_t& v : legacy) v = ar.Read<uint32_t>();
  seed_.Store(ar.Read<uint32_t>());
  random_.Store(ar.Read<int32_t>());
  second_color_.Store(ar.Read<uint32_t>());
  ZQ_StatBaseFXCtrl::LoadRecord(ar);
  if (version >= 2) return;
  // The time line counts hundredths; the off parts are summed without
  // wrapping.
  const unsigned on = legacy[1] / 10;
  const auto off = unsigned((uint64_t(legacy[3]) + legacy[4]) / 10);
  AttachLegacyTimeLine(Timing(), {.onLow = on,
                                  .onHigh = on,
                                  .offLow = off,
                                  .offHigh = off,
                                  .fadeIn = legacy[0] / 10,
                                  .fadeOut = legacy[2] / 10});
}
