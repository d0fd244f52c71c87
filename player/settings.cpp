/*
 * Keeps five settings in memory over a settings file and passes a sixth, "Show dialog", straight
 * through. The public getters and setters hand a slot number to Get or Set, which use it to index
 * both the kInfo table and the cache. A value is clamped before it enters the cache, whether it
 * came from the file or from a caller. One mutex covers the cache and the file calls made here.
 */
#include "player/settings.h"

#include <algorithm>

namespace player {

namespace {

// A max of 1 also marks the slot as a flag for Clamp.
struct SlotInfo {
  std::string_view name;
  uint32_t fallback;
  uint32_t max;
};

// Rows must stay in the order of PlayerSettings::Slot, which indexes this table without a check.
constexpr SlotInfo kInfo[] = {
    {sys::setting::SleepTime, kDefaultSleepTime, kMaxSleepTime},
    {sys::setting::Mute, kDefaultMute, 1},
    {sys::setting::IconSmoothing, kDefaultIconSmoothing, 1},
    {sys::setting::PicPos, kDefaultPicPos, kMaxPicPos},
    {sys::setting::SoundVolume, kDefaultSoundVolume, kMaxSoundVolume},
};

// Flags keep any non-zero value as 1; ranges clamp at their top (the stored
// value is unsigned, so there is no bottom to fall below).
int32_t Clamp(size_t slot, int64_t value) {
  const SlotInfo& info = kInfo[slot];
  if (info.max == 1) return value != 0 ? 1 : 0;
  return int32_t(std::clamp<int64_t>(value, 0, info.max));
}

}  // namespace

std::chrono::milliseconds FrameTimerInterval(int64_t sleepTime) {
  // Clamping first bounds the result: 7 becomes 3 and gives 5 * (3 * 6 + 2) = 100 ms, -1 becomes 0
  // and gives 10 ms.
  const int64_t s = std::clamp<int64_t>(sleepTime, 0, kMaxSleepTime);
  return std::chrono::milliseconds(5 * (s * (s + 3) + 2));
}

PlayerSettings::PlayerSettings(std::filesystem::path file) : file_(std::move(file)) {}

int32_t PlayerSettings::Get(Slot slot) {
  std::lock_guard lock(mutex_);
  if (!cache_[slot]) {
    const uint32_t raw = file_.ReadDword(sys::kSettingsKey, kInfo[slot].name, kInfo[slot].fallback);
    // The unsigned value widens to int64_t, so a stored 0xFFFFFFFF clamps to the top of its range
    // instead of turning negative.
    cache_[slot] = Clamp(slot, raw);
  }
  return *cache_[slot];
}

void PlayerSettings::Set(Slot slot, int64_t value) {
  std::lock_guard lock(mutex_);
  // Cache and file get the same clamped number: a volume of -5 is stored as 0, a mute of -1 as 1.
  const int32_t v = Clamp(slot, value);
  cache_[slot] = v;
  file_.WriteDword(sys::kSettingsKey, kInfo[slot].name, uint32_t(v));
}

int32_t PlayerSettings::SleepTime() { return Get(kSleep); }
int32_t PlayerSettings::Mute() { return Get(kMute); }
int32_t PlayerSettings::IconSmoothing() { return Get(kSmooth); }
int32_t PlayerSettings::PicPos() { return Get(kPic); }
int32_t PlayerSettings::SoundVolume() { return Get(kVolume); }

void PlayerSettings::SetSleepTime(int32_t value) { Set(kSleep, value); }
void PlayerSettings::SetMute(int32_t value) { Set(kMute, value); }
void PlayerSettings::SetIconSmoothing(int32_t value) { Set(kSmooth, value); }
void PlayerSettings::SetPicPos(int32_t value) { Set(kPic, value); }
void PlayerSettings::SetSoundVolume(int32_t value) { Set(kVolume, value); }

bool PlayerSettings::CreateKey() {
  std::lock_guard lock(mutex_);
  return file_.CreateKey(sys::kSettingsKey);
}

uint32_t PlayerSettings::ReadShowDialog() {
  std::lock_guard lock(mutex_);
  return file_.ReadDword(sys::kSettingsKey, sys::setting::ShowDialog, kDefaultShowDialog);
}

void PlayerSettings::WriteShowDialog(uint32_t value) {
  std::lock_guard lock(mutex_);
  file_.WriteDword(sys::kSettingsKey, sys::setting::ShowDialog, value);
}

PlayerSettings& Settings() {
  static PlayerSettings settings;
  return settings;
}

}  // namespace player
