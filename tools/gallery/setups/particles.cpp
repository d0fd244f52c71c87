// The particle systems' gallery documents: each system placed on the
// 480 x 270 tile with a picture of the gallery's, its counts, speeds and
// sizes chosen as a scene author would, and played (or warmed up) until the
// tile shows it in its steady state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "particles/core/particle_appearance.h"
#include "particles/core/particle_effect.h"
#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"
#include "platform/gfx/image_write.h"
#include "tools/gallery/class_setup.h"
#include "tools/gallery/gallery_pictures.h"

namespace gallery {
namespace {

// The gallery's tile in float units, with y growing downwards: kH - 10 is ten units above the
// bottom edge. The setups below place emitters, paths and quads in these units, at z = 0.
constexpr float kW = 480.0f, kH = 270.0f;
// (240, 135, 0). It lives at namespace scope, so the captureless lambdas below can use it by name.
const math::Vec3 kMiddle(kW / 2, kH / 2, 0);

// Colours are COLORREFs: red in the low byte.
constexpr uint32_t kWhite = 0x00FFFFFF, kWarm = 0x0060C8FF, kOrange = 0x001C70FF, kWater = 0x00FFD8A0,
                   kGold = 0x0040D0FF, kViolet = 0x00FFA0D0, kGreenYellow = 0x0040FFC0, kSmoke = 0x00E8E8E8,
                   kMagenta = 0x00E040F0, kDeepBlue = 0x00FF9030, kGreySmoke = 0x00888888;

// The system the gallery made from the class's defaults.
template <class T>
T& Object(SetupContext& ctx) {
  // The cast is not checked at run time. T has to be the class named by the table key the lambda
  // is stored under, and ctx.object must already hold a system of that class. A key paired with
  // the wrong T would compile and then write through the wrong type.
  return static_cast<T&>(*ctx.object);
}

// The picture, size, colour and blend, drawn through our particle effect.
void Dress(ParticleAppearance& a, const FileLinkKey& picture, unsigned size, uint32_t colour, int blend) {
  // Points the appearance at the gallery's own effect. The other calls in Dress write the picture,
  // size, colour and blend; whatever else a setup wants, such as transparency, jitter, rotation or
  // envelopes, it stores itself.
  a.EffectLink().SetKey(SetupContext::OurEffect(particle_fx::kEffectId));
  // The frame list is emptied before the picture is added, so the set ends up with exactly one
  // frame, whatever the class's defaults held. Without this the new picture would be appended to
  // the old ones.
  a.ImageSet().MutableValue().frames.clear();
  a.ImageSet().MutableValue().frames.emplace_back(picture);
  a.Size().Store(size);
  // Takes a COLORREF, so kOrange, 0x001C70FF, is red 255, green 112 and blue 28. The pictures are
  // mostly white, which leaves the hue to this value.
  a.Colour().Color().Store(colour);
  a.BlendMode().Store(blend);
}

// Shapes a quantity on a scale of 0 to 100: it rises from startLevel until riseEnd, holds, then
// falls from fallStart to endLevel. (0, 60) starts full and fades out from 60 on. (100, 100, 25)
// climbs from a quarter over the whole scale and has no fall, which is how the smoke grows. The
// four values are written together, so omitted levels become 0 and do not keep the class's
// defaults.
void Fade(AgeEnvelope& envelope, unsigned riseEnd, unsigned fallStart, unsigned startLevel = 0, unsigned endLevel = 0) {
  envelope.RiseEnd().SetValue(riseEnd);
  envelope.FallStart().SetValue(fallStart);
  envelope.StartLevel().SetValue(startLevel);
  envelope.EndLevel().SetValue(endLevel);
}

// Turns on the physics flag along with the pull, by OR, so flags already set survive. By the
// figures noted at the calls, one step of value is 5 units a second gained per second: 22 gives
// 110 and 28 gives 140.
void Gravity(ParticleAppearance& a, unsigned value, int direction = 1) {
  a.SetFlags(a.Flags() | ParticleAppearance::kFlagPhysics);
  a.GravityDirection().Store(direction);
  a.Gravity().SetValue(value);
}

// A template because the line and path systems are separate classes that share the Path() call.
// Points are appended in the order given, which is the order of travel, and nothing is cleared
// first: points already on the path would stay in front of the new ones.
template <class T>
void Through(T& system, std::initializer_list<math::Vec3> points) {
  for (const math::Vec3& p : points) system.Path().AppendPoint(DX_SmartPnt(p), nullptr);
}

// --- pictures of the setups' own ------------------------------------------------------

// White across the middle, fading to clear at both sides and the same all
// along: the strip of a line (its texture runs along it) or a ray of light.
FileLinkKey SoftBar(SetupContext& ctx) {
  // Here u runs across the bar and v is ignored, the opposite of Streak below, where u runs along.
  // A setup that swapped the two pictures would get its softness on the wrong axis.
  return ctx.CarryPicture(u"gallery_soft_bar.png", DrawEncoded(64, 64, [](float u, float, uint8_t* px) {
                            // Distance from the centre line: 0 in the middle, 1 at either side.
                            const float d = std::abs(u * 2 - 1);
                            px[0] = px[1] = px[2] = 255;
                            // Squaring makes the edge soft, with a narrow bright core. At u =
                            // 0.25, d is 0.5 and the alpha is 0.25, where a straight ramp would
                            // give 0.5.
                            px[3] = Byte(std::pow(1 - d, 2.0f));
                          }));
}

// A streak: a soft line four times as long as it is wide, for particles
// turned along their flight.
FileLinkKey Streak(SetupContext& ctx) {
  // The long axis is u, so the picture is meant for particles in the along-velocity rotation mode,
  // as the setups below use it. With a fixed angle the streaks would ignore their flight.
  return ctx.CarryPicture(u"gallery_streak.png", DrawEncoded(128, 32, [](float u, float v, uint8_t* px) {
                            const float across = std::abs(v * 2 - 1), along = std::abs(u * 2 - 1);
                            px[0] = px[1] = px[2] = 255;
                            // The product reaches zero at all four edges, so no hard border shows
                            // when the picture is turned. The cube keeps the length bright further
                            // out than the square does the width: halfway out, along gives 0.875
                            // and across 0.75, together about 0.66.
                            px[3] = Byte((1 - across * across) * (1 - along * along * along));
                          }));
}

// Four water drops in the quadrants of a 2 x 2 atlas: a dark rim, a clear
// body and a bright highlight at the upper left, each a little different.
FileLinkKey Drops(SetupContext& ctx) {
  return ctx.CarryPicture(u"gallery_drops.png", DrawEncoded(128, 128, [](float u, float v, uint8_t* px) {
                            // Quadrant number: 0 upper left, 1 upper right, 2 lower left, 3 lower
                            // right.
                            const int q = (u >= 0.5f ? 1 : 0) + (v >= 0.5f ? 2 : 0);
                            // Maps the quadrant to -1..1 on both axes, so the same drop formula
                            // serves all four. For u = 0.75, the remainder 0.25 gives x = 0, the
                            // middle of the right-hand cells.
                            float x = std::fmod(u, 0.5f) * 4 - 1, y = std::fmod(v, 0.5f) * 4 - 1;
                            // The drops are a little taller than wide, and the later ones smaller.
                            const float scale = 1.0f + 0.12f * q;
                            // Scaling the coordinates up shrinks the drop, since the edge below
                            // stays at r = 0.95. The factors are 1, 1.12, 1.24 and 1.36, so the
                            // last drop is about 0.70 of a half-cell tall against 0.95 for the
                            // first. The extra 1.1 on x makes them narrower than tall.
                            x *= scale * 1.1f;
                            y *= scale;
                            const float r = std::sqrt(x * x + y * y);
                            // Stopping at 0.95 leaves a clear margin inside the cell, which keeps
                            // one drop from touching its neighbour in the atlas. Outside the drop
                            // the colour is cleared along with the alpha.
                            if (r >= 0.95f) {
                              px[0] = px[1] = px[2] = px[3] = 0;
                              return;
                            }
                            // Offset from the highlight's centre at (-0.35, -0.4). It is taken
                            // after scaling, so the highlight moves and shrinks with the drop.
                            const float hx = x + 0.35f, hy = y + 0.4f;
                            // A cone: 1 at the centre, falling evenly to 0 at a distance of 0.3,
                            // and held at 0 beyond.
                            const float highlight = std::max(0.0f, 1 - std::sqrt(hx * hx + hy * hy) / 0.3f);
                            // Zero out to r = 0.6, then rising to 1 at the edge, 0.95. At r =
                            // 0.775 it is 0.5.
                            const float rim = std::clamp((r - 0.6f) / 0.35f, 0.0f, 1.0f);
                            // Stays between 0.30 at the rim and 1.0 at the highlight's centre,
                            // which lies at r of about 0.53, where the rim has not begun. Raising
                            // one of these weights could push the value past 1.
                            const float light = 0.75f + 0.25f * highlight - 0.45f * rim;
                            // The three channels get 85, 92 and 100 percent of the light, a slight
                            // tint that a plain white particle colour leaves as it is.
                            px[0] = Byte(light * 0.85f);
                            px[1] = Byte(light * 0.92f);
                            px[2] = Byte(light);
                            // The body is mostly clear at 0.35, the rim reaches 0.8 and the
                            // highlight 0.95, so the background shows through the middle of a drop
                            // while its outline stays readable.
                            px[3] = Byte(0.35f + 0.45f * rim + 0.6f * highlight);
                          }));
}

// --- the systems ----------------------------------------------------------------------

void AddBursts(SetupTable& table) {
  // A sphere of sparks thrown out of the middle, at a third of its flight.
  table["TPX_BurstPtclSys"] = {[](SetupContext& ctx) {
                                 auto& s = Object<TPX_BurstPtclSys>(ctx);
                                 s.Emitter().Point().Store(kMiddle);
                                 s.Count().Store(240u);
                                 // One step of speed is 4 units a second here. The step differs
                                 // between the classes in this table, so a number copied from one
                                 // setup to another will not give the same motion.
                                 s.ParticleSpeed().SetValue(40u);  // 160 a second
                                 // The life follows from range and speed: 240 / 160 = 1.5 s. The
                                 // range is half the tile's width, so sparks flying straight
                                 // sideways end at its edge, while those going straight up cross
                                 // the top after 135 units, just before their fade starts at 60
                                 // percent, or 144 units.
                                 s.Range().Store(240u);            // 1.5 s of flight
                                 s.Depth().Store(1);
                                 s.Sector().Width().Store(360u);
                                 s.Spread().Store(6u);
                                 Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 14, kGold, 1);
                                 Fade(s.Appearance().AlphaEnvelope(), 0, 60);
                               },
                               0.0, 18, 32};
  // A jet thrown up from the bottom, falling back under gravity.
  table["TPX_FontainPtclSys"] = {[](SetupContext& ctx) {
                                   // At 200 a second against a pull of 110, a particle going
                                   // straight up rises about 182 units in 1.8 s, from y = 260 to
                                   // about 78, which keeps the crest inside the tile. Coming back
                                   // to its start would take 3.6 s, so with a life of 3.2 s it
                                   // goes out on the way down.
                                   auto& s = Object<TPX_FontainPtclSys>(ctx);
                                   s.Emitter().Point().Store(math::Vec3(kW / 2, kH - 10, 0));
                                   s.Counter().Rate().SetValue(600u);  // 120 a second
                                   s.ParticleSpeed().SetValue(50u);    // 200 a second
                                   s.Range().Store(640u);              // 3.2 s
                                   // Angles are in degrees with 0 to the right, 90 up and 270
                                   // down, although y itself grows downwards.
                                   s.Sector().Store(90u);
                                   s.Sector().Width().Store(24u);
                                   Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 12, kWater, 1);
                                   Gravity(s.Appearance(), 22u);  // 110 down
                                   Fade(s.Appearance().AlphaEnvelope(), 0, 70);
                                 },
                                 0.0, 3};
  // Droplets thrown up out of a pool, half a second after the splash.
  table["TPX_SplashPtclSys"] = {[](SetupContext& ctx) {
                                  auto& s = Object<TPX_SplashPtclSys>(ctx);
                                  // The choice picks which emitter is in use: 0 goes with
                                  // RectEmitter, 1 with SectorEmitter. It has to match the emitter
                                  // filled in next, or the shape set there would not be the one
                                  // that is used.
                                  s.EmitterChoice().Store(0);
                                  s.RectEmitter().Rect().SetCentered(120, 16, math::Vec3(kW / 2, kH - 30, 0));
                                  // A fixed number of droplets rather than a rate, since the
                                  // splash is a single event.
                                  s.Count().Store(240u);
                                  s.Lifetime().SetValue(140u);
                                  s.Direction().Store(90u);
                                  s.Direction().Width().Store(70u);
                                  s.ParticleSpeed().SetValue(260u);
                                  Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 14, kWater, 1);
                                  s.Appearance().SizeJitter().SetValue(50u);
                                  // Called after Dress here, but the order is free: Dress does not
                                  // touch the flags or the gravity.
                                  Gravity(s.Appearance(), 60u);
                                  Fade(s.Appearance().AlphaEnvelope(), 0, 70);
                                },
                                0.0, 12};
  // A continuous spray from the lower left, arcing over the tile.
  table["TPX_SprayPtclSys"] = {[](SetupContext& ctx) {
                                 auto& s = Object<TPX_SprayPtclSys>(ctx);
                                 s.EmitterChoice().Store(1);
                                 s.SectorEmitter().Point().Store(math::Vec3(50, kH - 30, 0));
                                 s.SectorEmitter().Radius().Store(8u);
                                 // This sector belongs to the emitter and says where particles are
                                 // born: a full disc of radius 8. Where they fly is set apart from
                                 // it, by Direction and its width below.
                                 s.SectorEmitter().Sector().Width().Store(360u);
                                 s.Counter().Rate().SetValue(1000u);  // 200 a second
                                 s.Lifetime().SetValue(250u);
                                 s.Direction().Store(55u);
                                 s.Direction().Width().Store(10u);
                                 s.ParticleSpeed().SetValue(280u);
                                 Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 10, kWater, 1);
                                 Gravity(s.Appearance(), 24u);
                                 s.Appearance().SizeJitter().SetValue(50u);
                                 Fade(s.Appearance().AlphaEnvelope(), 0, 60);
                               },
                               0.0, 3};
}

