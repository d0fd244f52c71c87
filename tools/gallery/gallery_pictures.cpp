/*
 * Computes the gallery's pictures pixel by pixel, with no image files and no state kept between
 * calls, so the same arguments give the same picture. The small shapes start from a transparent
 * Blank, work out a coverage or shade for each pixel with Smooth, and store it with Put.
 * DrawPicture picks one of them by its enum value, while StructuredPicture paints the large
 * background in layers, later ones covering earlier ones. DrawEncoded instead lets a caller's
 * function fill the pixels and returns them as PNG bytes.
 */
#include "tools/gallery/gallery_pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/gfx/image_write.h"
#include "tools/gallery/bitmap_font.h"

namespace gallery {
namespace {

gfx::Pixels Blank(uint32_t w, uint32_t h) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  // Four bytes a pixel, all zero: transparent black. The cast comes first so that the product is
  // not worked out in 32 bits.
  p.rgba.assign(size_t(w) * h * 4, 0);
  return p;
}

// Overwrites the pixel without blending. It does not check x and y, so callers must stay inside
// the picture. `rgb` is 0xRRGGBB, and an alpha of 0.5 is stored as 128.
void Put(gfx::Pixels& p, uint32_t x, uint32_t y, uint32_t rgb, double alpha) {
  uint8_t* d = &p.rgba[(size_t(y) * p.width + x) * 4];
  d[0] = uint8_t(rgb >> 16);
  d[1] = uint8_t(rgb >> 8);
  d[2] = uint8_t(rgb);
  d[3] = uint8_t(std::clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
}

// Eases from 0 at edge0 to 1 at edge1, flat at both ends: a quarter of the way gives 0.16, halfway
// 0.5. The edges must differ, or the division is by zero.
double Smooth(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

gfx::Pixels SoftDot(uint32_t side, uint32_t rgb) {
  gfx::Pixels p = Blank(side, side);
  // The centre lies between pixels when the side is even (31.5 for 64), which keeps the shape
  // symmetric.
  const double c = (side - 1) * 0.5, r = side * 0.5;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const double d = std::hypot(x - c, y - c) / r;
      // The power thins the outer part: at half the radius the alpha is 0.5^1.5, about 0.35. The
      // colour is stored even where alpha is 0, so filtering at the rim does not mix in black.
      Put(p, x, y, rgb, std::pow(1.0 - Smooth(0.0, 1.0, d), 1.5));
    }
  return p;
}

gfx::Pixels Ring(uint32_t side) {
  gfx::Pixels p = Blank(side, side);
  const double c = (side - 1) * 0.5, r = side * 0.5;
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      const double d = std::hypot(x - c, y - c) / r;
      // Full at 0.8 of the radius and gone 0.12 to either side, so the ring ends at 0.92 and does
      // not touch the picture's edge.
      Put(p, x, y, 0xFFFFFF, 1.0 - Smooth(0.0, 0.12, std::abs(d - 0.8)));
    }
  return p;
}

gfx::Pixels Leaf(uint32_t w, uint32_t h) {
  gfx::Pixels p = Blank(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Pointed at both ends, widest a little below its middle.
      const double v = double(y) / (h - 1);
      // The constant is slightly below pi, so the sine in the last row is a tiny positive number.
      // Rounded up it would turn negative, and a negative base with the power 0.8 gives NaN.
      const double half = 0.46 * w * std::pow(std::sin(3.14159265 * v), 0.8);
      const double dx = std::abs(x - (w - 1) * 0.5);
      // The edge fades over two pixels, from 1.5 inside the outline to 0.5 outside it.
      const double inside = 1.0 - Smooth(half - 1.5, half + 0.5, dx);
      if (inside <= 0) continue;
      const bool vein = dx < 1.2 && v > 0.05 && v < 0.97;
      // Runs from 1 at the middle to about 0.75 at the edge. The max keeps the division sound at
      // the tips, where `half` is 0.
      const double shade = 0.75 + 0.25 * (1.0 - dx / std::max(half, 1.0));
      const uint32_t g = uint32_t(180 * shade), r = uint32_t(60 * shade), b = uint32_t(40 * shade);
      Put(p, x, y, vein ? 0xC8E6A0 : (r << 16 | g << 8 | b), inside);
    }
  return p;
}

// Value noise that repeats every `side` pixels both ways: octaves of a
// lattice of random values, smoothly interpolated, each twice as fine and
// half as strong as the one before.
gfx::Pixels Clouds(uint32_t side) {
  gfx::Pixels p = Blank(side, side);
  // A fixed seed makes the same clouds on every run.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // Uses the middle bits, because the lowest bits of such a generator repeat after very few
    // steps.
    return double((seed >> 8) & 0xFFFF) / 65535.0;
  };
  std::vector<double> sum(size_t(side) * side, 0.0);
  double weight = 1.0, total = 0.0;
  // Four passes with 4, 8, 16 and 32 cells, weighted 1, 0.5, 0.25 and 0.125. Dividing by their
  // total, 1.875, later brings the sum back to 0..1.
  for (uint32_t cells = 4; cells <= 32; cells *= 2, weight *= 0.5) {
    std::vector<double> lattice(size_t(cells) * cells);
    for (double& v : lattice) v = next();
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const double fx = double(x) * cells / side, fy = double(y) * cells / side;
        const uint32_t x0 = uint32_t(fx) % cells, y0 = uint32_t(fy) % cells;
        // The wrap makes the picture tile: with 4 cells, the last column blends cell 3 with cell
        // 0.
        const uint32_t x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
        const double tx = Smooth(0, 1, fx - std::floor(fx)), ty = Smooth(0, 1, fy - std::floor(fy));
        const double top = lattice[y0 * cells + x0] * (1 - tx) + lattice[y0 * cells + x1] * tx;
        const double bottom = lattice[y1 * cells + x0] * (1 - tx) + lattice[y1 * cells + x1] * tx;
        sum[size_t(y) * side + x] += weight * (top * (1 - ty) + bottom * ty);
      }
    total += weight;
  }
  for (uint32_t y = 0; y < side; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      // Clear sky below the middle value, thickening above it.
      const double v = Smooth(0.45, 0.8, sum[size_t(y) * side + x] / total);
      const uint32_t g = uint32_t(v * 255.0 + 0.5);
      Put(p, x, y, g << 16 | g << 8 | g, 1.0);
    }
  return p;
}

