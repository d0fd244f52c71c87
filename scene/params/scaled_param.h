#pragma once
// Scaled parameters: an unsigned stored value with a result
// value x scale + offset kept in step by a control that watches the
// parameter itself. Scale and offset belong to the owner's constructor;
// documents store only the unsigned value.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "scene/params/media_param.h"

class ArchiveHolder;

namespace scaled_detail {
// Truncates towards zero and keeps the low 8 bits; values that are not
// finite give 0.
uint8_t ToByte(float v);
}  // namespace scaled_detail

template <class T>
class UINTSclaleTo : public MediaParamT<unsigned>, public MediaControlT<MediaParamT<unsigned>> {
 public:
  using ResultType = T;

  UINTSclaleTo() : MediaParamT<unsigned>(0u) { Attach(this); }
  // The source's scale, offset and value; none of its other controls.
  UINTSclaleTo(const UINTSclaleTo& other)
      : MediaParamT<unsigned>(0u), scale_(other.scale_), offset_(other.offset_) {
    Attach(this);
    value_ = other.value_;
    NotifyChanged(nullptr);
  }
  ~UINTSclaleTo() override {
    // Leave our own list before either base goes.
    MediaParam::RemoveControl(static_cast<MediaControl*>(this));
    MediaControlT<MediaParamT<unsigned>>::Detach();
  }
  // Takes over value, scale and offset, and tells the controls.
  UINTSclaleTo& operator=(const UINTSclaleTo& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  void CopyFrom(const UINTSclaleTo& other) {
    scale_ = other.scale_;
    offset_ = other.offset_;
    value_ = other.value_;
    NotifyChanged(nullptr);
  }

  void OnParamChanged(MediaControl*) override {
    const float r = static_cast<float>(value_) * scale_ + offset_;
    if constexpr (std::is_same_v<T, float>) {
      result_ = r;
    } else {
      result_ = static_cast<T>(scaled_detail::ToByte(r));
    }
  }

  T Result() const { return result_; }
  float Scale() const { return scale_; }
  float Offset() const { return offset_; }
  void SetScaleOffset(float scale, float offset) {
    scale_ = scale;
    offset_ = offset;
    OnParamChanged(nullptr);
  }

 protected:
  T result_{};
  float scale_ = 1.0f;
  float offset_ = 0.0f;
};

extern template class UINTSclaleTo<float>;
extern template class UINTSclaleTo<unsigned char>;

template <class T>
class MediaFloat;

// Same as UINTSclaleTo<float>; the owner chooses the value.
template <>
class MediaFloat<unsigned> : public UINTSclaleTo<float> {};

// Hundredths of a second, read as seconds.
class TimeParam : public UINTSclaleTo<float> {
 public:
  TimeParam() { SetScaleOffset(0.01f, 0.0f); }
  explicit TimeParam(unsigned hundredths) : TimeParam() { SetValue(hundredths); }
};

// A speed factor with the clock that moving objects advance. The clock
// runs for the life of a scene, so its times are doubles: a wallpaper
// left playing for weeks still moves by every frame's step.
class MediaSpeedParam : public UINTSclaleTo<float> {
 public:
  static constexpr float kMaxStep = 0.2f;

  MediaSpeedParam() {
    SetScaleOffset(1.0f, 0.0f);
    SetValue(1u);
  }

  // Advances the clock to time stamp t: a backwards jump lowers the last
  // time to t; the raw step is capped at 0.2 s before the speed scales it.
  // A time stamp that is not finite is no step. Returns the scaled step.
  float Advance(double t);
  void ResetClock() {
    last_time_ = 0.0;
    elapsed_ = 0.0;
  }

  float Step() const { return step_; }
  double Elapsed() const { return elapsed_; }
  // The same total, by the name the sprite objects use.
  double Total() const { return elapsed_; }
  double LastTime() const { return last_time_; }
  void SetClock(float step, double elapsed, double lastTime) {
    step_ = step;
    elapsed_ = elapsed;
    last_time_ = lastTime;
  }

 private:
  float step_ = 0.0f;
  double elapsed_ = 0.0;
  double last_time_ = 0.0;
};

// 1 - percent / 100.
class TPX_JitterMediaPrm : public UINTSclaleTo<float> {
 public:
  TPX_JitterMediaPrm() { SetScaleOffset(-0.01f, 1.0f); }
};

// A value with a jitter amount (the factor 1 - percent / 100).
class TPX_JitterParam : public UINTSclaleTo<float> {
 public:
  TPX_JitterParam() = default;
  TPX_JitterMediaPrm& Jitter() { return jitter_; }
  const TPX_JitterMediaPrm& Jitter() const { return jitter_; }

