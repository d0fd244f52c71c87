#pragma once
// A time line that stays where a test puts it: its value, state, on
// progress and visible duration are what the test sets, whatever the
// clock does. Install it with TPX_SmartTiming::SetTimeLine.
#include <cstdint>
#include <memory>

#include "scene/timing/smart_timing.h"
#include "scene/timing/time_line.h"

class TestTimeLine : public TPX_Timing {
 public:
  explicit TestTimeLine(float value = 1.0f, int32_t state = kOn) {
    value_ = value;
    state_ = state;
  }

  void SetValue(float value) { value_ = value; }
  void SetState(int32_t state) { state_ = state; }
  void SetOnProgress(float progress) { on_progress_ = progress; }
  void SetVisibleDuration(float seconds) { visible_duration_ = seconds; }

  float GetOnProgress() const override { return on_progress_; }
  float GetVisibleDuration() const override { return visible_duration_; }

 private:
  float on_progress_ = 0.0f;
  float visible_duration_ = 0.0f;
};

// Makes a new test line the timing's current one; the timing owns it, the
// test keeps setting it through the reference.
inline TestTimeLine& InstallTestTimeLine(TPX_SmartTiming& timing, float value = 1.0f, int32_t state = TPX_Timing::kOn) {
  auto line = std::make_unique<TestTimeLine>(value, state);
  TestTimeLine& kept = *line;
  timing.SetTimeLine(std::move(line));
  return kept;
}