// `text` in the font, each dot `scale` pixels, its top-left at (x, y).
void DrawLarge(gfx::Pixels& p, int32_t x, int32_t y, std::string_view text, uint32_t scale, uint32_t rgb) {
  gfx::Pixels small = Blank(std::max<uint32_t>(1, TextWidth(text)), kGlyphHeight);
  DrawText(small, 0, 0, text, 0xFFFFFF);
  for (uint32_t sy = 0; sy < small.height; ++sy)
    for (uint32_t sx = 0; sx < small.width; ++sx) {
      // Blank left every alpha at 0, so a non-zero one marks a dot the font has set.
      if (!small.rgba[(size_t(sy) * small.width + sx) * 4 + 3]) continue;
      for (uint32_t dy = 0; dy < scale; ++dy)
        for (uint32_t dx = 0; dx < scale; ++dx) {
          // Signed 64-bit, so that a start left of or above the picture stays negative and the
          // test below can clip it.
          const int64_t px = x + int64_t(sx * scale + dx), py = y + int64_t(sy * scale + dy);
          if (px >= 0 && py >= 0 && px < int64_t(p.width) && py < int64_t(p.height)) Put(p, uint32_t(px), uint32_t(py), rgb, 1.0);
        }
    }
}

}  // namespace

gfx::Pixels DrawSign(std::string_view word) {
  constexpr uint32_t w = 128, h = 64, border = 4;
  gfx::Pixels p = Blank(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool edge = x < border || y < border || x >= w - border || y >= h - border;
      Put(p, x, y, edge ? 0x1E2A3A : 0xF2E6C8, 1.0);
    }
  const uint32_t width = std::max<uint32_t>(1, TextWidth(word));
  // The largest whole scale that fits 112 pixels, from 1 to 5: a word 50 wide gets 2. One wider
  // than 112 would get 0 and is held at 1.
  const uint32_t scale = std::clamp<uint32_t>((w - 4 * border) / width, 1, 5);
  // For a word that is too wide the unsigned difference wraps, and the cast turns it negative: a
  // width of 140 gives -12 and a start of -6. DrawLarge then cuts both ends alike.
  const int32_t tx = int32_t(w - width * scale) / 2, ty = int32_t(h - kGlyphHeight * scale) / 2;
  DrawLarge(p, tx, ty, word, scale, 0xB02020);
  return p;
}

std::vector<gfx::Pixels> StripFrames() {
  std::vector<gfx::Pixels> frames;
  for (uint32_t rgb : {0xFF5050u, 0xFFD040u, 0x50E070u, 0x5090FFu}) frames.push_back(SoftDot(64, rgb));
  return frames;
}

