#pragma once
// sound::Stream: an MP3 voice decoded by libmpg123 into 16-bit stereo at the
// file's rate, gapless, fed to the device in chunks of about 100 ms, four
// chunks ahead. Times are in 100-ns units.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/buffer.h"

namespace sound {

namespace detail {
class Core;
}

class Stream {
 public:
  // Runs once when the last queued sample of a run has played, on the
  // feeding thread with the device locked: it must not call the sound layer
  // (post a message instead).
  using EndCallback = std::function<void()>;

  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Opens the file in place of the current one (stopped, at its start).
  // False and the reason when it is not a decodable MPEG audio file; the
  // stream then has no file.
  bool Open(const std::filesystem::path& path, std::string* why = nullptr);
  bool IsOpen() const;
  // Exact, from the decoder's length after a scan.
  int64_t Duration() const;
  // Of the sample playing now.
  int64_t Position() const;

  void Run();
  // Pauses; Run continues from here.
  void Stop();
  // To `position` (clamped to the file); a running stream goes on from there.
  void Seek(int64_t position);
  bool IsRunning() const;

  // The source's level, mB; an object voice's gain is own level x master.
  void SetVolume(int32_t mB);
  int32_t Volume() const { return level_; }
  // Applied to the samples of every chunk queued afterwards.
  void SetBalance(int32_t pan);
  int32_t Balance() const { return balance_; }

  void SetEndCallback(EndCallback callback);

 private:
  friend class Device;
  friend class detail::Core;
  struct Decoder;
  static std::unique_ptr<Decoder> OpenDecoder(const std::filesystem::path& path, std::string* why);
  Stream(std::shared_ptr<detail::Core> core, VoiceKind kind);
  // The device is locked by the caller.
  bool CreateLocked(std::string* why);
  void ApplyGainLocked();
  void StopLocked();
  void PumpLocked();
  void FlushLocked();
  void UnqueueProcessedLocked();
  void FillLocked();
  bool DecodeChunkLocked(uint32_t& frames);
  int64_t PositionFramesLocked() const;

  std::shared_ptr<detail::Core> core_;
  VoiceKind kind_;
  std::unique_ptr<Decoder> decoder_;
  uint32_t source_ = 0;
  std::vector<uint32_t> free_;     // AL buffers not queued
  std::vector<uint32_t> queued_;   // in queue order
  std::vector<uint32_t> lengths_;  // frames of each queued buffer
  std::vector<int16_t> chunk_;
  int64_t base_ = 0;  // frame at the start of the first queued buffer
  bool running_ = false;
  bool eof_ = false;
  int32_t level_ = 0;
  int32_t balance_ = 0;
  EndCallback on_end_;
};

}  // namespace sound
