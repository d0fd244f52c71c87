/*
 * Draws the tray icon into a transparent square and returns it encoded as PNG. Each pixel's
 * distance from the centre decides its opacity, and its distance from a sine curve decides between
 * wave and disc colour.
 */
#include "tools/uibuild/tray_picture.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/image_write.h"

namespace uibuild {

std::vector<uint8_t> TrayIconPng() {
  gfx::Pixels p;
  p.width = p.height = kTrayIconSide;
  p.rgba.assign(size_t(p.width) * p.height * 4, 0);
  // For side 64 the centre is 31.5, between the middle pixels, and the radius is 30.
  const double c = (kTrayIconSide - 1) / 2.0, r = kTrayIconSide / 2.0 - 2;
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      const double dx = x - c, dy = y - c, d = std::sqrt(dx * dx + dy * dy);
      // A teal disc, its rim smoothed, with a pale wave across it.
      const double inside = std::clamp(r - d + 0.5, 0.0, 1.0);
      if (inside <= 0) continue;
      const double wave = c + 6 * std::sin(x * 6.2831853 / kTrayIconSide * 1.5);
      const bool crest = std::abs(double(y) - wave) < 4;
      uint8_t* px = &p.rgba[(size_t(y) * p.width + x) * 4];
      // Row numbers end at 63, so the sums reach at most 83 and 183 and fit a byte.
      px[0] = crest ? 230 : uint8_t(20 + y);
      px[1] = crest ? 245 : uint8_t(120 + y);
      px[2] = crest ? 250 : 160;
      // Only alpha carries the smoothing: at distance 30 inside is 0.5, stored as 128.
      px[3] = uint8_t(std::lround(inside * 255));
    }
  }
  return gfx::EncodePng(p, gfx::kPngDefaultCompression);
}

}  // namespace uibuild