gfx::Pixels DrawPicture(GalleryPicture which) {
  switch (which) {
    case GalleryPicture::SoftDot: return SoftDot(64, 0xFFFFFF);
    case GalleryPicture::Ring: return Ring(64);
    case GalleryPicture::Leaf: return Leaf(64, 128);
    case GalleryPicture::Sign: return DrawSign(kSignWord);
    case GalleryPicture::Strip4: {
      gfx::Pixels strip = Blank(256, 64);
      const std::vector<gfx::Pixels> frames = StripFrames();
      // Copies row by row, since a strip row is four frame rows long: frame 2 starts 128 pixels
      // into each row.
      for (size_t i = 0; i < frames.size(); ++i)
        for (uint32_t y = 0; y < 64; ++y)
          std::copy_n(&frames[i].rgba[size_t(y) * 64 * 4], 64 * 4, &strip.rgba[(size_t(y) * 256 + i * 64) * 4]);
      return strip;
    }
    case GalleryPicture::Clouds: return Clouds(256);
  }
  return Blank(1, 1);
}

gfx::Pixels StructuredPicture(uint32_t width, uint32_t height) {
  gfx::Pixels p = Blank(width, height);
  const double w = width, h = height;
  // Positions are fractions of the size, so the layout scales. At 480 x 270 the horizon is at
  // 167.4 and the sun has a radius of 59.4 around (326.4, 97.2).
  const double horizon = h * 0.62;
  const double sunX = w * 0.68, sunY = h * 0.36, sunR = h * 0.22;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double r, g, b;
      if (y < horizon) {
        // Sky: deep blue at the top to a warm haze at the horizon.
        const double t = y / horizon;
        r = 40 + 150 * t;
        g = 70 + 100 * t;
        b = 150 + 40 * t;
      } else {
        // Floor: a checked pattern fading towards the horizon.
        const double t = (y - horizon) / (h - horizon);
        const double cell = h / 9.0;
        // The parity of column plus row picks the shade. At a height of 270 the checks are 30 wide
        // and 18 high.
        const bool dark = (int(x / cell) + int((y - horizon) / (cell * 0.6))) % 2 == 0;
        const double k = dark ? 0.55 : 1.0;
        r = (60 + 60 * t) * k;
        g = (110 + 70 * t) * k;
        b = (90 + 40 * t) * k;
      }
      // The sun: rings of orange and cream.
      const double d = std::hypot(x - sunX, y - sunY);
      if (d < sunR) {
        // Five rings of equal width, numbered 0 to 4 from the centre; the even ones are orange.
        const bool band = int(d / (sunR / 5)) % 2 == 0;
        r = band ? 250 : 240;
        g = band ? 170 : 225;
        b = band ? 40 : 170;
      }
      // Bars of colour along the left, and a white post with a dark edge.
      if (x > w * 0.06 && x < w * 0.30 && y > h * 0.14 && y < h * 0.50) {
        static constexpr uint32_t kBars[] = {0xD03030, 0xE0A020, 0x30A040, 0x3060D0, 0x9040B0};
        // At a width of 480 the bars span 28.8 to 144, so x = 100 gives 3.09 and bar 3. The min
        // keeps rounding at the right end from reaching index 5.
        const uint32_t c = kBars[std::min<size_t>(4, size_t((x - w * 0.06) / (w * 0.24) * 5))];
        r = c >> 16;
        g = (c >> 8) & 0xFF;
        b = c & 0xFF;
      }
      if (x > w * 0.44 && x < w * 0.47 && y > h * 0.20 && y < horizon) r = g = b = 235;
      // Dark frames: the picture's border and the horizon line.
      const bool frame = x < 3 || y < 3 || x + 3 >= width || y + 3 >= height || std::abs(y - horizon) < 1.5 ||
                         (x > w * 0.06 - 2 && x < w * 0.30 + 2 && y > h * 0.14 - 2 && y < h * 0.50 + 2 &&
                          !(x > w * 0.06 && x < w * 0.30 && y > h * 0.14 && y < h * 0.50));
      // Comes last so that the lines lie over everything else. The border test adds 3 to x instead
      // of taking it from the width, which would wrap for a picture narrower than 3.
      if (frame) r = g = b = 20;
      Put(p, x, y, uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), 1.0);
    }
  return p;
}

std::vector<uint8_t> DrawEncoded(uint32_t w, uint32_t h, PixelFn fn) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * h * 4);
  // `fn` gets pixel centres, so u and v never reach 0 or 1: a width of 4 gives 0.125, 0.375, 0.625
  // and 0.875. It has to write all four bytes, as one it skips stays 0.
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) fn((x + 0.5f) / w, (y + 0.5f) / h, &p.rgba[(size_t(y) * w + x) * 4]);
  return gfx::EncodePng(p);
}

uint8_t Byte(float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace gallery
