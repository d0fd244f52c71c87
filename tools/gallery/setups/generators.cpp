// The generators' and 3D objects' gallery documents: each object placed on
// the 480 x 270 tile with pictures of the gallery's (or our module's mesh
// and pictures), painted points, counts, sizes and speeds chosen as a
// scene author would, and played until the tile shows it at work.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/generators/air_brush.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/aurora.h"
#include "objects/generators/bling.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/plant.h"
#include "objects/generators/radial_rays.h"
#include "objects/generators/smoke.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/clock.h"
#include "objects/mesh3d/leaves.h"
#include "platform/gfx/image_write.h"
#include "tools/gallery/bitmap_font.h"
#include "tools/gallery/class_setup.h"
#include "tools/gallery/gallery_pictures.h"
#include "tools/scenebuild/sprite_pictures.h"

namespace gallery {
namespace {

// The tile's size in scene units, held as floats for the fractions below. The middle is (240,
// 135).
constexpr float kW = 480.0f, kH = 270.0f;
const math::Vec3 kMiddle(kW / 2, kH / 2, 0);

// COLORREFs: red in the low byte.
constexpr uint32_t kWhite = 0x00FFFFFF, kGold = 0x0040D0FF, kSky = 0x00FFC080, kAuroraGreen = 0x0070FF30,
                   kSmoke = 0x00E0E0E0, kBoltBlue = 0x00FFA060, kRose = 0x008060FF;

// This cast is unchecked: the table key must name class T or one derived from it, or the setup
// writes through a reference of the wrong type. The object must exist before the setup runs.
template <class T>
T& Object(SetupContext& ctx) {
  return static_cast<T&>(*ctx.object);
}

// Wraps a key for the lists that hold picture links rather than bare keys.
ZQ_ImageFileLink Link(const FileLinkKey& key) { return ZQ_ImageFileLink(key); }

// The same pseudo-random sequence every time, so the tile does not change
// from one run to the next.
class Scatter {
 public:
  // Each setup makes its own Scatter with its own seed, so changing one setup does not disturb the
  // points of another.
  explicit Scatter(uint32_t seed) : state_(seed) {}
  // Steps the state, with unsigned wrap-around as the modulus, and returns its upper 24 bits as a
  // fraction from 0 up to but not including 1. A float holds 24 bits exactly, so nothing rounds up
  // to 1. Seed 5 gives state 1022226848 and the value 0.238. An extra call anywhere shifts every
  // later value of that sequence.
  float Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return float(state_ >> 8) / float(1u << 24);
  }

 private:
  uint32_t state_;
};

// --- pictures of the setups' own ------------------------------------------------------

// A four-pointed glint with a soft core.
FileLinkKey Glint(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_glint.png", DrawEncoded(64, 64, [](float u, float v, uint8_t* px) {
                            // u and v run over the picture as fractions, so x and y are distances
                            // from the centre lines: 0 in the middle, 1 at the edge. Folding them
                            // with abs makes the four quarters alike.
                            const float x = std::abs(u * 2 - 1), y = std::abs(v * 2 - 1);
                            // The core ends at a radius of 1 / 2.5 = 0.4 of the half width. Each
                            // arm is 1 / 12 of it wide to either side and thins out towards the
                            // edge. In the very middle core and arms add up to 3, so that spot
                            // relies on Byte holding larger values at full alpha.
                            const float core = std::max(0.0f, 1 - std::sqrt(x * x + y * y) * 2.5f);
                            const float arms = std::max(0.0f, 1 - x * 12) * (1 - y) + std::max(0.0f, 1 - y * 12) * (1 - x);
                            // The picture is white throughout and only alpha draws the shape, so
                            // it brings no hue of its own. The other shapes drawn here do the
                            // same.
                            px[0] = px[1] = px[2] = 255;
                            px[3] = Byte(core + arms);
                          }));
}

