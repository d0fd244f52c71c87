#include "tools/scenebuild/sprite_pictures.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/image_write.h"

namespace scenebuild {
namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

Rgb Scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A colour with premultiplied alpha.
struct Premul {
  float r = 0, g = 0, b = 0, a = 0;
};

// `top` over `below`.
Premul Over(Premul below, Rgb top, float alpha) {
  const float k = 1.0f - alpha;
  return {top.r * alpha + below.r * k, top.g * alpha + below.g * k, top.b * alpha + below.b * k,
          alpha + below.a * k};
}

// Every pixel the mean of 4 x 4 samples of sample(x, y) (pixel units).
template <class F>
gfx::Pixels Render(uint32_t width, uint32_t height, F sample) {
  constexpr int kGrid = 4;
  gfx::Pixels out;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t(width) * height * 4);
  for (uint32_t py = 0; py < height; ++py) {
    for (uint32_t px = 0; px < width; ++px) {
      Premul sum;
      for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
          const Premul s = sample(float(px) + (float(i) + 0.5f) / kGrid, float(py) + (float(j) + 0.5f) / kGrid);
          sum.r += s.r, sum.g += s.g, sum.b += s.b, sum.a += s.a;
        }
      }
      const float n = float(kGrid * kGrid);
      const float a = sum.a / n;
      uint8_t* p = &out.rgba[(size_t(py) * width + px) * 4];
      auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      // Straight alpha, as the picture files keep it.
      const float inv = a > 0.0f ? 1.0f / sum.a : 0.0f;
      p[0] = byte(sum.r * inv);
      p[1] = byte(sum.g * inv);
      p[2] = byte(sum.b * inv);
      p[3] = byte(a);
    }
  }
  return out;
}

// --- fish --------------------------------------------------------------------------

struct FishLook {
  float rx, ry;         // body radii (units of the picture's height)
  float tailLength;     // from the body's rear
  float tailSpread;     // how wide the tail opens per unit of its length
  float finHeight;      // dorsal fin above the back
  float ventralHeight;  // 0: no fin below
  Rgb body, belly, fins, tail, bands;
  float bands1, bands2;  // band centres from the body's centre (0: none)
  float bandWidth;
};

FishLook LookOf(FishSpecies species) {
  switch (species) {
    case FishSpecies::Clown:
      return {0.62f,
              0.27f,
              0.36f,
              0.75f,
              0.13f,
              0.0f,
              {1.0f, 0.42f, 0.04f},
              {1.0f, 0.62f, 0.22f},
              {1.0f, 0.5f, 0.1f},
              {1.0f, 0.48f, 0.08f},
              {0.98f, 0.98f, 0.95f},
              0.28f,
              -0.14f,
              0.075f};
    case FishSpecies::Tang:
      return {0.6f,
              0.31f,
              0.34f,
              0.95f,
              0.08f,
              0.05f,
              {0.1f, 0.3f, 0.88f},
              {0.35f, 0.6f, 0.98f},
              {0.08f, 0.2f, 0.7f},
              {1.0f, 0.84f, 0.1f},
              {0.03f, 0.06f, 0.25f},
              -0.02f,
              0.0f,
              0.05f};
    default:
      return {0.46f,
              0.32f,
              0.3f,
              0.7f,
              0.14f,
              0.12f,
              {0.86f, 0.86f, 0.8f},
              {0.96f, 0.94f, 0.78f},
              {0.75f, 0.72f, 0.55f},
              {0.8f, 0.78f, 0.62f},
              {0.12f, 0.12f, 0.16f},
              0.16f,
              -0.16f,
              0.06f};
  }
}

