// The clock on our own assets: the built common_res.dll carries the square
// mesh and the two pictures at their sizes, and a document written through
// the writing archive with a clock on them, read back by the scene opener
// and played headless at a fixed time, shows the same hands on every frame
// until the time changes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "platform/gfx/image.h"
#include "platform/gfx/mesh_loader.h"
#include "platform/res/pe_module.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/mesh3d/mesh3d_test_util.h"

namespace {

using mesh3d_test::FixedTime;

constexpr uint32_t kW = 480, kH = 360;
constexpr int32_t kPictureId = 901;

TEST(ClockAssets, TheModuleCarriesTheSquareAndThePictures) {
  const res::PeModule::OpenResult opened = res::PeModule::OpenFile(DP_COMMON_RES_MODULE);
  ASSERT_TRUE(opened.module) << DP_COMMON_RES_MODULE << ": " << opened.error;
  const res::PeModule& module = *opened.module;

  const auto mesh = module.Find(u"DZQ", uint16_t(ZQ_ClockConstructor::kMeshId));
  ASSERT_TRUE(mesh);
  gfx::XMesh m;
  std::string error;
  ASSERT_TRUE(gfx::LoadXMesh(*mesh, &m, &error)) << error;
  EXPECT_EQ(m.FaceCount(), 2u);
  ASSERT_EQ(m.vertices.size(), 4u);
  for (const gfx::MeshVertex& v : m.vertices) {
    EXPECT_EQ(std::fabs(v.position.x), 50.0f);
    EXPECT_EQ(v.position.y, 0.0f);
    EXPECT_EQ(std::fabs(v.position.z), 50.0f);
    EXPECT_FLOAT_EQ(v.u, (v.position.x + 50.0f) / 100.0f) << "u across";
    EXPECT_FLOAT_EQ(v.v, (50.0f - v.position.z) / 100.0f) << "v = 0 at 12 o'clock";
  }

  const struct {
    int32_t id;
    uint32_t w, h;
    uint32_t clearX, clearY;   // a transparent pixel
    uint32_t solidX, solidY;   // an opaque one
    bool light;                // of the solid one
  } pictures[] = {
      {ZQ_ClockConstructor::kFaceImageId, 256, 256, 128 + 126, 128, 128, 60, true},
      {ZQ_ClockConstructor::kHandImageId, 16, 128, 1, 100, 8, 100, false},
  };
  for (const auto& p : pictures) {
    const auto bytes = module.Find(u"DZQ", uint16_t(p.id));
    ASSERT_TRUE(bytes) << p.id;
    gfx::DecodedImage image;
    ASSERT_TRUE(gfx::DecodeImage(*bytes, &image, &error)) << p.id << ": " << error;
    EXPECT_EQ(image.pixels.width, p.w) << p.id;
    EXPECT_EQ(image.pixels.height, p.h) << p.id;
    EXPECT_EQ(image.pixels.At(p.clearX, p.clearY) >> 24, 0u) << p.id;
    const gfx::Color solid = image.pixels.At(p.solidX, p.solidY);
    EXPECT_EQ(solid >> 24, 255u) << p.id;
    EXPECT_EQ((solid >> 8 & 0xFF) > 128, p.light) << p.id;
  }
  // The hand's tip is its top row: narrower than a row below it.
  gfx::DecodedImage hand;
  ASSERT_TRUE(gfx::DecodeImage(*module.Find(u"DZQ", uint16_t(ZQ_ClockConstructor::kHandImageId)), &hand, &error));
  auto coverage = [&](uint32_t y) {
    uint32_t sum = 0;
    for (uint32_t x = 0; x < hand.pixels.width; ++x) sum += hand.pixels.At(x, y) >> 24;
    return sum;
  };
  EXPECT_LT(coverage(0), coverage(64));
  EXPECT_EQ(hand.pixels.At(0, 0) >> 24, 0u);
}

std::vector<uint8_t> ClockDocument() {
  auto clock = std::make_unique<ZQ_ClockConstructor>();
  clock->ClockRectangle().First().Store(int32_t(kW / 2));
  clock->ClockRectangle().Second().Store(int32_t(kH / 2));
  clock->Size().SetValue(300u);
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(clock));
  return mesh3d_test::SlideDocument(kPictureId, std::move(objects));
}

// The pixels of the face's square.
std::vector<gfx::Color> FacePixels(const gfx::Pixels& p) {
  std::vector<gfx::Color> out;
  for (uint32_t y = kH / 2 - 150; y < kH / 2 + 150; ++y)
    for (uint32_t x = kW / 2 - 150; x < kW / 2 + 150; ++x) out.push_back(p.At(x, y) & 0xFFFFFFu);
  return out;
}

int Differing(const std::vector<gfx::Color>& a, const std::vector<gfx::Color>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(ClockScene, AFixedTimeShowsTheSameHandsOnEveryFrame) {
  RegisterAllClasses();
  FixedTime time{10, 10, 30};
  const std::vector<uint8_t> bytes = ClockDocument();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  CarryEffect(*scene.Root().DocResManager(), kPictureId, mesh3d_test::FlatPng(kW, kH, 0x70));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_TRUE(slide && slide->Light());
  slide->Light()->OnResetDevice();
  std::vector<gfx::Pixels> frames;
  for (int f = 0; f < 60; ++f) {
    slide->Update(f / 30.0);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u) << "frame " << f;
    frames.push_back(scene.Shot());
    EXPECT_LT(BlackPixels(frames.back()), int(kW * kH / 20)) << "frame " << f;
  }
  const std::vector<gfx::Color> first = FacePixels(frames.front());
  for (int f = 1; f < 60; ++f) ASSERT_EQ(Differing(FacePixels(frames[size_t(f)]), first), 0) << "frame " << f;
  // Our dial shows: light paper right of the centre, the grey picture outside.
  const gfx::Color paper = frames.front().At(kW / 2 + 60, kH / 2);
  EXPECT_GT(int(paper >> 16 & 0xFF), 200) << std::hex << paper;
  EXPECT_EQ(frames.front().At(5, 5) & 0xFFFFFFu, 0x707070u);

  FixedTime::Set(4, 45, 0);
  slide->Update(2.0);
  scene.DrawSlide(*slide);
  const std::vector<gfx::Color> later = FacePixels(scene.Shot());
  EXPECT_GT(Differing(later, first), 100) << "the hands moved";
}

}  // namespace
