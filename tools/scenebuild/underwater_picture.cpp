/*
 * Computes a picture of sunlit water over sand, pixel by pixel and from formulas alone.
 * MakeUnderwaterPicture works in fractions of the picture's width and height, so the scene keeps
 * its layout at other sizes, and the aspect ratio corrects the ray angles and the sand patterns.
 * For each pixel it layers water, shimmer, sand below the horizon, rays, specks and vignette in
 * that order, and clamps only when the bytes are stored. The noise comes from a hash of the
 * pixel's coordinates, so no random state is kept between calls.
 */
#include "tools/scenebuild/underwater_picture.h"

#include <algorithm>
#include <cmath>

namespace scenebuild {
namespace {

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Add(Rgb a, Rgb b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }

// Eases from 0 at e0 to 1 at e1 with no slope at either end, and stays flat outside. The edges
// must differ, or the division has no meaning. Halfway, t = 0.5 gives 0.25 * 2 = 0.5.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// A repeatable value in -1..1 for a pixel.
float Grain(uint32_t x, uint32_t y) {
  // Unsigned arithmetic wraps by definition, so the hash comes out the same on every platform.
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFF) / 32767.5f - 1.0f;
}

constexpr float kPi = 3.14159265f;

// The open water by depth (0 at the surface, 1 at the bottom of the picture).
Rgb Water(float y) {
  const Rgb surface{0.42f, 0.84f, 0.86f};
  const Rgb mid{0.08f, 0.46f, 0.58f};
  const Rgb deep{0.02f, 0.19f, 0.34f};
  // Both branches give mid at 0.45, so no seam shows where they meet.
  return y < 0.45f ? Mix(surface, mid, Smooth(0.0f, 0.45f, y)) : Mix(mid, deep, Smooth(0.45f, 1.0f, y));
}

// Soft beams fanning out from a sun above the surface.
float Rays(float x, float y, float aspect) {
  const float sx = 0.62f, sy = -0.45f;
  // The angle is measured from straight down, positive to the right. The source lies above the
  // picture, so y - sy stays positive.
  const float angle = std::atan2((x - sx) * aspect, y - sy);
  float v = 0.0f;
  const float centres[] = {-0.55f, -0.38f, -0.22f, -0.12f, 0.02f, 0.11f, 0.24f, 0.37f, 0.52f};
  const float widths[] = {0.030f, 0.018f, 0.040f, 0.015f, 0.035f, 0.020f, 0.028f, 0.016f, 0.032f};
  const float strengths[] = {0.55f, 0.35f, 0.8f, 0.45f, 1.0f, 0.5f, 0.75f, 0.4f, 0.6f};
  for (size_t i = 0; i < std::size(centres); ++i) {
    // Each beam is a bell curve over the angle: full strength at its centre, about 37% of it one
    // width away.
    const float d = (angle - centres[i]) / widths[i];
    v += strengths[i] * std::exp(-d * d);
  }
  // Slow flicker along each beam.
  v *= 0.85f + 0.15f * std::sin(y * 23.0f + angle * 40.0f);
  return v * std::pow(std::max(0.0f, 1.0f - y), 1.6f);
}

// Bright wavy lines of light focused on the sand.
float Caustics(float x, float y) {
  const float u = x * 26.0f, v = y * 60.0f;
  const float a = std::sin(u + 1.7f * std::sin(v * 0.7f + u * 0.3f));
  const float b = std::sin(v * 0.9f - 1.3f * std::sin(u * 0.8f - v * 0.2f) + 0.6f);
  const float n = 1.0f - std::fabs(a + b) * 0.5f;
  // n is 1 where the two waves cancel, and the eighth power thins that to a line: n = 0.5 already
  // falls to about 0.004.
  return std::pow(std::clamp(n, 0.0f, 1.0f), 8.0f);
}

// The sand's upper edge stays within 0.72 to 0.80, so the ranges from h to 1 and to h + 0.12 below
// never collapse.
float Horizon(float x) {
  return 0.76f + 0.028f * std::sin(2.0f * kPi * x * 1.2f + 0.6f) + 0.012f * std::sin(2.0f * kPi * x * 3.4f + 2.0f);
}

}  // namespace

