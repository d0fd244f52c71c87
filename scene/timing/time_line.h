#pragma once
// Time lines: at each moment a scene object is on, off, fading in or fading
// out, with a value 0..1. Times are seconds, kept in double since a line
// runs for the life of the scene; the clock of every line caps its step at
// 0.2 s before its speed scales it.
#include <cstdint>
#include <map>
#include <string_view>

#include "document/class_registry.h"
#include "platform/guid.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/scaled_param.h"

class TPX_SmartTiming;
class TPX_RenderObj;

class TPX_Timing : public ZQ_IOF_Item {
 public:
  enum : int32_t { kOn = 0, kOff = 1, kFadingIn = 2, kFadingOut = 3 };
  static constexpr std::u16string_view kClassName = u"TPX_Timing";
  static constexpr uint32_t kVersion = 1;

  TPX_Timing() = default;
  TPX_Timing(const TPX_Timing&) = delete;
  TPX_Timing& operator=(const TPX_Timing&) = delete;
  ~TPX_Timing() override = default;

  virtual void ResolveReferences() {}
  // Advances the clock with slide time t.
  virtual double Advance(double t);
  virtual void Reset();
  virtual float GetValue() const { return value_; }
  virtual float GetOnProgress() const { return 0.0f; }
  virtual float GetVisibleDuration() const { return 0.0f; }
  virtual int32_t GetState() const { return state_; }
  virtual void SpareTimeHook(int32_t, int32_t) {}
  virtual void SetOptionValue(int32_t) {}
  virtual void ApplyDefaults(TPX_SmartTiming&) {}

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder&, uint32_t) {}

  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  double LocalTime() const { return speed_.Elapsed(); }

 protected:
  int32_t state_ = kOn;
  float value_ = 1.0f;
  MediaSpeedParam speed_;
};

// Always on.
class TPX_ContinuesTimeLine : public TPX_Timing {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ContinuesTimeLine";
  static constexpr uint32_t kVersion = 1;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);
};

// Off and on for random lengths, with fades between.
class TPX_RandomTimeLine : public TPX_Timing {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_RandomTimeLine";
  static constexpr uint32_t kVersion = 1;

  TPX_RandomTimeLine();

  double Advance(double t) override;
  void Reset() override;
  float GetOnProgress() const override;
  float GetVisibleDuration() const override;
  void ApplyDefaults(TPX_SmartTiming& owner) override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaRange& OffRange() { return off_; }
  MediaRange& OnRange() { return on_; }
  TimeParam& FadeIn() { return fade_in_; }
  TimeParam& FadeOut() { return fade_out_; }
  const MediaRange& OffRange() const { return off_; }
  const MediaRange& OnRange() const { return on_; }
  const TimeParam& FadeIn() const { return fade_in_; }
  const TimeParam& FadeOut() const { return fade_out_; }
  double NextSwitch() const { return next_switch_; }
  float OnLength() const { return on_length_; }

 private:
  void StartFade(double local, float length);

  MediaRange off_;
  MediaRange on_;
  TimeParam fade_in_{50};
  TimeParam fade_out_{50};
  double next_switch_ = 0.0;
  double fade_rate_ = 0.0;
  float on_length_ = 0.0f;
};

// One interval of a manual schedule, in seconds within the period.
struct TimeInterval {
  float start = 0.0f;
  float end = 0.0f;
  float fade_in_end = 0.0f;
  float fade_out_start = 0.0f;
  bool operator==(const TimeInterval&) const = default;
};

// Ordered intervals; one that overlaps an interval already held is dropped.
class IntervalSchedule {
 public:
  static constexpr uint32_t kRecordBytes = 16;
  static constexpr size_t kMaxIntervals = 1u << 16;

  // False when dropped: overlapping, reversed, not finite, or over the cap.
  bool Insert(const TimeInterval& interval);
  // The first interval whose end is not below position, or null.
  const TimeInterval* FirstEndingAtOrAfter(double position) const;
  size_t Size() const { return by_end_.size(); }
  bool Empty() const { return by_end_.empty(); }
  void Clear() { by_end_.clear(); }
  std::vector<TimeInterval> Intervals() const;
  bool operator==(const IntervalSchedule&) const = default;

  // A count and per interval start, end, fade-in end, fade-out start.
  void Read(ArchiveHolder& ar);
  void Write(ArchiveHolder& ar) const;

 private:
  // Held intervals do not overlap, so their ends rise with their starts.
  std::map<float, TimeInterval> by_end_;
};

// A repeating schedule of explicit intervals.
class TPX_ManualTimeLine : public TPX_Timing {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_ManualTimeLine";
  static constexpr uint32_t kVersion = 1;
  // An interval is announced this long before it starts.
  static constexpr float kLookAhead = 3.0f;

  TPX_ManualTimeLine();

  double Advance(double t) override;
  void Reset() override;
  float GetVisibleDuration() const override { return visible_duration_; }
  // The period in hundredths of a second.
  void SetOptionValue(int32_t v) override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  TimeParam& Period() { return period_; }
  const TimeParam& Period() const { return period_; }
  IntervalSchedule& Intervals() { return intervals_; }
  const IntervalSchedule& Intervals() const { return intervals_; }
  double Position() const { return position_; }
  void SetPosition(double p) { position_ = p; }

 private:
  void Evaluate();

  TimeParam period_{1000};
  IntervalSchedule intervals_;
  float visible_duration_ = 0.0f;
  // Unbounded when the period is 0.
  double position_ = 0.0;
};

// Follows another scene object's time line, mirrored (mode 0) or with a
// fade schedule of its own each time the followed line turns on (mode 1).
class TPX_DependedTimeLine : public TPX_Timing {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_DependedTimeLine";
  static constexpr uint32_t kVersion = 2;

  TPX_DependedTimeLine();

  void ResolveReferences() override;
  double Advance(double t) override;
  float GetValue() const override;
  int32_t GetState() const override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  MediaParamT<plat::Guid>& Followed() { return followed_; }
  MediaParamT<int>& Mode() { return mode_; }
  MediaRange& DelayRange() { return delay_; }
  MediaRange& HoldRange() { return hold_; }
  TimeParam& FadeIn() { return fade_in_; }
  TimeParam& FadeOut() { return fade_out_; }
  const MediaParamT<plat::Guid>& Followed() const { return followed_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  const MediaRange& DelayRange() const { return delay_; }
  const MediaRange& HoldRange() const { return hold_; }
  const TimeParam& FadeIn() const { return fade_in_; }
  const TimeParam& FadeOut() const { return fade_out_; }
  bool Scheduled() const { return scheduled_; }
  // The followed object's timing, or null when it is not (or no longer)
  // registered under the followed GUID.
  const TPX_SmartTiming* FollowedTiming() const;

 private:
  // The followed line, unless asking it would come back here.
  const TPX_Timing* FollowedLine() const;

  MediaParamT<plat::Guid> followed_;
  MediaParamT<int> mode_{0};
  MediaRange delay_{0, 0};
  MediaRange hold_;
  TimeParam fade_in_{50};
  TimeParam fade_out_{50};
  bool scheduled_ = false;
  double t1_ = 0.0, t2_ = 0.0, t3_ = 0.0, t4_ = 0.0;
  double last_time_ = 0.0;
  const TPX_RenderObj* followed_object_ = nullptr;
  const TPX_SmartTiming* followed_timing_ = nullptr;
  int32_t previous_state_ = kOff;
  mutable bool asking_ = false;
  SmartCalbackCtrl<TPX_DependedTimeLine> guid_ctrl_{&TPX_DependedTimeLine::ResolveReferences, this,
                                                    &followed_};
};