// A soft glint with wide arms and a large core: the halo under a glint.
FileLinkKey GlintHalo(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_glint_halo.png", DrawEncoded(64, 64, [](float u, float v, uint8_t* px) {
                            const float x = std::abs(u * 2 - 1), y = std::abs(v * 2 - 1);
                            // A slower fall than the glint's: the core reaches 0.625 of the half
                            // width instead of 0.4, and the arms spread to 0.2 instead of 0.083,
                            // so the halo shows around the glint laid over it.
                            const float core = std::max(0.0f, 1 - std::sqrt(x * x + y * y) * 1.6f);
                            const float arms = std::max(0.0f, 1 - x * 5) * (1 - y) + std::max(0.0f, 1 - y * 5) * (1 - x);
                            px[0] = px[1] = px[2] = 255;
                            px[3] = Byte(0.8f * (core + arms));
                          }));
}

// A band: soft across (v), the same all along (u), for strips whose
// texture runs along them.
FileLinkKey Band(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_band.png", DrawEncoded(32, 32, [](float, float v, uint8_t* px) {
                            const float across = std::abs(v * 2 - 1);
                            px[0] = px[1] = px[2] = 255;
                            // The power draws the brightness towards the centre line: halfway to
                            // the edge alpha is 0.5 to the power 1.5, about 0.35. As u plays no
                            // part, pieces laid end to end show no seam.
                            px[3] = Byte(std::pow(1 - across, 1.5f));
                          }));
}

// A ray of light: bright at its start (u 0), fading along its length and
// soft across.
FileLinkKey Ray(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_ray.png", DrawEncoded(128, 32, [](float u, float v, uint8_t* px) {
                            const float across = std::abs(v * 2 - 1);
                            px[0] = px[1] = px[2] = 255;
                            // Two falls multiplied: halfway along the ray 0.41 is left, halfway to
                            // its side 0.75, and both together give about 0.3. Alpha is 0 at the
                            // far end and at both sides, so no edge of the strip shows.
                            px[3] = Byte(std::pow(1 - u, 1.3f) * (1 - across * across));
                          }));
}

// One ray of a polar light, hanging from its point: soft at its sides,
// strongest at its foot (the bottom), fading towards the top.
FileLinkKey AuroraRay(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_aurora_ray.png", DrawEncoded(32, 128, [](float u, float v, uint8_t* px) {
                            const float across = std::abs(u * 2 - 1);
                            px[0] = px[1] = px[2] = 255;
                            // v is 0 at the top, so the power leaves the top clear and the foot at
                            // full strength; half height has about 0.35. The sides fall to 0 so
                            // that neighbouring rays blend into one another.
                            px[3] = Byte((1 - across * across) * std::pow(v, 1.5f));
                          }));
}

// A letter of the gallery's font, kGlyphScale times its size, in four
// colours one after another: an animated glyph.
constexpr uint32_t kGlyphScale = 10, kGlyphPad = 2;

