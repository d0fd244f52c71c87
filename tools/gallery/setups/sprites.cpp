// The sprites, texts, singles and frame animations, each set up as a scene
// author would use it: its pictures (the default scene's fish and bubbles,
// or small pictures drawn here), its counts, sizes, colours and speeds, and
// enough frames for its motion or its time line to show.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "objects/singles/brown_animation.h"
#include "objects/singles/path_animation.h"
#include "objects/singles/single_object_path.h"
#include "objects/singles/static_animation.h"
#include "objects/singles/static_object.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/explosion.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/placed_sprites.h"
#include "objects/text/particle_text.h"
#include "objects/text/text_constructors.h"
#include "particles/core/particle_appearance.h"
#include "platform/gfx/image_write.h"
#include "scene/resman/doc_res_manager.h"
#include "tools/gallery/bitmap_font.h"
#include "tools/gallery/class_setup.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/sprite_pictures.h"

namespace gallery {
namespace {

using scenebuild::FishSpecies;

constexpr float kW = SetupContext::kWidth, kH = SetupContext::kHeight;
constexpr float kPi = 3.14159265f;

// --- pictures drawn here ------------------------------------------------------------

// Straight RGBA, transparent to start with; shapes are laid over what is
// there.
struct Canvas {
  gfx::Pixels p;
  Canvas(uint32_t w, uint32_t h) {
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * h * 4, 0);
  }
  // Colour 0xRRGGBB at coverage a (0..1) over the pixel.
  void Over(int x, int y, uint32_t rgb, float a) {
    if (x < 0 || y < 0 || x >= int(p.width) || y >= int(p.height) || !(a > 0.0f)) return;
    a = std::min(a, 1.0f);
    uint8_t* d = &p.rgba[(size_t(y) * p.width + size_t(x)) * 4];
    const float da = d[3] / 255.0f, oa = a + da * (1.0f - a);
    const float c[3] = {float((rgb >> 16) & 0xFF), float((rgb >> 8) & 0xFF), float(rgb & 0xFF)};
    for (int i = 0; i < 3; ++i) d[i] = uint8_t(std::lround((c[i] * a + d[i] * da * (1.0f - a)) / oa));
    d[3] = uint8_t(std::lround(oa * 255.0f));
  }
  // Every pixel whose centre is within `radius` (soft over `soft` pixels)
  // of the segment.
  void Stroke(float x0, float y0, float x1, float y1, float radius, uint32_t rgb, float a = 1.0f,
              float soft = 1.0f) {
    const float reach = radius + soft;
    const int xa = int(std::floor(std::min(x0, x1) - reach)), xb = int(std::ceil(std::max(x0, x1) + reach));
    const int ya = int(std::floor(std::min(y0, y1) - reach)), yb = int(std::ceil(std::max(y0, y1) + reach));
    const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) {
        const float px = x + 0.5f - x0, py = y + 0.5f - y0;
        const float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
        const float d = std::hypot(px - t * dx, py - t * dy);
        Over(x, y, rgb, a * std::clamp((reach - d) / soft, 0.0f, 1.0f));
      }
  }
  void Disc(float cx, float cy, float radius, uint32_t rgb, float a = 1.0f, float soft = 1.0f) {
    Stroke(cx, cy, cx, cy, radius, rgb, a, soft);
  }
  std::vector<uint8_t> Png() const { return gfx::EncodePng(p); }
};

// A small generator of our own for the pictures' jagged lines, the same
// every run.
struct Draws {
  uint32_t state;
  float Next() {  // 0..1
    state = state * 214013u + 2531011u;
    return float((state >> 16) & 0x7FFF) / 32767.0f;
  }
  float Between(float a, float b) { return a + (b - a) * Next(); }
};

// A jagged strand from (x0, y0) to (x1, y1) with its soft glow, and a fork
// or two off it.
void Bolt(Canvas& c, float x0, float y0, float x1, float y1, float width, int steps, Draws& r, int forks) {
  float px = x0, py = y0;
  const float nx = -(y1 - y0), ny = x1 - x0, nl = std::hypot(nx, ny);
  for (int i = 1; i <= steps; ++i) {
    const float f = float(i) / float(steps);
    const float off = i == steps ? 0.0f : r.Between(-0.12f, 0.12f) * nl;
    const float x = x0 + (x1 - x0) * f + nx / nl * off, y = y0 + (y1 - y0) * f + ny / nl * off;
    c.Stroke(px, py, x, y, width * 3.0f, 0x6090FF, 0.25f, width * 3.0f);
    c.Stroke(px, py, x, y, width, 0xFFFFFF, 1.0f, 1.0f);
    if (forks > 0 && i == steps / 2) {
      const float ex = x + r.Between(-0.4f, 0.4f) * nl, ey = y + (y1 - y0) * 0.3f;
      Bolt(c, x, y, ex, ey, width * 0.6f, steps / 2, r, forks - 1);
    }
    px = x;
    py = y;
  }
}

