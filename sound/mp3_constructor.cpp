/*
 * Turns the bytes held by the object into a temporary file with a stream on it, then drives that
 * stream from the time line. StartPlayback has to succeed before UpdatePlayback does anything; a
 * failure leaves no stream, and later updates return at once. The stream is released before its
 * file is removed, both on failure and on destruction.
 */
#include "sound/mp3_constructor.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "document/archive_holder.h"
#include "platform/sound/device.h"
#include "platform/sys/audio_temp_dir.h"
#include "platform/text.h"
#include "sound/current_sound_device.h"
#include "scene/timing/time_line.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;  // the stream's times: 100 ns

}  // namespace

ZQ_MP3_Constructor::ZQ_MP3_Constructor() = default;

ZQ_MP3_Constructor::ZQ_MP3_Constructor(const ZQ_MP3_Constructor& other)
    : ZQ_Sound_Ctrl(other), data_(other.data_) {}

ZQ_MP3_Constructor::~ZQ_MP3_Constructor() {
  if (stream_) stream_->Stop();
  stream_.reset();
  DropFile();
}

// Volume 75 gives (75 - 100) * 100 = -2500, times 0.4 is -1000; values above 100 count as 100 and
// give 0.
int32_t ZQ_MP3_Constructor::StreamVolume(unsigned volume) {
  return static_cast<int32_t>(std::trunc(float((Clamped(volume) - 100) * 100) * 0.4f));
}

int32_t ZQ_MP3_Constructor::StreamBalance(unsigned balance) {
  return static_cast<int32_t>(std::trunc(float((Clamped(balance) - 50) * 200) * 0.4f));
}

// An empty path means there is no file, so a second call does nothing.
void ZQ_MP3_Constructor::DropFile() {
  if (temp_path_.empty()) return;
  sys::AudioTempDir().Remove(temp_path_);
  temp_path_.clear();
}

void ZQ_MP3_Constructor::StartPlayback() {
  if (stream_) return;
  sound::Device* device = CurrentSoundDevice();
  // A document name is never a path: without bytes there is nothing to play.
  if (!device || data_.Size() == 0) return;
  std::string why;
  auto fail = [&] {
    std::fprintf(stderr, "driftpane: the sound %s stays silent: %s\n", plat::ToLogText(data_.Name()).c_str(),
                 why.c_str());
    std::fflush(stderr);
    stream_.reset();
    DropFile();
  };
  std::optional<std::filesystem::path> path = sys::AudioTempDir().CreateFile(plat::ToUtf8(data_.Name()), data_.Bytes(), &why);
  if (!path) return fail();
  // Kept before the stream is opened, so a failed open still removes the file.
  temp_path_ = std::move(*path);
  stream_ = device->CreateStream(sound::VoiceKind::Object, &why);
  if (!stream_ || !stream_->Open(temp_path_, &why)) return fail();
  // Whole seconds, in hundredths.
  const int64_t hundredths = stream_->Duration() / kUnitsPerSecond * 100;
  // 37,500,000 units make 3 whole seconds, so 300 here; the limit keeps a huge length within 32
  // bits.
  SetDuration(static_cast<int32_t>(std::min<int64_t>(hundredths, std::numeric_limits<int32_t>::max())));
  Timing().SetDefaultLengths(0.0f, float(Duration()) / 100.0f, 0.0f);
  // Prepared and stopped: the time line starts it.
  StopPlayback();
}

void ZQ_MP3_Constructor::StopPlayback() {
  if (stream_) stream_->Stop();
}

void ZQ_MP3_Constructor::UpdatePlayback(double) {
  if (!stream_) return;
  const int32_t state = LineState();
  if (!stream_->IsRunning() && state == TPX_Timing::kOn) {
    // From the start, its levels set before it runs: no blip at another level.
    stream_->Seek(0);
    stream_->SetVolume(StreamVolume(Volume().Value()));
    stream_->SetBalance(StreamBalance(Balance().Value()));
    stream_->Run();
  }
  // A stream at its end is stopped here, and the next update starts it again if the line is still
  // on. In states other than on and off a running stream plays on, but none is started.
  if (state == TPX_Timing::kOff || stream_->Position() >= stream_->Duration()) StopPlayback();
}

void ZQ_MP3_Constructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteBlob(data_);
  ZQ_Sound_Ctrl::SaveRecord(ar);
}

void ZQ_MP3_Constructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar->ReadBlob(data_);
  ZQ_Sound_Ctrl::LoadRecord(ar);
}