// Draws the letter once at its small size and enlarges that drawing once for each colour. The
// shape is identical in every frame and only the hue changes, so the animation does not jitter.
std::vector<std::vector<uint8_t>> GlyphFrames(char letter) {
  constexpr uint32_t kScale = kGlyphScale, kPad = kGlyphPad;
  constexpr uint32_t w = kGlyphWidth * kScale + 2 * kPad, h = kGlyphHeight * kScale + 2 * kPad;
  gfx::Pixels small;
  small.width = kGlyphWidth;
  small.height = kGlyphHeight;
  // Zero alpha marks the empty ground. The enlarging loop asks only whether a pixel's alpha is
  // non-zero, so the white given to DrawText never reaches the result.
  small.rgba.assign(size_t(kGlyphWidth) * kGlyphHeight * 4, 0);
  DrawText(small, 0, 0, std::string_view(&letter, 1), 0xFFFFFF);
  // Red is in the high byte here, the reverse of the colour constants at the top: 0xFFD040 is the
  // same gold as kGold, 0x0040D0FF. The two kinds cannot be exchanged.
  const uint32_t colours[] = {0xFFD040, 0xFF8030, 0xFF50A0, 0x60C0FF};
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t rgb : colours) {
    gfx::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // Maps a pixel of the large picture back to its source pixel: with a pad of 2 and a scale
        // of 10, x from 2 to 11 gives column 0 and x from 12 to 21 gives column 1. The signed
        // types keep x - kPad from wrapping in the margin.
        const int32_t gx = (int32_t(x) - int32_t(kPad)) / int32_t(kScale),
                      gy = (int32_t(y) - int32_t(kPad)) / int32_t(kScale);
        // The margin needs its own test: division rounds towards zero, so x = 0 gives -2 / 10 = 0,
        // which would pass for the first column. On the far side the quotient equals the glyph's
        // width or height and is turned away.
        const bool inside = x >= kPad && y >= kPad && gx < int32_t(kGlyphWidth) && gy < int32_t(kGlyphHeight);
        // The order matters: the small picture is read only once the position is known to lie
        // inside it. Skipped pixels keep the zero fill and stay transparent.
        if (!inside || small.rgba[(size_t(gy) * kGlyphWidth + gx) * 4 + 3] == 0) continue;
        uint8_t* px = &p.rgba[(size_t(y) * w + x) * 4];
        // Lighter at the top of each block of the letter.
        const float shade = 1.0f - 0.35f * float((y - kPad) % kScale) / kScale;
        // Within each enlarged block the shade goes from 1 in the top row to 1 - 0.35 * 0.9 =
        // 0.685 in the tenth, so a channel of 255 falls to 174. It never exceeds 1, so the
        // conversion to a byte does not overflow.
        px[0] = uint8_t(((rgb >> 16) & 0xFF) * shade);
        px[1] = uint8_t(((rgb >> 8) & 0xFF) * shade);
        px[2] = uint8_t((rgb & 0xFF) * shade);
        px[3] = 255;
      }
    frames.push_back(gfx::EncodePng(p));
  }
  return frames;
}

// --- painted points ---------------------------------------------------------------------

// n points scattered over the tile fractions' box, each turned and sized
// a little differently.
void PaintScatter(ZQ_AirBrush& g, int n, float left, float top, float right, float bottom, uint32_t seed) {
  // Each point takes seven numbers in a fixed order: x, y, life, size, angle and two extras.
  // Adding, dropping or reordering a draw changes the whole picture, not just one property.
  Scatter r(seed);
  for (int i = 0; i < n; ++i) {
    // Picks a place within the box and scales it to the tile. A box from 0.08 to 0.92 gives x from
    // 38.4 to 441.6, which keeps the centres, though not whole sprites, clear of the edges.
    const float x = (left + (right - left) * r.Next()) * kW, y = (top + (bottom - top) * r.Next()) * kH;
    g.BrushPoints().emplace_back(math::Vec3(x, y, 0.0f));
    // Valid until the next point is added, as the list may then move its elements. It is therefore
    // fetched anew on each pass.
    ParticleState& p = g.BrushPoints().back();
    // A random start in life sets the points at different stages, so they do not all grow and fade
    // together.
    p.channels[ParticleState::kLife] = r.Next();
    // Between 0.6 and 1.2 as a factor; the setup's BrushSize gives the common size.
    p.channels[ParticleState::kSize] = 0.6f + 0.6f * r.Next();
    // Any direction of the full circle, in radians.
    p.channels[ParticleState::kAngle] = r.Next() * 6.2831855f;
    p.extra[1] = 0.5f + r.Next();
    p.extra[4] = r.Next() * 6.2831855f;
  }
}

// --- the generators ---------------------------------------------------------------------