// One sample of a fish facing right, in units of the picture's height
// (x 0..2, y 0..1); phase is the frame's place in the swim cycle.
Premul FishSample(const FishLook& f, float x, float y, float phase) {
  const float cx = 1.08f, cy = 0.5f;
  Premul c;
  const float dx = (x - cx) / f.rx;
  // Taller towards the head, narrower towards the tail.
  const float taper = 1.0f + 0.18f * std::clamp(dx, -1.0f, 1.0f);
  const float ry = f.ry * taper;
  const float dy = (y - cy) / ry;
  const float body = dx * dx + dy * dy;

  // The tail swings about its root at the body's rear.
  {
    const float swing = 0.38f * std::sin(phase);
    const float bx = cx - f.rx + 0.08f, by = cy;
    const float ex = x - bx, ey = y - by;
    const float cs = std::cos(swing), sn = std::sin(swing);
    const float u = -(ex * cs + ey * sn);  // along the tail, backwards
    const float w = -ex * sn + ey * cs;
    const float half = 0.05f + f.tailSpread * u;
    const float fork = std::max(0.0f, u - 0.62f * f.tailLength) * 1.1f;
    if (u >= 0.0f && u <= f.tailLength && std::fabs(w) <= half && std::fabs(w) >= fork) {
      const float edge = u > f.tailLength - 0.035f ? 0.55f : 1.0f;
      c = Over(c, Scale(f.tail, edge * (0.85f + 0.15f * std::cos(w * 12.0f))), 1.0f);
    }
  }
  // Fins above (and below) the body, beating a little with the frame.
  {
    const float beat = 1.0f + 0.1f * std::sin(phase + 1.2f);
    const float fx = (x - (cx - 0.1f)) / 0.34f;
    const float top = (cy - f.ry * 0.55f - y) / (f.finHeight * beat + f.ry * 0.45f);
    if (y < cy && fx * fx + top * top <= 1.0f) c = Over(c, Scale(f.fins, 0.8f + 0.2f * fx), 1.0f);
    if (f.ventralHeight > 0.0f) {
      const float bottom = (y - (cy + f.ry * 0.55f)) / (f.ventralHeight * beat + f.ry * 0.45f);
      if (y > cy && fx * fx + bottom * bottom <= 1.0f) c = Over(c, Scale(f.fins, 0.75f + 0.2f * fx), 1.0f);
    }
  }
  if (body <= 1.0f) {
    // Lit from above, lighter at the belly's front.
    const float t = std::clamp((y - (cy - ry)) / (2.0f * ry), 0.0f, 1.0f);
    Rgb colour = Mix(f.body, f.belly, std::max(0.0f, t - 0.45f) * 1.6f);
    colour = Scale(colour, 1.12f - 0.3f * t);
    for (float centre : {f.bands1, f.bands2}) {
      if (centre == 0.0f) continue;
      const float d = std::fabs(x - (cx + centre + 0.03f * dy * dy));
      if (d < f.bandWidth) colour = d > f.bandWidth - 0.018f ? Rgb{0.08f, 0.05f, 0.04f} : f.bands;
    }
    // A dark rim, thin, so the shape reads over the water.
    if (body > 0.9f) colour = Scale(colour, 0.55f);
    c = Over(c, colour, 1.0f);

    // The side fin flaps twice per swing.
    const float flap = 0.55f + 0.35f * std::sin(2.0f * phase);
    const float px = x - (cx + 0.14f), py = y - (cy + 0.06f);
    const float cs = std::cos(flap), sn = std::sin(flap);
    const float fu = (px * cs + py * sn) / 0.15f, fv = (-px * sn + py * cs) / 0.05f;
    if (fu * fu + fv * fv <= 1.0f) c = Over(c, Scale(f.fins, 0.9f), 0.75f);

    // The eye, with a glint.
    const float ex = x - (cx + f.rx * 0.62f), ey = y - (cy - f.ry * 0.2f);
    const float e2 = ex * ex + ey * ey;
    if (e2 < 0.055f * 0.055f) c = Over(c, {0.95f, 0.95f, 0.9f}, 1.0f);
    if (e2 < 0.034f * 0.034f) c = Over(c, {0.02f, 0.02f, 0.03f}, 1.0f);
    const float gx = ex + 0.012f, gy = ey + 0.012f;
    if (gx * gx + gy * gy < 0.01f * 0.01f) c = Over(c, {1.0f, 1.0f, 1.0f}, 1.0f);
  }
  return c;
}

// --- bubble ------------------------------------------------------------------------

// One sample of a bubble, x and y in -1..1 across its frame.
Premul BubbleSample(float x, float y, float phase) {
  const float angle = std::atan2(y, x);
  const float wobble = 0.06f * std::sin(2.0f * angle + phase) + 0.03f * std::sin(3.0f * angle - 2.0f * phase);
  const float radius = 0.74f * (1.0f + wobble);
  const float e = std::sqrt(x * x + y * y) / radius;
  const float ringDistance = (e - 1.0f) / 0.1f;
  const float ring = 0.85f * std::exp(-ringDistance * ringDistance);
  const float inner = e < 1.0f ? 0.08f + 0.14f * e * e * e * e : 0.0f;
  const float ha = -2.3f + 0.3f * std::sin(phase);
  const float hx = x - 0.42f * radius * std::cos(ha), hy = y - 0.42f * radius * std::sin(ha);
  const float spot = 0.95f * std::exp(-(hx * hx + hy * hy) / 0.012f);
  Premul c;
  c = Over(c, {0.55f, 0.82f, 0.98f}, inner);
  c = Over(c, {0.82f, 0.95f, 1.0f}, ring);
  c = Over(c, {1.0f, 1.0f, 1.0f}, spot);
  return c;
}


