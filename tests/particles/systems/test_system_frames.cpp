// Every particle system placed anew on a small headless GL screen: after a
// few frames its particles show, in their colour, where the class puts
// them. A new system adds its row to the table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "particles/systems/brownian.h"
#include "particles/systems/burst.h"
#include "particles/systems/fountain_variants.h"
#include "particles/systems/growing_sliding_lines.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "particles/systems/stream.h"
#include "particles/systems/through_space.h"
#include "particles/systems/vortex.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

using Frames = HeadlessSystemFrames;
constexpr float kMiddleX = Frames::kW / 2.0f, kMiddleY = Frames::kH / 2.0f;
constexpr BoundsRect kScreen{0, 0, float(Frames::kW), float(Frames::kH)};

// Speed 10 (40 units a second) over 60 units, out of the middle.
template <class Burst>
std::unique_ptr<TPX_ParticleSystemCtrl> Thrown(unsigned count) {
  auto b = std::make_unique<Burst>();
  b->Count().Store(count);
  b->ParticleSpeed().SetValue(10u);
  b->Range().Store(60u);
  b->Sector().Width().Store(360u);
  return b;
}

// A second's life at 40 units a second, anywhere on the screen.
template <class Splash>
std::unique_ptr<TPX_ParticleSystemCtrl> Splashed(unsigned count) {
  auto s = std::make_unique<Splash>();
  s->Count().Store(count);
  s->Lifetime().SetValue(100u);
  s->ParticleSpeed().SetValue(40u);
  s->Direction().Width().Store(180u);
  return s;
}

// A red strip 10 wide across the screen's middle, the head at its end.
std::unique_ptr<TPX_ParticleSystemCtrl> Grown() {
  auto line = std::make_unique<TPX_GrovingLine>();
  line->Path().AppendPoint(DX_SmartPnt({40, kMiddleY, 0}), nullptr);
  line->Path().AppendPoint(DX_SmartPnt({280, kMiddleY, 0}), nullptr);
  line->WidthProfile().width.SetValue(10u);
  line->HeadSwitch().Store(1);
  line->StripAppearance().ImageSet().MutableValue().frames.emplace_back(FileLinkKey{u"white.png", 1});
  line->StripAppearance().Colour().Color().Store(0x000000FFu);
  return line;
}

// 40 units a second outwards over 60, turning slowly, out of the middle.
std::unique_ptr<TPX_ParticleSystemCtrl> Turning() {
  auto v = std::make_unique<TPX_VortexPtclSys>();
  v->Radial().SetValue(20u);
  v->Angular().SetValue(20u);
  v->Range().Store(60u);
  v->Arms().Store(3u);
  return v;
}

// 40 units a second for 3 s straight down (or up) its placed quad, 144
// high.
template <class Stream>
std::unique_ptr<TPX_ParticleSystemCtrl> Streaming() {
  auto s = std::make_unique<Stream>();
  s->ParticleSpeed().SetValue(20u);
  s->Lifetime().SetValue(300u);
  return s;
}

// Systems on a path across the screen's middle from 40 to 280.
template <class System>
std::unique_ptr<System> AcrossTheMiddle() {
  auto s = std::make_unique<System>();
  s->Path().AppendPoint(DX_SmartPnt({40, kMiddleY, 0}), nullptr);
  s->Path().AppendPoint(DX_SmartPnt({280, kMiddleY, 0}), nullptr);
  return s;
}

// Sparks at 100 units a second on the path, their red trails 10 wide.
template <class Line>
std::unique_ptr<TPX_ParticleSystemCtrl> Shooting() {
  auto line = AcrossTheMiddle<Line>();
  line->LineSpeed().SetValue(100u);
  line->TrailLength().Store(60u);
  line->TrailWidth().width.SetValue(10u);
  line->SparkSwitch().Store(1);
  line->TrailAppearance().ImageSet().MutableValue().frames.emplace_back(FileLinkKey{u"white.png", 1});
  line->TrailAppearance().Colour().Color().Store(0x000000FFu);
  return line;
}