void AddPainted(SetupTable& table) {
  // Leaves painted along a curving branch, each turned its own way.
  table["ZQ_CustomAirBrush"] = {[](SetupContext& ctx) {
                                  // The values after the lambda are taken by position: the 3 is
                                  // the number of frames played. An entry without a further number
                                  // asks for no later frame.
                                  auto& g = Object<ZQ_CustomAirBrush>(ctx);
                                  // The particle generator's shared effect, not one of the class's
                                  // own. The glints, stars, aurora and rays link the same one.
                                  g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_TexParticleGenerator::kEffectId));
                                  g.BrushImage().SetKey(ctx.Picture(GalleryPicture::Leaf));
                                  g.BrushSize().Store(34);
                                  g.FrameSpeed().SetValue(100u);
                                  g.BlendMode().Store(0);
                                  Scatter r(5);
                                  for (int i = 0; i < 14; ++i) {
                                    // Divided by 13, not 14, so that the last of the 14 leaves
                                    // lands exactly on 1 and x runs from 40 to 440.
                                    const float f = float(i) / 13.0f;
                                    // The sine lifts the branch by up to 70 in the middle, y
                                    // growing downwards. Even leaves sit 30 above it and odd ones
                                    // 30 below: leaf 0 is at y = 120, leaf 1 at about 163.
                                    const float x = 40 + f * 400, y = 150 - 70 * std::sin(f * 3.1415927f) + 30 * (i % 2 ? 1 : -1);
                                    g.BrushPoints().emplace_back(math::Vec3(x, y, 0.0f));
                                    ParticleState& p = g.BrushPoints().back();
                                    p.channels[ParticleState::kSize] = 0.8f + 0.4f * r.Next();
                                    // Leaves on opposite sides lean opposite ways, from -0.6 to
                                    // -0.1 radian for the even ones and from 0.6 to 1.1 for the
                                    // odd, so a pair never points the same way.
                                    p.channels[ParticleState::kAngle] = (i % 2 ? 0.6f : -0.6f) + 0.5f * r.Next();
                                  }
                                },
                                0.0, 3};
  // Glints growing and shrinking at their own phases over the tile, turning slowly.
  table["ZQ_Bling"] = {[](SetupContext& ctx) {
                         auto& g = Object<ZQ_Bling>(ctx);
                         g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_TexParticleGenerator::kEffectId));
                         const FileLinkKey glint = Glint(ctx);
                         // The order of the list matters: the halo comes first and the sharp glint
                         // second, as the halo belongs underneath.
                         g.ImageLinks() = {Link(GlintHalo(ctx)), Link(glint)};
                         g.Colour().Color().Store(kWhite);
                         g.SecondColour().Color().Store(kGold);
                         g.BrushSize().Store(70);
                         g.GlintSpeed().SetValue(50u);
                         g.GrowTime().SetValue(60u);
                         g.ShrinkTime().SetValue(90u);
                         g.SpinSpeed().SetValue(25u);
                         g.MinimumSize().SetValue(15u);
                         g.BlendMode().Store(3);
                         // Called after the properties are set, but it touches just the points, so
                         // it could stand anywhere in the setup. The seed differs from that of the
                         // twinkling stars, so the two tiles do not share a layout.
                         PaintScatter(g, 16, 0.08f, 0.12f, 0.92f, 0.88f, 11);
                       },
                       0.0, 20};
  // A night sky of stars twinkling in size.
  table["ZQ_TwinklingStars"] = {[](SetupContext& ctx) {
                                  auto& g = Object<ZQ_TwinklingStars>(ctx);
                                  g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_TexParticleGenerator::kEffectId));
                                  // One picture and no halo: at a size of 22 against the glints'
                                  // 70 the stars are to stay small points.
                                  g.ImageLinks() = {Link(Glint(ctx))};
                                  g.Colour().Color().Store(kWhite);
                                  g.BrushSize().Store(22);
                                  g.TwinkleSpeed().SetValue(100u);
                                  g.BlendMode().Store(3);
                                  PaintScatter(g, 70, 0.02f, 0.03f, 0.98f, 0.97f, 23);
                                },
                                0.0, 20};
  // Green curtains of a polar light hanging from a curve across the sky,
  // waving in height, brightness and sway.
  table["ZQ_Aurora"] = {[](SetupContext& ctx) {
                          auto& g = Object<ZQ_Aurora>(ctx);
                          g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_TexParticleGenerator::kEffectId));
                          g.ImageLinks() = {Link(AuroraRay(ctx))};
                          g.Colour().Color().Store(kAuroraGreen);
                          g.BrushSize().Store(14);
                          g.RayHeight().Store(130);
                          g.Waves(ZQ_Aurora::kHeightWave).amplitude.SetValue(50u);
                          g.Waves(ZQ_Aurora::kBrightnessWave).amplitude.SetValue(70u);
                          g.Waves(ZQ_Aurora::kSwayWave).amplitude.SetValue(12u);
                          g.SwayDirection().Store(10);
                          g.BlendMode().Store(1);
                          // Ninety rays over 440 units stand about 4.9 apart, well under the brush
                          // size of 14, so they overlap into a curtain instead of showing as
                          // single strips.
                          for (int i = 0; i < 90; ++i) {
                            const float f = float(i) / 89.0f;
                            g.BrushPoints().emplace_back(
                                math::Vec3(20 + f * 440, 25 + 25 * std::sin(f * 3.1415927f * 1.3f), 0.0f));
                            // Life climbs evenly along the curve, about 0.16 from one ray to the
                            // next, rather than at random as in PaintScatter. Neighbours are
                            // therefore nearly in step and the waves run along the curtain instead
                            // of flickering.
                            g.BrushPoints().back().channels[ParticleState::kLife] = f * 14.0f;
                          }
                        },
                        0.0, 20};
}

