#pragma once
// sound::Device: one OpenAL output with its voices. The default device plays
// on the sound card and feeds its streams from a thread of its own; a
// loopback device mixes into memory when asked (tests) and is fed by calling
// Pump() between renders.
//
// The primary volume is the master gain of object voices (buffers, and
// streams made as object voices); the playlist's stream has its own volume.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/buffer.h"
#include "platform/sound/stream.h"

namespace sound {

namespace detail {
class Core;
}

class Device {
 public:
  // The system's default output; null and the reason when it cannot be opened.
  static std::unique_ptr<Device> Open(std::string* why = nullptr);
  // Float stereo at `rate` frames per second, mixed by Render.
  static std::unique_ptr<Device> OpenLoopback(uint32_t rate, std::string* why = nullptr);

  // Voices made on the device stay usable until they go; the device's
  // thread stops here.
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool IsLoopback() const;
  uint32_t Rate() const;

  // Loopback only: mixes the next `frames` frames, interleaved left, right.
  // Empty on a real device.
  std::vector<float> Render(size_t frames);

  // The master level of object voices, mB (clamped to -10000..0).
  void SetPrimaryVolume(int32_t mB);
  int32_t PrimaryVolume() const;
  // Stops every voice (buffers keep their position).
  void StopAll();

  // Decodes and queues every running stream and reports the ends of those
  // that played out. The device's thread calls it every 25 ms while a stream
  // runs; on a loopback device the caller does.
  void Pump();
  uint64_t PumpCount() const;

  // PCM of 8 (unsigned) or 16 (signed) bits, 1 or 2 channels. Null and the
  // reason when the format is not one of these or the device refuses.
  std::unique_ptr<Buffer> CreateBuffer(const PcmFormat& format, std::span<const uint8_t> pcm,
                                       std::string* why = nullptr);
  // A stream with no file yet (Stream::Open gives it one).
  std::unique_ptr<Stream> CreateStream(VoiceKind kind, std::string* why = nullptr);

 private:
  explicit Device(std::shared_ptr<detail::Core> core);
  std::shared_ptr<detail::Core> core_;
};

}  // namespace sound
