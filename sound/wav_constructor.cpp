/*
 * Plays a WAV resource from an in-memory buffer, following the state of the time line. LoadWave
 * finds the resource, parses it, sets the duration and makes the buffer; StartPlayback and the
 * preview call it when there is no buffer yet. Copies share that buffer, so a clone of a loaded
 * object need not load again, and stopping or moving it through one object affects the others.
 * UpdatePlayback starts the buffer and ends loops, with played_in_phase_ guarding against repeats
 * on random lines.
 */
#include "sound/wav_constructor.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/sound/device.h"
#include "platform/sound/riff_wave.h"
#include "platform/text.h"
#include "sound/current_sound_device.h"
#include "scene/timing/time_line.h"

ZQ_WAV_Constructor::ZQ_WAV_Constructor() = default;

// played_in_phase_ is not copied: a clone begins as not yet played.
ZQ_WAV_Constructor::ZQ_WAV_Constructor(const ZQ_WAV_Constructor& other)
    : ZQ_Sound_Ctrl(other), link_(other.link_), buffer_(other.buffer_), reader_mark_(other.reader_mark_) {}

ZQ_WAV_Constructor::~ZQ_WAV_Constructor() {
  if (buffer_ && buffer_.use_count() == 1) buffer_->Stop();
}

// Volume 80 gives -20 * 50 = -1000.
int32_t ZQ_WAV_Constructor::BufferVolume(unsigned volume) { return static_cast<int32_t>((Clamped(volume) - 100) * 50); }

// Balance 75 gives 25 * 100 = 2500; 50 gives 0.
int32_t ZQ_WAV_Constructor::BufferPan(unsigned balance) { return static_cast<int32_t>((Clamped(balance) - 50) * 100); }

int32_t ZQ_WAV_Constructor::DurationHundredths(uint64_t dataBytes, uint32_t avgBytesPerSecond) {
  if (avgBytesPerSecond == 0) return 0;
  // Adding 0.5 before floor rounds to nearest: 1000 bytes at 176400 per second are 0.567
  // hundredths and give 1. The product is taken in double, and the limit below keeps the cast in
  // range.
  const double d = std::floor(double(dataBytes) * 100.0 / double(avgBytesPerSecond) + 0.5);
  return static_cast<int32_t>(std::min<double>(d, std::numeric_limits<int32_t>::max()));
}

void ZQ_WAV_Constructor::Report(const std::string& why) const {
  std::fprintf(stderr, "driftpane: the sound %s (id %lld) stays silent: %s\n", plat::ToLogText(link_.Name()).c_str(),
               static_cast<long long>(link_.Id()), why.c_str());
  std::fflush(stderr);
}

bool ZQ_WAV_Constructor::LoadWave() {
  sound::Device* device = CurrentSoundDevice();
  // Without a device this returns before any report, unlike the failures below.
  if (!device) return false;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  const ResourceRecord* record = manager ? manager->GetResourceData(link_) : nullptr;
  if (!record || record->Size() == 0) {
    Report("no such resource");
    return false;
  }
  std::string why;
  const std::optional<sound::RiffWave> wave = sound::ParseRiffWave(record->Bytes(), &why);
  if (!wave) {
    Report(why);
    return false;
  }
  // Set before the buffer is made, so the duration and default lengths stand even if CreateBuffer
  // fails.
  SetDuration(DurationHundredths(wave->data.size(), wave->avgBytesPerSecond));
  Timing().SetDefaultLengths(0.0f, float(Duration()) / 100.0f, 0.0f);
  std::unique_ptr<sound::Buffer> buffer = device->CreateBuffer(wave->format, wave->data, &why);
  if (!buffer) {
    Report(why);
    return false;
  }
  buffer_ = std::move(buffer);
  return true;
}

void ZQ_WAV_Constructor::StartPlayback() {
  if (!buffer_) LoadWave();
  if (buffer_) {
    // Levels are set here, not at each start in UpdatePlayback, so a later change of volume or
    // balance needs another StartPlayback to be heard.
    buffer_->SetVolume(BufferVolume(Volume().Value()));
    buffer_->SetPan(BufferPan(Balance().Value()));
  }
  Timing().SetFlags(Timing().Flags() | kStartedFlags);
}

void ZQ_WAV_Constructor::StopPlayback() {
  if (buffer_) buffer_->Stop();
  // Switched off, the phase it played in is over.
  played_in_phase_ = false;
}

void ZQ_WAV_Constructor::UpdatePlayback(double) {
  if (!buffer_) return;
  const int32_t state = LineState();
  // Leaving the on state, even for a fade, re-arms the sound for the next on phase.
  if (state != TPX_Timing::kOn) played_in_phase_ = false;
  if (!buffer_->IsPlaying()) {
    if (state == TPX_Timing::kOn && !played_in_phase_) {
      const bool loop = Timing().Kind().Value() == 0;
      buffer_->SetPosition(0);
      // Kind 0 loops. On a random line a 2-second sound may end while the line is still on; the
      // mark then blocks a second start until the line has left the on state. On other lines the
      // mark stays false, so the sound starts again.
      buffer_->Play(loop);
      // A random line is on for the sound's length: once per on phase, so a
      // sound that ends a frame before its line turns off is not started
      // again to play through the off phase.
      played_in_phase_ = !loop && dynamic_cast<const TPX_RandomTimeLine*>(Timing().Current()) != nullptr;
    }
  } else if (state == TPX_Timing::kOff && buffer_->IsLooping()) {
    // A sound played once runs to its end.
    buffer_->Stop();
  }
}

PreviewImage ZQ_WAV_Constructor::GetPreviewImage(bool play) {
  if (play) {
    // The loaded buffer stays with the object, so clones made afterwards share it.
    if (!buffer_) LoadWave();
    if (buffer_) {
      buffer_->SetPosition(0);
      buffer_->Play(false);
    }
  }
  return ZQ_Sound_Ctrl::GetPreviewImage(play);
}

void ZQ_WAV_Constructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // The document carries the resource it plays.
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddResourceToSave(link_);
  ar.WriteFileLink(link_);
  ZQ_Sound_Ctrl::SaveRecord(ar);
}

void ZQ_WAV_Constructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  // What the reader gives every object it makes; a stored time line's
  // flags replace the flag.
  reader_mark_ = 1;
  Timing().SetFlags(Timing().Flags() | kReadFlag);
  ar.ReadFileLink(link_);
  ZQ_Sound_Ctrl::LoadRecord(ar);
}
