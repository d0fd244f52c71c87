#pragma once
// ZQ_MP3_Constructor: compressed audio the document carries in the object
// itself. When its render object is made, the bytes are written as a new
// file of the program's audio folder and a stream of its own (an object
// voice, under the master level) is opened on it; while the time line is on
// the sound plays from its start again each time it ends, and it stops when
// the line turns off. The file goes with the object.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "document/named_blob.h"
#include "sound/sound_ctrl.h"

namespace sound {
class Stream;
}

class ZQ_MP3_Constructor final : public ZQ_Sound_Ctrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_MP3_Constructor";
  static constexpr uint32_t kVersion = 1;

  ZQ_MP3_Constructor();
  // The document's part and the data, never the stream or the file.
  ZQ_MP3_Constructor(const ZQ_MP3_Constructor& other);
  // Stops and frees the stream, then removes the file.
  ~ZQ_MP3_Constructor() override;

  // Without a sound device, without bytes, or when the file cannot be
  // written or decoded, there is no stream: silent, duration 0.
  void StartPlayback() override;
  void StopPlayback() override;
  void UpdatePlayback(double slideTime) override;
  std::unique_ptr<ZQ_Sound_Ctrl> Clone() const override { return std::make_unique<ZQ_MP3_Constructor>(*this); }

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  NamedBlob& Data() { return data_; }
  const NamedBlob& Data() const { return data_; }
  sound::Stream* Stream() const { return stream_.get(); }
  // The file the stream plays; empty when none was made.
  const std::filesystem::path& TempPath() const { return temp_path_; }

  // The stream's level and balance (mB) for the document's volume and
  // balance: -4000..0 and -4000..4000.
  static int32_t StreamVolume(unsigned volume);
  static int32_t StreamBalance(unsigned balance);

 private:
  void DropFile();

  NamedBlob data_;
  std::unique_ptr<sound::Stream> stream_;
  std::filesystem::path temp_path_;
};