// These classes share the fountain's controls: a point, a rate, and a sector to fly into. One step
// of speed is 4 units a second throughout, and the life comes from range divided by speed, so
// raising the speed alone shortens the life.
void AddFountainVariants(SetupTable& table) {
  // Flames: big orange dots leaping up and shrinking as they fade.
  table["ZQ_PtclFire"] = {[](SetupContext& ctx) {
                            auto& s = Object<ZQ_PtclFire>(ctx);
                            s.Emitter().Point().Store(math::Vec3(kW / 2, kH - 30, 0));
                            s.Counter().Rate().SetValue(900u);
                            s.ParticleSpeed().SetValue(10u);  // 40 a second
                            s.Range().Store(90u);             // 2.25 s
                            s.Sector().Store(90u);
                            s.Sector().Width().Store(60u);
                            s.Focus().Store(1);
                            s.Spread().Store(40u);
                            Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 80, kOrange, 1);
                            s.Appearance().Colour().Transparency().SetValue(40u);
                            // Set directly and not through Gravity(), which would also switch the
                            // direction to 1 and turn the physics flag on. Here the class's own
                            // direction stays, so the pull speeds the flames up along their
                            // flight.
                            s.Appearance().Gravity().SetValue(16u);  // 80 a second along the flight
                            s.Appearance().SizeJitter().SetValue(40u);
                            // Shrinking starts at 20 and fading at 30, so a flame narrows before
                            // it dims.
                            Fade(s.Appearance().SizeEnvelope(), 0, 20);
                            Fade(s.Appearance().AlphaEnvelope(), 5, 30);
                          },
                          0.0, 3};
  // Smoke rising from the bottom and drifting right in the wind, growing.
  table["ZQ_PtclSmoke"] = {[](SetupContext& ctx) {
                             auto& s = Object<ZQ_PtclSmoke>(ctx);
                             // Placed left of the middle, at x = 144, to leave room for the drift
                             // to the right.
                             s.Emitter().Point().Store(math::Vec3(kW * 0.3f, kH - 20, 0));
                             s.Counter().Rate().SetValue(110u);
                             s.ParticleSpeed().SetValue(20u);  // 80 a second
                             s.Range().Store(350u);
                             s.Sector().Store(90u);
                             s.Sector().Width().Store(40u);
                             s.Wind().SetValue(56u);  // 60 to the right
                             s.Appearance().AirResistance().SetValue(20u);
                             // Blend 0, as in the other smoke and fog setups, where the sparks,
                             // water and flames use 1.
                             Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 110, kGreySmoke, 0);
                             s.Appearance().Colour().Transparency().SetValue(20u);
                             s.Appearance().SizeJitter().SetValue(40u);
                             s.Appearance().SpinDirection().Store(2);
                             s.Appearance().RotationMode().Store(ParticleAppearance::kRotationSpinning);
                             // Growth over the whole life: a puff of size 110 starts at a quarter,
                             // about 28, before the size jitter is applied.
                             Fade(s.Appearance().SizeEnvelope(), 100, 100, 25);
                             Fade(s.Appearance().AlphaEnvelope(), 15, 55);
                           },
                           0.0, 3};
  // A flame thrower: a horizontal jet of fire that widens as it goes.
  table["ZQ_PtclFireStream"] = {[](SetupContext& ctx) {
                                  auto& s = Object<ZQ_PtclFireStream>(ctx);
                                  s.Emitter().Point().Store(math::Vec3(40, kH / 2, 0));
                                  s.Counter().Rate().SetValue(1000u);
                                  s.ParticleSpeed().SetValue(60u);  // 240 a second
                                  // 360 / 240 = 1.5 s, which takes the jet from x = 40 to x = 400,
                                  // short of the right edge.
                                  s.Range().Store(360u);
                                  s.Sector().Store(0u);
                                  s.Sector().Width().Store(16u);
                                  Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 48, kOrange, 1);
                                  // The widening comes from the dots growing from 20 percent,
                                  // about 10 units, to 48, on top of the narrow sector of 16.
                                  Fade(s.Appearance().SizeEnvelope(), 100, 100, 20);
                                  Fade(s.Appearance().AlphaEnvelope(), 5, 50);
                                },
                                0.0, 3};
  // An arc of water from the lower left falling to the right.
  table["ZQ_WaterJet"] = {[](SetupContext& ctx) {
                            auto& s = Object<ZQ_WaterJet>(ctx);
                            s.Emitter().Point().Store(math::Vec3(40, kH - 20, 0));
                            s.Counter().Rate().SetValue(500u);  // 100 a second
                            s.ParticleSpeed().SetValue(60u);    // 240 a second
                            // A life of 700 / 240, about 2.9 s. Leaving at 55 degrees, a drop
                            // crests after 1.4 s near (233, 112) and is back at its starting
                            // height after 2.8 s near x = 427. It goes out at about y = 272, just
                            // below the tile, so the arc is seen whole. Changing speed, angle,
                            // gravity or range alone moves that end point.
                            s.Range().Store(700u);
                            s.Sector().Store(55u);
                            s.Sector().Width().Store(8u);
                            Dress(s.Appearance(), Streak(ctx), 16, kWater, 1);
                            s.Appearance().Colour().Transparency().SetValue(30u);
                            s.Appearance().SizeJitter().SetValue(50u);
                            s.Appearance().AlphaJitter().SetValue(50u);
                            // Turns the streak as the arc bends, so it points up on the rise and
                            // down on the fall.
                            s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
                            Gravity(s.Appearance(), 28u);  // 140 down
                          },
                          0.0, 3};
  // Beams of light shooting out of a point in every direction.
  table["ZQ_LightBeams"] = {[](SetupContext& ctx) {
                              auto& s = Object<ZQ_LightBeams>(ctx);
                              s.Emitter().Point().Store(kMiddle);
                              s.Counter().Rate().SetValue(160u);
                              s.ParticleSpeed().SetValue(30u);  // 120 a second
                              s.Range().Store(220u);
                              s.Sector().Width().Store(360u);
                              s.Spread().Store(10u);
                              Dress(s.Appearance(), Streak(ctx), 90, kGold, 1);
                              s.Appearance().Colour().Transparency().SetValue(30u);
                              // Needed for the beams to radiate: the picture is one horizontal
                              // streak, turned to the way its particle flies.
                              s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
                              // Grows from a fifth, 18 units, to 90 by 40, and then holds, as a
                              // fall start of 100 leaves no time to shrink.
                              Fade(s.Appearance().SizeEnvelope(), 40, 100, 20);
                              Fade(s.Appearance().AlphaEnvelope(), 20, 60);
                            },
                            0.0, 3};
}

