/*
 * Turns stored whole numbers into bytes, clock steps, item counts, random factors and envelope
 * levels. Setting a value refreshes its scaled result, which the clock and the counter read on
 * each call, so a new speed or rate takes effect at the next one. Both keep a last time, which a
 * backwards jump lowers.
 */
#include "scene/params/scaled_param.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "platform/random.h"

template class UINTSclaleTo<float>;
template class UINTSclaleTo<unsigned char>;

namespace scaled_detail {
uint8_t ToByte(float v) {
  if (!std::isfinite(v)) return 0;
  // Converting a float outside the int64_t range is undefined, hence the clamp; the low byte then
  // wraps, 300 to 44 and -3.5 to 253.
  const double clamped = std::clamp(static_cast<double>(v), -9.0e18, 9.0e18);
  return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(clamped)));
}
}  // namespace scaled_detail

float MediaSpeedParam::Advance(double t) {
  if (!std::isfinite(t)) {
    step_ = 0.0f;
    return step_;
  }
  if (t < last_time_) last_time_ = t;
  const double step = std::min(t - last_time_, static_cast<double>(kMaxStep));
  const double scaled = step * static_cast<double>(result_);
  step_ = static_cast<float>(scaled);
  // The whole gap is consumed even when capped: from 1.0 to 5.0 at speed 2 the clock gains about
  // 0.4, not 8.
  last_time_ = t;
  // A speed result that is not finite would stop the clock for good.
  if (std::isfinite(scaled)) elapsed_ += scaled;
  return step_;
}

uint32_t PerSecondCounter::Take(double t) {
  if (t < last_count_time_) {
    last_count_time_ = t;
    return 0;
  }
  const double due = static_cast<double>(result_) * (t - last_count_time_);
  // Written negated so that not a number also gives 0. At 4 per second, 0.125 s makes 0.5 due; the
  // time stays, and another 0.125 s completes one.
  if (!(due >= 1.0)) return 0;
  last_count_time_ = t;
  return due >= kMaxPerCall ? kMaxPerCall : static_cast<uint32_t>(due);
}

void TPX_MediaFloat::ApplyCommand(int32_t command, MediaControl* origin) {
  float v = Value();
  if (command == 0) {
    v += 1.0f;
  } else if (command == 1) {
    v -= 1.0f;
  } else {
    return;
  }
  SetValue(v, origin);
}

float MediaRange::Random() const {
  const uint64_t low = low_.Value();
  const uint64_t high = high_.Value();
  uint64_t v = low;
  // In 64 bits the span cannot wrap to 0 for the full 32-bit range; 50 and 150 give a span of 101.
  if (low < high) v = low + static_cast<uint64_t>(plat::Rand()) % (high - low + 1);
  return static_cast<float>(v) * 0.01f;
}

AgeEnvelope::AgeEnvelope() {
  for (UINTSclaleTo<float>* p : {&rise_end_, &fall_start_, &start_level_, &end_level_}) {
    p->SetScaleOffset(0.01f, 0.0f);
  }
  // With the other three at 0, this makes EnvelopeFactor 1 at every position.
  fall_start_.SetValue(100u);
}

void AgeEnvelope::Assign(const AgeEnvelope& other) {
  rise_end_.SetValue(other.rise_end_.Value());
  fall_start_.SetValue(other.fall_start_.Value());
  start_level_.SetValue(other.start_level_.Value());
  end_level_.SetValue(other.end_level_.Value());
}

void ReadAgeEnvelope(ArchiveHolder& ar, AgeEnvelope& envelope) {
  for (UINTSclaleTo<float>* p : {&envelope.RiseEnd(), &envelope.FallStart(),
                                 &envelope.StartLevel(), &envelope.EndLevel()}) {
    uint32_t v = 0;
    ar->ReadUInt(v);
    p->SetValue(v);
  }
}

void WriteAgeEnvelope(ArchiveHolder& ar, const AgeEnvelope& envelope) {
  ar->WriteUInt(envelope.RiseEnd().Value());
  ar->WriteUInt(envelope.FallStart().Value());
  ar->WriteUInt(envelope.StartLevel().Value());
  ar->WriteUInt(envelope.EndLevel().Value());
}