// A falling streak: bright at its lower end, fading up its length.
std::vector<uint8_t> RainStreak() {
  Canvas c(6, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 6; ++x) {
      const float across = std::exp(-std::pow((float(x) + 0.5f - 3.0f) / 1.5f, 2.0f));
      c.Over(int(x), int(y), 0xF0F6FF, across * std::sqrt(float(y) / 63.0f));
    }
  return c.Png();
}

// A gull seen from below, wings beating with the frame.
std::vector<std::vector<uint8_t>> GullFrames() {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 6; ++f) {
    Canvas c(128, 64);
    const float lift = std::sin(float(f) / 6.0f * 2.0f * kPi) * 18.0f;
    const uint32_t ink = 0x30343C;
    c.Disc(64, 34, 7, ink);
    c.Stroke(56, 34, 76, 34, 5, ink);
    for (float side : {-1.0f, 1.0f}) {
      const float ex = 64 + side * 26, ey = 30 - lift * 0.5f, tx = 64 + side * 58, ty = 34 - lift;
      c.Stroke(64 + side * 4, 32, ex, ey, 4.0f, ink);
      c.Stroke(ex, ey, tx, ty, 2.5f, ink);
    }
    frames.push_back(c.Png());
  }
  return frames;
}

// A sheet ghost: round head, wavy hem, two dark eyes.
std::vector<uint8_t> Ghost() {
  Canvas c(64, 80);
  c.Disc(32, 28, 22, 0xF4F8FF, 1.0f, 2.0f);
  for (int y = 28; y < 68; ++y)
    for (int x = 10; x <= 54; ++x) {
      const float hem = 66.0f + 5.0f * std::sin(float(x - 10) / 44.0f * 3.0f * 2.0f * kPi);
      c.Over(x, y, 0xF4F8FF, std::clamp(hem - float(y), 0.0f, 1.0f));
    }
  c.Disc(24, 26, 4, 0x202838);
  c.Disc(40, 26, 4, 0x202838);
  c.Disc(32, 40, 3, 0x404858);
  return c.Png();
}

// A shaft of light: soft across, fading out at both ends.
std::vector<uint8_t> LightShaft() {
  Canvas c(64, 256);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const float across = std::exp(-std::pow((float(x) + 0.5f - 32.0f) / 13.0f, 2.0f));
      const float v = (float(y) + 0.5f) / 256.0f;
      const float along = std::clamp(v / 0.2f, 0.0f, 1.0f) * std::clamp((1.0f - v) / 0.35f, 0.0f, 1.0f);
      c.Over(int(x), int(y), 0xFFFFFF, across * along);
    }
  return c.Png();
}

// A four-pointed glint with a soft core.
std::vector<uint8_t> Glint() {
  Canvas c(64, 64);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      const float dx = std::fabs(float(x) + 0.5f - 32.0f), dy = std::fabs(float(y) + 0.5f - 32.0f);
      const float core = std::exp(-(dx * dx + dy * dy) / 40.0f);
      const float rays = std::exp(-dy / 1.2f) * std::max(0.0f, 1.0f - dx / 32.0f) +
                         std::exp(-dx / 1.2f) * std::max(0.0f, 1.0f - dy / 32.0f);
      c.Over(int(x), int(y), 0xFFFFFF, std::min(1.0f, core + rays));
    }
  return c.Png();
}

// A puff of fog: a few soft lobes, thin at the rim.
std::vector<uint8_t> FogPuff() {
  Canvas c(128, 128);
  const float lobes[][3] = {{64, 64, 40}, {42, 70, 26}, {86, 68, 28}, {60, 46, 24}, {78, 84, 22}};
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) {
      float a = 0.0f;
      for (const auto& l : lobes) {
        const float d = std::hypot(float(x) + 0.5f - l[0], float(y) + 0.5f - l[1]) / l[2];
        a = std::max(a, std::exp(-d * d * 1.6f));
      }
      c.Over(int(x), int(y), 0xF0F4F8, a * 0.85f);
    }
  return c.Png();
}

// A lightning stroke down the picture with forks.
std::vector<uint8_t> LightningStroke() {
  Canvas c(96, 256);
  Draws r{11};
  Bolt(c, 52, 4, 40, 250, 2.0f, 14, r, 2);
  return c.Png();
}

// A daisy on its stem, standing on the bottom row.
std::vector<uint8_t> Daisy() {
  Canvas c(128, 256);
  c.Stroke(64, 255, 62, 80, 3.0f, 0x3C8C32);
  c.Stroke(63, 190, 36, 160, 5.0f, 0x4CA040);
  c.Stroke(63, 150, 92, 124, 5.0f, 0x4CA040);
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) / 12.0f * 2.0f * kPi;
    c.Stroke(62, 64, 62 + std::cos(a) * 40, 64 + std::sin(a) * 40, 8.0f, 0xFFFFFF);
  }
  for (int i = 0; i < 12; ++i) {
    const float a = float(i) / 12.0f * 2.0f * kPi;
    c.Stroke(62, 64, 62 + std::cos(a) * 38, 64 + std::sin(a) * 38, 0.8f, 0xD8D8E8);
  }
  c.Disc(62, 64, 13, 0xF0B020);
  c.Disc(58, 60, 4, 0xFFD860);
  return c.Png();
}