// In these two classes the life is set directly, not derived from a range, so speed can change
// without changing how long a particle stays. Both are born over a rectangle, emitter choice 0.
void AddSprayVariants(SetupTable& table) {
  // Banks of fog drifting slowly along the lower half.
  table["ZQ_PtclFog"] = {[](SetupContext& ctx) {
                           auto& s = Object<ZQ_PtclFog>(ctx);
                           s.EmitterChoice().Store(0);
                           // A band 135 high centred at y = 189, so births fall between y = 121.5
                           // and 256.5. The dots are up to 220 across and spill well beyond it.
                           s.RectEmitter().Rect().SetCentered(kW, kH * 0.5f, math::Vec3(kW / 2, kH * 0.7f, 0));
                           // Fog counts its rate and speed in hundredths: 400 is 4 a second and
                           // 1500 is 15 units a second. The bokeh rate below goes in steps of 0.2
                           // a second, so 120 there is 24.
                           s.Counter().Rate().SetValue(400u);  // 4 a second
                           s.Lifetime().SetValue(800u);
                           s.Direction().Store(0u);
                           s.Direction().Width().Store(30u);
                           s.ParticleSpeed().SetValue(1500u);  // 15 a second
                           Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 220, kWhite, 0);
                           s.Appearance().Colour().Transparency().SetValue(40u);
                           s.Appearance().SizeJitter().SetValue(40u);
                           Fade(s.Appearance().AlphaEnvelope(), 30, 60);
                         },
                         0.0, 3};
  // Soft out-of-focus discs of light rising slowly over the tile.
  table["ZQ_BokehLights"] = {[](SetupContext& ctx) {
                               auto& s = Object<ZQ_BokehLights>(ctx);
                               s.EmitterChoice().Store(0);
                               s.RectEmitter().Rect().SetCentered(kW, kH, kMiddle);
                               s.Counter().Rate().SetValue(120u);  // 24 a second
                               s.Lifetime().SetValue(400u);
                               s.Direction().Store(90u);
                               s.Direction().Width().Store(60u);
                               s.ParticleSpeed().SetValue(12u);
                               Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 54, kWarm, 1);
                               s.Appearance().SizeJitter().SetValue(60u);
                               s.Appearance().AlphaJitter().SetValue(50u);
                               // Discs are born anywhere on the tile, in full view, so the slow
                               // rise to 30 keeps them from popping up.
                               Fade(s.Appearance().AlphaEnvelope(), 30, 70);
                             },
                             0.0, 3};
}

