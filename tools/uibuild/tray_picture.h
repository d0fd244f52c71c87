#pragma once
// The tray icon's picture (program resource 1 of type 3): a 64 x 64 emblem
// drawn here, no outside artwork, as PNG.
#include <cstdint>
#include <vector>

namespace uibuild {

inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kTrayIconId = 1;
inline constexpr uint32_t kTrayIconSide = 64;

std::vector<uint8_t> TrayIconPng();

}  // namespace uibuild