 private:
  TPX_JitterMediaPrm jitter_;
};

// A rate per second and the time of the last whole count.
class PerSecondCounter : public UINTSclaleTo<float> {
 public:
  static constexpr uint32_t kMaxPerCall = 1u << 20;

  // Whole items due at time t; the last count time moves only when there
  // is at least one, so fractions add up. A time before the last count
  // restarts counting from there.
  uint32_t Take(double t);

  double LastCountTime() const { return last_count_time_; }
  void SetLastCountTime(double t) { last_count_time_ = t; }

 private:
  double last_count_time_ = 0.0;
};

class PerSecondCounterRnd : public PerSecondCounter {};

// A float parameter with step commands (0: +1, 1: -1).
class TPX_MediaFloat : public MediaParamT<float> {
 public:
  using MediaParamT<float>::MediaParamT;
  using MediaParamT<float>::operator=;
  void ApplyCommand(int32_t command, MediaControl* origin) override;
};

// A low and a high value (hundredths) with a random draw between them.
class MediaRange {
 public:
  MediaRange() : low_(100u), high_(100u) {}
  MediaRange(unsigned low, unsigned high) : low_(low), high_(high) {}

  // low + r mod (high - low + 1), or low when low >= high, times 0.01.
  float Random() const;

  MediaParamT<unsigned>& Low() { return low_; }
  MediaParamT<unsigned>& High() { return high_; }
  const MediaParamT<unsigned>& Low() const { return low_; }
  const MediaParamT<unsigned>& High() const { return high_; }

 private:
  MediaParamT<unsigned> low_;
  MediaParamT<unsigned> high_;
};

// Rise end, fall start, start level, end level: percentages as fractions.
class AgeEnvelope {
 public:
  AgeEnvelope();
  AgeEnvelope(const AgeEnvelope&) = default;
  AgeEnvelope& operator=(const AgeEnvelope& other) {
    Assign(other);
    return *this;
  }

  // Each member takes the other's value, notified where it changes.
  void Assign(const AgeEnvelope& other);

  UINTSclaleTo<float>& RiseEnd() { return rise_end_; }
  UINTSclaleTo<float>& FallStart() { return fall_start_; }
  UINTSclaleTo<float>& StartLevel() { return start_level_; }
  UINTSclaleTo<float>& EndLevel() { return end_level_; }
  const UINTSclaleTo<float>& RiseEnd() const { return rise_end_; }
  const UINTSclaleTo<float>& FallStart() const { return fall_start_; }
  const UINTSclaleTo<float>& StartLevel() const { return start_level_; }
  const UINTSclaleTo<float>& EndLevel() const { return end_level_; }

 private:
  UINTSclaleTo<float> rise_end_;
  UINTSclaleTo<float> fall_start_;
  UINTSclaleTo<float> start_level_;
  UINTSclaleTo<float> end_level_;
};

// The envelope's factor at position x of 0..1 (a life fraction, a place
// along a line): rising from the start level to 1 before the rise end,
// falling from 1 to the end level after the fall start, 1 between. x is
// taken into [0, 1] first (not a number counts as 0), so no division is
// by zero and every factor is finite.
// The same of the envelope's results taken beforehand (a fill reads them
// once for all its particles).
inline float EnvelopeFactorOf(float rise, float fall, float start, float end, float x) {
  if (!(x > 0.0f)) {
    x = 0.0f;
  } else if (x > 1.0f) {
    x = 1.0f;
  }
  if (rise > x) return x / rise * (1.0f - start) + start;
  if (x > fall) return (1.0f - x) / (1.0f - fall) * (1.0f - end) + end;
  return 1.0f;
}
inline float EnvelopeFactor(const AgeEnvelope& e, float x) {
  return EnvelopeFactorOf(e.RiseEnd().Result(), e.FallStart().Result(), e.StartLevel().Result(),
                          e.EndLevel().Result(), x);
}

// Four uint32 in member order, each set with notification.
void ReadAgeEnvelope(ArchiveHolder& ar, AgeEnvelope& envelope);
void WriteAgeEnvelope(ArchiveHolder& ar, const AgeEnvelope& envelope);
