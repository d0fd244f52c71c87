// A turning static object in a document played headless over grey: the
// box of the pixels it changes moves from frame to frame, in its colour,
// never beyond the circle its corners turn on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "objects/objects_classes.h"
#include "scene/scene_classes.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

constexpr uint32_t kW = 320, kH = 180;
constexpr gfx::Color kGrey = 0xFF808080u;

struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool operator==(const Box&) const = default;
};

TEST(StaticObjectScene, ATurningObjectsBoxChangesFromFrameToFrame) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  // 80 x 40 about (160, 90), red, 90 degrees a second.
  auto object = std::make_unique<TPX_StaticObject>(singles_test::Showing<TPX_StaticObject>(
      ZQ_ImageFileLink(FileLinkKey{u"text.png", 1}), 80, 40, math::Vec3(160, 90, 0)));
  object->TurnSpeed().SetValue(225u);
  object->Appearance().Colour().Color().SetValue(0x000000FFu);
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(object));
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(singles_test::SlideOverGrey(kW, kH, std::move(objects))));
  singles_test::CarryTextPicture(*scene.Root().DocResManager());
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  slide->Light()->OnResetDevice();

  std::vector<Box> boxes;
  for (int f = 0; f <= 5; ++f) {
    SCOPED_TRACE(f);
    slide->Update(f * 0.1);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    const gfx::Pixels px = scene.Shot();
    Box box;
    int notRed = 0, outside = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const gfx::Color c = px.At(x, y);
        if (singles_test::ChannelDifference(c, kGrey) <= 8) continue;
        box.left = std::min(box.left, int(x));
        box.right = std::max(box.right, int(x));
        box.top = std::min(box.top, int(y));
        box.bottom = std::max(box.bottom, int(y));
        const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
        notRed += !(r > g && r > b);
        outside += std::hypot(float(x) + 0.5f - 160.0f, float(y) + 0.5f - 90.0f) > std::hypot(40.0f, 20.0f) + 1.5f;
      }
    EXPECT_GT(box.right, box.left) << "the object shows";
    EXPECT_EQ(notRed, 0);
    EXPECT_EQ(outside, 0);
    if (!boxes.empty()) {
      EXPECT_FALSE(box == boxes.back()) << "it turned";
    }
    boxes.push_back(box);
  }
  // After half a second of 90 degrees a second, the blocks lie across.
  EXPECT_GT(boxes.back().bottom - boxes.back().top, boxes.front().bottom - boxes.front().top);
}

}  // namespace