// One step of speed is 2 units a second in these classes, half that of the fountain family.
void AddStreams(SetupTable& table) {
  // Three arms of particles spiralling out of the middle.
  table["TPX_VortexPtclSys"] = {[](SetupContext& ctx) {
                                  auto& s = Object<TPX_VortexPtclSys>(ctx);
                                  s.Emitter().Point().Store(kMiddle);
                                  s.Counter().Rate().SetValue(1500u);  // 300 a second
                                  s.Radial().SetValue(20u);            // 40 a second
                                  s.Angular().SetValue(60u);           // 0.6 radians a second
                                  // At 40 a second outwards the life is 150 / 40 = 3.75 s. In that
                                  // time the turn adds up to 0.6 x 3.75 = 2.25 radians, about 129
                                  // degrees, which sets how far an arm curls. At 300 births a
                                  // second some 1100 particles are alive at once.
                                  s.Range().Store(150u);
                                  s.Arms().Store(3u);
                                  s.Sector().Width().Store(12u);
                                  s.Rotation().SetValue(10u);
                                  Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 10, kViolet, 1);
                                  Fade(s.Appearance().AlphaEnvelope(), 10, 70);
                                },
                                0.0, 3};
  // A broad stream falling from the top edge of its quad to the bottom.
  table["ZQ_StreamPtclSys"] = {[](SetupContext& ctx) {
                                 auto& s = Object<ZQ_StreamPtclSys>(ctx);
                                 // 384 by 243 units, so the stream falls from y = 13.5 to 256.5, a
                                 // trip of about 3 s at 80 a second.
                                 s.Quad().SetCentered(kW * 0.8f, kH * 0.9f, kMiddle);
                                 s.Counter().Rate().SetValue(600u);
                                 s.Lifetime().SetValue(300u);
                                 s.ParticleSpeed().SetValue(40u);  // 80 a second
                                 s.ParticleSpeed().Jitter().SetValue(40u);
                                 s.Deviation().SetValue(60u);
                                 Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 10, kWater, 1);
                                 Fade(s.Appearance().AlphaEnvelope(), 10, 80);
                               },
                               0.0, 3};
  // Smoke rising from the bottom edge of its quad (turned upside down).
  table["ZQ_PtclSmoke2"] = {[](SetupContext& ctx) {
                              auto& s = Object<ZQ_PtclSmoke2>(ctx);
                              // A reference, so that the corner writes below reach the system's
                              // own quad.
                              MediaQuad& q = s.Quad();
                              q.SetCentered(kW * 0.5f, kH * 0.9f, kMiddle);
                              // Corners 0 and 2 are the top edge, 1 and 3 the bottom ones below
                              // them. The loop swaps 0 with 1 and 2 with 3, so the edge the smoke
                              // starts from moves from y = 13.5 to 256.5 while left and right stay
                              // put. It must follow SetCentered, which lays the corners out
                              // afresh.
                              for (int i : {0, 2}) {
                                // Copied out first, because the next line overwrites this corner.
                                const math::Vec3 top = q.Corner(i).Value();
                                q.Corner(i).Store(q.Corner(i + 1).Value());
                                q.Corner(i + 1).Store(top);
                              }
                              s.Counter().Rate().SetValue(150u);
                              s.Lifetime().SetValue(400u);
                              s.ParticleSpeed().SetValue(35u);  // 70 a second
                              s.ParticleSpeed().Jitter().SetValue(30u);
                              s.Deviation().SetValue(120u);
                              Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 90, kSmoke, 0);
                              s.Appearance().Colour().Transparency().SetValue(30u);
                              s.Appearance().RotationMode().Store(ParticleAppearance::kRotationSpinning);
                              s.Appearance().SpinDirection().Store(2);
                              Fade(s.Appearance().SizeEnvelope(), 100, 100, 30);
                              Fade(s.Appearance().AlphaEnvelope(), 20, 50);
                            },
                            0.0, 3};
}

