/*
 * Keeps a borrowed device pointer and a copied size request in globals without locking, so callers
 * must serialise access themselves.
 */
#include "scene/render/current_device.h"

namespace {
gfx::Device* g_device = nullptr;
CaptureSizeRequest g_capture;
}  // namespace

gfx::Device* CurrentDevice() { return g_device; }
void SetCurrentDevice(gfx::Device* device) { g_device = device; }

const CaptureSizeRequest& GetCaptureSizeRequest() { return g_capture; }
void SetCaptureSizeRequest(const CaptureSizeRequest& request) { g_capture = request; }
