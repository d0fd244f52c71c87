// The object on a path in a document played headless over grey: the middle
// of the pixels it changes runs along the path by its speed each frame, in
// its colour, and turns back at the end point.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/singles/single_object_path.h"
#include "scene/scene_classes.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

constexpr uint32_t kW = 320, kH = 180;
constexpr gfx::Color kGrey = 0xFF808080u;

TEST(SingleObjectPathScene, ItsMiddleRunsAlongThePathAndTurnsBackAtTheEnd) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  // A red 32 x 16 picture from (80, 90) to (240, 90) at 20 pixels a frame.
  auto object = std::make_unique<TPX_SigleObjectPath>();
  object->Appearance().ImageSet().MutableValue().frames.emplace_back(FileLinkKey{u"white.png", 1});
  object->Appearance().Size().Store(100u);
  object->Appearance().Colour().Color().SetValue(0x000000FFu);
  object->Path().AppendPoint(DX_SmartPnt(math::Vec3(80, 90, 0)), nullptr);
  object->Path().AppendPoint(DX_SmartPnt(math::Vec3(240, 90, 0)), nullptr);
  object->TravelSpeed().SetValue(200u);
  object->Orientation().SetValue(TPX_SigleObjectPath::kAlongPath);
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(object));
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(singles_test::SlideOverGrey(kW, kH, std::move(objects))));
  singles_test::CarryPicture(*scene.Root().DocResManager(), u"white.png", 32, 16,
                             [](uint32_t, uint32_t) { return true; });
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  slide->Light()->OnResetDevice();

  for (int f = 1; f <= 14; ++f) {
    SCOPED_TRACE(f);
    slide->Update(f * 0.03);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    const gfx::Pixels px = scene.Shot();
    double sumX = 0, sumY = 0;
    int n = 0, notRed = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const gfx::Color c = px.At(x, y);
        if (singles_test::ChannelDifference(c, kGrey) <= 8) continue;
        sumX += x + 0.5;
        sumY += y + 0.5;
        ++n;
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        notRed += !(r > g && r > b);
      }
    ASSERT_GT(n, 400) << "the object shows";
    EXPECT_EQ(notRed, 0);
    // 20 pixels a frame out to 240, then back.
    const double want = f <= 8 ? 80.0 + 20.0 * f : 240.0 - 20.0 * (f - 8);
    EXPECT_NEAR(sumX / n, want, 1.0);
    EXPECT_NEAR(sumY / n, 90.0, 1.0);
  }
}

}  // namespace
