/*
 * Works out at each frame whether an object is on, off or fading, and how strongly it shows.
 * Advance moves a line to the given time, and the getters then report the state and value for that
 * moment. The random line steps through its phases on its own scaled clock, the manual line looks
 * up its position in a schedule of intervals, and the depended line asks the line of another
 * object, either directly or to start a fade schedule of its own. A record nests the base class
 * record after the fields of the derived class, so saving and loading must keep the same order.
 */
#include "scene/timing/time_line.h"

#include <cmath>
#include <iterator>

#include "document/archive_holder.h"
#include "scene/objects/render_object_registry.h"
#include "scene/objects/scene_object.h"
#include "scene/timing/smart_timing.h"

namespace {

// Seconds to hundredths, saturating; what is not a positive number is 0.
unsigned ToHundredths(float seconds) {
  const double h = static_cast<double>(seconds) * 100.0;
  // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
  if (!(h > 0.0)) return 0;
  // Converting a double beyond the unsigned range is undefined, so the cap comes before the cast.
  // An ordinary length such as 0.5 s gives 50.
  if (h >= 4294967295.0) return 4294967295u;
  return static_cast<unsigned>(h);
}

// Keeps a line from asking itself through a chain of followed objects.
struct AskGuard {
  explicit AskGuard(bool& flag) : flag_(flag) { flag_ = true; }
  // Clearing the flag in the destructor covers early returns and exceptions; a flag left set would
  // make FollowedLine return null from then on.
  ~AskGuard() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// --- base ------------------------------------------------------------------

double TPX_Timing::Advance(double t) {
  speed_.Advance(t);
  return t;
}

void TPX_Timing::Reset() { speed_.ResetClock(); }

void TPX_Timing::SaveRecord(ArchiveHolder& ar) const { ar.WriteRecordHeader(kClassName, kVersion); }

// --- continuous ------------------------------------------------------------

void TPX_ContinuesTimeLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  TPX_Timing::SaveRecord(ar);
}

void TPX_ContinuesTimeLine::LoadFields(ArchiveHolder& ar, uint32_t) { TPX_Timing::LoadRecord(ar); }

// --- random ----------------------------------------------------------------

TPX_RandomTimeLine::TPX_RandomTimeLine() { Reset(); }

void TPX_RandomTimeLine::Reset() {
  TPX_Timing::Reset();
  // With the switch time at 0, the first Advance whose local time is above 0 leaves the off state
  // and starts fading in, with no random off length before it.
  next_switch_ = 0.0;
  fade_rate_ = 0.0;
  state_ = kOff;
  // The first appearance does not pass through the end of a fade-out, where later on lengths are
  // drawn, so its length is drawn here.
  on_length_ = on_.Random();
}

void TPX_RandomTimeLine::StartFade(double local, float length) {
  next_switch_ = local + length;
  // A fade of no length keeps the old rate; the next frame moves on.
  if (next_switch_ != local) fade_rate_ = 1.0 / (next_switch_ - local);
}

double TPX_RandomTimeLine::Advance(double t) {
  TPX_Timing::Advance(t);
  const double local = LocalTime();
  // At most one phase change happens per call, and the new phase is timed from the current local
  // time rather than from the planned switch, so a late frame moves the later phases back instead
  // of skipping any.
  if (local > next_switch_) {
    switch (state_) {
      case kOn:
        state_ = kFadingOut;
        value_ = 1.0f;
        StartFade(local, fade_out_.Result());
        break;
      case kFadingIn:
        state_ = kOn;
        value_ = 1.0f;
        fade_rate_ = 0.0;
        next_switch_ = local + on_length_;
        break;
      case kFadingOut:
        state_ = kOff;
        next_switch_ = local + off_.Random();
        value_ = 0.0f;
        fade_rate_ = 0.0;
        // Drawn already when the off phase begins, so GetVisibleDuration can tell the length of
        // the next appearance before it starts.
        on_length_ = on_.Random();
        break;
      default:  // off
        state_ = kFadingIn;
        value_ = 0.0f;
        StartFade(local, fade_in_.Result());
        break;
    }
  } else if (state_ == kFadingIn) {
    // A fade of 0.5 s begun at 10 has switch time 10.5 and rate 2, so at 10.25 the value is 1 -
    // 0.25 * 2 = 0.5. At the switch time itself it is exactly 1, because the phase changes only
    // after it.
    value_ = static_cast<float>(1.0 - (next_switch_ - local) * fade_rate_);
  } else if (state_ == kFadingOut) {
    value_ = static_cast<float>((next_switch_ - local) * fade_rate_);
  }
  return local;
}

float TPX_RandomTimeLine::GetOnProgress() const {
  if (state_ != kOn) return 0.0f;
  // An on phase without length counts as complete, which also avoids dividing by zero. With length
  // 2 and the switch at 12, local time 11.5 gives 1 - 0.5 / 2 = 0.75.
  if (!(on_length_ > 0.0f)) return 1.0f;
  return static_cast<float>(1.0 - (next_switch_ - LocalTime()) / on_length_);
}

float TPX_RandomTimeLine::GetVisibleDuration() const {
  return fade_out_.Result() + fade_in_.Result() + on_length_;
}

void TPX_RandomTimeLine::ApplyDefaults(TPX_SmartTiming& owner) {
  fade_in_.SetValue(ToHundredths(owner.FadeInLength()));
  fade_out_.SetValue(ToHundredths(owner.FadeOutLength()));
  const unsigned on = ToHundredths(owner.OnLength());
  // Both ends get the same value, so the on length is fixed until someone widens the range.
  on_.High().Assign(on);
  on_.Low().Assign(on);
}

void TPX_RandomTimeLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(off_.Low().Value());
  ar->WriteUInt(off_.High().Value());
  ar->WriteUInt(on_.Low().Value());
  ar->WriteUInt(on_.High().Value());
  ar->WriteUInt(fade_in_.Value());
  ar->WriteUInt(fade_out_.Value());
  TPX_Timing::SaveRecord(ar);
}