// These objects make their own particles while they play, so the setups give a place, rates and
// speeds instead of painted points, and need enough frames for the particles to spread.
void AddEmitting(SetupTable& table) {
  // Puffs of smoke rising from a chimney point and leaning in the wind.
  table["ZQ_Smoke"] = {[](SetupContext& ctx) {
                         auto& g = Object<ZQ_Smoke>(ctx);
                         g.ImageLinks() = {Link(ctx.Picture(GalleryPicture::SoftDot))};
                         g.Colour().Color().Store(kSmoke);
                         g.Position().Store(math::Vec3(kW * 0.35f, kH - 20, 0));
                         g.OriginSpeed().SetValue(50u);
                         g.OriginRate().Store(12);
                         g.OriginLifetime().SetValue(100u);  // 4 s
                         g.OriginSize().Store(70);
                         // Directions are in degrees, anticlockwise from the right: 90 is straight
                         // up. The shooting stars' 215 points down and to the left in the same
                         // measure.
                         g.Sector().Store(90);
                         g.Sector().Width().Store(25);
                         g.Wind().SetValue(65u);
                         g.BlendMode().Store(0);
                       },
                       0.0, 40};
  // Shooting stars crossing the tile down and to the left, trailing sparks.
  table["ZQ_FallingStars"] = {[](SetupContext& ctx) {
                                auto& g = Object<ZQ_FallingStars>(ctx);
                                g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_FallingStars::kEffectId));
                                const FileLinkKey dot = ctx.Picture(GalleryPicture::SoftDot);
                                // Fills all four picture slots with the same dot and drops
                                // whatever links the list held before.
                                g.ImageLinks().assign(4, Link(dot));
                                g.Colour().Color().Store(kWhite);
                                g.SecondColour().Color().Store(kSky);
                                // Centred at 40 per cent of the height and 80 per cent high, so
                                // the region runs from the top edge down to y = 216 and spans the
                                // whole width.
                                g.Region().SetCentered(kW, kH * 0.8f, math::Vec3(kW / 2, kH * 0.4f, 0));
                                g.StarRate().SetValue(400u);  // 8 a second
                                g.FallSpeed().SetValue(30u);  // 240 a second
                                // 35 degrees below straight left: of the 240 units a second about
                                // 197 go left and 138 go down.
                                g.Direction().Store(215);
                                g.StarSize().Store(24);
                                g.ShineTime().SetValue(60u);
                                g.FadeInTime().SetValue(15u);
                                g.FadeOutTime().SetValue(30u);
                                // Turns on the sparks trailing behind each star; the rate,
                                // lifetime and size that follow belong to them and not to the
                                // stars.
                                g.EmissionSwitch().Store(1);
                                g.EmissionRate().SetValue(80u);
                                g.Lifetime().SetValue(60u);
                                g.Size().SetValue(100u);
                                g.GlowSize().SetValue(50u);
                                g.BlendMode().Store(1);
                              },
                              0.0, 60};
  // Shells bursting into sparks over the middle.
  table["ZQ_FireworkSimple"] = {[](SetupContext& ctx) {
                                  auto& g = Object<ZQ_FireworkSimple>(ctx);
                                  // The id comes from ZQ_Firework although the object is a
                                  // ZQ_FireworkSimple.
                                  g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_Firework::kEffectId));
                                  g.ImageLinks() = {Link(ctx.Picture(GalleryPicture::SoftDot))};
                                  g.Colour().Color().Store(kGold);
                                  g.SecondColour().Color().Store(kRose);
                                  g.Position().Store(math::Vec3(kW / 2, kH * 0.45f, 0));
                                  g.OriginSpeed().SetValue(50u);
                                  g.ShellCount().Store(18);
                                  // One step of this setting is 4 units a second, so 70 gives 280.
                                  // The falling stars' speed has a step of 8, so the two figures
                                  // cannot be compared directly.
                                  g.ShellSpeed().SetValue(70u);  // 280 a second
                                  g.ParticleSize().Store(10);
                                  g.GlowSize().SetValue(50u);
                                  g.EmissionSwitch().Store(1);
                                  g.EmissionRate().SetValue(40u);
                                  g.Lifetime().SetValue(120u);
                                  g.Size().SetValue(15u);
                                  g.StartSpeed().SetValue(15u);
                                  g.BlendMode().Store(1);
                                  Cycle(g.Timing(), 30, 20, 200, 60);
                                },
                                0.0, 40, 70};
  // A branching bolt from the upper left to the lower right.
  table["ZQ_LightningGN"] = {[](SetupContext& ctx) {
                               auto& g = Object<ZQ_LightningGN>(ctx);
                               g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_LightningGN::kEffectId));
                               // The band is the same all along its length, so it can be laid
                               // along a jagged bolt without marks at the bends.
                               g.ImageLinks() = {Link(Band(ctx))};
                               g.Colour().Color().Store(kWhite);
                               g.SecondColour().Color().Store(kBoltBlue);
                               // The ends are about 410 units apart and lie inside the tile, with
                               // at least 20 units to spare, so both can be seen.
                               g.StartPoint().Store(math::Vec3(60, 20, 0));
                               g.EndPoint().Store(math::Vec3(400, 250, 0));
                               g.BoltWidth().Store(4);
                               g.GlowWidth().Store(24);
                               g.Iterations().Store(6);
                               g.Displacement().SetValue(35u);
                               // A fixed seed rather than a fresh one, in keeping with tiles that
                               // do not change between runs.
                               g.Seed().Store(7);
                               g.BranchLength().SetValue(45u);
                               g.BranchAngle().SetValue(30u);
                               g.Taper().SetValue(60u);
                               g.Branches().Store(3);
                               g.SubBranches().Store(2);
                               g.Twigs().Store(2);
                               g.Flicker().SetValue(20u);
                               g.BlendMode().Store(1);
                             },
                             0.0, 10};
}