// Line setups dress two appearances: one for the strip, with SoftBar as its texture, and one for
// the soft dot drawn at its end. The line's width is set through its own width profile, apart from
// the size given to Dress.
void AddLines(SetupTable& table) {
  // A golden line growing out of its first point with its time line, a
  // bright head on its end, at two thirds of the way.
  table["TPX_GrovingLine"] = {[](SetupContext& ctx) {
                                auto& s = Object<TPX_GrovingLine>(ctx);
                                Through(s, {{30, 220, 0}, {130, 60, 0}, {250, 200, 0}, {360, 70, 0}, {450, 160, 0}});
                                s.WidthProfile().width.SetValue(14u);
                                // With a rise end of 0 the start level plays no part: the width is
                                // full at once, then from 70 narrows to 30 percent, 14 down to
                                // about 4.
                                Fade(s.WidthProfile().envelope, 0, 70, 0, 30);
                                s.HeadSwitch().Store(1);
                                Dress(s.StripAppearance(), SoftBar(ctx), 10, kGold, 0);
                                Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 36, kWhite, 1);
                                Cycle(s.Timing(), 20, 300, 200, 50);
                              },
                              0.0, 70, 115};
  // A window of the line sliding along its path in every on phase.
  table["TPX_SlidingLine"] = {[](SetupContext& ctx) {
                                auto& s = Object<TPX_SlidingLine>(ctx);
                                Through(s, {{20, 200, 0}, {120, 60, 0}, {240, 210, 0}, {360, 60, 0}, {460, 170, 0}});
                                s.Window().Store(380u);
                                s.Mode().Store(0);
                                s.WidthProfile().width.SetValue(32u);
                                // The opposite taper to the growing line: from a tenth, about 3
                                // units, up to the full 32.
                                Fade(s.WidthProfile().envelope, 100, 100, 10);
                                s.HeadSwitch().Store(1);
                                Dress(s.StripAppearance(), SoftBar(ctx), 10, kViolet, 0);
                                Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 44, kWhite, 1);
                                Cycle(s.Timing(), 10, 0, 300, 0);
                              },
                              0.0, 38, 62};
  // Sparks shooting along a curve at random intervals, trailing tapering lines.
  table["TPX_ShootingLine"] = {[](SetupContext& ctx) {
                                 auto& s = Object<TPX_ShootingLine>(ctx);
                                 Through(s, {{10, 40, 0}, {160, 120, 0}, {320, 100, 0}, {470, 230, 0}});
                                 // The two bounds of the random interval between sparks. Keep the
                                 // lower one below the upper.
                                 s.Counter().Lower().Store(0.15f);
                                 s.Counter().Upper().Store(0.4f);
                                 s.LineSpeed().SetValue(350u);
                                 s.LateralAmplitude().Store(12u);
                                 s.TrailLength().Store(150u);
                                 s.TrailWidth().width.SetValue(20u);
                                 // Both the rise and the hold end at 0, so the narrowing starts at
                                 // once and runs to nothing over the whole trail.
                                 Fade(s.TrailWidth().envelope, 0, 0, 0, 0);
                                 s.WobbleFrequency().SetValue(100u);
                                 s.SparkSwitch().Store(1);
                                 Dress(s.TrailAppearance(), SoftBar(ctx), 6, kGold, 0);
                                 Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 32, kWhite, 1);
                               },
                               0.0, 3};
  // Tears running slowly down a cheek-like curve.
  table["TPX_Tears"] = {[](SetupContext& ctx) {
                          auto& s = Object<TPX_Tears>(ctx);
                          // The points run down the tile from y = 10 to 260 and stay between x =
                          // 175 and 205. Their order makes the tears run downwards.
                          Through(s, {{175, 10, 0}, {195, 90, 0}, {180, 170, 0}, {205, 260, 0}});
                          s.Counter().Lower().Store(0.25f);
                          s.Counter().Upper().Store(0.6f);
                          s.LineSpeed().SetValue(110u);
                          s.LateralAmplitude().Store(3u);
                          s.TrailLength().Store(90u);
                          // No Fade follows for the trail width here, so the envelope stays as the
                          // class has it, unlike in the shooting line.
                          s.TrailWidth().width.SetValue(20u);
                          s.WobbleFrequency().SetValue(200u);
                          s.SparkSwitch().Store(1);
                          Dress(s.TrailAppearance(), SoftBar(ctx), 8, kDeepBlue, 0);
                          Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 36, kWhite, 1);
                        },
                        0.0, 3};
}

