#pragma once
// The sound device the scene's sound objects play on. The player sets it
// when its device opens and clears it before the device closes; tests set a
// loopback device of their own. Null: the sound objects stay silent.
namespace sound {
class Device;
}

sound::Device* CurrentSoundDevice();
void SetCurrentSoundDevice(sound::Device* device);

// Sets the device for a scope and puts the previous one back.
class ScopedCurrentSoundDevice {
 public:
  explicit ScopedCurrentSoundDevice(sound::Device* device) : previous_(CurrentSoundDevice()) {
    SetCurrentSoundDevice(device);
  }
  ~ScopedCurrentSoundDevice() { SetCurrentSoundDevice(previous_); }
  ScopedCurrentSoundDevice(const ScopedCurrentSoundDevice&) = delete;
  ScopedCurrentSoundDevice& operator=(const ScopedCurrentSoundDevice&) = delete;

 private:
  sound::Device* previous_;
};
