#pragma once
// The gallery: one small scene document per class of every registry, each
// the class's defaults over a neutral picture (taken from the registries,
// so a class registered is shown with no edit here), played headless the
// way the player plays a file with --fast.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/types.h"
#include "tools/scenebuild/default_scene.h"

namespace gallery {

inline constexpr uint32_t kFrameWidth = 480, kFrameHeight = 270, kFrames = 3;
// The player's default frame interval (SleepTime 1), the step of --fast.
inline constexpr double kFrameInterval = 0.030;

using scenebuild::ClassDocument;
using scenebuild::ClassRegistryKind;

// "scene object", "light layer", "slide", "time line".
const char* RegistryName(ClassRegistryKind kind);

// A soft blue-grey picture with a faint grid, so that a distortion or a
// tint shows and a black frame cannot pass for it.
gfx::Pixels NeutralPicture(uint32_t width, uint32_t height);

// Registered classes that get no gallery document, each with the reason
// (a class that cannot be made and saved with its defaults belongs here).
const std::map<std::string, std::string>& ClassesLeftOut();

// Every class's document over the neutral picture of the frame size (but
// those left out), then
// those of the older versions that OlderVersionDocuments writes.
std::vector<ClassDocument> GalleryDocuments();

// Opens the document and plays `frames` frames on `device` (the thread's
// current device for the call) as the player does one monitor of the
// device's back-buffer size: the scene's clock at startClock (the player's
// time since it started), one interval on, two...
// After each frame, afterFrame(index, device). Throws what the opener
// throws; the thread's scene state is emptied again either way.
void PlayDocument(std::span<const uint8_t> bytes, gfx::Device& device, uint32_t frames,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame, double startClock = 0.0);

}  // namespace gallery
