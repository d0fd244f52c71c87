// What the user sees of the rain on glass and the ray of light on one
// slide, headless: each drop in its quadrant's colour and only on its
// glass, and the rays brightest between the ends of their quad.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/rain_on_glass.h"
#include "particles/systems/ray_of_light.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The scene is split at half the width, x = 160. The glass grown by the drops' margin ends near
// 149 and the rays' quad starts at 180, so the pixel scan can tell drops from rays by x alone.
// Keep that gap when moving either rectangle.
constexpr uint32_t kW = 320, kH = 180;
// The scan takes a pixel of exactly this colour as one where nothing was drawn, so neither the
// atlas nor the rays may produce it.
constexpr uint32_t kBackground = 0xFF202020u;
// The atlas's quadrants: top left, top right, bottom left, bottom right.
constexpr uint32_t kQuadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
// The glass, left; the rays' quad, right.
constexpr BoundsRect kGlass{20, 20, 140, 160};
constexpr BoundsRect kRays{180, 30, 300, 150};
constexpr unsigned kDrop = 12;

// A picture under a link of the document's own.
ZQ_ImageFileLink Carry(ParticleScope& scope, const tpx_string& name, const gfx::Pixels& pixels) {
  // The frame record is filed under the link's own key in the scope's manager, which ties the
  // returned link to these bytes. The name must differ from that of other pictures in the scope.
  ZQ_ImageFileLink link(FileLinkKey{name, 1});
  const std::vector<uint8_t> png = gfx::EncodePng(pixels);
  FrameRecord r;
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  scope.manager.GetFrameRecords(link.Key()).push_back(r);
  return link;
}

// Four 8 x 8 blocks, indexed 1 for the right half plus 2 for the lower half: pixel (10, 3) gets
// index 1, green. The test rebuilds the same index from a drop's texture offsets, so the two must
// agree.
gfx::Pixels Atlas() {
  gfx::Pixels p;
  p.width = p.height = 16;
  p.rgba.resize(16 * 16 * 4);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const uint32_t c = kQuadrants[(x >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0)];
      uint8_t* px = &p.rgba[(size_t(y) * 16 + x) * 4];
      // The colours are 0xAARRGGBB while the picture stores bytes as R, G, B, A, hence the shifts
      // from 16 downwards.
      px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c), px[3] = 0xFF;
    }
  }
  return p;
}

// The channels come back as signed int so that differences between two colours can be negative.
int Red(gfx::Color c) { return int((c >> 16) & 0xFF); }
int Green(gfx::Color c) { return int((c >> 8) & 0xFF); }
int Blue(gfx::Color c) { return int(c & 0xFF); }

class RainRayPixels : public HeadlessParticleScreen {
 protected:
  void SetUp() override {
    Open(kW, kH);
    // Open may skip the test, and a skip does not leave SetUp by itself, so the rest must not run
    // without a device.
    if (IsSkipped()) return;
    const std::vector<uint8_t> png = SolidPng(kW, kH, kBackground);
    scope->CarryEffect(kBackgroundId, std::string(png.begin(), png.end()));
  }

  std::unique_ptr<ZQ_RainOnGlass> MakeRain() {
    auto rain = std::make_unique<ZQ_RainOnGlass>();
    // Width 120 and height 140 about the centre (80, 90) give back exactly the edges of kGlass.
    rain->Glass().Rect().SetCentered(kGlass.right - kGlass.left, kGlass.bottom - kGlass.top,
                                     math::Vec3((kGlass.left + kGlass.right) / 2, (kGlass.top + kGlass.bottom) / 2, 0));
    rain->Counter().Rate().SetValue(100u);  // 20 a second
    // 270 degrees is straight down, the run vector (0, 1) with y growing downwards.
    rain->RunDirection().SetValue(270u);
    ParticleAppearance& a = rain->Appearance();
    a.ImageSet().MutableValue().frames.push_back(Carry(*scope, u"atlas.png", Atlas()));
    a.Size().Store(kDrop);
    // White leaves the atlas's colours as they are, which the comparison with kQuadrants needs.
    a.Colour().Color().Store(0x00FFFFFFu);
    return rain;
  }

  std::unique_ptr<ZQ_RayOfLight> MakeRays() {
    auto rays = std::make_unique<ZQ_RayOfLight>();
    MediaQuad& q = rays->Quad();
    // Corners go left top, left bottom, right top, right bottom, so 0 and 2 form the top edge.
    q.Corner(0).Store({kRays.left, kRays.top, 0});
    q.Corner(1).Store({kRays.left, kRays.bottom, 0});
    q.Corner(2).Store({kRays.right, kRays.top, 0});
    q.Corner(3).Store({kRays.right, kRays.bottom, 0});
    rays->RayCount().Store(12u);
    rays->Lifetime().SetValue(30u);
    rays->Lifetime().Jitter().SetValue(50u);
    rays->Width().SetValue(16u);
    // 30 % of the quad's height of 120 fades at each end: 36 pixels.
    rays->TopFade().SetValue(30u);
    rays->BottomFade().SetValue(30u);
    rays->Appearance().ImageSet().MutableValue().frames.push_back(
        scope->CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu));
    rays->Appearance().Colour().Color().Store(0x00FFFFFFu);
    return rays;
  }

  static constexpr int32_t kBackgroundId = 960;
};

