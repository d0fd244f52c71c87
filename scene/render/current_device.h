#pragma once
// The process-wide drawing device on which every buffer, texture and effect
// is made, and the size that screen-sized render targets are made for. The
// player sets both when its device is created or reset; tests set them to a
// device of their own.
#include <cstdint>

namespace gfx {
class Device;
}

// Null until a device exists; then nothing is made.
gfx::Device* CurrentDevice();
void SetCurrentDevice(gfx::Device* device);

// The largest monitor's size and the factor k by which screen-sized targets
// are enlarged (2 after a reset).
struct CaptureSizeRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t factor = 0;
};

const CaptureSizeRequest& GetCaptureSizeRequest();
void SetCaptureSizeRequest(const CaptureSizeRequest& request);

// Sets the device for a scope and puts the previous one back.
class ScopedCurrentDevice {
 public:
  explicit ScopedCurrentDevice(gfx::Device* device) : previous_(CurrentDevice()) { SetCurrentDevice(device); }
  ~ScopedCurrentDevice() { SetCurrentDevice(previous_); }
  ScopedCurrentDevice(const ScopedCurrentDevice&) = delete;
  ScopedCurrentDevice& operator=(const ScopedCurrentDevice&) = delete;

 private:
  gfx::Device* previous_;
};
