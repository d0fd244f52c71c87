// A document written through the writing archive with one water-ring slide
// per mode, read back by the scene opener and played headless: the frames
// change as the rings spread, none is black, and no vertex or texture
// coordinate of the water is ever NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "effects/layers/water_ring.h"
#include "platform/gfx/image_write.h"
#include "platform/random.h"
#include "tests/effects/scene_play.h"

namespace {

// The headless frame and the checked picture share this size, so the picture covers the frame
// without scaling in the test's own setup. The black-pixel limit further down also derives from
// it: 320 x 180 / 20 = 2880 pixels.
constexpr uint32_t kW = 320, kH = 180;
// The slides' image link and the bytes added after opening must use this same id, or the link
// would not lead to the picture.
constexpr int32_t kPictureId = 900;

// A checked picture in PNG, as a document carries it: any displacement shows.
std::string PngPicture(uint32_t w, uint32_t h) {
  gfx::Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      // Squares are 8 pixels wide: (8, 0) sums to 1 and is light, (8, 8) sums to 2 and is dark.
      const bool light = ((x / 8 + y / 8) & 1) != 0;
      // Red rises across the dark squares, from 40 at x = 0 to 40 + 31900 / 320 = 139 at x = 319,
      // and green does so downwards. A shift by a whole period of the checks therefore still
      // changes pixels, and no pixel of the picture is black.
      q[0] = uint8_t(light ? 220 : 40 + x * 100 / w);
      q[1] = uint8_t(light ? 200 : 40 + y * 100 / h);
      q[2] = uint8_t(light ? 160 : 90);
      q[3] = 255;
    }
  const std::vector<uint8_t> bytes = gfx::EncodePng(p);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<uint8_t> WaterRingDocument() {
  ZQ_SlideShow_Light root;
  for (int32_t mode : {0, 1}) {
    auto layer = std::make_unique<ZQ_WaterRingLight>();
    layer->Mode().SetValue(mode);
    layer->DropRate().SetValue(600);  // ten drops a second
    layer->DropStrengthSetting().SetValue(100);
    layer->DepthSetting().SetValue(100);
    layer->ImageLink().SetKey({u"common_res.dll", kPictureId});
    auto slide = std::make_unique<ZQ_SlideContainer>();
    slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
    // Slides are appended in mode order, so the test can use a slide's index as its expected mode.
    root.Slides().emplace_back(std::move(slide));
  }
  ZQ_DocResManager manager;
  return SaveSceneDocument(root, manager);
}

bool FiniteVertices(const RippleSurface& s) {
  const DX_V::PNCT* v = s.VertexData();
  // Missing vertex data counts as a failure, so the check cannot pass on a surface that was not
  // built.
  if (!v) return false;
  for (uint32_t i = 0; i < s.VertexCount(); ++i) {
    const DX_V::PNCT& p = v[i];
    for (float f : {p.x, p.y, p.z, p.nx, p.ny, p.nz, p.u, p.v})
      if (!std::isfinite(f)) return false;
  }
  return true;
}

TEST(WaterRingScene, EachModePlaysFramesThatChangeAndAreNeverBlack) {
  RegisterAllClasses();
  const std::vector<uint8_t> bytes = WaterRingDocument();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  ASSERT_EQ(scene.Root().Slides().size(), 2u);
  // The document was saved with an empty resource manager and holds just the link, so the PNG goes
  // into the opened document's manager before the scene is built.
  CarryEffect(*scene.Root().DocResManager(), kPictureId, PngPicture(kW, kH));
  // A fixed seed makes the random drops repeat from run to run.
  plat::SRand(3);
  scene.Build();
  gfx::GlDevice& device = scene.Device();
  for (int32_t mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    ZQ_SlideContainer* slide = scene.Slide(size_t(mode));
    auto* layer = dynamic_cast<ZQ_WaterRingLight*>(slide->Light());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Mode().Value(), mode);
    EXPECT_EQ(layer->DropRate().Value(), 600u);
    layer->OnResetDevice();
    ASSERT_GT(layer->GetTargetWidth(), 0u) << "the default picture";
    std::vector<gfx::Pixels> frames;
    for (int f = 0; f < 60; ++f) {
      // Sixty frames at 30 a second end at 59 / 30 = 1.97 s, long enough for about nineteen drops.
      slide->Update(f / 30.0);
      ASSERT_TRUE(FiniteVertices(layer->Surface())) << "frame " << f;
      scene.DrawSlide(*slide);
      ASSERT_EQ(device.TakeGlError(), 0u) << "frame " << f;
      frames.push_back(scene.Shot());
    }
    EXPECT_GT(DifferingPixels(frames[20], frames[40]), 0);
    EXPECT_GT(DifferingPixels(frames[40], frames[59]), 0);
    for (int f : {0, 30, 59}) EXPECT_LT(BlackPixels(frames[size_t(f)]), int(kW * kH / 20)) << "frame " << f;
  }
}

}  // namespace
