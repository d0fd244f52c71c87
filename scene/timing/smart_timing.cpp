/*
 * Switches a scene object between kinds of time line, keeps the lines made for each kind, and
 * saves, loads and converts the settings. A change of the kind value reaches SelectKind through
 * NotifyChanged, which takes the stored line of that kind or makes one and gives it the owner's
 * default lengths. SetTimeLine files a line from outside under the kind held at that moment, so
 * the kind has to be set first, as ConvertInto does. current_ is filled from construction on, and
 * SaveRecord relies on that.
 */
#include "scene/timing/smart_timing.h"

#include "document/archive_holder.h"
#include "document/zq_error.h"

namespace {

// A default line of class T from the time-line registry, or made directly
// when the registry does not know the name.
template <class T>
std::unique_ptr<T> MakeLine() {
  // The registry hands back the base type, so the cast checks that the object really is a T. Null
  // or an object of another class leads to direct construction, and the unique_ptr frees the
  // unwanted object.
  std::unique_ptr<TPX_Timing> made = CreateTimeLine(T::kClassName);
  if (auto* typed = dynamic_cast<T*>(made.get())) {
    made.release();
    return std::unique_ptr<T>(typed);
  }
  return std::make_unique<T>();
}

}  // namespace

std::u16string_view TPX_SmartTiming::KindClassName(int32_t kind) {
  switch (kind) {
    case 0: return TPX_ContinuesTimeLine::kClassName;
    case 1: return TPX_RandomTimeLine::kClassName;
    case 2: return TPX_ManualTimeLine::kClassName;
    case 3: return TPX_DependedTimeLine::kClassName;
    default: return {};
  }
}

std::unique_ptr<TPX_Timing> TPX_SmartTiming::MakeTimeLine(int32_t kind) {
  switch (kind) {
    case 1: return MakeLine<TPX_RandomTimeLine>();
    case 2: return MakeLine<TPX_ManualTimeLine>();
    case 3: return MakeLine<TPX_DependedTimeLine>();
    // Unlike KindClassName, an unknown kind still yields a line, so SelectKind can use the result
    // without a null check.
    default: return MakeLine<TPX_ContinuesTimeLine>();
  }
}

TPX_SmartTiming::TPX_SmartTiming() : MediaParamT<int>(0) {
  flags_ &= ~0x01u;
  SelectKind(Value());
}

TPX_SmartTiming::TPX_SmartTiming(const TPX_SmartTiming& other)
    : ZQ_IOF_Item(other),
      MediaParamT<int>(other),
      effect_(other.effect_),
      current_(other.current_),
      stored_(other.stored_),
      flags_(other.flags_),
      fade_in_length_(other.fade_in_length_),
      on_length_(other.on_length_),
      fade_out_length_(other.fade_out_length_),
      last_frame_time_(other.last_frame_time_),
      object_time_(other.object_time_) {}

const ZQ_SafePtr<TPX_Timing>& TPX_SmartTiming::Stored(int32_t kind) const {
  // Static, because the function returns a reference that must outlive the call.
  static const ZQ_SafePtr<TPX_Timing> kNone;
  if (kind < 0 || kind >= kKindCount) return kNone;
  return stored_[static_cast<size_t>(kind)];
}

void TPX_SmartTiming::NotifyChanged(MediaControl* origin) {
  // The line is switched before the others are told, so a control that reacts by reading Current()
  // finds the line of the new kind.
  SelectKind(Value());
  MediaParamT<int>::NotifyChanged(origin);
}

void TPX_SmartTiming::SelectKind(int32_t kind) {
  // A kind no line belongs to keeps the current line.
  if (kind < 0 || kind >= kKindCount) return;
  ZQ_SafePtr<TPX_Timing>& stored = stored_[static_cast<size_t>(kind)];
  if (stored) {
    current_ = stored;
    return;
  }
  stored = ZQ_SafePtr<TPX_Timing>(MakeTimeLine(kind));
  current_ = stored;
  // Only a newly made line gets the defaults; going back to a kind used before finds its line with
  // the settings it had.
  current_->ApplyDefaults(*this);
}

void TPX_SmartTiming::SetTimeLine(std::unique_ptr<TPX_Timing> line) {
  if (!line) return;
  ZQ_SafePtr<TPX_Timing> holder(std::move(line));
  current_ = holder;
  const int32_t kind = Value();
  // Both holders share one line, so selecting another kind and then this one again brings the
  // installed line back.
  if (kind >= 0 && kind < kKindCount) stored_[static_cast<size_t>(kind)] = holder;
}

void TPX_SmartTiming::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(Value());
  ar->WriteInt(effect_.Value());
  ar->WriteUInt(flags_);
  current_->Save(ar);
}

void TPX_SmartTiming::LoadFields(ArchiveHolder& ar, uint32_t) {
  Store(ar.Read<int32_t>());
  effect_.Store(ar.Read<int32_t>());
  flags_ = ar.Read<uint32_t>();
  std::unique_ptr<TPX_Timing> line = ar.ReadTimeLine();
  if (!line) ThrowWrongFormat();
  current_ = ZQ_SafePtr<TPX_Timing>(std::move(line));
  // The record carries settings, not running state. For a random line this also draws the on
  // length again, since its constructor drew one before the stored ranges were read.
  current_->Reset();
}

// --- legacy block ------------------------------------------------------------

void ZQ_TimeLineControl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode.Value());
  ar->WriteInt(effect.Value());
  ar->WriteUInt(off_low.Value());
  ar->WriteUInt(off_high.Value());
  ar->WriteUInt(on_low.Value());
  ar->WriteUInt(on_high.Value());
  ar->WriteUInt(fade_in.Value());
  ar->WriteUInt(fade_out.Value());
  intervals.Write(ar);
  ar->WriteUInt(period.Value());
}

void ZQ_TimeLineControl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  mode.Store(ar.Read<int32_t>());
  effect.Store(ar.Read<int32_t>());
  off_low.Store(ar.Read<uint32_t>());
  off_high.Store(ar.Read<uint32_t>());
  on_low.Store(ar.Read<uint32_t>());
  on_high.Store(ar.Read<uint32_t>());
  fade_in.SetValue(ar.Read<uint32_t>());
  fade_out.SetValue(ar.Read<uint32_t>());
  intervals.Read(ar);
  // A version 1 record ends with the intervals; the period then keeps its value, 1000 in a fresh
  // object.
  if (version >= 2) period.SetValue(ar.Read<uint32_t>());
}

void ZQ_TimeLineControl::ConvertInto(TPX_SmartTiming& timing) const {
  // Stored first, because SetTimeLine below files the line under the kind it finds here.
  timing.Kind().Store(mode.Value());
  switch (mode.Value()) {
    case 0:
      timing.SetTimeLine(MakeLine<TPX_ContinuesTimeLine>());
      break;
    case 1: {
      auto line = MakeLine<TPX_RandomTimeLine>();
      line->OffRange().Low().Assign(off_low.Value());
      line->OffRange().High().Assign(off_high.Value());
      line->OnRange().Low().Assign(on_low.Value());
      line->OnRange().High().Assign(on_high.Value());
      line->FadeIn().CopyFrom(fade_in);
      line->FadeOut().CopyFrom(fade_out);
      timing.SetTimeLine(std::move(line));
      break;
    }
    case 2: {
      auto line = MakeLine<TPX_ManualTimeLine>();
      line->Intervals() = intervals;
      line->Period().CopyFrom(period);
      timing.SetTimeLine(std::move(line));
      break;
    }
    default:
      break;
  }
  timing.Effect().Assign(effect.Value());
}