// --- plants ------------------------------------------------------------------------

// The same numbers on every build: a small generator of our own.
class Draws {
 public:
  explicit Draws(uint32_t seed) : state_(seed) {}
  // Uniform in [lo, hi).
  float Next(float lo, float hi) {
    state_ = state_ * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(state_ >> 8) / float(1u << 24);
  }

 private:
  uint32_t state_;
};

// Coordinates in units of the picture's width: x 0..1 across, y 0..2 up
// from the bottom row.
struct Leaf {
  float along;   // where on its stem (0 root, 1 tip)
  float side;    // -1 left, 1 right
  float angle;   // above the horizontal, radians
  float length, width;
};

struct Blade {
  float root, height;
  float lean;                // the tip's offset across, bending towards it
  float wave, waves;         // a ribbon's sideways ripple
  float base, tip, belly;    // half widths at the root, at the tip, mid-way
  Rgb colour;
  Leaf leaves[10];
  int leafCount = 0;
};

struct PlantLook {
  Blade blades[14];
  int bladeCount = 0;
};

Rgb Green(Draws& d) {
  const float t = d.Next(0.0f, 1.0f);
  return Mix({0.08f, 0.36f, 0.12f}, {0.46f, 0.72f, 0.2f}, t);
}

PlantLook PlantOf(PlantShape shape) {
  PlantLook look;
  Draws d(7u + uint32_t(shape) * 101u);
  switch (shape) {
    case PlantShape::Ribbons:
      look.bladeCount = 11;
      for (int i = 0; i < look.bladeCount; ++i) {
        Blade& b = look.blades[i];
        b.root = 0.28f + 0.44f * float(i) / float(look.bladeCount - 1) + d.Next(-0.03f, 0.03f);
        b.height = d.Next(1.2f, 1.95f);
        b.lean = (b.root - 0.5f) * 0.6f + d.Next(-0.12f, 0.12f);
        b.wave = d.Next(0.015f, 0.035f);
        b.waves = d.Next(2.0f, 3.5f);
        b.base = 0.02f;
        b.tip = 0.012f;
        b.belly = 0.004f;
        b.colour = Green(d);
      }
      break;
    case PlantShape::Stems:
      look.bladeCount = 5;
      for (int i = 0; i < look.bladeCount; ++i) {
        Blade& b = look.blades[i];
        b.root = 0.34f + 0.32f * float(i) / float(look.bladeCount - 1) + d.Next(-0.02f, 0.02f);
        b.height = d.Next(1.1f, 1.8f);
        b.lean = (b.root - 0.5f) * 0.9f + d.Next(-0.08f, 0.08f);
        b.wave = d.Next(0.0f, 0.02f);
        b.waves = 1.0f;
        b.base = 0.011f;
        b.tip = 0.006f;
        b.belly = 0.0f;
        b.colour = Scale(Green(d), 0.8f);
        b.leafCount = 8 + i % 3;
        for (int k = 0; k < b.leafCount; ++k) {
          Leaf& l = b.leaves[k];
          l.along = 0.14f + 0.84f * float(k) / float(b.leafCount);
          l.side = (k % 2) ? 1.0f : -1.0f;
          l.angle = d.Next(0.35f, 0.75f);
          // Smaller towards the tip.
          l.length = (0.2f - 0.09f * l.along) * d.Next(0.85f, 1.1f);
          l.width = l.length * 0.42f;
        }
      }
      break;
    default:
      look.bladeCount = 13;
      for (int i = 0; i < look.bladeCount; ++i) {
        Blade& b = look.blades[i];
        const float spread = float(i) / float(look.bladeCount - 1) - 0.5f;
        b.root = 0.5f + spread * 0.16f + d.Next(-0.02f, 0.02f);
        // The middle leaves stand tallest.
        b.height = (1.15f - 0.9f * std::fabs(spread)) * d.Next(0.85f, 1.05f);
        b.lean = spread * 0.85f + d.Next(-0.05f, 0.05f);
        b.wave = 0.0f;
        b.waves = 1.0f;
        b.base = 0.012f;
        b.tip = 0.004f;
        b.belly = d.Next(0.045f, 0.065f);
        b.colour = Green(d);
      }
      break;
  }
  return look;
}

