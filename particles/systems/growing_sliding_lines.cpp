/*
 * Turns the state of an object's time line into the stretch of path drawn each frame. Both Update
 * methods advance the base's clocks, restart the head when a cycle begins, then hand a from and a
 * to distance to BuildLineStrip. That builder calls back into GetWidthAt and GetAlphaAt for the
 * points it passes, so whatever those read must be set before it runs.
 */
#include "particles/systems/growing_sliding_lines.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "particles/systems/burst.h"
#include "scene/timing/smart_timing.h"

namespace {

// What the object's time line says; a missing line is on, continuous.
int32_t StateOf(const TPX_SmartTiming& timing) {
  const TPX_Timing* line = timing.Current();
  return line ? line->GetState() : TPX_Timing::kOn;
}

float VisibleDurationOf(const TPX_SmartTiming& timing) {
  const TPX_Timing* line = timing.Current();
  const float d = line ? line->GetVisibleDuration() : 0.0f;
  return std::isfinite(d) ? d : 0.0f;
}

float OnProgressOf(const TPX_SmartTiming& timing) {
  const TPX_Timing* line = timing.Current();
  const float p = line ? line->GetOnProgress() : 0.0f;
  return std::isfinite(p) ? p : 0.0f;
}

}  // namespace

// --- the growing line ---------------------------------------------------------------

void TPX_GrovingLine::Update(double t) {
  // The previous state starts as off, so the first frame that is not off restarts the head. The
  // head length is stored before the strip is built, because the width and opacity callbacks read
  // it.
  TPX_StaticLineCtrl::Update(t);
  const float duration = VisibleDurationOf(Timing());
  const int32_t state = StateOf(Timing());
  const bool on = state != TPX_Timing::kOff;
  if ((duration == 0.0f && on) || (previous_state_ == TPX_Timing::kOff && on)) RestartHead(duration);
  previous_state_ = state;
  head_length_ = TimeLineValueOf(Timing()) * PathLength();
  BuildLineStrip(0.0f, head_length_);
}

// With a path of 400, the head at 300 and d = 100, the profile is read at 100 / 400 = 0.25 and the
// growth envelope at (300 - 100) / 400 = 0.5.
float TPX_GrovingLine::GetWidthAt(float d) const {
  const float length = PathLength();
  return width_profile_.WidthAt(d / length) * EnvelopeFactor(growth_width_, (head_length_ - d) / length);
}

float TPX_GrovingLine::GetAlphaAt(float d) const {
  const float length = PathLength();
  return float(line_appearance_.Colour().Alpha()) * EnvelopeFactor(alpha_envelope_, d / length) *
         EnvelopeFactor(growth_alpha_, (head_length_ - d) / length);
}

void TPX_GrovingLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteAgeEnvelope(ar, growth_width_);
  WriteAgeEnvelope(ar, growth_alpha_);
  TPX_StaticLineCtrl::SaveRecord(ar);
}

void TPX_GrovingLine::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadAgeEnvelope(ar, growth_width_);
  ReadAgeEnvelope(ar, growth_alpha_);
  TPX_StaticLineCtrl::LoadRecord(ar);
}

// --- the sliding line ---------------------------------------------------------------

void TPX_SlidingLine::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_StaticLineCtrl::AttachRenderObject(mech);
  // Must follow the base's attach, which drops any kept direction.
  if (mode_.Value() == kModeAlternate) KeepOtherDirection();
}

// A duration of 5 with a window of 100 and a path of 400 gives 5 x 400 / 500 = 4 seconds. The
// negated comparison also turns away a travel that is not a number.
float TPX_SlidingLine::HeadLifetime(float visibleDuration, float window, float length) {
  const float travel = window + length;
  if (!(travel > 0.0f)) return 0.0f;
  const float lifetime = visibleDuration * length / travel;
  return std::isfinite(lifetime) ? lifetime : 0.0f;
}

void TPX_SlidingLine::Update(double t) {
  TPX_StaticLineCtrl::Update(t);
  const bool on = StateOf(Timing()) == TPX_Timing::kOn;
  if (armed_ && on) {
    armed_ = 0;
    if (mode_.Value() == kModeAlternate) {
      SetReversed(!Reversed());
      Retessellate();
    } else if (Reversed()) {
      // Brings the line back to forwards when its mode was changed during a reversed cycle.
      SetReversed(false);
      Retessellate();
    }
    RestartHead(HeadLifetime(VisibleDurationOf(Timing()), float(window_.Value()), PathLength()));
  } else if (!armed_ && !on) {
    armed_ = 1;
  }
  const float window = float(window_.Value());
  const float length = PathLength();
  // With a window of 100 and a path of 400, progress 0.1 puts the head at 50 and draws 0 to 50;
  // progress 0.9 puts it at 450, past the path, with the tail at 350.
  const float head = OnProgressOf(Timing()) * (window + length);
  if (head > length && !head_.Empty()) head_.Front()->channels[2] = 0.0f;
  BuildLineStrip(std::max(head - window, 0.0f), head);
}

float TPX_SlidingLine::ProfilePosition(float d) const {
  // A window still entering the path shows only the front of the profile: with 50 of 100 drawn,
  // its tail is at 0.5.
  const unsigned window = window_.Value();
  return window == 0 ? 1.0f : 1.0f - d / float(window);
}

float TPX_SlidingLine::GetWidthAt(float d) const { return width_profile_.WidthAt(ProfilePosition(d)); }

float TPX_SlidingLine::GetAlphaAt(float d) const {
  return float(line_appearance_.Colour().Alpha()) * EnvelopeFactor(alpha_envelope_, ProfilePosition(d));
}

void TPX_SlidingLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(window_.Value());
  ar->WriteInt(mode_.Value());
  TPX_StaticLineCtrl::SaveRecord(ar);
}

void TPX_SlidingLine::LoadFields(ArchiveHolder& ar, uint32_t) {
  window_.Store(ar.Read<uint32_t>());
  mode_.Store(ar.Read<int32_t>());
  TPX_StaticLineCtrl::LoadRecord(ar);
}
