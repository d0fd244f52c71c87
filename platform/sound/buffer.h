#pragma once
// sound::Buffer: a WAV voice, its samples held by the device. Samples are
// kept as 16-bit stereo (mono copied into both channels: a centred mono
// source would sound about 4.5 dB lower in each channel), played straight to
// the output channels, so pan is applied to the samples themselves.
#include <cstdint>
#include <memory>
#include <vector>

namespace sound {

namespace detail {
class Core;
}

struct PcmFormat {
  uint32_t channels = 2;       // 1 or 2
  uint32_t bitsPerSample = 16;  // 8 (unsigned) or 16 (signed, little-endian)
  uint32_t sampleRate = 44100;
};

// The longest sound a buffer holds (about 12.7 minutes at 44.1 kHz).
inline constexpr uint32_t kMaxBufferFrames = 1u << 25;

// Object voices are under the device's primary volume; the playlist's
// stream is not.
enum class VoiceKind { Object, Playlist };

class Buffer {
 public:
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Starts from the current position; playing already, only the loop flag
  // changes.
  void Play(bool loop);
  // Pauses; the position stays.
  void Stop();
  void SetPosition(uint32_t frame);
  bool IsPlaying() const;
  bool IsLooping() const;

  // Own level, mB; the gain is own level x master.
  void SetVolume(int32_t mB);
  int32_t Volume() const { return level_; }
  // Set while stopped, the samples are made again now; while playing, at the
  // next Play that starts the voice.
  void SetPan(int32_t pan);
  int32_t Pan() const { return pan_; }

  uint32_t Frames() const { return frames_; }
  uint32_t SampleRate() const { return rate_; }

 private:
  friend class Device;
  friend class detail::Core;
  Buffer(std::shared_ptr<detail::Core> core, std::vector<int16_t> stereo, uint32_t rate);
  // The device is locked by the caller.
  bool CreateLocked(std::string* why);
  void UploadLocked();
  void ApplyGainLocked();
  void StopLocked();

  std::shared_ptr<detail::Core> core_;
  std::vector<int16_t> samples_;  // interleaved stereo, before pan
  uint32_t frames_ = 0;
  uint32_t rate_ = 0;
  uint32_t source_ = 0;
  uint32_t buffer_ = 0;
  int32_t level_ = 0;
  int32_t pan_ = 0;
  int32_t uploaded_pan_ = 0;
  bool looping_ = false;
};

}  // namespace sound