void TPX_RandomTimeLine::LoadFields(ArchiveHolder& ar, uint32_t) {
  off_.Low().Store(ar.Read<uint32_t>());
  off_.High().Store(ar.Read<uint32_t>());
  on_.Low().Store(ar.Read<uint32_t>());
  on_.High().Store(ar.Read<uint32_t>());
  fade_in_.SetValue(ar.Read<uint32_t>());
  fade_out_.SetValue(ar.Read<uint32_t>());
  TPX_Timing::LoadRecord(ar);
}

// --- intervals -------------------------------------------------------------

bool IntervalSchedule::Insert(const TimeInterval& iv) {
  // A NaN key would break the ordering of the map, and a reversed interval would defeat the
  // overlap test below.
  if (!std::isfinite(iv.start) || !std::isfinite(iv.end) || !std::isfinite(iv.fade_in_end) ||
      !std::isfinite(iv.fade_out_start) || iv.start > iv.end) {
    return false;
  }
  if (by_end_.size() >= kMaxIntervals) return false;
  // The first held interval ending at or after the new start is the only
  // one that can overlap it.
  auto it = by_end_.lower_bound(iv.start);
  // Touching counts as overlapping: with 2..4 held, 4..5 is refused, while 5..6 finds no held end
  // at or after 5 and goes in.
  if (it != by_end_.end() && !(iv.end < it->second.start)) return false;
  by_end_.emplace_hint(it, iv.end, iv);
  return true;
}

const TimeInterval* IntervalSchedule::FirstEndingAtOrAfter(double position) const {
  // Rounding up to a float skips nothing, since no float lies between the position and its rounded
  // value. Rounding down can hit at most one end that is too early, so a single step forward is
  // enough.
  auto it = by_end_.lower_bound(static_cast<float>(position));
  // The position rounded down to a float may land on an end just before it.
  if (it != by_end_.end() && static_cast<double>(it->first) < position) ++it;
  return it == by_end_.end() ? nullptr : &it->second;
}

std::vector<TimeInterval> IntervalSchedule::Intervals() const {
  std::vector<TimeInterval> out;
  out.reserve(by_end_.size());
  for (const auto& [end, iv] : by_end_) out.push_back(iv);
  return out;
}

void IntervalSchedule::Read(ArchiveHolder& ar) {
  const uint32_t count = ar.ReadCount(kRecordBytes);
  for (uint32_t i = 0; i < count; ++i) {
    TimeInterval iv;
    ar->ReadFloat(iv.start);
    ar->ReadFloat(iv.end);
    ar->ReadFloat(iv.fade_in_end);
    ar->ReadFloat(iv.fade_out_start);
    // All four numbers are read before the check, so a refused interval is left out without
    // shifting the reading of those after it.
    Insert(iv);
  }
}

