#pragma once
// The player's settings: five values read once on first use and cached, and
// "Show dialog", all kept as DWORD values under the settings key. Stored
// values are clamped to their ranges when read, so a hand-edited file cannot
// make the frame timer or the picture position misbehave.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/sys/settings_file.h"

namespace player {

// Defaults of a fresh profile.
inline constexpr uint32_t kDefaultSleepTime = 1;    // Normal, 30 ms
inline constexpr uint32_t kDefaultMute = 1;
inline constexpr uint32_t kDefaultIconSmoothing = 0;
inline constexpr uint32_t kDefaultPicPos = 2;       // Fill
inline constexpr uint32_t kDefaultSoundVolume = 100;
inline constexpr uint32_t kDefaultShowDialog = 1;

inline constexpr uint32_t kMaxSleepTime = 3;
inline constexpr uint32_t kMaxPicPos = 2;
inline constexpr uint32_t kMaxSoundVolume = 100;

// Picture positions.
inline constexpr int32_t kPicStretch = 0;
inline constexpr int32_t kPicFit = 1;
inline constexpr int32_t kPicFill = 2;

// 5 * (s * (s + 3) + 2) ms: 10, 30, 60 and 100 ms for 0..3; s is clamped first.
std::chrono::milliseconds FrameTimerInterval(int64_t sleepTime);

class PlayerSettings {
 public:
  explicit PlayerSettings(std::filesystem::path file = sys::SettingsFile::DefaultPath());
  PlayerSettings(const PlayerSettings&) = delete;
  PlayerSettings& operator=(const PlayerSettings&) = delete;

  // Cached after the first read; thread-safe.
  int32_t SleepTime();
  int32_t Mute();           // 0 or 1
  int32_t IconSmoothing();  // 0 or 1
  int32_t PicPos();
  int32_t SoundVolume();

  // Store in the cache, then in the file (clamped the same way).
  void SetSleepTime(int32_t value);
  void SetMute(int32_t value);
  void SetIconSmoothing(int32_t value);
  void SetPicPos(int32_t value);
  void SetSoundVolume(int32_t value);

  // Makes sure the settings key is in the file (written empty into a missing
  // file); false when it cannot be (the file layer says why, once).
  bool CreateKey();

  // "Show dialog" is read fresh at start-up and written directly. A missing
  // value reads as 1.
  uint32_t ReadShowDialog();
  void WriteShowDialog(uint32_t value);

  const std::filesystem::path& Path() const { return file_.Path(); }

 private:
  enum Slot { kSleep, kMute, kSmooth, kPic, kVolume, kSlots };
  int32_t Get(Slot slot);
  void Set(Slot slot, int64_t value);

  std::mutex mutex_;
  sys::SettingsFile file_;
  std::optional<int32_t> cache_[kSlots];
};

// The process-wide settings (the default settings file), made on first use.
PlayerSettings& Settings();

}  // namespace player
