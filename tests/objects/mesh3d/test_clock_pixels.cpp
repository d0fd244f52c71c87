// What the clock shows, drawn headless on the GL device: a 640 x 480 scene
// on black with a white face of 400 pixels in the middle and red hands at
// 10:10:30. The hands lie where the time puts them, each triangle of the
// face is drawn by exactly one of its two passes, and a water-ring slide
// leaves the face in its picture's colour.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "effects/layers/water_ring.h"
#include "tests/effects/effect_pixels.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using mesh3d_test::CarryClockMesh;
using mesh3d_test::FixedTime;
using mesh3d_test::SetClockPictures;

constexpr gfx::Color kBlack = 0xFF000000u;

bool Red(gfx::Color c) { return Channel(c, 16) > 200 && Channel(c, 8) < 60 && Channel(c, 0) < 60; }
bool White(gfx::Color c) { return Channel(c, 16) >= 254 && Channel(c, 8) >= 254 && Channel(c, 0) >= 254; }

class ClockPixels : public EffectPixels {
 protected:
  // Our mesh with test pictures: the face in the colour given, red hands.
  std::vector<ZQ_SafePtr<ZQ_ABObj>> Clock(gfx::Color faceColour) {
    CarryClockMesh(scope->manager);
    ZQ_ClockConstructor clock;
    clock.ClockRectangle().First().Store(320);
    clock.ClockRectangle().Second().Store(240);
    SetClockPictures(scope->manager, clock, PatternTexture(*device, 4, 4, [=](uint32_t, uint32_t) { return faceColour; }),
                     PatternTexture(*device, 4, 4, [](uint32_t, uint32_t) { return 0xFFFF0000u; }));
    return One(clock);
  }
  // A frame of the clock over a black picture on the plain layer.
  gfx::Pixels OnBlack(gfx::Color faceColour) {
    Open(640, 480);
    if (!device) return {};
    ZQ_2D_Light layer;
    Prepare(layer, [](uint32_t, uint32_t) { return kBlack; });
    auto objects = Clock(faceColour);
    return Render(layer, objects, 0.0f);
  }

  FixedTime time{10, 10, 30};
};

TEST_F(ClockPixels, TheHandsShowTheTimeOnTheFace) {
  const gfx::Pixels px = OnBlack(0xFFFFFFFFu);
  ASSERT_EQ(px.width, 640u);
  EXPECT_TRUE(Red(px.At(391, 203))) << std::hex << px.At(391, 203) << ": the minute hand";
  EXPECT_TRUE(Red(px.At(270, 205))) << std::hex << px.At(270, 205) << ": the hour hand";
  EXPECT_TRUE(White(px.At(400, 240))) << std::hex << px.At(400, 240) << ": the face";
  EXPECT_EQ(px.At(60, 240) & 0xFFFFFFu, 0u) << "outside the face";
}

TEST_F(ClockPixels, EachTriangleOfTheFaceIsDrawnOnce) {
  const gfx::Pixels px = OnBlack(0x80FFFFFFu);
  ASSERT_EQ(px.width, 640u);
  // Half of white over black; twice would give 191. Both triangles.
  for (auto [x, y] : {std::pair{400u, 240u}, std::pair{240u, 300u}, std::pair{330u, 100u}}) {
    for (int s : {0, 8, 16}) {
      EXPECT_GE(Channel(px.At(x, y), s), 127) << x << "," << y;
      EXPECT_LE(Channel(px.At(x, y), s), 128) << x << "," << y;
    }
  }
}

TEST_F(ClockPixels, AWaterRingSlideInPictureModeLeavesTheFaceUnlit) {
  Open(640, 480);
  ZQ_WaterRingLight layer;
  layer.Mode().SetValue(0);
  layer.DropRate().SetValue(0);
  Prepare(layer, [](uint32_t, uint32_t) { return kBlack; });
  auto objects = Clock(0xFFFFFFFFu);
  const gfx::Pixels px = Render(layer, objects, 0.0f);
  EXPECT_TRUE(White(px.At(400, 240))) << std::hex << px.At(400, 240);
  EXPECT_TRUE(Red(px.At(391, 203))) << std::hex << px.At(391, 203);
}

}  // namespace
