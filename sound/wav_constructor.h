#pragma once
// ZQ_WAV_Constructor: a WAV resource (as a rule an id in a resource module,
// carried by the document's resource manager) played from a buffer. On a
// continuous time line the sound loops for as long as the line is on; on a
// random line it plays once each on phase; on the other lines it plays
// again from its start each time it ends while the line is on. A sound
// played once always runs to its end.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "scene/resman/file_link.h"
#include "sound/sound_ctrl.h"

namespace sound {
class Buffer;
}

class ZQ_WAV_Constructor final : public ZQ_Sound_Ctrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_WAV_Constructor";
  static constexpr uint32_t kVersion = 1;
  // Time-line flags: set by the document reader, and by the start of
  // playback. Nothing reads them; they are kept with the object's state.
  static constexpr uint32_t kReadFlag = 0x1;
  static constexpr uint32_t kStartedFlags = 0x2 | 0x4 | 0x8;

  ZQ_WAV_Constructor();
  // The document's part, the link and the buffer (shared).
  ZQ_WAV_Constructor(const ZQ_WAV_Constructor& other);
  // Stops the buffer when no other object shares it.
  ~ZQ_WAV_Constructor() override;

  // The resource through the thread's document resource manager into a
  // buffer, and the duration. False (one line on stderr naming the link)
  // when there is no device, no resource, no WAV data or no buffer.
  bool LoadWave();
  // Loads when there is no buffer yet, then sets the buffer's levels.
  void StartPlayback() override;
  void StopPlayback() override;
  void UpdatePlayback(double slideTime) override;
  std::unique_ptr<ZQ_Sound_Ctrl> Clone() const override { return std::make_unique<ZQ_WAV_Constructor>(*this); }
  // With play true, first plays the sound once from its start.
  PreviewImage GetPreviewImage(bool play) override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  ZQ_FileLink3& SoundLink() { return link_; }
  const ZQ_FileLink3& SoundLink() const { return link_; }
  sound::Buffer* Buffer() const { return buffer_.get(); }
  // The scene-object value the document reader sets to 1.
  int32_t ReaderMark() const { return reader_mark_; }

  // The buffer's level and pan (mB) for the document's volume and balance:
  // -5000..0 and -5000..5000.
  static int32_t BufferVolume(unsigned volume);
  static int32_t BufferPan(unsigned balance);
  // Hundredths of a second of `dataBytes` at the byte rate, rounded.
  static int32_t DurationHundredths(uint64_t dataBytes, uint32_t avgBytesPerSecond);

 private:
  void Report(const std::string& why) const;

  ZQ_FileLink3 link_;
  std::shared_ptr<sound::Buffer> buffer_;
  int32_t reader_mark_ = 0;
  // On a random line: the sound has played in this on phase.
  bool played_in_phase_ = false;
};