// 100 units a second along the path, up to 10 beside it.
std::unique_ptr<TPX_ParticleSystemCtrl> Travelling() {
  auto path = AcrossTheMiddle<TPX_ParticlePath>();
  path->TravelSpeed().SetValue(100u);
  path->LateralAmplitude().Store(20u);
  path->Frequency().SetValue(100u);
  return path;
}

// Five along the path, laid in half a second.
std::unique_ptr<TPX_ParticleSystemCtrl> Traced() {
  auto trace = AcrossTheMiddle<TPX_ParticleTrace>();
  trace->Count().Store(5u);
  trace->Lifetime().SetValue(1000u);
  InstallTestTimeLine(trace->Timing()).SetVisibleDuration(0.5f);
  return trace;
}

// Wandering over the whole screen.
template <class Swarming>
std::unique_ptr<TPX_ParticleSystemCtrl> Swarm(unsigned count) {
  auto s = std::make_unique<Swarming>();
  s->Count().Store(count);
  s->Displacement().SetValue(25u);
  return s;
}

std::vector<FrameRow> Rows() {
  const BoundsRect thrown = Around(kMiddleX, kMiddleY, 60 + 8);
  // The placed quad, 80 % of the screen, and half a particle beyond it.
  const BoundsRect stream{0.1f * Frames::kW - 5, 0.1f * Frames::kH - 5, 0.9f * Frames::kW + 5, 0.9f * Frames::kH + 5};
  return {
      {"TPX_BurstPtclSys", [] { return Thrown<TPX_BurstPtclSys>(50); }, thrown},
      {"TPX_FontainPtclSys", [] { return Thrown<TPX_FontainPtclSys>(0); }, thrown},
      {"TPX_SplashPtclSys", [] { return Splashed<TPX_SplashPtclSys>(50); }, kScreen},
      {"TPX_SprayPtclSys", [] { return Splashed<TPX_SprayPtclSys>(0); }, kScreen},
      {"TPX_GrovingLine", Grown, {36, kMiddleY - 5, 286, kMiddleY + 5}},
      {"ZQ_PtclFire", [] { return Thrown<ZQ_PtclFire>(0); }, thrown},
      {"ZQ_PtclSmoke", [] { return Thrown<ZQ_PtclSmoke>(0); }, thrown},
      {"ZQ_PtclFireStream", [] { return Thrown<ZQ_PtclFireStream>(0); }, thrown},
      {"ZQ_WaterJet", [] { return Thrown<ZQ_WaterJet>(0); }, thrown},
      {"ZQ_LightBeams", [] { return Thrown<ZQ_LightBeams>(0); }, thrown},
      {"ZQ_PtclFog",
       [] {
         auto fog = Splashed<ZQ_PtclFog>(0);
         static_cast<ZQ_PtclFog&>(*fog).Counter().Rate().SetValue(2000u);  // 20 a second
         return fog;
       },
       kScreen},
      {"ZQ_BokehLights", [] { return Splashed<ZQ_BokehLights>(0); }, kScreen},
      {"TPX_VortexPtclSys", Turning, thrown},
      {"ZQ_StreamPtclSys", Streaming<ZQ_StreamPtclSys>, stream},
      {"ZQ_PtclSmoke2", Streaming<ZQ_PtclSmoke2>, stream},
      {"TPX_ShootingLine", Shooting<TPX_ShootingLine>, {34, kMiddleY - 6, 286, kMiddleY + 6}},
      {"TPX_Tears", Shooting<TPX_Tears>, {34, kMiddleY - 6, 286, kMiddleY + 6}},
      {"TPX_ParticlePath", Travelling, {34, kMiddleY - 16, 286, kMiddleY + 16}},
      {"TPX_ParticleTrace", Traced, {34, kMiddleY - 6, 286, kMiddleY + 6}},
      {"TPX_ThroughSpaceCtrl", [] { return std::make_unique<TPX_ThroughSpaceCtrl>(); }, kScreen},
      // Plain quads of 8 % of the picture: many, to cover pixels.
      {"TPX_BrownAnimation", [] { return Swarm<TPX_BrownAnimation>(2000); }, kScreen},
      {"TPX_Firefly", [] { return Swarm<TPX_Firefly>(30); }, kScreen},
  };
}