// Four frames of an electric crackle side by side, each a few strands out
// of the middle.
std::vector<uint8_t> CrackleStrip() {
  Canvas c(512, 128);
  Draws r{29};
  for (int f = 0; f < 4; ++f) {
    const float cx = 64.0f + 128.0f * float(f);
    c.Disc(cx, 64, 10, 0xC0D8FF, 0.8f, 8.0f);
    for (int s = 0; s < 5; ++s) {
      const float a = r.Between(0.0f, 2.0f * kPi), l = r.Between(36.0f, 58.0f);
      Bolt(c, cx, 64, cx + std::cos(a) * l, 64 + std::sin(a) * l, 1.3f, 6, r, 0);
    }
  }
  return c.Png();
}

// A tuft of grass blades rooted on the bottom row.
std::vector<uint8_t> GrassTuft() {
  Canvas c(64, 128);
  const struct {
    float root, tip, top;
    uint32_t rgb;
  } blades[] = {{30, 10, 20, 0x4E9A3A}, {32, 50, 8, 0x5DAE45}, {28, 26, 2, 0x6BBE4E},
                {34, 40, 30, 0x3F8A30}, {26, 4, 44, 0x58A840}, {36, 60, 40, 0x4A9636}};
  for (const auto& b : blades) {
    const int steps = 12;
    for (int i = 0; i < steps; ++i) {
      const float f0 = float(i) / steps, f1 = float(i + 1) / steps;
      const auto x = [&](float f) { return b.root + (b.tip - b.root) * f * f; };
      const auto y = [&](float f) { return 127.0f - (127.0f - b.top) * f; };
      c.Stroke(x(f0), y(f0), x(f1), y(f1), 3.0f * (1.0f - f0) + 0.5f, b.rgb);
    }
  }
  return c.Png();
}

// The explosion's gradient: the rim on the left, the core on the right.
std::vector<uint8_t> FireGradient() {
  Canvas c(256, 4);
  const uint32_t stops[] = {0x400000, 0xB01800, 0xFF6000, 0xFFB020, 0xFFF0B0, 0xFFFFFF};
  for (uint32_t x = 0; x < 256; ++x) {
    const float f = float(x) / 255.0f * 5.0f;
    const int i = std::min(int(f), 4);
    const float t = f - float(i);
    uint32_t rgb = 0;
    for (int s = 16; s >= 0; s -= 8) {
      const float a = float((stops[i] >> s) & 0xFF), b = float((stops[i + 1] >> s) & 0xFF);
      rgb |= uint32_t(std::lround(a + (b - a) * t)) << s;
    }
    for (int y = 0; y < 4; ++y) c.Over(int(x), y, rgb, std::min(1.0f, float(x) / 60.0f));
  }
  return c.Png();
}

// A line of our bitmap font, `scale` pixels a dot, with a dark rim so it
// reads over any picture; underlined for a link.
gfx::Pixels TextPicture(std::string_view text, uint32_t scale, uint32_t rgb, bool underline = false) {
  const uint32_t pad = scale;
  gfx::Pixels glyphs;
  glyphs.width = TextWidth(text) + 2;
  glyphs.height = kGlyphHeight + 4;
  glyphs.rgba.assign(size_t(glyphs.width) * glyphs.height * 4, 0);
  DrawText(glyphs, 1, 1, text, 0xFFFFFF);
  if (underline)
    for (uint32_t x = 1; x + 1 < glyphs.width; ++x) {
      uint8_t* d = &glyphs.rgba[(size_t(kGlyphHeight + 2) * glyphs.width + x) * 4];
      d[0] = d[1] = d[2] = d[3] = 255;
    }
  Canvas c(glyphs.width * scale + 2 * pad, glyphs.height * scale + 2 * pad);
  auto lit = [&](uint32_t x, uint32_t y) { return glyphs.rgba[(size_t(y) * glyphs.width + x) * 4 + 3] != 0; };
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t y = 0; y < glyphs.height; ++y)
      for (uint32_t x = 0; x < glyphs.width; ++x) {
        if (!lit(x, y)) continue;
        const float cx = float(pad + x * scale) + scale * 0.5f, cy = float(pad + y * scale) + scale * 0.5f;
        if (pass == 0)
          c.Stroke(cx, cy, cx, cy, scale * 0.5f + scale * 0.45f, 0x101418, 0.9f, 1.5f);
        else
          for (uint32_t j = 0; j < scale; ++j)
            for (uint32_t i = 0; i < scale; ++i) c.Over(int(pad + x * scale + i), int(pad + y * scale + j), rgb, 1.0f);
      }
  return c.p;
}

