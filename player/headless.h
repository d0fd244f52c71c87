#pragma once
// Running without a desktop: the scene is drawn offscreen (EGL) and every
// frame is written as a PNG file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/monitor.h"
#include "player/settings.h"

namespace player {

struct HeadlessOptions {
  uint32_t frames = 60;
  std::optional<std::pair<uint32_t, uint32_t>> size;  // none: the monitors' box, else 1280x720
  std::filesystem::path out = "driftpane-frames";
  std::optional<sys::MonitorList> monitors;           // none: one monitor of the frame size
  bool fast = false;
  std::optional<std::filesystem::path> scene;
};

// "frame_00042.png"
std::string HeadlessFrameName(uint32_t index);
// A name HeadlessFrameName gives: "frame_", five digits or more, ".png".
bool IsHeadlessFrameName(std::string_view name);
// Removes the frames in `dir` (files and links with such names, nothing
// else); how many went.
uint32_t RemoveEarlierFrames(const std::filesystem::path& dir);

// Returns the exit status: 0 when every frame was written, 1 otherwise.
int RunHeadless(const HeadlessOptions& options, PlayerSettings& settings, std::FILE* out = stdout);

}  // namespace player
