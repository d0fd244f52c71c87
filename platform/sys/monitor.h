#pragma once
// Monitors as rectangles in screen coordinates, from the X server or from a
// layout given on the command line for runs without a desktop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Right and bottom are exclusive.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  Rect rect;
  std::string name;  // output name when known ("HDMI-1"), else empty
  bool primary = false;
  bool operator==(const Monitor&) const = default;
};

using MonitorList = std::vector<Monitor>;

// The smallest rectangle holding every monitor; empty (all zero) without one.
Rect BoundingRect(const MonitorList& monitors);
// (0, 0, widest width, highest height): width and height maximised separately.
Rect LargestMonitorSize(const MonitorList& monitors);

// Largest accepted size and offset magnitude, the limits of X11 coordinates.
inline constexpr int32_t kMaxMonitorSize = 32767;
inline constexpr int32_t kMaxMonitorOffset = 32767;
inline constexpr size_t kMaxMonitors = 64;

// "WxH+X+Y[,WxH+X+Y...]" where each offset carries its own sign and is taken
// literally ("1280x1024-1280+0" lies left of the origin). Anything else,
// including blanks, empty items and out-of-range numbers, gives nullopt and a
// reason in *error.
std::optional<MonitorList> ParseMonitorLayout(std::string_view text, std::string* error = nullptr);
std::string FormatMonitorLayout(const MonitorList& monitors);

}  // namespace sys
