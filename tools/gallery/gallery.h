#pragma once
// The gallery: one small scene document per class of every registry, each
// set up by the class's gallery setup (class_setup.h) over the structured
// picture (taken from the registries, so a class registered is shown with
// no edit here), played headless the way the player plays a file with
// --fast, at a fixed local time of day.
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/types.h"
#include "tools/gallery/class_setup.h"
#include "tools/scenebuild/default_scene.h"

namespace gallery {

inline constexpr uint32_t kFrameWidth = 480, kFrameHeight = 270, kFrames = 3;
static_assert(SetupContext::kWidth == float(kFrameWidth) && SetupContext::kHeight == float(kFrameHeight));
// The player's default frame interval (SleepTime 1), the step of --fast.
inline constexpr double kFrameInterval = 0.030;
// The local time of day every document plays at, so that the clock's tile
// is the same in every run: ten past ten, the hands apart.
inline constexpr int kLocalHour = 10, kLocalMinute = 10, kLocalSecond = 30;

using scenebuild::ClassRegistryKind;

// One class's documents and how to play them.
struct GalleryDocument {
  std::string className;  // the registered name, or "CLASS_vN" for an older layout
  ClassRegistryKind registry;
  Family family;
  std::vector<uint8_t> bytes;
  // The same document without the class: its object taken out (a time
  // line's driven object), a layer class's layer the plain layer with the
  // same picture, a slide class's slide a plain slide.
  std::vector<uint8_t> without;
  double startClock = 0.0;
  uint32_t frames = kFrames;  // the last is the tile
  uint32_t laterFrame = 0;    // a second tile at this frame; 0 for none
};
// The name the benchmarks know it by.
using ClassDocument = GalleryDocument;

// "scene object", "light layer", "slide", "time line".
const char* RegistryName(ClassRegistryKind kind);
// The sheet's name of a group: "background effects", ...
const char* FamilyName(Family family);

// The picture under every document (gallery_pictures.h), frame-sized.
gfx::Pixels BackgroundPicture();

// Registered classes that get no gallery document, each with the reason
// (a class that cannot be made and saved with its defaults belongs here).
const std::map<std::string, std::string>& ClassesLeftOut();

// Every class's document (but those left out), then those of the older
// versions that OlderLayerVersions names, in the sheet's order: by family,
// then as the registries give them.
std::vector<GalleryDocument> GalleryDocuments();

// Opens the document and plays `frames` frames on `device` (the thread's
// current device for the call) as the player does one monitor of the
// device's back-buffer size: the scene's clock at startClock (the player's
// time since it started), one interval on, two... and the local time of
// day fixed at kLocalHour:kLocalMinute:kLocalSecond.
// After each frame, afterFrame(index, device). Throws what the opener
// throws; the thread's scene state is emptied again either way.
void PlayDocument(std::span<const uint8_t> bytes, gfx::Device& device, uint32_t frames,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame, double startClock = 0.0);
// The same with the document's own frames and start.
void PlayDocument(const GalleryDocument& doc, std::span<const uint8_t> bytes, gfx::Device& device,
                  const std::function<void(uint32_t, gfx::Device&)>& afterFrame);
// The number of frames the document is played for: its last frame or its
// later frame, whichever comes after.
uint32_t FramesPlayed(const GalleryDocument& doc);

}  // namespace gallery