// A glowing dot whose glow swells and shrinks over the frames: a firefly,
// a beacon.
std::vector<std::vector<uint8_t>> PulseFrames(uint32_t rgb, uint32_t side, int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f) {
    Canvas c(side, side);
    const float s = float(side), glow = 0.8f + 0.2f * std::sin(float(f) / float(count) * 2.0f * kPi);
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        const float d = std::hypot(float(x) + 0.5f - s / 2, float(y) + 0.5f - s / 2) / (s / 2);
        c.Over(int(x), int(y), rgb, glow * std::exp(-d * d * 6.0f));
        c.Over(int(x), int(y), 0xFFFFFF, std::clamp((0.16f - d) / 0.04f, 0.0f, 1.0f));
      }
    frames.push_back(c.Png());
  }
  return frames;
}

// A lighthouse lamp: a bright lens whose beams turn with the frame.
std::vector<std::vector<uint8_t>> BeaconFrames(int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < count; ++f) {
    Canvas c(128, 128);
    const float turn = float(f) / float(count) * kPi;
    for (int b = 0; b < 2; ++b) {
      const float a = turn + float(b) * kPi;
      for (int w = 0; w < 6; ++w)
        c.Stroke(64, 64, 64 + std::cos(a + (w - 2.5f) * 0.05f) * 62, 64 + std::sin(a + (w - 2.5f) * 0.05f) * 62,
                 2.0f + w * 0.3f, 0xFFE890, 0.3f, 3.0f);
    }
    c.Disc(64, 64, 16, 0xFFB030, 0.9f, 10.0f);
    c.Disc(64, 64, 9, 0xFFFFF0);
    frames.push_back(c.Png());
  }
  return frames;
}

// A pinwheel of four coloured blades round a pin.
std::vector<uint8_t> Pinwheel() {
  Canvas c(160, 160);
  const uint32_t colours[] = {0xE84040, 0xF0C020, 0x3090E0, 0x40B050};
  for (uint32_t y = 0; y < 160; ++y)
    for (uint32_t x = 0; x < 160; ++x) {
      const float dx = float(x) + 0.5f - 80.0f, dy = float(y) + 0.5f - 80.0f, r = std::hypot(dx, dy);
      float a = std::atan2(dy, dx) / (2.0f * kPi);
      if (a < 0.0f) a += 1.0f;
      const int blade = std::min(3, int(a * 4.0f));
      // Each blade widens from the pin and curls back along its quarter.
      const float within = a * 4.0f - float(blade), reach = 74.0f * (1.0f - 0.55f * within);
      c.Over(int(x), int(y), colours[blade], std::clamp(reach - r, 0.0f, 1.0f));
      if (within < 0.04f && r < reach) c.Over(int(x), int(y), 0xFFFFFF, 0.7f);
    }
  c.Disc(80, 80, 8, 0xF8F8F8);
  c.Disc(80, 80, 3, 0x606060);
  return c.Png();
}

// --- the document's pictures ----------------------------------------------------------

FileLinkKey Fish(SetupContext& ctx, FishSpecies species) {
  return ctx.CarryAnimation(scenebuild::FishPictureName(species), scenebuild::FishAnimationPng(species, 128),
                            scenebuild::FishFrameDuration(species));
}

FileLinkKey Bubbles(SetupContext& ctx) {
  return ctx.CarryPicture(std::u16string(scenebuild::kBubblePictureName), scenebuild::BubbleStripPng(32));
}

// The picture of a text constructor's text, stored under its key as the
// authoring tool stores it, and our text effect linked.
void StoreTextPicture(SetupContext& ctx, ZQ_StaticTextConstructor& text, const gfx::Pixels& picture) {
  text.EffectLink().SetKey(SetupContext::OurEffect(ZQ_StaticTextConstructor::kEffectId));
  NamedBlob blob(u"text.png");
  blob.SetData(gfx::EncodePng(picture));
  ctx.manager.Tables().guidImages.insert_or_assign(text.TextKey().guid, GuidImage{text.TextKey(), blob});
}

template <class T>
T& As(SetupContext& ctx) {
  return dynamic_cast<T&>(*ctx.object);
}

// --- setups ------------------------------------------------------------------------

