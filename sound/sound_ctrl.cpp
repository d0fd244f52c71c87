/*
 * Holds what the sound kinds share: volume, balance and duration, their record, and the render
 * object that drives them. ZQ_Sound owns a clone, prepares it on construction and passes it each
 * update while active; the derived class then reads LineState to start or stop its voice. The
 * duration a derived class sets is what ConfigureTimeLine later gives a random line.
 */
#include "sound/sound_ctrl.h"

#include <algorithm>
#include <limits>

#include "document/archive_holder.h"
#include "scene/resman/file_link.h"
#include "scene/timing/time_line.h"

namespace {

// Hundredths of a second as a range value; a document's values may not fit.
unsigned Hundredths(int64_t v) {
  return static_cast<unsigned>(std::clamp<int64_t>(v, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

int64_t ZQ_Sound_Ctrl::Clamped(unsigned value) { return std::min<int64_t>(value, 100); }

int32_t ZQ_Sound_Ctrl::LineState() const {
  const TPX_Timing* line = Timing().Current();
  return line ? line->GetState() : TPX_Timing::kOff;
}

bool ZQ_Sound_Ctrl::ConfigureTimeLine(TPX_Timing* line, int32_t) {
  if (auto* random = dynamic_cast<TPX_RandomTimeLine*>(line)) {
    // Equal low and high ends leave no spread in the on time. The duration has to be set before
    // this call, or the range becomes 0.
    random->OnRange().Low().SetValue(Hundredths(duration_));
    random->OnRange().High().SetValue(Hundredths(duration_));
    random->FadeOut().SetValue(0u);
    random->FadeIn().SetValue(0u);
  }
  return false;
}

PreviewImage ZQ_Sound_Ctrl::GetPreviewImage(bool) {
  static const ZQ_ImageFileLink link(kPreviewResource, tpx_string(kPreviewModule));
  return PreviewImage{&link, 0, false, 1.0f};
}

std::unique_ptr<ZQ_ABObj> ZQ_Sound_Ctrl::CreateRenderObject() const { return std::make_unique<ZQ_Sound>(Clone()); }

void ZQ_Sound_Ctrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(volume_.Value());
  ar->WriteUInt(balance_.Value());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

void ZQ_Sound_Ctrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // Stored as read, even above 100; Clamped limits them when levels are computed. The order must
  // match SaveRecord.
  volume_.Store(ar.Read<uint32_t>());
  balance_.Store(ar.Read<uint32_t>());
  const bool oldTiming = version == 1 || version == 2;
  int32_t mode = 0;
  uint32_t offLow = 0, offHigh = 0;
  if (oldTiming) {
    // These three values come before the base record, so they are held here and applied once it
    // has been read.
    mode = ar.Read<int32_t>();
    offLow = ar.Read<uint32_t>();
    offHigh = ar.Read<uint32_t>();
  }
  ZQ_ABObj_Constructor::LoadRecord(ar);
  if (!oldTiming) return;
  // A mode no line belongs to would select none: the kind is left alone.
  if (mode < 0 || mode >= TPX_SmartTiming::kKindCount) return;
  TPX_SmartTiming& timing = Timing();
  timing.Kind().Store(mode);
  if (mode == 0) {
    timing.SetTimeLine(TPX_SmartTiming::MakeTimeLine(0));
  } else if (mode == 1) {
    std::unique_ptr<TPX_Timing> line = TPX_SmartTiming::MakeTimeLine(1);
    if (auto* random = dynamic_cast<TPX_RandomTimeLine*>(line.get())) {
      // Whole seconds, stored as hundredths.
      random->OffRange().Low().SetValue(Hundredths(int64_t(offLow) * 100));
      random->OffRange().High().SetValue(Hundredths(int64_t(offHigh) * 100));
    }
    timing.SetTimeLine(std::move(line));
  }
}

ZQ_Sound::ZQ_Sound(std::unique_ptr<ZQ_Sound_Ctrl> clone)
    : ZQ_ABObj(std::move(clone)), sound_(static_cast<ZQ_Sound_Ctrl*>(Constructor())) {
  sound_->StartPlayback();
}

void ZQ_Sound::SetEnabled(bool on) {
  // With active_ off, Update no longer reaches the sound, so it cannot restart. Switching on
  // starts nothing by itself; the next Update does, if the line is on.
  if (!on) sound_->StopPlayback();
  active_ = on;
}

void ZQ_Sound::Update(double t) {
  if (active_) sound_->UpdatePlayback(t);
}