// Objects that stand at one place. Here the layout is worked out from the tile's size, and several
// numbers depend on each other as noted below.
void AddPlaced(SetupTable& table) {
  // A leafy plant on the bottom edge, swaying through our effect.
  table["ZQ_Plant"] = {[](SetupContext& ctx) {
                         auto& g = Object<ZQ_Plant>(ctx);
                         g.ImageLinks() = {Link(ctx.CarryPicture(u"gallery_plant.png", scenebuild::PlantPng(scenebuild::PlantShape::Stems, 128)))};
                         g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_Plant::kEffectId));
                         g.Speed().SetValue(100u);
                         g.Frequency().SetValue(60u);
                         g.WMagnitude().SetValue(60u);
                         g.BMagnitude().SetValue(60u);
                         // The 130 is half the height of 260 set below: the plant reaches from y =
                         // 10 to 270 and its foot rests on the bottom edge. If the height changes,
                         // this must change with it.
                         const math::Vec3 centre(kW / 2, kH - 130, 0);
                         g.Rectangle().SetCentered(130, 260, centre);
                         g.Position().Store(centre);
                         g.BlendMode().Store(0);
                       },
                       0.0, 20};
  // A fan of rays of irregular length turning about the middle.
  table["ZQ_RadialRays"] = {[](SetupContext& ctx) {
                              auto& g = Object<ZQ_RadialRays>(ctx);
                              g.EffectLink().SetKey(SetupContext::OurEffect(ZQ_TexParticleGenerator::kEffectId));
                              g.ImageLinks() = {Link(Ray(ctx))};
                              g.Colour().Color().Store(kGold);
                              g.Position().Store(kMiddle);
                              // Measured from the middle, 230 stops 10 short of the left and right
                              // edges but runs well past the top and bottom, which are only 135
                              // away.
                              g.RayLength().Store(230);
                              g.RayWidth().Store(46);
                              g.RayCount().Store(14);
                              g.TextureIndex().Store(0);
                              // The irregular lengths come from this switch together with the seed
                              // and the amount below. The fixed seed gives the same fan on each
                              // run.
                              g.JitterSwitch().Store(1);
                              g.Seed().Store(77);
                              g.Jitter().SetValue(45u);
                              g.RotationSpeed().SetValue(10u);
                              g.RotationMode().Store(0);
                              g.FadeFloor().SetValue(50u);
                              g.BlendMode().Store(1);
                            },
                            0.0, 10};
  // "DRIFT" set from animated glyphs of the gallery's font.
  table["ZQ_AnimatedFont"] = {[](SetupContext& ctx) {
                                auto& g = Object<ZQ_AnimatedFont>(ctx);
                                // Spells the same word as the text stored below. The two must
                                // agree, since the glyphs and their places are made from this one.
                                const std::string word = "DRIFT";
                                // Must equal the picture size worked out in GlyphFrames, margin
                                // included, or the letters are spaced for pictures of another
                                // size.
                                constexpr float kGlyphW = kGlyphWidth * kGlyphScale + 2 * kGlyphPad,
                                                kGlyphH = kGlyphHeight * kGlyphScale + 2 * kGlyphPad;
                                // Each letter takes its width plus a gap of 8, the last one too. A
                                // picture 54 wide would make five letters 310 wide and put the
                                // left edge at 85.
                                const float left = (kW - word.size() * (kGlyphW + 8)) / 2, top = (kH - kGlyphH) / 2;
                                g.Text().Store(u"DRIFT");
                                // The three containers describe the same letters and are refilled
                                // together below, so anything the object was constructed with has
                                // to go first.
                                g.GlyphMap().clear();
                                g.GlyphImages().clear();
                                g.Origins().clear();
                                for (size_t i = 0; i < word.size(); ++i) {
                                  const char c = word[i];
                                  // The letter is part of the name, which keeps the pictures
                                  // apart. The letters of this word are all different, so no name
                                  // is used twice.
                                  const std::u16string name = u"gallery_glyph_" + std::u16string(1, char16_t(c)) + u".png";
                                  // The last value grows with the place in the word, from 0.12 for
                                  // the first letter to 0.24 for the fifth, so the letters do not
                                  // change colour in step.
                                  const FileLinkKey key = ctx.CarryAnimation(name, GlyphFrames(c), 0.12f + 0.03f * float(i));
                                  // Looked up by character code, whereas the images and origins
                                  // are lists in reading order. A letter's entries in those two
                                  // must be added in the same pass to keep their positions
                                  // matched.
                                  g.GlyphMap()[uint16_t(c)] = key;
                                  g.GlyphImages().push_back(Link(key));
                                  // The point is the glyph's top left corner, not its centre, as
                                  // left and top were worked out from the picture's full size.
                                  g.Origins().push_back(ParticleState(math::Vec3(left + float(i) * (kGlyphW + 8), top, 0)));
                                }
                                g.Position().Store(kMiddle);
                                g.FontScale().SetValue(100u);
                                g.FrameSpeed().SetValue(100u);
                                g.BlendMode().Store(0);
                              },
                              0.0, 10};
}