// Sprites that drift, swim and fly.
void AddMovingSprites(SetupTable& table) {
  // Bubbles rising through water and wobbling on their way, as in the
  // default scene: out at the top, back in along the bottom.
  table["ZQ_FlowConstructor"] = {[](SetupContext& ctx) {
    auto& flow = As<ZQ_FlowConstructor>(ctx);
    flow.Image().SetKey(Bubbles(ctx));
    flow.SetAtlas(scenebuild::kBubbleFrames, 8.0f, true);
    flow.SetFlowSpeed(70.0f);
    flow.Angle().SetValue(90u);
    flow.LateralAmplitude().SetValue(10u);
    flow.WanderRate().SetValue(2u);
    flow.SpriteCount().SetValue(50u);
    flow.Size().SetValue(30u);
    flow.SetSizeFactors(0.5f, 1.0f);
    for (int32_t side : {ZQ_BoundControl::kTop, ZQ_BoundControl::kBottom}) {
      ZQ_BoundControl& c = flow.Bounds(side);
      c.Mode().SetValue(ZQ_BoundControl::kWrap);
      c.FadeOutTime().SetValue(500u);
      c.FadeInTime().SetValue(500u);
      c.MaxWait().SetValue(1000u);
    }
    for (int32_t side : {ZQ_BoundControl::kLeft, ZQ_BoundControl::kRight})
      flow.Bounds(side).Mode().SetValue(ZQ_BoundControl::kBounce);
  }, 0.0, 3, 40};

  // Streaks of rain falling past, each pulsing and starting over.
  table["ZQ_RainConstructor"] = {[](SetupContext& ctx) {
    auto& rain = As<ZQ_RainConstructor>(ctx);
    rain.Image().SetKey(ctx.CarryPicture(u"rain_streak.png", RainStreak()));
    rain.SpriteCount().SetValue(300u);
    rain.Size().SetValue(70u);
    rain.Color().SetValue(0xFFF4ECu);
    // Short lives: a drop starts over before it has fallen far below the
    // scene, so the scene stays full of rain.
    rain.SetAlphaRange(3.0f, 0.3f, 1.0f);
  }, 0.0, 60, 0};

  // Clown fish swimming about the lower part of the scene.
  table["ZQ_FishConstructor"] = {[](SetupContext& ctx) {
    auto& fish = As<ZQ_FishConstructor>(ctx);
    fish.Image().SetKey(Fish(ctx, FishSpecies::Clown));
    fish.SetFractions(0.05f, 0.95f, 0.25f, 0.95f);
    fish.SpriteCount().SetValue(4u);
    fish.Size().SetValue(110u);
    fish.SetMaxSpeeds(60.0f, 20.0f);
  }, 0.0, 3, 40};

  // Gulls crossing the sky, never slowing much.
  table["ZQ_BirdConstructor"] = {[](SetupContext& ctx) {
    auto& birds = As<ZQ_BirdConstructor>(ctx);
    birds.Image().SetKey(ctx.CarryAnimation(u"gull.png", GullFrames(), 0.07f));
    birds.SetFractions(0.0f, 1.0f, 0.05f, 0.6f);
    birds.SpriteCount().SetValue(10u);
    birds.Size().SetValue(130u);
    birds.SetSizeFactors(0.6f, 1.0f);
    birds.SetMaxSpeeds(120.0f, 25.0f);
  }, 0.0, 3, 40};

  // Ghosts fading in and out on a random time line (1.5 s fades, 2 s on,
  // 1 s off), turning up at new places each time they come back: the tile
  // as they are fully in, the later one as they are back elsewhere.
  table["ZQ_GhostConstructor"] = {[](SetupContext& ctx) {
    auto& ghosts = As<ZQ_GhostConstructor>(ctx);
    ghosts.Image().SetKey(ctx.CarryPicture(u"ghost.png", Ghost()));
    ghosts.SpriteCount().SetValue(4u);
    ghosts.Size().SetValue(100u);
    ghosts.SetSizeFactors(0.7f, 1.0f);
    ghosts.Opacity().SetValue(30u);
    ghosts.Timing().Kind().SetValue(1);
    Cycle(ghosts.Timing(), 100, 150, 200, 150);
  }, 0.0, 60, 250};
}

