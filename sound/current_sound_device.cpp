/*
 * Holds the device as a borrowed pointer: setting it neither opens nor frees anything.
 */
#include "sound/current_sound_device.h"

namespace {
sound::Device* g_sound_device = nullptr;
}  // namespace

sound::Device* CurrentSoundDevice() { return g_sound_device; }
void SetCurrentSoundDevice(sound::Device* device) { g_sound_device = device; }