void AddPaths(SetupTable& table) {
  // A ribbon of particles travelling a curve, swinging about it.
  table["TPX_ParticlePath"] = {[](SetupContext& ctx) {
                                 auto& s = Object<TPX_ParticlePath>(ctx);
                                 // The curve starts and ends 10 units inside the tile, which
                                 // leaves its two ends visible.
                                 Through(s, {{10, 200, 0}, {140, 50, 0}, {300, 220, 0}, {470, 70, 0}});
                                 s.Counter().Rate().SetValue(400u);  // 80 a second
                                 s.TravelSpeed().SetValue(120u);
                                 s.SpeedSpread().SetValue(30u);
                                 s.LateralAmplitude().Store(24u);
                                 s.Frequency().SetValue(100u);
                                 s.StartFactor().SetValue(20u);
                                 s.EndFactor().SetValue(100u);
                                 // The ramp in ends at 20 and the ramp out starts at 80, so the
                                 // two do not overlap and the middle of the trip runs at a steady
                                 // value.
                                 s.RampInEnd().SetValue(20u);
                                 s.RampOutStart().SetValue(80u);
                                 Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 12, kGreenYellow, 1);
                               },
                               0.0, 3};
  // Particles laid along the path in its on phase, drifting away as they fade.
  table["TPX_ParticleTrace"] = {[](SetupContext& ctx) {
                                  auto& s = Object<TPX_ParticleTrace>(ctx);
                                  Through(s, {{20, 60, 0}, {160, 220, 0}, {320, 50, 0}, {460, 210, 0}});
                                  // A count for the whole path rather than a rate. The time line
                                  // set by Cycle below decides when the particles are laid.
                                  s.Count().Store(60u);
                                  s.Lifetime().SetValue(250u);
                                  s.ScatterRadius().Store(8u);
                                  s.DriftSpeed().SetValue(12u);
                                  Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 16, kGold, 1);
                                  // Particles stay full until half of their life and then fade
                                  // while still drifting, so the trace dissolves instead of
                                  // vanishing at once.
                                  Fade(s.Appearance().AlphaEnvelope(), 10, 50);
                                  Cycle(s.Timing(), 20, 0, 150, 0);
                                },
                                0.0, 45};
}

