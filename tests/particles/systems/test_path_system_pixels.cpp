// The path systems on a headless GL screen whose scene units are its
// pixels, over a grey picture: a shooting line's trail behind its spark,
// particle-path particles beside their path, a trace's particles at its
// points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "particles/systems/path_systems.h"
#include "particles/systems/shooting_line.h"
#include "tests/common/test_time_line.h"
#include "tests/particles/headless_slide.h"
#include "tests/particles/systems/path_test_util.h"

namespace {

// Plays one system on a straight path from x = 100 to 700 at y = 300, then judges the last frame
// by its pixels. A pixel that differs from the grey slide counts as drawn, so the tests check both
// where something shows and where nothing may. Expected places follow from speed times played
// time, with frames a tenth of a second apart and the first at 0.
constexpr uint32_t kW = 800, kH = 600;
constexpr uint32_t kGrey = 0xFF808080u;

// Compares red, green and blue and leaves the alpha byte out.
bool IsGrey(const gfx::Pixels& px, uint32_t x, uint32_t y) { return (px.At(x, y) & 0xFFFFFFu) == (kGrey & 0xFFFFFFu); }

class PathSystemPixels : public HeadlessParticleScreen {
 protected:
  // Open can mark the test as skipped, and the return keeps the set-up from using scope in that
  // case.
  void SetUp() override {
    Open(kW, kH);
    if (IsSkipped()) return;
    picture = scope->CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu);
  }

  // The pixels the picture shows other than the grey, as (x, y).
  static std::vector<std::pair<uint32_t, uint32_t>> Changed(const gfx::Pixels& px) {
    std::vector<std::pair<uint32_t, uint32_t>> changed;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x)
        if (!IsGrey(px, x, y)) changed.emplace_back(x, y);
    return changed;
  }

  ZQ_ImageFileLink picture;
};

TEST_F(PathSystemPixels, AShootingLinesTrailFollowsItsSparkAlongThePath) {
  auto line = std::make_unique<TPX_ShootingLine>(OnStraightPath<TPX_ShootingLine>(picture));
  line->TrailAppearance().ImageSet().MutableValue().frames.push_back(picture);
  line->TrailAppearance().Colour().Color().Store(0x000080FFu);  // orange
  line->Counter().Lower().Store(100.0f);                         // one spark
  line->Counter().Upper().Store(100.0f);
  // From x = 100 at 100 units a second, 3 s lead to 400. The trail of 100 then reaches back to
  // 300.
  line->LineSpeed().SetValue(100u);
  line->TrailWidth().width.SetValue(20u);
  line->TrailLength().Store(100u);
  // 3 s: the head at 400, the tail at 300.
  const gfx::Pixels px = Play(std::move(line), kGrey, 31);
  // Ten units inside both ends and the middle, clear of the soft borders. The trail is 20 wide, so
  // 30 above the path is well outside it.
  for (uint32_t x : {310u, 350u, 390u}) {
    const gfx::Color c = px.At(x, 300);
    EXPECT_EQ((c >> 16) & 0xFF, 255u) << x;
    EXPECT_NEAR(double((c >> 8) & 0xFF), 128.0, 2.0) << x;
    EXPECT_EQ(c & 0xFF, 0u) << x;
    EXPECT_TRUE(IsGrey(px, x, 270)) << "30 above the path, at " << x;
  }
  EXPECT_TRUE(IsGrey(px, 420, 300)) << "ahead of the head";
  EXPECT_TRUE(IsGrey(px, 280, 300)) << "behind the tail";
}

TEST_F(PathSystemPixels, ParticlePathParticlesSwingWithinTheirAmplitudeOfThePath) {
  auto path = std::make_unique<TPX_ParticlePath>(OnStraightPath<TPX_ParticlePath>(picture));
  path->TravelSpeed().SetValue(100u);
  path->LateralAmplitude().Store(40u);
  path->Frequency().SetValue(50u);
  // These three, at 100 percent, keep the swing at full size along the whole path; a ramp would
  // shrink it near the ends.
  path->RampOutStart().SetValue(100u);
  path->StartFactor().SetValue(100u);
  path->EndFactor().SetValue(100u);
  path->Appearance().Colour().Color().Store(0x000000FFu);
  const auto changed = Changed(Play(std::move(path), kGrey, 31));
  EXPECT_GT(changed.size(), 200u) << "the particles show";
  float far = 0;
  // Half is added because a pixel's centre lies half a unit past its index.
  for (const auto& [x, y] : changed) far = std::max(far, std::fabs(float(y) + 0.5f - kPathStart.y));
  EXPECT_LE(far, 20.0f + 5.0f) << "half of 40 beside the path, half a particle and a pixel";
  // Without a swing the particles would reach about 5 from the path, so more than 8 proves they
  // move sideways.
  EXPECT_GT(far, 8.0f) << "they swing";
}

TEST_F(PathSystemPixels, TraceParticlesLieAtTheTracesPoints) {
  auto trace = std::make_unique<TPX_ParticleTrace>(OnStraightPath<TPX_ParticleTrace>(picture));
  trace->Count().Store(5u);
  // 1000 means 10 s, longer than the 26 frames last, so no particle dies before the picture is
  // taken.
  trace->Lifetime().SetValue(1000u);
  trace->Appearance().Colour().Color().Store(0x000000FFu);
  InstallTestTimeLine(trace->Timing()).SetVisibleDuration(2.0f);
  const gfx::Pixels px = Play(std::move(trace), kGrey, 26);
  // Five points over 600 units leave four gaps of 150.
  const float points[] = {100, 250, 400, 550, 700};
  // Half a particle and a pixel around each.
  for (float x : points) EXPECT_FALSE(IsGrey(px, uint32_t(x), 300)) << "a particle at " << x;
  // Counts drawn pixels that are near none of the points, which would show a particle that drifted
  // or was scattered.
  int astray = 0;
  for (const auto& [x, y] : Changed(px)) {
    bool near = false;
    for (float p : points) near |= std::fabs(float(x) + 0.5f - p) <= 5.0f && std::fabs(float(y) + 0.5f - 300.0f) <= 5.0f;
    astray += near ? 0 : 1;
  }
  EXPECT_EQ(astray, 0) << "only there";
}

}  // namespace
