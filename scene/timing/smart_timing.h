#pragma once
// The time-line selector of every scene object: the kind parameter (0
// continuous, 1 random, 2 manual, 3 depended) with one stored line per
// kind, the effect mode, flags and the object's clock; and the legacy
// settings block that older documents carry instead.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "document/safe_ptr.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/timing/time_line.h"

class TPX_SmartTiming : public ZQ_IOF_Item, public MediaParamT<int> {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SmartTiming";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kKindCount = 4;
  // With effect 2, AdvanceTime keeps the raw step when this flag is set.
  static constexpr uint32_t kFlagUnscaledTime = 0x20;

  TPX_SmartTiming();
  // Shares the current and stored lines with the source.
  TPX_SmartTiming(const TPX_SmartTiming& other);
  TPX_SmartTiming& operator=(const TPX_SmartTiming&) = delete;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A change of kind selects that kind's line (made on first use), then
  // tells the other controls.
  void NotifyChanged(MediaControl* origin) override;

  // Makes line the current one and the stored one of the current kind.
  void SetTimeLine(std::unique_ptr<TPX_Timing> line);

  MediaParamT<int>& Kind() { return *this; }
  const MediaParamT<int>& Kind() const { return *this; }
  MediaParamT<int>& Effect() { return effect_; }
  const MediaParamT<int>& Effect() const { return effect_; }
  TPX_Timing* Current() const { return current_.Get(); }
  // Whether the current line is in its off state (an object hidden by it).
  bool IsOff() const { return current_.Get() && current_.Get()->GetState() == TPX_Timing::kOff; }
  const ZQ_SafePtr<TPX_Timing>& CurrentHolder() const { return current_; }
  // The stored line of a kind; an empty holder outside 0..3.
  const ZQ_SafePtr<TPX_Timing>& Stored(int32_t kind) const;

  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  float FadeInLength() const { return fade_in_length_; }
  float OnLength() const { return on_length_; }
  float FadeOutLength() const { return fade_out_length_; }
  void SetDefaultLengths(float fadeIn, float on, float fadeOut) {
    fade_in_length_ = fadeIn;
    on_length_ = on;
    fade_out_length_ = fadeOut;
  }

  // The object's clock: seconds for the life of the scene, in double.
  double LastFrameTime() const { return last_frame_time_; }
  double ObjectTime() const { return object_time_; }
  void SetLastFrameTime(double t) { last_frame_time_ = t; }
  void SetObjectTime(double t) { object_time_ = t; }

  // The class name of a kind's line; empty outside 0..3.
  static std::u16string_view KindClassName(int32_t kind);
  // A new default line of the kind (the continuous one outside 0..3).
  static std::unique_ptr<TPX_Timing> MakeTimeLine(int32_t kind);

 private:
  void SelectKind(int32_t kind);

  MediaParamT<int> effect_{0};
  ZQ_SafePtr<TPX_Timing> current_;
  std::array<ZQ_SafePtr<TPX_Timing>, kKindCount> stored_;
  uint32_t flags_ = 0;
  float fade_in_length_ = 0.5f;
  float on_length_ = 1.0f;
  float fade_out_length_ = 0.5f;
  double last_frame_time_ = 0.0;
  double object_time_ = 0.0;
};

// The time-line settings of older documents, converted when read.
class ZQ_TimeLineControl : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_TimeLineControl";
  static constexpr uint32_t kVersion = 2;

  ZQ_TimeLineControl() = default;
  ZQ_TimeLineControl(const ZQ_TimeLineControl&) = delete;
  ZQ_TimeLineControl& operator=(const ZQ_TimeLineControl&) = delete;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Installs the line these settings describe into timing.
  void ConvertInto(TPX_SmartTiming& timing) const;

  MediaParamT<int> mode{0};
  MediaParamT<int> effect{0};
  MediaParamT<unsigned> off_low{100u};
  MediaParamT<unsigned> off_high{100u};
  MediaParamT<unsigned> on_low{100u};
  MediaParamT<unsigned> on_high{100u};
  TimeParam fade_in{50};
  TimeParam fade_out{50};
  IntervalSchedule intervals;
  TimeParam period{1000};
};