// Light sprites: rays, glints, fog and flashes.
void AddLightSprites(SetupTable& table) {
  // Warm shafts of sunlight leaning across the scene, slowly pulsing.
  table["ZQ_GodRayConstructor"] = {[](SetupContext& ctx) {
    auto& rays = As<ZQ_GodRayConstructor>(ctx);
    rays.Image().SetKey(ctx.CarryPicture(u"light_shaft.png", LightShaft()));
    rays.SpriteCount().SetValue(6u);
    rays.Size().SetValue(70u);
    rays.BlendMode().SetValue(1);
    rays.Color().SetValue(0xA0E8FFu);
    rays.SetAlphaRange(0.25f, 0.35f, 0.9f);
  }, 0.0, 3, 40};

  // Glints that flash up and die away all over the scene.
  table["ZQ_SparkleConstructor"] = {[](SetupContext& ctx) {
    auto& glints = As<ZQ_SparkleConstructor>(ctx);
    glints.Image().SetKey(ctx.CarryPicture(u"glint.png", Glint()));
    glints.SpriteCount().SetValue(70u);
    glints.Size().SetValue(44u);
    glints.SetSizeFactors(0.6f, 1.2f);
    glints.BlendMode().SetValue(1);
    glints.SetAlphaRange(1.2f, 0.0f, 1.0f);
  }, 0.0, 3, 20};

  // Banks of fog drifting and turning slowly.
  table["ZQ_FogConstructor"] = {[](SetupContext& ctx) {
    auto& fog = As<ZQ_FogConstructor>(ctx);
    fog.Image().SetKey(ctx.CarryPicture(u"fog_puff.png", FogPuff()));
    fog.SpriteCount().SetValue(9u);
    fog.Size().SetValue(220u);
    fog.SetSizeFactors(0.7f, 1.2f);
    fog.SetMaxDrifts(20.0f, 8.0f);
    fog.Opacity().SetValue(30u);
    fog.SetAlphaRange(0.15f, 0.4f, 1.0f);
  }, 0.0, 3, 40};

  // Lightning striking at random places, flickering out between pauses.
  table["ZQ_LightingConstructor"] = {[](SetupContext& ctx) {
    auto& flashes = As<ZQ_LightingConstructor>(ctx);
    flashes.Image().SetKey(ctx.CarryPicture(u"lightning.png", LightningStroke()));
    flashes.SpriteCount().SetValue(2u);
    flashes.Size().SetValue(230u);
    flashes.Color().SetValue(0xFFE8D8u);
    flashes.Pause().Low().SetValue(50u);
    flashes.Pause().High().SetValue(150u);
  }, 0.0, 3, 0};
}

// Sprites that stay where they were put.
void AddPlacedSprites(SetupTable& table) {
  // A sign put on the scene, turned a little.
  table["ZQ_StatObjConstructor"] = {[](SetupContext& ctx) {
    auto& placed = As<ZQ_StatObjConstructor>(ctx);
    placed.Image().SetKey(ctx.Sign("OPEN"));
    placed.Size().SetValue(200u);
    placed.Angle().SetValue(12u);
    placed.Box().First().SetValue(int(kW * 0.5f));
    placed.Box().Second().SetValue(int(kH * 0.5f));
  }, 0.0, 3, 0};

  // A daisy swaying about its foot on the bottom edge.
  table["ZQ_FlowerConstructor"] = {[](SetupContext& ctx) {
    auto& flower = As<ZQ_FlowerConstructor>(ctx);
    flower.Image().SetKey(ctx.CarryPicture(u"daisy.png", Daisy()));
    flower.Size().SetValue(240u);
    flower.SetAmplitude(6.0f);
    flower.Box().First().SetValue(int(kW * 0.5f));
    // Half its height above the bottom edge: its foot stands on it.
    flower.Box().Second().SetValue(int(kH - 120.0f));
  }, 0.0, 3, 60};

  // A crackle of electricity jumping between its frames.
  table["ZQ_DischargeConstructor"] = {[](SetupContext& ctx) {
    auto& crackle = As<ZQ_DischargeConstructor>(ctx);
    crackle.Image().SetKey(ctx.CarryPicture(u"crackle.png", CrackleStrip()));
    crackle.SetAtlas(4, 12.0f, true);
    crackle.Size().SetValue(200u);
    crackle.BlendMode().SetValue(1);
    crackle.Color().SetValue(0xFFE0B0u);
    crackle.Box().First().SetValue(int(kW * 0.5f));
    crackle.Box().Second().SetValue(int(kH * 0.5f));
  }, 0.0, 3, 10};

  // Grass along the bottom edge, a wave of wind running through it.
  table["ZQ_GrassConstructor"] = {[](SetupContext& ctx) {
    auto& grass = As<ZQ_GrassConstructor>(ctx);
    grass.Image().SetKey(ctx.CarryPicture(u"grass.png", GrassTuft()));
    grass.SetFractions(0.0f, 1.0f, 0.5f, 1.0f);
    grass.SpriteCount().SetValue(60u);
    grass.Size().SetValue(100u);
    grass.SetSizeFactors(0.6f, 1.0f);
    grass.SetAmplitude(6.0f);
  }, 0.0, 3, 50};
}