void AddOthers(SetupTable& table) {
  // Drops landing on the pane, merging and running down.
  table["ZQ_RainOnGlass"] = {[](SetupContext& ctx) {
                               auto& s = Object<ZQ_RainOnGlass>(ctx);
                               s.Glass().Rect().SetCentered(kW, kH, kMiddle);
                               s.Counter().Rate().SetValue(300u);  // 60 a second
                               s.RunSpeed().SetValue(60u);
                               // 270 is straight down on the angle scale where 90 is up.
                               s.RunDirection().Store(270u);
                               // White, to keep the tints painted into the drops. Another colour
                               // would shift the rim and highlight together.
                               Dress(s.Appearance(), Drops(ctx), 26, kWhite, 0);
                               // A small tilt, so that drops made from the same four pictures look
                               // less alike.
                               s.Appearance().AngleSpread().Store(15u);
                             },
                             0.0, 3};
  // Soft rays falling from a narrow top to a wide bottom, drifting sideways.
  table["ZQ_RayOfLight"] = {[](SetupContext& ctx) {
                              auto& s = Object<ZQ_RayOfLight>(ctx);
                              MediaQuad& q = s.Quad();
                              q.SetCentered(kW * 0.9f, kH, kMiddle);
                              // The top edge narrowed, as a newly placed ray of light has it.
                              math::Vec3 p0 = q.Corner(0).Value(), p2 = q.Corner(2).Value();
                              // The quad's x runs from 24 to 456, so m is 240 and h is a quarter
                              // of 432, 108. The top edge becomes 132 to 348, half its former
                              // width, while corners 1 and 3 keep the full width at the bottom.
                              // Both values are worked out before p0 and p2 are changed, since
                              // they depend on the old ones.
                              const float m = (p0.x + p2.x) / 2, h = (p2.x - p0.x) * 0.25f;
                              p0.x = m - h;
                              p2.x = m + h;
                              // p0 and p2 are copies, so the narrowed edge has to be stored back.
                              q.Corner(0).Store(p0);
                              q.Corner(2).Store(p2);
                              s.RayCount().Store(9u);
                              // One step is a tenth of a second here.
                              s.Lifetime().SetValue(50u);  // 5 s
                              s.Lifetime().Jitter().SetValue(50u);
                              s.Width().SetValue(60u);
                              s.Width().Jitter().SetValue(60u);
                              s.Drift().SetValue(300u);
                              s.Drift().Jitter().SetValue(50u);
                              s.Widening().SetValue(30u);
                              // The bottom fade is three times the top one, so the rays thin out
                              // gently towards the wide end.
                              s.TopFade().SetValue(15u);
                              s.BottomFade().SetValue(45u);
                              s.EdgeFade().SetValue(30u);
                              s.IntValue().Store(0);
                              Dress(s.Appearance(), SoftBar(ctx), 10, kWarm, 1);
                            },
                            0.0, 3};
  // Stars streaming out of the middle of the tile as it flies through them,
  // each drawn as a streak along its flight.
  table["TPX_ThroughSpaceCtrl"] = {[](SetupContext& ctx) {
                                     auto& s = Object<TPX_ThroughSpaceCtrl>(ctx);
                                     s.Emitter().Rect().SetCentered(kW, kH, kMiddle);
                                     // The same point as the centre of the emitter's rectangle, so
                                     // the stars spread evenly to all sides. Move the two
                                     // together.
                                     s.VanishingPoint().Store(kMiddle);
                                     s.Counter().Rate().SetValue(500u);  // 100 a second
                                     s.FlightSpeed().SetValue(100u);
                                     s.RotationSpeed().SetValue(10u);
                                     // Streaks pointing away from the vanishing point.
                                     Dress(s.Appearance(), Streak(ctx), 14, kWhite, 1);
                                     s.Appearance().RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
                                     // Stars come up over the first 20 and then hold, with no fade
                                     // at the end.
                                     Fade(s.Appearance().AlphaEnvelope(), 20, 100);
                                   },
                                   0.0, 3};
  // A swarm of soft dots wandering over the tile.
  table["TPX_BrownAnimation"] = {[](SetupContext& ctx) {
                                   auto& s = Object<TPX_BrownAnimation>(ctx);
                                   s.Count().Store(70u);
                                   s.Displacement().SetValue(25u);
                                   s.RetargetRate().SetValue(50u);
                                   s.SteerTime().SetValue(25u);
                                   // 460 by 250, which leaves a margin of 10 on each side. A dot
                                   // is 26 across before it wanders, so some still reach over the
                                   // edge.
                                   s.Emitter().Rect().SetCentered(kW - 20, kH - 20, kMiddle);
                                   Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 26, kMagenta, 0);
                                 },
                                 0.0, 30};
  // Fireflies wandering with glowing trails behind them.
  table["TPX_Firefly"] = {[](SetupContext& ctx) {
                            auto& s = Object<TPX_Firefly>(ctx);
                            s.Count().Store(24u);
                            s.Displacement().SetValue(15u);
                            s.RetargetRate().SetValue(50u);
                            s.SteerTime().SetValue(25u);
                            s.Emitter().Rect().SetCentered(kW - 40, kH - 40, kMiddle);
                            Dress(s.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 16, kGreenYellow, 1);
                            // The trail comes from a second particle system owned by the firefly,
                            // with its own appearance, rate and life. Dressing the firefly does
                            // not dress it, so both calls are needed.
                            TPX_ParticleTracer& t = s.Tracer();
                            Dress(t.Appearance(), ctx.Picture(GalleryPicture::SoftDot), 8, kGreenYellow, 1);
                            // Full at birth and fading from the very start, so the trail is
                            // brightest next to the firefly.
                            Fade(t.Appearance().AlphaEnvelope(), 0, 0);
                            // Rate and life together set how dense and how long a trail looks: a
                            // longer life stretches it, a higher rate fills its gaps.
                            t.Counter().Rate().SetValue(300u);
                            t.Lifetime().SetValue(80u);
                            t.SizeFactor().SetValue(30u);
                            t.Speed().SetValue(50u);  // 0: staying where they were born
                          },
                          0.0, 50};
}

}  // namespace

// The one function here visible outside. It stores lambdas under class names and builds no system
// itself; the setups run later, when they are called with a context. The keys are all different,
// so the order of these calls does not matter, but a key already in the table would have its setup
// replaced.
void AddParticleSetups(SetupTable& table) {
  AddBursts(table);
  AddFountainVariants(table);
  AddSprayVariants(table);
  AddStreams(table);
  AddLines(table);
  AddPaths(table);
  AddOthers(table);
}

}  // namespace gallery