TEST_F(RainRayPixels, DropsShowTheirQuadrantOnlyOnTheGlassAndRaysAreBrightestMidway) {
  // A fixed seed makes the drops repeatable. It must come before BuildRenderObjects, after which
  // the warm-up's drops already exist.
  plat::SRand(1);
  ZQ_SlideContainer slide;
  slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<ZQ_2D_Light>()));
  slide.Light()->ImageLink().SetKey(FileLinkKey{tpx_string(particle_fx::kModule), kBackgroundId});
  slide.Light()->OnResetDevice();
  // The rain goes in first because the unchecked casts below take FirstObjects()[0] to be the
  // rain.
  slide.FirstConstructors().push_back(MakeRain());
  slide.FirstConstructors().push_back(MakeRays());
  slide.BuildRenderObjects();
  ASSERT_EQ(slide.FirstObjects().size(), 2u);
  auto& rain = static_cast<ZQ_RainOnGlass&>(*static_cast<TPX_ParticleSystemMech&>(*slide.FirstObjects()[0]).Control());
  ASSERT_GT(rain.Particles().Size(), 20u) << "the warm-up's drops";
  // No new drops are due from here on, so those still landing have the 3 seconds of frames below
  // to finish, as the flag check expects.
  rain.Counter().Rate().SetValue(0u);

  QuadVertexSet view;
  view.SetRect(float(kW), float(kH));
  gfx::Pixels px;
  for (int frame = 0; frame <= 30; ++frame) {
    slide.Update(0.1 * frame);
    // Cleared to black rather than to kBackground, so the corner pixel checked below proves that
    // the slide drew its picture.
    device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide.SetViewRect(view);
    slide.RenderScene(false);
    slide.RenderForeground(false);
  }
  px = device->ReadPixels(*device->GetBackBuffer());
  ASSERT_EQ(px.width, kW);
  ASSERT_EQ(px.At(1, 1), kBackground) << "the slide's picture shows";

  // Each drop's centre, unless another drop covers it, in its colour.
  std::vector<const Particle*> drops;
  for (const ParticleList::Holder& p : rain.Particles()) {
    EXPECT_FALSE(p->flags & rain::kLanding);
    drops.push_back(p.Get());
  }
  // Half a drop's drawn edge, channels[1] being its scale: 12 at scale 1.3 gives 7.8.
  const auto half = [](const Particle& p) { return float(kDrop) * p.channels[1] / 2.0f; };
  int seen[4] = {0, 0, 0, 0};
  for (const Particle* p : drops) {
    // An absorbed drop is not sampled itself, but the inner loop still counts it as a possible
    // cover of others.
    if (p->flags & rain::kAbsorbed) continue;
    const math::Vec3 c = DrawnCentre(*p);
    bool covered = false;
    for (const Particle* o : drops) {
      if (o == p) continue;
      const math::Vec3 oc = DrawnCentre(*o);
      // A box test with one pixel to spare, whichever of the two is drawn on top: a drop of scale
      // 1 covers centres up to 7 pixels away on both axes.
      covered = covered || (std::fabs(oc.x - c.x) <= half(*o) + 1 && std::fabs(oc.y - c.y) <= half(*o) + 1);
    }
    if (covered) continue;
    const int quadrant = (p->texTransform[2] > 0 ? 1 : 0) + (p->texTransform[3] > 0 ? 2 : 0);
    const gfx::Color want = kQuadrants[quadrant], got = px.At(uint32_t(c.x), uint32_t(c.y));
    const std::string at = "drop at " + std::to_string(c.x) + ", " + std::to_string(c.y);
    EXPECT_NEAR(Red(got), Red(want), 8) << at << ", quadrant " << quadrant;
    EXPECT_NEAR(Green(got), Green(want), 8) << at << ", quadrant " << quadrant;
    EXPECT_NEAR(Blue(got), Blue(want), 8) << at << ", quadrant " << quadrant;
    ++seen[quadrant];
  }
  // Guards against a pass in which covered or absorbed drops left a quadrant unsampled.
  for (int q = 0; q < 4; ++q) EXPECT_GT(seen[q], 0) << "a drop of quadrant " << q << " shows";

  // Drop pixels only on the glass grown by half the largest drop (and the
  // drawn centre's unit along each axis); ray pixels never above the quad.
  const float grow = float(kDrop) * 1.3f / 2.0f + 1.5f;
  int dropOutside = 0, rayAbove = 0;
  double rows[3] = {0, 0, 0};  // near the top, at mid-height, near the bottom
  // Rows 32, 90 and 147. Their pixel centres lie 2.5 below the top edge and 2.5 above the bottom
  // edge, so both ends are sampled equally deep in their fades.
  const uint32_t rowY[3] = {uint32_t(kRays.top) + 2, uint32_t((kRays.top + kRays.bottom) / 2),
                            uint32_t(kRays.bottom) - 3};
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const gfx::Color c = px.At(x, y);
      if (c == kBackground) continue;
      // Pixel centres, so that pixels compare with the float edges without a half-pixel bias.
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (x < kW / 2) {
        dropOutside += fx < kGlass.left - grow || fx > kGlass.right + grow || fy < kGlass.top - grow ||
                       fy > kGlass.bottom + grow;
      } else {
        rayAbove += fy < kRays.top;
        for (int r = 0; r < 3; ++r) {
          if (y == rowY[r]) rows[r] += Red(c) - Red(kBackground);
        }
      }
    }
  }
  EXPECT_EQ(dropOutside, 0);
  EXPECT_EQ(rayAbove, 0);
  EXPECT_GT(rows[1], 0.0) << "the rays show";
  // 2.5 pixels into a fade of 36 leaves about 7 % of the alpha, so a factor of two holds with
  // plenty to spare.
  EXPECT_GT(rows[1], 2.0 * rows[0]) << "brighter at mid-height than near the top";
  EXPECT_GT(rows[1], 2.0 * rows[2]) << "and than near the bottom";
}

}  // namespace