void AddThreeD(SetupTable& table) {
  // Our clock's mesh and pictures, a third of the tile high.
  table["ZQ_ClockConstructor"] = {[](SetupContext& ctx) {
                                    // These entries spell out two more values: 0 asks for no later
                                    // frame, since main counts from one and never meets it, and
                                    // the last is the family, which the other generators leave at
                                    // its default.
                                    auto& c = Object<ZQ_ClockConstructor>(ctx);
                                    // The properties take whole numbers. Half of 480 and half of
                                    // 270 are 240 and 135, so the conversion loses nothing.
                                    c.ClockRectangle().First().Store(int(kW / 2));
                                    c.ClockRectangle().Second().Store(int(kH / 2));
                                    c.Size().Store(200u);
                                  },
                                  0.0, 3, 0, Family::ThreeD};
  // Butterflies of our wing picture flying about the tile.
  table["ZQ_ButterflyConstructor"] = {[](SetupContext& ctx) {
                                        auto& b = Object<ZQ_ButterflyConstructor>(ctx);
                                        b.Count().SetValue(5u);
                                        b.Size().SetValue(120u);
                                        // The key is a module name and a resource id, the same
                                        // pair that the sound setup builds for its record.
                                        b.Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
                                      },
                                      0.0, 30, 0, Family::ThreeD};
  // Our leaf falling across the tile in numbers, tumbling as it goes.
  table["ZQ_3D_in_2D_array_Constructor"] = {[](SetupContext& ctx) {
                                              auto& l = Object<ZQ_3D_in_2D_array_Constructor>(ctx);
                                              // Comes first so that the object has its leaf before
                                              // the count and the drift are set.
                                              l.LinkOurLeaf();
                                              l.Count().Store(30u);
                                              l.Drift().size.Store(70u);
                                              l.Drift().speed.Store(50u);
                                              l.Drift().spread.Store(30u);
                                              l.Drift().changeFrequency.Store(10u);
                                              // In the measure where 270 is straight down, 290
                                              // lets the leaves fall 20 degrees towards the right.
                                              l.Drift().SetDirection(290u);
                                            },
                                            0.0, 30, 0, Family::ThreeD};
}

}  // namespace

// The groups write straight into the shared table, without the separate table AddEffectSetups
// uses, so each entry carries its own family. Their class names do not overlap, so the order of
// the calls does not matter, but an entry already filed under one of these names is replaced.
void AddGeneratorSetups(SetupTable& table) {
  AddPainted(table);
  AddEmitting(table);
  AddPlaced(table);
  AddThreeD(table);
}

}  // namespace gallery