// Effect sprites: the discharge between two points and the explosion.
void AddEffectSprites(SetupTable& table) {
  // A writhing bolt across the scene with its blue glow.
  table["ZQ_DischargeFXConstructor"] = {[](SetupContext& ctx) {
    auto& bolt = As<ZQ_DischargeFXConstructor>(ctx);
    bolt.Start().SetValue(math::Vec3(kW * 0.1f, kH * 0.4f, 0.0f));
    bolt.End().SetValue(math::Vec3(kW * 0.9f, kH * 0.6f, 0.0f));
    bolt.SpriteCount().SetValue(8u);
    bolt.Size().SetValue(70u);
    bolt.GlowStrengthParam().SetValue(200u);
    bolt.SecondImage().SetKey({u"common_res.dll", ZQ_DischargeFXConstructor::kThinBoltId});
  }, 0.0, 3, 10};

  // A fiery burst in the middle of the scene, torn by our fire noise.
  table["ZQ_ExplosionConstructor"] = {[](SetupContext& ctx) {
    auto& burst = As<ZQ_ExplosionConstructor>(ctx);
    burst.Image().SetKey(ctx.CarryPicture(u"fire_gradient.png", FireGradient()));
    burst.SecondImage().SetKey({u"common_res.dll", 8});
    burst.EffectLink().SetKey(SetupContext::OurEffect(ZQ_ExplosionConstructor::kEffectId));
    burst.Centre().SetValue(math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    burst.Size().SetValue(240u);
    burst.Color().SetValue(0x90F0FFu);
    burst.SecondColor().SetValue(0x0030E0u);
    burst.Seed().SetValue(7u);
  }, 0.0, 3, 20};
}

// The text constructors, their pictures stored under their keys.
void AddTextConstructors(SetupTable& table) {
  table["ZQ_StaticTextConstructor"] = {[](SetupContext& ctx) {
    auto& text = As<ZQ_StaticTextConstructor>(ctx);
    text.Text().SetValue(u"Driftpane");
    const gfx::Pixels picture = TextPicture("Driftpane", 6, 0xFFFFFF);
    StoreTextPicture(ctx, text, picture);
    text.Centre().SetValue(math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    text.Width().SetValue(picture.width);
    text.Height().SetValue(picture.height);
    text.Color().SetValue(0x60E0FFu);
  }, 0.0, 3, 0};

  // A ticker running right through its box, from its left edge.
  table["ZQ_ScrollingTextConstructor"] = {[](SetupContext& ctx) {
    auto& ticker = As<ZQ_ScrollingTextConstructor>(ctx);
    ticker.Text().SetValue(u"Driftpane news");
    const gfx::Pixels picture = TextPicture("Driftpane news", 4, 0xFFFFFF);
    StoreTextPicture(ctx, ticker, picture);
    ticker.Period().SetValue(8u);
    ticker.Mode().SetValue(ZQ_ScrollingTextConstructor::kRight);
    ticker.Centre().SetValue(math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    ticker.Width().SetValue(unsigned(kW * 0.9f));
    ticker.Height().SetValue(picture.height);
    ticker.SetTextSize(float(picture.width), float(picture.height));
    ticker.Color().SetValue(0xFFFFFFu);
  }, 0.0, 3, 40};

  // A link, underlined in link blue.
  table["ZQ_TextLinkConstructor"] = {[](SetupContext& ctx) {
    auto& link = As<ZQ_TextLinkConstructor>(ctx);
    link.Text().SetValue(u"driftpane.example");
    link.LinkValue().SetValue(1u);
    const gfx::Pixels picture = TextPicture("driftpane.example", 4, 0xFFFFFF, true);
    StoreTextPicture(ctx, link, picture);
    link.Centre().SetValue(math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    link.Width().SetValue(picture.width);
    link.Height().SetValue(picture.height);
    link.Color().SetValue(0xFFE098u);
  }, 0.0, 3, 0};
}

// The single quads: a static object, the particle texts and an object on
// a path.
void AddSingleQuads(SetupTable& table) {
  auto centred = [](TPX_SingleParticle& quad, const FileLinkKey& picture, float w, float h) {
    quad.Appearance().ImageSet().MutableValue().frames.emplace_back(picture);
    quad.Quad().SetCentered(w, h, math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
  };

  // A pinwheel turning slowly about its middle (20 degrees a second).
  table["TPX_StaticObject"] = {[centred](SetupContext& ctx) {
    auto& wheel = As<TPX_StaticObject>(ctx);
    centred(wheel, ctx.CarryPicture(u"pinwheel.png", Pinwheel()), 200.0f, 200.0f);
    wheel.TurnSpeed().SetValue(50u);
  }, 0.0, 3, 100};

  // Text with its drop shadow.
  table["ZQ_StaticText"] = {[centred](SetupContext& ctx) {
    auto& text = As<ZQ_StaticText>(ctx);
    text.TextParameters().text.Store(u"Driftpane");
    const gfx::Pixels picture = TextPicture("Driftpane", 6, 0xFFF0A0);
    centred(text, ctx.CarryPicture(u"text_driftpane.png", gfx::EncodePng(picture)), float(picture.width),
            float(picture.height));
    text.Shadow().SetValue(1);
    text.ShadowColour().Color().SetValue(0x000000u);
    text.ShadowColour().Transparency().SetValue(30u);
    text.ShadowDistance().SetValue(5u);
    text.ShadowDirection().SetValue(315u);
  }, 0.0, 3, 0};

  // Text crossing its quad once each time its time line is on: 0.5 s in,
  // 4 s on, 0.5 s out.
  table["ZQ_ScrollingTex"] = {[centred](SetupContext& ctx) {
    auto& ticker = As<ZQ_ScrollingTex>(ctx);
    ticker.TextParameters().text.Store(u"Driftpane news");
    const gfx::Pixels picture = TextPicture("Driftpane news", 4, 0xFFFFFF);
    centred(ticker, ctx.CarryPicture(u"text_news.png", gfx::EncodePng(picture)), kW * 0.9f,
            float(picture.height));
    ticker.Mode().SetValue(ZQ_ScrollingTex::kLeft);
    ticker.Timing().Kind().SetValue(1);
    Cycle(ticker.Timing(), 100, 50, 400, 50);
  }, 0.0, 60, 100};

  // A link, underlined.
  table["ZQ_TextLink"] = {[centred](SetupContext& ctx) {
    auto& link = As<ZQ_TextLink>(ctx);
    link.TextParameters().text.Store(u"driftpane.example");
    link.LinkValue().SetValue(1u);
    const gfx::Pixels picture = TextPicture("driftpane.example", 4, 0x98E0FF, true);
    centred(link, ctx.CarryPicture(u"text_link.png", gfx::EncodePng(picture)), float(picture.width),
            float(picture.height));
  }, 0.0, 3, 0};

  // A fish swimming a winding path to and fro, turning with it.
  table["TPX_SigleObjectPath"] = {[](SetupContext& ctx) {
    auto& swimmer = As<TPX_SigleObjectPath>(ctx);
    swimmer.Appearance().ImageSet().MutableValue().frames.emplace_back(Fish(ctx, FishSpecies::Tang));
    swimmer.Appearance().Size().Store(150u);
    for (math::Vec3 p : {math::Vec3(kW * 0.15f, kH * 0.65f, 0), math::Vec3(kW * 0.4f, kH * 0.35f, 0),
                         math::Vec3(kW * 0.65f, kH * 0.6f, 0), math::Vec3(kW * 0.88f, kH * 0.3f, 0)})
      swimmer.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    swimmer.TravelSpeed().SetValue(30u);
    swimmer.Orientation().SetValue(TPX_SigleObjectPath::kMirroredLeft);
  }, 0.0, 20, 80};
}

// The frame animations: on a path, in place, and wandering.
void AddFrameAnimations(SetupTable& table) {
  // An angel fish swimming a path back and forth, mirrored to face its way.
  table["ZQ_PathAnimtion"] = {[](SetupContext& ctx) {
    auto& swimmer = As<ZQ_PathAnimtion>(ctx);
    swimmer.ImageLinks() = {ZQ_ImageFileLink(Fish(ctx, FishSpecies::Angel))};
    for (math::Vec3 p : {math::Vec3(kW * 0.2f, kH * 0.6f, 0), math::Vec3(kW * 0.5f, kH * 0.4f, 0),
                         math::Vec3(kW * 0.8f, kH * 0.55f, 0)})
      swimmer.Path().AppendPoint(DX_SmartPnt(p), nullptr);
    swimmer.MotionSpeed().SetValue(20u);
    swimmer.QuadSize().SetValue(150u);
    swimmer.Orientation().SetValue(ZQ_PathAnimtion::kMirrorLeft);
    // The angel faces left in its picture.
    swimmer.FlipHorizontal().SetValue(1);
  }, 0.0, 20, 80};

  // A beacon turning its beams in place.
  table["ZQ_StaticAnimation"] = {[](SetupContext& ctx) {
    auto& beacon = As<ZQ_StaticAnimation>(ctx);
    beacon.ImageLinks() = {ZQ_ImageFileLink(ctx.CarryAnimation(u"beacon.png", BeaconFrames(8), 0.06f))};
    beacon.Rectangle().SetCentered(200.0f, 200.0f, math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    beacon.FrameSpeed().SetValue(100u);
  }, 0.0, 3, 5};

  // Fireflies wandering about the scene, their glow pulsing.
  table["ZQ_BrownAnimation"] = {[](SetupContext& ctx) {
    auto& flies = As<ZQ_BrownAnimation>(ctx);
    flies.ImageLinks() = {ZQ_ImageFileLink(ctx.CarryAnimation(u"firefly.png", PulseFrames(0xC8FF60, 48, 8), 0.08f))};
    flies.Region().SetCentered(kW, kH, math::Vec3(kW * 0.5f, kH * 0.5f, 0.0f));
    flies.Count().SetValue(16u);
    flies.QuadSize().SetValue(100u);
    flies.WanderSpeed().SetValue(40u);
  }, 0.0, 3, 40};
}

}  // namespace

void AddSpriteSetups(SetupTable& table) {
  AddMovingSprites(table);
  AddLightSprites(table);
  AddPlacedSprites(table);
  AddEffectSprites(table);
  SetupTable singles;
  AddTextConstructors(singles);
  AddSingleQuads(singles);
  AddFrameAnimations(singles);
  for (auto& [name, setup] : singles) {
    setup.family = Family::TextsAndSingles;
    table.insert_or_assign(name, std::move(setup));
  }
}

}  // namespace gallery
