// Every particle system placed anew on a small headless GL screen: after a
// few frames its particles show, in their colour, where the class puts
// them. A new system adds its row to the table.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "particles/systems/burst.h"
#include "particles/systems/splash.h"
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

std::vector<FrameRow> Rows() {
  const BoundsRect thrown = Around(kMiddleX, kMiddleY, 60 + 8);
  return {
      {"TPX_BurstPtclSys", [] { return Thrown<TPX_BurstPtclSys>(50); }, thrown},
      {"TPX_FontainPtclSys", [] { return Thrown<TPX_FontainPtclSys>(0); }, thrown},
      {"TPX_SplashPtclSys", [] { return Splashed<TPX_SplashPtclSys>(50); }, kScreen},
      {"TPX_SprayPtclSys", [] { return Splashed<TPX_SprayPtclSys>(0); }, kScreen},
  };
}

TEST_F(HeadlessSystemFrames, EverySystemShowsInItsColourWhereItsClassPutsIt) {
  for (const FrameRow& row : Rows()) ExpectShows(row);
}

}  // namespace