gfx::Pixels MakeUnderwaterPicture(uint32_t width, uint32_t height) {
  gfx::Pixels p;
  p.width = width;
  p.height = height;
  p.rgba.resize(size_t(width) * height * 4);
  // An empty picture leaves before the divisions by its sides.
  if (width == 0 || height == 0) return p;
  const float aspect = float(width) / float(height);
  const Rgb rayColour{0.75f, 0.95f, 0.92f};
  const Rgb sandNear{0.86f, 0.77f, 0.56f};
  const Rgb sandFar{0.50f, 0.55f, 0.46f};
  for (uint32_t py = 0; py < height; ++py) {
    const float y = (py + 0.5f) / float(height);
    for (uint32_t px = 0; px < width; ++px) {
      const float x = (px + 0.5f) / float(width);
      Rgb c = Water(y);
      // The surface shimmers just below the top edge.
      const float shimmer = (1.0f - Smooth(0.0f, 0.09f, y)) *
                            (0.5f + 0.5f * std::sin(x * 70.0f + 4.0f * std::sin(x * 13.0f + y * 90.0f)));
      c = Add(c, rayColour, 0.18f * shimmer);

      const float h = Horizon(x);
      if (y > h) {
        const float depth = Smooth(h, 1.0f, y);  // 0 far (at the horizon), 1 near
        Rgb sand = Mix(sandFar, sandNear, depth);
        const float ripple = std::sin((x * aspect) * 55.0f + 7.0f * std::sin(y * 14.0f + x * 5.0f)) *
                             (0.035f + 0.03f * depth);
        sand = Add(sand, {1.0f, 0.95f, 0.8f}, ripple);
        sand = Add(sand, {1.0f, 0.97f, 0.85f}, 0.22f * depth * Caustics(x * aspect / 1.78f, y));
        sand = Add(sand, {1.0f, 1.0f, 1.0f}, 0.025f * Grain(px, py));
        // Water haze over the far sand, and a soft edge at the horizon.
        const float haze = 1.0f - Smooth(h, h + 0.12f, y) * 0.85f;
        // At the horizon 80% of the colour is water; from 0.12 further down it is 0.15 * 0.8 =
        // 12%.
        c = Mix(sand, Water(y), haze * 0.8f);
      }
      // Added after the sand so that the beams cross it too, at half strength.
      c = Add(c, rayColour, 0.32f * Rays(x, y, aspect) * (y > h ? 0.5f : 1.0f));
      // Suspended specks.
      if (Grain(px * 7u + 3u, py * 11u + 5u) > 0.9993f) c = Add(c, {1.0f, 1.0f, 1.0f}, 0.25f);
      // A gentle vignette.
      const float dx = x - 0.5f, dy = y - 0.45f;
      const float vignette = 1.0f - 0.35f * Smooth(0.25f, 0.75f, std::sqrt(dx * dx + dy * dy));
      uint8_t* out = &p.rgba[(size_t(py) * width + px) * 4];
      // The added light can pass 1, so the clamp must come before the conversion to a byte. Adding
      // 0.5 rounds: 0.5 becomes 128 and 1 becomes 255.
      out[0] = static_cast<uint8_t>(std::clamp(c.r * vignette, 0.0f, 1.0f) * 255.0f + 0.5f);
      out[1] = static_cast<uint8_t>(std::clamp(c.g * vignette, 0.0f, 1.0f) * 255.0f + 0.5f);
      out[2] = static_cast<uint8_t>(std::clamp(c.b * vignette, 0.0f, 1.0f) * 255.0f + 0.5f);
      out[3] = 255;
    }
  }
  return p;
}

}  // namespace scenebuild