void IntervalSchedule::Write(ArchiveHolder& ar) const {
  ar->WriteULong(static_cast<uint32_t>(by_end_.size()));
  for (const auto& [end, iv] : by_end_) {
    ar->WriteFloat(iv.start);
    ar->WriteFloat(iv.end);
    ar->WriteFloat(iv.fade_in_end);
    ar->WriteFloat(iv.fade_out_start);
  }
}

// --- manual ----------------------------------------------------------------

TPX_ManualTimeLine::TPX_ManualTimeLine() {
  // The base class starts as on with value 1; a schedule is off until Evaluate finds an interval.
  state_ = kOff;
  value_ = 0.0f;
}

void TPX_ManualTimeLine::Reset() {
  TPX_Timing::Reset();
  state_ = kOff;
  value_ = 0.0f;
  visible_duration_ = 0.0f;
  position_ = 0.0f;
}

double TPX_ManualTimeLine::Advance(double t) {
  TPX_Timing::Advance(t);
  // Step() belongs to the clock advance made just above, so the base call has to come first. With
  // a period of 10, position 9.75 and step 0.5 the new position is 0.25.
  double p = position_ + static_cast<double>(speed_.Step());
  const double period = period_.Result();
  // A zero period does not wrap.
  if (period > 0.0) p = std::fmod(p, period);
  position_ = p;
  Evaluate();
  return position_;
}

void TPX_ManualTimeLine::Evaluate() {
  const double p = position_;
  const TimeInterval* iv = intervals_.FirstEndingAtOrAfter(p);
  // An interval farther ahead than the look-ahead is treated as absent. One starting at 8 is
  // ignored at 4, but at 5.5 its duration is reported although the state is still off.
  if (iv && iv->start - p > kLookAhead) iv = nullptr;
  if (!iv) {
    state_ = kOff;
    value_ = 0.0f;
    visible_duration_ = 0.0f;
    return;
  }
  const double s = iv->start, e = iv->end, a = iv->fade_in_end, b = iv->fade_out_start;
  if (p < s || p > e) {
    state_ = kOff;
    value_ = 0.0f;
  } else if (p < a) {
    state_ = kFadingIn;
    // Here s <= p < a, so the divisor is above zero. For an interval 2..6 with fade points 3 and
    // 5, position 2.5 gives 0.5 and position 5.25 gives 0.75 on the way out.
    value_ = static_cast<float>((p - s) / (a - s));
  } else if (p < b) {
    state_ = kOn;
    value_ = 1.0f;
  } else {
    state_ = kFadingOut;
    value_ = e > b ? static_cast<float>(1.0 - (p - b) / (e - b)) : 0.0f;
  }
  visible_duration_ = iv->end - iv->start;
}

// A negative option becomes 0, which means no wrapping, instead of turning into a huge unsigned
// period.
void TPX_ManualTimeLine::SetOptionValue(int32_t v) { period_.SetValue(v > 0 ? static_cast<unsigned>(v) : 0u); }

void TPX_ManualTimeLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(period_.Value());
  intervals_.Write(ar);
  TPX_Timing::SaveRecord(ar);
}

void TPX_ManualTimeLine::LoadFields(ArchiveHolder& ar, uint32_t) {
  period_.SetValue(ar.Read<uint32_t>());
  intervals_.Read(ar);
  TPX_Timing::LoadRecord(ar);
}

// --- depended --------------------------------------------------------------

TPX_DependedTimeLine::TPX_DependedTimeLine() = default;

void TPX_DependedTimeLine::ResolveReferences() {
  const TPX_RenderObj* obj = RenderObjectRegistry::Find(followed_.Value());
  followed_object_ = obj;
  followed_timing_ = (obj && obj->Data()) ? &obj->Data()->Timing() : nullptr;
  // Both pointers are set or both are null, so FollowedTiming needs to test only one of them.
  if (!followed_timing_) followed_object_ = nullptr;
  scheduled_ = false;
  // Taking the earlier state as off lets a followed line that is already on start a schedule at
  // the next Advance in mode 1.
  previous_state_ = kOff;
}

const TPX_SmartTiming* TPX_DependedTimeLine::FollowedTiming() const {
  if (!followed_timing_) return nullptr;
  // The object may have gone since the lookup.
  if (RenderObjectRegistry::Find(followed_.Value()) != followed_object_) return nullptr;
  return followed_timing_;
}