// A stem's middle line at t (0 root, 1 tip).
float StemX(const Blade& b, float t) {
  return b.root + b.lean * t * t + b.wave * t * std::sin(t * b.waves * kPi);
}

// One sample of a plant at (x, y).
Premul PlantSample(const PlantLook& look, float x, float y) {
  Premul c;
  for (int i = 0; i < look.bladeCount; ++i) {
    const Blade& b = look.blades[i];
    const float t = y / b.height;
    if (t < 0.0f || t > 1.0f) continue;
    float half = b.base + (b.tip - b.base) * t + b.belly * std::sin(kPi * t);
    half *= std::min(1.0f, (1.0f - t) * 7.0f);  // pointed at the tip
    const float across = x - StemX(b, t);
    if (half > 0.0f && std::fabs(across) <= half) {
      // A lighter midrib, darker towards the roots.
      const float rib = 1.0f - std::fabs(across) / half;
      c = Over(c, Scale(b.colour, (0.55f + 0.45f * t) * (0.8f + 0.35f * rib)), 1.0f);
    }
    for (int k = 0; k < b.leafCount; ++k) {
      const Leaf& l = b.leaves[k];
      const float sy = l.along * b.height;
      if (std::fabs(y - sy) > l.length + l.width) continue;
      const float sx = StemX(b, l.along);
      const float dx = l.side * std::cos(l.angle), dy = std::sin(l.angle);
      const float px = x - sx, py = y - sy;
      const float u = (px * dx + py * dy) / l.length;  // 0 at the stem, 1 at the tip
      const float v = (-px * dy + py * dx) * l.side / l.width;
      // A lens: widest in the middle, pointed at both ends.
      const float edge = 4.0f * u * (1.0f - u);
      if (u < 0.0f || u > 1.0f || std::fabs(v) > edge) continue;
      const float shade = std::fabs(v) < 0.1f * edge ? 0.7f : 0.95f + 0.2f * (1.0f - std::fabs(v) / edge);
      c = Over(c, Scale(b.colour, shade * (0.7f + 0.35f * l.along)), 1.0f);
    }
  }
  return c;
}

}  // namespace

gfx::Pixels DrawFishFrame(FishSpecies species, uint32_t frame, uint32_t width) {
  const FishLook look = LookOf(species);
  const uint32_t height = std::max(1u, width / 2);
  const float unit = float(height);
  const float phase = 2.0f * kPi * float(frame % kFishFrames) / float(kFishFrames);
  // The angelfish is drawn facing left: its picture is the mirror image.
  const bool left = species == FishSpecies::Angel;
  return Render(width, height, [&](float px, float py) {
    const float x = (left ? float(width) - px : px) / unit;
    return FishSample(look, x, py / unit, phase);
  });
}

gfx::Pixels DrawBubbleStrip(uint32_t side) {
  const float half = float(side) * 0.5f;
  return Render(side * kBubbleFrames, side, [&](float px, float py) {
    const uint32_t frame = std::min(uint32_t(px / float(side)), kBubbleFrames - 1);
    const float phase = 2.0f * kPi * float(frame) / float(kBubbleFrames);
    const float x = (px - float(frame) * float(side) - half) / half;
    return BubbleSample(x, (py - half) / half, phase);
  });
}

std::vector<std::vector<uint8_t>> FishAnimationPng(FishSpecies species, uint32_t width, uint32_t frames) {
  std::vector<std::vector<uint8_t>> pngs;
  for (uint32_t i = 0; i < std::min(frames, kFishFrames); ++i)
    pngs.push_back(gfx::EncodePng(DrawFishFrame(species, i, width)));
  return pngs;
}

gfx::Pixels DrawPlant(PlantShape shape, uint32_t width) {
  const PlantLook look = PlantOf(shape);
  const uint32_t height = 2 * width;
  const float unit = float(std::max(1u, width));
  return Render(width, height, [&](float px, float py) {
    return PlantSample(look, px / unit, (float(height) - py) / unit);
  });
}

std::vector<uint8_t> BubbleStripPng(uint32_t side) { return gfx::EncodePng(DrawBubbleStrip(side)); }

std::vector<uint8_t> PlantPng(PlantShape shape, uint32_t width) { return gfx::EncodePng(DrawPlant(shape, width)); }

}  // namespace scenebuild