TEST_F(HeadlessSystemFrames, EverySystemShowsInItsColourWhereItsClassPutsIt) {
  for (const FrameRow& row : Rows()) ExpectShows(row);
}

}  // namespace

namespace {

// Flight through space on the left half, 30 fireflies with trails in a
// rectangle on the right, each in a colour of its own, for 2 s.
TEST_F(HeadlessSystemFrames, FlightAndFirefliesShowSideBySideTheFliesInTheirRectangle) {
  constexpr float kFlyLeft = 190, kFlyTop = 30, kFlyRight = 290, kFlyBottom = 150;
  auto space = std::make_unique<TPX_ThroughSpaceCtrl>();
  space->Emitter().Rect().SetCentered(kW / 2.0f, kH, math::Vec3(kW / 4.0f, kH / 2.0f, 0));
  space->VanishingPoint().Store(math::Vec3(kW / 4.0f, kH / 2.0f, 0));
  space->FlightSpeed().SetValue(100u);
  space->Appearance().ImageSet().MutableValue().frames.push_back(scope->CarryPicture(u"space.png", 8, 8, 0xFFFF0000u));
  space->Appearance().Size().Store(8u);

  auto flies = std::make_unique<TPX_Firefly>();
  flies->Count().Store(30u);
  flies->Emitter().Rect().SetCentered(kFlyRight - kFlyLeft, kFlyBottom - kFlyTop,
                                      math::Vec3((kFlyLeft + kFlyRight) / 2, (kFlyTop + kFlyBottom) / 2, 0));
  flies->Displacement().SetValue(5u);  // 0.2: at most 2 pixels a frame
  flies->Appearance().ImageSet().MutableValue().frames.push_back(scope->CarryPicture(u"fly.png", 8, 8, 0xFF00FF00u));
  flies->Appearance().Size().Store(8u);
  ParticleAppearance& trail = flies->Tracer().Appearance();
  trail.ImageSet().MutableValue().frames.push_back(scope->CarryPicture(u"trail.png", 8, 8, 0xFF0000FFu));
  trail.Size().Store(4u);
  flies->Tracer().Lifetime().SetValue(50u);
  flies->Tracer().SizeFactor().SetValue(100u);
  flies->Tracer().Speed().SetValue(100u);  // drifting out

  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(space));
  objects.push_back(std::move(flies));
  const gfx::Pixels px = HeadlessParticleScreen::Play(std::move(objects), kBackground, 20);
  ASSERT_EQ(px.width, kW);

  // Half a quad beyond the rectangle, a unit more where the drawn centre
  // lies off the position, and the 2 pixels of a frame's move outside.
  const BoundsRect flight{kFlyLeft - 7, kFlyTop - 7, kFlyRight + 7, kFlyBottom + 7};
  int red = 0, green = 0, blue = 0, straying = 0;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const gfx::Color c = px.At(x, y);
      const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
      red += r > g && r > b;
      blue += b > r && b > g;
      if (g > r && g > b) {
        ++green;
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        straying += fx < flight.left || fx > flight.right || fy < flight.top || fy > flight.bottom;
      }
    }
  }
  EXPECT_GE(red, 20) << "the flight shows";
  EXPECT_GE(green, 20) << "the fireflies show";
  EXPECT_GE(blue, 20) << "their trails show";
  EXPECT_EQ(straying, 0) << "no firefly outside its rectangle";
}

}  // namespace