const TPX_Timing* TPX_DependedTimeLine::FollowedLine() const {
  // If two mirrored lines follow each other, the second request to the first one stops here, and
  // both read as off with value 0.
  if (asking_) return nullptr;
  const TPX_SmartTiming* timing = FollowedTiming();
  return timing ? timing->Current() : nullptr;
}

double TPX_DependedTimeLine::Advance(double t) {
  // A mirrored line keeps no time of its own, since its getters ask the followed line directly.
  if (mode_.Value() == 0) return t;
  last_time_ = t;
  const TPX_Timing* line = FollowedLine();
  if (!line) return t;
  int32_t state = kOff;
  {
    AskGuard guard(asking_);
    state = line->GetState();
  }
  // Only a change from off starts a schedule, and not while one is running. Starting at 20 with no
  // delay, fades of 0.5 and a hold of 1, the times are 20, 20.5, 21.5 and 22.
  if (!scheduled_ && state != kOff && previous_state_ == kOff) {
    scheduled_ = true;
    t1_ = t + delay_.Random();
    t2_ = t1_ + fade_in_.Result();
    t3_ = t2_ + hold_.Random();
    t4_ = t3_ + fade_out_.Result();
  }
  if (scheduled_ && t > t4_) scheduled_ = false;
  // Updated even while a schedule runs, so a turn-on during that time is not made up for
  // afterwards.
  previous_state_ = state;
  return t;
}

float TPX_DependedTimeLine::GetValue() const {
  if (!FollowedTiming()) return 0.0f;
  if (mode_.Value() == 0) {
    const TPX_Timing* line = FollowedLine();
    if (!line) return 0.0f;
    // Set only after FollowedLine has returned, since that call gives null while the flag is up.
    AskGuard guard(asking_);
    return line->GetValue();
  }
  const double x = last_time_;
  if (x > t4_) return 0.0f;
  // Testing from the latest time backwards means t3_ < x <= t4_ here, so the divisor cannot be
  // zero; the rise below is protected the same way. GetState uses the same limits and has to stay
  // in step.
  if (x > t3_) return static_cast<float>(1.0 - (x - t3_) / (t4_ - t3_));
  if (x > t2_) return 1.0f;
  if (x > t1_) return static_cast<float>((x - t1_) / (t2_ - t1_));
  return 0.0f;
}

int32_t TPX_DependedTimeLine::GetState() const {
  if (!FollowedTiming()) return kOff;
  if (mode_.Value() == 0) {
    const TPX_Timing* line = FollowedLine();
    if (!line) return kOff;
    AskGuard guard(asking_);
    return line->GetState();
  }
  const double x = last_time_;
  if (x > t4_) return kOff;
  if (x > t3_) return kFadingOut;
  if (x > t2_) return kOn;
  if (x > t1_) return kFadingIn;
  return kOff;
}

void TPX_DependedTimeLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteGuid(followed_.Value());
  ar->WriteInt(mode_.Value());
  ar->WriteUInt(delay_.Low().Value());
  ar->WriteUInt(delay_.High().Value());
  ar->WriteUInt(hold_.Low().Value());
  ar->WriteUInt(hold_.High().Value());
  ar->WriteUInt(fade_in_.Value());
  ar->WriteUInt(fade_out_.Value());
  TPX_Timing::SaveRecord(ar);
}

void TPX_DependedTimeLine::LoadFields(ArchiveHolder& ar, uint32_t version) {
  plat::Guid g;
  ar.ReadGuid(g);
  followed_.Store(g);
  // Version 1 holds only the GUID before the base record, so such a line mirrors and the other
  // settings keep their values.
  if (version < 2) {
    mode_.Assign(0);
  } else {
    int32_t mode = 0;
    ar->ReadInt(mode);
    mode_.Store(mode);
    delay_.Low().Store(ar.Read<uint32_t>());
    delay_.High().Store(ar.Read<uint32_t>());
    hold_.Low().Store(ar.Read<uint32_t>());
    hold_.High().Store(ar.Read<uint32_t>());
    fade_in_.SetValue(ar.Read<uint32_t>());
    fade_out_.SetValue(ar.Read<uint32_t>());
  }
  TPX_Timing::LoadRecord(ar);
}
